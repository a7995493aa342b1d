// The link ranking: links by bytes carried.
#include "model/net.h"
#include "model/topn.h"

#include "core/hutil.h"

#include <cstdio>
#include <limits>

namespace {
uint64_t value(const void* e) {
    return e ? static_cast<const Link*>(e)->bytes_total.get()
             : std::numeric_limits<uint64_t>::max();
}
int32_t compare(const void* a, const void* b) {
    return topn_compare_values(value(a), value(b));
}
int32_t get_index(const void* e) {
    return e ? static_cast<const Link*>(e)->rank_index.get() : -1;
}
void set_index(void* e, int32_t p) {
    if (e) {
        static_cast<Link*>(e)->rank_index = p;
    }
}
char* label(const void* e) {
    const auto* link = static_cast<const Link*>(e);
    char* text = static_cast<char*>(hutil_alloc(240));
    std::snprintf(text, 240, "%s, %s", node_label(link->source), node_label(link->destination));
    return text;
}
} // namespace

Ranking* link_topn_create() {
    return ranking_create(compare, get_index, set_index, label, value);
}
