// Filling the list windows from a network of 5 000 stations: the host list's first fill and its
// refresh in place, the top hosts window, and a watch-node window of a station with 2 000 links.
#include "app/default.h"
#include "core/netaddr.h"
#include "gui/topn_window.h"
#include "gui/wnet.h"
#include "gui/wnode.h"
#include "model/net.h"
#include "model/ring.h"
#include "protocols/pd.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

// Last: Qt's "slots" keyword would rename the ranking's member of that name.
#undef slots
#include "model/topn.h"

namespace {

std::vector<Node*> g_nodes;

Network* make_network(int32_t stations) {
    netaddr_register_builtin_types();
    net_list_create();
    Network* network = net_create("bench");
    net_set_current(network);
    for (int32_t i = 0; i < stations; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "02:00:00:00:%02X:%02X", i >> 8 & 0xFF, i & 0xFF);
        NetAddr a{};
        netaddr_init(&a, ADDRTYPE_ETHER);
        netaddr_parse(&a, text);
        Node* n = node_create(network, &a);
        n->bytes_total = 1000u + static_cast<uint64_t>(i) * 37u;
        n->frames_total = 10u + static_cast<uint64_t>(i);
        if (i < RANKING_CAPACITY) {
            ranking_insert(network->host_ranking, n);
        }
        g_nodes.push_back(n);
    }
    // The first station talks to 2 000 others, in two leaf protocols each.
    static ProtocolNode root{}, ip{}, tcp{}, udp{};
    const ProtocolNode* tcp_path[] = {&root, &ip, &tcp, nullptr};
    const ProtocolNode* udp_path[] = {&root, &ip, &udp, nullptr};
    for (int32_t i = 1; i <= 2000; ++i) {
        Link* l = link_create(g_nodes[0], g_nodes[static_cast<size_t>(i)]);
        linkstat_add(l, tcp_path, 100);
        linkstat_add(l, udp_path, 60);
    }
    return network;
}

template <class W> void refresh(W* w) {
    w->forceAction()->trigger();
    w->tick();
}

void first_fill(benchmark::State& state) {
    for (auto _ : state) {
        auto w = std::make_unique<HostListWindow>(net_current());
        w->timer()->stop();
        refresh(w.get());
        benchmark::DoNotOptimize(w->rows()->count());
    }
}
BENCHMARK(first_fill)->Unit(benchmark::kMillisecond);

void refresh_in_place(benchmark::State& state) {
    auto w = std::make_unique<HostListWindow>(net_current());
    w->timer()->stop();
    refresh(w.get());
    for (auto _ : state) {
        refresh(w.get());
    }
    state.counters["rows"] = w->rows()->count();
}
BENCHMARK(refresh_in_place)->Unit(benchmark::kMillisecond);

void top_hosts(benchmark::State& state) {
    auto w = std::make_unique<TopHostsWindow>();
    w->timer()->stop();
    for (auto _ : state) {
        refresh(w.get());
    }
}
BENCHMARK(top_hosts)->Unit(benchmark::kMillisecond);

void watch_node(benchmark::State& state) {
    auto w = std::make_unique<WatchNodeWindow>(g_nodes[0]);
    w->timer()->stop();
    for (auto _ : state) {
        refresh(w.get());
    }
    state.counters["rows"] = w->rows()->count();
}
BENCHMARK(watch_node)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    settings_set_defaults(&g_settings);
    make_network(5000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
