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
    CAPTURE_BUFFER_DEFAULT = 64 << 20,
    CAPTURE_ENDED = -2, // dispatch result: a file source has no more frames
};

// A timed replay shortens a gap between frames longer than REPLAY_GAP_MAX_US (capture time) to
// REPLAY_GAP_US, shifting the later frames' times with it; a fast replay keeps every time.
enum : int64_t { REPLAY_GAP_MAX_US = 10000000, REPLAY_GAP_US = 1000000 };

// Owns one pcap handle; move-only. Used by the capture thread alone once handed to it.
class CaptureSource {
public:
    // Opens an adapter in promiscuous mode with the given snapshot length, a kernel buffer of
    // buffer_bytes (frames wait there while the capture thread is busy, so a burst of new
    // stations costs no frames) and a 600 ms read time-out; frames are delivered in batches
    // (immediate mode off). On failure returns null and sets error to libpcap's reason.
    static std::unique_ptr<CaptureSource> open_live(const char* name, int snaplen,
                                                    std::string* error,
                                                    int buffer_bytes = CAPTURE_BUFFER_DEFAULT);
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
    // Why a replayed file could not be read to its end ("PATH: frame N: libpcap's reason"),
    // said once on standard error; empty while it could. Capture thread only.
    const std::string& read_error() const { return read_error_; }
    // The handle's descriptor (-1 for none), for closing it on a fatal signal.
    int selectable_fd() const { return handle_ ? pcap_get_selectable_fd(handle_) : -1; }
    // Delivers only the frames that pass the BPF expression (kept for a looping file's next
    // rounds). False, with libpcap's reason in error, when it does not compile.
    bool set_filter(const std::string& expression, std::string* error);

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
    std::string filter_;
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
    uint64_t frames_read_ = 0; // frames read from the file since it was (re)opened
    bool gap_said_ = false;    // the shortening of a long gap was said on standard error
    std::string read_error_;
};

int64_t capture_wall_clock_us();

// Compiles a BPF expression for Ethernet frames without a capture: false with libpcap's
// reason in error when it is not valid.
bool capture_filter_valid(const std::string& expression, std::string* error);
