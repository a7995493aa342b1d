// Sources of frames for the capture thread: a live adapter or a capture file replayed.
#pragma once

#include "core/event.h"

#include <pcap/pcap.h>

#include <cstdint>
#include <memory>
#include <string>

struct ReplayOptions {
    bool fast = false;  // deliver as fast as possible, 255 frames per call
    double speed = 1.0; // pacing factor against the frames' own timestamps
    bool loop = false;  // start again at the end, shifting time forward
    // When not 0: a capture time (µs) already shown; the replay continues from there as a
    // loop's next round does, its first frame one millisecond later.
    int64_t continue_after_us = 0;
};

enum : int32_t {
    CAPTURE_BATCH = 255,
    CAPTURE_TIMEOUT_MS = 600,
    CAPTURE_ENDED = -2, // dispatch result: a file source has no more frames
};

// Owns one pcap handle; move-only. Used by the capture thread alone once handed to it.
class CaptureSource {
public:
    // Opens an adapter in promiscuous mode with the given snapshot length and a 600 ms read
    // time-out. On failure returns null and sets error to libpcap's reason.
    static std::unique_ptr<CaptureSource> open_live(const char* name, int snaplen,
                                                    std::string* error);
    // Opens a pcap or pcapng file. On failure (unreadable, or not Ethernet) returns null and
    // sets error to a reason.
    static std::unique_ptr<CaptureSource> open_file(const char* path, const ReplayOptions& options,
                                                    std::string* error);
    ~CaptureSource();
    CaptureSource(const CaptureSource&) = delete;
    CaptureSource& operator=(const CaptureSource&) = delete;

    // Delivers up to max frames to handler; the number delivered, -1 on error, or
    // CAPTURE_ENDED when a file source is exhausted.
    int dispatch(int max, pcap_handler handler, u_char* user);
    // Frames dropped so far; false when the library cannot say.
    bool dropped(uint32_t* count);
    bool is_file() const { return file_; }
    // Makes the dispatch running now or the next one return at once (a live source with 0
    // frames; a file cuts its wait for the next frame's time short), so the capture thread can
    // be stopped or given another source without waiting out a quiet moment. Safe from any
    // thread while the source exists.
    void interrupt();
    int datalink() const;
    // The handle's descriptor (-1 for none), for closing it on a fatal signal.
    int selectable_fd() const { return handle_ ? pcap_get_selectable_fd(handle_) : -1; }

private:
    CaptureSource() = default;
    int dispatch_file(int max, pcap_handler handler, u_char* user);
    bool reopen();

    pcap_t* handle_ = nullptr;
    // Set by interrupt: ends a file's wait for its next frame's time.
    Event interrupted_{false};
    // The stdio buffer of a replayed file's stream; outlives the handle that reads through it.
    std::unique_ptr<char[]> buffer_;
    bool file_ = false;
    std::string path_;
    ReplayOptions options_;
    // Replay state.
    bool pending_ = false;
    pcap_pkthdr pending_header_{};
    const u_char* pending_data_ = nullptr;
    bool ended_ = false;
    bool have_first_ = false;
    int64_t first_us_ = 0; // first frame's time (shifted) of the whole replay
    int64_t last_us_ = 0;  // latest frame time delivered (shifted)
    int64_t shift_us_ = 0; // added to every timestamp of the current round
    bool round_start_pending_ = false;
    int64_t next_base_us_ = 0; // where the next round's first frame lands
    int64_t wall_start_us_ = 0;
};

int64_t capture_wall_clock_us();
