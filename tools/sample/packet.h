// Frame building for the sample writer: one frame at a time in a fixed buffer (every write is
// checked against it), IP headers with their lengths and checksums, and the small encoders
// several protocols share.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace sample {

constexpr uint32_t MAX_FRAME = 1514;
constexpr uint32_t MIN_FRAME = 60;
constexpr uint32_t MSS = 1460;
constexpr int64_t START_TIME = 1710234000; // 2024-03-12 09:00:00 UTC

struct Frame {
    uint8_t bytes[MAX_FRAME];
    uint32_t length = 0; // bytes written so far (before padding)

    uint8_t* at(uint32_t offset, uint32_t n) {
        if (offset + n > MAX_FRAME) {
            std::fprintf(stderr, "sample_writer: internal error: frame over %u bytes\n", MAX_FRAME);
            std::exit(3);
        }
        return bytes + offset;
    }
    void u8(uint8_t v) { *at(length++, 1) = v; }
    void u16(uint16_t v) {
        uint8_t* p = at(length, 2);
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
        length += 2;
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    }
    void put(const void* data, uint32_t n) {
        std::memcpy(at(length, n), data, n);
        length += n;
    }
    void text(std::string_view s) { put(s.data(), static_cast<uint32_t>(s.size())); }
    void zeros(uint32_t n) {
        std::memset(at(length, n), 0, n);
        length += n;
    }
    void set_u16(uint32_t offset, uint16_t v) {
        uint8_t* p = at(offset, 2);
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    }
};

// Filler for encrypted or opaque payloads: a fixed block of random bytes, copied from an offset.
extern std::array<uint8_t, 4096> filler;
void put_filler(Frame& f, uint32_t n, uint32_t offset);
uint32_t checksum_add(uint32_t sum, const uint8_t* p, uint32_t n);
uint16_t checksum_fold(uint32_t sum);

constexpr uint8_t BROADCAST_MAC[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
constexpr uint8_t MDNS_MAC[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0xfb};
constexpr uint8_t MDNS6_MAC[6] = {0x33, 0x33, 0x00, 0x00, 0x00, 0xfb};
constexpr uint8_t SSDP_MAC[6] = {0x01, 0x00, 0x5e, 0x7f, 0xff, 0xfa};
constexpr uint8_t STP_MAC[6] = {0x01, 0x80, 0xc2, 0x00, 0x00, 0x00};
constexpr uint32_t MDNS_IP = 0xE00000FB;          // 224.0.0.251
constexpr uint32_t SSDP_IP = 0xEFFFFFFA;          // 239.255.255.250
constexpr uint32_t SUBNET_BROADCAST = 0x0A14FFFF; // 10.20.255.255
constexpr uint8_t MDNS_IP6[16] = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xfb};

constexpr uint8_t IPPROTO_ICMP_ = 1;
constexpr uint8_t IPPROTO_TCP_ = 6;
constexpr uint8_t IPPROTO_UDP_ = 17;
constexpr uint8_t IPPROTO_ICMPV6_ = 58;

// An IP endpoint pair of one packet.
struct Addresses {
    const uint8_t* src_mac;
    const uint8_t* dst_mac;
    bool v6;
    uint32_t src4, dst4;
    const uint8_t* src6;
    const uint8_t* dst6;
};

// Writes the frame's headers up to the transport layer and remembers where they are, so that
// finish() can fill in lengths and checksums once the payload is known.
struct Packet {
    Frame& f;
    Addresses a;
    uint8_t protocol;
    uint32_t ip_start = 0;
    uint32_t l4_start = 0;
    uint8_t ttl;

    Packet(Frame& frame, const Addresses& addresses, uint8_t proto, uint8_t hop_limit = 64)
        : f(frame), a(addresses), protocol(proto), ttl(hop_limit) {
        f.length = 0;
        f.put(a.dst_mac, 6);
        f.put(a.src_mac, 6);
        f.u16(a.v6 ? 0x86DD : 0x0800);
        ip_start = f.length;
        if (a.v6) {
            f.u32(0x60000000);
            f.u16(0); // payload length
            f.u8(protocol);
            f.u8(ttl);
            f.put(a.src6, 16);
            f.put(a.dst6, 16);
        } else {
            f.u8(0x45);
            f.u8(0);
            f.u16(0); // total length
            f.u16(0); // identification
            f.u16(0x4000);
            f.u8(ttl);
            f.u8(protocol);
            f.u16(0); // header checksum
            f.u32(a.src4);
            f.u32(a.dst4);
        }
        l4_start = f.length;
    }

    // Fills in the IP length, the UDP length and the checksums (when the whole frame will be
    // stored; the checksum field at checksum_at is left zero otherwise), then pads to 60 bytes.
    uint32_t finish(int checksum_at, bool full) {
        const uint32_t l4_length = f.length - l4_start;
        if (a.v6) {
            f.set_u16(ip_start + 4, static_cast<uint16_t>(l4_length));
        } else {
            f.set_u16(ip_start + 2, static_cast<uint16_t>(f.length - ip_start));
            f.set_u16(ip_start + 10, checksum_fold(checksum_add(0, f.at(ip_start, 20), 20)));
        }
        if (protocol == IPPROTO_UDP_) {
            f.set_u16(l4_start + 4, static_cast<uint16_t>(l4_length));
        }
        if (full && checksum_at >= 0) {
            uint32_t sum = 0;
            if (a.v6) {
                sum = checksum_add(sum, a.src6, 16);
                sum = checksum_add(sum, a.dst6, 16);
                sum += l4_length;
                sum += protocol;
            } else if (protocol != IPPROTO_ICMP_) {
                sum = checksum_add(sum, f.at(ip_start + 12, 8), 8);
                sum += l4_length;
                sum += protocol;
            }
            sum = checksum_add(sum, f.at(l4_start, l4_length), l4_length);
            uint16_t c = checksum_fold(sum);
            if (c == 0 && protocol == IPPROTO_UDP_) {
                c = 0xFFFF;
            }
            f.set_u16(l4_start + static_cast<uint32_t>(checksum_at), c);
        }
        return pad(f);
    }

    static uint32_t pad(Frame& f) {
        if (f.length < MIN_FRAME) {
            f.zeros(MIN_FRAME - f.length);
        }
        return f.length;
    }
};

void udp_header(Frame& f, uint16_t sport, uint16_t dport);
enum : uint8_t { FIN = 0x01, SYN = 0x02, RST = 0x04, PSH = 0x08, ACK = 0x10 };
void tcp_header(Frame& f, uint16_t sport, uint16_t dport, uint32_t seq, uint32_t ack, uint8_t flags,
                bool mss_option, uint16_t mss);
// DNS names: labels from a dotted text.
void dns_name(Frame& f, std::string_view name);
// NetBIOS first-level encoding of a name with its suffix byte.
void netbios_name(Frame& f, std::string_view name, uint8_t suffix);

} // namespace sample
