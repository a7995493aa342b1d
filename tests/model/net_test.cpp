/*
 * Feeds hand-made Ethernet frames into networks and checks the nodes, links, flags, averages and
 * ranking that result. A frame creates or updates its two stations and the link from sender to
 * receiver, while timeouts are judged against the global capture time and settings. Ageing is
 * deferred, so a test first sets the capture time, then runs the update cycle and settles before
 * it reads a flag or an average. One long random run compares this deferred ageing with a simple
 * reference that visits every record in every cycle.
 */
#include "core/settings.h"
#include "model/frame.h"
#include "model/net.h"
#include "model/netif.h"
#include "model/topn.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace testing_support;

namespace {
class model : public ::testing::Test {
protected:
    // The model and the settings are global, so both are put back before each test; a timeout
    // changed by one test would otherwise reach the next.
    void SetUp() override {
        reset_model();
        settings_set_defaults(&g_settings);
        net = net_create("eth0");
        net_set_current(net);
    }
    Network* net = nullptr;
};

// Returns the addresses in list order, without sorting, so that a test can check the order the
// list itself keeps.
std::vector<std::string> node_order(Network* n) {
    std::vector<std::string> out;
    list_each(n->node_list,
              [&](void* d) { out.emplace_back(static_cast<Node*>(d)->address_text); });
    return out;
}
} // namespace

TEST_F(model, a_frame_makes_both_nodes_and_one_directed_link) {
    feed(net, ether_frame("00:00:00:00:00:0a", "00:00:00:00:00:0b", 100), 10, 0);
    NetAddr a = ether("00:00:00:00:00:0a");
    NetAddr b = ether("00:00:00:00:00:0b");
    Node* na = node_find(net, &a);
    Node* nb = node_find(net, &b);
    ASSERT_NE(na, nullptr);
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(net->node_count, 2);
    EXPECT_NE(link_find(na, &b), nullptr);
    // The link is stored with its sender only. Traffic in the other direction needs a frame of its
    // own, which follows below.
    EXPECT_EQ(link_find(nb, &a), nullptr);
    EXPECT_EQ(na->frames_total, 1u);
    EXPECT_EQ(na->bytes_total, 100u);
    EXPECT_EQ(nb->frames_total, 0u); // a node counts what it sends
    // The receiver has sent nothing, yet being addressed is enough to make it active.
    EXPECT_EQ(nb->active, 1);

    feed(net, ether_frame("00:00:00:00:00:0b", "00:00:00:00:00:0a", 60), 10, 1);
    Link* back = link_find(nb, &a);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->source, nb);
    EXPECT_EQ(nb->links->count, 1);
}

TEST_F(model, node_list_stays_in_ascending_address_order) {
    // The first station starts the list. The next frame then adds one node at the head and another
    // between the two, so both kinds of insertion are covered.
    feed(net, ether_frame("08:00:2B:00:00:02", "08:00:2B:00:00:02", 60), 1, 0);
    feed(net, ether_frame("00:00:0C:00:00:01", "08:00:2B:00:00:01", 60), 1, 1);
    EXPECT_EQ(node_order(net), (std::vector<std::string>{"00:00:0C:00:00:01", "08:00:2B:00:00:01",
                                                         "08:00:2B:00:00:02"}));
    // A frame to itself makes one node and a link to itself.
    NetAddr self = ether("08:00:2B:00:00:02");
    EXPECT_NE(link_find(node_find(net, &self), &self), nullptr);
}

