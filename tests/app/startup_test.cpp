// Start-up in process: the adapter checks and their messages, the networks, a failed open,
// the font and adapter-list exits, and the threads with the exit sequence.
#include "app/startup.h"
#include "core/settings.h"
#include "core/ui_hooks.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// Runs start-up inside the test process, with the adapter hooks replaced by fakes and the message
// box by a recorder. Tests arrange the fakes, the options and a settings file in a fresh staged
// directory, then call startup_prepare, or startup_engine followed by startup_exit_sequence. They
// judge the result by the return value, the recorded boxes, the names opened, the StartupState,
// g_settings and the files left behind. The fakes keep their data in namespace-scope variables,
// which SetUp resets before each test. A test that calls start-up more than once clears the boxes
// itself in between.
struct Box {
    std::string title;
    std::string text;
    MessageIcon icon;
};
std::vector<Box> boxes;
void record_box(const char* title, const char* text, MessageIcon icon) {
    boxes.push_back({title, text, icon});
}

std::vector<Adapter> fake_adapters;
bool fake_enumerate_ok = true;
// Refused opens are listed too, so the size counts attempts, not successes.
std::vector<std::string> opened_names;
std::string fake_capture; // a capture file the fake open hands out, or empty to refuse

// Failure leaves the adapter list untouched and sets only the error. Success with an empty
// fake_adapters is a separate case, and the no-adapters test goes through both.
bool fake_enumerate(std::vector<Adapter>* adapters, std::string* error) {
    if (!fake_enumerate_ok) {
        *error = "no capture library today";
        return false;
    }
    *adapters = fake_adapters;
    return true;
}

std::unique_ptr<CaptureSource> fake_open(const char* name, int32_t snaplen, std::string* error) {
    opened_names.emplace_back(name);
    // Checked on every fake open: the snapshot length handed to the hook must be the one in the
    // loaded settings.
    EXPECT_EQ(snaplen, g_settings.snaplen);
    if (fake_capture.empty()) {
        *error = "socket: Operation not permitted";
        return nullptr;
    }
    return CaptureSource::open_file(fake_capture.c_str(), ReplayOptions{.fast = true}, error);
}

// A capture of count frames between two stations, one millisecond apart.
std::string write_capture(const std::string& path, int count) {
    // The qualified name is needed: this function hides the one of the same name in
    // testing_support, so a plain call would find only this two-parameter version. The last two
    // values of a frame are seconds and microseconds, so frame 9 of ten is stamped 1000.009000.
    return testing_support::write_capture(path, count, [](int i) {
        return testing_support::CaptureFrame{
            ether_frame("08:00:2B:00:00:01", "08:00:2B:00:00:02", 60), 1000, i * 1000};
    });
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        reset_model(); // address types for the frame builders
        dir_ = stage_run_files(make_temp_dir());
        // The working directory belongs to the whole process. Relative names such as font.bin now
        // resolve to the staged copies, which is why a test can make the font missing by deleting
        // it from dir_.
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        options_.settings_file = dir_ + "/settings.ini";
        boxes.clear();
        opened_names.clear();
        fake_capture.clear();
        fake_enumerate_ok = true;
        fake_adapters = {{"eth0", "first", ADAPTER_ETHERNET}, {"eth1", "second", ADAPTER_ETHERNET}};
        adapter_hooks = {.enumerate = fake_enumerate, .open = fake_open};
        previous_box_ = ui_set_message_box(record_box);
    }
    // The hooks and the message box are global, so without this step a later test in the same
    // program would still run against the fakes.
    void TearDown() override {
        ui_set_message_box(previous_box_);
        adapter_hooks = {.enumerate = adapter_enumerate_pcap, .open = adapter_open_pcap};
    }
    // Appends a line with the name written as it is, so the first call for a file also carries the
    // section header: "[General]\nfilter" and then "metrics" put both keys under one [General].
    // The stream is a temporary and closes at the end of the statement, so the next call adds
    // after complete text.
    void configure(const char* name, const char* value) {
        std::ofstream(options_.settings_file, std::ios::app) << name << "=" << value << "\n";
    }

    std::string dir_;
    Options options_;
    MessageBoxFn previous_box_ = nullptr;
};

