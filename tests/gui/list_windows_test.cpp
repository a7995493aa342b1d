// The list windows: the shared pattern (countdown title, toolbar, saved sizes, context menu,
// network changes), the host list, watch-node windows, the top-N windows, and the map's
// stations under the pointer.
#include "app/subsystems.h"
#include "gui_support.h"

#include "alarms/alarm.h"
#include "core/hutil.h"
#include "gui/netwindow.h"
#include "gui/topn_window.h"
#include "gui/wnd.h"
#include "gui/wnet.h"
#include "gui/wnode.h"
#include "map/display.h"
#include "protocols/pd.h"
#include "protocols/pdl.h"
#include "protocols/symbol.h"
#include "support/test_support.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// ROOT > ETHER > IP, ARP.
const char* const kProtocols = "primitive ARP : 0x0806 \"Address resolution\"\n"
                               "primitive IP : 0x0800 \"Internet Protocol\"\n"
                               "protocol ROOT : 0 \"All traffic\" 0 { byte : 0 ETHER }\n"
                               "protocol ETHER : 0,255 \"Ethernet\" 14 "
                               "{ word : 12 IP word : 12 ARP }\n";

// The three differ in the last byte, rising from A to C. The host list keeps its rows in address
// order, so the tests rely on this; an address ending in 01 lands above A.
const char* const A = "08:00:2B:00:00:0A";
const char* const B = "08:00:2B:00:00:0B";
const char* const C = "08:00:2B:00:00:0C";

// A fresh model with one current network and the protocol tree installed; every list window
// closed afterwards.
struct Lists : gui_testing::Fresh {
    Network* network;
    // Goes up by one with each frame, so frames sent later carry a later time within the same
    // second.
    int32_t usec = 0;
    Lists() {
        // The protocol tree is global and outlives a test, so it is parsed by the first fixture
        // that finds none; pd_install() runs every time.
        if (protocol_root == nullptr) {
            EXPECT_NE(pdl_parse_buffer(kProtocols, std::strlen(kProtocols), "test.pdl"), nullptr);
        }
        EXPECT_TRUE(pd_install());
        testing_support::reset_model();
        network = net_create("eth0");
        net_set_current(network);
    }
    // Runs before the base part is destroyed, so windows left open by a test do not count in the
    // next one's popup_windows().
    ~Lists() { popup_close_all(); }
    void send(const char* src, const char* dst, uint32_t length, uint16_t type = 0x0800,
              Network* to = nullptr) {
        testing_support::feed(to ? to : network,
                              testing_support::ether_frame(src, dst, length, type), 10, usec++);
    }
    Node* node(const char* address) {
        const NetAddr a = testing_support::ether(address);
        return node_find(network, &a);
    }
};

// The cells of every row as "cell|cell|...".
std::vector<std::string> cells(const ListWindow* w) {
    std::vector<std::string> out;
    for (int k = 0; k < w->rows()->count(); ++k) {
        out.push_back(w->rows()->row(k).cells.join('|').toStdString());
    }
    return out;
}

// The manual clock: the window's own timer is stopped and ticks are given by hand.
template <class W> W* manual(W* w) {
    w->timer()->stop();
    return w;
}

// The centre of a row of a list, in its viewport's coordinates.
QPoint row_centre(const ListWindow* w, int row) {
    return w->list()->visualRect(w->rows()->index(row, 0)).center();
}

// No event loop runs between the steps of a test, so deferred deletions stay pending until they
// are sent from here.
void delete_closed_windows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The first visible watch window on the node, or null. The visibility test leaves out windows that
// are closed but not yet deleted; the cast gives null for the other kinds of list window.
WatchNodeWindow* watch_window_of(const Node* node) {
    for (ListWindow* w : popup_windows()) {
        auto* watch = qobject_cast<WatchNodeWindow*>(w);
        if (watch != nullptr && watch->node() == node && watch->isVisible()) {
            return watch;
        }
    }
    return nullptr;
}

} // namespace

