// The frames of each protocol the sample segment carries: ARP, DHCP, DNS, NTP, SNMP, syslog,
// mDNS, SSDP, NetBIOS, ICMP and ICMPv6, spanning tree, and TCP sessions (web, TLS, SSH, SMB,
// databases, mail).
#include "sample/flows.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace sample {

namespace {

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

} // namespace

bool Generator::full(uint32_t wire) const {
    return wire <= snaplen;
}

uint32_t Generator::arp(Flow& fl, Frame& f, bool& done) {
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

uint32_t Generator::dns(Flow& fl, Frame& f, bool& done, bool forward) {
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

uint32_t Generator::dhcp(Flow& fl, Frame& f, bool& done) {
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

uint32_t Generator::ntp(Flow& fl, Frame& f, bool& done) {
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

template <typename F> void Generator::ber(Frame& f, uint8_t tag, F body) {
    f.u8(tag);
    const uint32_t len_at = f.length;
    f.u8(0);
    body();
    const uint32_t n = f.length - len_at - 1;
    *f.at(len_at, 1) = static_cast<uint8_t>(n); // values here stay under 128 bytes
}

uint32_t Generator::snmp(Flow& fl, Frame& f, bool& done) {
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

uint32_t Generator::syslog(Flow& fl, Frame& f, bool& done) {
    done = true;
    Packet p(f, addresses(fl, true), IPPROTO_UDP_);
    udp_header(f, 514, 514);
    char line[256];
    const uint32_t second = fl.tag % 60;
    const int n = std::snprintf(
        line, sizeof line, "<%u>Mar 12 09:%02u:%02u %s %s", fl.tag % 8 + 130, (fl.tag >> 8) % 60,
        second, st[fl.client].host.c_str(), SYSLOG_MESSAGES[fl.tag % std::size(SYSLOG_MESSAGES)]);
    f.put(line, static_cast<uint32_t>(std::min<int>(n, sizeof line - 1)));
    return p.finish(6, full(f.length));
}

uint32_t Generator::mdns(Flow& fl, Frame& f, bool& done) {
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

uint32_t Generator::ssdp(Flow& fl, Frame& f, bool& done) {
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

uint32_t Generator::nbns(Flow& fl, Frame& f, bool& done) {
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

uint32_t Generator::nbds(Flow& fl, Frame& f, bool& done) {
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

uint32_t Generator::icmp_echo(Flow& fl, Frame& f, bool& done) {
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

uint32_t Generator::icmp6_nd(Flow& fl, Frame& f, bool& done) {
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

uint16_t Generator::service_port(Kind k) const {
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

uint32_t Generator::request_size(const Flow& fl) {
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

uint32_t Generator::response_segments(const Flow& fl) {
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

uint32_t Generator::tcp(Flow& fl, Frame& f, bool& done) {
    const uint16_t port = service_port(fl.kind);
    auto segment = [&](bool from_client, uint8_t flags, uint32_t payload, auto&& write_payload) {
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
        return segment(false, last ? PSH | ACK : ACK, 0, [&](uint32_t) { response(fl, f, last); });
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

void Generator::request(Flow& fl, Frame& f, uint32_t size) {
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

void Generator::response(Flow& fl, Frame& f, bool last) {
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
            "250-mx.example.org Hello\r\n250-SIZE 52428800\r\n250 8BITMIME\r\n", "250 2.1.0 Ok\r\n",
            "250 2.1.5 Ok\r\n", "354 End data with <CR><LF>.<CR><LF>\r\n", "221 2.0.0 Bye\r\n"};
        f.text(REPLIES[(fl.round - 1) % std::size(REPLIES)]);
        break;
    }
    default:
        put_filler(f, last ? rng.range(36, 400) : payload, fl.sseq);
        break;
    }
    fl.response_started = true;
}

void Generator::tls_record(Frame& f, uint32_t size, uint32_t offset) {
    size = std::max<uint32_t>(size, 30);
    f.u8(0x17);
    f.u16(0x0303);
    f.u16(static_cast<uint16_t>(size - 5));
    put_filler(f, size - 5, offset);
}

void Generator::fill_text(Frame& f, uint32_t n, uint32_t offset) {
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

void Generator::pg_data_row(Frame& f, uint32_t size, uint32_t offset) {
    // 'D', length, one column of size - 11 bytes.
    const uint32_t column = size - 11;
    f.u8('D');
    f.u32(size - 1);
    f.u16(1);
    f.u32(column);
    fill_text(f, column, offset);
}

void Generator::nbss_smb2(Frame& f, uint32_t size, bool response, Flow& fl) {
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
        fl.body_left = fl.segments == 0 ? 0 : (fl.segments - 1) * fl.mss + rng.range(60, fl.mss);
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

uint32_t Generator::stp(Frame& f) {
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

} // namespace sample
