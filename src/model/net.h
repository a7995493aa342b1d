// The traffic model: one Network per adapter, a Node per station address, a directed Link per
// source and destination, written only by the capture thread.
#pragma once

#include "core/addr_index.h"
#include "core/arena.h"
#include "core/hashtable.h"
#include "core/key_order.h"
#include "core/list.h"
#include "core/netaddr.h"
#include "core/relaxed.h"
#include "core/timer.h"

#include <cstdint>
#include <mutex>
#include <vector>

struct HostEntry;    // a known station (hosts)
struct ProtocolNode; // a protocol of the protocol tree (protocols)
struct Ranking;
struct Network;
struct Node;
struct Link;

enum : int32_t { RATE_SAMPLES = 10, NODE_TEXT_MAX = 80, NETWORK_NAME_MAX = 256 };
enum : uint32_t { LINK_ROUTES_MAX = 32768 };

// Ten-sample moving average of a per-cycle sample. sum is kept exactly (samples are whole
// counts, so a double holds their sum without rounding).
struct RateAverage {
    int32_t next;
    double samples[RATE_SAMPLES];
    double sum;
    Relaxed<double> average;
};

void rate_average_add(RateAverage* average, double sample);
// Adds count copies of sample (at most ten matter); the same result as count single adds.
void rate_average_add_repeated(RateAverage* average, double sample, uint64_t count);

// One slot of the one-second ring: the frame's sender and link, its wire length and time.
struct FrameEntry {
    Node* source;
    Link* link;
    uint32_t length;
    Timestamp time;
};

// The frames of the last second, oldest at tail. Starts with 5000 slots and grows instead of
// overwriting entries whose counts were not yet taken back, so per-second figures stay exact.
struct FrameRing {
    std::vector<FrameEntry> entries;
    uint32_t head = 0;
    uint32_t tail = 0;
};

enum : uint32_t { FRAME_RING_INITIAL = 5000 };

// Per-link protocol statistics: a tree mirroring the protocol tree along the paths the link's
// frames took. Siblings stand in the order their protocols were first seen. A node never moves
// once made.
struct LinkProtocolStat {
    LinkProtocolStat* next;
    LinkProtocolStat* child;
    const ProtocolNode* protocol;
    Relaxed<uint64_t> bytes;
    Relaxed<uint64_t> frames;
};

struct LinkProtocolChunk; // a block of a link's statistics nodes (model/linkstat.cpp)
struct LinkProtocolRoute; // one path already seen on a link, as its statistics nodes

// The link's statistics node of protocol, or null; where the protocol sits at more than one
// place of the link's tree, the one made last.
const LinkProtocolStat* linkstat_find(const Link* link, const ProtocolNode* protocol);

// Fields touched by every frame come first, in one cache line.
// The traffic counters a station and a link both keep, in one cache line at the start of either
// record (every frame touches them). Counters and flags are written by the capture thread only.
struct Traffic {
    Relaxed<uint64_t> frames_total;
    Relaxed<uint64_t> bytes_total;
    Relaxed<uint64_t> bytes_second;
    Relaxed<Timestamp> last_seen;
    Relaxed<uint32_t> frames_second;
    Relaxed<int32_t> active;
    Relaxed<int32_t> rank_index;
    // Ageing bookkeeping (capture thread only): in the network's ageing set, and the number
    // of ageing cycles already sampled into the rate averages.
    bool hot;
    uint64_t sampled_cycles;
    // The cycle (network cycles + 1) whose delivery last named the station (as source or
    // destination) or crossed the link (capture thread).
    uint64_t named_cycle;
};

// A frame of length bytes at time, into the totals.
inline void traffic_count(Traffic* t, uint32_t length, Timestamp time) {
    t->frames_total.add(1);
    t->bytes_total.add(length);
    t->active = 1;
    t->last_seen = time;
}
// A frame of length bytes entering the last second, and leaving it.
inline void traffic_second_add(Traffic* t, uint32_t length) {
    t->frames_second.add(1);
    t->bytes_second.add(length);
}
inline void traffic_second_sub(Traffic* t, uint32_t length) {
    t->frames_second.sub(1);
    t->bytes_second.sub(length);
}

struct alignas(64) Link : Traffic {
    Node* source;
    Node* destination;
    LinkProtocolStat* protocol_stats; // walk under the model lock
    // The tree's nodes sit in a few blocks, newest block first; the paths the link's frames
    // took are kept as their counters, so a frame adds to them without walking sibling lists
    // (capture thread only).
    LinkProtocolChunk* protocol_chunks;
    LinkProtocolRoute* protocol_routes;
    // Up to LINK_ROUTES_MAX routes (the frames of paths beyond walk the tree); 16 bits keep
    // the record in five cache lines.
    uint16_t protocol_route_count;
    uint16_t protocol_route_capacity;
    Relaxed<int32_t> colour; // palette slot, -1 for none
    RateAverage frame_rate;
    RateAverage byte_rate;
};

