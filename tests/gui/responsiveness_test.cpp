// The windows stay responsive while a capture of 500 000 frames per second is replayed as fast
// as possible: no stretch of work on the GUI thread longer than 50 ms, and the map repainted at
// least 20 times a second.
#include "app/subsystems.h"
#include "gui_support.h"

#include "gui/estat.h"
#include "gui/wnd.h"
#include "map/display.h"
#include "map/logpal.h"
#include "model/netif.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// Counts paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

struct Figures {
    double frames_per_second;
    int64_t longest_ms;
    double paints_per_second;
};

// Replays for three seconds with the main window open; with_map draws the map in the capture
// thread as the program does.
Figures replay(bool with_map) {
    Figures f{};
    gui_testing::fresh();
    testing_support::reset_model();
    // A busy segment: 500 000 frames per second of capture time.
    const std::string pcap = testing_support::make_temp_dir() + "/fast.pcap";
    int status = 0;
    testing_support::run_command(std::string(TRIVALON_SAMPLE_WRITER) +
                                     " --frames 1000000 --duration 2 --snaplen 60 --out " + pcap,
                                 &status);
    EXPECT_EQ(status, 0);
    Network* network = net_create(pcap.c_str());
    net_set_current(network);
    if (with_map) {
        EXPECT_TRUE(display_setup((testing_support::run_dir() + "/font.bin").c_str()));
        logpal_create();
        subsystems_install_map();
    }
    estat_install_hook();

    ShellContext context;
    context.adapters = {{pcap, "capture file", ADAPTER_ETHERNET}};
    CaptureControl control;
    context.capture = &control;
    MainWindow window(&context);
    window.resize(1024, 768);
    window.show();
    PaintCounter counter;
    window.mapWindow()->installEventFilter(&counter);

    std::string error;
    auto source =
        CaptureSource::open_file(pcap.c_str(), ReplayOptions{.fast = true, .loop = true}, &error);
    if (source == nullptr) {
        ADD_FAILURE() << error;
        return f;
    }

    // A 5 ms probe timer: the longest gap between its ticks bounds the longest GUI-thread frame.
    QElapsedTimer clock;
    int64_t last = 0;
    int64_t longest = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const int64_t now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    // Let the window settle before measuring.
    gui_testing::process_until([] { return false; }, 300);
    capture_start(&control, std::move(source));
    const uint64_t cycles_before = control.cycles.load();
    clock.start();
    probe.start();
    const int paints_before = counter.paints;
    constexpr int kSeconds = 3;
    gui_testing::process_until([] { return false; }, kSeconds * 1000);
    probe.stop();
    const double elapsed = clock.elapsed() / 1000.0;
    capture_stop(&control);
    cycle_hooks.stats_update = nullptr;
    std::remove(pcap.c_str());

    f.frames_per_second = static_cast<double>(control.cycles.load() - cycles_before) *
                          static_cast<int>(CAPTURE_BATCH) / elapsed;
    f.paints_per_second = (counter.paints - paints_before) / elapsed;
    f.longest_ms = longest;
    std::printf("replay%s: %.0f frames/s; longest GUI-thread frame %lld ms; map paints %.1f/s\n",
                with_map ? " with the map" : "", f.frames_per_second,
                static_cast<long long>(longest), f.paints_per_second);
    cycle_hooks.draw_map = nullptr;
    return f;
}

} // namespace

TEST(responsiveness, the_windows_keep_up_with_a_fast_replay) {
    const Figures f = replay(false);
    EXPECT_LT(f.longest_ms, 50);
}

// A drawing 25 ms after the last one ended, seen by the network window's 15 ms poll, gives about
// 25 repaints a second here.
TEST(responsiveness, the_map_repaints_20_times_a_second_during_a_fast_replay) {
    const Figures f = replay(true);
    EXPECT_LT(f.longest_ms, 50);
    EXPECT_GE(f.paints_per_second, 20.0);
}
