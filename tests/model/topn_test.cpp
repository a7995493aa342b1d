/*
 * Checks rankings of at most 50 entries kept in descending order of a figure. A ranking sees its
 * elements as void pointers and works on them through callbacks that compare, read and write the
 * stored position, make a label and read the figure. The elements belong to the caller; the
 * ranking holds pointers to them and writes the position back into each, so slot and stored
 * position must agree after an insert, a raise or a resort. Other tests read the entries out as
 * rows and try the callbacks generated for a concrete type.
 */
#include "model/topn.h"

#include "core/hutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {
struct Item {
    uint64_t figure;
    // Holds the slot number while ranked and -1 when not ranked; the default -2 is neither of
    // these.
    int32_t index = -2;
    int id = 0;
};
uint64_t value(const void* e) {
    return static_cast<const Item*>(e)->figure;
}
int32_t compare(const void* a, const void* b) {
    return topn_compare_values(value(a), value(b));
}
// A null element reads as -1, the same as one that is not ranked.
int32_t get_index(const void* e) {
    return e ? static_cast<const Item*>(e)->index : -1;
}
void set_index(void* e, int32_t p) {
    if (e) {
        static_cast<Item*>(e)->index = p;
    }
}
// The text is allocated anew for each call. 16 bytes are enough for the longest case, # and
// -2147483648 with the terminator, which take 13.
char* label(const void* e) {
    char* t = static_cast<char*>(hutil_alloc(16));
    std::snprintf(t, 16, "#%d", static_cast<const Item*>(e)->id);
    return t;
}
Ranking* make() {
    return ranking_create(compare, get_index, set_index, label, value);
}
// Besides collecting the ids from the top down, this checks that each element's stored index
// equals its slot, so the tests calling it check the write-back too.
std::vector<int> ids(const Ranking* r) {
    std::vector<int> out;
    for (int i = 0; i < r->count; ++i) {
        const auto* it = static_cast<const Item*>(r->slots[i]);
        EXPECT_EQ(it->index, i);
        out.push_back(it->id);
    }
    return out;
}
} // namespace

TEST(ranking, equal_figures_keep_their_arrival_order) {
    Ranking* r = make();
    Item items[] = {{5, -1, 1}, {9, -1, 2}, {9, -1, 3}, {3, -1, 4}};
    for (Item& i : items) {
        ranking_insert(r, &i);
    }
    // The two 9s stay in the order 2, 3 because an equal figure goes in behind those already
    // there.
    EXPECT_EQ(ids(r), (std::vector<int>{2, 3, 1, 4}));
}

TEST(ranking, a_full_ranking_takes_only_a_larger_figure) {
    Ranking* r = make();
    std::vector<Item> items(52);
    for (int i = 0; i < 50; ++i) {
        // The figures fall from 100 to 12 at i = 44 and stay at 10 for i = 45 to 49, so the full
        // ranking ends in five equal entries.
        items[i] = {static_cast<uint64_t>(100 - i * 2 > 10 ? 100 - i * 2 : 10), -1, i};
        ranking_insert(r, &items[i]);
    }
    ASSERT_EQ(r->count, 50);
    Item* last = static_cast<Item*>(r->slots[49]);
    ASSERT_EQ(last->figure, 10u);
    items[50] = {10, -1, 50};
    EXPECT_EQ(ranking_insert(r, &items[50]), -1);
    EXPECT_EQ(items[50].index, -1);
    items[51] = {11, -1, 51};
    // 11 goes in behind the 12 of slot 44, at position 45. The entry in slot 49 drops out and has
    // its index set to -1, while the count stays at 50.
    int32_t pos = ranking_insert(r, &items[51]);
    EXPECT_GE(pos, 0);
    EXPECT_EQ(items[51].index, pos);
    EXPECT_EQ(static_cast<Item*>(r->slots[pos - 1])->figure >= 11, true);
    EXPECT_EQ(last->index, -1);
    EXPECT_EQ(r->count, 50);
}

