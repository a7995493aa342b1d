// Per-frame update of the traffic model.
#include "model/frame.h"

#include "model/ring.h"
#include "reports/topn.h"

ClassifyFn frame_classifier = nullptr;

namespace {

Node* intake_node(Network* network, const NetAddr* address) {
    Node* node = node_find(network, address);
    if (node == nullptr) {
        node = node_create(network, address);
        ranking_insert(network->host_ranking, node);
    } else {
        ranking_raise(network->host_ranking, node);
    }
    return node;
}

} // namespace

FrameResult frame_process(Network* network, const uint8_t* bytes, uint32_t caplen,
                          uint32_t length) {
    if (caplen < FRAME_ADDRESS_BYTES) {
        return {nullptr, nullptr};
    }
    const ProtocolNode* const* path =
        frame_classifier ? frame_classifier(bytes, caplen, length) : nullptr;

    const AddrType* type = addrtype_get(netaddr_current_type);
    NetAddr source_addr;
    NetAddr destination_addr;
    netaddr_set_ether(&source_addr, type, bytes + 6);
    netaddr_set_ether(&destination_addr, type, bytes);

    const Timestamp now = current_capture_time;
    Node* source;
    Node* destination;
    Link* link;
    {
        std::lock_guard<std::mutex> g(network->ranking_lock);
        source = intake_node(network, &source_addr);
        destination = intake_node(network, &destination_addr);
        link = link_find(source, &destination_addr);
        if (link == nullptr) {
            link = link_create(source, destination);
            ranking_insert(network->link_ranking, link);
        } else {
            ranking_raise(network->link_ranking, link);
        }
    }
    const uint64_t cycle = network->cycles + 1;
    source->named_cycle = cycle;
    destination->named_cycle = cycle;
    link->named_cycle = cycle;
    source->frames_total.add(1);
    source->bytes_total.add(length);
    source->active = 1;
    source->last_seen = now;
    destination->active = 1;
    link->frames_total.add(1);
    link->bytes_total.add(length);
    link->active = 1;
    link->last_seen = now;
    net_touch_node(network, source);
    net_touch_node(network, destination);
    net_touch_link(network, link);

    linkstat_add(link, path, length);
    return {source, link};
}