// Fields touched by every frame come first, in one cache line.
struct alignas(64) Node : Traffic {
    Network* network;
    // Destination NetAddr (the destination node's own) -> Link; walk under the model lock.
    HashTable* links;
    RateAverage frame_rate;
    RateAverage byte_rate;
    const char* name; // name_text when the station has a name, else null
    NetAddr address;
    const char* address_text;
    HostEntry* host;
    char name_text[NODE_TEXT_MAX];
    float name_width, name_height;
    char address_buf[NODE_TEXT_MAX];
    float address_width, address_height;
    char vendor_text[NODE_TEXT_MAX];
    float vendor_width, vendor_height;
    double x, y;
};

struct Network {
    char name[NETWORK_NAME_MAX];
    HashTable* nodes; // NetAddr (the node's own) -> Node
    List* node_list;  // ascending address order; walk under the model lock
    Relaxed<int32_t> node_count;
    Relaxed<uint32_t> dropped;
    Relaxed<uint32_t> load; // percent of 10 Mbit/s over the last second
    Relaxed<int32_t> peak_load;
    Relaxed<float> average_load;
    Relaxed<uint32_t> frames_second;
    Relaxed<uint64_t> bytes_second;
    FrameRing ring;
    Ranking* link_ranking;
    Ranking* host_ranking;
    Ranking* alarm_ranking;
    // Guards the host and link rankings between frame intake and their readers.
    std::mutex ranking_lock;
    // Ageing: cycles counted so far, and the working set of records whose averages or
    // activity may still change (capture thread only).
    uint64_t cycles = 0;
    // The current capture time when the last cycle ended (capture thread).
    Timestamp cycle_time{};
    // Per-frame look-up indexes of Ethernet nodes (by address) and of links between two
    // Ethernet nodes (by both addresses), capture thread only; the tables above stay
    // authoritative.
    AddrIndex node_index;
    AddrIndex link_index;
    // Ordered index of the node list: each Ethernet station's 48-bit address value to its list
    // element, so a new node finds its place in O(log n). Walks of the list are used instead
    // once the network holds a node of another address type (they compare by their own type).
    KeyOrder node_order;
    bool node_order_walk = false;
    // The memory of the network's nodes and links, and the number of links (capture thread).
    RecordArena records;
    size_t link_count = 0;
    std::vector<Node*> hot_nodes;
    std::vector<Link*> hot_links;
    Timestamp aged_at{};
    int32_t aged_node_timeout = -1;
    int32_t aged_link_timeout = -1;
};

// Lock taken by the capture thread around structural changes (new nodes, links, statistics
// nodes) and by other threads around walks of lists, chains and statistics trees.
std::mutex& model_lock();

// Calls out of the model that other subsystems install; null members do nothing.
struct ModelHooks {
    HostEntry* (*find_host)(const NetAddr* address);   // known station by full address
    const char* (*host_name)(const HostEntry* host);   // its name, or null
    const char* (*find_vendor)(const NetAddr* prefix); // manufacturer by prefix, or null
    float (*text_width)(const char* text);             // extent on the map
    int32_t (*link_colour)(const Link* link);          // palette slot of the dominant protocol
    Ranking* (*alarm_ranking_create)();                // the alarm ranking of a new network
};
extern ModelHooks model_hooks;

// The current capture time: the timestamp of the newest frame.
extern Relaxed<Timestamp> current_capture_time;

void net_list_create();
List* net_list();
Network* net_create(const char* name);
Network* net_find(const char* name);
Network* net_current();
void net_set_current(Network* network);
// One ageing cycle: every node and link takes a sample of its per-second counts and its
// activity is decided by the timeouts. Sampling is deferred: a record's samples are added when
// its counts next change or when net_age_settle runs, so a cycle costs nothing per record.
void net_update_cycle(Network* network);
// Brings every record's rate averages, active flag and colour to exactly what they would be had
// each cycle visited every record. Visits only records that can still change. Called before the
// map is drawn and before the model is read for output.
void net_age_settle(Network* network);
// Adds the cycles not yet sampled into a record's averages; call before its counts change.
void net_sample_node(Network* network, Node* node);
void net_sample_link(Network* network, Link* link);
void net_recolour_links(Network* network);
// Whether the delivery of the cycle now running named the node (as source or destination):
// what its active flag holds at that point when every cycle ages the records and draws the map.
bool node_named_this_cycle(const Node* node);
// Whether the link counts as active in the cycle now running: crossed by its delivery, or
// younger than the link timeout when the previous cycle ended. Independent of when the
// records were last settled or drawn.
bool link_active_this_cycle(const Link* link);

Node* node_find(Network* network, const NetAddr* address);
Node* node_create(Network* network, const NetAddr* address);
// Address order of the node list (ascending bytes).
int32_t node_address_order(const void* new_node, const void* element_node);
// The host ranking's label of a node: its name, else its address text.
const char* node_label(const Node* node);

Link* link_find(Node* node, const NetAddr* destination);
// The link between two Ethernet stations by their 48-bit address values (AddrIndex::key6), or
// null: the look-up of link_find for such a pair, without reading the source node.
Link* link_find_ether(const Network* network, uint64_t source, uint64_t destination);
Link* link_create(Node* source, Node* destination);

// Marks a record as possibly changing, so the next ageing pass visits it.
void net_touch_node(Network* network, Node* node);
void net_touch_link(Network* network, Link* link);
