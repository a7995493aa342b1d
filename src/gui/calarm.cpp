// Alarm Builder dialog.
#include "gui/calarm.h"

#include "alarms/alarm.h"
#include "core/event.h"
#include "core/hutil.h"
#include "core/list.h"
#include "gui/dialog_units.h"
#include "hosts/hostc.h"
#include "protocols/pd.h"
#include "protocols/symbol.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

#include <climits>
#include <memory>
#include <mutex>

namespace {

// Shown by setStationText() and commitStation() in place of a station that has no entry. Those two
// also record it in shown_, so leaving the field untouched does not send this text to the
// resolver.
const QString kUnresolved = QStringLiteral("(unresolved)");
const QString kNotApplicable = QStringLiteral("N/A");

// These three outlive a dialog: the chooser that browse() calls instead of file_dialog() when one
// is set, the longest wait in lookUp() in milliseconds, and the flag by which alarm_builder_show()
// refuses a second dialog.
CalarmFileChooser g_chooser;
int g_resolver_wait = CALARM_RESOLVER_WAIT;
bool g_open = false;

// The built-in way to pick one existing file. An empty string stands for a cancelled dialog, which
// browse() takes as "change nothing".
QString file_dialog(QWidget* owner, const CalarmFileRequest& request) {
    QFileDialog dialog(owner, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filters);
    dialog.setDefaultSuffix(request.default_suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

// One station look-up handed to the resolver. The completion may come after the dialog gave up
// waiting or has ended, so it writes only into this record, which it shares with the dialog.
struct Lookup {
    // Guards entry, which the completion writes and lookUp() reads, possibly at the same moment
    // when an answer arrives just as the wait runs out.
    std::mutex lock;
    HostEntry* entry = nullptr;
    Event answered{true};
};

// Completion for hostc_resolve_text(). argument1 is the heap-allocated share made in lookUp();
// this function owns it and must run at most once for each request. It touches only the record,
// because the dialog and its widgets may be gone by now.
void lookup_answered(HostEntry* entry, void* argument1, void*) {
    auto* holder = static_cast<std::shared_ptr<Lookup>*>(argument1);
    {
        // The entry is stored before the event is set, so a waiter that sees the event also finds
        // the entry. The inner scope drops the lock first, and a woken lookUp() does not have to
        // wait for it.
        std::lock_guard<std::mutex> g((*holder)->lock);
        (*holder)->entry = entry;
    }
    (*holder)->answered.set();
    // Gives up the request's share. If lookUp() has already returned, this is the last share and
    // the record goes with it.
    delete holder;
}

// Label edits limited to the notify string's length; an edit left empty changes nothing.
class LabelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The base class picks the editor widget, so the limit is set only when that widget really
        // is a line edit.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(CALARM_NOTIFY_MAX);
        }
        return editor;
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        // Returning without writing to the model leaves the old label in the row, and no
        // itemChanged signal reaches labelEdited().
        if (line != nullptr && line->text().isEmpty()) {
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

// Reads back the pointer that addRow() stored under Qt::UserRole. The row only refers to the alarm
// and does not own it. A null row gives null, which lets callers pass currentRow_ unchecked after
// a delete.
Alarm* alarm_of(const QTreeWidgetItem* row) {
    return row != nullptr ? reinterpret_cast<Alarm*>(row->data(0, Qt::UserRole).value<quintptr>())
                          : nullptr;
}

// Reads the node pointer that fillProtocols() attached to an item. An index of -1 has no data, so
// the result is null.
ProtocolNode* node_of(const QComboBox* combo, int index) {
    return reinterpret_cast<ProtocolNode*>(combo->itemData(index).value<quintptr>());
}

// Replaces a string owned by an alarm. The old string is freed before the copy is made, so text
// must hold its own bytes and must not be a view of *field.
void replace_text(char** field, const QByteArray& text) {
    hutil_free(*field);
    *field = hutil_strdup(text.constData());
}

// Strips spaces only, which is what fillProtocols() indents with. Both the typed text and the item
// texts pass through here before commitProtocol() compares them.
QString without_leading_blanks(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) {
        ++i;
    }
    return text.mid(i);
}

// A chosen program as a command line that the command splitter reads back as that one program:
// quoted when blanks or quotes would split it, a literal quote written as three.
QString command_line_for(const QString& path) {
    if (!path.contains(QLatin1Char(' ')) && !path.contains(QLatin1Char('\t')) &&
        !path.contains(QLatin1Char('"'))) {
        return path;
    }
    QString quoted = path;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Builds the object name from kind and number, so kind "button" with id 7 gives "button7".
// control() finds widgets by the number at the end of this name.
template <class W> W* named(W* widget, const char* kind, int32_t id) {
    widget->setObjectName(QString::fromLatin1(kind) + QString::number(id));
    return widget;
}

} // namespace

// Reads leading white space, one optional sign and then digits, and stops at the first other
// character: "  -12abc" gives -12, while "abc" and an empty text give 0. Numbers beyond the 32-bit
// range end at its nearest limit. text must not be null.
int32_t calarm_parse_value(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The cap is one above INT32_MAX because that is the magnitude of INT32_MIN: "-2147483648"
        // comes out exactly, while "2147483648" is lowered to INT32_MAX below. Capping after each
        // digit keeps the next multiplication by ten far inside 64 bits, however long the input.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            value = static_cast<int64_t>(INT32_MAX) + 1; // clamped below; no overflow
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// The order matters. fill() needs the widgets, and it selects the first row while no slot is
// connected yet, so it sets the current alarm itself and updateWidgets() then shows it once.
AlarmBuilder::AlarmBuilder(QWidget* owner) : QDialog(owner) {
    build();
    fill();
    connectControls();
    updateWidgets();
}

// Covers a dialog destroyed without ok() or cancel() having run: the edit is given up and the
// alarms taken out by deleteAlarm() are released. After end() has run, ended_ is set and nothing
// is released twice.
AlarmBuilder::~AlarmBuilder() {
    if (!ended_) {
        ended_ = true;
        alarm_edit_cancel();
        for (Alarm* a : deleted_) {
            alarm_release(a);
        }
    }
}

// The chooser is shared by later dialogs too. One that tests as false brings back the built-in
// file dialog.
void AlarmBuilder::setFileChooser(CalarmFileChooser chooser) {
    g_chooser = std::move(chooser);
}

void AlarmBuilder::setResolverWait(int milliseconds) {
    g_resolver_wait = milliseconds;
}

// Creates the controls at fixed places given in dialog units. The font has to be set before the
// units are taken and before size hints are asked for, since both depend on it.
void AlarmBuilder::build() {
    setObjectName(QStringLiteral("calarm%1").arg(CALARM_DIALOG));
    setWindowTitle(QStringLiteral("Alarm Builder"));
    setModal(true);
    // An 8-point sans-serif dialog font (Arial's metric-compatible substitute where installed);
    // the dialog units follow it.
    QFont dialog_font(QStringLiteral("Arial"));
    dialog_font.setStyleHint(QFont::SansSerif);
    dialog_font.setPointSize(8);
    setFont(dialog_font);
    const DialogUnits du(font());
    setFixedSize(du.size(370, 249));
    bellOn_ = QIcon(QStringLiteral(":/trivalon/bell_on.png"));
    bellOff_ = QIcon(QStringLiteral(":/trivalon/bell_off.png"));
    // Today's check marks and radio circles are wider than the ones the layout was drawn for:
    // a box or radio whose text would be cut grows into the free space up to room (the next
    // control on its row, or its group's edge) and by up to 3 units in height.
    auto place = [&](QWidget* w, int x, int y, int width, int height, int room) {
        const QSize hint = w->sizeHint();
        w->setGeometry(du.x(x), du.y(y),
                       std::max(du.x(width), std::min(hint.width(), du.x(room) - du.x(x))),
                       std::max(du.y(height), std::min(hint.height(), du.y(height + 3))));
    };

    // The boxes are mere frames. The controls drawn inside them are children of the dialog, not of
    // the box, so their coordinates count from the dialog's corner.
    auto group = [&](const char* title, int x, int y, int w, int h) {
        auto* g = new QGroupBox(QString::fromLatin1(title), this);
        g->setGeometry(du.rect(x, y, w, h));
    };
    auto button = [&](int32_t id, const char* text, int x, int y) {
        auto* b = named(new QPushButton(QString::fromLatin1(text), this), "button", id);
        b->setGeometry(du.rect(x, y, 50, 14));
        b->setAutoDefault(false); // Enter moves the focus on; the dialog has no default button
        return b;
    };
    auto radio = [&](int32_t id, const char* text, int x, int y, int w, int room) {
        auto* r = named(new QRadioButton(QString::fromLatin1(text), this), "radio", id);
        place(r, x, y, w, 8, room);
        // All radios share the dialog as parent, so Qt's automatic exclusion would treat object
        // type, threshold type and units as one set and allow a single check among them.
        // updateWidgets() sets each radio from the alarm instead.
        r->setAutoExclusive(false); // the dialog checks the radios itself
        return r;
    };
    auto label = [&](int32_t id, const char* text, int x, int y) {
        auto* l = named(new QLabel(QString::fromLatin1(text), this), "static", id);
        l->setGeometry(du.rect(x, y, 180, 10));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    auto combo = [&](int32_t id, int x, int y) {
        auto* c = named(new QComboBox(this), "combo", id);
        c->setEditable(true);
        // Typed text must not become a list item: commitProtocol() and the activated handler read
        // a node pointer from the item's data, and such an item would have none. The completer is
        // removed so that it cannot alter what is being typed.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setDuplicatesEnabled(true);
        c->setCompleter(nullptr);
        const int height = c->sizeHint().height();
        c->setGeometry(du.x(x), du.y(y), du.x(87), height);
        // The drop-down list takes the rest of the control's 100 units.
        const int item = std::max(1, c->fontMetrics().height() + 2);
        // For example, with 100 units being 200 pixels, a control 24 high and items 16 high, the
        // list shows (200 - 24) / 16 = 11 items. The outer limit keeps at least one visible.
        c->setMaxVisibleItems(std::max(1, (du.y(100) - height) / item));
        return c;
    };
    auto edit = [&](int32_t id, int x, int y, int w) {
        auto* e = named(new QLineEdit(this), "edit", id);
        e->setGeometry(du.rect(x, y, w, 12));
        return e;
    };
    auto check = [&](int32_t id, const char* text, int x, int y, int room) {
        auto* c = named(new QCheckBox(QString::fromLatin1(text), this), "check", id);
        place(c, x, y, 95, 10, room);
        return c;
    };

    // The frames are created before the controls, so in Qt's stacking order of siblings they lie
    // beneath them and do not cover them or take their clicks.
    group("Alarms", 10, 6, 140, 150);
    group("Object Type", 165, 6, 191, 64);
    group("Theshold Type", 165, 74, 191, 24);
    group("Traffic Units", 165, 104, 191, 52);
    group("Actions", 10, 162, 346, 52);

    list_ = named(new QTreeWidget(this), "list", CALARM_LIST);
    list_->setGeometry(du.rect(15, 18, 130, 112));
    list_->setColumnCount(1);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double click is left out of the edit triggers because it switches the alarm on or off, see
    // connectControls().
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    list_->setIconSize(QSize(16, 16));
    list_->setItemDelegate(new LabelDelegate(list_));
    list_->header()->setStretchLastSection(false);
    list_->setColumnWidth(0, 200);
    new_ = button(CALARM_NEW, "New", 15, 136);
    delete_ = button(CALARM_DELETE, "Delete", 95, 136);

    host_ = radio(CALARM_HOST, "Host", 171, 16, 46, 227);
    link_ = radio(CALARM_LINK, "Link", 171, 27, 43, 227);
    network_ = radio(CALARM_NETWORK, "Network", 229, 16, 48, 285);
    protocol_ = radio(CALARM_PROTOCOL, "Protocol", 287, 16, 47, 354);
    labelA_ = label(CALARM_LABEL_A, "", 171, 42);
    labelB_ = label(CALARM_LABEL_B, "", 264, 42);
    operandA_ = combo(CALARM_OPERAND_A, 171, 52);
    operandB_ = combo(CALARM_OPERAND_B, 264, 52);

    occurrence_ = radio(CALARM_OCCURRENCE, "Occurrence", 171, 84, 49, 227);
    thresholdHi_ = radio(CALARM_THRESHOLD_HI, "Threshold hi", 229, 84, 56, 285);
    thresholdLo_ = radio(CALARM_THRESHOLD_LO, "Threshold lo", 287, 84, 58, 354);

    kbytes_ = radio(CALARM_KBYTES, "KBytes/sec", 171, 114, 54, 227);
    pkts_ = radio(CALARM_PKTS, "Packets/sec", 229, 114, 56, 285);
    bandwidth_ = radio(CALARM_BANDWIDTH, "% Bandwidth", 287, 114, 58, 354);
    valueLabel_ = label(CALARM_VALUE_LABEL, "Value", 170, 128);
    value_ = edit(CALARM_VALUE, 170, 138, 180);

    playWave_ = check(CALARM_PLAY_WAVE, "Play wave file", 20, 178, 118);
    waveFile_ = edit(CALARM_WAVE_FILE, 20, 194, 150);
    waveFile_->setMaxLength(CALARM_PATH_MAX);
    browseWave_ = button(CALARM_BROWSE_WAVE, "Browse", 120, 174);
    runCommand_ = check(CALARM_RUN_COMMAND, "Execute command", 200, 178, 298);
    command_ = edit(CALARM_COMMAND, 200, 194, 150);
    command_->setMaxLength(CALARM_PATH_MAX);
    browseCommand_ = button(CALARM_BROWSE_COMMAND, "Browse", 300, 174);

    cancel_ = button(CALARM_CANCEL, "Cancel", 245, 230);
    ok_ = button(CALARM_OK, "OK", 305, 230);

    // This table gives the tab order, which is also the order in which Enter walks through the
    // controls. Each entry gets the event filter as well; a new control left out of it would
    // neither commit on losing the focus nor pass the focus on with Enter.
    QWidget* const order[] = {list_,        new_,           delete_,   host_,       link_,
                              network_,     protocol_,      operandA_, operandB_,   occurrence_,
                              thresholdHi_, thresholdLo_,   kbytes_,   pkts_,       bandwidth_,
                              value_,       playWave_,      waveFile_, browseWave_, runCommand_,
                              command_,     browseCommand_, cancel_,   ok_};
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    for (QWidget* w : order) {
        w->installEventFilter(this);
    }
    // An editable combo box has an inner line edit that receives events of its own, so it is
    // watched too. commit() maps it back to its combo box.
    operandA_->lineEdit()->installEventFilter(this);
    operandB_->lineEdit()->installEventFilter(this);
}

// Opens the edit that ok() must finish with alarm_install(), or cancel() or the destructor with
// alarm_edit_cancel(). An empty list leaves no alarm selected.
void AlarmBuilder::fill() {
    working_ = alarm_edit_begin();
    filling_ = true;
    list_each(working_, [this](void* d) { addRow(static_cast<Alarm*>(d)); });
    filling_ = false;
    if (QTreeWidgetItem* first = list_->topLevelItem(0)) {
        const QSignalBlocker blocker(list_);
        list_->setCurrentItem(first);
        first->setSelected(true);
        current_ = alarm_of(first);
        currentRow_ = first;
    }
    list_->setFocus();
}

void AlarmBuilder::connectControls() {
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &AlarmBuilder::selectionChanged);
    // Uses currentRow_ rather than the row passed by the signal. It is null after a delete until
    // another row is selected, and toggleRow() then does nothing.
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem*, int) { toggleRow(currentRow_); });
    connect(list_, &QTreeWidget::itemChanged, this, &AlarmBuilder::labelEdited);
    connect(new_, &QPushButton::clicked, this, &AlarmBuilder::newAlarm);
    connect(delete_, &QPushButton::clicked, this, &AlarmBuilder::deleteAlarm);
    connect(host_, &QRadioButton::clicked, this, [this] { objectClicked(ALARM_OBJECT_HOST); });
    connect(link_, &QRadioButton::clicked, this, [this] { objectClicked(ALARM_OBJECT_LINK); });
    connect(network_, &QRadioButton::clicked, this,
            [this] { objectClicked(ALARM_OBJECT_NETWORK); });
    connect(protocol_, &QRadioButton::clicked, this,
            [this] { objectClicked(ALARM_OBJECT_PROTOCOL); });
    // Occurrence has no level. The -1 is not stored, because kindClicked() takes the level only
    // for a threshold.
    connect(occurrence_, &QRadioButton::clicked, this,
            [this] { kindClicked(ALARM_OCCURRENCE, -1); });
    connect(thresholdHi_, &QRadioButton::clicked, this,
            [this] { kindClicked(ALARM_THRESHOLD, ALARM_HIGH); });
    connect(thresholdLo_, &QRadioButton::clicked, this,
            [this] { kindClicked(ALARM_THRESHOLD, ALARM_LOW); });
    connect(kbytes_, &QRadioButton::clicked, this, [this] { unitClicked(ALARM_KBYTES); });
    connect(pkts_, &QRadioButton::clicked, this, [this] { unitClicked(ALARM_PKTS); });
    connect(bandwidth_, &QRadioButton::clicked, this, [this] { unitClicked(ALARM_BANDWIDTH); });
    connect(playWave_, &QCheckBox::clicked, this, [this] {
        if (current_ == nullptr) {
            return;
        }
        // The alarm holds the state and the box merely follows it. Only 1 counts as on, so any
        // other value turns into 1 at the first click.
        current_->play_wave = current_->play_wave == 1 ? 0 : 1;
        playWave_->setChecked(current_->play_wave == 1);
    });
    connect(runCommand_, &QCheckBox::clicked, this, [this] {
        if (current_ == nullptr) {
            return;
        }
        current_->run_command = current_->run_command == 1 ? 0 : 1;
        runCommand_->setChecked(current_->run_command == 1);
    });
    connect(browseWave_, &QPushButton::clicked, this, [this] { browse(true); });
    connect(browseCommand_, &QPushButton::clicked, this, [this] { browse(false); });
    // A pick from the drop-down list is stored at once for protocols only. A picked station waits
    // until the field loses the focus, when commitStation() looks it up.
    connect(operandA_, &QComboBox::activated, this, [this](int index) {
        if (current_ == nullptr || !protocol_->isChecked() || index < 0) {
            return;
        }
        ProtocolNode* node = node_of(operandA_, index);
        current_->protocol = node;
        replace_text(&current_->protocol_name, QByteArray(node != nullptr ? node->name : ""));
        // Remembers the item text, indentation included, so that the commit on leaving the field
        // sees no change and does not search again.
        shown_[0] = operandA_->currentText();
    });
    connect(cancel_, &QPushButton::clicked, this, &AlarmBuilder::cancel);
    connect(ok_, &QPushButton::clicked, this, &AlarmBuilder::ok);
}

// Finds a control by the number at the end of its object name and returns the first match, or
// null. An id must therefore not be the tail of another control's number that stands earlier in
// the table.
QWidget* AlarmBuilder::control(int32_t id) const {
    QWidget* const all[] = {list_,     new_,        delete_,      host_,        link_,
                            network_,  protocol_,   labelA_,      labelB_,      operandA_,
                            operandB_, occurrence_, thresholdHi_, thresholdLo_, kbytes_,
                            pkts_,     bandwidth_,  valueLabel_,  value_,       playWave_,
                            waveFile_, browseWave_, runCommand_,  command_,     browseCommand_,
                            cancel_,   ok_};
    const QString suffix = QString::number(id);
    for (QWidget* w : all) {
        if (w->objectName().endsWith(suffix)) {
            return w;
        }
    }
    return nullptr;
}

// --- the list ---

void AlarmBuilder::setRowIcon(QTreeWidgetItem* row, const Alarm* alarm) {
    row->setIcon(0, alarm->disabled != 0 ? bellOff_ : bellOn_);
    row->setData(0, Qt::UserRole + 1, alarm->disabled != 0 ? 1 : 0); // the image index
}

QTreeWidgetItem* AlarmBuilder::addRow(Alarm* alarm) {
    // The former value is put back at the end instead of false, because fill() calls this in a
    // loop with filling_ already set.
    const bool was = filling_;
    filling_ = true;
    auto* row = new QTreeWidgetItem;
    row->setText(0, QString::fromLocal8Bit(alarm->notify != nullptr ? alarm->notify : ""));
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(alarm)));
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    setRowIcon(row, alarm);
    list_->addTopLevelItem(row);
    list_->resizeColumnToContents(0);
    filling_ = was;
    return row;
}

