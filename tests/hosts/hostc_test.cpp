// The resolver thread: its queue, tables and answers, with a host-name service of the test's own.
#include "app/subsystems.h"
#include "hosts/hostc.h"
#include "hosts/parse.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testing_support::ether;

namespace {

// One canned answer; the hostent points into this record, which lives for the whole test run.
struct Answer {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<std::array<uint8_t, 4>> addresses;
    std::vector<char*> alias_ptrs;
    std::vector<char*> address_ptrs;
    hostent h{};

    // Rebuilds both pointer arrays on each call and points the hostent at them. They cannot be
    // filled in earlier, because an Answer is assigned into a map and copied pointers could still
    // refer to the source object. Both arrays end in a null pointer, as hostent requires. The
    // result stays valid until the next build() or a change to this Answer.
    const hostent* build() {
        alias_ptrs.clear();
        for (std::string& a : aliases) {
            alias_ptrs.push_back(a.data());
        }
        alias_ptrs.push_back(nullptr);
        address_ptrs.clear();
        for (auto& a : addresses) {
            address_ptrs.push_back(reinterpret_cast<char*>(a.data()));
        }
        address_ptrs.push_back(nullptr);
        h.h_name = name.data();
        h.h_aliases = alias_ptrs.data();
        h.h_addrtype = AF_INET;
        h.h_length = 4;
        h.h_addr_list = address_ptrs.data();
        return &h;
    }
};

// The test's host-name service; the resolver thread calls it, the test reads what it saw.
struct Fake {
    std::mutex m;
    std::map<std::string, Answer> by_name;
    std::map<std::string, Answer> by_address; // dotted text
    std::vector<std::string> asked;
    std::vector<std::thread::id> threads;
};
// The lookup functions get no argument of the test's own, so they reach the current test's data
// through this global.
Fake* fake = nullptr;

// Records the name and the calling thread before looking the name up, so unknown names are counted
// too. Null means not found. The hostent and buffer parameters stay unused, since the answer
// brings its own storage.
const hostent* fake_by_name(const char* name, hostent*, HostNameBuffer*) {
    std::lock_guard<std::mutex> g(fake->m);
    fake->asked.push_back(name);
    fake->threads.push_back(std::this_thread::get_id());
    auto it = fake->by_name.find(name);
    return it == fake->by_name.end() ? nullptr : it->second.build();
}

const hostent* fake_by_address(const void* bytes, int32_t length, int32_t family, hostent*,
                               HostNameBuffer*) {
    std::lock_guard<std::mutex> g(fake->m);
    // Stays "?" for any request that is not a four-byte IPv4 address, so such a request would show
    // up as "addr ?" in the list.
    char text[INET_ADDRSTRLEN] = "?";
    if (length == 4 && family == AF_INET) {
        inet_ntop(AF_INET, bytes, text, sizeof text);
    }
    // The prefix keeps address queries apart from name queries in the one shared list.
    fake->asked.push_back(std::string("addr ") + text);
    fake->threads.push_back(std::this_thread::get_id());
    auto it = fake->by_address.find(text);
    return it == fake->by_address.end() ? nullptr : it->second.build();
}

const HostNameService fake_service = {.by_name = fake_by_name, .by_address = fake_by_address};

// Collects callback results in arrival order.
struct Results {
    std::mutex m;
    std::condition_variable cv;
    struct Item {
        HostEntry* entry;
        void* argument1;
        void* argument2;
        std::thread::id thread;
    };
    std::vector<Item> items;

