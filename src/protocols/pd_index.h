// The classifier's look-up index over runs of siblings that test the same field.
#pragma once

#include "protocols/pd.h"

#include <vector>

// A run of consecutive siblings whose tests share width, offsets and range-test kind, each
// with a range of at most PD_DISPATCH_RANGE values: maps a field value to the earliest member
// whose range holds it.
struct PdDispatch {
    const ProtocolNode* after; // the sibling that follows the run
    const ProtocolNode* const* members;
    const uint32_t* keys;  // open addressing, mask + 1 slots
    const int32_t* member; // index into members, -1 for an empty slot
    uint32_t mask;
};

enum : int32_t { PD_DISPATCH_MIN_RUN = 4 };
enum : uint32_t { PD_DISPATCH_RANGE = 256 };

// Builds the index for every block of the tree below root. Memory comes from hutil_alloc and
// is recorded in allocations (freed with the tree).
void pd_index_build(ProtocolNode* root, std::vector<void*>* allocations);
