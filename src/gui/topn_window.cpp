// Top-N windows: the host, link and alarm rankings, copied under their locks and shown by rank.
#include "gui/topn_window.h"

#include "alarms/alarm.h"
#include "app/default.h"
#include "gui/wnode.h"
#include "model/net.h"

#include <QTreeView>

#include <mutex>
#include <string>

// Last: Qt's "slots" keyword would rename the ranking's member of that name.
#undef slots
#include "model/topn.h"

namespace {

// Shows three rankings of the current network as list windows, one window of each kind at a time.
// The kind tables give each window its columns, ids and menu, with pointers into g_settings for
// its sizes. A fill() copies the ranking while holding the locks, builds rows from the copy and
// replaces the old rows in one assignment. Host and link rows also carry station pointers, which
// menuCommand() uses to open a traffic watch; alarm rows carry texts alone.
const ListWindowKind& hosts_kind() {
    static const ListWindowKind k{
        .class_name = "tophostlist",
        .columns = {{"Host", &g_settings.host[0]}, {"Total Bytes Sent", &g_settings.host[1]}},
        .outer_width = &g_settings.host_x,
        .outer_height = &g_settings.host_y,
        .timer_id = 21062,
        .force_id = 21064,
        .close_id = 21063,
        .menu_name = "HOSTPOPUPMENU",
        .menu = {{LIST_MENU_COMMAND, "Watch Host Traffic"}},
    };
    return k;
}

// Two menu commands need two stations per row: the first uses the row's data, the second its aux.
const ListWindowKind& links_kind() {
    static const ListWindowKind k{
        .class_name = "toplinklist",
        .columns = {{"Source", &g_settings.link[0]},
                    {"Destination", &g_settings.link[1]},
                    {"Bytes", &g_settings.link[2]}},
        .outer_width = &g_settings.link_x,
        .outer_height = &g_settings.link_y,
        .timer_id = 20092,
        .force_id = 21094,
        .close_id = 21093,
        .menu_name = "LINKPOPUPMENU",
        .menu = {{LIST_MENU_COMMAND, "Watch Source Traffic"},
                 {LIST_MENU_COMMAND_DESTINATION, "Watch Destination Traffic"}},
    };
    return k;
}

// The menu is empty, in keeping with rows that hold no record a command could act on.
const ListWindowKind& alarms_kind() {
    static const ListWindowKind k{
        .class_name = "topalarmlist",
        .columns = {{"Notify String", &g_settings.alarm[0]}, {"Events", &g_settings.alarm[1]}},
        .outer_width = &g_settings.alarm_x,
        .outer_height = &g_settings.alarm_y,
        .timer_id = 22062,
        .force_id = 22064,
        .close_id = 22063,
        .menu_name = nullptr,
        .menu = {},
    };
    return k;
}

// A QPointer turns null by itself when its window is deleted, so show() never meets a dangling
// pointer.
QPointer<TopHostsWindow> g_top_hosts;
QPointer<TopLinksWindow> g_top_links;
QPointer<TopAlarmsWindow> g_top_alarms;

// One ranked entry, copied under the ranking's locks: its record(s), texts and figure.
struct Entry {
    const void* data;
    const void* aux;
    std::string first, second;
    uint64_t value;
};

// The host or link ranking of network, put in order and copied. The capture thread takes the
// ranking lock before the model lock; so do we (labels read station names).
template <class Copy>
std::vector<Entry> copy_ranking(Network* network, Ranking* Network::*which, Copy copy) {
    // With no current network the result is empty, and the window then shows no rows.
    std::vector<Entry> entries;
    if (network == nullptr) {
        return entries;
    }
    std::lock_guard<std::mutex> rank(network->ranking_lock);
    std::lock_guard<std::mutex> model(model_lock());
    Ranking* ranking = network->*which;
    // Sorting comes before copying, under the same locks, so slot order is rank order and cannot
    // shift midway.
    ranking_resort(ranking);
    entries.reserve(static_cast<size_t>(ranking->count));
    for (int32_t k = 0; k < ranking->count; ++k) {
        entries.push_back(copy(ranking->slots[k]));
    }
    return entries;
}

QString text(const std::string& s) {
    return QString::fromLocal8Bit(s.c_str());
}

// Returns the open window if it could be raised; otherwise creates one and records it in the
// handle before opening it.
template <class W> W* show(QPointer<W>* handle) {
    if (list_window_raise(handle->data())) {
        return handle->data();
    }
    auto* w = new W();
    *handle = w;
    list_window_open(w);
    return w;
}

} // namespace

