// Writes a deterministic pcap of a busy office Ethernet segment, for demonstrations and benchmarks.
//
// The segment has a gateway, a core switch, a handful of servers that carry most of the traffic,
// printers, phones, cameras and many light clients. Frames follow the flows of the usual office
// services (ARP, DHCP, DNS, NTP, SNMP, syslog, mDNS, SSDP, NetBIOS, SMB, web, SSH, databases,
// mail, ICMP, spanning tree) over IPv4 and IPv6, and the rate varies from second to second with
// bursts and quiet stretches. Station addresses depend only on the station count, so a names file
// made with --ethers matches every file written with the same --stations.
#include <pcap/pcap.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t MAX_FRAME = 1514;
constexpr uint32_t MIN_FRAME = 60;
constexpr uint32_t MSS = 1460;
constexpr int64_t START_TIME = 1710234000; // 2024-03-12 09:00:00 UTC

// ---------------------------------------------------------------------------------------------
// Deterministic random numbers (splitmix64 seeding a xoshiro256** generator).

uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct Random {
    uint64_t s[4];
    explicit Random(uint64_t seed) {
        for (auto& v : s) {
            v = splitmix64(seed);
        }
    }
    uint64_t next() {
        const uint64_t result = rotl(s[1] * 5, 7) * 9;
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
    // Uniform in [0, n).
    uint32_t below(uint32_t n) {
        return n == 0 ? 0 : static_cast<uint32_t>(((next() >> 32) * n) >> 32);
    }
    // Uniform in [lo, hi].
    uint32_t range(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    // Geometric-like count with the given mean, at least 1, capped.
    uint32_t heavy(double mean, uint32_t cap) {
        const double u = 1.0 - unit();
        const double v = -std::log(u) * mean;
        return std::clamp<uint32_t>(static_cast<uint32_t>(v) + 1, 1, cap);
    }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
};

// ---------------------------------------------------------------------------------------------
// Stations.

enum class Role {
    gateway,
    core_switch,
    domain_controller, // DNS, DHCP, NetBIOS names
    file_server,
    database,
    mail,
    intranet,
    nas,
    monitor, // SNMP polling, syslog collection
    app_server,
    printer,
    phone,
    camera,
    client,
};

const char* role_name(Role r) {
    switch (r) {
    case Role::gateway:
        return "gateway";
    case Role::core_switch:
        return "switch";
    case Role::domain_controller:
        return "domain-controller";
    case Role::file_server:
        return "file-server";
    case Role::database:
        return "database";
    case Role::mail:
        return "mail";
    case Role::intranet:
        return "intranet";
    case Role::nas:
        return "nas";
    case Role::monitor:
        return "monitor";
    case Role::app_server:
        return "app-server";
    case Role::printer:
        return "printer";
    case Role::phone:
        return "phone";
    case Role::camera:
        return "camera";
    case Role::client:
        return "client";
    }
    return "?";
}

bool is_server(Role r) {
    return r <= Role::app_server && r != Role::core_switch;
}

struct Vendor {
    uint8_t prefix[3];
};

// Real IEEE assignments (ieee-data oui.txt).
constexpr Vendor CISCO[] = {{0x00, 0x1E, 0xF7}, {0x00, 0x25, 0xB5}, {0x58, 0x97, 0xBD}};
constexpr Vendor SERVER[] = {
    {0x00, 0x25, 0x90}, // Super Micro Computer
    {0x0C, 0xC4, 0x7A}, // Super Micro Computer
    {0xF8, 0xBC, 0x12}, // Dell
    {0x18, 0x66, 0xDA}, // Dell
    {0x00, 0x50, 0x56}, // VMware
    {0x00, 0x0C, 0x29}, // VMware
    {0xA0, 0x36, 0x9F}, // Intel
};
constexpr Vendor NAS[] = {{0x00, 0x11, 0x32}, {0x90, 0x09, 0xD0}}; // Synology
constexpr Vendor PRINTER[] = {
    {0x3C, 0xD9, 0x2B}, // Hewlett Packard
    {0xA0, 0xD3, 0xC1}, // Hewlett Packard
    {0xB4, 0x22, 0x00}, // Brother
    {0x00, 0x26, 0x73}, // Ricoh
};
constexpr Vendor PHONE[] = {{0x00, 0x04, 0xF2}, {0x64, 0x16, 0x7F}, {0x80, 0x5E, 0xC0}};
constexpr Vendor CAMERA[] = {{0x00, 0x40, 0x8C}, {0xAC, 0xCC, 0x8E}, {0xB8, 0x27, 0xEB}};
constexpr Vendor CLIENT[] = {
    {0xD4, 0xBE, 0xD9}, // Dell
    {0xB8, 0xCA, 0x3A}, // Dell
    {0x8C, 0xEC, 0x4B}, // Dell
    {0xF4, 0x8E, 0x38}, // Dell
    {0x9C, 0x8E, 0x99}, // Hewlett Packard
    {0x70, 0x5A, 0x0F}, // Hewlett Packard
    {0xF0, 0x18, 0x98}, // Apple
    {0xAC, 0xBC, 0x32}, // Apple
    {0x3C, 0x22, 0xFB}, // Apple
    {0xA4, 0x83, 0xE7}, // Apple
    {0xE8, 0x6A, 0x64}, // LCFC (Lenovo)
    {0x00, 0x1B, 0x21}, // Intel
    {0x54, 0xEE, 0x75}, // Wistron
    {0x44, 0x37, 0xE6}, // Hon Hai
};

bool is_apple(const uint8_t* mac) {
    static constexpr Vendor APPLE[] = {CLIENT[6], CLIENT[7], CLIENT[8], CLIENT[9]};
    for (const Vendor& v : APPLE) {
        if (std::memcmp(mac, v.prefix, 3) == 0) {
            return true;
        }
    }
    return false;
}

struct Station {
    Role role = Role::client;
    uint8_t mac[6] = {};
    uint32_t ip4 = 0;
    uint8_t ip6[16] = {};
    uint8_t ll6[16] = {};
    bool v6 = false;
    bool apple = false;
    std::string name; // empty for stations without a local name
    std::string host; // the name the station uses for itself (NetBIOS, syslog)
    uint32_t tcp_seq = 0;
    uint16_t next_port = 49152;
};

constexpr const char* FIRST_NAMES[] = {
    "alice",  "bob",    "carol",   "dave",   "erin",   "frank", "grace", "heidi",  "ivan",  "judy",
    "karl",   "laura",  "mallory", "nina",   "oscar",  "peggy", "quinn", "rupert", "sybil", "trent",
    "ursula", "victor", "wendy",   "xavier", "yvonne", "zach",  "anna",  "ben",    "clara", "dan",
    "eva",    "fred",   "gina",    "hugo",   "iris",   "jack",  "kim",   "leo",    "maria", "nick",
    "olga",   "paul",   "rita",    "sam",    "tina",   "uwe",   "vera",  "walt",   "yusuf", "zoe",
};

std::string numbered(const char* base, uint32_t n) {
    return n == 0 ? std::string(base) : std::string(base) + "-" + std::to_string(n + 1);
}

// The same station count always gives the same stations; the seed plays no part.
std::vector<Station> stations_layout(uint32_t count) {
    static constexpr Role FIXED[] = {
        Role::gateway,  Role::core_switch, Role::domain_controller, Role::file_server,
        Role::database, Role::mail,        Role::printer,           Role::intranet,
        Role::nas,      Role::monitor,     Role::printer,
    };
    std::vector<Station> out(count);
    std::set<uint64_t> used;
    uint32_t role_seen[static_cast<int>(Role::client) + 1] = {};
    uint32_t clients = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Station& s = out[i];
        if (i < std::size(FIXED)) {
            s.role = FIXED[i];
        } else if (i % 23 == 0) {
            s.role = Role::printer;
        } else if (i % 29 == 0) {
            s.role = Role::app_server;
        } else if (i % 11 == 0) {
            s.role = Role::phone;
        } else if (i % 37 == 0) {
            s.role = Role::camera;
        } else {
            s.role = Role::client;
        }
        uint64_t mix = 0x7472697661ull * (i + 1);
        const uint64_t r = splitmix64(mix);
        const Vendor* vendor = nullptr;
        switch (s.role) {
        case Role::gateway:
        case Role::core_switch:
            vendor = &CISCO[i % std::size(CISCO)];
            break;
        case Role::nas:
            vendor = &NAS[r % std::size(NAS)];
            break;
        case Role::printer:
            vendor = &PRINTER[r % std::size(PRINTER)];
            break;
        case Role::phone:
            vendor = &PHONE[r % std::size(PHONE)];
            break;
        case Role::camera:
            vendor = &CAMERA[r % std::size(CAMERA)];
            break;
        case Role::client:
            vendor = &CLIENT[r % std::size(CLIENT)];
            break;
        default:
            vendor = &SERVER[r % std::size(SERVER)];
            break;
        }
        uint64_t suffix = (r >> 16) & 0xFFFFFF;
        uint64_t key = 0;
        for (;;) {
            key = (static_cast<uint64_t>(vendor->prefix[0]) << 40) |
                  (static_cast<uint64_t>(vendor->prefix[1]) << 32) |
                  (static_cast<uint64_t>(vendor->prefix[2]) << 24) | suffix;
            if (used.insert(key).second) {
                break;
            }
            suffix = (suffix + 1) & 0xFFFFFF;
        }
        for (int b = 0; b < 6; ++b) {
            s.mac[b] = static_cast<uint8_t>(key >> (40 - 8 * b));
        }
        s.apple = is_apple(s.mac);

        // 10.20.0.0/16: the gateway is .0.1, the rest count up from .0.2.
        const uint32_t host = i == 0 ? 1 : i + 1;
        s.ip4 = (10u << 24) | (20u << 16) | (((host / 250) & 0xFF) << 8) | (host % 250 + 1);
        if (i == 0) {
            s.ip4 = (10u << 24) | (20u << 16) | 1;
        }
        // IPv6 on servers, Apple machines and about half the other clients.
        s.v6 = is_server(s.role) || s.apple || (s.role == Role::client && (r & 1));
        static constexpr uint8_t global[8] = {0x20, 0x01, 0x0d, 0xb8, 0x00, 0x20, 0x00, 0x01};
        std::memcpy(s.ip6, global, 8);
        s.ll6[0] = 0xfe;
        s.ll6[1] = 0x80;
        const uint8_t eui[8] = {static_cast<uint8_t>(s.mac[0] ^ 0x02),
                                s.mac[1],
                                s.mac[2],
                                0xff,
                                0xfe,
                                s.mac[3],
                                s.mac[4],
                                s.mac[5]};
        std::memcpy(s.ip6 + 8, eui, 8);
        std::memcpy(s.ll6 + 8, eui, 8);

        const uint32_t n = role_seen[static_cast<int>(s.role)]++;
        switch (s.role) {
        case Role::gateway:
            s.name = numbered("gw-core", n);
            break;
        case Role::core_switch:
            s.name = numbered("sw-core", n);
            break;
        case Role::domain_controller:
            s.name = "dc" + std::to_string(n + 1);
            break;
        case Role::file_server:
            s.name = numbered("fileserver", n);
            break;
        case Role::database:
            s.name = numbered("db-main", n);
            break;
        case Role::mail:
            s.name = numbered("mail", n);
            break;
        case Role::intranet:
            s.name = numbered("intranet", n);
            break;
        case Role::nas:
            s.name = "nas-" + std::to_string(n + 1);
            break;
        case Role::monitor:
            s.name = numbered("monitor", n);
            break;
        case Role::app_server:
            s.name = "app-" + std::to_string(n + 1);
            break;
        case Role::printer:
            s.name = "printer-" + std::to_string(n % 6 + 1) + "f" +
                     (n >= 6 ? "-" + std::to_string(n / 6 + 1) : "");
            break;
        case Role::camera:
            s.name = "cam-" + std::to_string(n + 1);
            break;
        case Role::phone:
            break;
        case Role::client: {
            const uint32_t k = clients++;
            const char* first = FIRST_NAMES[k % std::size(FIRST_NAMES)];
            const char* kind = s.apple ? "-mac" : (r & 2) ? "-laptop" : "-desktop";
            std::string base = std::string(first) + kind;
            if (k >= std::size(FIRST_NAMES)) {
                base += std::to_string(k / std::size(FIRST_NAMES) + 1);
            }
            // A third of the clients have a local name.
            if (k % 3 == 0) {
                s.name = base;
            }
            s.host = base;
            break;
        }
        }
        if (s.host.empty()) {
            s.host = s.name.empty() ? "phone-" + std::to_string(n + 1) : s.name;
        }
        s.tcp_seq = static_cast<uint32_t>(r >> 32);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Frame building: one frame at a time in a fixed buffer; every write is checked against it.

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

void udp_header(Frame& f, uint16_t sport, uint16_t dport) {
    f.u16(sport);
    f.u16(dport);
    f.u16(0); // length
    f.u16(0); // checksum
}

enum : uint8_t { FIN = 0x01, SYN = 0x02, RST = 0x04, PSH = 0x08, ACK = 0x10 };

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

constexpr const char* WEB_NAMES[] = {
    "www.example.com",   "mail.example.org",   "cdn.example.net",       "updates.example.com",
    "api.example.com",   "static.example.org", "login.example.com",     "docs.example.net",
    "video.example.com", "news.example.org",   "intranet.corp.example", "fileserver.corp.example",
};

constexpr const char* MDNS_SERVICES[] = {
    "_airplay._tcp.local", "_raop._tcp.local",       "_companion-link._tcp.local",
    "_ipp._tcp.local",     "_googlecast._tcp.local", "_smb._tcp.local",
};

constexpr const char* SYSLOG_MESSAGES[] = {
    "sshd[2211]: Accepted publickey for admin from 10.20.0.14 port 51514 ssh2",
    "kernel: [ 8812.114] e1000e: eth0 NIC Link is Up 1000 Mbps Full Duplex",
    "CRON[4410]: (root) CMD (run-parts /etc/cron.hourly)",
    "%LINK-3-UPDOWN: Interface GigabitEthernet1/0/14, changed state to up",
    "smbd[1022]: connection from 10.20.0.31 closed",
    "systemd[1]: Started Daily apt upgrade and clean activities.",
};

// ---------------------------------------------------------------------------------------------
// Flows: each yields a short sequence of frames; many run at once and their frames interleave.

enum class Kind {
    arp,
    dns,
    dns_forward,
    dhcp,
    ntp,
    snmp,
    syslog,
    mdns,
    ssdp,
    nbns,
    nbds,
    icmp_echo,
    icmp6_nd,
    smb,
    https,
    http,
    ssh,
    postgres,
    imaps,
    smtp,
};

struct Weighted {
    Kind kind;
    uint32_t weight;
};

constexpr Weighted FLOW_MIX[] = {
    {Kind::arp, 60},      {Kind::dns, 150},     {Kind::dns_forward, 30}, {Kind::dhcp, 4},
    {Kind::ntp, 10},      {Kind::snmp, 20},     {Kind::syslog, 25},      {Kind::mdns, 25},
    {Kind::ssdp, 15},     {Kind::nbns, 15},     {Kind::nbds, 6},         {Kind::icmp_echo, 20},
    {Kind::icmp6_nd, 20}, {Kind::smb, 40},      {Kind::https, 90},       {Kind::http, 20},
    {Kind::ssh, 20},      {Kind::postgres, 30}, {Kind::imaps, 10},       {Kind::smtp, 6},
};

struct Flow {
    Kind kind;
    uint32_t client; // station index of the initiator
    uint32_t server; // station index of the responder (the gateway for outside hosts)
    bool v6 = false;
    bool outside = false; // the responder is beyond the gateway
    uint32_t remote4 = 0;
    uint8_t remote6[16] = {};
    uint16_t cport = 0, sport = 0;
    uint32_t cseq = 0, sseq = 0;
    uint32_t step = 0;
    uint32_t exchanges = 0; // request/response rounds left (TCP)
    uint32_t segments = 0;  // response segments left in this round
    uint32_t sent_since_ack = 0;
    uint32_t body_left = 0; // HTTP body bytes left in this response
    uint32_t tag = 0;       // per-flow variation (query name, id ...)
    uint32_t round = 0;     // request/response rounds so far (TCP)
    uint32_t mss = MSS;     // TCP segment payload limit (smaller over IPv6)
    bool response_started = false;
};

struct Generator {
    std::vector<Station> st;
    Random rng;
    uint32_t snaplen;
    std::vector<uint32_t> client_cdf; // cumulative weights over client_ids
    std::vector<uint32_t> client_ids;
    std::vector<uint32_t> by_role[static_cast<int>(Role::client) + 1];
    std::vector<uint32_t> mix_cdf;
    std::vector<Flow> pool;
    uint32_t announced = 0; // stations that have made their first ARP
    uint32_t remote_count = 64;

    Generator(uint32_t stations, uint64_t seed, uint32_t snap)
        : st(stations_layout(stations)), rng(seed), snaplen(snap) {
        Random fill_rng(0x5EED);
        for (auto& b : filler) {
            b = static_cast<uint8_t>(fill_rng.next());
        }
        for (uint32_t i = 0; i < st.size(); ++i) {
            by_role[static_cast<int>(st[i].role)].push_back(i);
        }
        // Initiators: clients, phones and cameras with very unequal activity (a few heavy
        // users, many light ones); the order of the weights is shuffled by station.
        uint32_t total = 0;
        for (uint32_t i = 0; i < st.size(); ++i) {
            const Role r = st[i].role;
            if (r != Role::client && r != Role::phone && r != Role::camera &&
                r != Role::app_server) {
                continue;
            }
            uint64_t mix = i * 0x51ED2701ull + 3;
            const uint32_t rank = static_cast<uint32_t>(splitmix64(mix) % 1000) + 1;
            double w = 100000.0 / std::pow(static_cast<double>(rank), 1.1);
            if (r == Role::phone || r == Role::camera) {
                w *= 0.2;
            }
            if (r == Role::app_server) {
                w = 800.0;
            }
            total += std::max<uint32_t>(1, static_cast<uint32_t>(w));
            client_ids.push_back(i);
            client_cdf.push_back(total);
        }
        if (client_ids.empty()) {
            // Tiny segments: the last station acts as the client.
            client_ids.push_back(static_cast<uint32_t>(st.size() - 1));
            client_cdf.push_back(1);
        }
        uint32_t m = 0;
        for (const Weighted& w : FLOW_MIX) {
            m += w.weight;
            mix_cdf.push_back(m);
        }
    }

    uint32_t pick_client() {
        const uint32_t x = rng.below(client_cdf.back());
        const size_t i =
            std::upper_bound(client_cdf.begin(), client_cdf.end(), x) - client_cdf.begin();
        return client_ids[i];
    }

    // A station of the role, or the gateway when the segment has none.
    uint32_t pick(Role role) {
        const auto& v = by_role[static_cast<int>(role)];
        if (v.empty()) {
            return 0;
        }
        return v[rng.below(static_cast<uint32_t>(v.size()))];
    }

    uint32_t pick_server() {
        static constexpr Role SERVERS[] = {
            Role::file_server, Role::database, Role::intranet,         Role::nas,
            Role::app_server,  Role::monitor,  Role::domain_controller};
        return pick(SERVERS[rng.below(std::size(SERVERS))]);
    }

    void set_remote(Flow& fl) {
        const uint32_t r = fl.tag % remote_count;
        fl.outside = true;
        fl.remote4 = (r & 1 ? 0xC6336400u : 0xCB007100u) | (r * 7 % 250 + 2); // doc ranges
        static constexpr uint8_t prefix[8] = {0x20, 0x01, 0x0d, 0xb8, 0xff, 0xff, 0x00, 0x00};
        std::memcpy(fl.remote6, prefix, 8);
        fl.remote6[15] = static_cast<uint8_t>(r + 1);
    }

    Flow new_flow() {
        Flow fl{};
        fl.tag = static_cast<uint32_t>(rng.next());
        // Stations announce themselves early with an ARP for the gateway, so that every station
        // appears in the capture.
        if (announced < st.size() && rng.chance(0.3)) {
            fl.kind = Kind::arp;
            fl.client = announced++;
            fl.server = fl.client == 0 ? 1 % static_cast<uint32_t>(st.size()) : 0;
            return fl;
        }
        const uint32_t x = rng.below(mix_cdf.back());
        fl.kind =
            FLOW_MIX[std::upper_bound(mix_cdf.begin(), mix_cdf.end(), x) - mix_cdf.begin()].kind;
        fl.client = pick_client();
        Station& c = st[fl.client];
        switch (fl.kind) {
        case Kind::arp:
            fl.server = rng.chance(0.5) ? 0 : pick_server();
            if (rng.chance(0.3)) {
                std::swap(fl.client, fl.server); // servers ask for clients too
            }
            break;
        case Kind::dns:
        case Kind::nbns:
            fl.server = pick(Role::domain_controller);
            break;
        case Kind::dns_forward:
            fl.client = pick(Role::domain_controller);
            fl.server = 0;
            set_remote(fl);
            break;
        case Kind::dhcp:
            fl.server = pick(Role::domain_controller);
            break;
        case Kind::ntp:
            fl.server = 0;
            if (rng.chance(0.5)) {
                fl.client = pick_server();
            }
            break;
        case Kind::snmp: {
            fl.client = pick(Role::monitor);
            static constexpr Role TARGETS[] = {Role::printer,     Role::core_switch, Role::gateway,
                                               Role::file_server, Role::nas,         Role::camera};
            fl.server = pick(TARGETS[rng.below(std::size(TARGETS))]);
            break;
        }
        case Kind::syslog: {
            static constexpr Role SOURCES[] = {
                Role::core_switch, Role::gateway, Role::file_server, Role::database,
                Role::mail,        Role::printer, Role::nas,         Role::app_server};
            fl.client = pick(SOURCES[rng.below(std::size(SOURCES))]);
            fl.server = pick(Role::monitor);
            break;
        }
        case Kind::mdns:
            if (!c.apple && rng.chance(0.7)) {
                fl.client = pick(Role::printer);
            }
            fl.server = fl.client;
            fl.v6 = st[fl.client].v6 && rng.chance(0.4);
            break;
        case Kind::ssdp:
            if (rng.chance(0.3)) {
                fl.client = pick(rng.chance(0.5) ? Role::printer : Role::camera);
            }
            fl.server = fl.client;
            break;
        case Kind::nbds:
            fl.server = fl.client;
            break;
        case Kind::icmp_echo:
            if (rng.chance(0.3)) {
                fl.client = pick(Role::monitor);
                fl.server = pick_client();
            } else {
                fl.server = rng.chance(0.5) ? 0 : pick_server();
            }
            break;
        case Kind::icmp6_nd:
            fl.server = rng.chance(0.5) ? 0 : pick_server();
            break;
        case Kind::smb:
            fl.server = rng.chance(0.8) ? pick(Role::file_server) : pick(Role::nas);
            fl.exchanges = rng.heavy(4, 40);
            break;
        case Kind::https:
            fl.server = 0;
            if (rng.chance(0.15)) {
                fl.server = pick(Role::intranet);
            } else {
                set_remote(fl);
            }
            fl.exchanges = rng.heavy(2, 20);
            break;
        case Kind::http:
            fl.server = rng.chance(0.5) ? pick(Role::intranet) : 0;
            if (fl.server == 0) {
                set_remote(fl);
            }
            fl.exchanges = rng.heavy(1.5, 10);
            break;
        case Kind::ssh:
            fl.server = pick_server();
            fl.exchanges = rng.heavy(10, 80);
            break;
        case Kind::postgres:
            if (rng.chance(0.4)) {
                fl.client = pick(Role::app_server);
            }
            fl.server = pick(Role::database);
            fl.exchanges = rng.heavy(3, 30);
            break;
        case Kind::imaps:
            fl.server = pick(Role::mail);
            fl.exchanges = rng.heavy(2, 15);
            break;
        case Kind::smtp:
            fl.client = pick(Role::mail);
            fl.server = 0;
            set_remote(fl);
            fl.exchanges = rng.heavy(3, 8);
            break;
        }
        if (fl.client == fl.server && fl.kind != Kind::mdns && fl.kind != Kind::ssdp &&
            fl.kind != Kind::nbds) {
            fl.server = fl.client == 0 ? static_cast<uint32_t>(st.size() - 1) : 0;
            if (fl.kind == Kind::https || fl.kind == Kind::http || fl.kind == Kind::smtp ||
                fl.kind == Kind::dns_forward) {
                set_remote(fl);
            }
        }
        const bool tcp = fl.kind >= Kind::smb;
        if (tcp || fl.kind == Kind::dns || fl.kind == Kind::icmp_echo) {
            fl.v6 = st[fl.client].v6 && st[fl.server].v6 && rng.chance(0.35);
        }
        if (fl.kind == Kind::icmp6_nd) {
            fl.v6 = true;
        }
        fl.mss = fl.v6 ? MSS - 20 : MSS;
        Station& initiator = st[fl.client];
        fl.cport = initiator.next_port;
        initiator.next_port = initiator.next_port >= 65000 ? 49152 : initiator.next_port + 1;
        fl.cseq = initiator.tcp_seq;
        initiator.tcp_seq += 0x01000193u;
        fl.sseq = fl.tag * 2654435761u;
        return fl;
    }

    Addresses addresses(const Flow& fl, bool from_client) const {
        const Station& c = st[fl.client];
        const Station& s = st[fl.server];
        Addresses a{};
        a.v6 = fl.v6;
        const Station& src = from_client ? c : s;
        const Station& dst = from_client ? s : c;
        a.src_mac = src.mac;
        a.dst_mac = dst.mac;
        a.src4 = src.ip4;
        a.dst4 = dst.ip4;
        a.src6 = src.ip6;
        a.dst6 = dst.ip6;
        if (fl.outside) {
            if (from_client) {
                a.dst4 = fl.remote4;
                a.dst6 = fl.remote6;
            } else {
                a.src4 = fl.remote4;
                a.src6 = fl.remote6;
            }
        }
        return a;
    }

    // Builds the flow's next frame into f; returns its wire length and sets done when the flow
    // has no more frames.
    uint32_t next_frame(Flow& fl, Frame& f, bool& done) {
        done = false;
        switch (fl.kind) {
        case Kind::arp:
            return arp(fl, f, done);
        case Kind::dns:
            return dns(fl, f, done, false);
        case Kind::dns_forward:
            return dns(fl, f, done, true);
        case Kind::dhcp:
            return dhcp(fl, f, done);
        case Kind::ntp:
            return ntp(fl, f, done);
        case Kind::snmp:
            return snmp(fl, f, done);
        case Kind::syslog:
            return syslog(fl, f, done);
        case Kind::mdns:
            return mdns(fl, f, done);
        case Kind::ssdp:
            return ssdp(fl, f, done);
        case Kind::nbns:
            return nbns(fl, f, done);
        case Kind::nbds:
            return nbds(fl, f, done);
        case Kind::icmp_echo:
            return icmp_echo(fl, f, done);
        case Kind::icmp6_nd:
            return icmp6_nd(fl, f, done);
        default:
            return tcp(fl, f, done);
        }
    }

    bool full(uint32_t wire) const { return wire <= snaplen; }

    uint32_t arp(Flow& fl, Frame& f, bool& done) {
        const Station& c = st[fl.client];
        const Station& s = st[fl.server];
        const bool reply = fl.step++ == 1;
        const Station& src = reply ? s : c;
        const Station& dst = reply ? c : s;
        f.length = 0;
        f.put(reply ? dst.mac : BROADCAST_MAC, 6);
        f.put(src.mac, 6);
        f.u16(0x0806);
        f.u16(1);
        f.u16(0x0800);
        f.u8(6);
        f.u8(4);
        f.u16(reply ? 2 : 1);
        f.put(src.mac, 6);
        f.u32(src.ip4);
        if (reply) {
            f.put(dst.mac, 6);
        } else {
            f.zeros(6);
        }
        f.u32(dst.ip4);
        done = reply;
        return Packet::pad(f);
    }

    uint32_t dns(Flow& fl, Frame& f, bool& done, bool forward) {
        const bool response = fl.step++ == 1;
        done = response;
        Packet p(f, addresses(fl, !response), IPPROTO_UDP_);
        udp_header(f, response ? 53 : fl.cport, response ? fl.cport : 53);
        const char* name = WEB_NAMES[fl.tag % std::size(WEB_NAMES)];
        const bool aaaa = fl.v6 || (fl.tag & 0x100);
        f.u16(static_cast<uint16_t>(fl.tag));
        f.u16(response ? 0x8180 : (forward ? 0x0000 : 0x0100));
        f.u16(1);
        f.u16(response ? 1 : 0);
        f.u16(0);
        f.u16(0);
        dns_name(f, name);
        f.u16(aaaa ? 28 : 1);
        f.u16(1);
        if (response) {
            f.u16(0xC00C);
            f.u16(aaaa ? 28 : 1);
            f.u16(1);
            f.u32(300);
            if (aaaa) {
                f.u16(16);
                static constexpr uint8_t addr[14] = {0x20, 0x01, 0x0d, 0xb8, 0xff, 0xff};
                f.put(addr, 14);
                f.u16(static_cast<uint16_t>(fl.tag >> 16));
            } else {
                f.u16(4);
                f.u32(0xC6336400u | (fl.tag >> 24));
            }
        }
        return p.finish(6, full(f.length < MIN_FRAME ? MIN_FRAME : f.length));
    }

    uint32_t dhcp(Flow& fl, Frame& f, bool& done) {
        // DISCOVER, OFFER, REQUEST, ACK; all broadcast, as from a client without an address.
        static constexpr uint8_t TYPES[] = {1, 2, 3, 5};
        const uint32_t step = fl.step++;
        done = step == 3;
        const bool from_server = step == 1 || step == 3;
        const Station& c = st[fl.client];
        const Station& s = st[fl.server];
        Addresses a{};
        a.src_mac = from_server ? s.mac : c.mac;
        a.dst_mac = BROADCAST_MAC;
        a.src4 = from_server ? s.ip4 : 0;
        a.dst4 = 0xFFFFFFFF;
        Packet p(f, a, IPPROTO_UDP_, from_server ? 128 : 64);
        udp_header(f, from_server ? 67 : 68, from_server ? 68 : 67);
        const uint32_t start = f.length;
        f.u8(from_server ? 2 : 1);
        f.u8(1);
        f.u8(6);
        f.u8(0);
        f.u32(fl.tag);
        f.u16(0);
        f.u16(0x8000); // broadcast flag
        f.u32(0);
        f.u32(from_server ? c.ip4 : 0);
        f.u32(from_server ? s.ip4 : 0);
        f.u32(0);
        f.put(c.mac, 6);
        f.zeros(10 + 64 + 128);
        f.u32(0x63825363);
        f.u8(53);
        f.u8(1);
        f.u8(TYPES[step]);
        if (from_server) {
            f.u8(54);
            f.u8(4);
            f.u32(s.ip4);
            f.u8(51);
            f.u8(4);
            f.u32(86400);
            f.u8(1);
            f.u8(4);
            f.u32(0xFFFF0000);
            f.u8(3);
            f.u8(4);
            f.u32(st[0].ip4);
            f.u8(6);
            f.u8(4);
            f.u32(s.ip4);
        } else {
            f.u8(61);
            f.u8(7);
            f.u8(1);
            f.put(c.mac, 6);
            if (step == 2) {
                f.u8(50);
                f.u8(4);
                f.u32(c.ip4);
                f.u8(54);
                f.u8(4);
                f.u32(s.ip4);
            }
            f.u8(12);
            f.u8(static_cast<uint8_t>(std::min<size_t>(c.host.size(), 32)));
            f.text(std::string_view(c.host).substr(0, 32));
            static constexpr uint8_t params[] = {55, 6, 1, 3, 6, 15, 42, 119};
            f.put(params, sizeof params);
        }
        f.u8(255);
        if (f.length - start < 300) {
            f.zeros(300 - (f.length - start));
        }
        return p.finish(6, full(f.length));
    }

    uint32_t ntp(Flow& fl, Frame& f, bool& done) {
        const bool response = fl.step++ == 1;
        done = response;
        Packet p(f, addresses(fl, !response), IPPROTO_UDP_);
        udp_header(f, response ? 123 : fl.cport, response ? fl.cport : 123);
        f.u8(response ? 0x24 : 0x23); // version 4, mode server / client
        f.u8(response ? 2 : 0);
        f.u8(6);
        f.u8(static_cast<uint8_t>(0xE9));
        f.u32(response ? 0x00000200 : 0);
        f.u32(response ? 0x00000400 : 0);
        f.u32(response ? 0xC6336401 : 0);
        const uint32_t ntp_seconds = static_cast<uint32_t>(START_TIME + 2208988800ll);
        for (int i = 0; i < 4; ++i) {
            f.u32(response || i == 3 ? ntp_seconds + fl.tag % 300 : 0);
            f.u32(fl.tag * (i + 1));
        }
        return p.finish(6, full(f.length));
    }

    // A BER tag, length and the value written by body().
    template <typename F> void ber(Frame& f, uint8_t tag, F body) {
        f.u8(tag);
        const uint32_t len_at = f.length;
        f.u8(0);
        body();
        const uint32_t n = f.length - len_at - 1;
        *f.at(len_at, 1) = static_cast<uint8_t>(n); // values here stay under 128 bytes
    }

    uint32_t snmp(Flow& fl, Frame& f, bool& done) {
        const bool response = fl.step++ == 1;
        done = response;
        Packet p(f, addresses(fl, !response), IPPROTO_UDP_);
        udp_header(f, response ? 161 : fl.cport, response ? fl.cport : 161);
        static constexpr uint8_t OIDS[][8] = {
            {0x2b, 6, 1, 2, 1, 1, 3, 0}, // sysUpTime.0
            {0x2b, 6, 1, 2, 1, 1, 5, 0}, // sysName.0
            {0x2b, 6, 1, 2, 1, 2, 1, 0}, // ifNumber.0
        };
        const uint32_t which = fl.tag % std::size(OIDS);
        ber(f, 0x30, [&] {
            ber(f, 0x02, [&] { f.u8(1); }); // v2c
            ber(f, 0x04, [&] { f.text("public"); });
            ber(f, response ? 0xA2 : 0xA0, [&] {
                ber(f, 0x02, [&] { f.u32((fl.tag & 0x3FFFFFFF) | 0x40000000); });
                ber(f, 0x02, [&] { f.u8(0); });
                ber(f, 0x02, [&] { f.u8(0); });
                ber(f, 0x30, [&] {
                    ber(f, 0x30, [&] {
                        ber(f, 0x06, [&] { f.put(OIDS[which], 8); });
                        if (!response) {
                            f.u8(0x05);
                            f.u8(0);
                        } else if (which == 0) {
                            ber(f, 0x43, [&] { f.u32((fl.tag & 0x3FFFFFFF) | 0x40000000); });
                        } else if (which == 1) {
                            ber(f, 0x04, [&] { f.text(st[fl.server].host); });
                        } else {
                            ber(f, 0x02, [&] { f.u8(static_cast<uint8_t>(fl.tag % 48 + 1)); });
                        }
                    });
                });
            });
        });
        return p.finish(6, full(f.length));
    }

    uint32_t syslog(Flow& fl, Frame& f, bool& done) {
        done = true;
        Packet p(f, addresses(fl, true), IPPROTO_UDP_);
        udp_header(f, 514, 514);
        char line[256];
        const uint32_t second = fl.tag % 60;
        const int n =
            std::snprintf(line, sizeof line, "<%u>Mar 12 09:%02u:%02u %s %s", fl.tag % 8 + 130,
                          (fl.tag >> 8) % 60, second, st[fl.client].host.c_str(),
                          SYSLOG_MESSAGES[fl.tag % std::size(SYSLOG_MESSAGES)]);
        f.put(line, static_cast<uint32_t>(std::min<int>(n, sizeof line - 1)));
        return p.finish(6, full(f.length));
    }

    uint32_t mdns(Flow& fl, Frame& f, bool& done) {
        done = true;
        const Station& s = st[fl.client];
        Addresses a{};
        a.v6 = fl.v6;
        a.src_mac = s.mac;
        a.dst_mac = fl.v6 ? MDNS6_MAC : MDNS_MAC;
        a.src4 = s.ip4;
        a.dst4 = MDNS_IP;
        a.src6 = s.ll6;
        a.dst6 = MDNS_IP6;
        Packet p(f, a, IPPROTO_UDP_, 255);
        udp_header(f, 5353, 5353);
        const bool answer = s.role == Role::printer || (fl.tag & 1);
        f.u16(0);
        f.u16(answer ? 0x8400 : 0);
        f.u16(answer ? 0 : 1);
        f.u16(answer ? 1 : 0);
        f.u16(0);
        f.u16(0);
        const char* service = s.role == Role::printer
                                  ? "_ipp._tcp.local"
                                  : MDNS_SERVICES[fl.tag % std::size(MDNS_SERVICES)];
        dns_name(f, service);
        f.u16(12); // PTR
        if (answer) {
            f.u16(1);
            f.u32(4500);
            const uint32_t len_at = f.length;
            f.u16(0);
            std::string instance = s.host + "." + service;
            dns_name(f, instance);
            f.set_u16(len_at, static_cast<uint16_t>(f.length - len_at - 2));
        } else {
            f.u16(0x8001); // unicast response requested, class IN
        }
        return p.finish(6, full(f.length));
    }

    uint32_t ssdp(Flow& fl, Frame& f, bool& done) {
        done = true;
        const Station& s = st[fl.client];
        Addresses a{};
        a.src_mac = s.mac;
        a.dst_mac = SSDP_MAC;
        a.src4 = s.ip4;
        a.dst4 = SSDP_IP;
        Packet p(f, a, IPPROTO_UDP_, 4);
        udp_header(f, fl.cport, 1900);
        char text[512];
        int n;
        if (s.role == Role::client) {
            n = std::snprintf(text, sizeof text,
                              "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                              "MAN: \"ssdp:discover\"\r\nMX: 1\r\nST: %s\r\n\r\n",
                              fl.tag & 1 ? "ssdp:all" : "urn:dial-multiscreen-org:service:dial:1");
        } else {
            const uint32_t ip = s.ip4;
            n = std::snprintf(text, sizeof text,
                              "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                              "CACHE-CONTROL: max-age=1800\r\n"
                              "LOCATION: http://%u.%u.%u.%u:80/description.xml\r\n"
                              "NT: upnp:rootdevice\r\nNTS: ssdp:alive\r\n"
                              "SERVER: Linux/4.14 UPnP/1.0 device/1.0\r\n"
                              "USN: uuid:%08x-1dd2-11b2-a000-%02x%02x%02x%02x%02x%02x"
                              "::upnp:rootdevice\r\n\r\n",
                              ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255, ip, s.mac[0],
                              s.mac[1], s.mac[2], s.mac[3], s.mac[4], s.mac[5]);
        }
        f.put(text, static_cast<uint32_t>(std::min<int>(n, sizeof text - 1)));
        return p.finish(6, full(f.length));
    }

    uint32_t nbns(Flow& fl, Frame& f, bool& done) {
        // A broadcast name query, answered by the name server directly.
        const bool response = fl.step++ == 1;
        done = response;
        const Station& c = st[fl.client];
        const Station& s = st[fl.server];
        Addresses a{};
        a.src_mac = response ? s.mac : c.mac;
        a.dst_mac = response ? c.mac : BROADCAST_MAC;
        a.src4 = response ? s.ip4 : c.ip4;
        a.dst4 = response ? c.ip4 : SUBNET_BROADCAST;
        Packet p(f, a, IPPROTO_UDP_);
        udp_header(f, 137, 137);
        const Station& wanted = st[fl.tag % st.size()];
        f.u16(static_cast<uint16_t>(fl.tag));
        f.u16(response ? 0x8500 : 0x0110);
        f.u16(response ? 0 : 1);
        f.u16(response ? 1 : 0);
        f.u16(0);
        f.u16(0);
        netbios_name(f, wanted.host, 0x20);
        f.u16(0x0020);
        f.u16(1);
        if (response) {
            f.u32(300000);
            f.u16(6);
            f.u16(0);
            f.u32(wanted.ip4);
        }
        return p.finish(6, full(f.length));
    }

    uint32_t nbds(Flow& fl, Frame& f, bool& done) {
        // A browser host announcement to the workgroup's mailslot.
        done = true;
        const Station& s = st[fl.client];
        Addresses a{};
        a.src_mac = s.mac;
        a.dst_mac = BROADCAST_MAC;
        a.src4 = s.ip4;
        a.dst4 = SUBNET_BROADCAST;
        Packet p(f, a, IPPROTO_UDP_);
        udp_header(f, 138, 138);
        f.u8(0x11); // direct group datagram
        f.u8(0x02); // first fragment, no more
        f.u16(static_cast<uint16_t>(fl.tag));
        f.u32(s.ip4);
        f.u16(138);
        const uint32_t dgm_len_at = f.length;
        f.u16(0);
        f.u16(0); // packet offset
        const uint32_t dgm_start = f.length;
        netbios_name(f, s.host, 0x00);
        netbios_name(f, "WORKGROUP", 0x1D);
        // SMB transaction header carrying a mailslot write.
        const uint32_t smb_start = f.length;
        static constexpr uint8_t smb_id[4] = {0xff, 'S', 'M', 'B'};
        f.put(smb_id, 4);
        f.u8(0x25);
        f.zeros(27);
        std::string server = s.host.substr(0, 15);
        for (char& ch : server) {
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        const std::string comment = s.role == Role::client ? "" : "Office " + s.host;
        const uint16_t data_count = static_cast<uint16_t>(32 + comment.size() + 1);
        const std::string_view mailslot("\\MAILSLOT\\BROWSE", 17); // with its terminator
        const uint16_t data_offset = static_cast<uint16_t>(32 + 1 + 34 + 2 + mailslot.size());
        f.u8(17);
        auto le16 = [&](uint16_t v) {
            f.u8(static_cast<uint8_t>(v));
            f.u8(static_cast<uint8_t>(v >> 8));
        };
        le16(0);          // total parameter count
        le16(data_count); // total data count
        le16(0);          // max parameter count
        le16(0);          // max data count
        f.u8(0);          // max setup count
        f.u8(0);
        le16(0);           // flags
        f.zeros(4);        // timeout
        le16(0);           // reserved
        le16(0);           // parameter count
        le16(data_offset); // parameter offset
        le16(data_count);  // data count
        le16(data_offset); // data offset
        f.u8(3);           // setup count
        f.u8(0);
        le16(1); // mailslot write
        le16(1); // priority
        le16(2); // class: unreliable
        le16(static_cast<uint16_t>(mailslot.size() + data_count));
        f.text(mailslot);
        if (f.length - smb_start != data_offset) {
            std::fprintf(stderr, "sample_writer: internal error: browse offset\n");
            std::exit(3);
        }
        f.u8(0x01); // host announcement
        f.u8(static_cast<uint8_t>(fl.tag));
        f.u8(0xC0); // periodicity 720000 ms, little-endian
        f.u8(0xFC);
        f.u8(0x0A);
        f.u8(0x00);
        uint8_t name16[16] = {};
        std::memcpy(name16, server.data(), server.size());
        f.put(name16, 16);
        f.u8(10);
        f.u8(0);
        const uint32_t type = s.role == Role::client ? 0x00011003 : 0x00019003;
        f.u8(static_cast<uint8_t>(type));
        f.u8(static_cast<uint8_t>(type >> 8));
        f.u8(static_cast<uint8_t>(type >> 16));
        f.u8(static_cast<uint8_t>(type >> 24));
        f.u8(15);
        f.u8(1);
        f.u8(0x55);
        f.u8(0xAA);
        f.text(comment);
        f.u8(0);
        f.set_u16(dgm_len_at, static_cast<uint16_t>(f.length - dgm_start));
        return p.finish(6, full(f.length));
    }

    uint32_t icmp_echo(Flow& fl, Frame& f, bool& done) {
        const bool reply = fl.step++ == 1;
        done = reply;
        Packet p(f, addresses(fl, !reply), fl.v6 ? IPPROTO_ICMPV6_ : IPPROTO_ICMP_);
        if (fl.v6) {
            f.u8(reply ? 129 : 128);
        } else {
            f.u8(reply ? 0 : 8);
        }
        f.u8(0);
        f.u16(0);
        f.u16(static_cast<uint16_t>(fl.tag));
        f.u16(static_cast<uint16_t>(fl.tag >> 16) & 0xFF);
        put_filler(f, 56, fl.tag);
        return p.finish(2, full(f.length));
    }

    uint32_t icmp6_nd(Flow& fl, Frame& f, bool& done) {
        // Neighbour solicitation to the solicited-node group, advertisement back.
        const bool advert = fl.step++ == 1;
        done = advert;
        const Station& c = st[fl.client];
        const Station& s = st[fl.server];
        uint8_t group[16] = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xff};
        group[13] = s.ip6[13];
        group[14] = s.ip6[14];
        group[15] = s.ip6[15];
        const uint8_t group_mac[6] = {0x33, 0x33, 0xff, s.ip6[13], s.ip6[14], s.ip6[15]};
        Addresses a{};
        a.v6 = true;
        a.src_mac = advert ? s.mac : c.mac;
        a.dst_mac = advert ? c.mac : group_mac;
        a.src6 = advert ? s.ip6 : c.ip6;
        a.dst6 = advert ? c.ip6 : group;
        Packet p(f, a, IPPROTO_ICMPV6_, 255);
        f.u8(advert ? 136 : 135);
        f.u8(0);
        f.u16(0);
        f.u32(advert ? 0x60000000 : 0);
        f.put(s.ip6, 16);
        f.u8(advert ? 2 : 1);
        f.u8(1);
        f.put(advert ? s.mac : c.mac, 6);
        return p.finish(2, full(f.length));
    }

    uint16_t service_port(Kind k) const {
        switch (k) {
        case Kind::smb:
            return 445;
        case Kind::https:
            return 443;
        case Kind::http:
            return 80;
        case Kind::ssh:
            return 22;
        case Kind::postgres:
            return 5432;
        case Kind::imaps:
            return 993;
        case Kind::smtp:
            return 25;
        default:
            return 0;
        }
    }

    // Request and response sizes for one round of the flow's service.
    uint32_t request_size(const Flow& fl) {
        switch (fl.kind) {
        case Kind::smb:
            return rng.range(100, 180);
        case Kind::https:
            return rng.range(80, 700);
        case Kind::http:
            return 0; // text request
        case Kind::ssh:
            return rng.range(36, 120);
        case Kind::postgres:
            return 0;
        case Kind::imaps:
            return rng.range(40, 160);
        case Kind::smtp:
            return 0;
        default:
            return 64;
        }
    }
    uint32_t response_segments(const Flow& fl) {
        switch (fl.kind) {
        case Kind::smb:
            return rng.chance(0.04) ? rng.heavy(8, 300) : rng.heavy(0.6, 4);
        case Kind::https:
            return rng.chance(0.015) ? rng.heavy(25, 600) : rng.heavy(0.6, 5);
        case Kind::http:
            return rng.heavy(1.2, 60);
        case Kind::ssh:
            return 1;
        case Kind::postgres:
            return rng.heavy(0.6, 12);
        case Kind::imaps:
            return rng.heavy(1, 30);
        case Kind::smtp:
            return 1;
        default:
            return 1;
        }
    }

    // TCP: handshake, request/response rounds with an ACK for every two full segments, close.
    uint32_t tcp(Flow& fl, Frame& f, bool& done) {
        const uint16_t port = service_port(fl.kind);
        auto segment = [&](bool from_client, uint8_t flags, uint32_t payload,
                           auto&& write_payload) {
            Packet p(f, addresses(fl, from_client), IPPROTO_TCP_);
            uint32_t& seq = from_client ? fl.cseq : fl.sseq;
            const uint32_t ack = from_client ? fl.sseq : fl.cseq;
            const bool syn = flags & SYN;
            tcp_header(f, from_client ? fl.cport : port, from_client ? port : fl.cport, seq,
                       (flags & ACK) ? ack : 0, flags, syn, static_cast<uint16_t>(fl.mss));
            const uint32_t before = f.length;
            write_payload(payload);
            const uint32_t written = f.length - before;
            seq += written + ((flags & (SYN | FIN)) ? 1 : 0);
            const uint32_t wire = f.length < MIN_FRAME ? MIN_FRAME : f.length;
            return p.finish(16, full(wire));
        };
        auto none = [](uint32_t) {};
        switch (fl.step) {
        case 0:
            fl.step = 1;
            return segment(true, SYN, 0, none);
        case 1:
            fl.step = 2;
            return segment(false, SYN | ACK, 0, none);
        case 2:
            fl.step = 3;
            return segment(true, ACK, 0, none);
        case 3: { // request
            fl.step = 4;
            ++fl.round;
            fl.segments = response_segments(fl);
            fl.response_started = false;
            fl.sent_since_ack = 0;
            const uint32_t n = request_size(fl);
            return segment(true, PSH | ACK, n, [&](uint32_t size) { request(fl, f, size); });
        }
        case 4: { // response segments, with client ACKs between
            if (fl.sent_since_ack >= 2) {
                fl.sent_since_ack = 0;
                return segment(true, ACK, 0, none);
            }
            --fl.segments;
            ++fl.sent_since_ack;
            const bool last = fl.segments == 0;
            if (last) {
                fl.step = --fl.exchanges > 0 ? 5 : 6;
            }
            return segment(false, last ? PSH | ACK : ACK, 0,
                           [&](uint32_t) { response(fl, f, last); });
        }
        case 5: // the client acknowledges the last segment, then asks again
            fl.step = 3;
            return segment(true, ACK, 0, none);
        case 6:
            fl.step = 7;
            return segment(true, FIN | ACK, 0, none);
        case 7:
            fl.step = 8;
            return segment(false, FIN | ACK, 0, none);
        default:
            done = true;
            return segment(true, ACK, 0, none);
        }
    }

    void request(Flow& fl, Frame& f, uint32_t size) {
        switch (fl.kind) {
        case Kind::https:
        case Kind::imaps:
            tls_record(f, size, fl.tag);
            break;
        case Kind::smb:
            nbss_smb2(f, size, false, fl);
            break;
        case Kind::http: {
            char text[512];
            const int n = std::snprintf(
                text, sizeof text,
                "GET /assets/%08x.js HTTP/1.1\r\nHost: %s\r\nUser-Agent: Mozilla/5.0 (X11; "
                "Linux x86_64)\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n",
                fl.tag + fl.round, WEB_NAMES[fl.tag % std::size(WEB_NAMES)]);
            f.put(text, static_cast<uint32_t>(n));
            break;
        }
        case Kind::postgres: {
            char text[200];
            const int n = std::snprintf(text, sizeof text,
                                        "SELECT id, name, updated FROM orders WHERE id > %u "
                                        "ORDER BY id LIMIT 200",
                                        fl.tag % 100000);
            f.u8('Q');
            f.u32(static_cast<uint32_t>(4 + n + 1));
            f.put(text, static_cast<uint32_t>(n));
            f.u8(0);
            break;
        }
        case Kind::smtp: {
            static constexpr const char* COMMANDS[] = {
                "EHLO mail.corp.example\r\n", "MAIL FROM:<alice@corp.example>\r\n",
                "RCPT TO:<bob@example.org>\r\n", "DATA\r\n", "QUIT\r\n"};
            f.text(COMMANDS[(fl.round - 1) % std::size(COMMANDS)]);
            break;
        }
        default: // ssh and anything opaque
            put_filler(f, size, fl.tag + fl.cseq);
            break;
        }
    }

    void response(Flow& fl, Frame& f, bool last) {
        // Last segments are mostly short: a small reply or the tail of a larger one.
        const uint32_t payload = !last             ? fl.mss
                                 : rng.chance(0.2) ? rng.range(60, fl.mss)
                                                   : rng.range(60, 420);
        switch (fl.kind) {
        case Kind::https:
        case Kind::imaps:
            tls_record(f, payload, fl.sseq);
            break;
        case Kind::smb:
            if (!fl.response_started) {
                nbss_smb2(f, std::max<uint32_t>(payload, 120), true, fl);
            } else {
                // Continuation of a large read: full segments, then what is left.
                const uint32_t n = last ? fl.body_left : std::min(fl.body_left, fl.mss);
                put_filler(f, n, fl.sseq);
                fl.body_left -= n;
            }
            break;
        case Kind::http:
            if (!fl.response_started) {
                // The body spans this and the following segments of the round.
                const uint32_t body = (fl.segments) * fl.mss + 1000;
                char text[256];
                const int n = std::snprintf(text, sizeof text,
                                            "HTTP/1.1 200 OK\r\nContent-Type: "
                                            "application/javascript\r\nContent-Length: %u\r\n"
                                            "Cache-Control: max-age=3600\r\n\r\n",
                                            body);
                f.put(text, static_cast<uint32_t>(n));
                const uint32_t first = std::min<uint32_t>(body, fl.mss - static_cast<uint32_t>(n));
                fill_text(f, first, fl.sseq);
                fl.body_left = body - first;
            } else {
                const uint32_t n = last ? fl.body_left : std::min(fl.body_left, fl.mss);
                fill_text(f, n, fl.sseq);
                fl.body_left -= n;
            }
            break;
        case Kind::postgres:
            if (last) {
                // A data row, then the command tag and ready-for-query.
                pg_data_row(f, payload > 40 ? payload - 40 : 20, fl.sseq);
                static constexpr char tag[] = "SELECT 200";
                f.u8('C');
                f.u32(4 + sizeof tag);
                f.put(tag, sizeof tag);
                f.u8('Z');
                f.u32(5);
                f.u8('I');
            } else {
                pg_data_row(f, fl.mss, fl.sseq);
            }
            break;
        case Kind::smtp: {
            static constexpr const char* REPLIES[] = {
                "250-mx.example.org Hello\r\n250-SIZE 52428800\r\n250 8BITMIME\r\n",
                "250 2.1.0 Ok\r\n", "250 2.1.5 Ok\r\n", "354 End data with <CR><LF>.<CR><LF>\r\n",
                "221 2.0.0 Bye\r\n"};
            f.text(REPLIES[(fl.round - 1) % std::size(REPLIES)]);
            break;
        }
        default:
            put_filler(f, last ? rng.range(36, 400) : payload, fl.sseq);
            break;
        }
        fl.response_started = true;
    }

    static void tls_record(Frame& f, uint32_t size, uint32_t offset) {
        size = std::max<uint32_t>(size, 30);
        f.u8(0x17);
        f.u16(0x0303);
        f.u16(static_cast<uint16_t>(size - 5));
        put_filler(f, size - 5, offset);
    }

    static void fill_text(Frame& f, uint32_t n, uint32_t offset) {
        static constexpr std::string_view js =
            "function render(items){return items.map(function(i){return '<li>'+i.name+'</li>'})"
            ".join('')}\n";
        while (n > 0) {
            const uint32_t start = offset % js.size();
            const uint32_t chunk = std::min<uint32_t>(n, static_cast<uint32_t>(js.size()) - start);
            f.text(js.substr(start, chunk));
            n -= chunk;
            offset += chunk;
        }
    }

    static void pg_data_row(Frame& f, uint32_t size, uint32_t offset) {
        // 'D', length, one column of size - 11 bytes.
        const uint32_t column = size - 11;
        f.u8('D');
        f.u32(size - 1);
        f.u16(1);
        f.u32(column);
        fill_text(f, column, offset);
    }

    // An SMB2 read request or read response in a NetBIOS session message. A large read spans
    // several segments; only the first carries the headers.
    void nbss_smb2(Frame& f, uint32_t size, bool response, Flow& fl) {
        const uint32_t nbss_at = f.length;
        f.u8(0);
        f.u8(0);
        f.u16(0);
        static constexpr uint8_t id[4] = {0xfe, 'S', 'M', 'B'};
        const uint32_t smb_at = f.length;
        f.put(id, 4);
        auto le16 = [&](uint16_t v) {
            f.u8(static_cast<uint8_t>(v));
            f.u8(static_cast<uint8_t>(v >> 8));
        };
        auto le32 = [&](uint32_t v) {
            le16(static_cast<uint16_t>(v));
            le16(static_cast<uint16_t>(v >> 16));
        };
        le16(64);               // structure size
        le16(1);                // credit charge
        le32(0);                // status
        le16(8);                // command: read
        le16(1);                // credits
        le32(response ? 1 : 0); // flags
        le32(0);                // next command
        le32(fl.round);         // message id
        le32(0);
        le32(0xFEFF);          // process id
        le32(fl.tag & 0xFFFF); // tree id
        le32(fl.tag);          // session id
        le32(0x00000400);
        f.zeros(16); // signature
        uint32_t message = 0;
        if (response) {
            // The read's data: the rest of this segment and the following ones of the round, the
            // last of which is shorter.
            const uint32_t here = size - 4 - 64 - 16;
            fl.body_left =
                fl.segments == 0 ? 0 : (fl.segments - 1) * fl.mss + rng.range(60, fl.mss);
            const uint32_t data_length = here + fl.body_left;
            le16(17);
            f.u8(0x50); // data offset from the SMB2 header
            f.u8(0);
            le32(data_length);
            le32(0);
            le32(0);
            put_filler(f, size - (f.length - nbss_at), fl.sseq);
            message = 64 + 16 + data_length;
        } else {
            le16(49);
            f.u8(0x50);
            f.u8(0);
            le32(65536);                               // length
            le32(static_cast<uint32_t>(fl.tag) << 16); // offset (low)
            le32(0);
            le32(static_cast<uint32_t>(fl.tag)); // file id
            le32(0);
            le32(static_cast<uint32_t>(fl.tag >> 3));
            le32(0);
            le32(1); // minimum count
            le32(0); // channel
            le32(0); // remaining bytes
            le16(0);
            le16(0);
            f.u8(0);
            message = f.length - smb_at;
        }
        f.set_u16(nbss_at + 2, static_cast<uint16_t>(message));
        *f.at(nbss_at + 1, 1) = static_cast<uint8_t>(message >> 16);
    }

    // Spanning-tree configuration BPDU from the core switch: 802.3 length, LLC, BPDU.
    uint32_t stp(Frame& f) {
        const Station& sw = st.size() > 1 ? st[1] : st[0];
        f.length = 0;
        f.put(STP_MAC, 6);
        uint8_t port_mac[6];
        std::memcpy(port_mac, sw.mac, 6);
        port_mac[5] = static_cast<uint8_t>(port_mac[5] + 1);
        f.put(port_mac, 6);
        f.u16(38);
        f.u8(0x42);
        f.u8(0x42);
        f.u8(0x03);
        f.u16(0); // protocol
        f.u8(0);  // STP
        f.u8(0);  // configuration
        f.u8(0);  // flags
        f.u16(0x8001);
        f.put(sw.mac, 6);
        f.u32(0); // root path cost
        f.u16(0x8001);
        f.put(sw.mac, 6);
        f.u16(0x8001 + 0); // port
        f.u16(0);
        f.u16(20 * 256);
        f.u16(2 * 256);
        f.u16(15 * 256);
        return Packet::pad(f);
    }

    uint32_t next(Frame& f) {
        if (pool.size() < 6 || (pool.size() < 96 && rng.chance(0.06))) {
            pool.push_back(new_flow());
        }
        const uint32_t i = rng.below(static_cast<uint32_t>(pool.size()));
        bool done = false;
        const uint32_t wire = next_frame(pool[i], f, done);
        if (done) {
            pool[i] = pool.back();
            pool.pop_back();
        }
        return wire;
    }
};

// ---------------------------------------------------------------------------------------------
// Timing: frames per second vary with a slow drift, bursts and quiet stretches; within a second
// frames come in clumps.

std::vector<uint64_t> frames_per_second(uint64_t frames, uint32_t seconds, Random& rng) {
    std::vector<double> w(seconds);
    double level = 1.0;
    uint32_t special_left = 0;
    double special = 1.0;
    for (uint32_t s = 0; s < seconds; ++s) {
        level = std::clamp(level + (rng.unit() - 0.5) * 0.2, 0.5, 1.6);
        if (special_left == 0 && rng.chance(0.04)) {
            if (rng.chance(0.5)) {
                special = 0.05 + 0.15 * rng.unit(); // quiet
                special_left = rng.range(3, 15);
            } else {
                special = 2.5 + 2.5 * rng.unit(); // burst
                special_left = rng.range(2, 8);
            }
        }
        double factor = 1.0;
        if (special_left > 0) {
            factor = special;
            --special_left;
        }
        w[s] = level * factor * (0.85 + 0.3 * rng.unit());
    }
    double total = 0;
    for (double v : w) {
        total += v;
    }
    std::vector<uint64_t> out(seconds);
    double cum = 0;
    uint64_t given = 0;
    for (uint32_t s = 0; s < seconds; ++s) {
        cum += w[s];
        const uint64_t upto =
            s + 1 == seconds ? frames : static_cast<uint64_t>(std::llround(frames * cum / total));
        out[s] = upto - given;
        given = upto;
    }
    return out;
}

// Microsecond offsets for n frames within a second, in order.
void offsets_in_second(uint64_t n, Random& rng, std::vector<uint32_t>& out) {
    out.resize(n);
    std::vector<double> gaps(n + 1);
    double total = 0;
    for (uint64_t i = 0; i <= n; ++i) {
        double g = -std::log(1.0 - rng.unit());
        if (rng.chance(0.7)) {
            g *= 0.05; // frames of a clump
        }
        gaps[i] = g;
        total += g;
    }
    double at = 0;
    for (uint64_t i = 0; i < n; ++i) {
        at += gaps[i];
        out[i] = std::min<uint32_t>(999999, static_cast<uint32_t>(at / total * 1e6));
    }
}

// ---------------------------------------------------------------------------------------------
// Command line.

struct Options {
    uint32_t stations = 40;
    uint64_t frames = 210000;
    uint32_t duration = 300;
    uint64_t seed = 1;
    uint32_t snaplen = MAX_FRAME;
    std::string out;
    bool ethers = false;
    bool list = false;
};

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: sample_writer [--stations N] [--frames N] [--duration SECONDS] "
                 "[--seed S] [--snaplen BYTES] --out FILE\n"
                 "       sample_writer [--stations N] --ethers | --list\n"
                 "Writes a deterministic pcap of a busy office Ethernet segment.\n"
                 "  --stations N      stations on the segment (2..60000, default 40)\n"
                 "  --frames N        frames to write (default 210000)\n"
                 "  --duration S      seconds the capture spans (default 300)\n"
                 "  --seed S          random seed (default 1)\n"
                 "  --snaplen BYTES   bytes stored per frame, 60..1514 (default 1514)\n"
                 "  --ethers          print the names file of the stations and exit\n"
                 "  --list            print every station (address, role, IPv4, name) and exit\n");
}

bool parse_number(const char* option, const char* text, uint64_t lo, uint64_t hi, uint64_t* value) {
    if (text == nullptr) {
        std::fprintf(stderr, "sample_writer: %s needs a value\n", option);
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v < lo || v > hi) {
        std::fprintf(stderr, "sample_writer: %s: '%s' is not a number from %llu to %llu\n", option,
                     text, static_cast<unsigned long long>(lo),
                     static_cast<unsigned long long>(hi));
        return false;
    }
    *value = v;
    return true;
}

// 0 when parsed, 1 for --help, 2 for an error (message printed).
int parse_options(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        uint64_t v = 0;
        if (a == "--help" || a == "-h") {
            return 1;
        } else if (a == "--ethers") {
            o->ethers = true;
        } else if (a == "--list") {
            o->list = true;
        } else if (a == "--out") {
            if (value == nullptr || *value == '\0') {
                std::fprintf(stderr, "sample_writer: --out needs a file name\n");
                return 2;
            }
            o->out = value;
            ++i;
        } else if (a == "--stations") {
            if (!parse_number("--stations", value, 2, 60000, &v)) {
                return 2;
            }
            o->stations = static_cast<uint32_t>(v);
            ++i;
        } else if (a == "--frames") {
            if (!parse_number("--frames", value, 0, 4000000000ull, &v)) {
                return 2;
            }
            o->frames = v;
            ++i;
        } else if (a == "--duration") {
            if (!parse_number("--duration", value, 1, 86400 * 7, &v)) {
                return 2;
            }
            o->duration = static_cast<uint32_t>(v);
            ++i;
        } else if (a == "--seed") {
            if (!parse_number("--seed", value, 0, UINT64_MAX, &v)) {
                return 2;
            }
            o->seed = v;
            ++i;
        } else if (a == "--snaplen") {
            if (!parse_number("--snaplen", value, MIN_FRAME, MAX_FRAME, &v)) {
                return 2;
            }
            o->snaplen = static_cast<uint32_t>(v);
            ++i;
        } else {
            std::fprintf(stderr, "sample_writer: unknown option '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    if (!o->ethers && !o->list && o->out.empty()) {
        std::fprintf(stderr, "sample_writer: --out FILE is required\n");
        usage(stderr);
        return 2;
    }
    return 0;
}

void print_mac(FILE* to, const uint8_t* m) {
    std::fprintf(to, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

void print_stations(const Options& o) {
    const std::vector<Station> st = stations_layout(o.stations);
    if (o.ethers) {
        std::printf("# Local names of the stations in the sample capture (sample_writer "
                    "--stations %u --ethers).\n# Format: Ethernet address, then the name.\n",
                    o.stations);
    }
    for (const Station& s : st) {
        if (o.ethers) {
            if (!s.name.empty()) {
                print_mac(stdout, s.mac);
                std::printf(" %s\n", s.name.c_str());
            }
            continue;
        }
        print_mac(stdout, s.mac);
        std::printf(" %-17s %u.%u.%u.%u %s\n", role_name(s.role), s.ip4 >> 24, (s.ip4 >> 16) & 255,
                    (s.ip4 >> 8) & 255, s.ip4 & 255, s.name.empty() ? "-" : s.name.c_str());
    }
}

int write_capture(const Options& o) {
    const std::string temp = o.out + ".tmp";
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, static_cast<int>(o.snaplen));
    if (dead == nullptr) {
        std::fprintf(stderr, "sample_writer: pcap_open_dead failed\n");
        return 1;
    }
    pcap_dumper_t* dumper = pcap_dump_open(dead, temp.c_str());
    if (dumper == nullptr) {
        std::fprintf(stderr, "sample_writer: cannot write %s: %s\n", temp.c_str(),
                     pcap_geterr(dead));
        pcap_close(dead);
        return 1;
    }

    Generator g(o.stations, o.seed, o.snaplen);
    Random timing(o.seed ^ 0xA5A5A5A5DEADBEEFull);
    const std::vector<uint64_t> per_second = frames_per_second(o.frames, o.duration, timing);
    std::vector<uint32_t> offsets;
    Frame frame;
    for (uint32_t s = 0; s < o.duration; ++s) {
        const uint64_t n = per_second[s];
        offsets_in_second(n, timing, offsets);
        for (uint64_t i = 0; i < n; ++i) {
            // The switch sends a BPDU at the start of every second second.
            const uint32_t wire = (i == 0 && s % 2 == 0) ? g.stp(frame) : g.next(frame);
            pcap_pkthdr h{};
            h.ts.tv_sec = static_cast<time_t>(START_TIME + s);
            h.ts.tv_usec = static_cast<suseconds_t>(offsets[i]);
            h.len = wire;
            h.caplen = std::min(wire, o.snaplen);
            pcap_dump(reinterpret_cast<u_char*>(dumper), &h, frame.bytes);
        }
    }
    const bool write_failed = pcap_dump_flush(dumper) != 0 || std::ferror(pcap_dump_file(dumper));
    pcap_dump_close(dumper);
    pcap_close(dead);
    if (write_failed) {
        std::fprintf(stderr, "sample_writer: cannot write %s: %s\n", temp.c_str(),
                     std::strerror(errno));
        std::remove(temp.c_str());
        return 1;
    }
    if (std::rename(temp.c_str(), o.out.c_str()) != 0) {
        std::fprintf(stderr, "sample_writer: cannot rename %s to %s: %s\n", temp.c_str(),
                     o.out.c_str(), std::strerror(errno));
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    const int rc = parse_options(argc, argv, &o);
    if (rc == 1) {
        usage(stdout);
        return 0;
    }
    if (rc != 0) {
        return 2;
    }
    if (o.ethers || o.list) {
        print_stations(o);
        return 0;
    }
    return write_capture(o);
}