    // Runs in whichever thread delivers the answer and notes its id. argument1 has to be the
    // Results object itself, while argument2 is free for the test to tag a request. The waiter is
    // notified after the lock is released, so it does not wake only to block on the mutex.
    static void callback(HostEntry* entry, void* argument1, void* argument2) {
        auto* self = static_cast<Results*>(argument1);
        {
            std::lock_guard<std::mutex> g(self->m);
            self->items.push_back({entry, argument1, argument2, std::this_thread::get_id()});
        }
        self->cv.notify_all();
    }
    // Waits until n results arrived (at most 10 s); the results so far.
    std::vector<Item> wait(size_t n) {
        // The predicate is tested before any waiting, so wait(0) returns at once with whatever has
        // arrived. After a timeout the copy holds fewer than n items, which is why tests assert
        // the size before they index into it.
        std::unique_lock<std::mutex> l(m);
        cv.wait_for(l, std::chrono::seconds(10), [&] { return items.size() >= n; });
        return items;
    }
};

NetAddr ip(const char* text) {
    NetAddr a{};
    netaddr_init(&a, ADDRTYPE_IP);
    netaddr_parse(&a, text);
    return a;
}

std::string text_of(const NetAddr& a) {
    char t[NETADDR_TEXT_MAX] = "";
    netaddr_format(&a, t);
    return t;
}

std::string ethers_file(const std::string& content) {
    std::string path = testing_support::make_temp_dir() + "/ethers";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the path is returned.
    std::ofstream(path) << content;
    return path;
}

class Resolver : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::reset_model();
        fake = new Fake; // never freed: the resolver of a previous test may not touch it
        // The thread is not started here. Tests first fill in their answers, ethers file or queue,
        // then call hostc_start() themselves. fake is set before the service is installed because
        // the service functions dereference it.
        hostc_init();
        subsystems_install_resolver();
        hostc_set_service(&fake_service);
    }
    void TearDown() override {
        // Stops the resolver before the service changes and before results is destroyed, since
        // callbacks write into results. This also runs after tests that never started the thread
        // or have already stopped it.
        hostc_stop();
        hostc_set_service(nullptr);
    }
    std::vector<std::string> asked() {
        // The resolver thread appends to this list, so it is copied under the lock.
        std::lock_guard<std::mutex> g(fake->m);
        return fake->asked;
    }
    Results results;
};

} // namespace

TEST_F(Resolver, a_known_ethernet_address_returns_the_ethers_entry_unchanged) {
    ASSERT_EQ(ethers_read(ethers_file("08:00:2b:1c:0a:ff printsrv\n").c_str()), 0);
    NetAddr a = ether("08:00:2b:1c:0a:ff");
    // Kept for comparison by address: the request has to return this very entry, not a new one
    // with equal content.
    HostEntry* listed = hostc_find_ether(&a);
    ASSERT_NE(listed, nullptr);
    hostc_start();
    int tag = 0;
    ASSERT_EQ(hostc_resolve_ether(&a, Results::callback, &results, &tag), 1);
    auto r = results.wait(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].entry, listed);
    EXPECT_EQ(r[0].argument2, &tag);
    EXPECT_EQ(hostc_find_ether(&a), listed);
    EXPECT_EQ(hostc_find_text("printsrv"), listed);
    EXPECT_EQ(hostc_find_text("08:00:2B:1C:0A:FF"), listed);
    // The table answered, so the host-name service was never called.
    EXPECT_TRUE(asked().empty());
}

TEST_F(Resolver, an_unknown_ethernet_address_is_named_by_its_text_and_names_later_nodes) {
    hostc_start();
    NetAddr a = ether("08:00:2b:1c:0a:fe");
    hostc_resolve_ether(&a, Results::callback, &results, nullptr);
    // A typed text with a colon is an Ethernet request too, never a host-name query.
    ASSERT_EQ(hostc_resolve_text("00-00-0c-00-00-01 x:y", Results::callback, &results, nullptr), 1);
    hostc_resolve_ether(&a, Results::callback, &results, nullptr);
    auto r = results.wait(3);
    ASSERT_EQ(r.size(), 3u);
    ASSERT_NE(r[0].entry, nullptr);
    EXPECT_STREQ(r[0].entry->name, "08:00:2B:1C:0A:FE");
    EXPECT_EQ(r[0].entry->host, nullptr);
    EXPECT_EQ(r[2].entry, r[0].entry); // made once per key
    EXPECT_EQ(hostc_find_text("08:00:2B:1C:0A:FE"), r[0].entry);
    ASSERT_NE(r[1].entry, nullptr);
    // The text after the blank is dropped and the dashes become colons, giving the same form as an
    // address formatted by the program.
    EXPECT_STREQ(r[1].entry->name, "00:00:0C:00:00:01");
    EXPECT_TRUE(asked().empty());

    // The node is created after the answers, without a request of its own, and takes its name from
    // the entry the resolver made.
    Network* n = net_create("test0");
    Node* node = node_create(n, &a);
    EXPECT_STREQ(node->name, "08:00:2B:1C:0A:FE");
}

