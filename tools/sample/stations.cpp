// Station layout: fixed roles first, then a repeating mix; vendor prefixes from real IEEE
// assignments, addresses and names derived from the station's number only.
#include "sample/stations.h"

#include "sample/random.h"

#include <cstring>
#include <iterator>
#include <set>

namespace sample {

namespace {

// Turns a station count into a full list of stations in one pass, with no random state carried
// between them. Each index gives a role and one 64-bit hash; the role picks a vendor table, and
// the hash picks the prefix, the address suffix and several traits. The IPv6 addresses and the
// Apple flag are derived from the finished MAC, so that has to be settled first. The set of used
// MACs and the per-role counters depend only on earlier stations, so raising the count appends
// stations and leaves the existing ones unchanged.
struct Vendor {
    uint8_t prefix[3];
};

// Real IEEE assignments (ieee-data oui.txt).
constexpr Vendor CISCO[] = {{0x00, 0x1E, 0xF7}, {0x00, 0x25, 0xB5}, {0x58, 0x97, 0xBD}};
// Shared by the roles without a table of their own, from domain controller to app server. Entries
// are picked by hash modulo table size, so adding or removing one changes the MACs of these
// stations and outdates names files already made.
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

// Compares only the three prefix bytes. No other vendor table holds these prefixes, so the result
// is true for clients only.
bool is_apple(const uint8_t* mac) {
    // Refers to CLIENT by position: reordering that table or inserting before index 10 means
    // updating these indices too.
    static constexpr Vendor APPLE[] = {CLIENT[6], CLIENT[7], CLIENT[8], CLIENT[9]};
    for (const Vendor& v : APPLE) {
        if (std::memcmp(mac, v.prefix, 3) == 0) {
            return true;
        }
    }
    return false;
}

constexpr const char* FIRST_NAMES[] = {
    "alice",  "bob",    "carol",   "dave",   "erin",   "frank", "grace", "heidi",  "ivan",  "judy",
    "karl",   "laura",  "mallory", "nina",   "oscar",  "peggy", "quinn", "rupert", "sybil", "trent",
    "ursula", "victor", "wendy",   "xavier", "yvonne", "zach",  "anna",  "ben",    "clara", "dan",
    "eva",    "fred",   "gina",    "hugo",   "iris",   "jack",  "kim",   "leo",    "maria", "nick",
    "olga",   "paul",   "rita",    "sam",    "tina",   "uwe",   "vera",  "walt",   "yusuf", "zoe",
};

// Takes a zero-based n and leaves the first name bare: "mail" for 0, "mail-2" for 1.
std::string numbered(const char* base, uint32_t n) {
    return n == 0 ? std::string(base) : std::string(base) + "-" + std::to_string(n + 1);
}

} // namespace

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
    // Reached only for a value outside the enumerators, as the switch covers each of them.
    return "?";
}

bool is_server(Role r) {
    // Relies on the declaration order of Role: everything up to app_server counts, including the
    // gateway and the NAS, and the switch is taken out by hand. A new role must be placed in the
    // enum with this in mind.
    return r <= Role::app_server && r != Role::core_switch;
}

// The same station count always gives the same stations; the seed plays no part.
std::vector<Station> stations_layout(uint32_t count) {
    // A count below 11 simply cuts this list short, so the order decides which roles a small
    // segment has.
    static constexpr Role FIXED[] = {
        Role::gateway,  Role::core_switch, Role::domain_controller, Role::file_server,
        Role::database, Role::mail,        Role::printer,           Role::intranet,
        Role::nas,      Role::monitor,     Role::printer,
    };
    std::vector<Station> out(count);
    std::set<uint64_t> used;
    // Sized by the last enumerator; a role added after client would index past the end.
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
        // splitmix64 advances its argument through a reference, hence the named variable.
        uint64_t mix = 0x7472697661ull * (i + 1);
        const uint64_t r = splitmix64(mix);
        const Vendor* vendor = nullptr;
        switch (s.role) {
        case Role::gateway:
        case Role::core_switch:
            // Uses the index instead of the hash, so gateway and switch get different prefixes.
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
        // Bits 16 to 39 of the hash become the lower three bytes of the MAC.
        uint64_t suffix = (r >> 16) & 0xFFFFFF;
        uint64_t key = 0;
        // Probes upward until the MAC is unused, wrapping within 24 bits so that the prefix is
        // never altered. It ends as long as the prefix has a free suffix among its 16,777,216.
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

        // 10.20.0.0/16: the gateway is .0.1, the rest count up from .0.2; past the 62 500 hosts
        // the /16 takes at 250 a row, 10.21.0.0/16 and on.
        const uint32_t host = i == 0 ? 1 : i + 1;
        const uint32_t block = host / 62500, in_block = host % 62500;
        s.ip4 =
            (10u << 24) | ((20u + block) << 16) | ((in_block / 250) << 8) | (in_block % 250 + 1);
        if (i == 0) {
            s.ip4 = (10u << 24) | (20u << 16) | 1;
        }
        // IPv6 on servers, Apple machines and about half the other clients.
        s.v6 = is_server(s.role) || s.apple || (s.role == Role::client && (r & 1));
        static constexpr uint8_t global[8] = {0x20, 0x01, 0x0d, 0xb8, 0x00, 0x20, 0x00, 0x01};
        std::memcpy(s.ip6, global, 8);
        s.ll6[0] = 0xfe;
        s.ll6[1] = 0x80;
        // Modified EUI-64: the universal/local bit is flipped and ff:fe goes in the middle, so
        // 00:1E:F7 begins the interface identifier as 02:1e:f7:ff:fe. Unique MACs therefore give
        // unique IPv6 addresses.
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
            // Cycles through six numbers, then adds a round: n = 5 gives "printer-6f", n = 6 gives
            // "printer-1f-2".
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
            // After all 50 first names are used, the round number keeps names distinct whatever
            // the machine kind: k = 50 is alice again, with a 2 at the end.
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
        // Clients have set host already; other stations reuse their local name, and phones, which
        // have none, become "phone-1" and so on.
        if (s.host.empty()) {
            s.host = s.name.empty() ? "phone-" + std::to_string(n + 1) : s.name;
        }
        s.tcp_seq = static_cast<uint32_t>(r >> 32);
    }
    return out;
}

} // namespace sample