void TopWindow::networkChanged() {
    // The old network's rows go at once, so none of them can be selected while the refill is under
    // way.
    rows()->clear();
    refill();
}

TopHostsWindow::TopHostsWindow() : TopWindow(hosts_kind(), QStringLiteral("Top Hosts")) {}

void TopHostsWindow::fill() {
    // The callback runs with both locks held, so it copies the label and the byte count there.
    const auto entries = copy_ranking(net_current(), &Network::host_ranking, [](void* e) {
        const auto* node = static_cast<const Node*>(e);
        return Entry{node, nullptr, node_label(node), {}, node->bytes_total.get()};
    });
    std::vector<ListRow> rows_now;
    for (const Entry& e : entries) {
        rows_now.push_back(ListRow{
            .data = e.data, .aux = nullptr, .cells = {text(e.first), QString::number(e.value)}});
    }
    rows()->assign(std::move(rows_now));
    list()->viewport()->update();
}

void TopHostsWindow::menuCommand(int32_t id) {
    // Without a selected row data is null and the command does nothing.
    if (id == LIST_MENU_COMMAND && selectedRow().data != nullptr) {
        watch_node_open(const_cast<Node*>(static_cast<const Node*>(selectedRow().data)));
    }
}

TopLinksWindow::TopLinksWindow() : TopWindow(links_kind(), QStringLiteral("Top Links")) {}

void TopLinksWindow::fill() {
    // The row keeps the link's two stations rather than the link, since the menu watches stations.
    const auto entries = copy_ranking(net_current(), &Network::link_ranking, [](void* e) {
        const auto* link = static_cast<const Link*>(e);
        return Entry{link->source, link->destination, node_label(link->source),
                     node_label(link->destination), link->bytes_total.get()};
    });
    std::vector<ListRow> rows_now;
    for (const Entry& e : entries) {
        rows_now.push_back(
            ListRow{.data = e.data,
                    .aux = e.aux,
                    .cells = {text(e.first), text(e.second), QString::number(e.value)}});
    }
    rows()->assign(std::move(rows_now));
}

void TopLinksWindow::menuCommand(int32_t id) {
    // Rows keep the link's two stations (records that live as long as the program).
    const void* node = id == LIST_MENU_COMMAND               ? selectedRow().data
                       : id == LIST_MENU_COMMAND_DESTINATION ? selectedRow().aux
                                                             : nullptr;
    // Covers both an unknown command id and a missing selection.
    if (node != nullptr) {
        watch_node_open(const_cast<Node*>(static_cast<const Node*>(node)));
    }
}

TopAlarmsWindow::TopAlarmsWindow() : TopWindow(alarms_kind(), QStringLiteral("Top Alarms")) {}

void TopAlarmsWindow::fill() {
    // Rows keep texts only: the Alarm Builder frees the alarms it replaces.
    std::vector<ListRow> rows_now;
    Network* network = net_current();
    if (network != nullptr && network->alarm_ranking != nullptr) {
        // The alarm lock must be held for the whole loop, since the notify strings belong to the
        // alarms. Unlike the other two lists this one is not sorted here: rows follow the slots as
        // they stand.
        std::lock_guard<std::mutex> g(alarm_mutex());
        const Ranking* ranking = network->alarm_ranking;
        for (int32_t k = 0; k < ranking->count; ++k) {
            const auto* alarm = static_cast<const Alarm*>(ranking->slots[k]);
            rows_now.push_back(ListRow{
                .data = nullptr,
                .aux = nullptr,
                .cells = {QString::fromLocal8Bit(alarm->notify != nullptr ? alarm->notify : ""),
                          QString::number(alarm_activation_count(alarm))}});
        }
    }
    // Runs without a network or ranking as well, so stale rows give way to an empty list.
    rows()->assign(std::move(rows_now));
}

TopHostsWindow* host_popup_show() {
    return show(&g_top_hosts);
}
TopLinksWindow* link_popup_show() {
    return show(&g_top_links);
}
TopAlarmsWindow* alarm_popup_show() {
    return show(&g_top_alarms);
}
