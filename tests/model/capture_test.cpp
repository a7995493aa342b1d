#include "model/netif.h"
#include "reports/topn.h"
#include "shell/default.h"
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

namespace {
// Start and end of each drawing, written by the capture thread, read after it stopped.
std::vector<std::pair<int64_t, int64_t>> drawing_times;
void slow_draw(Network*) {
    const int64_t start = capture_wall_clock_us();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    drawing_times.emplace_back(start, capture_wall_clock_us());
}
} // namespace

TEST(capture_thread, a_slow_map_drawing_waits_twice_its_own_time) {
    reset_model();
    settings_set_defaults(&g_settings);
    std::string path = write_capture(400000, make_temp_dir());
    std::string error;
    auto source = CaptureSource::open_file(path.c_str(), ReplayOptions{.fast = true}, &error);
    ASSERT_NE(source, nullptr) << error;
    net_set_current(net_create(path.c_str()));
    cycle_hooks.draw_map = slow_draw;
    CaptureControl control;
    capture_start(&control, std::move(source));
    ASSERT_TRUE(control.ended.wait_for(60000));
    capture_stop(&control);
    cycle_hooks.draw_map = nullptr;
    ASSERT_GE(drawing_times.size(), 2u);
    // Between two drawings of a busy capture (the last one follows the end of the file) the
    // capture runs at least twice as long as the drawing before took, and never less than the
    // 33 ms interval. Timer slack is allowed for.
    for (size_t i = 0; i + 2 < drawing_times.size(); ++i) {
        const int64_t cost = drawing_times[i].second - drawing_times[i].first;
        const int64_t gap = drawing_times[i + 1].first - drawing_times[i].second;
        EXPECT_GE(gap + 1000, std::max<int64_t>(DRAW_INTERVAL_US, 2 * cost)) << "drawing " << i;
    }
    EXPECT_GE(drawing_times.size(), 4u); // enough for the rule to be seen
    EXPECT_LT(drawing_times.size(), control.cycles.load() / 4);
}
