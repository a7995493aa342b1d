// Per-link protocol statistics: the tree of paths and the counters behind each path.
#include "model/ring.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testing_support;

namespace {

// Stand-ins for protocols: only their addresses are compared.
const ProtocolNode* proto(int i) {
    static char protocols[64];
    return reinterpret_cast<const ProtocolNode*>(&protocols[i]);
}

class linkstat : public ::testing::Test {
protected:
    void SetUp() override {
        reset_model();
        Network* net = net_create("stats");
        NetAddr a = ether("00:00:00:00:00:01");
        NetAddr b = ether("00:00:00:00:00:02");
        link = link_create(node_create(net, &a), node_create(net, &b));
    }
    void carry(std::vector<int> path, uint32_t length) {
        std::vector<const ProtocolNode*> p;
        for (int i : path) {
            p.push_back(proto(i));
        }
        p.push_back(nullptr);
        linkstat_add(link, p.data(), length);
    }
    // The tree depth first as (protocol, frames, bytes, depth).
    struct Row {
        int protocol;
        uint64_t frames;
        uint64_t bytes;
        int depth;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows() const {
        std::vector<Row> out;
        walk(link->protocol_stats, 0, &out);
        return out;
    }
    static void walk(const LinkProtocolStat* s, int depth, std::vector<Row>* out) {
        for (; s != nullptr; s = s->next) {
            out->push_back(Row{static_cast<int>(reinterpret_cast<const char*>(s->protocol) -
                                                reinterpret_cast<const char*>(proto(0))),
                               s->frames.get(), s->bytes.get(), depth});
            walk(s->child, depth + 1, out);
        }
    }

    Link* link = nullptr;
};

} // namespace

TEST_F(linkstat, paths_that_share_prefixes_count_once_per_protocol_in_first_seen_order) {
    carry({0, 1, 2}, 100);
    carry({0, 1}, 10);       // a prefix of a path seen: no new node
    carry({0, 3}, 7);        // a new sibling below the root
    carry({0, 1, 4, 5}, 50); // deeper than any before
    carry({0, 1, 2}, 100);   // a path seen before, now behind others in the route list
    carry({6}, 1);           // a second root
    carry({0, 1, 4, 5}, 50);
    EXPECT_EQ(rows(), (std::vector<Row>{{0, 6, 317, 0},
                                        {1, 5, 310, 1},
                                        {2, 2, 200, 2},
                                        {4, 2, 100, 2},
                                        {5, 2, 100, 3},
                                        {3, 1, 7, 1},
                                        {6, 1, 1, 0}}));
}

TEST_F(linkstat, paths_longer_than_a_classified_path_are_counted_too) {
    carry({0, 1, 2, 3, 4, 5, 6, 7}, 9);
    carry({0, 1, 2, 3, 4, 5, 6, 7}, 9);
    carry({0, 1, 2, 3, 4, 5}, 1);
    const std::vector<Row> r = rows();
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[5], (Row{5, 3, 19, 5}));
    EXPECT_EQ(r[7], (Row{7, 2, 18, 7}));
}

TEST_F(linkstat, nodes_stay_put_as_the_tree_grows_and_find_returns_the_newest) {
    carry({0, 1}, 1);
    const LinkProtocolStat* first = linkstat_find(link, proto(1));
    ASSERT_NE(first, nullptr);
    for (int i = 2; i < 40; ++i) { // many blocks of nodes
        carry({0, i}, 1);
    }
    EXPECT_EQ(linkstat_find(link, proto(1)), first);
    EXPECT_EQ(first->frames.get(), 1u);
    EXPECT_EQ(linkstat_find(link, proto(39))->frames.get(), 1u);
    EXPECT_EQ(linkstat_find(link, proto(50)), nullptr);
    // The same protocol at a second place of the tree: find gives the one made last.
    carry({2, 1}, 5);
    EXPECT_EQ(linkstat_find(link, proto(1))->bytes.get(), 5u);
    EXPECT_EQ(rows().front(), (Row{0, 39, 39, 0}));
}

TEST_F(linkstat, new_paths_beyond_the_kept_routes_are_counted_through_the_tree) {
    // 200 x 200 two-protocol paths: more than a link keeps routes for.
    static char protocols[400];
    auto at = [](int i) { return reinterpret_cast<const ProtocolNode*>(&protocols[i]); };
    constexpr int SIDE = 200;
    static_assert(SIDE * SIDE > LINK_ROUTES_MAX);
    for (int round = 0; round < 2; ++round) {
        for (int x = 0; x < SIDE; ++x) {
            for (int y = SIDE; y < 2 * SIDE; ++y) {
                const ProtocolNode* path[] = {at(x), at(y), nullptr};
                linkstat_add(link, path, static_cast<uint32_t>(x + 1));
            }
        }
    }
    int roots = 0;
    for (const LinkProtocolStat* r = link->protocol_stats; r != nullptr; r = r->next, ++roots) {
        ASSERT_EQ(r->protocol, at(roots));
        EXPECT_EQ(r->frames.get(), 2u * SIDE);
        EXPECT_EQ(r->bytes.get(), 2u * SIDE * static_cast<uint64_t>(roots + 1));
        int children = 0;
        for (const LinkProtocolStat* c = r->child; c != nullptr; c = c->next, ++children) {
            ASSERT_EQ(c->protocol, at(SIDE + children));
            ASSERT_EQ(c->frames.get(), 2u);
            ASSERT_EQ(c->bytes.get(), 2u * static_cast<uint64_t>(roots + 1));
        }
        EXPECT_EQ(children, SIDE);
    }
    EXPECT_EQ(roots, SIDE);
    EXPECT_EQ(link->protocol_route_count, LINK_ROUTES_MAX);
}