TEST(list_window, host_list_opens_once_counts_down_in_its_title_and_restores_when_minimised) {
    Lists t;
    t.send(A, B, 100);
    HostListWindow* w = manual(host_list_open());
    EXPECT_EQ(w->objectName(), "hostlist");
    EXPECT_EQ(w->windowTitle(), "Host List ** UPDATING **     ");
    // The refresh period is 15 minutes, 900 seconds; the first tick takes it to 899, shown as
    // 14:59.
    w->tick();
    EXPECT_EQ(w->windowTitle(), "Host List  next update: 14:59");
    w->tick();
    EXPECT_EQ(w->windowTitle(), "Host List  next update: 14:58");
    EXPECT_EQ(w->countdown(), 898);

    w->showMinimized();
    // Opening again finds the minimised window, restores it and returns the same pointer, so the
    // count of windows stays at one.
    EXPECT_EQ(host_list_open(), w);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_EQ(popup_windows().size(), 1u);

    // The toolbar: two buttons with their tooltips and commands.
    EXPECT_EQ(w->toolBar()->objectName(), "toolbar102");
    EXPECT_EQ(w->forceAction()->toolTip(), "Force update");
    EXPECT_EQ(w->closeAction()->toolTip(), "Close window");
    EXPECT_FALSE(w->forceAction()->icon().isNull());
    EXPECT_FALSE(w->closeAction()->icon().isNull());
    EXPECT_EQ(w->forceAction()->data().toInt(), 21154);
    EXPECT_EQ(w->timer()->objectName(), "timer20150");
}

TEST(list_window, force_update_refills_at_the_next_tick_and_restarts_at_fifteen_minutes) {
    Lists t;
    t.send(A, B, 100);
    HostListWindow* w = manual(host_list_open());
    w->tick();
    std::vector<QString> titles_while_filling;
    // tick() sets the title again when the fill is done, so the title during the fill can only be
    // caught from the signal.
    QObject::connect(w, &ListWindow::filling,
                     [&] { titles_while_filling.push_back(w->windowTitle()); });
    t.send(A, B, 50);
    w->forceAction()->trigger();
    EXPECT_TRUE(titles_while_filling.empty()); // nothing before the tick
    EXPECT_EQ(cells(w)[0], "08:00:2B:00:00:0A||100|100|1|1");
    w->tick();
    ASSERT_EQ(titles_while_filling.size(), 1u);
    // Not the title of a new window: here two spaces stand before the stars and four after, there
    // one and five.
    EXPECT_EQ(titles_while_filling[0], "Host List  ** UPDATING **    ");
    EXPECT_EQ(w->windowTitle(), "Host List  next update: 15:00");
    EXPECT_EQ(cells(w)[0], "08:00:2B:00:00:0A||150|150|2|2");
    w->tick();
    EXPECT_EQ(w->windowTitle(), "Host List  next update: 14:59");
}

TEST(list_window, host_list_rewrites_rows_in_place_and_adds_new_stations_only_at_a_refresh) {
    Lists t;
    t.send(A, B, 100);
    HostListWindow* w = manual(host_list_open());
    // The counts cover what a station sent. B has only received, so it is listed with zeros.
    EXPECT_EQ(cells(w), (std::vector<std::string>{"08:00:2B:00:00:0A||100|100|1|1",
                                                  "08:00:2B:00:00:0B||0|0|0|0"}));
    // row.data is the station's Node, used below to show that a row kept its station and not just
    // its text.
    const Node* first = static_cast<const Node*>(w->rows()->row(0).data);
    EXPECT_EQ(first, t.node(A));
    // A station first seen between refreshes: listed at the next one, at the end.
    t.send(C, A, 60);
    EXPECT_EQ(w->rows()->count(), 2);
    w->command(21154);
    w->tick();
    ASSERT_EQ(w->rows()->count(), 3);
    EXPECT_EQ(w->rows()->row(0).data, first);
    EXPECT_EQ(cells(w)[2], "08:00:2B:00:00:0C||60|60|1|1");
    // One between existing rows goes in at its place; the rows below move down.
    t.send("08:00:2B:00:00:0B", "08:00:2B:00:00:01", 70);
    w->command(21154);
    w->tick();
    ASSERT_EQ(w->rows()->count(), 4);
    // The order is now 01, A, B, C. The same frame also counts as sent by B, whose row at index 2
    // goes from 0 to 70.
    EXPECT_EQ(w->rows()->row(0).cells[0], "08:00:2B:00:00:01");
    EXPECT_EQ(w->rows()->row(1).data, first);
    EXPECT_EQ(cells(w)[2], "08:00:2B:00:00:0B||70|70|1|1");
}

