// Shared helpers of the protocol tests: parsing texts, naming paths, building frames.
#pragma once

#include "protocols/pd.h"
#include "protocols/pdl.h"
#include "protocols/symbol.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace pdl_testing {

// The example definition file of the language's description, one row per line.
inline const char* const EXAMPLE = "/* protocol definitions */\n"
                                   "primitive WEB : 80 \"Web\"\n"
                                   "primitive DNS : 53 \"Name service\"\n"
                                   "primitive ARP : 0x0806 \"Address resolution\"\n"
                                   "protocol ROOT : 0 \"All traffic\" 0 { byte : 0 ETHER }\n"
                                   "protocol ETHER : 0,255 \"Ethernet\" 14 { word : 12 ARP word : "
                                   "12 IP }\n"
                                   "protocol IP : 0x0800 \"Internet Protocol\" 20 { byte : 9 UDP "
                                   "byte : 9 TCP }\n"
                                   "protocol TCP : 6 \"TCP\" 20 { word : 0,2 WEB }\n"
                                   "protocol UDP : 17 \"UDP\" 8 { mask word : 0,2 DNS }\n";

// Parses text as the file "test.pdl" (after releasing any earlier tree).
inline ProtocolNode* parse(const std::string& text) {
    pdl_release();
    return pdl_parse_buffer(text.data(), text.size(), "test.pdl");
}

inline ProtocolNode* node_of(const char* name) {
    Symbol* s = symbol_lookup(name);
    return s != nullptr ? s->node : nullptr;
}

// Names of a null-terminated path.
inline std::vector<std::string> names(const ProtocolNode* const* path) {
    std::vector<std::string> out;
    for (; path != nullptr && *path != nullptr; ++path) {
        out.emplace_back((*path)->name);
    }
    return out;
}

// Names of the children of a node, in tree order.
inline std::vector<std::string> children(const ProtocolNode* node) {
    std::vector<std::string> out;
    for (const ProtocolNode* c = node ? node->child : nullptr; c != nullptr; c = c->next) {
        out.emplace_back(c->name);
    }
    return out;
}

inline std::vector<std::string> classify(const std::vector<uint8_t>& frame) {
    return names(pd_classify(frame.data(), uint32_t(frame.size()), uint32_t(frame.size())));
}

inline void put16(std::vector<uint8_t>* f, size_t at, uint32_t v) {
    (*f)[at] = uint8_t(v >> 8);
    (*f)[at + 1] = uint8_t(v);
}

// An Ethernet II frame of the given EtherType, zero-filled to size bytes.
inline std::vector<uint8_t> ether_frame(uint32_t ethertype, size_t size = 60) {
    std::vector<uint8_t> f(size < 14 ? 14 : size, 0);
    for (int i = 0; i < 6; ++i) {
        f[i] = 0x02;
        f[6 + i] = uint8_t(0x10 + i);
    }
    put16(&f, 12, ethertype);
    return f;
}

// An IPv4 frame carrying protocol proto with the given ports (TCP or UDP style header).
inline std::vector<uint8_t> ip_frame(uint8_t proto, uint32_t source_port, uint32_t destination_port,
                                     size_t size = 60) {
    std::vector<uint8_t> f = ether_frame(0x0800, size);
    f[14] = 0x45;
    f[23] = proto;
    put16(&f, 34, source_port);
    put16(&f, 36, destination_port);
    return f;
}

} // namespace pdl_testing