void AlarmBuilder::selectionChanged() {
    if (ended_) {
        return;
    }
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // An empty selection is ignored: current_ and the controls stay as they were until a row is
    // selected again.
    if (selected.isEmpty()) {
        return;
    }
    currentRow_ = selected.constFirst();
    current_ = alarm_of(currentRow_);
    // Both flags describe how the previous alarm was shown after a click. A newly selected alarm
    // starts with its unit checked and with "(unresolved)" for a missing station.
    blankUnresolved_ = false;
    unitsCleared_ = false;
    updateWidgets();
}

void AlarmBuilder::toggleRow(QTreeWidgetItem* row) {
    Alarm* a = alarm_of(row);
    if (ended_ || a == nullptr) {
        return;
    }
    // Any value other than 0 means disabled and goes back to 0; 0 becomes 1.
    a->disabled = a->disabled == 0 ? 1 : 0;
    filling_ = true;
    setRowIcon(row, a);
    filling_ = false;
}

void AlarmBuilder::labelEdited(QTreeWidgetItem* row, int) {
    Alarm* a = alarm_of(row);
    if (filling_ || ended_ || a == nullptr) {
        return;
    }
    const QByteArray text = row->text(0).toLocal8Bit();
    // An unchanged or empty label leaves the notify string alone.
    if (text.isEmpty() || (a->notify != nullptr && text == a->notify)) {
        return;
    }
    replace_text(&a->notify, text);
    list_->resizeColumnToContents(0);
}

