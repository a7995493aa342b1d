// Main window: menus and their help texts, layout of the three children, commands, exit.
#include "gui/wnd.h"

#include "core/settings.h"
#include "core/ui_hooks.h"
#include "gui/about.h"
#include "gui/adapter.h"
#include "gui/calarm.h"
#include "gui/help.h"
#include "gui/panel.h"
#include "gui/popup.h"
#include "gui/report_viewer.h"
#include "gui/seams.h"
#include "gui/topn_window.h"
#include "gui/wnet.h"
#include "model/net.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStatusTipEvent>

#include <cstdio>

// Builds the main window, with its menus, status line, map and side panel, and carries out the
// menu commands. Each menu action calls command(), which handles the built-in ids itself and looks
// up the rest among the installed handlers. Changing the adapter or opening a capture file
// detaches the capture source, switches the current network, attaches the new source and then
// announces the change to the panel and list windows. Closing or destroying the window leads to
// runExitSequence(), which does its work only once.
QString menu_help_text(int id) {
    switch (id) {
    case CMD_EDIT_ALARMS:
        return QStringLiteral("Customise alarms");
    case CMD_QUIT:
        return QStringLiteral("Quit the application");
    case CMD_PROTOCOL_FOCUS:
        return QStringLiteral("Modify the currently filtered protocols");
    case CMD_PACKETS:
        return QStringLiteral("View traffic as packets");
    case CMD_BYTES:
        return QStringLiteral("View traffic as bytes");
    case CMD_LOCAL_NAME:
        return QStringLiteral("Show hosts by name");
    case CMD_ETHERNET_ADDRESS:
        return QStringLiteral("Show hosts by Ethernet address");
    case CMD_MANUFACTURER:
        return QStringLiteral("Show host manufacturer");
    case CMD_DYNAMIC:
        return QStringLiteral("Dynamic updates");
    case CMD_CUMULATIVE:
        return QStringLiteral("Cumulative updates");
    case CMD_ABOUT:
        return QStringLiteral("About Trivalon95");
    case CMD_OPEN_CAPTURE:
        return QStringLiteral("Replay a capture file instead of the adapter");
    default:
        return QString();
    }
}

// The client area under the menu bar: map left, side panel 320 pixels right.
class MainClient : public QWidget {
public:
    explicit MainClient(MainWindow* owner) : QWidget(owner), owner_(owner) {}

protected:
    // The children follow the client area rather than the window, so the menu and status bars are
    // already accounted for.
    void resizeEvent(QResizeEvent*) override { owner_->layoutChildren(); }

private:
    MainWindow* owner_;
};

// The context is kept as a pointer and used up to the exit sequence in the destructor, so it must
// outlive the window.
MainWindow::MainWindow(ShellContext* context, QWidget* parent)
    : QMainWindow(parent), context_(context) {
    setObjectName(QStringLiteral("Trivalon"));
    setWindowTitle(QStringLiteral("Trivalon"));
    setWindowIcon(QIcon(QStringLiteral(":/trivalon/icon.png")));
    buildMenus();

    status_ = new QLabel(QStringLiteral("Ready"));
    status_->setObjectName(QStringLiteral("status"));
    statusBar()->addWidget(status_, 1);
    // Stays hidden until showCaptureError() has a text to show. As a permanent widget it is not
    // covered by temporary status messages.
    capture_error_ = new QLabel;
    capture_error_->setObjectName(QStringLiteral("captureError"));
    capture_error_->hide();
    statusBar()->addPermanentWidget(capture_error_);
    statusBar()->setSizeGripEnabled(true);

    client_ = new MainClient(this);
    // Reserves room for the fixed-width panel plus a smallest map, which in turn limits how far
    // the window can shrink.
    client_->setMinimumSize(SIDE_PANEL_WIDTH + MAP_MIN_WIDTH, CLIENT_MIN_HEIGHT);
    setCentralWidget(client_);
    // The map comes first because the panel is built with a pointer to it.
    map_ = seam_create_map_window(client_);
    panel_ = new SidePanel(map_, client_);
    layoutChildren();
}

