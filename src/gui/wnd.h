// The main window "Trivalon": menu bar, map on the left, side panel on the right, status bar.
#pragma once

#include "gui/shell_context.h"

#include <QMainWindow>

#include <functional>
#include <map>

class QAction;
class QLabel;
class QMenu;
class SidePanel;
class HelpWindow;

// Command numbers of the menu "TRIVALON95".
enum : int32_t {
    CMD_EDIT_ALARMS = 99,
    CMD_QUIT = 100,
    CMD_PROTOCOL_FOCUS = 103,
    CMD_PACKETS = 111,
    CMD_BYTES = 112,
    CMD_LOCAL_NAME = 118,
    CMD_ETHERNET_ADDRESS = 119,
    CMD_MANUFACTURER = 120,
    CMD_DYNAMIC = 121,
    CMD_CUMULATIVE = 122,
    CMD_ABOUT = 123,
    CMD_HOST_LIST = 125,
    CMD_TOP_HOSTS = 170,
    CMD_TOP_ALARMS = 171,
    CMD_TOP_LINKS = 172,
    CMD_HOST_REPORT = 173,
    CMD_ALARMS_REPORT = 174,
    CMD_STATS_REPORT = 175,
    CMD_HELP_TOPICS = 186,
    CMD_CHOOSE_ADAPTER = 202,
    CMD_OPEN_CAPTURE = 203, // File ▸ Open Capture…: a capture file replaces the source
};

enum : int32_t {
    SIDE_PANEL_WIDTH = 320,
    // The smallest client area: the side panel beside a map that still shows its ring.
    MAP_MIN_WIDTH = 320,
    CLIENT_MIN_HEIGHT = 400,
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The map window comes from mapFactory (null: an empty placeholder frame).
    explicit MainWindow(ShellContext* context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Checks the menu items from the settings.
    void setMenuCheckMarks();
    // "%s :    %s (%s)" with "Trivalon" and the adapter's name and description; the adapter
    // becomes the one the chooser starts from in a replay.
    void setTitleForAdapter(int index);
    // Carries out a menu command.
    void command(int id);
    // Installs the work of a command whose window lives in another subsystem and enables its
    // menu item; commands without work stay disabled.
    void setCommandHandler(int id, std::function<void()> handler);
    // The switch after the adapter chooser returned index.
    void switchAdapter(int index);
    // Replays the capture file at path in a new network, through the same switch as the
    // adapter chooser. A file that cannot be opened is reported with libpcap's reason and the
    // current source stays. True when the file replaced the source.
    bool openCapture(const QString& path);

    QAction* action(int id) const;
    QLabel* statusLabel() const { return status_; }
    // Shows why the adapter could not be opened at the right of the status bar (hidden when
    // it was opened).
    void showCaptureError();
    QLabel* captureErrorLabel() const { return capture_error_; }
    QWidget* mapWindow() const { return map_; }
    SidePanel* sidePanel() const { return panel_; }
    ShellContext* context() const { return context_; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildMenus();
    QMenu* addMenu(const QString& title, const QString& help);
    QAction* addItem(QMenu* menu, int id, const QString& text, bool checkable = false);
    void layoutChildren();
    void setChecks(int on, int off);
    void setTitle(const std::string& name, const std::string& description);
    void chooseCaptureFile();
    void announceNetworkChange();
    void runExitSequence();
    void showHelp();

    ShellContext* context_;
    QWidget* client_ = nullptr;
    QWidget* map_ = nullptr;
    SidePanel* panel_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* capture_error_ = nullptr;
    HelpWindow* help_ = nullptr;
    std::map<int, QAction*> actions_;
    std::map<int, std::function<void()>> handlers_;
    int adapter_ = 0;
    bool exited_ = false;
    int undersize_fixes_ = 0; // growths back to the minimum in a row

    friend class MainClient;
};

// The status-bar help text of a command number ("" when it has none).
QString menu_help_text(int id);
