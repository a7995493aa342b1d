// Generic top-N ranking with incremental insertion and raising.
#include "model/topn.h"

#include "core/hutil.h"

// Keeps up to capacity element pointers in descending order of a figure read through the callbacks
// in RankingOps. Inserting, raising and resorting move elements through one helper that writes the
// slot and the element's recorded position together, so a raise finds its slot without a search.
// Figures are read afresh at each comparison, so once they change, the order holds again only
// after a raise or a resort.
Ranking* ranking_create(int32_t (*compare)(const void*, const void*),
                        int32_t (*get_index)(const void*), void (*set_index)(void*, int32_t),
                        char* (*label)(const void*), uint64_t (*value)(const void*)) {
    auto* r = static_cast<Ranking*>(hutil_alloc(sizeof(Ranking)));
    r->ops = RankingOps{.compare = compare,
                        .get_index = get_index,
                        .set_index = set_index,
                        .label = label,
                        .value = value};
    r->count = 0;
    r->capacity = RANKING_CAPACITY;
    return r;
}

namespace {
bool smaller(const Ranking* r, const void* a, const void* b) {
    return r->ops.compare(a, b) < 0;
}
void place(Ranking* r, int32_t slot, void* element) {
    r->slots[slot] = element;
    r->ops.set_index(element, slot);
}
} // namespace

int32_t ranking_insert(Ranking* r, void* element) {
    int32_t n = r->count;
    if (n < 0 || n > r->capacity) {
        return -1;
    }
    if (n == 0) {
        place(r, 0, element);
        r->count = 1;
        return 0;
    }
    // An equal figure is not smaller, so a newcomer goes below entries it ties with.
    if (smaller(r, r->slots[n - 1], element)) {
        void* last = r->slots[n - 1];
        if (n == r->capacity) {
            r->ops.set_index(last, -1);
        } else {
            place(r, n, last);
            r->count = n + 1;
        }
        // With figures 9, 7, 4 and a new 8, the 4 is already in slot 3; 7 moves to slot 2 and 8
        // lands in slot 1.
        int32_t pos = n - 1;
        while (pos > 0 && smaller(r, r->slots[pos - 1], element)) {
            place(r, pos, r->slots[pos - 1]);
            --pos;
        }
        place(r, pos, element);
        return pos;
    }
    if (n < r->capacity) {
        place(r, n, element);
        r->count = n + 1;
        return n;
    }
    r->ops.set_index(element, -1);
    return -1;
}

void ranking_raise(Ranking* r, void* element) {
    int32_t p = r->ops.get_index(element);
    if (p <= 0 || p >= r->count) {
        return;
    }
    while (p > 0 && smaller(r, r->slots[p - 1], r->slots[p])) {
        void* above = r->slots[p - 1];
        void* self = r->slots[p];
        place(r, p - 1, self);
        place(r, p, above);
        --p;
    }
}

void ranking_resort(Ranking* r) {
    // An insertion sort: the slots before i are in order when slot i is raised, so figures that
    // fell are settled too.
    for (int32_t i = 0; i < r->count; ++i) {
        ranking_raise(r, r->slots[i]);
    }
}

int32_t ranking_items(const Ranking* r, RankItem* rows) {
    for (int32_t i = 0; i < r->count; ++i) {
        rows[i].label = r->ops.label(r->slots[i]);
        rows[i].value = r->ops.value(r->slots[i]);
    }
    if (r->count < r->capacity) {
        rows[r->count].label = nullptr;
        rows[r->count].value = 0;
    }
    return r->count;
}

void ranking_clear(Ranking* r) {
    r->count = 0;
}

int32_t topn_compare_values(uint64_t a, uint64_t b) {
    // Compared, not subtracted: a 64-bit difference cut to int32_t could lose its sign.
    return a < b ? -1 : (a == b ? 0 : 1);
}
