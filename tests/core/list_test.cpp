/*
 * Checks the linked list and the queue: order, head, tail and count after inserts and removals,
 * and how far a visit goes. Both hold bare pointers to data owned by the tests, here mostly the
 * elements of local arrays, so results are compared either by the values pointed to or by address.
 */
#include "core/list.h"
#include "core/q.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Collects the values from head to tail, following each data pointer as an int.
std::vector<int> values(const List* l) {
    std::vector<int> out;
    list_each(l, [&](void* d) { out.push_back(*static_cast<int*>(d)); });
    return out;
}
// Negative when the second value is below the first, otherwise 1, never 0. For 5 and 3 the
// difference is -2 and the result -1; two equal values give 1.
int32_t ascending(const void* a, const void* b) {
    return *static_cast<const int*>(b) - *static_cast<const int*>(a) < 0 ? -1 : 1;
}
} // namespace

TEST(list, sorted_insertion_keeps_order_and_tail) {
    int v[] = {5, 1, 9, 5, 3};
    List* l = list_create();
    // A reference, because the list keeps the address. The address of a loop copy would be dead
    // after its round.
    for (int& x : v) {
        list_insert_sorted(l, &x, ascending);
    }
    EXPECT_EQ(values(l), (std::vector<int>{1, 3, 5, 5, 9}));
    EXPECT_EQ(*static_cast<int*>(l->tail->data), 9);
    EXPECT_EQ(l->count, 5);
}

TEST(list, insertion_after_an_element_keeps_head_tail_and_count) {
    int a = 1, b = 2, c = 3, d = 4;
    List* l = list_create();
    // A null position stands for the front of the list, whether it is empty or not.
    list_insert_after(l, nullptr, &b);                           // empty list: head and tail
    list_insert_after(l, l->tail, &d);                           // after the tail: the new tail
    list_insert_after(l, nullptr, &a);                           // the new head
    ListElement* at_c = list_insert_after(l, l->head->next, &c); // between two elements
    EXPECT_EQ(values(l), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(at_c->next, l->tail);
    EXPECT_EQ(l->tail->data, &d);
    EXPECT_EQ(l->count, 4);
}

TEST(list, remove_keeps_head_and_tail_right) {
    int a = 1, b = 2, c = 3, missing = 4;
    List* l = list_create();
    list_append(l, &a);
    list_append(l, &b);
    list_append(l, &c);
    // Null comes back both for a value that is not in the list and for a removed tail, so the
    // count has to tell the two apart.
    EXPECT_EQ(list_remove(l, &missing), nullptr);
    EXPECT_EQ(l->count, 3);
    EXPECT_EQ(list_remove(l, &c), nullptr); // tail: nothing follows
    EXPECT_EQ(l->tail->data, &b);
    // The element after the removed one is returned, which lets a caller go on from there.
    ListElement* after_a = list_remove(l, &a);
    ASSERT_NE(after_a, nullptr);
    EXPECT_EQ(after_a->data, &b);
    // Removing the only element left must clear both ends, or the next append would hang on to a
    // dead tail.
    list_remove(l, &b);
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(l->head, nullptr);
    EXPECT_EQ(l->tail, nullptr);
    EXPECT_EQ(list_remove(l, &b), nullptr);
}

TEST(list, visit_continues_after_the_returned_element) {
    int v[] = {1, 2, 3, 4};
    List* l = list_create();
    for (int& x : v) {
        list_append(l, &x);
    }
    // Static, since the callback captures nothing; cleared so that a repeated run in the same
    // process starts empty.
    static std::vector<int> seen;
    seen.clear();
    // The callback removes even values while walking, returning the element before.
    list_visit(l, [](void* d, ListElement* e) -> ListElement* {
        seen.push_back(*static_cast<int*>(d));
        // Returning the element it was given lets the walk go on to the next one. Null at 3 ends
        // it, so 4 is never seen.
        return *static_cast<int*>(d) == 3 ? nullptr : e;
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(list, find_and_map) {
    int v[] = {1, 2, 3};
    List* l = list_create();
    for (int& x : v) {
        list_append(l, &x);
    }
    int key = 2;
    // The key comes first and the list's data second; 0 means a match.
    auto eq = [](const void* k, const void* d) -> int32_t {
        return *static_cast<const int*>(k) == *static_cast<const int*>(d) ? 0 : 1;
    };
    EXPECT_EQ(list_find(l, &key, eq), &v[1]);
    int none = 7;
    EXPECT_EQ(list_find(l, &none, eq), nullptr);
    // The callback returns the pointer it was given, so both lists share the elements of v.
    List* m = list_map(l, [](void* d) -> void* { return static_cast<int*>(d) + 0; });
    EXPECT_EQ(values(m), (std::vector<int>{1, 2, 3}));
    int destroyed = 0;
    static int* counter;
    counter = &destroyed;
    // The function runs once for each of the three elements. It only counts, since the data is a
    // local array and must not be freed.
    list_destroy(m, [](void*) { ++*counter; });
    EXPECT_EQ(destroyed, 3);
}

TEST(queue, is_first_in_first_out_and_empty_get_leaves_output) {
    Queue* q = q_create();
    int a = 1, b = 2;
    q_put(q, &a);
    q_put(q, &b);
    void* out = nullptr;
    EXPECT_EQ(q_get(q, &out), 1);
    EXPECT_EQ(out, &a);
    EXPECT_EQ(q_get(q, &out), 1);
    EXPECT_EQ(out, &b);
    // Taking the last item must reset both ends, not just the head.
    EXPECT_EQ(q->head, nullptr);
    EXPECT_EQ(q->tail, nullptr);
    // Set to a known address beforehand, so that a get that cleared the output would be noticed.
    void* untouched = &a;
    EXPECT_EQ(q_get(q, &untouched), 0);
    EXPECT_EQ(untouched, &a);
}