// --- buttons ---

void AlarmBuilder::newAlarm() {
    if (ended_) {
        return;
    }
    Alarm* a = alarm_new();
    a->notify = hutil_strdup("New Alarm");
    a->object_type = ALARM_OBJECT_NETWORK;
    a->kind = ALARM_THRESHOLD;
    a->level = ALARM_LOW;
    a->unit = ALARM_KBYTES;
    a->value = 0;
    list_append(working_, a);
    QTreeWidgetItem* row = addRow(a);
    // Selecting the row runs selectionChanged(), which makes the new alarm current and shows it.
    list_->setCurrentItem(row);
    row->setSelected(true);
}

void AlarmBuilder::deleteAlarm() {
    Alarm* a = alarm_of(currentRow_);
    if (ended_ || a == nullptr) {
        return;
    }
    list_remove(working_, a);
    // Released when the dialog ends: it stays the current alarm until another row is selected.
    deleted_.push_back(a);
    // Deleting the current row makes Qt move on to a neighbour. With the list's signals blocked,
    // selectionChanged() does not run and no other alarm becomes current by itself; the selection
    // is then cleared. Edits made before another row is selected go to the removed alarm, which is
    // no longer in the working list.
    const QSignalBlocker blocker(list_);
    delete currentRow_;
    currentRow_ = nullptr;
    list_->selectionModel()->clear();
}

