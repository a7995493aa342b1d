#include "core/settings.h"
#include "model/netif.h"
#include "model/topn.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {
// Writes n frames between a few stations into a pcap file.
std::string write_capture(int n, const std::string& dir) {
    return testing_support::write_capture(dir + "/frames.pcap", n, [](int i) {
        char src[32], dst[32];
        std::snprintf(src, sizeof src, "02:00:00:00:00:%02x", i % 7);
        std::snprintf(dst, sizeof dst, "02:00:00:00:00:%02x", (i * 3 + 1) % 9);
        return CaptureFrame{ether_frame(src, dst, 60 + static_cast<uint32_t>(i % 200)),
                            1000 + i / 1000, (i % 1000) * 1000};
    });
}
} // namespace

TEST(capture_thread, replays_a_file_while_other_threads_read_the_model) {
    reset_model();
    settings_set_defaults(&g_settings);
    const int frames = 5000;
    std::string path = write_capture(frames, make_temp_dir());
    std::string error;
    auto source = CaptureSource::open_file(path.c_str(), ReplayOptions{.fast = true}, &error);
    ASSERT_NE(source, nullptr) << error;
    Network* net = net_create(path.c_str());
    net_set_current(net);

    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            std::lock_guard<std::mutex> g(model_lock());
            uint64_t sum = 0;
            list_each(net->node_list, [&](void* d) {
                auto* n = static_cast<Node*>(d);
                sum += n->frames_total + n->frames_second;
                hashtable_each(n->links,
                               [&](void*, void* v) { sum += static_cast<Link*>(v)->bytes_total; });
            });
            (void)sum;
        }
    });
    std::thread ranker([&] {
        while (!done) {
            std::lock_guard<std::mutex> g(net->ranking_lock);
            ranking_resort(net->host_ranking);
        }
    });

    CaptureControl control;
    capture_start(&control, std::move(source));
    ASSERT_TRUE(control.ended.wait_for(20000));
    capture_stop(&control);
    done = true;
    reader.join();
    ranker.join();

    uint64_t total = 0;
    list_each(net->node_list, [&](void* d) { total += static_cast<Node*>(d)->frames_total; });
    EXPECT_EQ(total, static_cast<uint64_t>(frames));
    // --fast delivers 255 frames per cycle: the last delivery is partial, then the end.
    EXPECT_GE(control.cycles.load(), static_cast<uint64_t>((frames + 254) / 255));
    EXPECT_EQ(net->node_count, 8); // senders 0-6, receivers 1, 4, 7
}

TEST(capture_thread, a_replacement_source_is_taken_between_cycles) {
    reset_model();
    settings_set_defaults(&g_settings);
    std::string dir = make_temp_dir();
    std::string path = write_capture(600, dir);
    Network* net = net_create("first");
    net_set_current(net);
    CaptureControl control;
    std::string error;
    capture_start(&control, nullptr); // idles without a source
    capture_replace_source(
        &control, CaptureSource::open_file(path.c_str(), ReplayOptions{.fast = true}, &error));
    ASSERT_TRUE(control.ended.wait_for(20000));
    Network* second = net_create("second");
    net_set_current(second);
    capture_replace_source(
        &control, CaptureSource::open_file(path.c_str(), ReplayOptions{.fast = true}, &error));
    ASSERT_TRUE(control.ended.wait_for(20000));
    capture_stop(&control);
    EXPECT_EQ(net->node_count, 8); // senders 0-6, receivers 1, 4, 7
    EXPECT_EQ(second->node_count, 8);
}

TEST(capture_source, a_missing_or_non_ethernet_file_is_refused_with_a_reason) {
    std::string error;
    EXPECT_EQ(CaptureSource::open_file("/nonexistent/x.pcap", {}, &error), nullptr);
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    std::string path = make_temp_dir() + "/raw.pcap";
    pcap_t* dead = pcap_open_dead(DLT_RAW, 100);
    pcap_dumper_t* d = pcap_dump_open(dead, path.c_str());
    pcap_dump_close(d);
    pcap_close(dead);
    error.clear();
    EXPECT_EQ(CaptureSource::open_file(path.c_str(), {}, &error), nullptr);
    EXPECT_NE(error.find("not an Ethernet capture"), std::string::npos) << error;
}

TEST(capture_source, looping_keeps_time_moving_forward) {
    std::string path = write_capture(300, make_temp_dir());
    std::string error;
    auto s =
        CaptureSource::open_file(path.c_str(), ReplayOptions{.fast = true, .loop = true}, &error);
    ASSERT_NE(s, nullptr);
    struct State {
        int64_t last = 0;
        int frames = 0;
        bool backwards = false;
    } st;
    auto cb = [](u_char* u, const pcap_pkthdr* h, const u_char*) {
        auto* s = reinterpret_cast<State*>(u);
        int64_t t = int64_t(h->ts.tv_sec) * 1000000 + h->ts.tv_usec;
        if (t < s->last) {
            s->backwards = true;
        }
        s->last = t;
        s->frames++;
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s->dispatch(255, cb, reinterpret_cast<u_char*>(&st)), 255);
    }
    EXPECT_EQ(st.frames, 1275); // over four rounds of the file
    EXPECT_FALSE(st.backwards);
}

