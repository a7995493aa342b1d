// Stations: made on first sight, named from the known-station and manufacturer tables.
#include "model/net.h"

#include "core/hutil.h"
#include "core/settings.h"

#include <cstring>

namespace {} // namespace

// Returns null for a null argument as well as for an unknown address. An Ethernet address is
// answered from node_index alone, without falling back to the nodes table, so a node missing from
// that index would not be found here.
Node* node_find(Network* network, const NetAddr* address) {
    if (network == nullptr || address == nullptr) {
        return nullptr;
    }
    if (netaddr_is_ether(address)) {
        return static_cast<Node*>(network->node_index.find(AddrIndex::key6(address->bytes), 0));
    }
    return static_cast<Node*>(hashtable_get(network->nodes, address));
}

int32_t node_address_order(const void* new_node, const void* element_node) {
    return netaddr_compare(&static_cast<const Node*>(new_node)->address,
                           &static_cast<const Node*>(element_node)->address);
}

const char* node_label(const Node* node) {
    return node->name != nullptr ? node->name : node->address_text;
}

namespace {
float text_extent(const char* text) {
    return model_hooks.text_width ? model_hooks.text_width(text) : 0.0f;
}
} // namespace

namespace {
// Puts node into the node list in ascending address order.
void insert_in_order(Network* network, Node* node) {
    // The switch is one-way: nodes placed by walking are not entered in node_order, so the index
    // could not give correct places again afterwards.
    if (!netaddr_is_ether(&node->address)) {
        network->node_order_walk = true;
    }
    if (network->node_order_walk) {
        list_insert_sorted(network->node_list, node, node_address_order);
        return;
    }
    const uint64_t key = AddrIndex::key6(node->address.bytes);
    // The callback links the node behind the list element the index hands it and returns the new
    // element, which the index needs as the position for later keys.
    network->node_order.insert_with(key, [network, node](void* before) {
        return list_insert_after(network->node_list, static_cast<ListElement*>(before), node);
    });
}
} // namespace

// Does not look for an existing node, so call it only after node_find returned null. It takes
// model_lock itself, and as that mutex is not recursive, the caller must not hold it.
Node* node_create(Network* network, const NetAddr* address) {
    hashtable_prefetch(network->nodes, address);
    auto* node = network->records.make<Node>();
    node->network = network;
    node->sampled_cycles = network->cycles; // earlier cycles never saw it
    netaddr_copy(address, &node->address);
    netaddr_format(&node->address, node->address_buf);
    const float text_height = static_cast<float>(0.06 * g_settings.font_size);
    node->address_width = text_extent(node->address_buf);
    node->address_height = text_height;

    // Works on a copy so the node keeps its full address. Clearing the last three bytes turns
    // 00:11:22:33:44:55 into 00:11:22:00:00:00 for the manufacturer look-up; the length test keeps
    // the memset from starting before the array.
    NetAddr prefix = node->address;
    if (prefix.type != nullptr && prefix.type->length >= 3) {
        std::memset(prefix.bytes + prefix.type->length - 3, 0, 3);
    }

    node->host = model_hooks.find_host ? model_hooks.find_host(&node->address) : nullptr;
    const char* host_name =
        (node->host && model_hooks.host_name) ? model_hooks.host_name(node->host) : nullptr;
    if (host_name != nullptr) {
        hutil_copy_text(node->name_text, host_name, NODE_TEXT_MAX);
        node->name_width = text_extent(node->name_text);
        node->name_height = text_height;
        node->name = node->name_text;
    }
    node->address_text = node->address_buf;
    node->rank_index = -1;

    const char* vendor = model_hooks.find_vendor ? model_hooks.find_vendor(&prefix) : nullptr;
    if (vendor != nullptr) {
        hutil_copy_text(node->vendor_text, vendor, NODE_TEXT_MAX);
        node->vendor_width = text_extent(node->vendor_text);
        node->vendor_height = text_height;
    }
    // Keyed by each destination node's own address, which lives as long as the link; the table
    // and its entries sit in the network's record memory.
    node->links = network->records.make<HashTable>();
    hashtable_init(node->links, {.hash = netaddr_hash, .compare = netaddr_compare});

    // Done outside the lock because only the capture thread uses this index.
    if (netaddr_is_ether(&node->address)) {
        network->node_index.insert(AddrIndex::key6(node->address.bytes), 0, node);
    }
    // Other threads can reach the node only from here on, through the table or the list, so its
    // texts and links table are filled in beforehand and the hooks run without holding the lock.
    std::lock_guard<std::mutex> g(model_lock());
    // The key has to be the node's own copy of the address, since the caller's may not outlive
    // this call.
    hashtable_insert_new_into(network->nodes, network->records.make<HashEntry>(), &node->address,
                              node);
    insert_in_order(network, node);
    network->node_count.add(1);
    return node;
}
