// Fixture of the alarm suites: a small protocol tree, empty resolver tables, a fresh model with a
// current network, a fresh alarm engine, and actions and message boxes that are recorded.
#pragma once

#include "alarms/alarm.h"
#include "app/subsystems.h"
#include "core/hutil.h"
#include "core/settings.h"
#include "core/ui_hooks.h"
#include "hosts/hostc.h"
#include "model/netif.h"
#include "protocols/pd.h"
#include "protocols/pdl.h"
#include "protocols/symbol.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace alarm_testing {

// ROOT > ETHER > ARP, IP (and the catch-alls).
inline const char* const kProtocols = "primitive ARP : 0x0806 \"Address resolution\"\n"
                                      "primitive IP : 0x0800 \"Internet Protocol\"\n"
                                      "protocol ROOT : 0 \"All traffic\" 0 { byte : 0 ETHER }\n"
                                      "protocol ETHER : 0,255 \"Ethernet\" 14 "
                                      "{ word : 12 ARP word : 12 IP }\n";

struct Recorded {
    std::mutex lock;
    std::vector<std::string> calls; // "beep", "row NOTIFY", "sound NAME", "command TEXT"
    std::vector<std::string> boxes; // "TITLE|TEXT"
};

inline Recorded& recorded() {
    static Recorded r;
    return r;
}

inline void record(const std::string& s) {
    std::lock_guard<std::mutex> g(recorded().lock);
    recorded().calls.push_back(s);
}

inline std::vector<std::string> calls() {
    std::lock_guard<std::mutex> g(recorded().lock);
    return recorded().calls;
}

inline AlarmActions recording_actions() {
    return AlarmActions{
        .beep = [] { record("beep"); },
        .add_row = [](const Alarm* a, int32_t) { record(std::string("row ") + a->notify); },
        .play_sound = [](const char* name) { record(std::string("sound ") + name); },
        .start_command = [](const char* command) { record(std::string("command ") + command); },
    };
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class AlarmTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (protocol_root == nullptr) {
            ASSERT_NE(pdl_parse_buffer(kProtocols, std::strlen(kProtocols), "test.pdl"), nullptr);
        }
        ASSERT_TRUE(pd_install());
        settings_set_defaults(&g_settings);
        testing_support::reset_model();
        hostc_init();
        subsystems_install_resolver();
        alarm_init();
        subsystems_install_alarms();
        network = net_create("test network");
        net_set_current(network);
        alarm_actions = recording_actions();
        {
            std::lock_guard<std::mutex> g(recorded().lock);
            recorded().calls.clear();
            recorded().boxes.clear();
        }
        ui_set_message_box([](const char* title, const char* text, MessageIcon) {
            std::lock_guard<std::mutex> g(recorded().lock);
            recorded().boxes.push_back(std::string(title) + "|" + text);
        });
        dir = testing_support::make_temp_dir();
        // Counters left by earlier tests.
        for (const char* name : {"ROOT", "ETHER", "ARP", "IP"}) {
            pd_stat_reset(symbol_lookup(name)->node->counters);
        }
    }
    void TearDown() override {
        alarm_stop();
        ui_set_message_box(nullptr);
        alarm_actions = alarm_default_actions();
    }

    // Reads text as the alarm file; the alarm list.
    List* parse(const std::string& text) {
        std::string path = dir + "/alarm.adl";
        write_file(path, text);
        return adl_parse(path.c_str());
    }

    Alarm* nth(int32_t i) {
        ListElement* e = alarm_list()->head;
        while (i-- > 0 && e != nullptr) {
            e = e->next;
        }
        return e ? static_cast<Alarm*>(e->data) : nullptr;
    }

    // The writer's text of the whole alarm list.
    std::string dumped() {
        std::string path = dir + "/out.adl";
        EXPECT_EQ(alarm_dump(path.c_str(), alarm_list()), 1);
        return testing_support::read_file(path);
    }

    // One frame from src to dst at time sec.usec, counted and ranked like a captured one.
    void frame(const char* src, const char* dst, uint32_t length, int32_t sec, int32_t usec = 0,
               uint16_t ethertype = 0x0800) {
        testing_support::feed(network, testing_support::ether_frame(src, dst, length, ethertype),
                              sec, usec);
    }

    // The end of a capture cycle as the capture thread runs it: load, passes, ageing.
    void cycle() {
        network->load = netif_load(network->frames_second, network->bytes_second);
        alarm_bind_pass(network);
        alarm_eval_pass(network);
        net_update_cycle(network);
    }

    // Runs one cycle and handles what it fired; the number of firings.
    int32_t fired_in_cycle() {
        cycle();
        return alarm_drain();
    }

    Network* network = nullptr;
    std::string dir;
};

} // namespace alarm_testing
