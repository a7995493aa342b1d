// Headless run: the normal start-up and threads without windows, the exit sequence at the end
// of the capture or on SIGINT/SIGTERM, then the tables asked for.
#include "app/headless.h"

#include "alarms/alarm.h"
#include "app/dump.h"
#include "app/startup.h"
#include "app/subsystems.h"
#include "map/display.h"
#include "model/netif.h"
#include "protocols/symbol.h"
#include "reports/report.h"

#include <cstdio>

int headless_run(const Options& options) {
    // Outlives this function: the worker threads may still reference it until the process ends.
    static StartupState state;
    // Without an alarm output window every firing is one line on standard output.
    alarm_actions.add_row = alarm_print_row;
    // Before anything else, so that a signal during start-up still ends the run through the
    // exit sequence instead of killing it.
    startup_install_signal_handlers();
    int rc = startup_prepare(options, &state);
    if (rc != 0) {
        return rc;
    }
    if (state.opened == nullptr) {
        // Without windows no other adapter can be chosen: end without saving anything.
        return 2;
    }
    // The snapshot's map is drawn by the capture cycle like a window's.
    if (!options.snapshot.empty()) {
        subsystems_install_map();
        display_snapshot_open(1024, 768, state.files.font.c_str());
    }
    startup_start_threads(&state);
    while (!startup_interrupted() && !state.control.ended.wait_for(100)) {
    }
    startup_exit_sequence(&state);

    Network* network = state.network;
    net_age_settle(network);
    const bool reports_ok = report_write_to_dir(options.reports, options.output_dir);
    // A file that broke off, a snapshot that cannot be written: the tables still follow.
    bool ok = reports_ok && capture_read_error(&state.control).empty();
    if (!options.snapshot.empty()) {
        display_draw_locked(network); // the final state of the run
        ok = display_snapshot_save(options.snapshot.c_str()) && ok;
    }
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
        } else if (d == "capture") {
            dump_capture(stdout, network);
        }
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
