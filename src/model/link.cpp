// Directed links, owned by their source node.
#include "model/net.h"

Link* link_find(Node* node, const NetAddr* destination) {
    if (node == nullptr || destination == nullptr) {
        return nullptr;
    }
    return static_cast<Link*>(hashtable_get(node->links, destination));
}

Link* link_create(Node* source, Node* destination) {
    auto* link = new Link{};
    link->protocol_table =
        hashtable_create(hashtable_reference_hash, hashtable_reference_compare, nullptr, nullptr);
    link->colour = 0;
    link->active = 1;
    link->rank_index = -1;
    link->source = source;
    link->destination = destination;
    std::lock_guard<std::mutex> g(model_lock());
    hashtable_insert(source->links, &destination->address, link);
    return link;
}