void AlarmBuilder::browse(bool wave) {
    if (ended_ || current_ == nullptr) {
        return;
    }
    CalarmFileRequest request;
    request.title = QStringLiteral("Open");
    if (wave) {
        request.filters = {QStringLiteral("WAV files (*.wav)"), QStringLiteral("All files (*)")};
        request.default_suffix = QStringLiteral("wav");
    } else {
        request.filters = {QStringLiteral("Programs (*)")};
    }
    const QString chosen = g_chooser ? g_chooser(this, request) : file_dialog(this, request);
    // The chooser runs its own event loop, so the dialog may have ended in the meantime; current_
    // would then be null.
    if (chosen.isEmpty() || ended_) {
        return;
    }
    QLineEdit* box = wave ? waveFile_ : command_;
    box->setText(wave ? chosen : command_line_for(chosen));
    // The stored text is taken from the box, not from the chosen path, because setText() cuts it
    // at CALARM_PATH_MAX. Alarm and box thus agree.
    replace_text(wave ? &current_->wave_file : &current_->command, box->text().toLocal8Bit());
    update();
}

void AlarmBuilder::ok() {
    if (ended_) {
        return;
    }
    // A text typed into a box and not left yet counts as left.
    if (QWidget* focus = focusWidget()) {
        commit(focus);
    }
    alarm_install(working_);
    // The list has been handed to alarm_install(), so the dialog drops its pointer and must not
    // use it again.
    working_ = nullptr;
    end(QDialog::Accepted);
}

