// Frame intake: classification, nodes, link, cumulative counters, rankings, link statistics.
#pragma once

#include "model/net.h"

// The classifier installed by the protocol subsystem: the null-terminated path of matched
// protocols, root first, or null when nothing is installed. It also counts the frame.
using ClassifyFn = const ProtocolNode* const* (*)(const uint8_t* bytes, uint32_t caplen,
                                                  uint32_t length);
extern ClassifyFn frame_classifier;

struct FrameResult {
    Node* source;
    Link* link;
};

enum : uint32_t { FRAME_ADDRESS_BYTES = 12 };

// Counts one frame; caplen bytes were captured of a frame of length bytes on the wire. Frames
// shorter than the two addresses are not counted (source and link null).
FrameResult frame_process(Network* network, const uint8_t* bytes, uint32_t caplen, uint32_t length);
