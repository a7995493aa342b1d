/*
 * Checks the copying of text, the form of the run time and the exit when memory runs out.
 */
#include "core/hutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <regex>

TEST(hutil, strdup_and_copy_text_cut_at_the_buffer) {
    char* d = hutil_strdup("station");
    EXPECT_STREQ(d, "station");
    hutil_free(d);
    EXPECT_EQ(hutil_strdup(nullptr), nullptr);
    // Room for three characters and the closing zero.
    char buf[4];
    hutil_copy_text(buf, "abcdef", sizeof buf);
    EXPECT_STREQ(buf, "abc");
}

TEST(hutil, runtime_text_has_hours_minutes_seconds) {
    EXPECT_TRUE(std::regex_match(hutil_runtime(), std::regex("[0-9]{2,}:[0-5][0-9]:[0-5][0-9]")));
}

TEST(hutil_death, allocation_failure_prints_and_exits_minus_one) {
    // The child process starts the test program afresh instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the low eight bits of an exit status survive, so -1 arrives as 255.
    EXPECT_EXIT(hutil_out_of_memory(), ::testing::ExitedWithCode(255),
                "ERROR: Could not allocate memory\n");
    EXPECT_EXIT(
        {
            std::new_handler h = std::get_new_handler();
            ASSERT_NE(h, nullptr);
            h();
        },
        ::testing::ExitedWithCode(255), "ERROR: Could not allocate memory");
}
