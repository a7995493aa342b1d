// Differences of capture timestamps, with a borrow of one second where needed.
#include "core/timer.h"

uint64_t timer_usec_between(Timestamp from, Timestamp to) {
    if (timer_before(to, from)) {
        return 0;
    }
    int64_t sec = static_cast<int64_t>(to.sec) - from.sec;
    int64_t usec = static_cast<int64_t>(to.usec) - from.usec;
    if (usec < 0) {
        usec += 1000000;
        sec -= 1;
    }
    return static_cast<uint64_t>(sec * 1000000 + usec);
}

uint64_t timer_msec_between(Timestamp from, Timestamp to) {
    if (timer_before(to, from)) {
        return 0;
    }
    int64_t sec = static_cast<int64_t>(to.sec) - from.sec;
    int64_t usec = static_cast<int64_t>(to.usec) - from.usec;
    if (usec < 0) {
        usec += 1000000;
        sec -= 1;
    }
    return static_cast<uint64_t>(usec / 1000 + 1000 * sec);
}

std::atomic<int64_t> startup_time{0};
