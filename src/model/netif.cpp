// The capture thread's loop and the per-frame callback.
#include "model/netif.h"

#include <algorithm>

#include "model/frame.h"
#include "model/ring.h"

CycleHooks cycle_hooks{};

uint32_t netif_load(uint64_t frames_second, uint64_t bytes_second) {
    return static_cast<uint32_t>((frames_second * 192 + bytes_second * 8) / 100000);
}

void netif_frame(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    auto* network = reinterpret_cast<Network*>(user);
    const Timestamp time{static_cast<int32_t>(header->ts.tv_sec),
                         static_cast<int32_t>(header->ts.tv_usec)};
    current_capture_time = time;
    FrameResult r = frame_process(network, bytes, header->caplen, header->len);
    if (r.source != nullptr) {
        ring_add(network, r.source, r.link, header->len, time);
    }
}

int netif_cycle(Network* network, CaptureSource* source) {
    int rc = source->dispatch(CAPTURE_BATCH, netif_frame, reinterpret_cast<u_char*>(network));
    uint32_t dropped = 0;
    if (source->dropped(&dropped)) {
        network->dropped = dropped;
    }
    network->load = netif_load(network->frames_second, network->bytes_second);
    return rc;
}

namespace {

void take_request(CaptureControl* c) {
    std::unique_ptr<CaptureSource> old;
    std::lock_guard<std::mutex> g(c->request_lock);
    if (c->request_pending) {
        {
            std::lock_guard<std::mutex> s(c->source_lock);
            old = std::move(c->source);
            c->source = std::move(c->requested);
        }
        c->request_pending = false;
        c->request_done.set();
    }
}

// Keeps the first read error of the run for capture_read_error and tells the windows.
void note_read_error(CaptureControl* c, const std::string& error) {
    {
        std::lock_guard<std::mutex> g(c->request_lock);
        if (!c->read_error.empty()) {
            return;
        }
        c->read_error = error;
    }
    if (cycle_hooks.read_failed) {
        cycle_hooks.read_failed(error.c_str());
    }
}

// Wakes the capture thread out of a dispatch on a quiet adapter.
void interrupt_source(CaptureControl* c) {
    std::lock_guard<std::mutex> g(c->source_lock);
    if (c->source != nullptr) {
        c->source->interrupt();
    }
}

void capture_thread(CaptureControl* c) {
    for (;;) {
        if (c->stop.wait_for(0)) {
            break;
        }
        take_request(c);
        Network* network = net_current();
        if (c->source == nullptr || network == nullptr) {
            c->wake.wait_for(1000); // a replacement or the stop wakes it at once
            continue;
        }
        int rc = netif_run_cycle(c, network);
        if (!c->source->read_error().empty()) {
            note_read_error(c, c->source->read_error());
        }
        if (rc == CAPTURE_ENDED) {
            c->ended.set();
            // An exhausted file behaves like a quiet segment: wait out the read time-out, or
            // less when a stop or a replacement source wakes the thread.
            c->wake.wait_for(CAPTURE_TIMEOUT_MS);
        }
    }
    // Close the handle here, in the thread that used it.
    {
        std::lock_guard<std::mutex> s(c->source_lock);
        c->source.reset();
    }
    std::lock_guard<std::mutex> g(c->request_lock);
    c->requested.reset();
}

} // namespace

int netif_run_cycle(CaptureControl* c, Network* network) {
    if (cycle_hooks.stats_update) {
        cycle_hooks.stats_update(network);
    }
    int rc = netif_cycle(network, c->source.get());
    if (cycle_hooks.alarm_passes) {
        cycle_hooks.alarm_passes(network);
    }
    net_update_cycle(network);
    if (cycle_hooks.draw_map) {
        const int64_t now = c->clock();
        // A cycle that brought nothing may be followed by a long wait: draw its state now.
        // Otherwise draw once the interval has passed since the end of the last drawing; a
        // drawing slower than half the interval stretches it, so drawing never takes more than
        // a third of the capture thread's time.
        const int64_t interval = std::max<int64_t>(DRAW_INTERVAL_US, 2 * c->last_draw_cost_us);
        if (rc <= 0 || now - c->last_draw_us >= interval) {
            net_age_settle(network);
            cycle_hooks.draw_map(network);
            c->last_draw_us = c->clock();
            c->last_draw_cost_us = c->last_draw_us - now;
        }
    }
    c->cycles.fetch_add(1, std::memory_order_relaxed);
    return rc;
}

void capture_start(CaptureControl* c, std::unique_ptr<CaptureSource> source) {
    c->source = std::move(source);
    c->thread = std::thread(capture_thread, c);
}

void capture_replace_source(CaptureControl* c, std::unique_ptr<CaptureSource> source) {
    {
        std::lock_guard<std::mutex> g(c->request_lock);
        c->requested = std::move(source);
        c->request_pending = true;
        c->request_done.reset();
        c->ended.reset();
    }
    if (!c->thread.joinable()) {
        take_request(c);
        return;
    }
    interrupt_source(c);
    c->wake.set();
    c->request_done.wait();
}

std::string capture_read_error(CaptureControl* c) {
    std::lock_guard<std::mutex> g(c->request_lock);
    return c->read_error;
}

void capture_stop(CaptureControl* c) {
    c->stop.set();
    c->wake.set();
    interrupt_source(c);
    if (c->thread.joinable()) {
        c->thread.join();
    }
}
