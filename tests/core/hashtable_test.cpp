/*
 * Checks the hash table's inserts, look-ups, visiting order and value ownership. Most tests use
 * small integers disguised as pointers for keys, with a hash that returns the number itself, so a
 * key's low byte picks its bucket and collisions can be arranged at will. The order of a visit is
 * part of what is tested: buckets ascending, and the newest entry first within a bucket. That
 * order has to hold both while the table is one small chain and after it has moved into buckets.
 */
#include "core/hashtable.h"
#include "core/hutil.h"
#include "core/netaddr.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {
// The key is never dereferenced; its pointer value is the number. 0x105 hashes to 0x105 and falls
// into bucket 0x05.
int32_t identity_hash(const void* k) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(k));
}
// 0 means equal and anything else different; the result gives no order.
int32_t int_compare(const void* a, const void* b) {
    return a == b ? 0 : 1;
}
} // namespace

TEST(hashtable, insert_twice_keeps_one_entry_with_the_second_value) {
    HashTable* t = hashtable_create(nullptr, nullptr, nullptr, nullptr);
    int first = 1;
    int second = 2;
    EXPECT_EQ(hashtable_insert(t, "key", &first), 0);
    // The result tells a replacement (1) from a new entry (0).
    EXPECT_EQ(hashtable_insert(t, "key", &second), 1);
    EXPECT_EQ(t->count, 1);
    void* v = nullptr;
    EXPECT_EQ(hashtable_lookup(t, "key", &v), 1);
    EXPECT_EQ(v, &second);
    EXPECT_EQ(hashtable_lookup(t, "other", &v), 0);
    // A miss clears the output, which still held the address of second from the look-up before.
    EXPECT_EQ(v, nullptr);
}

TEST(hashtable, keys_differing_above_the_low_byte_share_a_bucket_and_are_both_found) {
    HashTable* t = hashtable_create(identity_hash, int_compare, nullptr, nullptr);
    // 0x105 and 0x205 both end in 0x05, so only the compare function can tell them apart.
    auto* a = reinterpret_cast<void*>(intptr_t{0x105});
    auto* b = reinterpret_cast<void*>(intptr_t{0x205});
    hashtable_insert(t, a, a);
    hashtable_insert(t, b, b);
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(hashtable_get(t, a), a);
    EXPECT_EQ(hashtable_get(t, b), b);
    EXPECT_EQ(hashtable_find_key(t, b), b);
}

TEST(hashtable, visit_goes_bucket_by_bucket_newest_first) {
    HashTable* t = hashtable_create(identity_hash, int_compare, nullptr, nullptr);
    // Buckets on both sides of each 64-bucket word of the occupancy map, the last one too.
    for (intptr_t k : {0x102, 0x001, 0x202, 0x101, 0x0FF, 0x140, 0x03F, 0x040, 0x080}) {
        hashtable_insert(t, reinterpret_cast<void*>(k), nullptr);
    }
    std::vector<intptr_t> seen;
    hashtable_each(t, [&](void* k, void*) { seen.push_back(reinterpret_cast<intptr_t>(k)); });
    // Bucket 1 got 0x001 and then 0x101, so 0x101 comes first; in bucket 0x40 the later 0x040
    // comes before 0x140. The buckets 0x3F and 0x40 lie on either side of the first word boundary,
    // and 0xFF is the last bucket.
    EXPECT_EQ(seen, (std::vector<intptr_t>{0x101, 0x001, 0x202, 0x102, 0x03F, 0x040, 0x140, 0x080,
                                           0x0FF}));
}

TEST(hashtable, visit_order_and_look_ups_hold_while_the_table_grows_out_of_its_chain) {
    // Keys in buckets before, after and equal to earlier ones, so the small chain takes new
    // entries at its front, middle and end, and the move into buckets keeps each bucket's order.
    const std::vector<intptr_t> keys = {0x105, 0x003, 0x0F0, 0x205, 0x004, 0x103, 0x001, 0x305,
                                        0x0F1, 0x405, 0x002, 0x1F0, 0x505, 0x0FF, 0x006, 0x203};
    // Both ways of inserting must give the same order. The keys are all distinct, so none of them
    // is falsely declared new in the second round.
    for (bool known_new : {false, true}) {
        HashTable* t = hashtable_create(identity_hash, int_compare, nullptr, nullptr);
        std::vector<intptr_t> inserted;
        for (intptr_t k : keys) {
            if (known_new) {
                hashtable_insert_new(t, reinterpret_cast<void*>(k), reinterpret_cast<void*>(k));
            } else {
                hashtable_insert(t, reinterpret_cast<void*>(k), reinterpret_cast<void*>(k));
            }
            inserted.push_back(k);
            // Expected: bucket ascending, newest first within a bucket.
            std::vector<intptr_t> expected(inserted.rbegin(), inserted.rend());
            // The list is already newest first, and a stable sort by low byte keeps it so within a
            // bucket. After 0x105, 0x003, 0x0F0 and 0x205 the result is 0x003, 0x205, 0x105,
            // 0x0F0.
            std::stable_sort(expected.begin(), expected.end(),
                             [](intptr_t a, intptr_t b) { return (a & 0xFF) < (b & 0xFF); });
            std::vector<intptr_t> seen;
            hashtable_each(
                t, [&](void* key, void*) { seen.push_back(reinterpret_cast<intptr_t>(key)); });
            ASSERT_EQ(seen, expected) << inserted.size() << " entries";
            // The bucket array appears only once the count passes HASHTABLE_SMALL; up to then the
            // pointer stays null.
            EXPECT_EQ(t->buckets != nullptr, inserted.size() > HASHTABLE_SMALL);
            // Every earlier key is looked up again after each insert, so an entry lost in the move
            // into buckets shows at the very step that lost it.
            for (intptr_t x : inserted) {
                EXPECT_EQ(hashtable_get(t, reinterpret_cast<void*>(x)), reinterpret_cast<void*>(x));
            }
            EXPECT_EQ(hashtable_get(t, reinterpret_cast<void*>(intptr_t{0x777})), nullptr);
        }
        EXPECT_EQ(t->count, static_cast<int32_t>(keys.size()));
        hashtable_destroy(t);
    }
}

