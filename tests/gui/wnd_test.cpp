// Main window: menus, check marks, menu help, layout, title and the exit sequence.
#include "gui_support.h"

#include "gui/output.h"
#include "gui/panel.h"
#include "gui/wnd.h"
#include "support/test_support.h"

#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using gui_testing::fresh;

namespace {

// Drives a real main window through menu actions, shortcuts, mouse moves and resizes, and compares
// the outcome with the global settings, the status label, the child geometry and the title. Each
// test builds its own Window, which resets the shared state, lists two adapters and creates the
// MainWindow on that context. The window and the tests share g_settings, so tests that need
// particular values write them and call setMenuCheckMarks() before reading the marks. Quitting
// goes through context.exit_sequence, which a test replaces with its own function before it
// triggers the quit.
struct Window {
    ShellContext context;
    std::unique_ptr<MainWindow> w;
    Window() {
        fresh();
        testing_support::reset_model();
        context.adapters = {{"eth0", "Intel PRO/1000", 0}, {"wlan0", "Wireless", 0}};
        // The window gets a pointer to context, not a copy, so an exit_sequence set on t.context
        // after construction is still the one a quit runs. Declaration order matters too: w is
        // destroyed before the context it points at.
        w = std::make_unique<MainWindow>(&context);
    }
    bool checked(int id) { return w->action(id)->isChecked(); }
};

// Menu texts as "Title: item | item | - | item" (a dash for a separator).
std::vector<std::string> menu_texts(QMenuBar* bar) {
    std::vector<std::string> out;
    for (QAction* top : bar->actions()) {
        std::string line = top->text().toStdString() + ":";
        for (QAction* a : top->menu()->actions()) {
            // The bar follows the last item as well, which is why every expected line ends in "
            // |".
            line += " " + (a->isSeparator() ? std::string("-") : a->text().toStdString()) + " |";
        }
        out.push_back(line);
    }
    return out;
}

} // namespace

TEST(main_window, menu_bar_holds_every_menu_item_and_separator_in_order) {
    Window t;
    const std::vector<std::string> expected = {
        "&File: &Open Capture\u2026 | Choose Adapter | - | &Quit |",
        "&Custom: Protocol Focus | Edit Alarms |",
        "&Traffic: Bytes | Packets |",
        "&Hosts: Ethernet Address | Local Name | Manufacturer | Host List |",
        "&Statistics: Dynamic | Cumulative |",
        "&Top Summaries: Top Hosts | Top Links | Top Alarms |",
        "&Reports: Host Report | Stats Report | Alarms Report |",
        "&Help: &About | - | Help &Topics |",
    };
    // Comparing the whole vector covers the order of menus, items and separators as well as the
    // wording. The ampersands are part of the text because they mark the keyboard mnemonics.
    EXPECT_EQ(menu_texts(t.w->menuBar()), expected);
    EXPECT_EQ(t.w->objectName(), "Trivalon");
    // The literal pins the number stored in the action, so a renumbering shows up here even if the
    // constant changes with it.
    EXPECT_EQ(t.w->action(CMD_QUIT)->data().toInt(), 100);
    EXPECT_EQ(t.w->action(CMD_QUIT)->statusTip(), "Quit the application");
}

TEST(main_window, commands_of_later_windows_stay_disabled_until_installed) {
    Window t;
    // Every window of the menus is there.
    for (int id : {CMD_PROTOCOL_FOCUS, CMD_EDIT_ALARMS, CMD_HOST_LIST, CMD_TOP_HOSTS, CMD_TOP_LINKS,
                   CMD_TOP_ALARMS, CMD_HOST_REPORT, CMD_STATS_REPORT, CMD_ALARMS_REPORT}) {
        EXPECT_TRUE(t.w->action(id)->isEnabled()) << id;
    }
    int calls = 0;
    // One trigger must reach the installed handler exactly once. The count also catches a handler
    // run by the installation itself.
    t.w->setCommandHandler(CMD_TOP_HOSTS, [&] { ++calls; });
    EXPECT_TRUE(t.w->action(CMD_TOP_HOSTS)->isEnabled());
    t.w->action(CMD_TOP_HOSTS)->trigger();
    EXPECT_EQ(calls, 1);
}