struct InterfaceCase {
    const char* label;
    // One adapter is made per element, and element i is named "eth" plus i.
    std::vector<int32_t> types;
    // Kept as text because it goes into the settings file as it stands, which allows values such
    // as "-1" and "7".
    const char* configured;
    const char* message; // the one message expected, or null
    // Index expected both in the name passed to the open hook and in state.adapter.
    int32_t opened;
    // Value expected in g_settings.interface_index after start-up, which shows whether a fallback
    // also replaces the configured number.
    int32_t saved;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages
// instead of the bytes of the struct.
void PrintTo(const InterfaceCase& c, std::ostream* os) {
    *os << c.label;
}

class InterfaceCheck : public Startup, public ::testing::WithParamInterface<InterfaceCase> {};

TEST_P(InterfaceCheck, configured_adapter_is_checked_once_then_opened) {
    const InterfaceCase& c = GetParam();
    fake_adapters.clear();
    for (size_t i = 0; i < c.types.size(); ++i) {
        fake_adapters.push_back({"eth" + std::to_string(i), "adapter", c.types[i]});
    }
    std::ofstream(options_.settings_file) << "[General]\ninterface=" << c.configured << "\n";
    StartupState state;
    // fake_capture is empty here, so each open is refused and reported on standard error. The
    // capture keeps that text out of the test log, and start-up still returns 0.
    testing::internal::CaptureStderr();
    ASSERT_EQ(startup_prepare(options_, &state), 0);
    testing::internal::GetCapturedStderr();
    if (c.message) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].title, "Trivalon Error");
        EXPECT_EQ(boxes[0].icon, MESSAGE_ERROR);
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    // A single attempt is expected even when the check complains: after a fallback, only adapter 0
    // is tried.
    ASSERT_EQ(opened_names.size(), 1u);
    EXPECT_EQ(opened_names[0], "eth" + std::to_string(c.opened));
    EXPECT_EQ(state.adapter, c.opened);
    EXPECT_EQ(g_settings.interface_index, c.saved);
    ASSERT_NE(net_current(), nullptr);
    EXPECT_STREQ(net_current()->name, opened_names[0].c_str());
}

const char* const invalid = "The default adapter is currently invalid";
const char* const unsupported = "The default adapter is using an unsupported network type";

