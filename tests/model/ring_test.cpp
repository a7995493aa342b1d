/*
 * Feeds hand-made Ethernet frames with chosen timestamps into a network and checks the per-second
 * frame and byte figures kept for the network, its nodes and its links. Each frame adds to the
 * figures and enters a ring of recent entries, and its timestamp decides which older entries are
 * taken back, so time moves on only with the frames. SetUp builds a fresh model with one network,
 * and the lookups go from there to the sending node and then to its link. The last test adds
 * protocol paths to a link directly and checks the tree they build.
 */
#include "core/settings.h"
#include "model/ring.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {
class ring : public ::testing::Test {
protected:
    // One test calls this again for each of its cases, so it has to rebuild the whole starting
    // state. The model is reset before the network is created in it.
    void SetUp() override {
        reset_model();
        settings_set_defaults(&g_settings);
        net = net_create("eth0");
        a = ether("00:00:00:00:00:0a");
        b = ether("00:00:00:00:00:0b");
    }
    Node* node_a() { return node_find(net, &a); }
    Node* node_b() { return node_find(net, &b); }
    Link* ab() { return link_find(node_a(), &b); }
    std::vector<uint8_t> frame_ab(uint32_t len = 100) {
        return ether_frame("00:00:00:00:00:0a", "00:00:00:00:00:0b", len);
    }
    Network* net = nullptr;
    NetAddr a{}, b{};
};
} // namespace

TEST_F(ring, an_entry_exactly_one_second_old_stays_counted) {
    feed(net, frame_ab(), 10, 0);
    EXPECT_EQ(net->frames_second, 1u);
    EXPECT_EQ(net->bytes_second, 100u);
    EXPECT_EQ(node_a()->frames_second, 1u);
    EXPECT_EQ(node_a()->bytes_second, 100u);
    EXPECT_EQ(ab()->frames_second, 1u);
    // The per-second figures of a node cover what it sends: b only receives here and stays at 0.
    EXPECT_EQ(node_b()->frames_second, 0u);

    // At 11.000000 the first frame is exactly 1 s old and still counts. One microsecond later it
    // is 1.000001 s old and goes, which leaves 3 - 1 = 2 frames of 100 bytes.
    feed(net, frame_ab(), 11, 0);
    EXPECT_EQ(net->frames_second, 2u);
    feed(net, frame_ab(), 11, 1);
    EXPECT_EQ(net->frames_second, 2u); // the frame at 10.000000 is taken back
    EXPECT_EQ(node_a()->bytes_second, 200u);
    EXPECT_EQ(ab()->frames_second, 2u);
}

TEST_F(ring, time_going_back_more_than_a_second_restarts_the_figures) {
    // The stamps run from 100.0 s to 100.9 s, so the oldest is 0.9 s old and all ten count.
    for (int i = 0; i < 10; ++i) {
        feed(net, frame_ab(), 100, i * 100000);
    }
    EXPECT_EQ(net->frames_second, 10u);
    // Small reorderings count as age 0 and take nothing back.
    feed(net, frame_ab(), 100, 800000);
    // This is 0.95 s behind the newest stamp fed, 100.9 s, so nothing is reset: 10 + 2 = 12.
    feed(net, frame_ab(), 99, 950000);
    EXPECT_EQ(net->frames_second, 12u);
    EXPECT_EQ(ab()->frames_second, 12u);
    // A step back of more than a second (a file replayed again) empties the ring first.
    feed(net, frame_ab(200), 50, 0);
    EXPECT_EQ(net->frames_second, 1u);
    EXPECT_EQ(net->bytes_second, 200u);
    EXPECT_EQ(node_a()->frames_second, 1u);
    EXPECT_EQ(node_a()->bytes_second, 200u);
    EXPECT_EQ(ab()->frames_second, 1u);
    EXPECT_EQ(ring_size(net), 1u);
    // From there the second is counted as usual.
    feed(net, frame_ab(), 50, 500000);
    // At 51.1 s the 200-byte frame from 50.0 s is 1.1 s old and leaves; those at 50.5 s and 51.1 s
    // remain.
    feed(net, frame_ab(), 51, 100000);
    EXPECT_EQ(net->frames_second, 2u);
}

struct AgeCase {
    const char* what;
    Timestamp first, second;
    uint32_t frames_second;
};

