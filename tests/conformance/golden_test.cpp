// The headless run's dumps and reports of a few captures, byte for byte against stored copies.
// Set TRIVALON_GOLDEN_UPDATE=1 to write the stored copies from the current program instead.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

using namespace testing_support;

namespace {

struct Capture {
    // The name also becomes part of the test's name, so it must stay unique after its dashes are
    // turned into underscores.
    const char* name; // stored copies are name.dump.csv, name.hostrep.txt, name.statsrep.txt
    const char* path; // below the shared folder, or "run:" for the run directory
};

const Capture captures[] = {
    {"lan-12", "/pcaps/lan-12.pcap"},
    {"arp-oobr", "/pcaps/protocols/arp-oobr.pcap"},
    {"babel_update_oobr", "/pcaps/protocols/babel_update_oobr.pcap"},
    {"fuzz-2020-02-16-11740", "/pcaps/apps/fuzz-2020-02-16-11740.pcap"},
    {"syslog", "/pcaps/apps/syslog.pcap"},
    {"reddit", "/pcaps/apps/reddit.pcap"},
    {"sample", "run:sample.pcap"},
};

bool updating() {
    const char* v = std::getenv("TRIVALON_GOLDEN_UPDATE");
    // Unset, empty or starting with 0 means compare; any other value means write.
    return v != nullptr && *v != '\0' && *v != '0';
}

// Wall-clock times in the reports ("Thu Dec 24 13:19:26 2026") differ from run to run.
std::string without_times(const std::string& text) {
    // Static, so the pattern is compiled once. The day may be padded with a blank, as in "Jan  4",
    // hence the blank in the first class of the day.
    static const std::regex time(
        R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})");
    return std::regex_replace(text, time, "<time>");
}

void write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    // An ASSERT leaves only this function, not the test that called it; the failure is still
    // recorded there.
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size()) << path;
    // Buffered bytes may reach the disk only here, so a full disk can show up first as a failed
    // close.
    ASSERT_EQ(std::fclose(f), 0) << path;
}

void check(const std::string& stored, const std::string& actual) {
    if (updating()) {
        write_file(stored, actual);
        return;
    }
    const std::string expected = read_file(stored);
    // An empty text counts as a missing copy, so a capture must give some output for each of its
    // three stored files.
    ASSERT_FALSE(expected.empty()) << "no stored copy " << stored;
    EXPECT_TRUE(expected == actual) << stored << " differs from this run's output:\n" << actual;
}

class golden : public ::testing::TestWithParam<Capture> {};

} // namespace

TEST_P(golden, dumps_and_reports_match_the_stored_copies) {
    const Capture& c = GetParam();
    std::string file = c.path;
    if (file.starts_with("run:")) {
        // "run:sample.pcap" loses its four-character prefix and becomes sample.pcap in the run
        // directory. This case needs no shared folder and so is never skipped for lack of one.
        file = run_dir() + "/" + file.substr(4);
    } else if (shared_dir().empty()) {
        GTEST_SKIP() << "no shared captures beside the source tree";
    } else {
        file = shared_dir() + file;
    }
    const std::string out_dir = make_temp_dir() + "/out";
    int status = 0;
    const std::string dump =
        run_command(trivalon_command("--read '" + file +
                                     "' --no-gui --fast --dump hosts --dump links "
                                     "--dump protocols --report host --report stats --output '" +
                                     out_dir + "'"),
                    &status);
    // Checked before any comparison, so that in update mode a failed run does not overwrite the
    // stored copies.
    ASSERT_EQ(status, 0) << file;
    const std::string stored = std::string(GOLDEN_DIR) + "/" + c.name;
    // The dump comes from the command's own output, while the two reports are read from the files
    // it wrote to the output folder. Only the reports have their times masked.
    check(stored + ".dump.csv", dump);
    check(stored + ".hostrep.txt", without_times(read_file(out_dir + "/hostrep.txt")));
    check(stored + ".statsrep.txt", without_times(read_file(out_dir + "/statsrep.txt")));
}

INSTANTIATE_TEST_SUITE_P(captures, golden, ::testing::ValuesIn(captures),
                         [](const ::testing::TestParamInfo<Capture>& info) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter's name, so "lan-12" becomes "lan_12".
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });
