// The viewer tests' main window over a report fixture, and waits for the report threads.
#pragma once

#include "gui_support.h"
#include "report_text.h"

#include "gui/report_viewer.h"
#include "gui/wnd.h"

#include <QTextEdit>

#include <atomic>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace report_viewer_testing {

using gui_testing::process_until;

inline constexpr int kWaitMs = 60000; // an upper bound for a loaded machine, not a pacing

inline bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

inline std::string text_of(ReportViewer* v) {
    return v->textEdit()->toPlainText().toStdString();
}

// Runs the GUI thread's events until every report thread has ended.
inline void wait_for_report_threads() {
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        report_wait_all();
        done = true;
    });
    process_until([&] { return done.load(); }, kWaitMs);
    waiter.join();
}

// A main window over a network with traffic and fired alarms.
struct Fixture : gui_testing::Fresh {
    report_text::ReportFixture reports;
    ShellContext context;
    std::unique_ptr<MainWindow> window;
    Fixture() {
        context.adapters = {{"eth0", "test", 0}};
        window = std::make_unique<MainWindow>(&context);
    }
    ~Fixture() {
        window.reset(); // the exit sequence closes the viewers
        wait_for_report_threads();
    }
    // Runs command and waits until its viewer is shown; off_screen: shown without a window on
    // the screen, so nothing is painted (Qt's painting threads are not built for ThreadSanitizer).
    ReportViewer* open(int command, bool off_screen = false) {
        const size_t before = report_viewers().size();
        window->action(command)->trigger();
        const auto viewers = report_viewers();
        EXPECT_EQ(viewers.size(), before + 1);
        if (viewers.size() != before + 1) {
            return nullptr;
        }
        ReportViewer* v = nullptr;
        for (ReportViewer* candidate : viewers) {
            if (candidate->id() > (v ? v->id() : 0)) {
                v = candidate;
            }
        }
        EXPECT_FALSE(v->isVisible()) << "shown before its report was written";
        v->setAttribute(Qt::WA_DontShowOnScreen, off_screen);
        // Off screen nothing is painted either: Qt's raster engine fills large areas on its own
        // pool threads, whose locks ThreadSanitizer cannot see.
        v->setUpdatesEnabled(!off_screen);
        EXPECT_TRUE(process_until([v] { return v->isVisible(); }, kWaitMs));
        return v;
    }
};

} // namespace report_viewer_testing