void AlarmBuilder::cancel() {
    if (ended_) {
        return;
    }
    alarm_edit_cancel();
    working_ = nullptr;
    end(QDialog::Rejected);
}

// Common end of ok() and cancel(). ended_ is set first: hiding the dialog can take the focus from
// a field, and the commit that follows must find nothing to do. The removed alarms are in no list
// any more, so they are released here.
void AlarmBuilder::end(int result) {
    ended_ = true;
    for (Alarm* a : deleted_) {
        alarm_release(a);
    }
    deleted_.clear();
    current_ = nullptr;
    currentRow_ = nullptr;
    QDialog::done(result);
}

// A close request from the window frame is refused, so it cannot leave the dialog with the working
// list neither installed nor cancelled.
void AlarmBuilder::closeEvent(QCloseEvent* event) {
    event->ignore();
}

// --- clicks ---

void AlarmBuilder::objectClicked(int32_t object_type) {
    if (ended_ || current_ == nullptr) {
        updateWidgets();
        return;
    }
    current_->object_type = object_type;
    switch (object_type) {
    case ALARM_OBJECT_HOST:
    case ALARM_OBJECT_LINK:
        // The dialog shows "Threshold hi" for a station; the alarm follows what is shown.
        current_->kind = ALARM_THRESHOLD;
        current_->level = ALARM_HIGH;
        // The operand field starts empty for the user to type in, instead of showing
        // "(unresolved)" for a station nobody has entered yet.
        blankUnresolved_ = true;
        unitsCleared_ = false;
        break;
    case ALARM_OBJECT_PROTOCOL:
        // A protocol alarm is about occurrence only; updateWidgets() disables the threshold, unit
        // and value controls to match.
        current_->kind = ALARM_OCCURRENCE;
        break;
    default:
        break;
    }
    updateWidgets();
}

