/*
 * Runs whole reports through their public entry points and checks the files, the return values and
 * what the viewer hooks are told. report_start begins a report and report_wait_all waits for those
 * begun; report_write_to_dir is the headless way. The ReportRun fixture installs two hooks that
 * log into the shared list calls, under calls_lock. The tests read that list without the lock, so
 * they must call report_wait_all first. The last test takes reports while the capture and alarm
 * threads are changing the model.
 */
#include "app/subsystems.h"
#include "reports/report.h"

#include "alarms/alarm.h"
#include "core/hutil.h"
#include "core/settings.h"
#include "model/netif.h"

#include "report_model.h"
#include "report_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

using report_testing::ReportModel;
using testing_support::make_temp_dir;

namespace {

// True for a directory as well as a file; the tests use it for both.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// What the viewer hooks saw.
struct ViewerCall {
    // A value of -1 in written means that the end of the report was not announced, which differs
    // from 0, a report that wrote no file.
    std::string title;
    std::string base;
    int32_t written = -1;
};
std::mutex calls_lock;
std::vector<ViewerCall> calls;

void* record_create(const char* title, const char* base) {
    std::lock_guard<std::mutex> g(calls_lock);
    calls.push_back(ViewerCall{.title = title, .base = base});
    // The handle is the position counted from 1, so the first viewer gets 1 and not a null
    // pointer. An index also stays valid when push_back moves the elements, which a pointer to the
    // element would not.
    return reinterpret_cast<void*>(calls.size());
}
void record_written(void* viewer, const char* base, int32_t written) {
    std::lock_guard<std::mutex> g(calls_lock);
    // Turns the handle back into an index; at() throws if it did not come from record_create.
    ViewerCall& c = calls.at(reinterpret_cast<size_t>(viewer) - 1);
    EXPECT_EQ(c.base, base);
    c.written = written;
}

class ReportRun : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        report_hooks =
            ReportHooks{.viewer_create = record_create, .report_written = record_written};
    }
    // Clears the hooks so that reports in later tests do not reach these recorders.
    void TearDown() override { report_hooks = ReportHooks{}; }
    ReportModel model;
};

} // namespace

TEST_F(ReportRun, a_report_command_writes_into_a_private_directory_of_its_own) {
    auto& p = model.p;
    model.send("00:00:00:00:00:01", "00:00:00:00:00:02", 80, {&p.root, &p.arp});
    // A null directory asks for a private one. The checks below by index rely on the viewers being
    // created in the order of these calls.
    ASSERT_TRUE(report_start(REPORT_HOST, nullptr));
    ASSERT_TRUE(report_start(REPORT_HOST, nullptr));
    ASSERT_TRUE(report_start(REPORT_STATS, nullptr));
    EXPECT_EQ(report_wait_all(), 0);

    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].title, "Host Report");
    EXPECT_EQ(calls[2].title, "Statistics Report");
    // Two reports of one kind never share files.
    EXPECT_NE(calls[0].base, calls[1].base);
    const std::string dir = report_private_dir();
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must give access to the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const ViewerCall& c : calls) {
        EXPECT_EQ(c.written, 4) << c.base;
        EXPECT_EQ(c.base.rfind(dir + "/", 0), 0u) << c.base;
        for (const char* ext : {".txt", ".rtf", ".html", ".csv"}) {
            EXPECT_TRUE(exists(c.base + ext)) << c.base << ext;
        }
    }
    // "/statsrep" is 9 characters long.
    EXPECT_EQ(calls[2].base.substr(calls[2].base.size() - 9), "/statsrep");
    EXPECT_NE(
        testing_support::read_file(calls[0].base + ".txt").find("00:00:00:00:00:01\r\nTraffic to:"),
        std::string::npos);

    // Closing one viewer removes its files and directory and leaves the other's alone.
    report_remove_files(calls[0].base.c_str());
    EXPECT_FALSE(exists(calls[0].base + ".rtf"));
    // Cutting the base at its last slash gives the report's own directory.
    EXPECT_FALSE(exists(calls[0].base.substr(0, calls[0].base.rfind('/'))));
    EXPECT_TRUE(exists(calls[1].base + ".rtf"));
}

TEST_F(ReportRun, a_file_that_cannot_be_written_leaves_the_others_and_says_so) {
    const std::string dir = make_temp_dir();
    // A directory of that name makes the open fail even for root, whom permission bits would not
    // stop.
    ASSERT_EQ(mkdir((dir + "/hostrep.rtf").c_str(), 0755), 0); // in the way of the RTF file
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(report_start(REPORT_HOST, dir.c_str()));
    // A missing RTF file is only a warning: the result stays 0, and the hook is told 3 files
    // instead of 4.
    EXPECT_EQ(report_wait_all(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("host_report: Warning - cannot write " + dir + "/hostrep.rtf"),
              std::string::npos)
        << err;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].written, 3);
    EXPECT_NE(testing_support::read_file(dir + "/hostrep.html").find("</HTML>"), std::string::npos);
    EXPECT_NE(testing_support::read_file(dir + "/hostrep.txt")
                  .find("Report of Monitored Host Statistics"),
              std::string::npos);
    EXPECT_TRUE(exists(dir + "/hostrep.csv"));
}

