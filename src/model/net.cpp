// Networks, the current network, and the per-cycle ageing of nodes and links.
#include "model/net.h"

#include "core/hutil.h"
#include "core/settings.h"
#include "model/topn.h"

#include <cstring>

ModelHooks model_hooks{};
Relaxed<Timestamp> current_capture_time{Timestamp{0, 0}};

namespace {
List* networks = nullptr;
std::atomic<Network*> current{nullptr};
} // namespace

std::mutex& model_lock() {
    static std::mutex lock;
    return lock;
}

void rate_average_add(RateAverage* a, double sample) {
    a->sum += sample - a->samples[a->next];
    a->samples[a->next] = sample;
    a->next = (a->next + 1) % RATE_SAMPLES;
    a->average = a->sum / static_cast<double>(RATE_SAMPLES);
}

void rate_average_add_repeated(RateAverage* a, double sample, uint64_t count) {
    if (count >= RATE_SAMPLES) {
        for (double& x : a->samples) {
            x = sample;
        }
        a->sum = sample * static_cast<double>(RATE_SAMPLES);
        a->average = a->sum / static_cast<double>(RATE_SAMPLES);
        return;
    }
    for (uint64_t i = 0; i < count; ++i) {
        rate_average_add(a, sample);
    }
}

void net_list_create() {
    if (networks == nullptr) {
        networks = list_create();
    }
    current = nullptr;
}

List* net_list() {
    return networks;
}

Network* net_create(const char* name) {
    auto* n = new Network{};
    hutil_copy_text(n->name, name ? name : "", NETWORK_NAME_MAX);
    // Keyed by each node's own address, which lives as long as the node.
    n->nodes = hashtable_create(netaddr_hash, netaddr_compare, nullptr, nullptr);
    n->node_list = list_create();
    n->ring.entries.resize(FRAME_RING_INITIAL);
    n->host_ranking = host_topn_create();
    n->link_ranking = link_topn_create();
    n->alarm_ranking =
        model_hooks.alarm_ranking_create ? model_hooks.alarm_ranking_create() : nullptr;
    if (networks == nullptr) {
        networks = list_create();
    }
    std::lock_guard<std::mutex> g(model_lock());
    list_prepend(networks, n);
    return n;
}

Network* net_find(const char* name) {
    if (name == nullptr || networks == nullptr) {
        return nullptr;
    }
    for (ListElement* e = networks->head; e != nullptr; e = e->next) {
        auto* n = static_cast<Network*>(e->data);
        if (std::strcmp(n->name, name) == 0) {
            return n;
        }
    }
    return nullptr;
}

Network* net_current() {
    return current.load(std::memory_order_acquire);
}

void net_set_current(Network* network) {
    if (network != nullptr) {
        current.store(network, std::memory_order_release);
    }
}

void net_touch_node(Network* network, Node* node) {
    if (!node->hot) {
        node->hot = true;
        network->hot_nodes.push_back(node);
    }
}

void net_touch_link(Network* network, Link* link) {
    if (!link->hot) {
        link->hot = true;
        network->hot_links.push_back(link);
    }
}

namespace {

bool within(Timestamp last_seen, Timestamp now, int32_t timeout_seconds) {
    return timer_msec_between(last_seen, now) < static_cast<uint64_t>(timeout_seconds) * 1000u;
}

bool at_rest(const RateAverage& a) {
    return a.sum == 0.0;
}

// Puts every record of the network into the ageing set: needed when the clock went back or a
// timeout changed, since then a record at rest may become active again.
void touch_all(Network* network) {
    list_each(network->node_list, [network](void* d) {
        auto* node = static_cast<Node*>(d);
        net_touch_node(network, node);
        hashtable_each(node->links, [network](void*, void* v) {
            net_touch_link(network, static_cast<Link*>(v));
        });
    });
}

} // namespace

