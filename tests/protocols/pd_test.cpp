// Classification down the protocol tree, the counters, and the connection to frame intake.
#include "model/frame.h"
#include "pdl_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pdl_testing;
using Path = std::vector<std::string>;

// Each case gives the whole path from ROOT down to the last node. Where none of a protocol's tests
// match, the path ends in its OTHER_ child, as ICMP does in OTHER_IP. The two port 80 cases show
// that either port may match.
TEST(pd, example_tree_classifies_web_arp_dns_and_the_rest) {
    ASSERT_NE(parse(EXAMPLE), nullptr);
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        Path path;
    } cases[] = {
        {"to port 80", ip_frame(6, 40000, 80), {"ROOT", "ETHER", "IP", "TCP", "WEB"}},
        {"from port 80", ip_frame(6, 80, 40000), {"ROOT", "ETHER", "IP", "TCP", "WEB"}},
        {"tcp elsewhere", ip_frame(6, 40000, 22), {"ROOT", "ETHER", "IP", "TCP", "OTHER_TCP"}},
        // 53 has bits 0, 2, 4 and 5: port 1 shares bit 0, ports 2 and 8 share none.
        {"udp 53", ip_frame(17, 53, 53), {"ROOT", "ETHER", "IP", "UDP", "DNS"}},
        {"udp mask hit", ip_frame(17, 2, 1), {"ROOT", "ETHER", "IP", "UDP", "DNS"}},
        {"udp mask miss", ip_frame(17, 2, 8), {"ROOT", "ETHER", "IP", "UDP", "OTHER_UDP"}},
        {"icmp", ip_frame(1, 0, 0), {"ROOT", "ETHER", "IP", "OTHER_IP"}},
        {"arp", ether_frame(0x0806), {"ROOT", "ETHER", "ARP"}},
        {"ipv6", ether_frame(0x86DD), {"ROOT", "ETHER", "OTHER_ETHER"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify(c.frame), c.path) << c.what;
    }
}

// Bytes 0 to caplen - 1 are present, and a field matches only if all its bytes are. The EtherType
// takes bytes 12 and 13, the IP protocol byte is 23, and the ports take 34 to 35 and 36 to 37, so
// the path gets longer at caplen 14, 24 and 38.
TEST(pd, fields_beyond_the_captured_bytes_do_not_match) {
    ASSERT_NE(parse(EXAMPLE), nullptr);
    std::vector<uint8_t> web = ip_frame(6, 40000, 80);
    struct Case {
        uint32_t caplen;
        Path path;
    } cases[] = {
        {0, {"ROOT", "OTHER_ROOT"}},               // ETHER's byte at 0 is not there
        {13, {"ROOT", "ETHER", "OTHER_ETHER"}},    // EtherType cut in half
        {14, {"ROOT", "ETHER", "IP", "OTHER_IP"}}, // IP header missing
        {23, {"ROOT", "ETHER", "IP", "OTHER_IP"}}, // protocol byte missing
        {24, {"ROOT", "ETHER", "IP", "TCP", "OTHER_TCP"}},
        {36, {"ROOT", "ETHER", "IP", "TCP", "OTHER_TCP"}}, // source port only: not 80
        {37, {"ROOT", "ETHER", "IP", "TCP", "OTHER_TCP"}}, // second port cut in half
        {38, {"ROOT", "ETHER", "IP", "TCP", "WEB"}},
    };
    for (const Case& c : cases) {
        // A buffer of exactly caplen bytes, so any read beyond it is caught by the sanitizer.
        std::vector<uint8_t> cut(web.begin(), web.begin() + c.caplen);
        // The wire length stays at 60 for every case: the captured length, not the wire length,
        // limits what may be read.
        EXPECT_EQ(names(pd_classify(cut.data(), c.caplen, 60)), c.path) << c.caplen;
    }
}

// The numbers sit at the edge of 32 bits. For NEG, 4294967295 + 1 would wrap to 0, and so would
// 4294967292 + 4 for the second offset of FAR; a bounds check on such a sum would let the field
// pass for any caplen.
TEST(pd, offsets_and_header_lengths_far_outside_the_frame_never_match) {
    ASSERT_NE(parse("protocol ROOT : 0 \"All\" 4294967295 {\n"
                    "  byte : 4294967295 NEG lword : 2147483647,4294967292 FAR\n}\n"
                    "protocol FAR : 0 \"far\" 2147483647 { byte : 2147483647 DEEP }\n"),
              nullptr);
    // All bytes are 0 and FAR asks for 0, so a field wrongly read from inside this buffer could
    // show up as a match.
    std::vector<uint8_t> frame(64, 0);
    for (uint32_t caplen : {0u, 1u, 4u, 64u}) {
        EXPECT_EQ(names(pd_classify(frame.data(), caplen, caplen)), (Path{"ROOT", "OTHER_ROOT"}));
    }
}

