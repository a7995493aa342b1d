// The link ranking: links by bytes carried.
#include "model/net.h"
#include "model/topn.h"

#include "core/hutil.h"

#include <cstdio>

namespace {
// Builds the ranking of links by bytes_total, each labelled with its source and destination.
uint64_t bytes_carried(const Link* link) {
    return link->bytes_total.get();
}
char* label(const Link* link) {
    // Room for 239 characters and the terminator; snprintf cuts longer labels.
    char* text = static_cast<char*>(hutil_alloc(240));
    std::snprintf(text, 240, "%s, %s", node_label(link->source), node_label(link->destination));
    return text;
}
} // namespace

Ranking* link_topn_create() {
    return topn_create_for<Link, bytes_carried, label>();
}
