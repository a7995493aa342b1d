// The shipped protocol.pdl: it parses, names what users look for, and stays within 54 bytes.
#include "pdl_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

using namespace pdl_testing;
using Path = std::vector<std::string>;

namespace {

// The copy in the source tree, reached through a path set at build time, so the tests do not
// depend on the working directory.
const std::string SHIPPED = std::string(TRIVALON_SOURCE_DIR) + "/data/protocol.pdl";

// Parses the shipped file anew for each test. If that fails, the ASSERT in SetUp makes the
// framework skip the test body, which is why the tests use protocol_root without a check.
class shipped : public testing::Test {
protected:
    void SetUp() override {
        pdl_release();
        ASSERT_NE(pdl_parse(SHIPPED.c_str()), nullptr);
    }
};

// An 802.3 frame with an LLC header of the given DSAP (and SNAP protocol id).
std::vector<uint8_t> llc_frame(uint8_t dsap, uint32_t snap_pid = 0) {
    // In an 802.3 frame the type field holds the payload length, here 60 - 14 = 46. The LLC header
    // takes bytes 14 to 16 and the zero SNAP organisation code bytes 17 to 19, which puts the
    // protocol id at 20.
    std::vector<uint8_t> f = ether_frame(60 - 14, 60);
    f[14] = dsap;
    f[15] = dsap;
    f[16] = 3;
    put16(&f, 20, snap_pid);
    return f;
}

// The tag moves everything behind it by four bytes: VLAN id 5 at 14, the inner type at 16 and the
// IP header at 18, so its protocol byte is at 18 + 9 = 27.
std::vector<uint8_t> vlan_frame(uint32_t inner_type, uint8_t proto) {
    std::vector<uint8_t> f = ether_frame(0x8100, 64);
    put16(&f, 14, 5);
    put16(&f, 16, inner_type);
    f[18 + 9] = proto;
    return f;
}

std::vector<uint8_t> ipv6_frame(uint8_t next_header) {
    // 74 bytes are 14 of Ethernet, 40 of IPv6 and 20 more for a TCP header. The next-header byte
    // is at 14 + 6 = 20.
    std::vector<uint8_t> f = ether_frame(0x86DD, 74);
    f[14] = 0x60;
    f[20] = next_header;
    return f;
}

} // namespace

TEST_F(shipped, the_run_directory_holds_the_same_file) {
    EXPECT_EQ(testing_support::read_file(testing_support::run_dir() + "/protocol.pdl"),
              testing_support::read_file(SHIPPED));
}

TEST_F(shipped, names_the_common_protocols_with_descriptions_in_the_tree) {
    std::set<const ProtocolNode*> in_tree;
    std::function<void(const ProtocolNode*)> walk = [&](const ProtocolNode* n) {
        for (; n != nullptr; n = n->next) {
            in_tree.insert(n);
            // A name that is tested but never declared has an empty description, so this also
            // finds tests whose declaration was forgotten.
            EXPECT_STRNE(n->description, "") << n->name;
            walk(n->child);
        }
    };
    walk(protocol_root);
    for (const char* name :
         {"ROOT",      "ETHER",      "IP",    "ARP",     "RARP",       "IPV6",        "VLAN",
          "LLDP",      "LLC",        "STP",   "NETBIOS", "IPX",        "ICMP",        "IGMP",
          "TCP",       "UDP",        "GRE",   "ESP",     "OSPF",       "TCP6",        "UDP6",
          "ICMP6",     "WEB",        "TLS",   "SSH",     "TELNET",     "SMTP",        "DNS",
          "DHCP",      "NTP",        "SNMP",  "SMB",     "NETBIOS_NS", "NETBIOS_SSN", "LDAP",
          "MYSQL",     "POSTGRESQL", "MSSQL", "SYSLOG",  "MDNS",       "SSDP",        "QUIC",
          "OTHER_TCP", "OTHER_ETHER"}) {
        const ProtocolNode* n = node_of(name);
        ASSERT_NE(n, nullptr) << name;
        // Being found by name is not enough, as a primitive can be declared without any block
        // testing it.
        EXPECT_TRUE(in_tree.count(n)) << name;
    }
}

