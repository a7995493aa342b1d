// Replayed files that break off or hold long silences: the error named with the frame, what was
// read kept, and a timed replay that does not wait out a gap.
#include "model/capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

using Bytes = std::string;

// Writes the low byte first whatever the host's byte order, so the file is the same on every
// machine. For example, 28 becomes 1C 00 00 00.
void put32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b->push_back(static_cast<char>(v >> (8 * i)));
    }
}
void put16(Bytes* b, uint16_t v) {
    b->push_back(static_cast<char>(v));
    b->push_back(static_cast<char>(v >> 8));
}

// A pcapng section: an interface block per link type, then one 60-byte frame per interface
// index given.
Bytes pcapng(std::initializer_list<uint16_t> link_types, std::initializer_list<uint32_t> frames) {
    Bytes b;
    // Lengths in this format count the whole block and stand at both its ends. This block has no
    // options: 4 + 4 + 4 + 2 + 2 + 8 + 4 = 28 bytes. Adding a field means changing both lengths.
    put32(&b, 0x0A0D0D0A);
    put32(&b, 28);
    put32(&b, 0x1A2B3C4D);
    put16(&b, 1);
    put16(&b, 0);
    // All ones in the 64-bit section length mean that it is not given, so it need not follow the
    // number of frames.
    put32(&b, 0xFFFFFFFF);
    put32(&b, 0xFFFFFFFF);
    put32(&b, 28);
    for (uint16_t type : link_types) {
        put32(&b, 1);
        put32(&b, 20);
        put16(&b, type);
        put16(&b, 0);
        put32(&b, 65535);
        put32(&b, 20);
    }
    for (uint32_t interface : frames) {
        put32(&b, 6);
        // Seven 32-bit fields before the data and the closing length make 32 bytes. The 60 data
        // bytes are already a multiple of four, so no padding follows; another frame size might
        // need some.
        put32(&b, 32 + 60);
        // The index is written unchecked, which lets a case refer to an interface that has no
        // block.
        put32(&b, interface);
        put32(&b, 0);
        put32(&b, 1000000);
        put32(&b, 60);
        put32(&b, 60);
        b += std::string(60, '\x01');
        put32(&b, 32 + 60);
    }
    return b;
}

std::string ten_frames(const std::string& path) {
    reset_model();
    return write_capture(path, 10, [](int i) {
        return CaptureFrame{ether_frame("08:00:2B:00:00:01", "08:00:2B:00:00:02", 60), 1000,
                            i * 1000};
    });
}

// Drains the source and returns the number of frames delivered. The handler captures nothing, as
// it must convert to a plain function pointer, so the counter travels through the user argument. A
// call that delivers no frame does not stop the loop, only the end does.
int count_frames(CaptureSource* source) {
    int frames = 0;
    auto handler = [](u_char* user, const pcap_pkthdr*, const u_char*) {
        ++*reinterpret_cast<int*>(user);
    };
    while (source->dispatch(CAPTURE_BATCH, handler, reinterpret_cast<u_char*>(&frames)) !=
           CAPTURE_ENDED) {
    }
    return frames;
}

