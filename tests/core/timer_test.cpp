/*
 * Checks time differences in milliseconds and microseconds, given as seconds and microseconds.
 */
#include "core/timer.h"

#include <gtest/gtest.h>

TEST(timer, differences_borrow_a_second_and_clamp_at_zero) {
    // 100000 less 900000 is negative, so one second is borrowed: 200000 µs remain, or 200 ms.
    EXPECT_EQ(timer_msec_between({10, 900000}, {11, 100000}), 200u);
    EXPECT_EQ(timer_msec_between({11, 100000}, {10, 900000}), 0u);
    EXPECT_EQ(timer_usec_between({10, 0}, {11, 0}), 1000000u);
    EXPECT_EQ(timer_usec_between({10, 999999}, {11, 0}), 1u);
    EXPECT_EQ(timer_usec_between({11, 0}, {10, 999999}), 0u);
    EXPECT_EQ(timer_msec_between({0, 0}, {10, 0}), 10000u);
    // 1001 µs are cut down to 1 ms.
    EXPECT_EQ(timer_msec_between({5, 1999}, {5, 3000}), 1u);
}

TEST(timer, differences_do_not_wrap_at_32_bits) {
    // 4295 s is more than 2^32 µs; 49.7 days more than 2^32 ms.
    EXPECT_EQ(timer_usec_between({10, 0}, {4305, 0}), 4295000000ull);
    // 4294 s and 967296 µs make exactly 2^32 µs, the first value to wrap.
    EXPECT_EQ(timer_usec_between({0, 0}, {4294, 967296}), 1ull << 32);
    EXPECT_EQ(timer_msec_between({0, 0}, {4294968, 0}), 4294968000ull);
    EXPECT_EQ(timer_usec_between({0, 0}, {2147483647, 999999}), 2147483647999999ull);
}
