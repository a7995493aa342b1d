// Classification of one frame down the protocol tree.
#include "protocols/pd.h"

#include "model/frame.h"
#include "protocols/symbol.h"

namespace {

// Walks a frame down the tree from protocol_root, counting it in the first sibling that matches on
// each level and then trying that node's children. The matched nodes collect in this one static
// path, so each call overwrites the previous result. Frame intake reaches the walk through the
// hook set by pd_install, which needs a parsed tree.
ProtocolPath path;

// Reads the field of the node's width at pos into *value. False when the field does not lie
// wholly within the captured bytes; a width-0 field reads 0 wherever it is.
bool read_field(const uint8_t* frame, uint32_t caplen, int64_t pos, uint32_t width,
                uint32_t* value) {
    if (width == 0) {
        *value = 0;
        return true;
    }
    // The sum is 64-bit, so a large offset cannot wrap round and pass; a field ending exactly at
    // caplen is accepted.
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

} // namespace

const ProtocolNode* const* pd_classify(const uint8_t* frame, uint32_t caplen, uint32_t length) {
    int64_t base = 0;
    const ProtocolNode* previous = protocol_root;
    const ProtocolNode* node = protocol_root;
    int32_t count = 0;
    // The bound on count leaves the last entry of the path for the null.
    while (node != nullptr && count < PROTOCOL_PATH_MAX) {
        bool matched =
            test_at(node, frame, caplen, base + node->offset) ||
            (node->has_second_offset && test_at(node, frame, caplen, base + node->second_offset));
        if (!matched) {
            node = node->next;
            continue;
        }
        node->counters->bytes.add(length);
        node->counters->frames.add(1.0);
        path.nodes[count++] = node;
        // A child is tested within its parent's header, so base lags one level behind. With header
        // lengths 0 for the root, 14 for A and 20 for B below A, A and B are tested from 0 and B's
        // children from 14.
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