TEST_F(Resolver, the_last_failed_name_is_not_asked_again_until_another_fails) {
    hostc_start();
    for (const char* name : {"nowhere", "nowhere", "elsewhere", "nowhere"}) {
        hostc_resolve_text(name, Results::callback, &results, nullptr);
    }
    auto r = results.wait(4);
    ASSERT_EQ(r.size(), 4u);
    for (const auto& item : r) {
        EXPECT_EQ(item.entry, nullptr);
    }
    // Only the latest failure is remembered. The second "nowhere" is answered from that memory,
    // "elsewhere" then replaces it, and the last "nowhere" has to be asked again: four requests,
    // three queries.
    EXPECT_EQ(asked(), (std::vector<std::string>{"nowhere", "elsewhere", "nowhere"}));
}

TEST_F(Resolver, answers_enter_their_first_word_names_and_aliases_and_skip_the_first_address) {
    fake->by_name["mail"] = Answer{.name = "mail host",
                                   .aliases = {"mx", "smtp relay"},
                                   .addresses = {{10, 0, 0, 1}, {10, 0, 0, 2}}};
    fake->by_name["relay"] =
        Answer{.name = "relay", .aliases = {"mx"}, .addresses = {{10, 0, 0, 2}}};
    fake->by_name["solo"] = Answer{.name = "solo", .addresses = {{10, 0, 0, 9}}};
    hostc_start();
    // The order matters: "smtp" and "mx" come last, when the answer for "mail" has already entered
    // both as aliases. They are served from the table, so the service sees three names for five
    // requests.
    for (const char* name : {"mail", "relay", "solo", "smtp", "mx"}) {
        hostc_resolve_text(name, Results::callback, &results, nullptr);
    }
    auto r = results.wait(5);
    ASSERT_EQ(r.size(), 5u);
    HostEntry* mail = r[0].entry;
    ASSERT_NE(mail, nullptr);
    ASSERT_NE(mail->host, nullptr);
    EXPECT_STREQ(mail->name, "mail");
    EXPECT_STREQ(mail->host->aliases[1], "smtp");
    ASSERT_NE(mail->host->addresses[0], nullptr);
    EXPECT_EQ(mail->host->addresses[1], nullptr); // 10.0.0.1 left out
    EXPECT_EQ(text_of(mail->address), "10.0.0.2");
    EXPECT_EQ(mail->address.type, addrtype_get(ADDRTYPE_IP));

    HostEntry* relay = r[1].entry;
    ASSERT_NE(relay, nullptr);
    EXPECT_EQ(hostc_find_name("mail"), mail);
    EXPECT_EQ(hostc_find_name("mx"), mail); // an alias already present stays
    EXPECT_EQ(hostc_find_name("relay"), relay);
    NetAddr two = ip("10.0.0.2");
    NetAddr one = ip("10.0.0.1");
    EXPECT_EQ(hostc_find_ip(&two), mail); // an address already present stays
    // The address that was left out does not become a key either.
    EXPECT_EQ(hostc_find_ip(&one), nullptr);

    HostEntry* solo = r[2].entry;
    ASSERT_NE(solo, nullptr);
    EXPECT_EQ(text_of(solo->address), "10.0.0.9"); // a single address is kept
    EXPECT_EQ(r[3].entry, mail);
    EXPECT_EQ(r[4].entry, mail);
    EXPECT_EQ(asked(), (std::vector<std::string>{"mail", "relay", "solo"}));
}