TEST(pd, the_second_offset_is_tried_after_the_first_and_counts_once) {
    ASSERT_NE(parse("primitive A : 7 \"a\"\nprimitive B : 9 \"b\"\n"
                    "protocol ROOT : 0 \"All\" 0 { byte : 0,1 A byte : 1,0 B }\n"),
              nullptr);
    // B's test (written last) is tried first, at its first offset 1, then at 0.
    EXPECT_EQ(classify({9, 9}), (Path{"ROOT", "B"}));
    // A would match here too, with 7 at offset 1, but B is tried first and finds its 9 at its
    // second offset.
    EXPECT_EQ(classify({9, 7}), (Path{"ROOT", "B"}));
    EXPECT_EQ(classify({7, 9}), (Path{"ROOT", "B"}));
    EXPECT_EQ(classify({7, 7}), (Path{"ROOT", "A"}));
    EXPECT_EQ(classify({1, 7}), (Path{"ROOT", "A"}));
    // B has 3 frames from {9, 9}, {9, 7} and {7, 9}. The first holds a 9 at both of B's offsets
    // and is still counted once.
    EXPECT_EQ(pd_stat_frames(node_of("B")), 3.0);
    EXPECT_EQ(pd_stat_frames(node_of("A")), 2.0);
    EXPECT_EQ(pd_stat_frames(node_of("ROOT")), 5.0);
}

// Tests are tried from the last written to the first: EMPTY, NOMASK, TOP, WIDE. The word mask
// belongs to the lword after it, so NOMASK is a mask test while TOP compares values.
TEST(pd, range_and_mask_edge_cases) {
    ASSERT_NE(parse("primitive EMPTY : 9,3 \"low above high\"\n"
                    "primitive NOMASK : 0 \"mask 0\"\n"
                    "primitive TOP : 0xFFFFFFFF \"all ones clamp\"\n"
                    "primitive WIDE : 0,4294967295 \"any value\"\n"
                    "protocol ROOT : 0 \"All\" 0 {\n"
                    "  lword : 0 WIDE lword : 0 TOP mask lword : 0 NOMASK byte : 0 EMPTY\n}\n"),
              nullptr);
    // 3, 5 and 9 are the ends and the inside of the reversed range 9,3, which still matches
    // nothing. A mask of 0 shares no bit with any value, so NOMASK cannot match either.
    for (uint8_t b : {0, 3, 5, 9, 255}) {
        Path p = classify({b, b, b, b});
        ASSERT_EQ(p.size(), 2u);
        EXPECT_NE(p[1], "EMPTY");
        EXPECT_NE(p[1], "NOMASK");
    }
    // TOP is written as 0xFFFFFFFF but clamped to 0x7FFFFFFF, so it takes this value, while four
    // bytes of 0xFF miss it and fall through to WIDE.
    EXPECT_EQ(classify({0x7F, 0xFF, 0xFF, 0xFF}), (Path{"ROOT", "TOP"}));
    EXPECT_EQ(classify({0xFF, 0xFF, 0xFF, 0xFF}), (Path{"ROOT", "WIDE"}));
    EXPECT_EQ(classify({0, 0, 0}), (Path{"ROOT", "OTHER_ROOT"})); // lword needs four bytes
}

// ROOT is itself tested, against the value 0. With the range 1 to 5 the descent never begins, so
// the path lacks even OTHER_ROOT and nothing is counted.
TEST(pd, a_root_without_zero_in_its_range_matches_nothing) {
    ASSERT_NE(parse("protocol ROOT : 1,5 \"All\" 0 { byte : 0 X }\n"), nullptr);
    EXPECT_EQ(classify(ether_frame(0x0800)), Path{});
    EXPECT_EQ(pd_stat_frames(protocol_root), 0.0);
    EXPECT_EQ(pd_stat_frames(node_of("OTHER_ROOT")), 0.0);
}

// Classifying without a tree still returns a path that can be read, one with no nodes, and
// installing the classifier is refused.
TEST(pd, no_tree_gives_an_empty_path) {
    pdl_release();
    std::vector<uint8_t> f = ether_frame(0x0800);
    EXPECT_EQ(names(pd_classify(f.data(), uint32_t(f.size()), 60)), Path{});
    EXPECT_FALSE(pd_install());
}

