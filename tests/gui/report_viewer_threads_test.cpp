// Report threads and viewers: a report reaches its viewer on the GUI thread, and a report that
// finishes after its viewer closed or after exit began touches nothing freed (run under
// ThreadSanitizer).
#include "viewer_fixture.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using gui_testing::boxes;
using report_viewer_testing::exists;
using report_viewer_testing::Fixture;
using report_viewer_testing::text_of;
using report_viewer_testing::wait_for_report_threads;

TEST(report_viewer_threads, a_written_report_is_loaded_on_the_gui_thread) {
    Fixture t;
    ReportViewer* v = t.open(CMD_HOST_REPORT, true);
    ASSERT_NE(v, nullptr);
    EXPECT_NE(text_of(v).find("hostname: beta"), std::string::npos) << text_of(v);
}

// A viewer gone before its report arrives, and exit beginning while reports are written: the
// threads end, no viewer is touched, and a gone viewer's files are removed.
TEST(report_viewer, reports_finishing_after_their_viewer_or_exit_touch_nothing_freed) {
    Fixture t;
    t.window->action(CMD_HOST_REPORT)->trigger();
    ASSERT_EQ(report_viewers().size(), 1u);
    ReportViewer* v = report_viewers()[0];
    const std::string base = v->basePath().toStdString();
    delete v;
    wait_for_report_threads();
    EXPECT_FALSE(exists(base + ".txt"));
    EXPECT_FALSE(exists(base.substr(0, base.rfind('/'))));
    EXPECT_TRUE(boxes().empty());

    for (int i = 0; i < 3; ++i) {
        t.window->action(CMD_STATS_REPORT)->trigger();
    }
    t.window.reset(); // exit begins with the threads under way
    EXPECT_TRUE(report_viewers().empty());
    report_wait_all(); // returns: no thread waits for a viewer any more
    QCoreApplication::processEvents();
    EXPECT_TRUE(report_viewers().empty());
}

// A report whose text file could not be written has nothing to show: its viewer goes and the
// user is told.
TEST(report_viewer_threads, a_report_that_could_not_be_written_is_said_and_its_viewer_closed) {
    gui_testing::fresh();
    report_viewer_install();
    const std::string base = testing_support::make_temp_dir() + "/hostrep";
    void* viewer = report_hooks.viewer_create("Host Report", base.c_str());
    ASSERT_EQ(report_viewers().size(), 1u);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        report_hooks.report_written(viewer, base.c_str(), 0);
        done = true;
    });
    EXPECT_TRUE(
        gui_testing::process_until([&] { return done.load(); }, report_viewer_testing::kWaitMs));
    worker.join();
    EXPECT_TRUE(report_viewers().empty());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Orvath Software");
    EXPECT_NE(boxes()[0].text.find(base + ".txt"), std::string::npos) << boxes()[0].text;
    report_viewer_shutdown();
}
