// The host report of 5 000 stations and 50 000 links, written to a temporary folder.
#include "app/default.h"
#include "model/frame.h"
#include "model/netif.h"
#include "protocols/pd.h"
#include "reports/report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

ProtocolNode protocol(const char* name) {
    ProtocolNode p{};
    std::strncpy(p.name, name, PROTOCOL_NAME_SIZE - 1);
    std::strncpy(p.description, name, PROTOCOL_DESCRIPTION_SIZE - 1);
    return p;
}

ProtocolNode root = protocol("ROOT"), ip = protocol("IP"), tcp = protocol("TCP"),
             udp = protocol("UDP"), arp = protocol("ARP");
const ProtocolNode* const* next_path = nullptr;
const ProtocolNode* const* classify(const uint8_t*, uint32_t, uint32_t) {
    return next_path;
}

void station(uint8_t* out, int index) {
    const uint8_t bytes[6] = {
        2, 0, 0, 0, static_cast<uint8_t>(index / 256), static_cast<uint8_t>(index % 256)};
    std::memcpy(out, bytes, 6);
}

// The model of the report test: each station sends to ten others, by TCP, or by UDP and ARP.
Network* make_network() {
    netaddr_register_builtin_types();
    net_list_create();
    Network* network = net_create("bench");
    net_set_current(network);
    frame_classifier = classify;
    static const ProtocolNode* const by_tcp[] = {&root, &ip, &tcp, nullptr};
    static const ProtocolNode* const by_udp[] = {&root, &ip, &udp, nullptr};
    static const ProtocolNode* const by_arp[] = {&root, &arp, nullptr};
    std::vector<uint8_t> frame(100, 0);
    pcap_pkthdr header{};
    int32_t usec = 0;
    auto send = [&](const ProtocolNode* const* path, uint32_t length) {
        next_path = path;
        header.ts.tv_sec = 100;
        header.ts.tv_usec = usec++;
        header.caplen = header.len = length;
        netif_frame(reinterpret_cast<u_char*>(network), &header, frame.data());
    };
    for (int s = 0; s < 5000; ++s) {
        station(frame.data() + 6, s);
        for (int d = 0; d < 10; ++d) {
            station(frame.data(), (s + 1 + d * 487) % 5000);
            if (d % 2 == 0) {
                send(by_tcp, 100);
            } else {
                send(by_udp, 100);
                send(by_arp, 60);
            }
        }
    }
    return network;
}

void host_report(benchmark::State& state) {
    settings_set_defaults(&g_settings);
    make_network();
    char folder[] = "/tmp/report_bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string base = std::string(folder) + "/hostrep";
    for (auto _ : state) {
        benchmark::DoNotOptimize(host_report_write(base.c_str()));
    }
    for (const char* ext : {".txt", ".html", ".rtf", ".csv"}) {
        std::remove((base + ext).c_str());
    }
    rmdir(folder);
}
BENCHMARK(host_report)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