TEST_F(shipped, every_test_reads_within_the_default_snapshot_length) {
    // The block of a protocol is tested at its base; a child's base adds the parent's header.
    std::function<void(const ProtocolNode*, int64_t)> walk = [&](const ProtocolNode* parent,
                                                                 int64_t base) {
        for (const ProtocolNode* c = parent->child; c != nullptr; c = c->next) {
            // The flags also hold the mask bit, which must be stripped before the rest counts as
            // bytes.
            int64_t width = c->test_flags & PD_WIDTH_BITS;
            // With header lengths of 14 for Ethernet and 20 for IP, the block of TCP has base 34.
            // A word at 0,2 then ends at 34 + 2 + 2 = 38, within the 54 bytes.
            int64_t end = base + std::max(c->offset, c->second_offset) + width;
            EXPECT_LE(end, 54) << c->name;
            walk(c, base + parent->header_length);
        }
    };
    walk(protocol_root, protocol_root->header_length);
}

TEST_F(shipped, classifies_typical_frames) {
    // ip_frame writes its two ports at 34 and 36 whatever the protocol. For ICMP the first is type
    // and code, so 0x0800 means type 8, code 0, an echo request. The "http reply" case has its
    // known port on the source side, so both offsets must be tested.
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        Path path;
    } cases[] = {
        {"https", ip_frame(6, 51000, 443), {"ROOT", "ETHER", "IP", "TCP", "TLS"}},
        {"http reply", ip_frame(6, 80, 51000), {"ROOT", "ETHER", "IP", "TCP", "WEB"}},
        {"ssh", ip_frame(6, 22, 60000), {"ROOT", "ETHER", "IP", "TCP", "SSH"}},
        {"low port wins", ip_frame(6, 9042, 443), {"ROOT", "ETHER", "IP", "TCP", "TLS"}},
        {"tcp other", ip_frame(6, 50000, 50001), {"ROOT", "ETHER", "IP", "TCP", "OTHER_TCP"}},
        {"dns", ip_frame(17, 40000, 53), {"ROOT", "ETHER", "IP", "UDP", "DNS"}},
        {"dhcp", ip_frame(17, 68, 67), {"ROOT", "ETHER", "IP", "UDP", "DHCP"}},
        {"mdns", ip_frame(17, 5353, 5353), {"ROOT", "ETHER", "IP", "UDP", "MDNS"}},
        {"quic", ip_frame(17, 443, 50000), {"ROOT", "ETHER", "IP", "UDP", "QUIC"}},
        {"icmp echo", ip_frame(1, 0x0800, 0), {"ROOT", "ETHER", "IP", "ICMP", "ICMP_ECHO"}},
        {"ospf", ip_frame(89, 0, 0), {"ROOT", "ETHER", "IP", "OSPF"}},
        {"arp", ether_frame(0x0806), {"ROOT", "ETHER", "ARP", "OTHER_ARP"}},
        {"lldp", ether_frame(0x88CC), {"ROOT", "ETHER", "LLDP"}},
        {"stp", llc_frame(0x42), {"ROOT", "ETHER", "LLC", "STP"}},
        {"cdp", llc_frame(0xAA, 0x2000), {"ROOT", "ETHER", "LLC", "SNAP", "CDP"}},
        {"vlan tcp", vlan_frame(0x0800, 6), {"ROOT", "ETHER", "VLAN", "VLAN_IP", "VLAN_TCP"}},
        {"vlan arp", vlan_frame(0x0806, 0), {"ROOT", "ETHER", "VLAN", "VLAN_ARP"}},
        {"ipv6 tcp", ipv6_frame(6), {"ROOT", "ETHER", "IPV6", "TCP6"}},
        {"icmpv6", ipv6_frame(58), {"ROOT", "ETHER", "IPV6", "ICMP6"}},
        {"unknown type", ether_frame(0x1234), {"ROOT", "ETHER", "OTHER_ETHER"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify(c.frame), c.path) << c.what;
    }
    std::vector<uint8_t> request = ether_frame(0x0806);
    // The ARP operation is at 14 + 6 = 20, and 1 is a request. The "arp" case above leaves it zero
    // and so ends in OTHER_ARP.
    put16(&request, 20, 1);
    EXPECT_EQ(classify(request), (Path{"ROOT", "ETHER", "ARP", "ARP_REQUEST"}));
}
