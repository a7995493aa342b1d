// libpcap handles for live adapters and replayed files, with pacing and looping for files.
#include "model/capture.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

// Gives frames from an adapter or a capture file to a callback through dispatch. A live source
// goes straight to pcap_dispatch; a file goes through dispatch_file, which reads one frame at a
// time, shifts its timestamp and, unless the replay is fast, holds it until it is due. The held
// frame, the shift and the latest delivered time stay in the object between calls, so a call may
// return while a frame still waits. When a looping file ends, reopen replaces the handle and the
// shift is worked out anew.
int64_t capture_wall_clock_us() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set; its values serve only for
    // differences.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {
constexpr size_t READ_BUFFER = 1 << 20;

// Opens a capture file through a stream with a large buffer (the default one costs a system
// call per 4 KB read); the handle owns the stream, the caller the buffer.
pcap_t* open_offline(const char* path, char* buffer, char* errbuf) {
    if (std::strcmp(path, "-") == 0) {
        return pcap_open_offline(path, errbuf); // standard input
    }
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: %s", path, std::strerror(errno));
        return nullptr;
    }
    // Must come before the first read of the stream, and pcap_fopen_offline already reads the file
    // header.
    std::setvbuf(f, buffer, _IOFBF, READ_BUFFER);
    pcap_t* h = pcap_fopen_offline(f, errbuf);
    if (h == nullptr) {
        // After a failure the stream still belongs to this function; after success pcap_close
        // closes it.
        std::fclose(f);
    }
    return h;
}

int64_t to_us(const timeval& tv) {
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + static_cast<int64_t>(tv.tv_usec);
}
// Undoes to_us for times of 0 or more: 2500000 gives 2 s and 500000 µs.
timeval from_us(int64_t us) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(us / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
    return tv;
}
} // namespace

CaptureSource::~CaptureSource() {
    // This body runs before the members are destroyed, so the stream is closed while buffer_ still
    // exists.
    if (handle_ != nullptr) {
        pcap_close(handle_);
    }
}

std::unique_ptr<CaptureSource> CaptureSource::open_live(const char* name, int snaplen,
                                                        std::string* error, int buffer_bytes) {
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    pcap_t* h = pcap_create(name, errbuf);
    if (h == nullptr) {
        if (error) {
            *error = errbuf;
        }
        return nullptr;
    }
    // libpcap takes these settings only between pcap_create and pcap_activate.
    pcap_set_snaplen(h, snaplen);
    pcap_set_promisc(h, 1);
    pcap_set_timeout(h, CAPTURE_TIMEOUT_MS);
    pcap_set_immediate_mode(h, 0);
    if (buffer_bytes > 0) {
        pcap_set_buffer_size(h, buffer_bytes);
    }
    const int status = pcap_activate(h);
    if (status < 0) { // warnings (status > 0) leave a working handle
        if (error) {
            // The text lives in the handle, so it is copied before pcap_close. A plain PCAP_ERROR
            // with a text reports that text alone; other cases name the adapter and the status,
            // with the text in brackets if there is one.
            const std::string reason = pcap_geterr(h);
            *error = status == PCAP_ERROR && !reason.empty() ? reason
                     : reason.empty() ? std::string(name) + ": " + pcap_statustostr(status)
                                      : std::string(name) + ": " + pcap_statustostr(status) + " (" +
                                            reason + ")";
        }
        pcap_close(h);
        return nullptr;
    }
    std::unique_ptr<CaptureSource> s(new CaptureSource());
    s->handle_ = h;
    s->path_ = name;
    return s;
}

std::unique_ptr<CaptureSource>
CaptureSource::open_file(const char* path, const ReplayOptions& options, std::string* error) {
    std::unique_ptr<CaptureSource> s(new CaptureSource());
    s->file_ = true;
    s->path_ = path;
    s->options_ = options;
    // The speed divides the frame times in dispatch_file, so it must be above 0.
    if (s->options_.speed <= 0) {
        s->options_.speed = 1.0;
    }
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    s->buffer_.reset(new char[READ_BUFFER]);
    s->handle_ = open_offline(path, s->buffer_.get(), errbuf);
    if (s->handle_ == nullptr) {
        if (error) {
            *error = errbuf;
        }
        return nullptr;
    }
    // Returning here destroys s, which closes the handle that was opened.
    if (pcap_datalink(s->handle_) != DLT_EN10MB) {
        if (error) {
            const char* link = pcap_datalink_val_to_name(pcap_datalink(s->handle_));
            *error = std::string("not an Ethernet capture (link type ") + (link ? link : "?") + ")";
        }
        return nullptr;
    }
    // With 5000000 the first frame read is given the time 5001000, whatever its own timestamp.
    if (s->options_.continue_after_us != 0) {
        s->next_base_us_ = s->options_.continue_after_us + 1000;
        s->round_start_pending_ = true;
        s->last_us_ = s->options_.continue_after_us;
    }
    return s;
}