TEST_F(ring, ages_are_compared_in_64_bits) {
    // 2^32 µs is 4294.967296 s: a 32-bit age of 4295 s wraps round to 32 704 µs.
    const AgeCase cases[] = {
        {"one second apart stays", {10, 0}, {11, 0}, 2},
        {"just under the 32-bit wrap", {10, 0}, {4304, 967295}, 1},
        {"at the 32-bit wrap", {10, 0}, {4304, 967296}, 1},
        {"4295 s apart", {10, 0}, {4305, 0}, 1},
        {"two wraps and a little", {10, 0}, {8599, 934593}, 1},
    };
    for (const AgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh network the frames of the previous case would still be in the ring.
        SetUp();
        feed(net, frame_ab(), c.first.sec, c.first.usec);
        feed(net, frame_ab(), c.second.sec, c.second.usec);
        // In the last case the frames are 8589.934593 s apart, which is 2 * 2^32 + 1 µs. In 32
        // bits that would look like an age of 1 µs and both frames would stay counted.
        EXPECT_EQ(node_a()->frames_second, c.frames_second);
        EXPECT_EQ(net->frames_second, c.frames_second);
    }
}

TEST_F(ring, counters_hold_until_the_next_frame_and_steady_rate_settles) {
    int64_t t = 0;
    for (int i = 0; i < 3000; ++i) { // 300 frames per second for ten seconds
        // Integer division gives steps of 3333 µs. The frame 300 steps back is 0.9999 s old and
        // still counts, the one 301 steps back is 1.003233 s old and does not.
        t += 1000000 / 300;
        feed(net, frame_ab(60), static_cast<int32_t>(100 + t / 1000000),
             static_cast<int32_t>(t % 1000000));
    }
    EXPECT_GE(net->frames_second, 300u);
    EXPECT_LE(net->frames_second, 301u);
    uint32_t held = net->frames_second;
    // The clock jumps about 90 s past the last frame, yet an update cycle leaves the figure alone:
    // entries are taken back only when a frame arrives.
    current_capture_time = Timestamp{200, 0}; // no frames: nothing expires
    net_update_cycle(net);
    EXPECT_EQ(net->frames_second, held);
}

TEST_F(ring, more_than_five_thousand_frames_in_a_second_stay_exact) {
    // 20000 frames within half a second: the ring grows instead of losing counts.
    for (int i = 0; i < 20000; ++i) {
        feed(net, frame_ab(64), 50, i * 25);
    }
    EXPECT_EQ(net->frames_second, 20000u);
    EXPECT_EQ(ab()->bytes_second, 20000u * 64);
    feed(net, frame_ab(64), 52, 0); // everything older than a second goes back
    EXPECT_EQ(net->frames_second, 1u);
    EXPECT_EQ(node_a()->frames_second, 1u);
    EXPECT_EQ(ab()->bytes_second, 64u);
    EXPECT_EQ(ring_size(net), 1u);
}

namespace {
struct FakeProtocol {
    int id;
};
} // namespace

TEST_F(ring, link_statistics_mirror_the_paths_taken) {
    feed(net, frame_ab(), 1, 0);
    Link* link = ab();
    // Only the addresses of these four objects are used, as distinct keys.
    FakeProtocol R{0}, P{1}, Q{2}, S{3};
    auto p = [](FakeProtocol& f) { return reinterpret_cast<const ProtocolNode*>(&f); };
    const ProtocolNode* rpq[] = {p(R), p(P), p(Q), nullptr};
    const ProtocolNode* rps[] = {p(R), p(P), p(S), nullptr};
    const ProtocolNode* empty[] = {nullptr};
    // Both paths share R and P, so these two are counted for three calls, 100 + 40 + 40 = 180
    // bytes, and the tree forks only below P.
    linkstat_add(link, rpq, 100);
    linkstat_add(link, rps, 40);
    linkstat_add(link, rps, 40);
    // A path without nodes is counted nowhere: the root stays at 3 frames and 180 bytes.
    linkstat_add(link, empty, 999);
    LinkProtocolStat* root = link->protocol_stats;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->protocol, p(R));
    EXPECT_EQ(root->next, nullptr);
    EXPECT_EQ(root->frames, 3u);
    EXPECT_EQ(root->bytes, 180u);
    LinkProtocolStat* mid = root->child;
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->protocol, p(P));
    EXPECT_EQ(mid->frames, 3u);
    ASSERT_NE(mid->child, nullptr);
    EXPECT_EQ(mid->child->protocol, p(Q)); // first seen first
    EXPECT_EQ(mid->child->bytes, 100u);
    ASSERT_NE(mid->child->next, nullptr);
    EXPECT_EQ(mid->child->next->protocol, p(S));
    EXPECT_EQ(mid->child->next->frames, 2u);
    // The search has to go down to the third level and past the first sibling there.
    EXPECT_EQ(linkstat_find(link, p(S)), mid->child->next);
}