TEST(list_window, the_context_menu_opens_only_over_a_row_and_watches_the_row_s_station) {
    Lists t;
    t.send(A, B, 100);
    HostListWindow* w = manual(host_list_open());
    ASSERT_EQ(w->rows()->count(), 2);
    const QRect last = w->list()->visualRect(w->rows()->index(1, 0));
    const QPoint below(last.left() + 5, last.bottom() + 20);
    // The point must miss the rows but still lie inside the viewport, or the refusal below would
    // prove nothing about empty space.
    ASSERT_LT(below.y(), w->list()->viewport()->height());
    EXPECT_FALSE(w->openContextMenu(below, w->list()->viewport()->mapToGlobal(below)));
    EXPECT_FALSE(w->menu()->isVisible());

    const QPoint on_b = row_centre(w, 1);
    EXPECT_TRUE(w->openContextMenu(on_b, w->list()->viewport()->mapToGlobal(on_b)));
    EXPECT_TRUE(w->menu()->isVisible());
    EXPECT_EQ(w->menu()->objectName(), "WNETPOPUPMENU");
    ASSERT_EQ(w->menu()->actions().size(), 1);
    QAction* watch = w->menu()->actions()[0];
    EXPECT_EQ(watch->text(), "Watch Node Traffic");
    w->menu()->hide();
    // The menu is already hidden: the action works on the row remembered when the menu was opened.
    watch->trigger();
    WatchNodeWindow* b = watch_window_of(t.node(B));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->objectName(), "hostwatch");
    EXPECT_EQ(b->windowTitle().toStdString(), "08:00:2B:00:00:0B :  ** UPDATING **     ");
    // One window per request.
    watch->trigger();
    // The host list and two watch windows on B; unlike the host list, a watch window is not reused
    // for the same node.
    EXPECT_EQ(popup_windows().size(), 3u);
}

TEST(list_window, watch_node_lists_leaf_protocols_per_destination_and_watches_a_destination) {
    Lists t;
    t.send(A, B, 100, 0x0800);
    t.send(A, B, 60, 0x0806);
    t.send(A, B, 200, 0x0800);
    t.send(A, C, 80, 0x0806);
    t.send(B, A, 50, 0x0800); // B's traffic: not in A's window
    WatchNodeWindow* w = manual(watch_node_open(t.node(A)));
    std::vector<std::string> rows = cells(w);
    // The order between destinations is not part of this check, so the rows are sorted first. IP
    // to B adds up to 100 + 200 = 300 bytes in 2 frames.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"08:00:2B:00:00:0B||ARP|60|1",
                                              "08:00:2B:00:00:0B||IP|300|2",
                                              "08:00:2B:00:00:0C||ARP|80|1"}));
    // Within one link, each sibling chain from its end: ARP was seen after IP.
    std::vector<std::string> to_b;
    for (const std::string& r : cells(w)) {
        if (r.rfind("08:00:2B:00:00:0B", 0) == 0) {
            to_b.push_back(r);
        }
    }
    EXPECT_EQ(to_b, (std::vector<std::string>{"08:00:2B:00:00:0B||ARP|60|1",
                                              "08:00:2B:00:00:0B||IP|300|2"}));
    // Counts grow in place at the next refresh.
    t.send(A, B, 40, 0x0806);
    // The refresh command of a watch window. ARP to B becomes 60 + 40 = 100 bytes in 2 frames with
    // no row added, so the count stays at 3.
    w->command(21044);
    w->tick();
    EXPECT_EQ(w->rows()->count(), 3);
    int k = 0;
    while (k < w->rows()->count() &&
           w->rows()->row(k).cells.join('|') != "08:00:2B:00:00:0B||ARP|100|2") {
        ++k;
    }
    // If the search ran off the end, k is not a row and row_centre() would be given an invalid
    // index.
    ASSERT_LT(k, w->rows()->count());
    const QPoint p = row_centre(w, k);
    ASSERT_TRUE(w->openContextMenu(p, p));
    w->menu()->hide();
    // Sent as a command, not through the menu action; the station watched is the row's
    // destination, B, not the window's own node A.
    w->command(LIST_MENU_COMMAND);
    EXPECT_NE(watch_window_of(t.node(B)), nullptr);
}