int CaptureSource::datalink() const {
    return handle_ ? pcap_datalink(handle_) : -1;
}

bool CaptureSource::dropped(uint32_t* count) {
    if (file_ || handle_ == nullptr) {
        return false;
    }
    pcap_stat st{};
    if (pcap_stats(handle_, &st) != 0) {
        return false;
    }
    *count = st.ps_drop;
    return true;
}

int CaptureSource::dispatch(int max, pcap_handler handler, u_char* user) {
    if (handle_ == nullptr) {
        return -1;
    }
    if (file_) {
        return dispatch_file(max, handler, user);
    }
    int rc = pcap_dispatch(handle_, max, handler, user);
    // PCAP_ERROR_BREAK is -2, the same value as CAPTURE_ENDED: unchanged, an interrupted adapter
    // would look like a finished file.
    return rc == PCAP_ERROR_BREAK ? 0 : rc;
}

void CaptureSource::interrupt() {
    if (file_) {
        interrupted_.set();
    } else if (handle_ != nullptr) {
        pcap_breakloop(handle_);
    }
}

bool CaptureSource::reopen() {
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    std::unique_ptr<char[]> buffer(new char[READ_BUFFER]);
    // The new handle is opened before the old one is closed, so a failure here leaves the source
    // as it was.
    pcap_t* h = open_offline(path_.c_str(), buffer.get(), errbuf);
    if (h == nullptr) {
        return false;
    }
    // The old stream reads through the old buffer, so it is closed before buffer_ is replaced.
    pcap_close(handle_);
    handle_ = h;
    buffer_ = std::move(buffer);
    frames_read_ = 0;
    std::string error;
    // A filter belongs to its handle, so the new handle needs it set again.
    return filter_.empty() || set_filter(filter_, &error);
}

