// The alarm engine with its threads: a real command started by a firing, operands answered by
// the resolver thread, and installations racing the capture and alarm threads.
#include "alarm_fixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace alarm_testing;

namespace {

const char* const A = "08:00:2B:00:00:0A";
const char* const B = "08:00:2B:00:00:0B";

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Waits for a state another thread or process brings about and gives no signal for (a file a
// started command makes, an answer of the resolver): checked every 10 ms, given up after a
// minute only so that a broken build ends.
template <class F> bool eventually(F&& done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A host-name service that knows one name, "fileserver", at 10.0.0.5.
const hostent* fake_by_name(const char* name, hostent* result, HostNameBuffer*) {
    static char official[] = "fileserver";
    static char* aliases[] = {nullptr};
    static uint8_t address[4] = {10, 0, 0, 5};
    static char* addresses[] = {reinterpret_cast<char*>(address), nullptr};
    if (std::strcmp(name, "fileserver") != 0) {
        return nullptr;
    }
    result->h_name = official;
    result->h_aliases = aliases;
    result->h_addrtype = AF_INET;
    result->h_length = 4;
    result->h_addr_list = addresses;
    return result;
}

const hostent* fake_by_address(const void*, int32_t, int32_t, hostent*, HostNameBuffer*) {
    return nullptr;
}

const HostNameService fake_service{.by_name = fake_by_name, .by_address = fake_by_address};

} // namespace

class alarm_threads : public AlarmTest {
protected:
    void TearDown() override {
        hostc_stop();
        hostc_set_service(nullptr);
        AlarmTest::TearDown();
    }
};

TEST_F(alarm_threads, a_firing_really_starts_its_command_without_a_shell) {
    parse("Threshold network low 1 pkts \"idle\" ON");
    alarm_arm_all();
    Alarm* a = alarm_list()->head ? static_cast<Alarm*>(alarm_list()->head->data) : nullptr;
    ASSERT_NE(a, nullptr);
    a->command = hutil_strdup(("touch \"" + dir + "/with space\" " + dir + "/semi;colon").c_str());
    a->run_command = 1;
    alarm_actions.start_command = alarm_default_actions().start_command;
    alarm_start();
    cycle();
    EXPECT_TRUE(
        eventually([&] { return exists(dir + "/with space") && exists(dir + "/semi;colon"); }));
    EXPECT_FALSE(exists(dir + "/with"));
    EXPECT_FALSE(exists(dir + "/colon"));
}

TEST_F(alarm_threads, operands_answered_by_the_resolver_bind_through_the_ethers_names) {
    hostc_set_service(&fake_service);
    parse("Threshold host \"fileserver\" high 1 pkts \"fs sends\" ON\n"
          "Occurrence host \"printer\" \"printer seen\" ON\n"
          "Occurrence host \"nobody\" \"never\" ON\n");
    alarm_arm_all();
    // The ethers file is read after the alarm file, as at start-up.
    hostc_add_ether(new HostEntry{nullptr, hutil_strdup("fileserver"), testing_support::ether(A)});
    hostc_add_ether(new HostEntry{nullptr, hutil_strdup("printer"), testing_support::ether(B)});
    hostc_start();
    Alarm* fs = static_cast<Alarm*>(alarm_list()->head->data);
    Alarm* printer = static_cast<Alarm*>(alarm_list()->head->next->data);
    Alarm* nobody = static_cast<Alarm*>(alarm_list()->tail->data);
    ASSERT_TRUE(eventually([&] { return fs->host_a.load() && printer->host_a.load(); }));
    ASSERT_TRUE(eventually([&] { return nobody->refs.load() == 1; })); // answered: no entry
    EXPECT_EQ(nobody->host_a.load(), nullptr);

    frame(A, B, 100, 100);
    EXPECT_EQ(fired_in_cycle(), 2);
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"beep", "row fs sends", "beep", "row printer seen"}));
    EXPECT_EQ(alarm_pending_count(), 1);
}

TEST_F(alarm_threads, installations_racing_the_capture_and_alarm_threads_lose_no_firing) {
    parse("Threshold network low 1000000 pkts \"always\" ON");
    alarm_arm_all();
    alarm_start();
    std::atomic<bool> done{false};
    std::atomic<int32_t> cycles{0};
    std::thread capture([&] {
        for (int32_t i = 0; !done.load(); ++i) {
            frame(A, B, 100, 100 + i / 1000, (i % 1000) * 1000);
            cycle();
            cycles.fetch_add(1);
        }
    });
    for (int i = 0; i < 40; ++i) {
        List* working =
            alarm_list()
                ? list_map(alarm_list(),
                           [](void* d) -> void* { return alarm_copy(static_cast<Alarm*>(d)); })
                : list_create();
        alarm_install(working);
        // Let the capture thread run a cycle against this installation before the next one.
        for (const int32_t seen = cycles.load(); cycles.load() == seen;) {
            std::this_thread::yield();
        }
    }
    done = true;
    capture.join();
    alarm_stop(); // handles what is still queued
    size_t rows = 0;
    for (const std::string& c : calls()) {
        rows += c == "row always";
    }
    Alarm* last = static_cast<Alarm*>(alarm_list()->head->data);
    std::lock_guard<std::mutex> g(alarm_mutex());
    EXPECT_GT(rows, 0u);
    // Every firing of every copy went into the one shared history.
    EXPECT_EQ(static_cast<size_t>(last->activations->count), rows);
    EXPECT_LE(rows, static_cast<size_t>(cycles.load()));
}

TEST_F(alarm_threads, stopping_while_firings_arrive_ends_the_thread_and_handles_every_one) {
    parse("Threshold network low 1 pkts \"idle\" ON");
    Alarm* a = static_cast<Alarm*>(alarm_list()->head->data);
    // A slow wake-up beep widens the moment between the wake-up and the reset of the wake event.
    alarm_actions.beep = [] { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
    int32_t fired = 0;
    for (int round = 0; round < 200; ++round) {
        alarm_start();
        for (int i = 0; i < round % 4; ++i) {
            alarm_fire(a);
            ++fired;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(round % 3 * 100));
        alarm_stop(); // must return: a stop signalled during a drain is not lost
    }
    EXPECT_EQ(calls().size(), static_cast<size_t>(fired));
    std::lock_guard<std::mutex> g(alarm_mutex());
    EXPECT_EQ(a->activations->count, fired);
}