TEST_F(model, many_stations_in_random_order_are_listed_ascending) {
    // Addresses that share leading bytes and differ in the first, in a shuffled order, so that
    // new nodes land at the head, the tail and between neighbours.
    std::vector<std::string> addresses;
    for (int i = 0; i < 3000; ++i) {
        char text[18];
        // The pair i % 13 and i / 13 identifies i, so all 3000 addresses differ, and i / 13
        // reaches at most 230, which fits in two digits. Seventeen characters and the terminator
        // fill the buffer exactly.
        std::snprintf(text, sizeof text, "%02X:00:5E:%02X:%02X:01", (i * 7) % 256, i % 13, i / 13);
        addresses.emplace_back(text);
    }
    std::vector<std::string> shuffled = addresses;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (size_t i = 0; i < shuffled.size(); ++i) {
        // Each station sends to itself, so one frame adds exactly one node and the shuffled order
        // is the order of insertion.
        feed(net, ether_frame(shuffled[i].c_str(), shuffled[i].c_str(), 60), 1,
             static_cast<int32_t>(i));
    }
    // Sorting as text gives the numeric order here, because the digits have a fixed width and
    // upper-case letters follow 0 to 9 in ASCII.
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(node_order(net), addresses);
    EXPECT_EQ(net->node_list->count, 3000);
    // An append at the end must also move the tail pointer, which a walk from the head would not
    // reveal.
    EXPECT_EQ(static_cast<Node*>(net->node_list->tail->data)->address_text, addresses.back());
}

TEST_F(model, frames_shorter_than_the_addresses_are_not_counted) {
    // Two addresses take 12 bytes; this frame stops one short.
    std::vector<uint8_t> runt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    feed(net, runt, 1, 0);
    EXPECT_EQ(net->node_count, 0);
    EXPECT_EQ(net->frames_second, 0u);
}

TEST_F(model, node_timeout_boundary_is_exclusive) {
    g_settings.node_timeout = 10;
    // The link timeout is the shorter one, so at both times tested the link has run out and cannot
    // keep the node active.
    g_settings.link_timeout = 5;
    feed(net, ether_frame("00:00:00:00:00:01", "00:00:00:00:00:02", 60), 100, 0);
    NetAddr a = ether("00:00:00:00:00:01");
    Node* n = node_find(net, &a);
    struct Case {
        Timestamp now;
        int32_t active;
    } cases[] = {{{109, 999000}, 1}, {{110, 0}, 0}};
    for (const Case& c : cases) {
        current_capture_time = c.now;
        net_update_cycle(net);
        // The update cycle may leave ageing pending, so the flag is read only after settling.
        net_age_settle(net);
        EXPECT_EQ(n->active, c.active) << c.now.sec << "." << c.now.usec;
    }
}

TEST_F(model, receive_only_station_lives_as_long_as_a_link_into_it) {
    g_settings.node_timeout = 2;
    g_settings.link_timeout = 5;
    feed(net, ether_frame("00:00:00:00:00:01", "00:00:00:00:00:02", 60), 100, 0);
    NetAddr a = ether("00:00:00:00:00:01");
    NetAddr b = ether("00:00:00:00:00:02");
    Node* sender = node_find(net, &a);
    Node* receiver = node_find(net, &b);
    Link* link = link_find(sender, &b);
    current_capture_time = Timestamp{104, 0}; // past the node timeout, within the link timeout
    net_update_cycle(net);
    net_age_settle(net);
    // The link is 4 s old, within its 5 s, and holds both its ends active although each is past
    // the node timeout of 2 s.
    EXPECT_EQ(receiver->active, 1);
    EXPECT_EQ(sender->active, 1);
    EXPECT_EQ(link->active, 1);
    // At exactly 5 s the link expires, and with it the last thing that kept the two stations
    // active.
    current_capture_time = Timestamp{105, 0};
    net_update_cycle(net);
    net_age_settle(net);
    EXPECT_EQ(receiver->active, 0);
    EXPECT_EQ(sender->active, 0);
    EXPECT_EQ(link->active, 0);
}

TEST_F(model, rate_average_divides_by_ten) {
    RateAverage r{};
    rate_average_add(&r, 100);
    // The divisor is ten from the first sample on, so a new record's average starts low: 100 / 10
    // = 10. Ten samples of 100 fill the window, and the following 0 pushes one of them out: 900 /
    // 10 = 90.
    EXPECT_DOUBLE_EQ(r.average, 10.0);
    for (int i = 0; i < 9; ++i) {
        rate_average_add(&r, 100);
    }
    EXPECT_DOUBLE_EQ(r.average, 100.0);
    rate_average_add(&r, 0);
    EXPECT_DOUBLE_EQ(r.average, 90.0);
}