// Covers a window destroyed without being closed; after closeEvent() this call returns at once.
MainWindow::~MainWindow() {
    runExitSequence();
}

QMenu* MainWindow::addMenu(const QString& title, const QString& help) {
    QMenu* menu = menuBar()->addMenu(title);
    // Opening a menu shows the menu's own text; highlighting an item shows the item's text,
    // which is empty for items without help; closing returns to "Ready".
    connect(menu, &QMenu::aboutToShow, this, [this, help] { status_->setText(help); });
    connect(menu, &QMenu::hovered, this,
            [this](QAction* a) { status_->setText(menu_help_text(a->data().toInt())); });
    connect(menu, &QMenu::aboutToHide, this, [this] { status_->setText(QStringLiteral("Ready")); });
    // The filter supplies the mouse moves that eventFilter() needs for disabled items and
    // separators.
    menu->installEventFilter(this);
    return menu;
}

QAction* MainWindow::addItem(QMenu* menu, int id, const QString& text, bool checkable) {
    QAction* a = menu->addAction(text);
    // The id travels in the action's data, where the menu's hovered signal finds it to look up the
    // help text.
    a->setData(id);
    a->setObjectName(QStringLiteral("cmd%1").arg(id));
    a->setStatusTip(menu_help_text(id));
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [this, id] { command(id); });
    // Ids must be unique: a second item with the same id would replace the first here, and
    // action() would no longer find that one.
    actions_[id] = a;
    return a;
}

