/*
 * Checks the ordered key index against std::map and the record arena against its promises on
 * alignment, separation and zeroed memory. For the index, each key's predecessor is asked for just
 * before the key is inserted, in both structures, and once all keys are in, the gaps between them
 * are probed. For the arena, records are marked at both ends and read again after all the others
 * have been made, so that any overlap would show.
 */
#include "core/arena.h"
#include "core/key_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

// The predecessor of every probe, checked against std::map, after each of the inserts of one
// sequence of keys.
void check_against_map(const std::vector<uint64_t>& keys) {
    KeyOrder order;
    std::map<uint64_t, uintptr_t> reference;
    for (size_t n = 0; n < keys.size(); ++n) {
        const uint64_t key = keys[n];
        // lower_bound finds the first key not below this one, so the entry before it is the
        // predecessor. At the beginning of the map there is none, and null is expected.
        auto next = reference.lower_bound(key);
        const void* expected =
            next == reference.begin() ? nullptr : reinterpret_cast<void*>(std::prev(next)->second);
        ASSERT_EQ(order.before(key), expected) << "insert " << n << " of key " << key;
        // The value is the insert's number counted from 1, because 0 would be a null pointer and
        // look like "no predecessor".
        order.insert(key, reinterpret_cast<void*>(uintptr_t{n + 1}));
        reference.emplace(key, n + 1);
    }
    EXPECT_EQ(order.size(), reference.size());
    for (const auto& [key, value] : reference) {
        const auto after = reference.upper_bound(key);
        const uint64_t probe = key + 1;
        // Above UINT64_MAX the probe would wrap to 0. A probe that is itself a key is passed over
        // too: with 99999 and 100000 both present, nothing is asked above 99999.
        if (key == UINT64_MAX || (after != reference.end() && after->first == probe)) {
            continue;
        }
        EXPECT_EQ(order.before(probe), reinterpret_cast<void*>(value)) << "above " << key;
    }
    // The smallest key is present but does not count as its own predecessor. The sequence must
    // hold at least one key for this line.
    EXPECT_EQ(order.before(reference.begin()->first), nullptr);
}

} // namespace

TEST(key_order, predecessors_match_an_ordered_map_across_block_splits) {
    struct Case {
        const char* name;
        std::vector<uint64_t> keys;
    };
    std::vector<Case> cases;
    std::vector<uint64_t> rising, falling, random, alternating;
    // A fixed seed, so each run gets the same keys.
    std::mt19937_64 rng(7);
    for (uint64_t i = 0; i < 2000; ++i) {
        // Rising runs 10, 13, 16 and so on, always adding at the end; falling starts at 6010 and
        // always adds at the front.
        rising.push_back(i * 3 + 10);
        falling.push_back((2000 - i) * 3 + 10);
        random.push_back(rng() >> 16);
        // 100000, 99999, 100002, 99997: the inserts go in turn to the two ends.
        alternating.push_back(i % 2 == 0 ? 100000 + i : 100000 - i);
    }
    cases.push_back({"rising", rising});
    cases.push_back({"falling", falling});
    cases.push_back({"random 48-bit", random});
    cases.push_back({"from the middle outwards", alternating});
    cases.push_back({"extremes", {UINT64_MAX, 0, UINT64_MAX - 1, 1}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check_against_map(c.keys);
    }
}

TEST(record_arena, records_are_aligned_distinct_and_value_initialised) {
    struct alignas(64) Record {
        // 320 bytes, a multiple of the alignment, so the first and last words lie at the very ends
        // of a record. 20000 records take 6.4 million bytes.
        uint64_t words[40];
    };
    RecordArena arena;
    std::vector<Record*> made;
    for (int i = 0; i < 20000; ++i) { // several blocks, the later ones of huge pages
        Record* r = arena.make<Record>();
        ASSERT_EQ(reinterpret_cast<uintptr_t>(r) % 64, 0u);
        for (uint64_t w : r->words) {
            ASSERT_EQ(w, 0u);
        }
        r->words[0] = static_cast<uint64_t>(i);
        r->words[39] = static_cast<uint64_t>(i);
        made.push_back(r);
    }
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i]->words[0], i);
        EXPECT_EQ(made[i]->words[39], i);
    }
    // Larger than any block: gets a block of its own.
    auto* big = static_cast<char*>(arena.take(9 << 20, 8));
    // Touches both ends of the 9 MiB piece; the last record made before it must still hold its
    // number.
    big[0] = 1;
    big[(9 << 20) - 1] = 1;
    EXPECT_EQ(made.back()->words[0], made.size() - 1);
}