TEST(capture_source, a_reopened_replay_continues_the_clock_it_was_given) {
    std::string path = write_capture(300, make_temp_dir()); // times 1000.000 to 1000.299
    std::string error;
    const int64_t shown = 5000LL * 1000000 + 250000; // where the first opening's replay stood
    auto s = CaptureSource::open_file(
        path.c_str(), ReplayOptions{.fast = true, .continue_after_us = shown}, &error);
    ASSERT_NE(s, nullptr) << error;
    std::vector<int64_t> times;
    auto cb = [](u_char* u, const pcap_pkthdr* h, const u_char*) {
        reinterpret_cast<std::vector<int64_t>*>(u)->push_back(int64_t(h->ts.tv_sec) * 1000000 +
                                                              h->ts.tv_usec);
    };
    EXPECT_EQ(s->dispatch(255, cb, reinterpret_cast<u_char*>(&times)), 255);
    EXPECT_EQ(s->dispatch(255, cb, reinterpret_cast<u_char*>(&times)), 45);
    ASSERT_EQ(times.size(), 300u);
    EXPECT_EQ(times.front(), shown + 1000);             // a millisecond on, as a loop's next round
    EXPECT_EQ(times.back(), shown + 1000 + 299 * 1000); // the spacing of the file kept
}

namespace {
// A clock of the test's own: each cycle moves it on by a millisecond (the statistics hook runs
// first in every cycle), a drawing by its cost. The pacing then depends on nothing but the rule.
int64_t fake_now_us = 0;
int64_t fake_draw_cost_us = 0;
int64_t fake_clock() {
    return fake_now_us;
}
void one_cycle_passes(Network*) {
    fake_now_us += 1000;
}
// Start and end of each drawing, written by the capture thread, read after it stopped.
std::vector<std::pair<int64_t, int64_t>> drawing_times;
void timed_draw(Network*) {
    const int64_t start = fake_now_us;
    fake_now_us += fake_draw_cost_us;
    drawing_times.emplace_back(start, fake_now_us);
}

// Replays a busy capture with the fake clock and a drawing of the given cost; the drawings.
std::vector<std::pair<int64_t, int64_t>> replay_with_drawing_cost(int64_t cost_us,
                                                                  uint64_t* cycles) {
    reset_model();
    settings_set_defaults(&g_settings);
    std::string path = write_capture(100000, make_temp_dir());
    std::string error;
    auto source = CaptureSource::open_file(path.c_str(), ReplayOptions{.fast = true}, &error);
    EXPECT_NE(source, nullptr) << error;
    net_set_current(net_create(path.c_str()));
    fake_now_us = 0;
    fake_draw_cost_us = cost_us;
    drawing_times.clear();
    cycle_hooks.stats_update = one_cycle_passes;
    cycle_hooks.draw_map = timed_draw;
    CaptureControl control;
    control.clock = fake_clock;
    capture_start(&control, std::move(source));
    EXPECT_TRUE(control.ended.wait_for(60000));
    capture_stop(&control);
    cycle_hooks.stats_update = nullptr;
    cycle_hooks.draw_map = nullptr;
    *cycles = control.cycles.load();
    return drawing_times;
}
} // namespace

TEST(capture_thread, map_drawings_keep_their_interval_or_twice_a_slow_drawings_time) {
    struct Case {
        int64_t cost_us;
        int64_t gap_us; // capture time between the end of a drawing and the start of the next
    } cases[] = {
        {0, DRAW_INTERVAL_US},    // a cheap drawing: the interval
        {5000, DRAW_INTERVAL_US}, // under half the interval: still the interval
        {20000, 40000},           // a slow drawing waits twice its own time
        {60000, 120000},
    };
    for (const Case& c : cases) {
        uint64_t cycles = 0;
        auto times = replay_with_drawing_cost(c.cost_us, &cycles);
        // 100 000 frames are 393 cycles of a millisecond each.
        ASSERT_GE(times.size(), 3u) << "cost " << c.cost_us;
        // The first drawing comes once the interval has passed since the start; the last one
        // follows the end of the file, whatever the time.
        EXPECT_EQ(times[0].first, DRAW_INTERVAL_US) << "cost " << c.cost_us;
        for (size_t i = 0; i + 2 < times.size(); ++i) {
            EXPECT_EQ(times[i + 1].first - times[i].second, c.gap_us)
                << "cost " << c.cost_us << ", drawing " << i;
        }
        EXPECT_LE(times.size(), cycles * 1000 / static_cast<uint64_t>(c.gap_us) + 2);
    }
}