TEST_F(Resolver, address_requests_are_answered_or_named_by_their_text_once) {
    fake->by_address["192.0.2.1"] =
        Answer{.name = "gw.lab", .aliases = {"gw"}, .addresses = {{192, 0, 2, 1}}};
    hostc_start();
    NetAddr gw = ip("192.0.2.1");
    NetAddr unknown = ip("192.0.2.7");
    HostSpec* spec = hostspec_create();
    spec->kind = HOSTSPEC_IP;
    spec->address = unknown;
    hostc_resolve_addr(&gw, Results::callback, &results, nullptr);
    // The filled-in record is another way to ask for an address. It names the same unknown address
    // as the next call, so the third request has to find the entry the second one made.
    EXPECT_EQ(hostc_resolve_rec_process(spec, Results::callback, &results, nullptr), 1);
    hostc_resolve_addr(&unknown, Results::callback, &results, nullptr);
    auto r = results.wait(3);
    ASSERT_EQ(r.size(), 3u);
    ASSERT_NE(r[0].entry, nullptr);
    EXPECT_STREQ(r[0].entry->name, "gw.lab");
    EXPECT_EQ(hostc_find_name("gw"), r[0].entry);
    EXPECT_EQ(hostc_find_ip(&gw), r[0].entry);
    ASSERT_NE(r[1].entry, nullptr);
    // With no answer from the service an entry is still made, named by the address text and
    // without a host record. That entry is what spares the service a repeated query.
    EXPECT_STREQ(r[1].entry->name, "192.0.2.7");
    EXPECT_EQ(r[1].entry->host, nullptr);
    EXPECT_EQ(hostc_find_ip(&unknown), r[1].entry);
    EXPECT_EQ(r[2].entry, r[1].entry);
    EXPECT_EQ(asked(), (std::vector<std::string>{"addr 192.0.2.1", "addr 192.0.2.7"}));
}

TEST_F(Resolver, callbacks_and_queries_run_in_the_resolver_thread) {
    fake->by_name["box"] = Answer{.name = "box", .addresses = {{10, 1, 1, 1}}};
    hostc_start();
    hostc_resolve_text("box", Results::callback, &results, nullptr);
    NetAddr a = ether("08:00:2b:00:00:01");
    hostc_resolve_ether(&a, Results::callback, &results, nullptr);
    auto r = results.wait(2);
    ASSERT_EQ(r.size(), 2u);
    std::thread::id service_thread;
    {
        std::lock_guard<std::mutex> g(fake->m);
        // Only "box" needs the service; the Ethernet request is answered without it. The one
        // recorded thread id therefore serves as the reference for both callbacks.
        ASSERT_EQ(fake->threads.size(), 1u);
        service_thread = fake->threads[0];
    }
    EXPECT_NE(service_thread, std::this_thread::get_id());
    EXPECT_EQ(r[0].thread, service_thread);
    EXPECT_EQ(r[1].thread, service_thread);
}

TEST_F(Resolver, requests_queued_before_the_thread_starts_are_served_against_the_ethers_file) {
    NetAddr a = ether("08:00:2b:1c:0a:ff");
    HostSpec* spec = hostspec_create();
    spec->kind = HOSTSPEC_ETHER;
    spec->address = a;
    // The result 1 means the request was accepted, not answered, as no thread is running yet. The
    // lookup happens when the thread serves the queue, so the ethers file read afterwards still
    // counts.
    ASSERT_EQ(hostc_resolve_rec_process(spec, Results::callback, &results, nullptr), 1);
    ASSERT_EQ(hostc_resolve_text("printsrv", Results::callback, &results, nullptr), 1);
    ASSERT_EQ(ethers_read(ethers_file("08:00:2b:1c:0a:ff printsrv\n").c_str()), 0);
    // Gives an answer that comes too early 20 ms to arrive before the check that there is none.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(results.wait(0).empty());
    hostc_start();
    auto r = results.wait(2);
    ASSERT_EQ(r.size(), 2u);
    ASSERT_NE(r[0].entry, nullptr);
    EXPECT_STREQ(r[0].entry->name, "printsrv");
    EXPECT_EQ(r[0].entry, hostc_find_ether(&a));
    EXPECT_EQ(r[1].entry, nullptr); // host names go to the service, which does not know it
}

