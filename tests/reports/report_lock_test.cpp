// The host report of a large model: complete, and read one station at a time under the model
// lock so the capture thread is never held up for the whole copy. Its speed is measured in
// bench/report_bench.cpp.
#include "reports/host_report.h"
#include "reports/report.h"

#include "report_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {
const char* const kBefore = "generation a";
const char* const kAfter = "generation b";
} // namespace

TEST(report_lock, a_host_report_of_5000_stations_reads_each_under_a_lock_of_its_own) {
    report_testing::ReportModel model;
    auto& p = model.p;
    char src[32], dst[32];
    for (int s = 0; s < 5000; ++s) {
        std::snprintf(src, sizeof src, "02:00:00:00:%02x:%02x", s / 256, s % 256);
        for (int d = 0; d < 10; ++d) {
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

    // A stand-in for the capture thread renames every station at once, under the model lock,
    // over and over while the report copies the model. Had the report held the lock for its
    // whole copy, every heading would carry one generation's name.
    std::atomic<bool> done{false};
    std::atomic<int> renamings{0};
    std::thread writer([&] {
        for (int generation = 0; !done.load(); ++generation) {
            {
                std::lock_guard<std::mutex> g(model_lock());
                const char* name = generation % 2 == 0 ? kBefore : kAfter;
                list_each(model.network->node_list,
                          [name](void* d) { static_cast<Node*>(d)->name = name; });
            }
            renamings.fetch_add(1);
            std::this_thread::yield();
        }
    });
    while (renamings.load() < 2) { // the writer runs before the copy starts
        std::this_thread::yield();
    }
    const HostReportData data = host_report_snapshot(model.network);
    done = true;
    writer.join();
    ASSERT_EQ(data.stations.size(), 5000u);
    std::set<std::string> headings;
    for (const HostReportStation& station : data.stations) {
        headings.insert(station.heading);
        EXPECT_EQ(station.links.size(), 10u);
    }
    EXPECT_EQ(headings, (std::set<std::string>{std::string("hostname: ") + kBefore + "\n",
                                               std::string("hostname: ") + kAfter + "\n"}));

    const std::string base = testing_support::make_temp_dir() + "/hostrep";
    EXPECT_EQ(host_report_write(base.c_str()), 4);
    struct stat st {};
    ASSERT_EQ(stat((base + ".txt").c_str(), &st), 0);
    // Title, 5000 headings and headers, 75000 rows of 73 characters and a line end.
    EXPECT_GT(st.st_size, 75000 * 75);
}
