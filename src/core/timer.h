// Capture timestamps and the differences between them.
#pragma once

#include <atomic>
#include <cstdint>

struct alignas(8) Timestamp {
    int32_t sec;
    int32_t usec; // 0 to 999999
};

// 0 when to is earlier than from; else the difference in microseconds. 64 bits, so ages of
// more than 4295 s (2^32 µs) do not wrap round to small ones.
uint64_t timer_usec_between(Timestamp from, Timestamp to);
// 0 when to is earlier than from; else whole milliseconds between them.
uint64_t timer_msec_between(Timestamp from, Timestamp to);
// True when a is earlier than b.
inline bool timer_before(Timestamp a, Timestamp b) {
    return a.sec < b.sec || (a.sec == b.sec && a.usec < b.usec);
}

// Wall-clock seconds at start-up (set by the start-up sequence, read by the report generators).
extern std::atomic<int64_t> startup_time;