void AlarmBuilder::kindClicked(int32_t kind, int32_t level) {
    if (ended_ || current_ == nullptr) {
        updateWidgets();
        return;
    }
    current_->kind = kind;
    // For an occurrence the alarm keeps its former level, while the unit radios are shown
    // unchecked. The stored unit is kept as well.
    if (kind == ALARM_THRESHOLD) {
        current_->level = level;
    }
    unitsCleared_ = kind == ALARM_OCCURRENCE;
    updateWidgets();
}

void AlarmBuilder::unitClicked(int32_t unit) {
    if (ended_ || current_ == nullptr) {
        updateWidgets();
        return;
    }
    current_->unit = unit;
    // With "Occurrence" checked the unit is stored but its radio stays blank; with a threshold it
    // is shown.
    unitsCleared_ = occurrence_->isChecked();
    updateWidgets();
}

// --- showing ---

void AlarmBuilder::fillStations(QComboBox* combo) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    const std::vector<HostEntry*> entries = hostc_ether_names();
    QStringList names;
    names.reserve(static_cast<qsizetype>(entries.size()));
    // Each name goes to the top of the list: the reverse of the table's visiting order.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if ((*it)->name != nullptr) {
            names.append(QString::fromLocal8Bit((*it)->name));
        }
    }
    combo->addItems(names);
    // Adding items to an empty combo box selects the first one and would put its name into the
    // edit field. The caller sets the real text afterwards with setStationText().
    combo->setCurrentIndex(-1);
    combo->setEnabled(true);
}

// A node is listed before its first child; a node with a next sibling is listed after that
// sibling and its descendants; a last sibling without children (the catch-all) is not listed.
void AlarmBuilder::fillProtocols() {
    const QSignalBlocker blocker(operandA_);
    operandA_->clear();
    struct Visit {
        QComboBox* combo;
        void operator()(const ProtocolNode* node, int depth) const {
            const QString text =
                QString(2 * depth, QLatin1Char(' ')) + QString::fromLatin1(node->description);
            const QVariant data = QVariant::fromValue(reinterpret_cast<quintptr>(node));
            if (node->next != nullptr) {
                if (node->child == nullptr) {
                    combo->addItem(text, data);
                }
                (*this)(node->next, depth);
            }
            if (node->child != nullptr) {
                combo->addItem(text, data);
                (*this)(node->child, depth + 1);
            }
        }
    };
    if (protocol_root != nullptr) {
        Visit{operandA_}(protocol_root, 0);
    }
    // Clears the choice made by adding the first item; updateWidgets() then selects the alarm's
    // own node.
    operandA_->setCurrentIndex(-1);
    operandA_->setEnabled(true);
}

// The combo box stays disabled until fillStations() or fillProtocols() enables it again for
// another object type.
void AlarmBuilder::showNotApplicable(QComboBox* combo) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->setEditText(kNotApplicable);
    combo->setEnabled(false);
}

// Shows the station's name if it has one, else its formatted address, else "(unresolved)" or
// nothing, depending on blankUnresolved_. It needs a current alarm, and comes after
// fillStations(), which clears the field.
void AlarmBuilder::setStationText(int which) {
    const HostEntry* entry =
        (which == 0 ? current_->host_a : current_->host_b).load(std::memory_order_acquire);
    QString text;
    if (entry != nullptr && entry->name != nullptr) {
        text = QString::fromLocal8Bit(entry->name);
    } else if (entry != nullptr && entry->address.type != nullptr) {
        char address[NETADDR_TEXT_MAX] = "";
        netaddr_format(&entry->address, address);
        text = QString::fromLatin1(address);
    } else if (!blankUnresolved_) {
        text = kUnresolved;
    }
    QComboBox* combo = which == 0 ? operandA_ : operandB_;
    combo->setEditText(text);
    // This is the text that commitStation() compares with, so a field that is merely passed
    // through does not start a look-up.
    shown_[which] = text;
}

