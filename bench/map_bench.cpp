// Drawing a map of 2 000 stations and 20 000 active links into a 1024 × 768 off-screen map, and
// the saturated map of 20 000 stations whose links are all at the maximum width.
#include "core/netaddr.h"
#include "core/settings.h"
#include "map/display.h"
#include "map/display_image.h"
#include "model/net.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

Network* make_network(int32_t stations, int32_t links, bool saturated) {
    netaddr_register_builtin_types();
    net_list_create();
    Network* network = net_create("bench");
    std::mt19937 random(12345);
    std::vector<Node*> nodes;
    for (int32_t i = 0; i < stations; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "02:00:00:00:%02X:%02X", i >> 8 & 0xFF, i & 0xFF);
        NetAddr a{};
        netaddr_init(&a, ADDRTYPE_ETHER);
        netaddr_parse(&a, text);
        Node* n = node_create(network, &a);
        // A few busy stations, most quiet: a few kilobytes per second.
        n->byte_rate.average = (i % 50 == 0) ? 200000.0 : 500.0 + random() % 8000;
        nodes.push_back(n);
    }
    for (int32_t i = 0; i < links;) {
        Node* from = nodes[random() % nodes.size()];
        Node* to = nodes[random() % nodes.size()];
        if (from == to || link_find(from, &to->address) != nullptr) {
            continue;
        }
        Link* l = link_create(from, to);
        // Mostly thin links, some a few pixels wide, one in a hundred wide; saturated: every link
        // at the widest, as on a busy segment.
        l->byte_rate.average = saturated ? 1e9 : (i % 100 == 0) ? 60000.0 : 100.0 + random() % 6000;
        l->colour = static_cast<int32_t>(random() % 34) - 1;
        ++i;
    }
    return network;
}

void activate(Network* network) {
    list_each(network->node_list, [](void* d) { static_cast<Node*>(d)->active = 1; });
}

// Labels are kept from one drawing to the next while they stay put; relayout moves them all,
// as when the station count changes and every station takes a new angle.
void draw_loop(benchmark::State& state, bool relayout, bool saturated = false) {
    settings_set_defaults(&g_settings);
    const char* font = TRIVALON_RUN_DIR "/font.bin";
    if (!draw::font_load(font)) {
        state.SkipWithError("font.bin not found");
        return;
    }
    model_hooks.text_width = display_label_width;
    draw::open(1024, 768);
    const MapView v = display_window_view(1024, 768);
    draw::ortho2(v.left, v.right, v.bottom, v.top);
    for (int32_t k = 0; k < 33; ++k) {
        draw::mapcolor(8 + k, 80 + 5 * k, 255 - 5 * k, 128);
    }
    Network* network = make_network(static_cast<int32_t>(state.range(0)),
                                    static_cast<int32_t>(state.range(1)), saturated);
    int64_t drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        activate(network);
        if (relayout) {
            // A size never used before, so no label can be drawn from a kept one.
            g_settings.font_size.store(0.5 + 1e-6 * static_cast<double>(++drawn),
                                       std::memory_order_relaxed);
        }
        state.ResumeTiming();
        display_draw(network);
    }
    // MAP_BENCH_IMAGES=DIR saves the map of each case as DIR/<case>-first.png and -kept.png
    // (drawn at a size the loop never used, then again with its labels kept), so that two builds
    // can be checked for the same images.
    if (const char* dir = std::getenv("MAP_BENCH_IMAGES"); dir != nullptr) {
        const std::string name = std::string(relayout    ? "relayout"
                                             : saturated ? "saturated"
                                                         : "draw") +
                                 "_" + std::to_string(state.range(0)) + "_" +
                                 std::to_string(state.range(1));
        g_settings.font_size.store(relayout ? 0.45 : 0.5, std::memory_order_relaxed);
        for (const char* turn : {"-first", "-kept"}) {
            activate(network);
            display_draw(network);
            display_image()
                .copy(0, 0, draw::width(), draw::height())
                .save(QString::fromStdString(std::string(dir) + "/" + name + turn + ".png"));
        }
    }
}

void BM_display_draw(benchmark::State& state) {
    draw_loop(state, false);
}
void BM_display_draw_relayout(benchmark::State& state) {
    draw_loop(state, true);
}
BENCHMARK(BM_display_draw)
    ->Args({2000, 20000})
    ->Args({2000, 0})
    ->Args({200, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_display_draw_relayout)->Args({2000, 20000})->Unit(benchmark::kMillisecond);
// 20 000 stations, every link at the maximum width.
void BM_display_draw_saturated(benchmark::State& state) {
    draw_loop(state, false, true);
}
BENCHMARK(BM_display_draw_saturated)->Args({20000, 20000})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