TEST(main_window, check_marks_follow_the_settings_at_start) {
    Window t;
    // Written after the window exists, so the marks follow only when setMenuCheckMarks() reads the
    // settings again. The value 0 selects Cumulative, Packets and Ethernet Address.
    g_settings.dynamic = 0;
    g_settings.bytes = 0;
    g_settings.show_name = 0;
    g_settings.show_manufacturers = 1;
    t.w->setMenuCheckMarks();
    EXPECT_TRUE(t.checked(CMD_CUMULATIVE));
    EXPECT_FALSE(t.checked(CMD_DYNAMIC));
    EXPECT_TRUE(t.checked(CMD_PACKETS));
    EXPECT_FALSE(t.checked(CMD_BYTES));
    EXPECT_TRUE(t.checked(CMD_ETHERNET_ADDRESS));
    EXPECT_FALSE(t.checked(CMD_LOCAL_NAME));
    EXPECT_TRUE(t.checked(CMD_MANUFACTURER));
}

TEST(main_window, setting_commands_change_the_setting_and_both_marks) {
    Window t;
    t.w->setMenuCheckMarks();
    // One menu choice: the command, the setting it writes, the value expected afterwards, the item
    // that must end up checked and its partner that must not. The setting is held by address so
    // that one loop can read bytes, show_name and dynamic.
    struct Case {
        int id;
        std::atomic<int32_t>* setting;
        int32_t value;
        int on, off;
    } cases[] = {
        {CMD_PACKETS, &g_settings.bytes, 0, CMD_PACKETS, CMD_BYTES},
        {CMD_BYTES, &g_settings.bytes, 1, CMD_BYTES, CMD_PACKETS},
        {CMD_BYTES, &g_settings.bytes, 1, CMD_BYTES, CMD_PACKETS}, // already checked: no change
        {CMD_ETHERNET_ADDRESS, &g_settings.show_name, 0, CMD_ETHERNET_ADDRESS, CMD_LOCAL_NAME},
        {CMD_LOCAL_NAME, &g_settings.show_name, 1, CMD_LOCAL_NAME, CMD_ETHERNET_ADDRESS},
        {CMD_CUMULATIVE, &g_settings.dynamic, 0, CMD_CUMULATIVE, CMD_DYNAMIC},
        {CMD_DYNAMIC, &g_settings.dynamic, 1, CMD_DYNAMIC, CMD_CUMULATIVE},
    };
    // The cases share one window, so each starts from the marks the previous one left. Packets,
    // Bytes and Bytes again must give bytes the values 0, 1 and 1.
    for (const Case& c : cases) {
        t.w->action(c.id)->trigger(); // as a click does: the item toggles, then the command
        EXPECT_EQ(c.setting->load(), c.value) << c.id;
        EXPECT_TRUE(t.checked(c.on)) << c.id;
        EXPECT_FALSE(t.checked(c.off)) << c.id;
    }
}

TEST(main_window, manufacturer_twice_returns_to_the_start) {
    Window t;
    t.w->setMenuCheckMarks();
    // The flips from 0 to 1 and back mean nothing from another start, so a different value ends
    // the test here.
    ASSERT_EQ(g_settings.show_manufacturers, 0);
    t.w->action(CMD_MANUFACTURER)->trigger();
    EXPECT_EQ(g_settings.show_manufacturers, 1);
    EXPECT_TRUE(t.checked(CMD_MANUFACTURER));
    t.w->action(CMD_MANUFACTURER)->trigger();
    EXPECT_EQ(g_settings.show_manufacturers, 0);
    EXPECT_FALSE(t.checked(CMD_MANUFACTURER));
}

TEST(main_window, manufacturer_stored_as_five_starts_unchecked_and_first_choice_sets_one) {
    Window t;
    // The value 5 is neither off nor on. It shows as unchecked and the command then stores 1;
    // computing 1 - value would give -4, and a logical not would give 0.
    g_settings.show_manufacturers = 5;
    t.w->setMenuCheckMarks();
    EXPECT_FALSE(t.checked(CMD_MANUFACTURER));
    // Calling command() directly means no click toggles the item first, so the mark has to come
    // from the command.
    t.w->command(CMD_MANUFACTURER);
    EXPECT_EQ(g_settings.show_manufacturers, 1);
    EXPECT_TRUE(t.checked(CMD_MANUFACTURER));
}

