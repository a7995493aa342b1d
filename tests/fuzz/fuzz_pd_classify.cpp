// libFuzzer target: arbitrary frames of any captured and wire length through the shipped
// protocol tree and into a link's protocol statistics. Every path must equal the plain walk of
// the sibling chains.
#include "../protocols/pdl_fixture.h"
#include "core/netaddr.h"
#include "model/frame.h"
#include "model/ring.h"
#include "protocols/pdl.h"
#include "protocols/symbol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
Link* fuzz_link = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (pdl_parse(TRIVALON_SOURCE_DIR "/data/protocol.pdl") == nullptr || !pd_install()) {
        std::abort();
    }
    netaddr_register_builtin_types();
    net_list_create();
    Network* network = net_create("fuzz");
    uint8_t frame[14] = {2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, 0x08, 0x00};
    fuzz_link = frame_process(network, frame, sizeof frame, sizeof frame).link;
    return fuzz_link != nullptr ? 0 : 1;
}

// The first four bytes give the wire length, the rest is the captured frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    uint32_t length;
    std::memcpy(&length, data, 4);
    // A copy of exactly the captured bytes, so any read beyond them is caught.
    std::vector<uint8_t> frame(data + 4, data + size);
    const ProtocolNode* const* path =
        pd_classify(frame.data(), static_cast<uint32_t>(frame.size()), length);
    int n = 0;
    for (; path[n] != nullptr; ++n) {
        if (n >= PROTOCOL_PATH_MAX) {
            __builtin_trap();
        }
        if (n > 0) {
            // Each entry is a child of the one before it.
            const ProtocolNode* c = path[n - 1]->child;
            while (c != nullptr && c != path[n]) {
                c = c->next;
            }
            if (c == nullptr) {
                __builtin_trap();
            }
        }
    }
    if (n == 0 || path[0] != protocol_root) {
        __builtin_trap();
    }
    std::vector<const ProtocolNode*> expected =
        pdl_testing::reference_path(frame.data(), static_cast<uint32_t>(frame.size()));
    if (expected != std::vector<const ProtocolNode*>(path, path + n)) {
        __builtin_trap();
    }
    linkstat_add(fuzz_link, path, length);
    return 0;
}