TEST(list_window, sizes_and_column_widths_are_saved_on_close_and_for_windows_open_at_exit) {
    Lists t;
    t.send(A, B, 100);
    WatchNodeWindow* w = watch_node_open(t.node(A));
    EXPECT_EQ(w->frameGeometry().size(), QSize(400, 200));
    EXPECT_EQ(w->list()->columnWidth(3), 150);
    // The user drags the outer edges.
    w->resize(QSize(500, 300) - (w->frameGeometry().size() - w->size()));
    w->list()->setColumnWidth(3, 90);
    w->closeAction()->trigger();
    EXPECT_FALSE(w->isVisible());
    delete_closed_windows();
    EXPECT_EQ(g_settings.wnode_x, 500);
    EXPECT_EQ(g_settings.wnode_y, 300);
    EXPECT_EQ(g_settings.wnode[3], 90);
    WatchNodeWindow* next = watch_node_open(t.node(A));
    EXPECT_EQ(next->frameGeometry().size(), QSize(500, 300));
    EXPECT_EQ(next->list()->columnWidth(3), 90);

    // Still open at exit: the exit sequence closes them before the settings are saved.
    HostListWindow* hosts = host_list_open();
    hosts->list()->setColumnWidth(1, 222);
    ShellContext context;
    context.adapters = {{"eth0", "Intel PRO/1000", ADAPTER_ETHERNET}};
    auto main = std::make_unique<MainWindow>(&context);
    // Destroying the main window plays the exit. It closes the host list and the second watch
    // window, and the closing stores the width 222 in g_settings.
    main.reset();
    EXPECT_EQ(g_settings.wnet[1], 222);
    EXPECT_TRUE(popup_windows().empty());
}

TEST(list_window, another_adapter_closes_watch_windows_and_refills_the_other_lists) {
    Lists t;
    Network* eth1 = net_create("eth1");
    t.send(A, B, 100);
    // eth1 gets its traffic while eth0 is current, so there are stations to show at once after the
    // switch.
    t.send(C, "08:00:2B:00:00:0D", 300, 0x0800, eth1);
    ShellContext context;
    context.adapters = {{"eth0", "Intel PRO/1000", ADAPTER_ETHERNET},
                        {"eth1", "Realtek 8139", ADAPTER_ETHERNET}};
    MainWindow main(&context);
    main.command(CMD_HOST_LIST);
    main.command(CMD_TOP_HOSTS);
    HostListWindow* hosts = host_list_window();
    ASSERT_NE(hosts, nullptr);
    watch_node_open(t.node(A));
    watch_node_open(t.node(B));
    ASSERT_EQ(popup_windows().size(), 4u);

    // The index counts in context.adapters, so 1 is eth1. The watch windows belong to nodes of
    // eth0 and go; the two lists stay open and show the new network.
    main.switchAdapter(1);
    delete_closed_windows();
    ASSERT_EQ(popup_windows().size(), 2u);
    EXPECT_EQ(hosts->network(), eth1);
    EXPECT_EQ(cells(hosts), (std::vector<std::string>{"08:00:2B:00:00:0C||300|300|1|1",
                                                      "08:00:2B:00:00:0D||0|0|0|0"}));
    TopHostsWindow* top = host_popup_show();
    EXPECT_EQ(cells(top),
              (std::vector<std::string>{"08:00:2B:00:00:0C|300", "08:00:2B:00:00:0D|0"}));
    // Back to the first adapter: its stations again.
    main.switchAdapter(0);
    EXPECT_EQ(hosts->rows()->count(), 2);
    EXPECT_EQ(hosts->rows()->row(0).cells[0], "08:00:2B:00:00:0A");
}

