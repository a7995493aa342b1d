// Per-protocol frame and byte counters.
#include "protocols/pd.h"

// Reads and zeroes the counters that pd_classify raises, each by itself, so a reader during a
// reset may find only one of them zeroed.
double pd_stat_frames(const ProtocolNode* node) {
    return (node != nullptr && node->counters != nullptr) ? node->counters->frames.get() : 0.0;
}

double pd_stat_bytes(const ProtocolNode* node) {
    return (node != nullptr && node->counters != nullptr) ? node->counters->bytes.get() : 0.0;
}

void pd_stat_reset(ProtocolCounters* counters) {
    if (counters != nullptr) {
        counters->frames.set(0.0);
        counters->bytes.set(0.0);
    }
}
