// Per-link protocol statistics: the tree of the paths a link's frames took, and for each path
// already seen its counters, so that a frame costs a short scan of contiguous routes and one add
// per protocol on its path.
#include "model/ring.h"

#include "core/hutil.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

enum : uint32_t {
    ROUTE_MAX = 6, // protocols of a path a route can hold (a classified path has at most six)
    CHUNK_MIN = 2, // statistics nodes in a block at least
};

// A block of statistics nodes in the order they were made, in the network's record memory;
// nodes are never moved or freed, so readers may keep pointers into the tree.
struct LinkProtocolChunk {
    LinkProtocolChunk* older;
    uint32_t used;
    uint32_t size;
    LinkProtocolStat* nodes() { return reinterpret_cast<LinkProtocolStat*>(this + 1); }
};
static_assert(sizeof(LinkProtocolChunk) % alignof(LinkProtocolStat) == 0);

// One path seen on the link: its length, its last protocol (a quick first test, without
// touching the nodes) and the statistics node of each of its protocols.
struct LinkProtocolRoute {
    uint32_t depth;
    const ProtocolNode* leaf;
    LinkProtocolStat* stat[ROUTE_MAX];
};

namespace {

// A new node for protocol, linked nowhere yet; a new block holds want nodes (what the path being
// entered may still need: most links see few paths, so blocks are made to measure instead of
// growing). Caller holds the model lock.
LinkProtocolStat* new_stat(Link* link, const ProtocolNode* protocol, uint32_t want) {
    LinkProtocolChunk* chunk = link->protocol_chunks;
    if (chunk == nullptr || chunk->used == chunk->size) {
        const uint32_t size = std::max<uint32_t>(want, CHUNK_MIN);
        void* memory = link->source->network->records.take(sizeof(LinkProtocolChunk) +
                                                               size * sizeof(LinkProtocolStat),
                                                           alignof(LinkProtocolChunk));
        auto* fresh = new (memory) LinkProtocolChunk{.older = chunk, .used = 0, .size = size};
        link->protocol_chunks = fresh;
        chunk = fresh;
    }
    auto* s = new (chunk->nodes() + chunk->used) LinkProtocolStat{};
    s->protocol = protocol;
    chunk->used++;
    return s;
}

// Finds or makes the statistics nodes of path[0..depth) and stores them in stats. Caller holds
// the model lock.
void walk(Link* link, const ProtocolNode* const* path, uint32_t depth, LinkProtocolStat** stats) {
    if (link->protocol_stats == nullptr) {
        link->protocol_stats = new_stat(link, path[0], depth);
    }
    LinkProtocolStat* cur = link->protocol_stats;
    for (uint32_t i = 0; i < depth; ++i) {
        while (cur->protocol != path[i]) {
            if (cur->next == nullptr) {
                cur->next = new_stat(link, path[i], depth - i);
            }
            cur = cur->next;
        }
        stats[i] = cur;
        if (i + 1 < depth) {
            if (cur->child == nullptr) {
                cur->child = new_stat(link, path[i + 1], depth - i - 1);
            }
            cur = cur->child;
        }
    }
}

void count(LinkProtocolStat* const* stats, uint32_t depth, uint32_t length) {
    for (uint32_t i = 0; i < depth; ++i) {
        stats[i]->frames.add(1);
        stats[i]->bytes.add(length);
    }
}

bool matches(const LinkProtocolRoute& r, const ProtocolNode* const* path, uint32_t depth) {
    if (r.leaf != path[depth - 1] || r.depth != depth) {
        return false;
    }
    for (uint32_t i = depth - 1; i-- > 0;) {
        if (r.stat[i]->protocol != path[i]) {
            return false;
        }
    }
    return true;
}

LinkProtocolRoute* add_route(Link* link) {
    if (link->protocol_route_count == link->protocol_route_capacity) {
        const uint32_t capacity =
            link->protocol_route_capacity ? link->protocol_route_capacity * 2u : 1u;
        auto* bigger =
            static_cast<LinkProtocolRoute*>(hutil_alloc(capacity * sizeof(LinkProtocolRoute)));
        if (link->protocol_route_count != 0) {
            std::memcpy(bigger, link->protocol_routes,
                        link->protocol_route_count * sizeof(LinkProtocolRoute));
        }
        hutil_free(link->protocol_routes);
        link->protocol_routes = bigger;
        link->protocol_route_capacity = static_cast<uint16_t>(capacity);
    }
    return &link->protocol_routes[link->protocol_route_count++];
}

} // namespace

void linkstat_add(Link* link, const ProtocolNode* const* path, uint32_t length) {
    if (path == nullptr || path[0] == nullptr) {
        return;
    }
    uint32_t depth = 0;
    while (path[depth] != nullptr) {
        ++depth;
    }
    if (depth <= ROUTE_MAX) {
        LinkProtocolRoute* routes = link->protocol_routes;
        for (uint32_t r = 0; r < link->protocol_route_count; ++r) {
            if (matches(routes[r], path, depth)) {
                count(routes[r].stat, depth, length);
                if (r != 0) { // busy paths drift to the front
                    std::swap(routes[r], routes[r - 1]);
                }
                return;
            }
        }
        if (link->protocol_route_count < LINK_ROUTES_MAX) {
            LinkProtocolRoute* route = add_route(link);
            route->depth = depth;
            route->leaf = path[depth - 1];
            {
                std::lock_guard<std::mutex> g(model_lock());
                walk(link, path, depth, route->stat);
            }
            count(route->stat, depth, length);
            return;
        }
    }
    // Longer than any classified path, or a new path beyond the routes a link keeps: no route,
    // walk the tree.
    std::vector<LinkProtocolStat*> stats(depth);
    {
        std::lock_guard<std::mutex> g(model_lock());
        walk(link, path, depth, stats.data());
    }
    count(stats.data(), depth, length);
}

const LinkProtocolStat* linkstat_find(const Link* link, const ProtocolNode* protocol) {
    for (LinkProtocolChunk* c = link->protocol_chunks; c != nullptr; c = c->older) {
        for (uint32_t i = c->used; i-- > 0;) {
            if (c->nodes()[i].protocol == protocol) {
                return &c->nodes()[i];
            }
        }
    }
    return nullptr;
}
