// Host list window: the stations of the current network in node-list order.
#include "gui/wnet.h"

#include "app/default.h"
#include "gui/wnode.h"
#include "model/net.h"

#include <mutex>
#include <string>

namespace {

// Fills a list window with one row per station of the current network and opens a watch window for
// the selected one. fill() copies the stations into Station values under the model lock, then
// builds rows from the copies and merges them into the list. A row carries its Node pointer as
// data, which menuCommand() turns back into the station to watch. networkChanged() points the
// window at the new network before refilling, and a guarded global pointer lets host_list_open()
// reuse an open window.
const ListWindowKind& kind() {
    static const ListWindowKind k{
        .class_name = "hostlist",
        .columns = {{"MAC Address", &g_settings.wnet[0]},
                    {"Host Name", &g_settings.wnet[1]},
                    {"Total Bytes Sent", &g_settings.wnet[2]},
                    {"Bytes/Sec", &g_settings.wnet[3]},
                    {"Total Packets Sent", &g_settings.wnet[4]},
                    {"Packets/Sec", &g_settings.wnet[5]}},
        .outer_width = &g_settings.wnet_x,
        .outer_height = &g_settings.wnet_y,
        .timer_id = 20150,
        .force_id = 21154,
        .close_id = 21153,
        .menu_name = "WNETPOPUPMENU",
        .menu = {{LIST_MENU_COMMAND, "Watch Node Traffic"}},
    };
    return k;
}

// QPointer turns null by itself when the window is destroyed, so a later host_list_open() never
// sees a stale pointer.
QPointer<HostListWindow> g_host_list;

// What a row shows of a station, copied under the model lock.
struct Station {
    // Travels along as the row's data; the texts and numbers shown come from the copies below, so
    // formatting them needs no lock.
    const Node* node;
    std::string address, name;
    uint64_t bytes, bytes_second, frames;
    uint32_t frames_second;
};

} // namespace

HostListWindow::HostListWindow(Network* network)
    : ListWindow(kind(), QStringLiteral("Host List")), network_(network) {}

HostListWindow::~HostListWindow() = default;

void HostListWindow::fill() {
    if (network_ == nullptr) {
        return;
    }
    // Copy first, then build the rows with the model unlocked.
    std::vector<Station> stations;
    {
        std::lock_guard<std::mutex> g(model_lock());
        // Reserving up front keeps the vector from regrowing while the lock is held.
        stations.reserve(static_cast<size_t>(network_->node_list->count));
        list_each(network_->node_list, [&stations](void* d) {
            const auto* n = static_cast<const Node*>(d);
            stations.push_back(Station{n, n->address_text, n->name_text, n->bytes_total.get(),
                                       n->bytes_second.get(), n->frames_total.get(),
                                       n->frames_second.get()});
        });
    }
    std::vector<ListRow> elements;
    elements.reserve(stations.size());
    for (const Station& s : stations) {
        elements.push_back(
            ListRow{.data = s.node,
                    .aux = nullptr,
                    .cells = {QString::fromLocal8Bit(s.address), QString::fromLocal8Bit(s.name),
                              QString::number(s.bytes), QString::number(s.bytes_second),
                              QString::number(s.frames), QString::number(s.frames_second)}});
    }
    rows()->merge(std::move(elements));
}

void HostListWindow::networkChanged() {
    // The pointer must change first, because fill() reads network_. The old rows are dropped
    // rather than merged, since their data points at nodes of the previous network.
    network_ = net_current();
    rows()->clear();
    refill();
}

void HostListWindow::menuCommand(int32_t id) {
    // With no row selected the data is null and the command does nothing.
    if (id == LIST_MENU_COMMAND && selectedRow().data != nullptr) {
        watch_node_open(const_cast<Node*>(static_cast<const Node*>(selectedRow().data)));
    }
}

HostListWindow* host_list_open() {
    if (list_window_raise(g_host_list.data())) {
        return g_host_list.data();
    }
    auto* w = new HostListWindow(net_current());
    g_host_list = w;
    list_window_open(w);
    return w;
}

HostListWindow* host_list_window() {
    return g_host_list.data();
}