TEST(ranking, raise_moves_a_grown_entry_up) {
    Ranking* r = make();
    Item items[] = {{20, -1, 1}, {10, -1, 2}, {8, -1, 3}, {4, -1, 4}};
    for (Item& i : items) {
        ranking_insert(r, &i);
    }
    // The figure is changed first and the entry raised afterwards: 12 passes 8 and 10 and stops
    // below 20.
    items[3].figure = 12;
    ranking_raise(r, &items[3]);
    EXPECT_EQ(ids(r), (std::vector<int>{1, 4, 2, 3}));
    // Position 0 or negative: nothing happens.
    Item outside{99, -1, 9};
    // Its 99 would lead the list, but raising does not insert an entry whose index is -1.
    ranking_raise(r, &outside);
    EXPECT_EQ(ids(r), (std::vector<int>{1, 4, 2, 3}));
}

TEST(ranking, resort_restores_descending_order) {
    Ranking* r = make();
    Item items[] = {{0, -1, 1}, {0, -1, 2}, {0, -1, 3}};
    for (Item& i : items) {
        ranking_insert(r, &i);
    }
    // Two figures change before a single call, so the slots are out of order until the resort.
    items[2].figure = 7;
    items[1].figure = 5;
    ranking_resort(r);
    EXPECT_EQ(ids(r), (std::vector<int>{3, 2, 1}));
}

TEST(ranking, items_write_a_terminator_only_when_not_full) {
    Ranking* r = make();
    Item items[50];
    for (int i = 0; i < 3; ++i) {
        items[i] = {static_cast<uint64_t>(10 - i), -1, i};
        ranking_insert(r, &items[i]);
    }
    RankItem rows[51];
    // A marker address that is only compared, never followed; it shows whether this row was
    // written.
    rows[4].label = reinterpret_cast<char*>(1);
    EXPECT_EQ(ranking_items(r, rows), 3);
    EXPECT_STREQ(rows[0].label, "#0");
    EXPECT_EQ(rows[2].value, 8u);
    EXPECT_EQ(rows[3].label, nullptr);
    EXPECT_EQ(rows[4].label, reinterpret_cast<char*>(1));
    for (int i = 3; i < 50; ++i) {
        items[i] = {1, -1, i};
        ranking_insert(r, &items[i]);
    }
    // With 50 entries no terminator is written, so a reader cannot rely on a null label alone and
    // needs the returned count as well.
    rows[50].label = reinterpret_cast<char*>(1);
    EXPECT_EQ(ranking_items(r, rows), 50);
    EXPECT_EQ(rows[50].label, reinterpret_cast<char*>(1));
}

namespace {
struct Ranked {
    uint64_t figure;
    int32_t rank_index = -1;
};
uint64_t ranked_figure(const Ranked* r) {
    return r->figure;
}
char* ranked_label(const Ranked* r) {
    char* text = static_cast<char*>(hutil_alloc(32));
    std::snprintf(text, 32, "%llu", static_cast<unsigned long long>(r->figure));
    return text;
}
} // namespace

TEST(ranking, every_instance_ranks_a_null_element_above_its_records_and_indexes_it_minus_one) {
    // The figure of big is one below the ~0ull reported for a null element, so even this record
    // ranks under null.
    Ranked big{~0ull - 1}, small{3};
    Ranking* r = topn_create_for<Ranked, ranked_figure, ranked_label>();
    for (Ranking* instance : {r, host_topn_create(), link_topn_create()}) {
        EXPECT_EQ(instance->ops.get_index(nullptr), -1);
        instance->ops.set_index(nullptr, 3); // ignored
    }
    EXPECT_EQ(r->ops.compare(nullptr, &big), 1);
    EXPECT_EQ(r->ops.compare(&small, &big), -1);
    EXPECT_EQ(r->ops.value(nullptr), ~0ull);
    ASSERT_EQ(ranking_insert(r, &small), 0);
    // big enters at 0 and pushes small from 0 to 1; both stored positions are rewritten.
    ASSERT_EQ(ranking_insert(r, &big), 0);
    EXPECT_EQ(small.rank_index, 1);
    EXPECT_EQ(big.rank_index, 0);
    char* text = r->ops.label(&small);
    EXPECT_STREQ(text, "3");
    hutil_free(text);
}
