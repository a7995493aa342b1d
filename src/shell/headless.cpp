// Headless run: replay or capture with the real capture thread, then dump what was asked.
#include "shell/headless.h"

#include "core/netaddr.h"
#include "core/ui_hooks.h"
#include "hosts/hostc.h"
#include "model/netif.h"
#include "protocols/pdl.h"
#include "protocols/symbol.h"
#include "shell/default.h"
#include "shell/dump.h"

#include <csignal>
#include <cstdio>

namespace {
// Runs without windows: it loads the protocol and host tables, replays a capture file through the
// capture thread, and prints the requested dumps to standard output. The main thread only waits,
// until the source ends or a signal sets the flag below. It then stops the capture and settles the
// ageing before it dumps. The result is 0 after a run, -1 when the protocol definitions fail and 2
// when there is no readable capture.
volatile std::sig_atomic_t interrupted = 0;
// Only sets a flag, as very little else is allowed inside a signal handler; the wait loop does the
// rest.
void on_signal(int) {
    interrupted = 1;
}

// Joins the resolver thread on every way out of the run.
struct ResolverRun {
    ResolverRun() { hostc_start(); }
    ~ResolverRun() { hostc_stop(); }
};
} // namespace

int headless_run(const Options& options) {
    settings_set_defaults(&g_settings);
    netaddr_register_builtin_types();
    net_list_create();
    if (pdl_parse(g_settings.protocols) == nullptr || !pd_install()) {
        std::printf("rarad: invalid pdl file \n");
        return -1;
    }

    hostc_init();
    hostc_read_ethers(g_settings.ethers);
    hostc_read_manufacturers(g_settings.manufacturers);
    ResolverRun resolver;

    std::string error;
    std::unique_ptr<CaptureSource> source;
    if (!options.read_file.empty()) {
        ReplayOptions replay{.fast = options.fast, .speed = options.speed, .loop = options.loop};
        source = CaptureSource::open_file(options.read_file.c_str(), replay, &error);
        if (source == nullptr) {
            std::fprintf(stderr, "trivalon: cannot read %s: %s\n", options.read_file.c_str(),
                         error.c_str());
            return 2;
        }
    } else {
        std::fprintf(stderr, "trivalon: --no-gui needs --read CAPTURE for now\n");
        return 2;
    }
    Network* network = net_create(options.read_file.c_str());
    net_set_current(network);

    // Installed before the capture starts, so that an early interrupt still leads to an orderly
    // stop and the dumps.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    CaptureControl control;
    capture_start(&control, std::move(source));
    // The wait is limited so that the flag is looked at again after each timeout; a signal does
    // not itself set the ended event.
    while (!interrupted && !control.ended.wait_for(100)) {
    }
    capture_stop(&control);
    net_age_settle(network);

    bool first = true;
    for (const std::string& d : options.dumps) {
        if (!first) {
            std::fputc('\n', stdout);
        }
        first = false;
        if (d == "hosts") {
            dump_hosts(stdout, network);
        } else if (d == "links") {
            dump_links(stdout, network);
        } else if (d == "protocols") {
            dump_protocols(stdout, protocol_root);
        }
    }
    std::fflush(stdout);
    return 0;
}
