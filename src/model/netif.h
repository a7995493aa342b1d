// The capture thread: cycles of frame delivery, load, alarms, ageing and map drawing.
#pragma once

#include "core/event.h"
#include "model/capture.h"
#include "model/net.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// Steps of a cycle that other subsystems install; null members are skipped.
struct CycleHooks {
    void (*stats_update)(Network* network); // post the statistics update (message 1030)
    void (*alarm_passes)(Network* network); // binding pass, then evaluation pass
    void (*draw_map)(Network* network);     // draw under the display mutex and invalidate
    void (*read_failed)(const char* error); // the replayed file broke off (capture_read_error)
};
extern CycleHooks cycle_hooks;

// Capture control block. The thread owns the source: other threads hand it a replacement that
// it takes between cycles, so no handle is closed while the thread is inside it.
struct CaptureControl {
    Event stop{true};
    Event wake{false}; // ends the idle wait of a thread without a source
    Event ended{true}; // set once a replayed file is exhausted (without --loop)
    std::thread thread;
    std::mutex request_lock;
    bool request_pending = false;
    std::unique_ptr<CaptureSource> requested;
    Event request_done{false};
    std::unique_ptr<CaptureSource> source; // capture thread only, once started
    // Held by the capture thread while it changes source, and by other threads while they
    // interrupt it.
    std::mutex source_lock;
    std::atomic<uint64_t> cycles{0};
    // The first read error of a replayed file ("PATH: frame N: reason"), under request_lock.
    std::string read_error;
    // The clock that paces the map drawing (microseconds, monotonic); tests install their own.
    int64_t (*clock)() = capture_wall_clock_us;
    int64_t last_draw_us = 0;      // end of the last drawing (capture thread only)
    int64_t last_draw_cost_us = 0; // how long it took
};

// The map is drawn at most this often, so drawing cannot starve the capture at high rates; a
// cycle that delivered nothing (a quiet moment) always draws.
enum : int64_t { DRAW_INTERVAL_US = 25000 };

// The load of the last second in percent of 10 Mbit/s: (frames × 192 + bytes × 8) / 100000,
// computed in 64 bits so gigabit rates do not wrap.
uint32_t netif_load(uint64_t frames_second, uint64_t bytes_second);

// One capture step over network: deliver up to 255 frames, read the dropped count, compute the
// load. The dispatch result (CAPTURE_ENDED for an exhausted file).
int netif_cycle(Network* network, CaptureSource* source);
// The pcap callback; user is the Network.
void netif_frame(u_char* user, const pcap_pkthdr* header, const u_char* bytes);
// One whole cycle as the thread runs it (hooks, capture, alarms, ageing, drawing).
int netif_run_cycle(CaptureControl* control, Network* network);

void capture_start(CaptureControl* control, std::unique_ptr<CaptureSource> source);
// Replaces the source between cycles and waits until the thread has taken it (the old one is
// closed by the thread). Null leaves the thread idle.
void capture_replace_source(CaptureControl* control, std::unique_ptr<CaptureSource> source);
// Signals the stop event and waits for the thread to leave its loop.
void capture_stop(CaptureControl* control);
// The first error that broke off the reading of a replayed file during the run; empty when none.
std::string capture_read_error(CaptureControl* control);
