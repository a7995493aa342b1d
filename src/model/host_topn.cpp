// The host ranking: stations by bytes sent.
#include "model/net.h"
#include "model/topn.h"

#include "core/hutil.h"

#include <limits>

namespace {
uint64_t value(const void* e) {
    return e ? static_cast<const Node*>(e)->bytes_total.get()
             : std::numeric_limits<uint64_t>::max();
}
int32_t compare(const void* a, const void* b) {
    return topn_compare_values(value(a), value(b));
}
int32_t get_index(const void* e) {
    return e ? static_cast<const Node*>(e)->rank_index.get() : -1;
}
void set_index(void* e, int32_t p) {
    if (e) {
        static_cast<Node*>(e)->rank_index = p;
    }
}
char* label(const void* e) {
    return hutil_strdup(node_label(static_cast<const Node*>(e)));
}
} // namespace

Ranking* host_topn_create() {
    return ranking_create(compare, get_index, set_index, label, value);
}