// Sets all controls from the current alarm; click handlers change the alarm first and then call
// this. Since a click can uncheck a radio that does not exclude others, every radio is set
// explicitly on each run.
void AlarmBuilder::updateWidgets() {
    Alarm* a = current_;
    if (a == nullptr) {
        // Nothing shown yet: a radio clicked without an alarm does not stay checked.
        for (QRadioButton* r : {host_, link_, network_, protocol_, occurrence_, thresholdHi_,
                                thresholdLo_, kbytes_, pkts_, bandwidth_}) {
            r->setChecked(false);
        }
        return;
    }
    const bool was = filling_;
    filling_ = true;
    host_->setChecked(a->object_type == ALARM_OBJECT_HOST);
    link_->setChecked(a->object_type == ALARM_OBJECT_LINK);
    network_->setChecked(a->object_type == ALARM_OBJECT_NETWORK);
    protocol_->setChecked(a->object_type == ALARM_OBJECT_PROTOCOL);
    bool threshold_controls = true;
    switch (a->object_type) {
    case ALARM_OBJECT_HOST:
        fillStations(operandA_);
        setStationText(0);
        showNotApplicable(operandB_);
        labelA_->setText(QStringLiteral("Name/Address"));
        labelB_->clear();
        value_->setReadOnly(false);
        break;
    case ALARM_OBJECT_LINK:
        fillStations(operandA_);
        fillStations(operandB_);
        setStationText(0);
        setStationText(1);
        labelA_->setText(QStringLiteral("Source"));
        labelB_->setText(QStringLiteral("Destination"));
        value_->setReadOnly(false);
        break;
    case ALARM_OBJECT_PROTOCOL: {
        fillProtocols();
        const int index =
            operandA_->findData(QVariant::fromValue(reinterpret_cast<quintptr>(a->protocol)));
        // A node that fillProtocols() does not list gives index -1, and its description is still
        // shown through the edit text below.
        operandA_->setCurrentIndex(a->protocol != nullptr ? index : -1);
        const QString text =
            a->protocol != nullptr ? QString::fromLatin1(a->protocol->description) : QString();
        operandA_->setEditText(text);
        shown_[0] = text;
        showNotApplicable(operandB_);
        labelA_->setText(QStringLiteral("Protocol"));
        labelB_->clear();
        value_->setReadOnly(true);
        threshold_controls = false;
        break;
    }
    case ALARM_OBJECT_NETWORK:
        showNotApplicable(operandA_);
        showNotApplicable(operandB_);
        labelA_->clear();
        labelB_->clear();
        value_->setReadOnly(false);
        break;
    default:
        break;
    }
    // Handled for all object types together, so that controls disabled for a protocol come back
    // when another type is chosen.
    for (QWidget* w : {static_cast<QWidget*>(thresholdHi_), static_cast<QWidget*>(thresholdLo_),
                       static_cast<QWidget*>(kbytes_), static_cast<QWidget*>(pkts_),
                       static_cast<QWidget*>(bandwidth_), static_cast<QWidget*>(value_)}) {
        w->setEnabled(threshold_controls);
    }

    occurrence_->setChecked(a->kind == ALARM_OCCURRENCE);
    thresholdHi_->setChecked(a->kind == ALARM_THRESHOLD && a->level == ALARM_HIGH);
    thresholdLo_->setChecked(a->kind == ALARM_THRESHOLD && a->level == ALARM_LOW);
    // Comes after the object type has set the read-only state, and overrides it: an occurrence
    // always makes the value read-only, a threshold makes it editable. For a protocol the field is
    // disabled in either case.
    if (a->kind == ALARM_OCCURRENCE) {
        value_->setText(kNotApplicable);
        value_->setReadOnly(true);
    } else if (a->kind == ALARM_THRESHOLD) {
        value_->setText(QString::number(a->value));
        value_->setReadOnly(false);
    }

    kbytes_->setChecked(!unitsCleared_ && a->unit == ALARM_KBYTES);
    pkts_->setChecked(!unitsCleared_ && a->unit == ALARM_PKTS);
    bandwidth_->setChecked(!unitsCleared_ && a->unit == ALARM_BANDWIDTH);

    playWave_->setChecked(a->play_wave == 1);
    waveFile_->setText(QString::fromLocal8Bit(a->wave_file != nullptr ? a->wave_file : ""));
    runCommand_->setChecked(a->run_command == 1);
    command_->setText(QString::fromLocal8Bit(a->command != nullptr ? a->command : ""));
    filling_ = was;
}

// --- commits ---

bool AlarmBuilder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // A combo box's own drop-down list takes the focus without leaving the control.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            commit(watched);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Entry point for a text that is finished, from the event filter and from ok(). waiting_ keeps out
// focus changes that arrive while lookUp() runs its event loop, so one look-up cannot start
// another. Controls without text fall through without effect.
void AlarmBuilder::commit(QObject* control) {
    if (ended_ || waiting_ || current_ == nullptr) {
        return;
    }
    // An editable combo box's edit field stands for the combo box.
    if (control == operandA_->lineEdit()) {
        control = operandA_;
    } else if (control == operandB_->lineEdit()) {
        control = operandB_;
    }
    if (control == operandA_) {
        // The first combo box serves two purposes, and the checked radio decides whether its text
        // names a protocol or a station.
        if (protocol_->isChecked()) {
            commitProtocol();
        } else {
            commitStation(0);
        }
    } else if (control == operandB_) {
        commitStation(1);
    } else if (control == value_) {
        commitValue();
    } else if (control == waveFile_) {
        commitText(true);
    } else if (control == command_) {
        commitText(false);
    }
}