TEST_F(model, switching_networks_keeps_each_networks_records) {
    feed(net, ether_frame("00:00:00:00:00:01", "00:00:00:00:00:02", 60), 1, 0);
    Network* other = net_create("eth1");
    net_set_current(other);
    feed(other, ether_frame("00:00:00:00:00:03", "00:00:00:00:00:04", 60), 2, 0);
    net_set_current(net);
    EXPECT_EQ(net_current(), net);
    EXPECT_EQ(net->node_count, 2);
    EXPECT_EQ(other->node_count, 2);
    EXPECT_EQ(net_find("eth1"), other);
    EXPECT_EQ(net_find("eth2"), nullptr);
    // A null name finds nothing, and a null network leaves the current one in place.
    EXPECT_EQ(net_find(nullptr), nullptr);
    net_set_current(nullptr);
    EXPECT_EQ(net_current(), net);
}

TEST(load, arithmetic_is_the_share_of_ten_megabits) {
    // A frame adds 192 bits to its bytes: (100 * 192 + 100000 * 8) / 100000 = 8.192, cut to 8. The
    // single frame below gives 672 / 100000, cut to 0.
    EXPECT_EQ(netif_load(100, 100000), 8u);
    EXPECT_EQ(netif_load(1, 60), 0u);
    // Gigabit of minimum-size frames: no 32-bit wrap.
    EXPECT_EQ(netif_load(1488095, 1488095ull * 60), (1488095ull * 192 + 1488095ull * 480) / 100000);
}

// Ageing defers its sampling and settles only records that can change; wherever it is settled it
// must give exactly what a pass over every record in every cycle gives. The reference below is
// that plain full pass.
namespace {
// Holds averages and flags in the order of the walk. The doubles are compared exactly, so deferred
// sampling has to reproduce the reference to the last bit.
struct Snapshot {
    std::vector<double> rates;
    std::vector<int32_t> flags;
    bool operator==(const Snapshot&) const = default;
};

// Reads the stored values as they are and settles nothing; a network with deferred ageing must be
// settled first. Two networks compare equal only if their nodes and links are visited in the same
// order.
Snapshot snapshot(Network* n) {
    Snapshot s;
    list_each(n->node_list, [&](void* d) {
        auto* node = static_cast<Node*>(d);
        s.rates.push_back(node->frame_rate.average);
        s.rates.push_back(node->byte_rate.average);
        s.flags.push_back(node->active);
        hashtable_each(node->links, [&](void*, void* v) {
            auto* l = static_cast<Link*>(v);
            s.rates.push_back(l->frame_rate.average);
            s.rates.push_back(l->byte_rate.average);
            s.flags.push_back(l->active);
        });
    });
    return s;
}

void full_pass(Network* n) {
    Timestamp now = current_capture_time;
    auto within = [&](Timestamp t, int32_t s) {
        // The limit itself is outside: with a timeout of 3 s, 2999 ms is within and 3000 ms is
        // not.
        return timer_msec_between(t, now) < static_cast<uint32_t>(s) * 1000u;
    };
    list_each(n->node_list, [&](void* d) {
        auto* node = static_cast<Node*>(d);
        rate_average_add(&node->frame_rate, node->frames_second);
        rate_average_add(&node->byte_rate, static_cast<double>(node->bytes_second.get()));
        node->active = within(node->last_seen, g_settings.node_timeout) ? 1 : 0;
    });
    // Links need a second walk after all nodes are done. In a single walk, a link could mark its
    // destination active and the later visit to that node would clear the flag again.
    list_each(n->node_list, [&](void* d) {
        hashtable_each(static_cast<Node*>(d)->links, [&](void*, void* v) {
            auto* l = static_cast<Link*>(v);
            rate_average_add(&l->frame_rate, l->frames_second);
            rate_average_add(&l->byte_rate, static_cast<double>(l->bytes_second.get()));
            if (within(l->last_seen, g_settings.link_timeout)) {
                l->active = 1;
                l->source->active = 1;
                l->destination->active = 1;
            } else {
                // The ends are left alone, since their own traffic or another link may keep them
                // active.
                l->active = 0;
            }
        });
    });
}
} // namespace