TEST(replay, a_file_that_breaks_off_is_named_with_the_frame_and_the_reason) {
    const std::string dir = make_temp_dir();
    const std::string whole = ten_frames(dir + "/whole.pcap");
    const std::string file = read_file(whole);
    // Each record is a 16-byte header and 60 bytes.
    const struct {
        const char* what;
        Bytes content;
        int counted;
        const char* frame;
        const char* reason;
    } cases[] = {
        {"cut inside the last frame", file.substr(0, file.size() - 20), 9, "frame 10", "truncated"},
        {"cut inside a record header", file.substr(0, file.size() - 70), 9, "frame 10",
         "truncated"},
        {"interfaces of two link types", pcapng({1, 105}, {0, 1}), 0, "frame 1", "type"},
        {"a frame of an interface never described", pcapng({1}, {0, 7}), 1, "frame 2", "interface"},
        {"read to its end", file, 10, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/case.pcap";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for replay.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        std::string error;
        auto source = CaptureSource::open_file(path.c_str(), ReplayOptions{.fast = true}, &error);
        ASSERT_NE(source, nullptr) << error;
        // Capturing starts after the file is open, so the text compared below comes from reading
        // alone. Even the damaged files must open; their errors appear on the way to a frame.
        testing::internal::CaptureStderr();
        EXPECT_EQ(count_frames(source.get()), c.counted);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.frame == nullptr) {
            EXPECT_EQ(source->read_error(), "");
            EXPECT_EQ(err, "");
            continue;
        }
        const std::string where = path + ": " + c.frame + ": ";
        // A match at position 0 means that the error starts with the path and the frame, not
        // merely that it contains them.
        EXPECT_EQ(source->read_error().rfind(where, 0), 0u) << source->read_error();
        EXPECT_NE(source->read_error().find(c.reason), std::string::npos) << source->read_error();
        // Comparing the whole output also proves that the error is printed once, with nothing
        // around it.
        EXPECT_EQ(err, "trivalon: cannot read " + source->read_error() + "\n");
    }
}

// Frames at 1000.000, 1000.001, 1000000.000 and 1000000.001 s.
std::vector<int64_t> replay_times(const ReplayOptions& options, std::string* err) {
    const std::string path = make_temp_dir() + "/gap.pcap";
    reset_model();
    write_capture(path, 4, [](int i) {
        return CaptureFrame{ether_frame("08:00:2B:00:00:01", "08:00:2B:00:00:02", 60),
                            i < 2 ? 1000 : 1000000, (i % 2) * 1000};
    });
    std::string error;
    auto source = CaptureSource::open_file(path.c_str(), options, &error);
    // A fatal assertion needs a void function, so a failed open is recorded here and the loop
    // below checks for null itself.
    EXPECT_NE(source, nullptr) << error;
    std::vector<int64_t> times;
    auto handler = [](u_char* user, const pcap_pkthdr* h, const u_char*) {
        // Widening before the multiplication matters where time_t has 32 bits: 1000000 s is 10^12
        // microseconds.
        reinterpret_cast<std::vector<int64_t>*>(user)->push_back(int64_t{h->ts.tv_sec} * 1000000 +
                                                                 h->ts.tv_usec);
    };
    testing::internal::CaptureStderr();
    // Every call that delivers nothing has waited out the read time-out (600 ms), so a gap of one
    // second is over after two of them; the gap in the file would take eleven days.
    for (int call = 0; call < 6 && source != nullptr; ++call) {
        if (source->dispatch(CAPTURE_BATCH, handler, reinterpret_cast<u_char*>(&times)) ==
            CAPTURE_ENDED) {
            break;
        }
    }
    *err = testing::internal::GetCapturedStderr();
    return times;
}

TEST(replay, a_timed_replay_shortens_a_long_gap_to_one_second_and_says_so_once) {
    std::string err;
    const std::vector<int64_t> timed = replay_times(ReplayOptions{}, &err);
    // The third frame follows the second by one second: 1000.001 + 1 = 1001.001 s. The fourth
    // keeps its millisecond of distance from the third, so later times shift with the shortened
    // gap.
    EXPECT_EQ(timed, (std::vector<int64_t>{1000000000, 1000001000, 1001001000, 1001002000}));
    // Equal first and last positions mean one occurrence. They would also be equal if the text
    // were absent, which the next check rules out.
    EXPECT_EQ(err.find("gaps longer than 10 s between frames are replayed as 1 s"),
              err.rfind("gaps longer than 10 s"));
    EXPECT_NE(err.find("gap.pcap: gaps longer than 10 s between frames are replayed as 1 s\n"),
              std::string::npos)
        << err;

    const std::vector<int64_t> fast = replay_times(ReplayOptions{.fast = true}, &err);
    // A fast replay waits for nothing, so it keeps the times of the file and has no gap to report.
    EXPECT_EQ(fast, (std::vector<int64_t>{1000000000, 1000001000, 1000000000000, 1000000001000}));
    EXPECT_EQ(err, "");
}

} // namespace