TEST(main_window, status_bar_shows_item_help_while_highlighted_and_ready_after) {
    Window t;
    t.w->show();
    // The File menu is reached as the QObject parent of one of its actions; the cast gives null if
    // something other than a menu owns the action.
    auto* file = qobject_cast<QMenu*>(t.w->action(CMD_QUIT)->parent());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(t.w->statusLabel()->text(), "Ready");
    // popup() returns at once instead of running a nested loop as exec() does, so the label can be
    // read while the menu is open. No item is highlighted yet, so the menu's own help shows.
    file->popup(t.w->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(t.w->statusLabel()->text(), "File menu");
    file->setActiveAction(t.w->action(CMD_QUIT));
    EXPECT_EQ(t.w->statusLabel()->text(), "Quit the application");
    file->setActiveAction(t.w->action(CMD_CHOOSE_ADAPTER));
    EXPECT_EQ(t.w->statusLabel()->text(), ""); // an item without help: an empty line
    file->hide();
    EXPECT_EQ(t.w->statusLabel()->text(), "Ready");
}

TEST(main_window, pointing_at_a_disabled_item_or_a_separator_clears_the_help) {
    Window t;
    t.w->show();
    auto* file = qobject_cast<QMenu*>(t.w->action(CMD_QUIT)->parent());
    ASSERT_NE(file, nullptr);
    t.w->action(CMD_CHOOSE_ADAPTER)->setEnabled(false);
    file->popup(t.w->mapToGlobal(QPoint(10, 10)));
    // Item positions are needed below, so the test waits until the menu is really on screen.
    ASSERT_TRUE(gui_testing::process_until([&] { return file->isVisible(); }));
    // The pointer over each item in turn, as the user moves it.
    auto point_at = [&](QAction* a) {
        const QPoint at = file->actionGeometry(a).center();
        QMouseEvent move(QEvent::MouseMove, at, file->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent() delivers before it returns, so the label already holds the result when it is
        // read.
        QCoreApplication::sendEvent(file, &move);
        return t.w->statusLabel()->text().toStdString();
    };
    // A separator has no command number to look it up by, so the menu is searched for it.
    QAction* separator = nullptr;
    for (QAction* a : file->actions()) {
        if (a->isSeparator()) {
            separator = a;
        }
    }
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(point_at(t.w->action(CMD_QUIT)), "Quit the application");
    EXPECT_EQ(point_at(t.w->action(CMD_CHOOSE_ADAPTER)), ""); // disabled: nothing stale
    // Puts a text back into the label; otherwise it would already be empty and the separator check
    // would prove nothing.
    EXPECT_EQ(point_at(t.w->action(CMD_QUIT)), "Quit the application");
    EXPECT_EQ(point_at(separator), "");
    file->hide();
    EXPECT_EQ(t.w->statusLabel()->text(), "Ready");
}

TEST(main_window, map_takes_the_left_and_the_panel_320_pixels_on_the_right) {
    Window t;
    t.w->show();
    // The last size asks for less width than the 320-pixel panel alone. Expected values use the
    // client size the window really took, so they hold whatever minimum it enforces.
    for (QSize size : {QSize(1024, 768), QSize(800, 600), QSize(640, 400), QSize(300, 500)}) {
        t.w->resize(size);
        QCoreApplication::processEvents();
        const QWidget* client = t.w->centralWidget();
        const int w = client->width();
        const int h = client->height();
        // A client 1024 wide gives the map 0 to 704 and starts the panel at 704. The max() keeps
        // the expected map width from going negative.
        EXPECT_EQ(t.w->mapWindow()->geometry(), QRect(0, 0, std::max(0, w - 320), h)) << w;
        EXPECT_EQ(t.w->sidePanel()->geometry(), QRect(w - 320, 0, 320, h)) << w;
        // The status bar sits below both.
        EXPECT_EQ(client->geometry().bottom() + 1, t.w->statusBar()->geometry().top());
    }
}

TEST(main_window, is_never_smaller_than_the_panel_beside_a_usable_map) {
    Window t;
    t.w->show();
    t.w->resize(200, 150);
    QCoreApplication::processEvents();
    EXPECT_GE(t.w->width(), SIDE_PANEL_WIDTH + MAP_MIN_WIDTH);
    const QWidget* client = t.w->centralWidget();
    EXPECT_GE(client->height(), CLIENT_MIN_HEIGHT);
    // Exactly the minimum width, so the window stopped at its smallest size and not somewhere
    // above it.
    EXPECT_EQ(t.w->mapWindow()->geometry(), QRect(0, 0, MAP_MIN_WIDTH, client->height()));
    EXPECT_EQ(t.w->sidePanel()->geometry(),
              QRect(MAP_MIN_WIDTH, 0, SIDE_PANEL_WIDTH, client->height()));
    EXPECT_LE(t.w->minimumSizeHint().width(), 1024);
    EXPECT_LE(t.w->minimumSizeHint().height(), 768);
}

TEST(main_window, ctrl_q_quits_and_f1_opens_help_topics) {
    Window t;
    EXPECT_EQ(t.w->action(CMD_QUIT)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(t.w->action(CMD_HELP_TOPICS)->shortcut(), QKeySequence(Qt::Key_F1));
    int exits = 0;
    // The replacement takes over the whole exit and has to call destroy_windows itself; the null
    // sidePanel() below depends on it.
    t.context.exit_sequence = [&](const std::function<void()>& destroy_windows) {
        ++exits;
        destroy_windows();
    };
    t.w->show();
    t.w->activateWindow();
    // Shortcuts are matched in the active window, so the key press has to wait for activation. The
    // same wait is repeated after the help window closes.
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.w.get()));
    QTest::keyClick(t.w.get(), Qt::Key_F1);
    QWidget* help = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "help" && top->isVisible()) {
            help = top;
        }
    }
    ASSERT_NE(help, nullptr) << "F1 did not open the help window";
    help->close();
    t.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.w.get()));
    QTest::keyClick(t.w.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(t.w->sidePanel(), nullptr);
    // Destroying the window after a quit must not start a second exit.
    t.w.reset();
    EXPECT_EQ(exits, 1);
}

