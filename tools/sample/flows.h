// Flows of the sample segment: each yields a short sequence of frames; many run at once and
// their frames interleave. The generator picks the stations of each flow and builds its frames
// (the protocols' frame builders are in protocols.cpp).
#pragma once

#include "sample/packet.h"
#include "sample/random.h"
#include "sample/stations.h"

#include <vector>

namespace sample {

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

extern const Weighted FLOW_MIX[20];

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

    Generator(uint32_t stations, uint64_t seed, uint32_t snap);

    uint32_t pick_client();

    // A station of the role, or the gateway when the segment has none.
    uint32_t pick(Role role);

    uint32_t pick_server();

    void set_remote(Flow& fl);

    Flow new_flow();

    Addresses addresses(const Flow& fl, bool from_client) const;

    // Builds the flow's next frame into f; returns its wire length and sets done when the flow
    // has no more frames.
    uint32_t next_frame(Flow& fl, Frame& f, bool& done);

    bool full(uint32_t wire) const;

    uint32_t arp(Flow& fl, Frame& f, bool& done);

    uint32_t dns(Flow& fl, Frame& f, bool& done, bool forward);

    uint32_t dhcp(Flow& fl, Frame& f, bool& done);

    uint32_t ntp(Flow& fl, Frame& f, bool& done);

    // A BER tag, length and the value written by body().
    template <typename F> void ber(Frame& f, uint8_t tag, F body);

    uint32_t snmp(Flow& fl, Frame& f, bool& done);

    uint32_t syslog(Flow& fl, Frame& f, bool& done);

    uint32_t mdns(Flow& fl, Frame& f, bool& done);

    uint32_t ssdp(Flow& fl, Frame& f, bool& done);

    uint32_t nbns(Flow& fl, Frame& f, bool& done);

    uint32_t nbds(Flow& fl, Frame& f, bool& done);

    uint32_t icmp_echo(Flow& fl, Frame& f, bool& done);

    uint32_t icmp6_nd(Flow& fl, Frame& f, bool& done);

    uint16_t service_port(Kind k) const;

    // Request and response sizes for one round of the flow's service.
    uint32_t request_size(const Flow& fl);
    uint32_t response_segments(const Flow& fl);

    // TCP: handshake, request/response rounds with an ACK for every two full segments, close.
    uint32_t tcp(Flow& fl, Frame& f, bool& done);

    void request(Flow& fl, Frame& f, uint32_t size);

    void response(Flow& fl, Frame& f, bool last);

    static void tls_record(Frame& f, uint32_t size, uint32_t offset);

    static void fill_text(Frame& f, uint32_t n, uint32_t offset);

    static void pg_data_row(Frame& f, uint32_t size, uint32_t offset);

    // An SMB2 read request or read response in a NetBIOS session message. A large read spans
    // several segments; only the first carries the headers.
    void nbss_smb2(Frame& f, uint32_t size, bool response, Flow& fl);

    // Spanning-tree configuration BPDU from the core switch: 802.3 length, LLC, BPDU.
    uint32_t stp(Frame& f);

    uint32_t next(Frame& f);
};

} // namespace sample