TEST(hashtable, copying_insert_releases_the_replaced_value) {
    // Static, because the functions below capture nothing and can reach only static data.
    static int released = 0;
    // The table owns copies of the values: each insert allocates one, and a value that is replaced
    // goes through the release function.
    HashTableOps ops{
        .value_copy = [](const void* v) -> void* { return new int(*static_cast<const int*>(v)); },
        .value_release =
            [](void* v) {
                ++released;
                delete static_cast<int*>(v);
            }};
    HashTable* t = hashtable_create_ops(ops);
    int one = 1;
    int two = 2;
    hashtable_insert_copy(t, "k", &one);
    hashtable_insert_copy(t, "k", &two);
    // The second insert released the copy of 1. The local variables were never handed over, so
    // they are not deleted.
    EXPECT_EQ(released, 1);
    EXPECT_EQ(*static_cast<int*>(hashtable_get(t, "k")), 2);
}

TEST(hashtable, hash_functions_follow_their_rules) {
    // string hash: h = (h << 2) ^ c
    EXPECT_EQ(hashtable_string_hash("ab"), ('a' << 2) ^ 'b');
    // name hash: xor, then shift after odd positions
    EXPECT_EQ(hashtable_name_hash("ab"), (('a') << 1) ^ 'b');
    EXPECT_EQ(hashtable_name_hash("abc"), (((('a') << 1) ^ 'b') ^ 'c') << 1);
    // characters are sign-extended
    EXPECT_EQ(hashtable_string_hash("\xff"), -1);
}

TEST(hashtable, a_table_in_the_callers_memory_keeps_the_order_and_look_ups_of_a_made_one) {
    // Before and after the small chain moves into buckets, keys in shared and separate buckets.
    const std::vector<intptr_t> keys = {0x102, 0x001, 0x202, 0x101, 0x0FF, 0x140,
                                        0x03F, 0x040, 0x080, 0x302, 0x003, 0x1FF};
    HashTable* made = hashtable_create(identity_hash, int_compare, nullptr, nullptr);
    HashTable own;
    hashtable_init(&own, {.hash = identity_hash, .compare = int_compare});
    // Sized once before the loop, so that the entries keep their addresses while the table uses
    // them.
    std::vector<HashEntry> entries(keys.size());
    for (size_t n = 0; n < keys.size(); ++n) {
        auto* k = reinterpret_cast<void*>(keys[n]);
        hashtable_insert_new(made, k, k);
        hashtable_insert_new_into(&own, &entries[n], k, k);
        std::vector<intptr_t> made_order, own_order;
        hashtable_each(
            made, [&](void* key, void*) { made_order.push_back(reinterpret_cast<intptr_t>(key)); });
        hashtable_each(
            &own, [&](void* key, void*) { own_order.push_back(reinterpret_cast<intptr_t>(key)); });
        // Compared after each key and not just at the end, so that the step at which the two
        // tables part is known.
        ASSERT_EQ(own_order, made_order) << "after " << n + 1 << " keys";
        ASSERT_EQ(own.count, made->count);
    }
    for (intptr_t key : keys) {
        EXPECT_EQ(hashtable_get(&own, reinterpret_cast<void*>(key)), reinterpret_cast<void*>(key));
    }
    // 0x402 shares its low byte with 0x102, 0x202 and 0x302, so the miss is found only by
    // comparing against a filled bucket.
    EXPECT_EQ(hashtable_get(&own, reinterpret_cast<void*>(intptr_t{0x402})), nullptr);
    // Only the bucket array is freed by hand. The table and its entries are this test's own memory
    // and go away with the scope.
    hutil_free(own.buckets);
    hashtable_destroy(made);
}