TEST(ageing, deferred_sampling_and_settling_match_a_full_pass_every_cycle) {
    reset_model();
    settings_set_defaults(&g_settings);
    g_settings.node_timeout = 3;
    g_settings.link_timeout = 2;
    Network* fast = net_create("fast");
    Network* full = net_create("full");
    std::mt19937 rng(7);
    const char* stations[] = {"00:00:00:00:00:01", "00:00:00:00:00:02", "00:00:00:00:00:03",
                              "00:00:00:00:00:04", "ff:ff:ff:ff:ff:ff"};
    int64_t t_us = 1'000'000'000;
    for (int cycle = 0; cycle < 3000; ++cycle) {
        // Bursts, quiet stretches, a clock that jumps back once, and a timeout change.
        int frames = (cycle / 200) % 3 == 1 ? 0 : static_cast<int>(rng() % 4);
        for (int f = 0; f < frames; ++f) {
            t_us += rng() % 400000;
            // The sender is drawn from the first four stations and the receiver from all five, so
            // the broadcast address never sends and a station may address itself.
            auto frame = ether_frame(stations[rng() % 4], stations[rng() % 5], 60 + rng() % 1400);
            auto sec = static_cast<int32_t>(t_us / 1000000);
            auto usec = static_cast<int32_t>(t_us % 1000000);
            feed(fast, frame, sec, usec);
            feed(full, frame, sec, usec);
        }
        if (frames == 0) {
            // No frame moves the clock in a silent cycle, so it is moved by hand. At 0.3 s a
            // cycle, the 2 s link timeout runs out after seven cycles.
            t_us += 300000;
            current_capture_time = Timestamp{static_cast<int32_t>(t_us / 1000000),
                                             static_cast<int32_t>(t_us % 1000000)};
        }
        if (cycle == 1500) {
            // The jump of 20 s exceeds both timeouts and falls in a silent stretch, so no frame
            // refreshes the records in that cycle.
            t_us -= 20'000'000;
            current_capture_time = Timestamp{static_cast<int32_t>(t_us / 1000000), 0};
        }
        if (cycle == 2200) {
            g_settings.node_timeout = 30;
        }
        net_update_cycle(fast);
        full_pass(full);
        // About one cycle in four is settled, which leaves deferred stretches of varying length.
        // The cycles just before and at the clock jump are always checked. The random draw comes
        // first so that it happens in every cycle.
        if (rng() % 4 == 0 || cycle == 1499 || cycle == 1500) {
            net_age_settle(fast);
            ASSERT_EQ(snapshot(fast), snapshot(full)) << "cycle " << cycle;
        }
    }
    net_age_settle(fast);
    ASSERT_EQ(snapshot(fast), snapshot(full));
    // The working set shrinks back once the traffic has gone quiet.
    EXPECT_LE(fast->hot_nodes.size(), 5u);
}

TEST_F(model, the_fifty_first_station_is_never_ranked) {
    char src[32];
    for (int i = 0; i < 60; ++i) {
        std::snprintf(src, sizeof src, "00:00:00:00:01:%02x", i);
        feed(net, ether_frame(src, src, 60), 1, i);
    }
    // Sixty stations have sent, but the ranking takes no more than 50.
    EXPECT_EQ(net->host_ranking->count, 50);
    // 3b is 59, the last of the sixty to appear, when the ranking was already full.
    NetAddr late = ether("00:00:00:00:01:3b");
    Node* n = node_find(net, &late);
    for (int i = 0; i < 10; ++i) {
        feed(net, ether_frame("00:00:00:00:01:3b", "00:00:00:00:01:3b", 1500), 2, i);
    }
    // The station now has 60 + 10 * 1500 = 15060 bytes, more than any ranked one, and still gets
    // no place. An index of -1 means unranked.
    EXPECT_EQ(n->rank_index, -1);
    // A ranked station that sends more climbs.
    for (int i = 0; i < 3; ++i) {
        feed(net, ether_frame("00:00:00:00:01:05", "00:00:00:00:01:05", 1500), 3, i);
    }
    NetAddr climber = ether("00:00:00:00:01:05");
    // Station 05 was among the first 50. Its 60 + 3 * 1500 = 4560 bytes beat the 60 of the other
    // ranked stations, so it reaches the top.
    EXPECT_EQ(node_find(net, &climber)->rank_index, 0);
}
