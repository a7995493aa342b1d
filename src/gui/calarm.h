// The Alarm Builder "Alarm Builder": the one place where alarms are made, changed, switched on
// and off and deleted while the program runs. It edits copies of the alarm list and installs
// them on "OK"; "Cancel" throws them away.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

struct Alarm;
struct HostEntry;
struct List;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// Control ids of dialog 10024; each control's object name is its kind followed by its id
// ("list10002", "button10004", "radio10005", "static10026", "combo10010", "edit10017",
// "check10019").
enum : int32_t {
    CALARM_DIALOG = 10024,
    CALARM_LIST = 10002,
    CALARM_DELETE = 10003,
    CALARM_NEW = 10004,
    CALARM_HOST = 10005,
    CALARM_LINK = 10006,
    CALARM_NETWORK = 10008,
    CALARM_PROTOCOL = 10009,
    CALARM_OPERAND_A = 10010,
    CALARM_OCCURRENCE = 10011,
    CALARM_THRESHOLD_HI = 10012,
    CALARM_THRESHOLD_LO = 10013,
    CALARM_KBYTES = 10014,
    CALARM_PKTS = 10015,
    CALARM_BANDWIDTH = 10016,
    CALARM_VALUE = 10017,
    CALARM_WAVE_FILE = 10018,
    CALARM_PLAY_WAVE = 10019,
    CALARM_COMMAND = 10020,
    CALARM_RUN_COMMAND = 10021,
    CALARM_BROWSE_WAVE = 10022,
    CALARM_BROWSE_COMMAND = 10023,
    CALARM_OPERAND_B = 10025,
    CALARM_LABEL_A = 10026,
    CALARM_LABEL_B = 10027,
    CALARM_VALUE_LABEL = 10028,
    CALARM_OK = 30000,
    CALARM_CANCEL = 30001,
};

enum : int32_t {
    CALARM_NOTIFY_MAX = 80,      // characters of a label being edited
    CALARM_TEXT_MAX = 79,        // characters taken from a station, protocol or value text
    CALARM_PATH_MAX = 4095,      // characters of the sound and command boxes
    CALARM_RESOLVER_WAIT = 10000 // milliseconds the dialog waits for the resolver's answer
};

// What a "Browse" button asks for: the file filters (first one selected), the suffix added to a
// name typed without one, and the chooser's title.
struct CalarmFileRequest {
    QString title;
    QStringList filters;
    QString default_suffix;
};
// Returns the chosen existing file, or an empty text when the choice was cancelled.
using CalarmFileChooser = std::function<QString(QWidget* owner, const CalarmFileRequest&)>;

class AlarmBuilder : public QDialog {
    Q_OBJECT
public:
    // Copies the alarm list into the working list and shows its first alarm.
    explicit AlarmBuilder(QWidget* owner);
    // A dialog destroyed without "OK" or "Cancel" throws its copies away as "Cancel" does.
    ~AlarmBuilder() override;

    // The copy shown in the controls (null before one is shown), and the working list.
    Alarm* current() const { return current_; }
    List* working() const { return working_; }
    // The control with the given id.
    QWidget* control(int32_t id) const;

    // Escape and the title bar's close do nothing: the dialog ends through "OK" or "Cancel".
    void reject() override {}

    // The file chooser of the "Browse" buttons (null: QFileDialog).
    static void setFileChooser(CalarmFileChooser chooser);
    // How long a station look-up waits for the resolver before the operand stays unresolved.
    static void setResolverWait(int milliseconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void fill();
    void connectControls();
    // Shows the current alarm in every control.
    void updateWidgets();

    QTreeWidgetItem* addRow(Alarm* alarm);
    void setRowIcon(QTreeWidgetItem* row, const Alarm* alarm);
    void selectionChanged();
    void toggleRow(QTreeWidgetItem* row);
    void labelEdited(QTreeWidgetItem* row, int column);

    void objectClicked(int32_t object_type);
    void kindClicked(int32_t kind, int32_t level);
    void unitClicked(int32_t unit);
    void newAlarm();
    void deleteAlarm();
    void browse(bool wave);
    void ok();
    void cancel();
    void end(int result);

    // Focus-leave commits.
    void commit(QObject* control);
    void commitStation(int which);
    void commitProtocol();
    void commitValue();
    void commitText(bool wave);
    // hostc_find_text, then the resolver within the wait bound; null when neither knows text.
    HostEntry* lookUp(const QByteArray& text);

    void fillStations(QComboBox* combo);
    void fillProtocols();
    void showNotApplicable(QComboBox* combo);
    void setStationText(int which);

    List* working_ = nullptr;
    std::vector<Alarm*> deleted_; // removed from the working list; released when the dialog ends
    Alarm* current_ = nullptr;
    QTreeWidgetItem* currentRow_ = nullptr;
    bool ended_ = false;
    bool waiting_ = false;
    bool filling_ = false;
    // Set by "Host" and "Link": a null operand shows an empty text, not "(unresolved)".
    bool blankUnresolved_ = false;
    // Set by "Occurrence": no unit radio is checked.
    bool unitsCleared_ = false;
    // The operand texts as last shown; a text left unchanged is not looked up again.
    QString shown_[2];
    // The list's images: index 0 the bell (ON), index 1 the bell crossed out (OFF).
    QIcon bellOn_;
    QIcon bellOff_;

    QTreeWidget* list_;
    QPushButton* new_;
    QPushButton* delete_;
    QRadioButton* host_;
    QRadioButton* link_;
    QRadioButton* network_;
    QRadioButton* protocol_;
    QLabel* labelA_;
    QLabel* labelB_;
    QComboBox* operandA_;
    QComboBox* operandB_;
    QRadioButton* occurrence_;
    QRadioButton* thresholdHi_;
    QRadioButton* thresholdLo_;
    QRadioButton* kbytes_;
    QRadioButton* pkts_;
    QRadioButton* bandwidth_;
    QLabel* valueLabel_;
    QLineEdit* value_;
    QCheckBox* playWave_;
    QLineEdit* waveFile_;
    QPushButton* browseWave_;
    QCheckBox* runCommand_;
    QLineEdit* command_;
    QPushButton* browseCommand_;
    QPushButton* cancel_;
    QPushButton* ok_;
};

// Runs the Alarm Builder modally, owned by owner; returns once it has ended through "OK" (the
// working list installed) or "Cancel".
void alarm_builder_show(QWidget* owner);

// A value box's text as a number: leading blanks, one sign, the digits up to the first other
// character (0 without a digit), clamped to the 32-bit range.
int32_t calarm_parse_value(const char* text);