namespace {
template <class Record> void sample(const Network* network, Record* r) {
    const uint64_t missing = network->cycles - r->sampled_cycles;
    if (missing != 0) {
        rate_average_add_repeated(&r->frame_rate, r->frames_second, missing);
        rate_average_add_repeated(&r->byte_rate, static_cast<double>(r->bytes_second.get()),
                                  missing);
        r->sampled_cycles = network->cycles;
    }
}
} // namespace

void net_sample_node(Network* network, Node* node) {
    sample(network, node);
}
void net_sample_link(Network* network, Link* link) {
    sample(network, link);
}

// Per-second counts change only on frames and expiry, which sample first, so between changes
// every cycle's sample equals the current count: a cycle only has to be counted.
void net_update_cycle(Network* network) {
    network->cycles++;
    network->cycle_time = current_capture_time;
}

bool node_named_this_cycle(const Node* node) {
    return node->named_cycle == node->network->cycles + 1;
}

bool link_active_this_cycle(const Link* link) {
    const Network* network = link->source->network;
    if (link->named_cycle == network->cycles + 1) {
        return true;
    }
    return network->cycles > 0 &&
           within(link->last_seen, network->cycle_time, g_settings.link_timeout);
}

// Settles only the records in the ageing set; a record leaves the set once its averages are
// zero, its per-second counts are zero and it is inactive, because then no cycle changes it
// until a frame touches it again. A clock that went back or a changed timeout can make a record
// at rest active again, so then every record is settled.
void net_age_settle(Network* network) {
    const Timestamp now = current_capture_time;
    const int32_t node_timeout = g_settings.node_timeout;
    const int32_t link_timeout = g_settings.link_timeout;
    // When every record is in the set already (as after the first frames), there is nothing
    // to add.
    const bool all_hot = network->hot_nodes.size() == static_cast<size_t>(network->node_count) &&
                         network->hot_links.size() == network->link_count;
    if (!all_hot &&
        (timer_before(now, network->aged_at) || node_timeout != network->aged_node_timeout ||
         link_timeout != network->aged_link_timeout)) {
        touch_all(network);
    }
    network->aged_at = now;
    network->aged_node_timeout = node_timeout;
    network->aged_link_timeout = link_timeout;
    if (network->cycles == 0) {
        return; // no cycle has decided anything yet
    }

    for (Node* node : network->hot_nodes) {
        net_sample_node(network, node);
        node->active = within(node->last_seen, now, node_timeout) ? 1 : 0;
    }
    // Links of the set; ends of an active link join the node set. A link at rest leaves the
    // set in the same pass (nothing a later link does changes it).
    auto& links = network->hot_links;
    size_t kept = 0;
    for (Link* link : links) {
        net_sample_link(network, link);
        if (within(link->last_seen, now, link_timeout)) {
            if (model_hooks.link_colour != nullptr) {
                link->colour = model_hooks.link_colour(link);
            }
            link->active = 1;
            link->source->active = 1;
            link->destination->active = 1;
            net_touch_node(network, link->source);
            net_touch_node(network, link->destination);
        } else {
            link->active = 0;
        }
        if (link->active == 0 && link->frames_second == 0 && link->bytes_second == 0 &&
            at_rest(link->frame_rate) && at_rest(link->byte_rate)) {
            link->hot = false;
        } else {
            links[kept++] = link;
        }
    }
    links.resize(kept);

    auto& nodes = network->hot_nodes;
    kept = 0;
    for (Node* node : nodes) {
        net_sample_node(network, node); // nodes that joined through a link
        if (node->active == 0 && node->frames_second == 0 && node->bytes_second == 0 &&
            at_rest(node->frame_rate) && at_rest(node->byte_rate)) {
            node->hot = false;
        } else {
            nodes[kept++] = node;
        }
    }
    nodes.resize(kept);
}

void net_recolour_links(Network* network) {
    if (network == nullptr || model_hooks.link_colour == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> g(model_lock());
    list_each(network->node_list, [](void* d) {
        hashtable_each(static_cast<Node*>(d)->links, [](void*, void* v) {
            auto* link = static_cast<Link*>(v);
            link->colour = model_hooks.link_colour(link);
        });
    });
}