// With two adapters, "7" and "-1" both bring the invalid message, open eth0 and set the index to
// 0. An unsupported type such as 801 only warns: eth1 is opened and the index stays 1. The labels
// become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    cases, InterfaceCheck,
    ::testing::Values(
        InterfaceCase{"in_range", {ADAPTER_ETHERNET, ADAPTER_ETHERNET}, "1", nullptr, 1, 1},
        InterfaceCase{"beyond_the_list", {ADAPTER_ETHERNET, ADAPTER_ETHERNET}, "7", invalid, 0, 0},
        InterfaceCase{"negative", {ADAPTER_ETHERNET, ADAPTER_ETHERNET}, "-1", invalid, 0, 0},
        InterfaceCase{"invalid_adapter_falls_back_to_an_unchecked_adapter_0",
                      {ADAPTER_INVALID, ADAPTER_INVALID},
                      "1",
                      invalid,
                      0,
                      0},
        InterfaceCase{"unsupported_adapter_is_still_opened",
                      {ADAPTER_ETHERNET, 801},
                      "1",
                      unsupported,
                      1,
                      1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Startup, one_network_per_adapter_in_reverse_order) {
    fake_adapters = {{"a0", "", 0}, {"a1", "", 0}, {"a2", "", 0}};
    StartupState state;
    testing::internal::CaptureStderr();
    ASSERT_EQ(startup_prepare(options_, &state), 0);
    testing::internal::GetCapturedStderr();
    // The list runs from the last adapter to the first, yet the selected network is still that of
    // adapter 0. Position in this list is therefore not the adapter index.
    ListElement* e = net_list()->head;
    for (const char* name : {"a2", "a1", "a0"}) {
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(static_cast<Network*>(e->data)->name, name);
        e = e->next;
    }
    EXPECT_STREQ(state.network->name, "a0");
}

TEST_F(Startup, failed_open_is_reported_and_kept_and_start_up_goes_on) {
    StartupState state;
    testing::internal::CaptureStderr();
    EXPECT_EQ(startup_prepare(options_, &state), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot open eth0: socket: Operation not permitted"), std::string::npos)
        << err;
    EXPECT_NE(err.find("cap_net_raw"), std::string::npos) << err;
    // The same failure is kept in the state with a capital letter, apart from the line on standard
    // error, and no message box is raised for it.
    EXPECT_EQ(state.open_error, "Cannot open eth0: socket: Operation not permitted");
    EXPECT_EQ(state.opened, nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_STREQ(net_current()->name, "eth0");
}

TEST_F(Startup, no_adapters_ends_start_up_with_the_adapters_message) {
    for (bool enumerates : {true, false}) {
        fake_adapters.clear();
        fake_enumerate_ok = enumerates;
        // SetUp runs once per test, not once per pass, so the box of the first pass must go before
        // the second is counted.
        boxes.clear();
        StartupState state;
        testing::internal::CaptureStderr();
        EXPECT_EQ(startup_prepare(options_, &state), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Trivalon Error");
        EXPECT_EQ(boxes[0].text, "Cannot find any valid network adapters");
        EXPECT_EQ(boxes[0].icon, MESSAGE_ERROR);
        EXPECT_TRUE(opened_names.empty());
        // Both passes show the same box. Only a failed enumeration has an error text of its own,
        // and that goes to standard error.
        if (!enumerates) {
            EXPECT_NE(err.find("no capture library today"), std::string::npos) << err;
        }
    }
}

TEST_F(Startup, missing_font_ends_start_up_after_the_settings_were_created) {
    ASSERT_EQ(unlink((dir_ + "/font.bin").c_str()), 0);
    StartupState state;
    EXPECT_EQ(startup_prepare(options_, &state), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Trivalon");
    EXPECT_EQ(boxes[0].text, "Couldn't find font data!");
    EXPECT_EQ(boxes[0].icon, MESSAGE_WARNING);
    EXPECT_TRUE(opened_names.empty());
    std::ifstream in(options_.settings_file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The defaults are written before the font is looked for, so snaplen is already in the file.
    // The show%20broadcast key appears only after the exit sequence has saved, so its absence
    // shows that no save took place.
    EXPECT_NE(all.find("snaplen=54"), std::string::npos) << all;
    EXPECT_EQ(all.find("show%20broadcast"), std::string::npos) << all; // nothing saved
}

TEST_F(Startup, leftovers_of_a_killed_run_beside_the_written_files_are_removed) {
    // The first three names are a written file's name plus a dot and six characters, and the
    // fourth is a lock file. The user's alarm.adl.bak shares the prefix but not the form, and must
    // survive.
    const std::string left[] = {"alarm.adl.x7Qm2a", "cfdump.bin.P0o9Zz", "settings.ini.Ab3dEf",
                                "settings.ini.lock"};
    for (const std::string& name : left) {
        std::ofstream(dir_ + "/" + name) << (name.ends_with(".lock") ? "999999999\n" : "half");
    }
    std::ofstream(dir_ + "/alarm.adl.bak") << "the user's copy";
    StartupState state;
    ASSERT_EQ(startup_prepare(options_, &state), 0);
    for (const std::string& name : left) {
        EXPECT_NE(access((dir_ + "/" + name).c_str(), F_OK), 0) << name;
    }
    EXPECT_EQ(access((dir_ + "/alarm.adl.bak").c_str(), F_OK), 0);
}

TEST_F(Startup, a_replay_stands_for_the_adapters_and_leaves_the_interface_setting_alone) {
    // Index 5 is beyond the two fake adapters and would raise the invalid message if it were
    // checked. A replay must neither check it nor change it.
    configure("[General]\ninterface", "5");
    options_.read_file = write_capture(dir_ + "/five.pcap", 5);
    options_.fast = true;
    StartupState state;
    ASSERT_EQ(startup_prepare(options_, &state), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(opened_names.empty()); // the adapters are not even listed
    ASSERT_EQ(state.adapters.size(), 1u);
    EXPECT_EQ(state.adapters[0].name, options_.read_file);
    EXPECT_EQ(state.adapters[0].description, "capture file");
    EXPECT_EQ(state.adapters[0].type, ADAPTER_ETHERNET);
    EXPECT_NE(state.opened, nullptr);
    EXPECT_EQ(g_settings.interface_index, 5);

    // The adapter chooser reopens the file where the replay's clock stands: time goes on.
    auto reopened = startup_open_adapter(&state, 0, Timestamp{2000, 500000});
    ASSERT_NE(reopened, nullptr);
    int64_t first = 0;
    // Reads one packet. A pcap callback is a plain function pointer, so the lambda cannot capture
    // and returns the time, in microseconds, through the user pointer.
    reopened->dispatch(
        1,
        [](u_char* u, const pcap_pkthdr* h, const u_char*) {
            *reinterpret_cast<int64_t*>(u) = int64_t(h->ts.tv_sec) * 1000000 + h->ts.tv_usec;
        },
        reinterpret_cast<u_char*>(&first));
    // The file's own first stamp is 1000.000000. Reopened at 2000.500000, its first frame comes
    // 1000 microseconds later, at 2000.501000.
    EXPECT_EQ(first, 2000LL * 1000000 + 501000);
}

TEST_F(Startup, threads_run_the_capture_and_the_exit_sequence_saves_once) {
    fake_capture = write_capture(dir_ + "/ten.pcap", 10);
    StartupState state;
    ASSERT_EQ(startup_engine(options_, &state), 0);
    // The replay must have ended before the exit sequence, or the station count below could miss
    // frames.
    ASSERT_TRUE(state.control.ended.wait_for(60000));
    g_settings.bytes = 0; // a change made during the run reaches the store at exit
    startup_exit_sequence(&state);
    EXPECT_EQ(state.network->node_count, 2);
    struct stat first {};
    ASSERT_EQ(stat(options_.settings_file.c_str(), &first), 0);
    std::ifstream in(options_.settings_file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("show%20broadcast=0"), std::string::npos) << all;
    EXPECT_NE(all.find("\nbytes=0"), std::string::npos) << all;

    startup_exit_sequence(&state); // a second call (window close after a signal) does nothing
    struct stat second {};
    ASSERT_EQ(stat(options_.settings_file.c_str(), &second), 0);
    // A save renames a new file onto settings.ini, which changes the inode. An equal inode
    // therefore shows that the second call wrote nothing, which comparing the contents could not.
    EXPECT_EQ(first.st_ino, second.st_ino);
}

TEST_F(Startup, the_filter_and_endpoint_settings_serve_the_run) {
    configure("[General]\nfilter", "ether src 08:00:2b:00:00:01 or ether src 08:00:2b:00:00:03");
    // Port 0 lets the system pick a free port, and the test reads the real one back from
    // state.metrics.
    configure("metrics", "127.0.0.1:0");
    configure("metrics stations", "1");
    // Three senders, one of them left out by the filter.
    options_.read_file = testing_support::write_capture(dir_ + "/three.pcap", 9, [](int i) {
        const char* senders[] = {"08:00:2B:00:00:01", "08:00:2B:00:00:02", "08:00:2B:00:00:03"};
        return testing_support::CaptureFrame{
            ether_frame(senders[i % 3], "FF:FF:FF:FF:FF:FF", 60 + i), 1000, i * 1000};
    });
    options_.fast = true;
    StartupState state;
    ASSERT_EQ(startup_engine(options_, &state), 0);
    ASSERT_NE(state.metrics, nullptr);
    ASSERT_TRUE(state.control.ended.wait_for(5000));
    int status = 0;
    const std::string body = run_command(
        "curl -s http://127.0.0.1:" + std::to_string(state.metrics->port()) + "/metrics", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(body.find("\ntrivalon_segment_frames_total 6\n"), std::string::npos) << body;
    // One station series only: the busier of the two senders the filter passes.
    size_t series = 0;
    // The leading line break and the opening brace limit the match to sample lines, so help and
    // type lines that name the metric are not counted.
    for (size_t at = body.find("\ntrivalon_station_sent_frames_total{"); at != std::string::npos;
         at = body.find("\ntrivalon_station_sent_frames_total{", at + 1)) {
        ++series;
    }
    EXPECT_EQ(series, 1u) << body;
    EXPECT_NE(body.find("trivalon_station_sent_frames_total{mac=\"08:00:2B:00:00:03\""),
              std::string::npos)
        << body;
    // Comes after the request, since the endpoint has to be answering while curl runs.
    startup_exit_sequence(&state);
}

TEST_F(Startup, the_command_line_replaces_the_filter_and_endpoint_settings_for_the_run) {
    configure("[General]\nfilter", "arp and");
    configure("metrics", "not an address");
    options_.read_file = write_capture(dir_ + "/five.pcap", 5);
    options_.fast = true;
    {
        StartupState state;
        // Both settings are bad but one box appears: the filter is checked first and ends start-up
        // with 2, not the -1 used for a missing font or adapter.
        EXPECT_EQ(startup_prepare(options_, &state), 2);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(
            boxes[0].text.find("Invalid capture filter \"arp and\" (the \"filter\" setting): "), 0u)
            << boxes[0].text;
    }
    boxes.clear();
    // A filter in the options takes the place of the setting, so start-up now gets past "arp and"
    // and stops at the metrics setting instead.
    options_.filter = "";
    {
        StartupState state;
        EXPECT_EQ(startup_prepare(options_, &state), 2);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Cannot serve metrics (the \"metrics\" setting): expected "
                                 "[ADDR:]PORT, not 'not an address'");
    }
    boxes.clear();
    // The frames are sent by station 01 to station 02, so filtering on 02 as source leaves no
    // stations to count. The replay must still signal its end.
    options_.filter = "ether src 08:00:2b:00:00:02"; // passes none of the frames
    options_.metrics = "";
    StartupState state;
    ASSERT_EQ(startup_engine(options_, &state), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(state.filter, "ether src 08:00:2b:00:00:02");
    EXPECT_EQ(state.metrics, nullptr);
    ASSERT_TRUE(state.control.ended.wait_for(5000));
    startup_exit_sequence(&state);
    EXPECT_EQ(state.network->node_count, 0);
    // The settings keep what the user configured.
    const std::string saved = read_file(options_.settings_file);
    // The exit sequence saves the settings, so this shows that the values given for the run were
    // not copied into them.
    EXPECT_NE(saved.find("\nfilter=arp and\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nmetrics=not an address\n"), std::string::npos) << saved;
}

// Uses the real library and the machine's own interfaces, so the list may be empty and the loop
// may check nothing.
TEST(adapter_enumerate_pcap, lists_only_network_interfaces_other_than_loopback) {
    std::vector<Adapter> adapters;
    std::string error;
    ASSERT_TRUE(adapter_enumerate_pcap(&adapters, &error)) << error;
    for (const Adapter& a : adapters) {
        EXPECT_NE(a.name, "lo");
        EXPECT_NE(a.name, "any");
        EXPECT_FALSE(a.description.empty());
        // Linux keeps an entry here for each network interface. libpcap can also list capture
        // devices that are not network interfaces, and those have none.
        EXPECT_TRUE(access(("/sys/class/net/" + a.name).c_str(), F_OK) == 0) << a.name;
    }
}

} // namespace