void MainWindow::buildMenus() {
    QMenu* m = addMenu(QStringLiteral("&File"), QStringLiteral("File menu"));
    addItem(m, CMD_OPEN_CAPTURE, QStringLiteral("&Open Capture…"))->setShortcut(QKeySequence::Open);
    addItem(m, CMD_CHOOSE_ADAPTER, QStringLiteral("Choose Adapter"));
    m->addSeparator();
    addItem(m, CMD_QUIT, QStringLiteral("&Quit"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    m = addMenu(QStringLiteral("&Custom"), QStringLiteral("Filter menu"));
    addItem(m, CMD_PROTOCOL_FOCUS, QStringLiteral("Protocol Focus"));
    addItem(m, CMD_EDIT_ALARMS, QStringLiteral("Edit Alarms"));

    m = addMenu(QStringLiteral("&Traffic"), QStringLiteral("Traffic menu"));
    addItem(m, CMD_BYTES, QStringLiteral("Bytes"), true)->setChecked(true);
    addItem(m, CMD_PACKETS, QStringLiteral("Packets"), true);

    m = addMenu(QStringLiteral("&Hosts"), QStringLiteral("Host menu"));
    addItem(m, CMD_ETHERNET_ADDRESS, QStringLiteral("Ethernet Address"), true);
    addItem(m, CMD_LOCAL_NAME, QStringLiteral("Local Name"), true)->setChecked(true);
    addItem(m, CMD_MANUFACTURER, QStringLiteral("Manufacturer"), true);
    addItem(m, CMD_HOST_LIST, QStringLiteral("Host List"));

    m = addMenu(QStringLiteral("&Statistics"), QStringLiteral("Statistics menu"));
    addItem(m, CMD_DYNAMIC, QStringLiteral("Dynamic"), true)->setChecked(true);
    addItem(m, CMD_CUMULATIVE, QStringLiteral("Cumulative"), true);

    m = addMenu(QStringLiteral("&Top Summaries"), QStringLiteral("Misc menu"));
    addItem(m, CMD_TOP_HOSTS, QStringLiteral("Top Hosts"));
    addItem(m, CMD_TOP_LINKS, QStringLiteral("Top Links"));
    addItem(m, CMD_TOP_ALARMS, QStringLiteral("Top Alarms"));

    m = addMenu(QStringLiteral("&Reports"), QStringLiteral("Misc menu"));
    addItem(m, CMD_HOST_REPORT, QStringLiteral("Host Report"));
    addItem(m, CMD_STATS_REPORT, QStringLiteral("Stats Report"));
    addItem(m, CMD_ALARMS_REPORT, QStringLiteral("Alarms Report"));

    m = addMenu(QStringLiteral("&Help"), QStringLiteral("Help menu"));
    addItem(m, CMD_ABOUT, QStringLiteral("&About"));
    m->addSeparator();
    addItem(m, CMD_HELP_TOPICS, QStringLiteral("Help &Topics"))
        ->setShortcut(QKeySequence(Qt::Key_F1));

    // Windows of other subsystems: enabled once their work is installed.
    for (int id : {CMD_PROTOCOL_FOCUS, CMD_EDIT_ALARMS, CMD_HOST_LIST, CMD_TOP_HOSTS, CMD_TOP_LINKS,
                   CMD_TOP_ALARMS, CMD_HOST_REPORT, CMD_STATS_REPORT, CMD_ALARMS_REPORT}) {
        // Must come before the handlers are installed, because setCommandHandler() enables an item
        // again. An item left without a handler stays grey.
        actions_[id]->setEnabled(false);
    }
    setCommandHandler(CMD_EDIT_ALARMS, [this] { alarm_builder_show(this); });
    setCommandHandler(CMD_HOST_LIST, [] { host_list_open(); });
    setCommandHandler(CMD_TOP_HOSTS, [] { host_popup_show(); });
    setCommandHandler(CMD_TOP_LINKS, [] { link_popup_show(); });
    setCommandHandler(CMD_TOP_ALARMS, [] { alarm_popup_show(); });
    if (seam_focus_builder_available()) {
        setCommandHandler(CMD_PROTOCOL_FOCUS, [this] { seam_open_focus_builder(this); });
    }
    // The report hooks are installed before any command that could start a report.
    report_viewer_install();
    setCommandHandler(CMD_HOST_REPORT, [] { report_viewer_start(REPORT_HOST); });
    setCommandHandler(CMD_STATS_REPORT, [] { report_viewer_start(REPORT_STATS); });
    setCommandHandler(CMD_ALARMS_REPORT, [] { report_viewer_start(REPORT_ALARMS); });
}

// Returns null for an unknown id. setCommandHandler() allows for that, while setChecks() relies on
// its items existing.
QAction* MainWindow::action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Only ids without a case of their own in command() reach their handler; for the built-in ones the
// switch returns first.
void MainWindow::setCommandHandler(int id, std::function<void()> handler) {
    handlers_[id] = std::move(handler);
    if (QAction* a = action(id)) {
        a->setEnabled(true);
    }
}

bool MainWindow::event(QEvent* e) {
    // Menu help is driven by the menus' own signals so an item without help shows an empty
    // line; the default status-tip handling would show "Ready" there instead.
    if (e->type() == QEvent::StatusTip) {
        return true;
    }
    return QMainWindow::event(e);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    // A menu highlights no disabled item or separator and so signals nothing for them: the
    // pointer over one, inside the menu, leaves an empty help line rather than the last item's.
    if (e->type() == QEvent::MouseMove) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
            // Gives null where no action lies under the pointer, such as the menu's border.
            QAction* a = menu->actionAt(at);
            if (menu->rect().contains(at) &&
                (a == nullptr || a->isSeparator() || !a->isEnabled())) {
                status_->setText(QString());
            }
        }
    }
    // The move is passed on, so the menu still does its own highlighting.
    return QMainWindow::eventFilter(watched, e);
}