// Stores the typed text in the alarm, then the station found for it, or null. The alarm is kept in
// a local variable because lookUp() may run an event loop, during which current_ could change.
void AlarmBuilder::commitStation(int which) {
    QComboBox* combo = which == 0 ? operandA_ : operandB_;
    const QString text = combo->currentText().left(CALARM_TEXT_MAX);
    if (text == shown_[which]) {
        return; // the operand shown: nothing to look up again
    }
    Alarm* a = current_;
    const QByteArray bytes = text.toLocal8Bit();
    alarm_set_operand_text(a, which, bytes.constData());
    HostEntry* entry = lookUp(bytes);
    (which == 0 ? a->host_a : a->host_b).store(entry, std::memory_order_release);
    shown_[which] = text;
    blankUnresolved_ = false;
    // The field is rewritten only if the same alarm is still shown. shown_ gets the same text, so
    // leaving the field again does not try to resolve the words "(unresolved)".
    if (entry == nullptr && which == 0 && a == current_) {
        combo->setEditText(kUnresolved);
        shown_[0] = kUnresolved;
    }
}

// Returns the station for a text, or null if the text is empty, the request is refused, or no
// answer comes in time. A known station is returned at once; otherwise the call blocks its caller
// while a local event loop runs.
HostEntry* AlarmBuilder::lookUp(const QByteArray& text) {
    if (text.isEmpty()) {
        return nullptr;
    }
    if (HostEntry* known = hostc_find_text(text.constData())) {
        return known;
    }
    auto lookup = std::make_shared<Lookup>();
    auto* holder = new std::shared_ptr<Lookup>(lookup); // the request's share
    if (hostc_resolve_text(text.constData(), lookup_answered, holder, nullptr) != 1) {
        // Any result but 1 is taken as "no request made": the completion will not run, so the
        // share is freed here.
        delete holder;
        return nullptr;
    }
    // Wait with the wait cursor and without user input, but keep the windows painting and the
    // timers running; give up after the bound.
    waiting_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An answer that is already there skips the loop. Otherwise a timer checks the event every 5
    // milliseconds, and a second one ends the loop after g_resolver_wait.
    if (!lookup->answered.wait_for(0)) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (lookup->answered.wait_for(0)) {
                loop.quit();
            }
        });
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start();
        limit.start(g_resolver_wait);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QApplication::restoreOverrideCursor();
    waiting_ = false;
    // The lock is needed even after a timeout, since the completion may be writing the entry just
    // now.
    std::lock_guard<std::mutex> g(lookup->lock);
    return lookup->entry; // null when unanswered: a late answer is dropped with the record
}

// Turns typed text into a node by taking the first item whose text begins with it, ignoring case
// and indentation: "tc" would match an item "    TCP". Without a match, or with an empty text, the
// alarm is left with no protocol and no protocol name.
void AlarmBuilder::commitProtocol() {
    const QString text = operandA_->currentText().left(CALARM_TEXT_MAX);
    if (text == shown_[0]) {
        return;
    }
    // Items are indented by depth; the typed text is matched against the descriptions.
    const QString key = without_leading_blanks(text);
    const int count = operandA_->count();
    int found = -1;
    for (int k = 1; !key.isEmpty() && k <= count; ++k) {
        // With three items the order is 1, 2, 0. An empty list never enters the loop, so the
        // remainder is not taken by zero.
        const int i = k % count; // from the second item on, ending with the first
        if (without_leading_blanks(operandA_->itemText(i)).startsWith(key, Qt::CaseInsensitive)) {
            found = i;
            break;
        }
    }
    ProtocolNode* node = found >= 0 ? node_of(operandA_, found) : nullptr;
    current_->protocol = node;
    if (node != nullptr) {
        replace_text(&current_->protocol_name, QByteArray(node->name));
        // Shows the full description in place of the typed beginning, without the indentation that
        // choosing the item brings into the field.
        const QSignalBlocker blocker(operandA_);
        operandA_->setCurrentIndex(found);
        operandA_->setEditText(QString::fromLatin1(node->description));
    } else {
        hutil_free(current_->protocol_name);
        current_->protocol_name = nullptr;
    }
    // Read back after the field was rewritten, so the next loss of focus compares with what is
    // really shown.
    shown_[0] = operandA_->currentText();
}

void AlarmBuilder::commitValue() {
    const QByteArray text = value_->text().left(CALARM_TEXT_MAX).toLatin1();
    int32_t number = calarm_parse_value(text.constData());
    // A percentage outside 0 to 100 becomes 0 and is not moved to the nearest limit: 150 gives 0,
    // 100 stays. The field is then rewritten with the number stored, so "12abc" turns into 12.
    if (bandwidth_->isChecked() && (number < 0 || number > 100)) {
        number = 0;
    }
    value_->setText(QString::number(number));
    current_->value = number;
}

// Stores the text exactly as it stands in the box, empty or not; unlike a program picked through
// browse(), a typed command gets no quotes added.
void AlarmBuilder::commitText(bool wave) {
    const QByteArray text = (wave ? waveFile_ : command_)->text().toLocal8Bit();
    replace_text(wave ? &current_->wave_file : &current_->command, text);
}

void alarm_builder_show(QWidget* owner) {
    // exec() runs an event loop, so this function can be called again while the dialog is up; the
    // second call returns without doing anything.
    if (g_open) {
        return; // one dialog at a time
    }
    g_open = true;
    {
        // The inner scope destroys the dialog before g_open is cleared, so the edit it began is
        // over before another dialog can begin one.
        AlarmBuilder dialog(owner);
        dialog.exec();
    }
    g_open = false;
}
