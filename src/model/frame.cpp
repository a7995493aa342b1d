// Per-frame update of the traffic model.
#include "model/frame.h"

#include "model/ring.h"
#include "model/topn.h"

ClassifyFn frame_classifier = nullptr;

namespace {

// ranking_raise for a record ranked below the top whose byte count has passed the one above it:
// otherwise ranking_raise would change nothing (the host and link rankings order by
// bytes_total), and this test spares it the calls through the ranking's functions.
template <class Record> void raise(Ranking* ranking, Record* r) {
    const int32_t p = r->rank_index;
    if (p > 0 && p < ranking->count &&
        static_cast<const Record*>(ranking->slots[p - 1])->bytes_total < r->bytes_total) {
        ranking_raise(ranking, r);
    }
}

// known: the node found before, or null to look it up now.
Node* intake_node(Network* network, const NetAddr* address, Node* known) {
    Node* node = known != nullptr ? known : node_find(network, address);
    if (node == nullptr) {
        node = node_create(network, address);
        ranking_insert(network->host_ranking, node);
    } else {
        raise(network->host_ranking, node);
    }
    return node;
}

} // namespace

FrameResult frame_process(Network* network, const uint8_t* bytes, uint32_t caplen,
                          uint32_t length) {
    if (caplen < FRAME_ADDRESS_BYTES) {
        return {nullptr, nullptr};
    }
    // The look-ups below depend on nothing but the two addresses: start loading the index
    // slots of both nodes and of the link at once, and classify the frame while they load.
    const uint64_t source_key = AddrIndex::key6(bytes + 6);
    const uint64_t destination_key = AddrIndex::key6(bytes);
    network->node_index.prefetch(source_key, 0);
    network->node_index.prefetch(destination_key, 0);
    network->link_index.prefetch(source_key, destination_key);
    const ProtocolNode* const* path =
        frame_classifier ? frame_classifier(bytes, caplen, length) : nullptr;

    const AddrType* type = addrtype_get(netaddr_current_type);
    NetAddr source_addr;
    NetAddr destination_addr;
    netaddr_set_ether(&source_addr, type, bytes + 6);
    netaddr_set_ether(&destination_addr, type, bytes);

    // Both nodes (usually known) and the link start loading together too.
    const bool ether = type != nullptr && type->id == ADDRTYPE_ETHER;
    Node* const known_source = node_find(network, &source_addr);
    Node* const known_destination = node_find(network, &destination_addr);
    Link* const known_link = ether && known_source != nullptr
                                 ? link_find_ether(network, source_key, destination_key)
                                 : nullptr;
    if (known_source != nullptr) {
        __builtin_prefetch(known_source);
    }
    if (known_destination != nullptr) {
        __builtin_prefetch(known_destination);
    }
    if (known_link != nullptr) {
        __builtin_prefetch(known_link);
    }

    const Timestamp now = current_capture_time;
    Node* source;
    Node* destination;
    Link* link;
    {
        std::lock_guard<std::mutex> g(network->ranking_lock);
        source = intake_node(network, &source_addr, known_source);
        // A new source may be its own destination: look that up again after making it.
        destination = intake_node(network, &destination_addr, known_destination);
        // Found above unless the source is new or the addresses are not Ethernet.
        link = known_link != nullptr ? known_link : link_find(source, &destination_addr);
        if (link == nullptr) {
            link = link_create(source, destination);
            ranking_insert(network->link_ranking, link);
        } else {
            raise(network->link_ranking, link);
        }
    }
    const uint64_t cycle = network->cycles + 1;
    source->named_cycle = cycle;
    destination->named_cycle = cycle;
    link->named_cycle = cycle;
    traffic_count(source, length, now);
    destination->active = 1;
    traffic_count(link, length, now);
    net_touch_node(network, source);
    net_touch_node(network, destination);
    net_touch_link(network, link);

    linkstat_add(link, path, length);
    return {source, link};
}
