// Watch-node window: the leaf protocols of every link a station sends on.
#include "gui/wnode.h"

#include "app/default.h"
#include "model/net.h"
#include "protocols/pd.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Lists, for one station, the leaf protocols of its links with their destinations and totals.
// fill() visits the node's link table under the model lock, and walk() flattens each link's
// protocol tree into Leaf copies, from which the rows are built after unlocking. A row keeps the
// statistic as data and the destination node as aux, so menuCommand() can open a further window on
// the destination and the user can follow traffic from station to station. The window is tied to
// its node and closes when the network changes.
const ListWindowKind& kind() {
    static const ListWindowKind k{
        .class_name = "hostwatch",
        .columns = {{"Dest MAC", &g_settings.wnode[0]},
                    {"Dest Name", &g_settings.wnode[1]},
                    {"Protocol", &g_settings.wnode[2]},
                    {"Bytes Total", &g_settings.wnode[3]},
                    {"Packet Total", &g_settings.wnode[4]}},
        .outer_width = &g_settings.wnode_x,
        .outer_height = &g_settings.wnode_y,
        .timer_id = 20042,
        .force_id = 21044,
        .close_id = 21043,
        .menu_name = "WNODEPOPUPMENU",
        .menu = {{LIST_MENU_COMMAND, "Watch Node Traffic"}},
    };
    return k;
}

QString title_of(const Node* node) {
    // Room for both texts at NODE_TEXT_MAX characters, the three-character separator and the
    // terminator; snprintf would cut anything longer.
    char title[2 * NODE_TEXT_MAX + 8];
    std::snprintf(title, sizeof title, "%s : %s", node->address_text, node->name_text);
    return QString::fromLocal8Bit(title);
}

// One leaf protocol of one link, copied under the model lock.
struct Leaf {
    const LinkProtocolStat* stat;
    const Node* destination;
    std::string address, name, protocol;
    uint64_t bytes, frames;
};

// The leaves under a sibling chain: the chain from its end back to its start, each entry either
// descended into (it has children) or taken as a leaf.
void walk(const LinkProtocolStat* first, const Link* link, std::vector<Leaf>* out) {
    // The list is linked forwards only here, so it is collected first and then read backwards. For
    // a chain A, B, C where B has children B1, B2, the output order is C, B2, B1, A. B itself gets
    // no row, and an empty chain adds nothing.
    std::vector<const LinkProtocolStat*> chain;
    for (const LinkProtocolStat* s = first; s != nullptr; s = s->next) {
        chain.push_back(s);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const LinkProtocolStat* s = *it;
        if (s->child != nullptr) {
            walk(s->child, link, out);
            continue;
        }
        const Node* d = link->destination;
        // A statistic without a protocol still yields a row, with an empty protocol name.
        out->push_back(Leaf{s, d, d->address_text, d->name_text,
                            s->protocol != nullptr ? s->protocol->name : "", s->bytes.get(),
                            s->frames.get()});
    }
}

} // namespace

// The title is read from node before the base class is built, so node must not be null;
// watch_node_open() checks this.
WatchNodeWindow::WatchNodeWindow(Node* node) : ListWindow(kind(), title_of(node)), node_(node) {}

WatchNodeWindow::~WatchNodeWindow() = default;

void WatchNodeWindow::fill() {
    std::vector<Leaf> leaves;
    {
        std::lock_guard<std::mutex> g(model_lock());
        hashtable_each(node_->links, [&leaves](void*, void* v) {
            const auto* link = static_cast<const Link*>(v);
            walk(link->protocol_stats, link, &leaves);
        });
    }
    std::vector<ListRow> elements;
    elements.reserve(leaves.size());
    for (const Leaf& l : leaves) {
        elements.push_back(
            ListRow{.data = l.stat,
                    .aux = l.destination,
                    .cells = {QString::fromLocal8Bit(l.address), QString::fromLocal8Bit(l.name),
                              QString::fromLocal8Bit(l.protocol), QString::number(l.bytes),
                              QString::number(l.frames)}});
    }
    rows()->merge(std::move(elements));
}

void WatchNodeWindow::networkChanged() {
    // node_ belongs to the network the window was opened on, and there is no counterpart to switch
    // to in the new one.
    close();
}

void WatchNodeWindow::menuCommand(int32_t id) {
    // Uses aux, the destination, not data: the new window watches the station at the other end of
    // the selected link.
    if (id == LIST_MENU_COMMAND && selectedRow().aux != nullptr) {
        watch_node_open(const_cast<Node*>(static_cast<const Node*>(selectedRow().aux)));
    }
}

WatchNodeWindow* watch_node_open(Node* node) {
    if (node == nullptr) {
        return nullptr;
    }
    auto* w = new WatchNodeWindow(node);
    list_window_open(w);
    return w;
}
