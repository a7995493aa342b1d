// Flow choice and the generator's main loop: who talks to whom, and which flow sends next.
#include "sample/flows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace sample {

// Weights are relative and add up to 616, so dns with 150 gets about 24 percent of the draws. The
// constructor turns them into running sums: arp covers draws 0 to 59, dns 60 to 209, and so on.
// Sums and table are matched by position.
const Weighted FLOW_MIX[20] = {
    {Kind::arp, 60},      {Kind::dns, 150},     {Kind::dns_forward, 30}, {Kind::dhcp, 4},
    {Kind::ntp, 10},      {Kind::snmp, 20},     {Kind::syslog, 25},      {Kind::mdns, 25},
    {Kind::ssdp, 15},     {Kind::nbns, 15},     {Kind::nbds, 6},         {Kind::icmp_echo, 20},
    {Kind::icmp6_nd, 20}, {Kind::smb, 40},      {Kind::https, 90},       {Kind::http, 20},
    {Kind::ssh, 20},      {Kind::postgres, 30}, {Kind::imaps, 10},       {Kind::smtp, 6},
};

// Builds the tables that later draws rely on: station indexes by role, and running sums for
// clients and for flow kinds. The main generator is not drawn from here, so the seed affects
// neither the filler nor the activity weights.
Generator::Generator(uint32_t stations, uint64_t seed, uint32_t snap)
    : st(stations_layout(stations)), rng(seed), snaplen(snap) {
    // A separate generator with a fixed seed keeps the filler bytes the same for every run and
    // leaves the main sequence untouched.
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
        if (r != Role::client && r != Role::phone && r != Role::camera && r != Role::app_server) {
            continue;
        }
        // Activity comes from a hash of the station index, giving a rank from 1 to 1000. Rank 1
        // weighs 100000, rank 10 about 7943 and rank 1000 about 50; phones and cameras get a fifth
        // of that.
        uint64_t mix = i * 0x51ED2701ull + 3;
        const uint32_t rank = static_cast<uint32_t>(splitmix64(mix) % 1000) + 1;
        double w = 100000.0 / std::pow(static_cast<double>(rank), 1.1);
        if (r == Role::phone || r == Role::camera) {
            w *= 0.2;
        }
        // Application servers ignore the rank and get a fixed, moderate weight.
        if (r == Role::app_server) {
            w = 800.0;
        }
        // The floor of 1 makes each sum larger than the one before, so every initiator can be
        // drawn.
        total += std::max<uint32_t>(1, static_cast<uint32_t>(w));
        client_ids.push_back(i);
        client_cdf.push_back(total);
    }
    // pick_client reads client_cdf.back(), so both lists need an entry. One entry with the sum 1
    // makes the draw 0 select it.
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

// Finds the first running sum above x. With weights 100 and 50 the sums are 100 and 150: x = 99
// gives the first client, x = 100 the second. client_ids and client_cdf must therefore stay in
// step.
uint32_t Generator::pick_client() {
    const uint32_t x = rng.below(client_cdf.back());
    const size_t i = std::upper_bound(client_cdf.begin(), client_cdf.end(), x) - client_cdf.begin();
    return client_ids[i];
}

// A role with no stations falls back to station 0, so small segments still get a valid index.
// Callers cannot tell this from a real match, and new_flow sorts out any clash of client and
// server.
uint32_t Generator::pick(Role role) {
    const auto& v = by_role[static_cast<int>(role)];
    if (v.empty()) {
        return 0;
    }
    return v[rng.below(static_cast<uint32_t>(v.size()))];
}

// Draws the role first and the station second, so each role has the same chance however many
// stations hold it.
uint32_t Generator::pick_server() {
    static constexpr Role SERVERS[] = {
        Role::file_server, Role::database, Role::intranet,         Role::nas,
        Role::app_server,  Role::monitor,  Role::domain_controller};
    return pick(SERVERS[rng.below(std::size(SERVERS))]);
}

// Derives the outside peer from the flow's tag, so calling it again for the same flow gives the
// same address. Odd r selects one range and even r the other; the last octet lies between 2 and
// 251, for example 37 for r = 5.
void Generator::set_remote(Flow& fl) {
    const uint32_t r = fl.tag % remote_count;
    fl.outside = true;
    fl.remote4 = (r & 1 ? 0xC6336400u : 0xCB007100u) | (r * 7 % 250 + 2); // doc ranges
    static constexpr uint8_t prefix[8] = {0x20, 0x01, 0x0d, 0xb8, 0xff, 0xff, 0x00, 0x00};
    std::memcpy(fl.remote6, prefix, 8);
    fl.remote6[15] = static_cast<uint8_t>(r + 1);
}