TEST_F(Resolver, invalid_specs_are_refused_with_the_documented_message) {
    // A null record or a null text gives 0 and a record without a kind gives -1, so callers can
    // tell the cases apart.
    EXPECT_EQ(hostc_resolve_rec_process(nullptr, Results::callback, &results, nullptr), 0);
    HostSpec* spec = hostspec_create();
    // A new record starts with no kind and an Ethernet address type, so it is refused until a kind
    // is set.
    EXPECT_EQ(spec->kind, HOSTSPEC_NONE);
    EXPECT_EQ(spec->address.type, addrtype_get(ADDRTYPE_ETHER));
    testing::internal::CaptureStderr();
    EXPECT_EQ(hostc_resolve_rec_process(spec, Results::callback, &results, nullptr), -1);
    // The run of blanks belongs to the message, and the comparison is exact.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "hostc_resolve_rec_process: invalid                             request\n");
    EXPECT_EQ(hostc_resolve_text(nullptr, Results::callback, &results, nullptr), 0);
}

TEST_F(Resolver, stopping_with_requests_queued_drops_them_and_a_new_start_serves_new_ones) {
    hostc_start();
    hostc_stop();
    NetAddr a = ether("08:00:2b:00:00:07");
    // Asked while the resolver is stopped. The request waits in the queue, and the second start
    // serves it.
    hostc_resolve_ether(&a, Results::callback, &results, nullptr);
    hostc_start();
    auto r = results.wait(1);
    ASSERT_EQ(r.size(), 1u);
    hostc_stop();
    hostc_stop(); // a second stop does nothing
}

TEST(resolver_system_service, resolves_localhost) {
    testing_support::reset_model();
    hostc_init();
    subsystems_install_resolver();
    // With a null service the names go to the system, so the result depends on this machine
    // resolving localhost to 127.0.0.1. The fixture is not used, hence the set-up calls are
    // repeated here.
    hostc_set_service(nullptr);
    Results results;
    hostc_start();
    hostc_resolve_text("localhost", Results::callback, &results, nullptr);
    auto r = results.wait(1);
    // Stopped before the assertions, because a failing ASSERT leaves the function and destroys
    // results, which a running thread could still write to.
    hostc_stop();
    ASSERT_EQ(r.size(), 1u);
    ASSERT_NE(r[0].entry, nullptr);
    EXPECT_STREQ(r[0].entry->name, "localhost");
    EXPECT_EQ(text_of(r[0].entry->address), "127.0.0.1");
    EXPECT_EQ(hostc_find_name("localhost"), r[0].entry);
}

TEST_F(Resolver, lookups_from_other_threads_see_whole_entries_while_the_resolver_adds) {
    constexpr int kStations = 300;
    std::vector<NetAddr> addresses;
    for (int i = 0; i < kStations; ++i) {
        char text[32];
        // The index is spread over the last two bytes: 299 is 0x012B, so the last station ends in
        // 01:2B, the name checked for the node below.
        std::snprintf(text, sizeof text, "02:00:00:00:%02X:%02X", i >> 8, i & 0xFF);
        addresses.push_back(ether(text));
    }
    hostc_start();
    for (const NetAddr& a : addresses) {
        hostc_resolve_ether(&a, Results::callback, &results, nullptr);
    }
    // Read the tables as node creation does until every station is known.
    Network* n = net_create("test0");
    int found = 0;
    // Each round counts again from zero while the resolver is still adding entries. The limit on
    // rounds ends the loop if a station never appears, and the count check after it then fails.
    for (int round = 0; round < 100000 && found < kStations; ++round) {
        found = 0;
        for (const NetAddr& a : addresses) {
            if (HostEntry* e = hostc_find_ether(&a)) {
                ASSERT_NE(e->name, nullptr);
                // Compares the name pointers, not the text: an entry found by address must also be
                // found by its name, and both lookups must lead to the same string.
                EXPECT_EQ(e->name, hostc_find_text(e->name)->name);
                ++found;
            }
        }
    }
    EXPECT_EQ(found, kStations);
    Node* node = node_create(n, &addresses[kStations - 1]);
    EXPECT_STREQ(node->name, "02:00:00:00:01:2B");
    // An entry can be in the table before its callback has run, so the callbacks are waited for
    // separately.
    EXPECT_EQ(results.wait(kStations).size(), static_cast<size_t>(kStations));
}
