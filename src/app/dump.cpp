// The hosts and links tables of the headless run.
#include "app/dump.h"

#include "core/csv.h"
#include "protocols/pd.h"

#include <cinttypes>

// The model lock stays held while the rows are written, not just while they are read, so a slow
// out delays whoever else waits for that lock.
void dump_hosts(std::FILE* out, Network* network) {
    std::fputs("MAC Address,Host Name,Manufacturer,Total Bytes Sent,Bytes/Sec,Total Packets Sent,"
               "Packets/Sec\n",
               out);
    std::lock_guard<std::mutex> g(model_lock());
    list_each(network->node_list, [out](void* d) {
        const auto* n = static_cast<const Node*>(d);
        // The csv_field results last until the end of this call, which keeps their c_str()
        // pointers valid.
        std::fprintf(out, "%s,%s,%s,%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%u\n",
                     csv_field(n->address_text).c_str(), csv_field(n->name_text).c_str(),
                     csv_field(n->vendor_text).c_str(), n->bytes_total.get(), n->bytes_second.get(),
                     n->frames_total.get(), n->frames_second.get());
    });
}

void dump_links(std::FILE* out, Network* network) {
    std::fputs("Source,Destination,Frames,Bytes\n", out);
    std::lock_guard<std::mutex> g(model_lock());
    list_each(network->node_list, [out](void* d) {
        // A node whose table holds no links adds no row. Both ends of a link are followed for
        // their address, so neither may be null.
        hashtable_each(static_cast<const Node*>(d)->links, [out](void*, void* v) {
            const auto* l = static_cast<const Link*>(v);
            std::fprintf(out, "%s,%s,%" PRIu64 ",%" PRIu64 "\n",
                         csv_field(l->source->address_text).c_str(),
                         csv_field(l->destination->address_text).c_str(), l->frames_total.get(),
                         l->bytes_total.get());
        });
    });
}

void dump_capture(std::FILE* out, Network* network) {
    std::fputs("Adapter,Frames,Dropped\n", out);
    uint64_t frames = 0;
    {
        // The inner scope ends the lock before the row is printed; three nodes with 5, 0 and 7
        // frames give 12.
        std::lock_guard<std::mutex> g(model_lock());
        list_each(network->node_list, [&frames](void* d) {
            frames += static_cast<const Node*>(d)->frames_total.get();
        });
    }
    std::fprintf(out, "%s,%" PRIu64 ",%u\n", csv_field(network->name).c_str(), frames,
                 network->dropped.get());
}

namespace {
// Goes along the siblings in a loop and down through recursion, writing a node before its
// children: A with child B and sibling C prints A, B, C. A null child ends the descent.
void dump_protocol_level(std::FILE* out, const ProtocolNode* node) {
    for (; node != nullptr; node = node->next) {
        std::fprintf(out, "%s,%s,%.0f,%.0f\n", csv_field(node->name).c_str(),
                     csv_field(node->description).c_str(), pd_stat_frames(node),
                     pd_stat_bytes(node));
        dump_protocol_level(out, node->child);
    }
}
} // namespace

void dump_protocols(std::FILE* out, const ProtocolNode* root) {
    std::fputs("Protocol,Description,Frames,Bytes\n", out);
    if (root != nullptr) {
        // The root gets its own row here because dump_protocol_level would also follow its next
        // pointer. A null root leaves only the header.
        std::fprintf(out, "%s,%s,%.0f,%.0f\n", csv_field(root->name).c_str(),
                     csv_field(root->description).c_str(), pd_stat_frames(root),
                     pd_stat_bytes(root));
        dump_protocol_level(out, root->child);
    }
}
