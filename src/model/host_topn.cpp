// The host ranking: stations by bytes sent.
#include "model/net.h"
#include "model/topn.h"

#include "core/hutil.h"

namespace {
uint64_t bytes_sent(const Node* node) {
    return node->bytes_total.get();
}
char* label(const Node* node) {
    return hutil_strdup(node_label(node));
}
} // namespace

Ranking* host_topn_create() {
    return topn_create_for<Node, bytes_sent, label>();
}