TEST_F(ReportRun, a_text_file_that_cannot_be_opened_stops_the_report) {
    // This directory is not created: report_start expects it to exist, unlike report_write_to_dir,
    // which makes the levels it needs.
    const std::string dir = make_temp_dir() + "/missing";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(report_start(REPORT_STATS, dir.c_str()));
    EXPECT_EQ(report_wait_all(), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("stats_report: ERROR - cannot open " + dir + "/statsrep.txt"),
              std::string::npos)
        << err;
    ASSERT_EQ(calls.size(), 1u);
    // The viewer was created before the failure, so it still has to be told that nothing was
    // written.
    EXPECT_EQ(calls[0].written, 0);
}

TEST_F(ReportRun, the_headless_writer_makes_its_directory_and_names_its_files) {
    const std::string dir = make_temp_dir() + "/out/reports";
    EXPECT_TRUE(report_write_to_dir({"host", "stats", "alarms"}, dir));
    for (const char* base : {"hostrep", "statsrep", "alarmrep"}) {
        for (const char* ext : {".txt", ".rtf", ".html", ".csv"}) {
            EXPECT_TRUE(exists(dir + "/" + base + ext)) << base << ext;
        }
    }
    EXPECT_NE(testing_support::read_file(dir + "/alarmrep.txt").find("Monitored Alarms Report"),
              std::string::npos);
}

// Reports taken while the capture thread replays a file and the alarm thread records firings:
// the copies are taken under the model, ranking and Alarm locks (run under ThreadSanitizer).
TEST_F(ReportRun, reports_read_the_model_while_the_capture_and_alarm_threads_write_it) {
    settings_set_defaults(&g_settings);
    alarm_actions = AlarmActions{};
    alarm_init();
    subsystems_install_alarms();
    model.network = net_create("with alarms"); // after alarm_init: it has an alarm ranking
    net_set_current(model.network);
    Alarm* busy = alarm_new();
    busy->object_type = ALARM_OBJECT_NETWORK;
    busy->kind = ALARM_THRESHOLD;
    busy->level = ALARM_HIGH;
    busy->unit = ALARM_PKTS;
    busy->value = 1;
    busy->disabled = 0;
    busy->notify = hutil_strdup("busy");
    List* alarms = list_create();
    list_append(alarms, busy);
    alarm_install(alarms);
    alarm_start();

    const std::string dir = make_temp_dir();
    const std::string pcap = dir + "/frames.pcap";
    // Sources and destinations vary so that the model keeps many stations and links. Frames are 1
    // ms apart: frame 1500 is stamped 1001 s and 500000 us.
    testing_support::write_capture(pcap, 20000, [](int i) {
        char src[32], dst[32];
        std::snprintf(src, sizeof src, "02:00:00:00:%02x:%02x", (i / 256) % 40, i % 97);
        std::snprintf(dst, sizeof dst, "02:00:00:00:00:%02x", (i * 7) % 61);
        return testing_support::CaptureFrame{
            testing_support::ether_frame(src, dst, 60 + static_cast<uint32_t>(i % 500)),
            1000 + i / 1000, (i % 1000) * 1000};
    });
    std::string error;
    auto source =
        CaptureSource::open_file(pcap.c_str(), ReplayOptions{.fast = true, .loop = true}, &error);
    ASSERT_NE(source, nullptr) << error;
    auto& p = model.p;
    // Frames from the file do not pass through model.send, so the path is set by hand. It must be
    // complete before capture_start, because the classifier reads it without a lock.
    report_testing::next_path[0] = &p.root;
    report_testing::next_path[1] = &p.ip;
    report_testing::next_path[2] = &p.tcp;
    report_testing::next_path[3] = nullptr;

    CaptureControl control;
    capture_start(&control, std::move(source));
    // Until the alarm thread has recorded a firing.
    for (int waited = 0; waited < 10000; ++waited) {
        {
            // The inner block releases the lock before the sleep, otherwise the alarm thread could
            // hardly get in to record a firing.
            std::lock_guard<std::mutex> g(alarm_mutex());
            if (alarm_activation_count(busy) > 0) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(report_start(REPORT_HOST, dir.c_str()));
        ASSERT_TRUE(report_start(REPORT_STATS, nullptr));
        ASSERT_TRUE(report_start(REPORT_ALARMS, dir.c_str()));
    }
    // The reports must finish before the two threads are stopped; the other order would let them
    // copy a model that no longer changes.
    EXPECT_EQ(report_wait_all(), 0);
    capture_stop(&control);
    alarm_stop();

    EXPECT_NE(testing_support::read_file(dir + "/hostrep.txt").find("Transmission Co"),
              std::string::npos);
    EXPECT_NE(
        testing_support::read_file(dir + "/alarmrep.txt").find("Alarm Notify String: busy\r\n"),
        std::string::npos);
    for (const ViewerCall& c : calls) {
        EXPECT_EQ(c.written, 4) << c.base;
    }
}
