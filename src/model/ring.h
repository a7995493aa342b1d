// The one-second frame ring and the per-link protocol statistics.
#pragma once

#include "model/net.h"

// Enters a frame whose source node and link already exist: raises the per-second counters of
// the network, the sender and the link, then takes back frames more than a second old. A frame
// more than a second older than the newest entry first empties the ring; smaller steps back
// count as age 0.
void ring_add(Network* network, Node* source, Link* link, uint32_t length, Timestamp time);
// Takes back every entry more than 1 000 000 µs older than now (an entry exactly one second
// old stays), or every entry when all is true.
void ring_expire(Network* network, Timestamp now, bool all = false);
// Number of entries still counted.
uint32_t ring_size(const Network* network);

// Counts a frame of length bytes on the link along path (null-terminated, root first).
void linkstat_add(Link* link, const ProtocolNode* const* path, uint32_t length);
