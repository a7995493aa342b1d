// Directed links, owned by their source node.
#include "model/net.h"

namespace {
bool indexed(const NetAddr* address) {
    return address->type != nullptr && address->type->id == ADDRTYPE_ETHER;
}
uint64_t source_key(const Node* node) {
    return reinterpret_cast<uintptr_t>(node);
}
} // namespace

Link* link_find(Node* node, const NetAddr* destination) {
    if (node == nullptr || destination == nullptr) {
        return nullptr;
    }
    if (indexed(destination)) {
        return static_cast<Link*>(
            node->network->link_index.find(source_key(node), AddrIndex::key6(destination->bytes)));
    }
    return static_cast<Link*>(hashtable_get(node->links, destination));
}

Link* link_create(Node* source, Node* destination) {
    hashtable_prefetch(source->links, &destination->address);
    auto* link = source->network->records.make<Link>();
    link->colour = 0;
    link->active = 1;
    link->rank_index = -1;
    link->source = source;
    link->sampled_cycles = source->network->cycles;
    link->destination = destination;
    source->network->link_count++;
    if (indexed(&destination->address)) {
        source->network->link_index.insert(source_key(source),
                                           AddrIndex::key6(destination->address.bytes), link);
    }
    std::lock_guard<std::mutex> g(model_lock());
    hashtable_insert_new(source->links, &destination->address, link);
    return link;
}
