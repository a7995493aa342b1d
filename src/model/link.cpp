// Directed links, owned by their source node.
#include "model/net.h"

// Finds and makes the links from a source node to a destination. Pairs of Ethernet addresses are
// looked up in the network-wide link_index, other pairs in the source's own table. link_create
// enters each link in the table and Ethernet pairs in the index too; it does not look for an
// existing link, so callers must search first.
Link* link_find(Node* node, const NetAddr* destination) {
    if (node == nullptr || destination == nullptr) {
        return nullptr;
    }
    if (netaddr_is_ether(&node->address) && netaddr_is_ether(destination)) {
        return link_find_ether(node->network, AddrIndex::key6(node->address.bytes),
                               AddrIndex::key6(destination->bytes));
    }
    return static_cast<Link*>(hashtable_get(node->links, destination));
}

Link* link_find_ether(const Network* network, uint64_t source, uint64_t destination) {
    return static_cast<Link*>(network->link_index.find(source, destination));
}

Link* link_create(Node* source, Node* destination) {
    hashtable_prefetch(source->links, &destination->address);
    auto* link = source->network->records.make<Link>();
    link->colour = 0;
    link->active = 1;
    // Stands for unranked: the new link is in no ranking yet.
    link->rank_index = -1;
    link->source = source;
    link->sampled_cycles = source->network->cycles;
    link->destination = destination;
    source->network->link_count++;
    if (netaddr_is_ether(&source->address) && netaddr_is_ether(&destination->address)) {
        source->network->link_index.insert(AddrIndex::key6(source->address.bytes),
                                           AddrIndex::key6(destination->address.bytes), link);
    }
    // Taken after the fields are set, so the table never holds a half-filled link.
    std::lock_guard<std::mutex> g(model_lock());
    hashtable_insert_new_into(source->links, source->network->records.make<HashEntry>(),
                              &destination->address, link);
    return link;
}