TEST(top_windows, top_hosts_lists_the_first_fifty_stations_largest_first) {
    Lists t;
    char src[32];
    for (int i = 0; i < 55; ++i) {
        std::snprintf(src, sizeof src, "08:00:2B:00:01:%02X", i);
        // Every station sends to itself, so each is seen once, in order; later ones send more.
        t.send(src, src, static_cast<uint32_t>(100 + i));
    }
    TopHostsWindow* w = manual(host_popup_show());
    EXPECT_EQ(host_popup_show(), w);
    EXPECT_EQ(w->windowTitle(), "Top Hosts ** UPDATING **     ");
    EXPECT_EQ(w->frameGeometry().size(), QSize(200, 200));
    ASSERT_EQ(w->rows()->count(), 50);
    // Fifty stations are taken in the order first seen and only then ranked: i = 0 to 49. The top
    // is therefore i = 49 (hex 31) with 149 bytes, though i = 54 sent 154.
    EXPECT_EQ(cells(w)[0], "08:00:2B:00:01:31|149");
    EXPECT_EQ(cells(w)[49], "08:00:2B:00:01:00|100");
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(w->rows()->row(k).data,
                  t.node(w->rows()->row(k).cells[0].toLatin1().constData()));
    }
    // The first station overtakes the rest at the next refresh.
    t.send("08:00:2B:00:01:00", "08:00:2B:00:01:00", 1000);
    w->command(21064);
    w->tick();
    EXPECT_EQ(cells(w)[0], "08:00:2B:00:01:00|1100");
    EXPECT_EQ(w->windowTitle(), "Top Hosts  next update: 15:00");
    const QPoint p = row_centre(w, 0);
    ASSERT_TRUE(w->openContextMenu(p, p));
    EXPECT_EQ(w->menu()->actions()[0]->text(), "Watch Host Traffic");
    w->menu()->hide();
    w->menu()->actions()[0]->trigger();
    EXPECT_NE(watch_window_of(t.node("08:00:2B:00:01:00")), nullptr);
}

TEST(top_windows, top_links_watches_the_source_or_the_destination_of_a_link) {
    Lists t;
    t.send(A, B, 100);
    t.send(C, A, 500);
    TopLinksWindow* w = manual(link_popup_show());
    EXPECT_EQ(w->windowTitle(), "Top Links ** UPDATING **     ");
    EXPECT_EQ(cells(w), (std::vector<std::string>{"08:00:2B:00:00:0C|08:00:2B:00:00:0A|500",
                                                  "08:00:2B:00:00:0A|08:00:2B:00:00:0B|100"}));
    // Row 1 is the link from A to B, so the destination action must open B and the source action
    // A.
    const QPoint p = row_centre(w, 1);
    ASSERT_TRUE(w->openContextMenu(p, p));
    w->menu()->hide();
    QStringList texts;
    for (QAction* a : w->menu()->actions()) {
        texts << a->text();
    }
    EXPECT_EQ(texts, (QStringList{"Watch Source Traffic", "Watch Destination Traffic"}));
    w->menu()->actions()[1]->trigger();
    EXPECT_NE(watch_window_of(t.node(B)), nullptr);
    EXPECT_EQ(watch_window_of(t.node(A)), nullptr);
    w->menu()->actions()[0]->trigger();
    EXPECT_NE(watch_window_of(t.node(A)), nullptr);
}

