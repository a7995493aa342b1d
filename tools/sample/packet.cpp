// Checksums, filler and the shared header encoders of the sample writer.
#include "sample/packet.h"

#include <algorithm>
#include <cctype>

namespace sample {

std::array<uint8_t, 4096> filler;

void put_filler(Frame& f, uint32_t n, uint32_t offset) {
    while (n > 0) {
        const uint32_t start = offset % filler.size();
        const uint32_t chunk = std::min<uint32_t>(n, filler.size() - start);
        f.put(filler.data() + start, chunk);
        n -= chunk;
        offset += chunk;
    }
}

uint32_t checksum_add(uint32_t sum, const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i + 1 < n; i += 2) {
        sum += static_cast<uint32_t>(p[i]) << 8 | p[i + 1];
    }
    if (n & 1) {
        sum += static_cast<uint32_t>(p[n - 1]) << 8;
    }
    return sum;
}

uint16_t checksum_fold(uint32_t sum) {
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

void udp_header(Frame& f, uint16_t sport, uint16_t dport) {
    f.u16(sport);
    f.u16(dport);
    f.u16(0); // length
    f.u16(0); // checksum
}

void tcp_header(Frame& f, uint16_t sport, uint16_t dport, uint32_t seq, uint32_t ack, uint8_t flags,
                bool mss_option, uint16_t mss) {
    f.u16(sport);
    f.u16(dport);
    f.u32(seq);
    f.u32(ack);
    f.u8(mss_option ? 0x60 : 0x50);
    f.u8(flags);
    f.u16(64240);
    f.u16(0); // checksum
    f.u16(0); // urgent pointer
    if (mss_option) {
        f.u8(2);
        f.u8(4);
        f.u16(mss);
    }
}

// DNS names: labels from a dotted text.
void dns_name(Frame& f, std::string_view name) {
    while (!name.empty()) {
        const size_t dot = name.find('.');
        const std::string_view label = name.substr(0, dot);
        f.u8(static_cast<uint8_t>(label.size()));
        f.text(label);
        name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    }
    f.u8(0);
}

// NetBIOS first-level encoding: 15 characters padded with blanks, a suffix byte, each nibble
// written as 'A' + nibble.
void netbios_name(Frame& f, std::string_view name, uint8_t suffix) {
    f.u8(32);
    for (int i = 0; i < 16; ++i) {
        uint8_t c = ' ';
        if (i == 15) {
            c = suffix;
        } else if (static_cast<size_t>(i) < name.size()) {
            c = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(name[i])));
        }
        f.u8(static_cast<uint8_t>('A' + (c >> 4)));
        f.u8(static_cast<uint8_t>('A' + (c & 0x0F)));
    }
    f.u8(0);
}

} // namespace sample