void MainWindow::layoutChildren() {
    // A resize can arrive before both children are built, or after the exit sequence has deleted
    // them.
    if (map_ == nullptr || panel_ == nullptr) {
        return;
    }
    const int w = client_->width();
    const int h = client_->height();
    // The panel keeps its full width and the map takes the rest. With a panel of 320 and a client
    // of 1000, the map is 680 wide and the panel starts at x = 680. The lower bound keeps the
    // map's width from going negative.
    map_->setGeometry(0, 0, std::max(0, w - SIDE_PANEL_WIDTH), h);
    panel_->setGeometry(w - SIDE_PANEL_WIDTH, 0, SIDE_PANEL_WIDTH, h);
}

// Both states are set outright because Qt has already flipped the clicked item. Clicking Bytes
// while it is checked unchecks it first, and this call checks it again. setChecked() does not emit
// triggered, so command() is not entered a second time.
void MainWindow::setChecks(int on, int off) {
    action(on)->setChecked(true);
    action(off)->setChecked(false);
}

// Brings the check marks in line with the settings. Only the value 1 counts as on; any other
// selects the second item of the pair. Manufacturer stands alone and is independent of the name
// and address choice.
void MainWindow::setMenuCheckMarks() {
    if (g_settings.dynamic == 1) {
        setChecks(CMD_DYNAMIC, CMD_CUMULATIVE);
    } else {
        setChecks(CMD_CUMULATIVE, CMD_DYNAMIC);
    }
    if (g_settings.bytes == 1) {
        setChecks(CMD_BYTES, CMD_PACKETS);
    } else {
        setChecks(CMD_PACKETS, CMD_BYTES);
    }
    if (g_settings.show_name == 1) {
        setChecks(CMD_LOCAL_NAME, CMD_ETHERNET_ADDRESS);
    } else {
        setChecks(CMD_ETHERNET_ADDRESS, CMD_LOCAL_NAME);
    }
    action(CMD_MANUFACTURER)->setChecked(g_settings.show_manufacturers == 1);
}

void MainWindow::setTitleForAdapter(int index) {
    // An index outside the list leaves both the title and the remembered adapter as they were.
    if (index < 0 || static_cast<size_t>(index) >= context_->adapters.size()) {
        return;
    }
    // Remembered for the adapter dialog, which reads it during a replay.
    adapter_ = index;
    const Adapter& a = context_->adapters[index];
    setTitle(a.name, a.description);
}

void MainWindow::setTitle(const std::string& name, const std::string& description) {
    char title[2048];
    // snprintf cuts the text at 2047 bytes plus the terminator, so a long path shortens the title
    // and cannot overrun the buffer.
    std::snprintf(title, sizeof title, "%s :    %s (%s)", "Trivalon", name.c_str(),
                  description.c_str());
    setWindowTitle(QString::fromLocal8Bit(title));
}

void MainWindow::command(int id) {
    switch (id) {
    case CMD_CHOOSE_ADAPTER: {
        // During a replay switchAdapter() leaves the configured interface alone, so the setting
        // would not tell which entry is in use; adapter_ does.
        const int current = context_->replay ? adapter_ : g_settings.interface_index.load();
        const int index = adapter_choose(this, context_->adapters, current);
        switchAdapter(index);
        return;
    }
    case CMD_OPEN_CAPTURE:
        chooseCaptureFile();
        return;
    case CMD_QUIT:
        close();
        return;
    case CMD_BYTES:
        g_settings.bytes = 1;
        setChecks(CMD_BYTES, CMD_PACKETS);
        return;
    case CMD_PACKETS:
        g_settings.bytes = 0;
        setChecks(CMD_PACKETS, CMD_BYTES);
        return;
    case CMD_LOCAL_NAME:
        g_settings.show_name = 1;
        setChecks(CMD_LOCAL_NAME, CMD_ETHERNET_ADDRESS);
        return;
    case CMD_ETHERNET_ADDRESS:
        g_settings.show_name = 0;
        setChecks(CMD_ETHERNET_ADDRESS, CMD_LOCAL_NAME);
        return;
    case CMD_MANUFACTURER: {
        // Computed from the setting, not from the check mark, which Qt has already flipped by now.
        const int on = g_settings.show_manufacturers == 1 ? 0 : 1;
        g_settings.show_manufacturers = on;
        action(CMD_MANUFACTURER)->setChecked(on == 1);
        return;
    }
    case CMD_DYNAMIC:
        g_settings.dynamic = 1;
        setChecks(CMD_DYNAMIC, CMD_CUMULATIVE);
        return;
    case CMD_CUMULATIVE:
        g_settings.dynamic = 0;
        setChecks(CMD_CUMULATIVE, CMD_DYNAMIC);
        return;
    case CMD_ABOUT: {
        AboutDialog about(this);
        about.exec();
        return;
    }
    case CMD_HELP_TOPICS:
        showHelp();
        return;
    default:
        break;
    }
    auto it = handlers_.find(id);
    // An id without a handler is ignored. The second test matters because calling an empty
    // std::function throws.
    if (it != handlers_.end() && it->second) {
        it->second();
    }
}