// Chooses kind and client, lets the switch set the server or replace the client, repairs flows
// that would talk to themselves, and fixes IP version, segment size, port and sequence numbers
// last, since these depend on the final endpoints.
Flow Generator::new_flow() {
    Flow fl{};
    fl.tag = static_cast<uint32_t>(rng.next());
    // Stations announce themselves early with an ARP for the gateway, so that every station
    // appears in the capture.
    if (announced < st.size() && rng.chance(0.3)) {
        fl.kind = Kind::arp;
        fl.client = announced++;
        // Station 0 cannot ask for itself and asks for station 1; the remainder turns that into 0
        // when there is a single station, keeping the index in range. The flow returns before any
        // port or sequence number is taken.
        fl.server = fl.client == 0 ? 1 % static_cast<uint32_t>(st.size()) : 0;
        return fl;
    }
    const uint32_t x = rng.below(mix_cdf.back());
    fl.kind = FLOW_MIX[std::upper_bound(mix_cdf.begin(), mix_cdf.end(), x) - mix_cdf.begin()].kind;
    fl.client = pick_client();
    // Refers to the client drawn first. Cases that replace fl.client leave c unchanged, so later
    // code must look the station up again.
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
        static constexpr Role SOURCES[] = {Role::core_switch, Role::gateway,   Role::file_server,
                                           Role::database,    Role::mail,      Role::printer,
                                           Role::nas,         Role::app_server};
        fl.client = pick(SOURCES[rng.below(std::size(SOURCES))]);
        fl.server = pick(Role::monitor);
        break;
    }
    case Kind::mdns:
        if (!c.apple && rng.chance(0.7)) {
            fl.client = pick(Role::printer);
        }
        // Announcements have no single peer, so the server repeats the client; the clash repair
        // below exempts these kinds.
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
        // Also true when no intranet station exists, because pick then returns 0; the flow goes
        // outside in both cases.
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
    // If client 7 also came up as server, the server becomes 0; if the client is 0, the last
    // station serves. Kinds that reach outside get their remote address again, as the server has
    // changed.
    if (fl.client == fl.server && fl.kind != Kind::mdns && fl.kind != Kind::ssdp &&
        fl.kind != Kind::nbds) {
        fl.server = fl.client == 0 ? static_cast<uint32_t>(st.size() - 1) : 0;
        if (fl.kind == Kind::https || fl.kind == Kind::http || fl.kind == Kind::smtp ||
            fl.kind == Kind::dns_forward) {
            set_remote(fl);
        }
    }
    // Relies on the order of Kind: everything from smb onwards runs over TCP, matching the default
    // branch of next_frame. A new kind without TCP has to be declared before smb and given its own
    // case there.
    const bool tcp = fl.kind >= Kind::smb;
    if (tcp || fl.kind == Kind::dns || fl.kind == Kind::icmp_echo) {
        fl.v6 = st[fl.client].v6 && st[fl.server].v6 && rng.chance(0.35);
    }
    if (fl.kind == Kind::icmp6_nd) {
        fl.v6 = true;
    }
    // An IPv6 header is 20 bytes longer than a plain IPv4 one, so the segment shrinks by as much
    // and full frames keep their size.
    fl.mss = fl.v6 ? MSS - 20 : MSS;
    Station& initiator = st[fl.client];
    // Each station hands out ports in turn up to 65000 and then restarts at 49152, so its
    // consecutive flows differ in port.
    fl.cport = initiator.next_port;
    initiator.next_port = initiator.next_port >= 65000 ? 49152 : initiator.next_port + 1;
    fl.cseq = initiator.tcp_seq;
    initiator.tcp_seq += 0x01000193u;
    fl.sseq = fl.tag * 2654435761u;
    return fl;
}

// Swaps source and destination by direction. For outside flows the IP address alone is replaced:
// the MAC stays that of the server station, which thus acts as the next hop. Both address families
// are filled in, and a.v6 says which applies.
Addresses Generator::addresses(const Flow& fl, bool from_client) const {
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

uint32_t Generator::next_frame(Flow& fl, Frame& f, bool& done) {
    // Reset before dispatch, so a flow stays in the pool unless its builder reports the end.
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

uint32_t Generator::next(Frame& f) {
    // Below 6 flows each call adds one, so the pool is not empty when drawn from; from 6 to 95 a
    // new flow joins with a 6 percent chance. Adding comes before pool[i] is passed by reference,
    // as growth could move the elements.
    if (pool.size() < 6 || (pool.size() < 96 && rng.chance(0.06))) {
        pool.push_back(new_flow());
    }
    const uint32_t i = rng.below(static_cast<uint32_t>(pool.size()));
    bool done = false;
    const uint32_t wire = next_frame(pool[i], f, done);
    if (done) {
        // The last flow fills the gap, which avoids shifting the rest; order has no meaning
        // because flows are drawn at random.
        pool[i] = pool.back();
        pool.pop_back();
    }
    return wire;
}

} // namespace sample
