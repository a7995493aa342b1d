// The protocol tree's nodes, frame classification down the tree, and per-protocol counters.
#pragma once

#include "core/relaxed.h"

#include <cstdint>

enum : int32_t {
    PROTOCOL_NAME_SIZE = 32,        // name text with its terminator
    PROTOCOL_DESCRIPTION_SIZE = 32, // description text with its terminator
    PROTOCOL_PATH_MAX = 6,          // nodes in a ProtocolPath, root included
};

// test_flags: the field width in bytes (0, 1, 2 or 4) in the low three bits, and the mask flag.
enum : uint32_t { PD_WIDTH_BITS = 7, PD_MASK_TEST = 8 };

// Frames and bytes (wire lengths) counted for one protocol. Written by the capture thread;
// other threads may read them at any time.
struct ProtocolCounters {
    Relaxed<double> bytes;
    Relaxed<double> frames;
};

struct PdDispatch; // the classifier's index over a run of siblings (pd_index.h)

// One protocol of the tree, linked as first child and next sibling. The test fields describe
// how this node is recognised in its parent's part of the frame: a field of the given width at
// offset (or, failing that, at second_offset) compared with value_low..value_high, or ANDed
// with value_low for a mask test. The structure never changes after the file is parsed.
struct ProtocolNode {
    ProtocolNode* next;
    ProtocolNode* child;
    char name[PROTOCOL_NAME_SIZE];
    char description[PROTOCOL_DESCRIPTION_SIZE];
    int32_t header_length;
    int32_t has_second_offset; // 1 when second_offset differs from offset
    int32_t offset;
    int32_t second_offset;
    uint32_t value_low; // the mask for a mask test
    uint32_t value_high;
    uint32_t test_flags;
    ProtocolCounters* counters; // owned, never null for a node made by the parser
    // Look-up index of the run of siblings that starts here (all testing the same field
    // against small ranges), built with the tree; null for none. It only speeds the walk: the
    // result is the one the sibling chain gives.
    const PdDispatch* dispatch;
};

// The protocols one frame matched, root first, followed by a null entry.
struct ProtocolPath {
    const ProtocolNode* nodes[PROTOCOL_PATH_MAX + 1];
};

// Walks the frame down the tree of protocol_root and counts it, with its wire length, in every
// protocol it matches. frame holds caplen captured bytes; a field that lies beyond them does
// not match (a width-0 test always reads 0). Returns the null-terminated path, root first, in
// one array shared by every call (valid until the next call; capture thread only). With no
// tree the path is empty.
const ProtocolNode* const* pd_classify(const uint8_t* frame, uint32_t caplen, uint32_t length);

// Installs pd_classify as the frame classifier of frame intake when a tree has been parsed.
// Returns true when it did, false (and nothing installed) when protocol_root is null.
bool pd_install();

// The node's frame or byte count; 0 for a null node or one without counters.
double pd_stat_frames(const ProtocolNode* node);
double pd_stat_bytes(const ProtocolNode* node);
// Sets both counters to zero; a null record is ignored.
void pd_stat_reset(ProtocolCounters* counters);
