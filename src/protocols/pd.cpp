// Classification of one frame down the protocol tree.
#include "protocols/pd.h"

#include "core/hutil.h"
#include "model/frame.h"
#include "protocols/pd_index.h"
#include "protocols/symbol.h"

#include <climits>

namespace {

ProtocolPath path;

// Reads the field of the node's width at pos into *value. False when the field does not lie
// wholly within the captured bytes; a width-0 field reads 0 wherever it is.
bool read_field(const uint8_t* frame, uint32_t caplen, int64_t pos, uint32_t width,
                uint32_t* value) {
    if (width == 0) {
        *value = 0;
        return true;
    }
    if (pos < 0 || pos + width > caplen) {
        return false;
    }
    const uint8_t* p = frame + pos;
    switch (width) {
    case 1:
        *value = p[0];
        return true;
    case 2:
        *value = (uint32_t{p[0]} << 8) | p[1];
        return true;
    case 4:
        *value = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        return true;
    default:
        return false;
    }
}

bool test_at(const ProtocolNode* node, const uint8_t* frame, uint32_t caplen, int64_t pos) {
    uint32_t value;
    if (!read_field(frame, caplen, pos, node->test_flags & PD_WIDTH_BITS, &value)) {
        return false;
    }
    if (node->test_flags & PD_MASK_TEST) {
        return (value & node->value_low) != 0;
    }
    return node->value_low <= value && value <= node->value_high;
}

// Index of the earliest member of the run whose range holds value, or INT32_MAX.
int32_t dispatch_find(const PdDispatch* d, uint32_t value) {
    for (uint32_t slot = (value * 2654435761u) & d->mask;; slot = (slot + 1) & d->mask) {
        if (d->member[slot] < 0) {
            return INT32_MAX;
        }
        if (d->keys[slot] == value) {
            return d->member[slot];
        }
    }
}

// The member of the run at node that the sibling walk would match first, or null. Each member
// is tried at the first offset and then the second, so the earliest member holding either
// value wins.
const ProtocolNode* dispatch_match(const ProtocolNode* node, const uint8_t* frame, uint32_t caplen,
                                   int64_t base) {
    const PdDispatch* d = node->dispatch;
    uint32_t width = node->test_flags & PD_WIDTH_BITS;
    int32_t best = INT32_MAX;
    uint32_t value;
    if (read_field(frame, caplen, base + node->offset, width, &value)) {
        best = dispatch_find(d, value);
    }
    if (node->has_second_offset &&
        read_field(frame, caplen, base + node->second_offset, width, &value)) {
        int32_t second = dispatch_find(d, value);
        best = second < best ? second : best;
    }
    return best == INT32_MAX ? nullptr : d->members[best];
}

bool same_field(const ProtocolNode* a, const ProtocolNode* b) {
    return a->test_flags == b->test_flags && a->offset == b->offset &&
           a->second_offset == b->second_offset;
}

bool indexable(const ProtocolNode* n) {
    uint32_t width = n->test_flags & PD_WIDTH_BITS;
    return (n->test_flags & PD_MASK_TEST) == 0 && (width == 1 || width == 2 || width == 4) &&
           n->value_low <= n->value_high && n->value_high - n->value_low < PD_DISPATCH_RANGE;
}

void* index_alloc(std::vector<void*>* allocations, size_t size) {
    void* p = hutil_alloc(size);
    allocations->push_back(p);
    return p;
}

void build_run(ProtocolNode* first, int32_t count, std::vector<void*>* allocations) {
    uint64_t values = 0;
    ProtocolNode* n = first;
    for (int32_t i = 0; i < count; ++i, n = n->next) {
        values += uint64_t(n->value_high - n->value_low) + 1;
    }
    uint32_t slots = 16;
    while (slots < 2 * values) {
        slots *= 2;
    }
    auto* d = static_cast<PdDispatch*>(index_alloc(allocations, sizeof(PdDispatch)));
    auto* members = static_cast<const ProtocolNode**>(
        index_alloc(allocations, sizeof(ProtocolNode*) * size_t(count)));
    auto* keys = static_cast<uint32_t*>(index_alloc(allocations, sizeof(uint32_t) * slots));
    auto* member = static_cast<int32_t*>(index_alloc(allocations, sizeof(int32_t) * slots));
    for (uint32_t i = 0; i < slots; ++i) {
        member[i] = -1;
    }
    d->members = members;
    d->keys = keys;
    d->member = member;
    d->mask = slots - 1;
    n = first;
    for (int32_t i = 0; i < count; ++i, n = n->next) {
        members[i] = n;
        for (uint64_t v = n->value_low; v <= n->value_high; ++v) {
            uint32_t slot = (uint32_t(v) * 2654435761u) & d->mask;
            while (member[slot] >= 0 && keys[slot] != uint32_t(v)) {
                slot = (slot + 1) & d->mask;
            }
            if (member[slot] < 0) { // an earlier member keeps a value it shares
                keys[slot] = uint32_t(v);
                member[slot] = i;
            }
        }
    }
    d->after = n;
    first->dispatch = d;
}

} // namespace

void pd_index_build(ProtocolNode* root, std::vector<void*>* allocations) {
    for (ProtocolNode* first = root; first != nullptr;) {
        if (first->child != nullptr) {
            pd_index_build(first->child, allocations);
        }
        int32_t count = 0;
        ProtocolNode* n = first;
        if (indexable(first)) {
            while (n != nullptr && indexable(n) && same_field(n, first)) {
                ++count;
                n = n->next;
            }
        }
        if (count >= PD_DISPATCH_MIN_RUN) {
            build_run(first, count, allocations);
            first = n;
        } else {
            first = first->next;
        }
    }
}

const ProtocolNode* const* pd_classify(const uint8_t* frame, uint32_t caplen, uint32_t length) {
    int64_t base = 0;
    const ProtocolNode* previous = protocol_root;
    const ProtocolNode* node = protocol_root;
    int32_t count = 0;
    while (node != nullptr && count < PROTOCOL_PATH_MAX) {
        if (node->dispatch != nullptr) {
            const ProtocolNode* match = dispatch_match(node, frame, caplen, base);
            if (match == nullptr) {
                node = node->dispatch->after;
                continue;
            }
            node = match;
        } else if (!test_at(node, frame, caplen, base + node->offset) &&
                   !(node->has_second_offset &&
                     test_at(node, frame, caplen, base + node->second_offset))) {
            node = node->next;
            continue;
        }
        node->counters->bytes.add(length);
        node->counters->frames.add(1.0);
        path.nodes[count++] = node;
        base += previous->header_length;
        previous = node;
        node = node->child;
    }
    path.nodes[count] = nullptr;
    return path.nodes;
}

bool pd_install() {
    if (protocol_root == nullptr) {
        return false;
    }
    frame_classifier = pd_classify;
    return true;
}
