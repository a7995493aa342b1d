// The program itself: start-up exits, the replay's exit sequence and signals. The start-up
// time to the first captured frame is measured by bench/startup.sh.
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

// One run of the program in its own staged directory with its own settings file.
class ProgramRun {
public:
    ProgramRun() : dir_(stage_run_files(make_temp_dir())) {}

    const std::string& dir() const { return dir_; }
    std::string settings() const { return dir_ + "/settings.ini"; }

    // Starts the program with arguments (after --settings), optionally under a wrapper such as
    // "unshare -n".
    void start(const std::vector<std::string>& arguments,
               const std::vector<std::string>& wrapper = {}) {
        std::vector<std::string> argv = wrapper;
        argv.push_back(binary_path());
        argv.push_back("--settings");
        argv.push_back(settings());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        reaped_ = false;
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0) {
                _exit(120);
            }
            int out = open((dir_ + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open((dir_ + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            std::vector<char*> v;
            for (std::string& a : argv) {
                v.push_back(a.data());
            }
            v.push_back(nullptr);
            execvp(v[0], v.data());
            _exit(121);
        }
    }
    // Waits for the end; the exit status, or 128 + the signal that ended it.
    int wait() {
        if (!reaped_) {
            waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    int run(const std::vector<std::string>& arguments,
            const std::vector<std::string>& wrapper = {}) {
        start(arguments, wrapper);
        return wait();
    }
    void signal(int sig) { kill(pid_, sig); }
    // Waits until the program's standard output holds text (or the program ended); true when
    // it does. The handshake of a test that must act while the program runs.
    bool wait_for_output(const std::string& text) {
        for (;;) {
            if (out().find(text) != std::string::npos) {
                return true;
            }
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                reaped_ = true;
                return out().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a poll, not a wait
        }
    }
    std::string out() const { return testing_support::read_file(dir_ + "/stdout.txt"); }
    std::string err() const { return testing_support::read_file(dir_ + "/stderr.txt"); }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

std::string write_capture(const std::string& path, int count) {
    reset_model();
    return testing_support::write_capture(path, count, [](int i) {
        return testing_support::CaptureFrame{
            ether_frame("08:00:2B:00:00:01", "08:00:2B:00:00:02", 60), 1000 + i / 100,
            (i % 100) * 10000};
    });
}

bool saved(const ProgramRun& r) {
    return testing_support::read_file(r.settings()).find("show%20broadcast=0") != std::string::npos;
}

TEST(program, missing_font_ends_with_its_message_and_status_minus_one) {
    ProgramRun r;
    ASSERT_EQ(unlink((r.dir() + "/font.bin").c_str()), 0);
    EXPECT_EQ(r.run({"--no-gui", "--read", write_capture(r.dir() + "/c.pcap", 3)}), 255);
    // The places looked in are named first (here the test's private data folders).
    const std::string err = r.err();
    EXPECT_EQ(err.rfind("trivalon: font.bin not found; looked in font.bin, ", 0), 0u) << err;
    EXPECT_NE(err.find("/trivalon/font.bin, "), std::string::npos) << err;
    EXPECT_NE(err.find("\nTrivalon: Couldn't find font data!\n"), std::string::npos) << err;
    EXPECT_NE(testing_support::read_file(r.settings()).find("snaplen=54"), std::string::npos);
    EXPECT_FALSE(saved(r));
}

TEST(program, missing_protocol_file_warns_then_ends_with_invalid_pdl_file) {
    ProgramRun r;
    ASSERT_EQ(unlink((r.dir() + "/protocol.pdl").c_str()), 0);
    unlink((r.dir() + "/alarm.adl").c_str());
    EXPECT_EQ(r.run({"--no-gui", "--read", write_capture(r.dir() + "/c.pcap", 3)}), 255);
    const std::string err = r.err();
    const size_t protocol_box = err.find(
        "Orvath Software: Protocol Definition Language: Could not open file ./protocol.pdl");
    const size_t alarm_box =
        err.find("Orvath Software: Alarm Definition Language: Could not open file ./alarm.adl");
    EXPECT_NE(protocol_box, std::string::npos) << err;
    EXPECT_NE(alarm_box, std::string::npos) << err;
    EXPECT_LT(protocol_box, alarm_box) << err;
    EXPECT_EQ(r.out(), "pdl_parse: Warning - ./protocol.pdl not found\n"
                       "adl_parse: Warning - ./alarm.adl not found\n"
                       "rarad: invalid pdl file \n");
    EXPECT_EQ(access((r.dir() + "/alarm.adl").c_str(), F_OK), -1); // nothing written
    EXPECT_FALSE(saved(r));
}

TEST(program, no_usable_adapter_ends_with_the_adapters_message) {
    int status = 0;
    run_command("unshare -n true 2>/dev/null", &status);
    if (status != 0) {
        GTEST_SKIP() << "cannot make a network namespace here";
    }
    ProgramRun r;
    EXPECT_EQ(r.run({"--no-gui"}, {"unshare", "-n"}), 255);
    EXPECT_EQ(r.err(), "Trivalon Error: Cannot find any valid network adapters\n");
    EXPECT_FALSE(saved(r));
}

TEST(program, live_open_without_capture_permission_says_why) {
    int status = 0;
    run_command("setpriv --bounding-set=-net_raw,-net_admin true 2>/dev/null", &status);
    if (status != 0) {
        GTEST_SKIP() << "cannot drop capabilities here";
    }
    ProgramRun r;
    const int rc = r.run({"--no-gui"}, {"setpriv", "--inh-caps=-net_raw,-net_admin",
                                        "--bounding-set=-net_raw,-net_admin"});
    if (r.err().find("Cannot find any valid network adapters") != std::string::npos) {
        GTEST_SKIP() << "no network adapter here";
    }
    EXPECT_EQ(rc, 2);
    EXPECT_NE(r.err().find("trivalon: cannot open "), std::string::npos) << r.err();
    EXPECT_NE(r.err().find("setcap cap_net_raw,cap_net_admin=eip"), std::string::npos) << r.err();
    EXPECT_FALSE(saved(r));
}

TEST(program, replay_runs_the_exit_sequence_once_at_its_end) {
    int status = 0;
    run_command("strace -o /dev/null true 2>/dev/null", &status);
    if (status != 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    ProgramRun r;
    const std::string capture = write_capture(r.dir() + "/c.pcap", 50);
    ASSERT_EQ(r.run({"--no-gui", "--read", capture, "--fast"}), 0) << r.err();
    ASSERT_TRUE(saved(r));
    // A second run finds every value valid, so only the exit sequence writes the store: count
    // the files renamed onto it, and onto the alarm file.
    const std::string trace = r.dir() + "/trace.txt";
    ASSERT_EQ(r.run({"--no-gui", "--read", capture, "--fast", "--dump", "hosts"},
                    {"strace", "-f", "-qq", "-e", "trace=rename,renameat,renameat2", "-o", trace}),
              0)
        << r.err();
    std::istringstream lines(testing_support::read_file(trace));
    int settings_renames = 0;
    int alarm_renames = 0;
    for (std::string line; std::getline(lines, line);) {
        const bool done = line.find("= 0") != std::string::npos;
        settings_renames += done && line.find("settings.ini\"") != std::string::npos;
        alarm_renames += done && line.find("alarm.adl\"") != std::string::npos;
    }
    EXPECT_EQ(settings_renames, 1) << testing_support::read_file(trace);
    EXPECT_EQ(alarm_renames, 1) << testing_support::read_file(trace);
    // The vendor column depends on the registry at build time; the counts do not.
    EXPECT_NE(r.out().find("08:00:2B:00:00:01,"), std::string::npos) << r.out();
    EXPECT_NE(r.out().find(",3000,3000,50,50\n"), std::string::npos) << r.out();
}

// An alarm that fires in every capture cycle: its first line on standard output says the
// capture runs (and so the signal handlers are in place).
void alarm_every_cycle(const ProgramRun& r) {
    std::ofstream(r.dir() + "/alarm.adl")
        << "Threshold network low 1000000 pkts \"capturing\" ON\n";
}

TEST(program, sigint_and_sigterm_end_a_looping_replay_through_the_exit_sequence) {
    for (int sig : {SIGINT, SIGTERM}) {
        ProgramRun r;
        alarm_every_cycle(r);
        r.start({"--no-gui", "--read", write_capture(r.dir() + "/c.pcap", 20), "--loop", "--dump",
                 "hosts"});
        ASSERT_TRUE(r.wait_for_output("\tcapturing\n")) << r.err();
        r.signal(sig);
        EXPECT_EQ(r.wait(), 0) << r.err();
        EXPECT_TRUE(saved(r)) << sig;
        EXPECT_NE(r.out().find("MAC Address,"), std::string::npos);
    }
}

TEST(program, processor_exception_ends_the_program_without_saving) {
    for (int sig : {SIGSEGV, SIGFPE}) {
        ProgramRun r;
        alarm_every_cycle(r);
        r.start({"--no-gui", "--read", write_capture(r.dir() + "/c.pcap", 20), "--loop"});
        ASSERT_TRUE(r.wait_for_output("\tcapturing\n")) << r.err();
        r.signal(sig);
        EXPECT_EQ(r.wait(), 255);
        EXPECT_TRUE(r.err().ends_with("\aFatal Error: Unexpected Processor Exception\n"))
            << r.err();
        EXPECT_FALSE(saved(r));
    }
}

} // namespace