void MainWindow::showHelp() {
    // The help window is created on first use and then reused. After a failed load it is deleted
    // and the pointer reset, so the next request tries again.
    if (help_ == nullptr) {
        help_ = new HelpWindow(nullptr);
        if (!help_->loaded()) {
            delete help_;
            help_ = nullptr;
            ui_message_box("Trivalon", "Unable to activate help", MESSAGE_ERROR);
            return;
        }
        // Closing must only hide the window, as help_ still points to it and is used on the next
        // call.
        help_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void MainWindow::switchAdapter(int index) {
    // An index outside the list changes nothing, which makes -1 a harmless argument.
    if (index < 0 || static_cast<size_t>(index) >= context_->adapters.size()) {
        return;
    }
    const Adapter& a = context_->adapters[index];
    // Only type 0 passes. The other types are turned away before anything is altered, so the
    // running capture goes on.
    if (a.type < 0) {
        ui_message_box("Trivalon Error", "This adapter is currently invalid", MESSAGE_ERROR);
        return;
    }
    if (a.type > 0) {
        ui_message_box("Trivalon Error", "This adapter is using an unsupported network type",
                       MESSAGE_ERROR);
        return;
    }
    // Leave the capture thread idle while the current network changes, so no cycle of one
    // adapter's frames lands in the other adapter's records.
    if (context_->capture != nullptr) {
        capture_replace_source(context_->capture, nullptr);
    }
    if (!context_->replay) {
        g_settings.interface_index = index;
    }
    std::unique_ptr<CaptureSource> source;
    if (context_->open_adapter) {
        // The result may be null. The capture then stays idle, but the network, the title and the
        // error label are still brought up to date.
        source = context_->open_adapter(index);
    }
    // When no network bears the adapter's name, the current one stays in place.
    if (Network* n = net_find(a.name.c_str())) {
        net_set_current(n);
    }
    // The new source is attached only after the network has been switched, so its first frames are
    // counted in the right one.
    if (context_->capture != nullptr && source != nullptr) {
        capture_replace_source(context_->capture, std::move(source));
    }
    showCaptureError();
    setTitleForAdapter(index);
    announceNetworkChange();
}

// The load chart plots the new current network and the list windows refill from it.
void MainWindow::announceNetworkChange() {
    // sendEvent() delivers before it returns, so an event on the stack is enough. The new network
    // must already be current, because the receivers read it from here on.
    QEvent repoint(static_cast<QEvent::Type>(PANEL_REPOINT_LOAD));
    QCoreApplication::sendEvent(panel_, &repoint);
    popup_notify_network_changed();
    if (context_->network_changed) {
        context_->network_changed(net_current());
    }
}

void MainWindow::chooseCaptureFile() {
    QFileDialog dialog(this, QStringLiteral("Open Capture"));
    dialog.setObjectName(QStringLiteral("openCapture"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(
        {QStringLiteral("Capture files (*.pcap *.pcapng *.cap)"), QStringLiteral("All files (*)")});
    // The second test protects first() below, which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    openCapture(dialog.selectedFiles().first());
}

bool MainWindow::openCapture(const QString& path) {
    // The path is converted to the file system's own encoding, as the capture layer opens files by
    // a byte string.
    const std::string file = QFile::encodeName(path).toStdString();
    std::string error;
    std::unique_ptr<CaptureSource> source =
        context_->open_file ? context_->open_file(file, &error)
                            : CaptureSource::open_file(file.c_str(), ReplayOptions{}, &error);
    // The file is opened before the old source is detached, so a failure leaves the running
    // capture, its network and the title as they were.
    if (source == nullptr) {
        const std::string text =
            "Cannot open " + file + ": " + (error.empty() ? "unknown error" : error);
        ui_message_box("Orvath Software", text.c_str(), MESSAGE_WARNING);
        return false;
    }
    // As in an adapter switch: the capture thread idles while the current network changes,
    // so none of the old source's frames land in the file's network. Each opening starts a
    // network of its own, so the file's figures are the file's alone.
    if (context_->capture != nullptr) {
        capture_replace_source(context_->capture, nullptr);
    }
    net_set_current(net_create(file.c_str()));
    // Without a capture block the source is simply released on return, though the network and
    // title still change.
    if (context_->capture != nullptr) {
        capture_replace_source(context_->capture, std::move(source));
    }
    showCaptureError();
    setTitle(file, "capture file");
    announceNetworkChange();
    return true;
}

void MainWindow::showCaptureError() {
    // Without the hook the text is empty, which hides the label. Called after each opening, it
    // also clears the message of an earlier failure.
    const std::string error = context_->open_error ? context_->open_error() : std::string();
    capture_error_->setText(QString::fromLocal8Bit(error.c_str()));
    capture_error_->setToolTip(capture_error_->text());
    capture_error_->setVisible(!error.empty());
}

// Without a window manager, or with one that ignores the size hints, the window can still be
// made smaller than its minimum: it grows back. A few times in a row at most, so a manager that
// insists on its size is not fought without end.
void MainWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    const QSize least = minimumSize();
    const bool small = e->size().width() < least.width() || e->size().height() < least.height();
    if (!small || isMaximized() || isFullScreen()) {
        // Any acceptable size, or a maximised or full-screen window, resets the count, so a later
        // shrink gets its three tries again.
        undersize_fixes_ = 0;
        return;
    }
    if (undersize_fixes_ < 3) {
        ++undersize_fixes_;
        // Queued so that the resize runs after this event has been handled, not inside it. Only
        // the short side grows: with a minimum of 800 by 600, a window of 500 by 700 becomes 800
        // by 700.
        QMetaObject::invokeMethod(
            this, [this] { resize(size().expandedTo(minimumSize())); }, Qt::QueuedConnection);
    }
}

void MainWindow::closeEvent(QCloseEvent* e) {
    runExitSequence();
    e->accept();
    // Ends the event loop explicitly, since other top-level windows such as the help window may
    // still be open.
    QCoreApplication::exit(0);
}

void MainWindow::runExitSequence() {
    if (exited_) {
        return;
    }
    // Set before the work starts, so a second call made while the windows are being torn down
    // returns at once.
    exited_ = true;
    // The panel's children store their column widths into the settings as they go, so the
    // windows go before the settings are saved. The panel goes first: its zoom box refers to
    // the map window until it is destroyed.
    auto destroy_windows = [this] {
        report_viewer_shutdown();
        popup_close_all(); // list windows store their column widths as they go
        delete panel_;
        // Null tells layoutChildren() that the child is gone, should a resize still arrive.
        panel_ = nullptr;
        delete map_;
        map_ = nullptr;
    };
    if (context_->exit_sequence) {
        // The hook decides when the windows go, but it must call the function before returning, as
        // it is passed by reference and refers to this window.
        context_->exit_sequence(destroy_windows);
    } else {
        destroy_windows();
    }
}