// Reads frames with pcap_next_ex so a frame whose time has not yet come can wait for the next
// call. A call returns after max frames, when the next frame is due later (having delivered
// some), or after at most the read time-out of waiting.
int CaptureSource::dispatch_file(int max, pcap_handler handler, u_char* user) {
    if (ended_) {
        return CAPTURE_ENDED;
    }
    int delivered = 0;
    const int64_t call_start = capture_wall_clock_us();
    while (delivered < max) {
        // A frame held over from an earlier call is used before another is read, because
        // pending_data_ points into libpcap's memory, which the next read may overwrite.
        if (!pending_) {
            pcap_pkthdr* h = nullptr;
            const u_char* data = nullptr;
            int rc = pcap_next_ex(handle_, &h, &data);
            if (rc == PCAP_ERROR && read_error_.empty()) {
                // What was read stays counted; the file is named with where and why it broke.
                read_error_ = path_ + ": frame " + std::to_string(frames_read_ + 1) + ": " +
                              pcap_geterr(handle_);
                std::fprintf(stderr, "trivalon: cannot read %s\n", read_error_.c_str());
            }
            // have_first_ keeps a looping file that has yielded no frame, empty or wholly filtered
            // out, from being reopened for ever.
            if (rc == PCAP_ERROR_BREAK || rc == PCAP_ERROR) {
                // End of the file (or a truncated tail, which ends it too).
                if (options_.loop && have_first_ && reopen()) {
                    // The next round starts one millisecond after the last frame.
                    next_base_us_ = last_us_ + 1000;
                    round_start_pending_ = true;
                    continue;
                }
                // Frames delivered in this call are reported first; the next call then returns
                // CAPTURE_ENDED.
                ended_ = true;
                return delivered > 0 ? delivered : CAPTURE_ENDED;
            }
            if (rc != 1) {
                continue;
            }
            ++frames_read_;
            const int64_t original = to_us(h->ts);
            if (round_start_pending_) {
                // With a base of 5001000 and a first timestamp of 1000 the shift is 5000000, kept
                // for the round's later frames.
                shift_us_ = next_base_us_ - original;
                round_start_pending_ = false;
            }
            // If the last frame was at 2000000 and this one falls at 20000000, the gap is
            // 18000000: the shift drops by 17000000 and the frame lands at 3000000. Before the
            // first frame last_us_ is no frame's time, hence have_first_.
            if (!options_.fast && have_first_ &&
                original + shift_us_ - last_us_ > REPLAY_GAP_MAX_US) {
                // A timed replay does not wait out a long silence (or a clock jump in the file):
                // the gap becomes one second and the later frames move with it.
                shift_us_ -= original + shift_us_ - last_us_ - REPLAY_GAP_US;
                if (!gap_said_) {
                    gap_said_ = true;
                    std::fprintf(stderr,
                                 "trivalon: %s: gaps longer than %d s between frames are replayed "
                                 "as %d s\n",
                                 path_.c_str(), static_cast<int>(REPLAY_GAP_MAX_US / 1000000),
                                 static_cast<int>(REPLAY_GAP_US / 1000000));
                }
            }
            const int64_t t = original + shift_us_;
            // Ties capture time to the clock once for the whole replay; later rounds keep this
            // origin because their times are shifted to follow on.
            if (!have_first_) {
                have_first_ = true;
                first_us_ = t;
                wall_start_us_ = capture_wall_clock_us();
            }
            pending_header_ = *h;
            pending_header_.ts = from_us(t);
            pending_data_ = data;
            pending_ = true;
        }
        if (!options_.fast) {
            // At speed 2, a frame 3000000 µs after the first is due 1500000 µs after
            // wall_start_us_.
            const int64_t due =
                wall_start_us_ +
                static_cast<int64_t>((to_us(pending_header_.ts) - first_us_) / options_.speed);
            const int64_t now = capture_wall_clock_us();
            if (due > now) {
                // Frames already handed over are reported now instead of waiting; the early frame
                // stays pending.
                if (delivered > 0) {
                    return delivered;
                }
                // Counted from the start of the call, so one call waits at most about 600 ms.
                const int64_t limit = call_start + CAPTURE_TIMEOUT_MS * 1000;
                if (due > limit) {
                    interrupted_.wait_for(std::chrono::microseconds(limit - now));
                    return 0;
                }
                if (interrupted_.wait_for(std::chrono::microseconds(due - now))) {
                    return 0; // a stop or a replacement is waiting
                }
            }
        }
        pending_ = false;
        int64_t t = to_us(pending_header_.ts);
        // Timestamps in a file may step back; keeping the highest lets the next round start after
        // all of them.
        if (t > last_us_) {
            last_us_ = t;
        }
        handler(user, &pending_header_, pending_data_);
        ++delivered;
    }
    return delivered;
}

namespace {
bool apply_filter(pcap_t* handle, const std::string& expression, std::string* error) {
    bpf_program program{};
    if (pcap_compile(handle, &program, expression.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
        *error = pcap_geterr(handle);
        return false;
    }
    // pcap_setfilter keeps its own copy of the program, so it is freed below whether or not this
    // succeeds.
    const bool set = pcap_setfilter(handle, &program) == 0;
    if (!set) {
        *error = pcap_geterr(handle);
    }
    pcap_freecode(&program);
    return set;
}
} // namespace

bool CaptureSource::set_filter(const std::string& expression, std::string* error) {
    if (handle_ == nullptr || !apply_filter(handle_, expression, error)) {
        return false;
    }
    // Stored only once the handle has accepted it, so reopen repeats a filter that has worked.
    filter_ = expression;
    return true;
}

bool capture_filter_valid(const std::string& expression, std::string* error) {
    // A handle without a capture gives pcap_compile the link type and snapshot length it needs.
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    if (dead == nullptr) {
        *error = "cannot compile filters";
        return false;
    }
    bpf_program program{};
    const bool ok = pcap_compile(dead, &program, expression.c_str(), 1, PCAP_NETMASK_UNKNOWN) == 0;
    if (ok) {
        pcap_freecode(&program);
    } else {
        *error = pcap_geterr(dead);
    }
    pcap_close(dead);
    return ok;
}