TEST(pd, counters_sum_down_the_path_and_count_wire_lengths) {
    ASSERT_NE(parse(EXAMPLE), nullptr);
    std::vector<std::vector<uint8_t>> frames = {
        ip_frame(6, 1, 80),  ip_frame(6, 80, 2),  ip_frame(6, 5, 6),
        ip_frame(17, 53, 4), ip_frame(17, 2, 8),  ip_frame(1, 0, 0),
        ether_frame(0x0806), ether_frame(0x9000), ether_frame(0x0800, 14)};
    double wire = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Each frame gets its own length, 100 to 108, so that a byte figure tells which frames
        // went into it: WEB has the first two, 100 + 101 = 201.
        uint32_t length = 100 + uint32_t(i);
        pd_classify(frames[i].data(), uint32_t(frames[i].size()), length);
        wire += length;
    }
    EXPECT_EQ(pd_stat_frames(protocol_root), double(frames.size()));
    EXPECT_EQ(pd_stat_bytes(protocol_root), wire);
    EXPECT_EQ(pd_stat_frames(node_of("WEB")), 2.0);
    EXPECT_EQ(pd_stat_bytes(node_of("WEB")), 201.0);
    EXPECT_EQ(pd_stat_frames(node_of("OTHER_IP")), 2.0); // ICMP and the headerless IP frame
    EXPECT_EQ(pd_stat_frames(node_of("OTHER_ETHER")), 1.0);
    // Every protocol with a block counts exactly what its children count.
    std::function<void(const ProtocolNode*)> check = [&](const ProtocolNode* n) {
        if (n->child == nullptr) {
            return;
        }
        double frames_below = 0, bytes_below = 0;
        for (const ProtocolNode* c = n->child; c != nullptr; c = c->next) {
            frames_below += pd_stat_frames(c);
            bytes_below += pd_stat_bytes(c);
            check(c);
        }
        EXPECT_EQ(frames_below, pd_stat_frames(n)) << n->name;
        EXPECT_EQ(bytes_below, pd_stat_bytes(n)) << n->name;
    };
    check(protocol_root);

    // Resetting clears this one node: TCP above it keeps its 3 frames. The sums no longer agree
    // afterwards, so this has to come after the check of the whole tree.
    pd_stat_reset(node_of("WEB")->counters);
    EXPECT_EQ(pd_stat_frames(node_of("WEB")), 0.0);
    EXPECT_EQ(pd_stat_bytes(node_of("WEB")), 0.0);
    EXPECT_EQ(pd_stat_frames(node_of("TCP")), 3.0);
    // Null is accepted: the reset does nothing and both figures read as 0.
    pd_stat_reset(nullptr);
    EXPECT_EQ(pd_stat_frames(nullptr), 0.0);
    EXPECT_EQ(pd_stat_bytes(nullptr), 0.0);
}

TEST(pd, frame_intake_classifies_every_frame_into_the_link_statistics) {
    testing_support::reset_model();
    ASSERT_NE(parse(EXAMPLE), nullptr);
    // Installing makes pd_classify the classifier that frame intake calls, so the tree has to be
    // parsed first.
    ASSERT_TRUE(pd_install());
    EXPECT_EQ(frame_classifier, pd_classify);
    Network* net = net_create("test");
    std::vector<uint8_t> web = ip_frame(6, 40000, 80);
    std::vector<uint8_t> dns = ip_frame(17, 40000, 53);
    // The last argument is the wire length, and it is what gets counted: WEB ends with 1000 + 500
    // = 1500 bytes.
    testing_support::feed(net, web, 10, 0, 1000);
    testing_support::feed(net, dns, 10, 1, 70);
    testing_support::feed(net, web, 10, 2, 500);

    EXPECT_EQ(pd_stat_frames(node_of("WEB")), 2.0);
    EXPECT_EQ(pd_stat_bytes(node_of("WEB")), 1500.0);
    NetAddr src = testing_support::ether("10:11:12:13:14:15");
    NetAddr dst = testing_support::ether("02:02:02:02:02:02");
    Node* a = node_find(net, &src);
    ASSERT_NE(a, nullptr);
    Link* link = link_find(a, &dst);
    ASSERT_NE(link, nullptr);
    // ROOT > ETHER > IP > {TCP > WEB, UDP > DNS} in the order first seen.
    const LinkProtocolStat* s = link->protocol_stats;
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->protocol->name, "ROOT");
    EXPECT_EQ(s->frames.get(), 3u);
    // Two steps down from ROOT, through ETHER to IP. TCP comes first below it because the web
    // frame was fed before the DNS frame.
    const LinkProtocolStat* ip = s->child->child;
    ASSERT_NE(ip, nullptr);
    EXPECT_STREQ(ip->protocol->name, "IP");
    EXPECT_STREQ(ip->child->protocol->name, "TCP");
    EXPECT_STREQ(ip->child->child->protocol->name, "WEB");
    EXPECT_EQ(ip->child->child->bytes.get(), 1500u);
    EXPECT_STREQ(ip->child->next->protocol->name, "UDP");
    EXPECT_STREQ(ip->child->next->child->protocol->name, "DNS");

    pdl_release();
    // Releasing the tree also removes the classifier, so later frames are not classified against a
    // tree that is gone.
    EXPECT_EQ(frame_classifier, nullptr);
}
