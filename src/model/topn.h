// Top-N ranking: at most 50 element references in descending order of one figure, kept
// incrementally as the figures grow.
#pragma once

#include <cstdint>

enum : int32_t { RANKING_CAPACITY = 50 };

struct RankingOps {
    // -1 when a's figure is below b's, 0 when equal, 1 when above.
    int32_t (*compare)(const void* a, const void* b);
    int32_t (*get_index)(const void* element);          // -1 for null
    void (*set_index)(void* element, int32_t position); // no-op for null
    char* (*label)(const void* element);                // new text; caller releases it
    uint64_t (*value)(const void* element);
};

// Invariants: the element in slot i records position i; elements not ranked record -1. No
// locking inside: callers keep concurrent users apart (the network's ranking lock, or the
// Alarm mutex for the alarm ranking).
struct Ranking {
    RankingOps ops;
    int32_t count;
    int32_t capacity;
    void* slots[RANKING_CAPACITY];
};

struct RankItem {
    char* label; // null in the terminator row
    uint64_t value;
};

Ranking* ranking_create(int32_t (*compare)(const void*, const void*),
                        int32_t (*get_index)(const void*), void (*set_index)(void*, int32_t),
                        char* (*label)(const void*), uint64_t (*value)(const void*));
// Enters an element not yet ranked; its new position, or -1 when refused.
int32_t ranking_insert(Ranking* ranking, void* element);
// Moves the entry at the element's recorded position up past smaller figures above it.
void ranking_raise(Ranking* ranking, void* element);
// ranking_raise for every slot from 0 down; afterwards in descending order.
void ranking_resort(Ranking* ranking);
// Labels and values of slots 0..count-1 into rows (room for 51); a null-label terminator row
// follows when the ranking is not full. Returns count. Labels are new texts for the caller.
int32_t ranking_items(const Ranking* ranking, RankItem* rows);
// Empties the ranking (slots and recorded positions are left as they are).
void ranking_clear(Ranking* ranking);

// The three instances.
Ranking* host_topn_create();
Ranking* link_topn_create();
// Compares two figures as unsigned numbers: -1, 0 or 1.
int32_t topn_compare_values(uint64_t a, uint64_t b);

// The ranking of a record type T with a rank_index member: figure(record) is what it is ranked
// by, label(record) a new text the caller releases. A null element ranks above every record,
// so the terminator row of any instance sorts the same way.
template <class T, uint64_t (*figure)(const T*), char* (*text)(const T*)>
Ranking* topn_create_for() {
    struct Ops {
        static uint64_t value(const void* e) {
            return e ? figure(static_cast<const T*>(e)) : UINT64_MAX;
        }
        static int32_t compare(const void* a, const void* b) {
            return topn_compare_values(value(a), value(b));
        }
        static int32_t get_index(const void* e) {
            return e ? static_cast<int32_t>(static_cast<const T*>(e)->rank_index) : -1;
        }
        static void set_index(void* e, int32_t position) {
            if (e) {
                static_cast<T*>(e)->rank_index = position;
            }
        }
        static char* label(const void* e) { return text(static_cast<const T*>(e)); }
    };
    return ranking_create(Ops::compare, Ops::get_index, Ops::set_index, Ops::label, Ops::value);
}
