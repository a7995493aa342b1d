// libFuzzer target: any text given to the protocol definition parser. A tree it accepts must
// be well formed: at most six levels, every block ending in its catch-all, no cycles.
#include "../protocols/pdl_fixture.h"
#include "protocols/pdl.h"
#include "protocols/symbol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Depth-first check of the invariants the classifier relies on; traps on a violation.
void check(const ProtocolNode* node, int depth, int* count) {
    if (depth > PROTOCOL_PATH_MAX || ++*count > 1000000) {
        __builtin_trap();
    }
    const ProtocolNode* last = nullptr;
    for (const ProtocolNode* c = node->child; c != nullptr; c = c->next) {
        check(c, depth + 1, count);
        last = c;
    }
    if (last != nullptr && std::strncmp(last->name, "OTHER_", 6) != 0) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProtocolNode* root = pdl_parse_buffer(reinterpret_cast<const char*>(data), size, "fuzz.pdl");
    if (root != nullptr) {
        int count = 0;
        check(root, 1, &count);
        if (symbol_lookup("ROOT") == nullptr || symbol_lookup("ROOT")->node != root) {
            __builtin_trap();
        }
        // Classify a few frames with the new tree, including empty and one-byte ones.
        // Classify frames made of the input's own bytes with the new tree, and compare with
        // the plain walk of the sibling chains.
        for (uint32_t caplen : {0u, 1u, 14u, 54u, 64u}) {
            uint32_t n = caplen < size ? caplen : uint32_t(size);
            std::vector<uint8_t> frame(data, data + n);
            const ProtocolNode* const* path = pd_classify(frame.data(), n, 64);
            std::vector<const ProtocolNode*> got;
            for (; *path != nullptr; ++path) {
                got.push_back(*path);
            }
            if (got != pdl_testing::reference_path(frame.data(), n)) {
                __builtin_trap();
            }
        }
    }
    pdl_release();
    return 0;
}
