// The headless run's end: what a file that breaks off and a snapshot that cannot be written do
// to the tables asked for and to the exit status.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace testing_support;

namespace {

std::string ten_frames(const std::string& path) {
    reset_model();
    return write_capture(path, 10, [](int i) {
        return CaptureFrame{ether_frame("08:00:2B:00:00:01", "08:00:2B:00:00:02", 60), 1000,
                            i * 1000};
    });
}

struct ProgramResult {
    int status = 0;
    std::string out, err;
};

ProgramResult run_in(const std::string& dir, const std::string& arguments) {
    ProgramResult r;
    r.out = run_command("cd '" + dir + "' && '" + binary_path() + "' --settings '" + dir +
                            "/settings.ini' " + arguments + " 2>'" + dir + "/stderr.txt'",
                        &r.status);
    r.err = read_file(dir + "/stderr.txt");
    return r;
}

TEST(headless_end, the_tables_follow_a_failure_and_the_status_says_it) {
    const std::string dir = make_run_dir_copy();
    const std::string whole = read_file(ten_frames(dir + "/whole.pcap"));
    std::ofstream(dir + "/cut.pcap", std::ios::binary) << whole.substr(0, whole.size() - 20);
    const std::string snapshot = dir + "/no/such/folder/map.png";
    const struct {
        const char* what;
        std::string arguments;
        const char* counts; // of the one link in --dump links
        std::string err;
        int status;
    } cases[] = {
        {"a file cut inside its last frame", "--read cut.pcap", ":02,9,540\n",
         "trivalon: cannot read cut.pcap: frame 10: ", 1},
        {"a snapshot that cannot be written", "--read whole.pcap --snapshot '" + snapshot + "'",
         ":02,10,600\n", "trivalon: cannot write snapshot " + snapshot + ": ", 1},
        {"neither", "--read whole.pcap", ":02,10,600\n", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult r =
            run_in(dir, "--no-gui --fast " + c.arguments + " --dump links --dump hosts");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(c.counts), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("MAC Address,"), std::string::npos) << r.out; // the second table
        if (c.err.empty()) {
            EXPECT_EQ(r.err.find("trivalon: cannot"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
}

} // namespace
