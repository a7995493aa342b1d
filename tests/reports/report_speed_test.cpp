/*
 * Builds a model of 5000 stations, writes its host report once and checks how long that takes,
 * while a second thread measures its waits for the model lock. The frames are all sent before the
 * clock starts, so only the report is timed. The contender runs until the report returns and is
 * joined before its result is read.
 */
#include "reports/report.h"

#include "report_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double LIMIT_SECONDS = 30.0; // instrumented builds run several times slower
#else
constexpr double LIMIT_SECONDS = 1.0;
#endif

TEST(report_speed, a_host_report_of_5000_stations_and_50000_links_takes_under_a_second) {
    report_testing::ReportModel model;
    auto& p = model.p;
    char src[32], dst[32];
    for (int s = 0; s < 5000; ++s) {
        std::snprintf(src, sizeof src, "02:00:00:00:%02x:%02x", s / 256, s % 256);
        for (int d = 0; d < 10; ++d) {
            // The offsets run from 1 (d = 0) to 4384 (d = 9), all below 5000, so a station never
            // sends to itself and its ten peers differ.
            const int peer = (s + 1 + d * 487) % 5000;
            std::snprintf(dst, sizeof dst, "02:00:00:00:%02x:%02x", peer / 256, peer % 256);
            if (d % 2 == 0) {
                model.send(src, dst, 100, {&p.root, &p.ip, &p.tcp});
            } else {
                model.send(src, dst, 100, {&p.root, &p.ip, &p.udp});
                model.send(src, dst, 60, {&p.root, &p.arp});
            }
        }
    }
    ASSERT_EQ(model.network->node_count.get(), 5000);

    // A stand-in for the capture thread takes the model lock over and over meanwhile: the
    // report holds it for one station at a time, never for its whole copy.
    std::atomic<bool> done{false};
    // A plain double is enough: only the contender writes it, and the test reads it after join().
    double longest_wait = 0;
    std::thread contender([&] {
        while (!done.load()) {
            auto asked = std::chrono::steady_clock::now();
            model_lock().lock();
            double waited =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            model_lock().unlock();
            longest_wait = std::max(longest_wait, waited);
        }
    });
    const std::string base = testing_support::make_temp_dir() + "/hostrep";
    auto start = std::chrono::steady_clock::now();
    // EXPECT, not ASSERT, while the thread runs: an early return would destroy a joinable
    // std::thread and end the program.
    EXPECT_EQ(host_report_write(base.c_str()), 4);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    contender.join();
    EXPECT_LT(seconds, LIMIT_SECONDS);
    // 50 ms in a plain build, 1.5 s in an instrumented one.
    EXPECT_LT(longest_wait, LIMIT_SECONDS / 20);
    std::printf("host report of 5000 stations, 50000 links: %.3f s; longest wait for the model "
                "lock %.2f ms\n",
                seconds, longest_wait * 1000);

    struct stat st {};
    ASSERT_EQ(stat((base + ".txt").c_str(), &st), 0);
    // Title, 5000 headings and headers, 75000 rows of 73 characters and a line end.
    EXPECT_GT(st.st_size, 75000 * 75);
}