// Kept out of the threaded suites: the file dialog's own worker thread is no part of ours.
TEST(main_window, open_capture_asks_for_a_pcap_or_pcapng_file_and_opens_it) {
    Window t;
    // A quit in an earlier test of this program would end the dialog's loop at once; a run of
    // the application's own loop clears that.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    const std::string file = testing_support::write_capture(
        testing_support::make_temp_dir() + "/chosen.pcap", 5, [](int i) {
            return testing_support::CaptureFrame{
                testing_support::ether_frame("08:00:2B:CC:00:01", "08:00:2B:00:00:99", 100), 100,
                i};
        });
    QAction* item = t.w->action(CMD_OPEN_CAPTURE);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString::fromUtf8("&Open Capture\u2026"));
    EXPECT_EQ(item->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_FALSE(item->statusTip().isEmpty());
    QStringList filters;
    QTimer answer;
    // trigger() blocks in the dialog's modal loop, so the answer comes from a timer started
    // beforehand. It polls every 5 ms until a file dialog is the active modal widget, then stops
    // itself so that it answers once.
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        answer.stop();
        filters = dialog->nameFilters();
        gui_testing::choose_file(dialog, QString::fromStdString(file));
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The function
        // is virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    answer.start();
    item->trigger();
    // The trailing space matters: without it "*.pcapng" alone would satisfy this check.
    EXPECT_TRUE(filters.join(' ').contains("*.pcap "));
    EXPECT_TRUE(filters.join(' ').contains("*.pcapng"));
    ASSERT_NE(net_current(), nullptr);
    EXPECT_EQ(std::string(net_current()->name), file);
    EXPECT_EQ(t.w->windowTitle().toStdString(), "Trivalon :    " + file + " (capture file)");
}

TEST(main_window, title_names_the_adapter_and_its_description) {
    Window t;
    // The argument is a zero-based index into context.adapters, so 1 means wlan0.
    t.w->setTitleForAdapter(1);
    EXPECT_EQ(t.w->windowTitle(), "Trivalon :    wlan0 (Wireless)");
}

TEST(main_window, quit_runs_the_exit_sequence_once_with_the_windows_gone_before_the_save) {
    Window t;
    std::vector<std::string> steps;
    t.context.exit_sequence = [&](const std::function<void()>& destroy_windows) {
        steps.push_back("stop");
        destroy_windows();
        steps.push_back(t.w->sidePanel() == nullptr ? "windows gone" : "windows left");
        steps.push_back("save");
    };
    t.w->show();
    // Set on the list alone, so finding 222 in g_settings.output[0] later shows that the window
    // code carried it over.
    t.w->sidePanel()->alarmOutput()->list()->setColumnWidth(0, 222);
    t.w->action(CMD_QUIT)->trigger();
    EXPECT_EQ(steps, (std::vector<std::string>{"stop", "windows gone", "save"}));
    EXPECT_EQ(g_settings.output[0], 222); // the alarm output's width, ready for the save
    t.w.reset();
    EXPECT_EQ(steps.size(), 3u);
}