TEST(top_windows, top_alarms_is_empty_before_any_firing_has_no_menu_and_follows_installs) {
    Lists t;
    // Alarms are global state, set up anew here and again at the end, so the alarms of this test
    // do not carry over.
    alarm_init();
    subsystems_install_alarms();
    // Empty actions take the place of the installed ones, so the firing below does not run those.
    alarm_actions = AlarmActions{};
    t.network = net_create("alarms");
    net_set_current(t.network);
    TopAlarmsWindow* w = manual(alarm_popup_show());
    EXPECT_EQ(w->windowTitle(), "Top Alarms ** UPDATING **     ");
    EXPECT_EQ(w->rows()->count(), 0);
    EXPECT_EQ(w->menu(), nullptr);
    const QPoint origin(5, 5);
    EXPECT_FALSE(w->openContextMenu(origin, origin));

    // Read at start-up: not ranked until it fires or the Alarm Builder installs it.
    const char* text = "Threshold network low 1 pkts \"often\" ON\n"
                       "Threshold network low 1 pkts \"rare\" ON\n";
    adl_parse_buffer(text, std::strlen(text));
    w->command(22064);
    w->tick();
    EXPECT_EQ(w->rows()->count(), 0);
    // The builder's OK with both alarms; then one fires.
    List* working = list_create();
    // Copies, so that the new list shares no Alarm with the one alarm_install() is about to
    // replace.
    list_each(alarm_list(), [working](void* a) {
        list_append(working, alarm_copy(static_cast<const Alarm*>(a)));
    });
    alarm_install(working);
    // Fetched after the install, so that the pointer comes from the list now in force; "rare" was
    // read second and is at its tail.
    Alarm* rare = static_cast<Alarm*>(alarm_list()->tail->data);
    alarm_fire(rare);
    alarm_drain();
    w->command(22064);
    w->tick();
    // Once installed, an alarm is ranked even with no firings, after those that have some.
    EXPECT_EQ(cells(w), (std::vector<std::string>{"rare|1", "often|0"}));
    EXPECT_FALSE(w->openContextMenu(row_centre(w, 0), origin));

    // Fewer alarms installed: the rows of the ones removed go too.
    List* one = list_create();
    // Copied while the old list is still installed. The row still reads 1 afterwards, so the count
    // of firings outlives the change.
    list_append(one, alarm_copy(rare));
    alarm_install(one);
    w->command(22064);
    w->tick();
    EXPECT_EQ(cells(w), (std::vector<std::string>{"rare|1"}));
    alarm_init();
    subsystems_install_alarms();
}

TEST(map_pointing, the_tooltip_names_the_station_under_the_pointer_and_a_double_click_watches_it) {
    Lists t;
    ASSERT_TRUE(display_setup((testing_support::run_dir() + "/font.bin").c_str()));
    t.send(A, B, 100);
    t.send(B, A, 300);
    t.send(C, A, 200);
    NetworkWindow map;
    map.resize(400, 400);
    map.show();
    // Must come first: the drawing places the stations, and pixel() works from those positions.
    display_draw_locked(t.network);
    // Where the last drawing put each station, in the window's pixels.
    double left, right, bottom, top;
    {
        // The projection is read under the drawing lock, in a scope of its own so that the lock is
        // free again before the map is asked for tooltips.
        std::lock_guard<std::mutex> g(display_mutex());
        draw::get_ortho2(&left, &right, &bottom, &top);
    }
    // Scales a station's position to the window. The vertical axis is turned over, as the
    // projection grows upwards and Qt's pixels downwards: y equal to top gives row 0, x halfway
    // between left and right gives half the width.
    auto pixel = [&](const Node* n) {
        return QPoint(static_cast<int>((n->x - left) / (right - left) * draw::width()),
                      static_cast<int>((top - n->y) / (top - bottom) * draw::height()));
    };
    const QString tip = map.stationToolTip(pixel(t.node(B)));
    EXPECT_TRUE(tip.startsWith("08:00:2B:00:00:0B\n")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Sent: 300 bytes, 1 frames")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Now: 300 bytes/s, 1 frames/s")) << tip.toStdString();
    EXPECT_TRUE(map.stationToolTip(QPoint(200, 200)).isEmpty()); // the ring's centre
    EXPECT_EQ(display_node_at(200, 200), nullptr);

    // Sent straight to the widget, so the test need not wait for Qt's hover delay.
    QHelpEvent hover(QEvent::ToolTip, pixel(t.node(C)), map.mapToGlobal(pixel(t.node(C))));
    QCoreApplication::sendEvent(&map, &hover);
    EXPECT_TRUE(QToolTip::text().startsWith("08:00:2B:00:00:0C")) << QToolTip::text().toStdString();
    QToolTip::hideText();

    Node* clicked = nullptr;
    QObject::connect(&map, &NetworkWindow::stationDoubleClicked, [&](Node* n) { clicked = n; });
    const QPoint a = pixel(t.node(A));
    QMouseEvent twice(QEvent::MouseButtonDblClick, a, map.mapToGlobal(a), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&map, &twice);
    EXPECT_EQ(clicked, t.node(A));
}
