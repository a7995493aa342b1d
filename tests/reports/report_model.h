// A small traffic model for the report generators: a fixed protocol tree and frames fed
// through the capture callback with a chosen protocol path.
#pragma once

#include "alarms/alarm.h"
#include "core/hutil.h"
#include "model/frame.h"
#include "protocols/pd.h"
#include "support/test_support.h"

#include <cstring>
#include <initializer_list>

#include <gtest/gtest.h>

namespace report_testing {

inline ProtocolNode make_protocol(const char* name, const char* description) {
    ProtocolNode p{};
    std::strncpy(p.name, name, PROTOCOL_NAME_SIZE - 1);
    std::strncpy(p.description, description, PROTOCOL_DESCRIPTION_SIZE - 1);
    return p;
}

// ROOT with IP (TCP, UDP) and ARP below it; only the descriptions matter to the reports.
struct Protocols {
    ProtocolNode root = make_protocol("ROOT", "Root");
    ProtocolNode ip = make_protocol("IP", "Internet Protocol");
    ProtocolNode tcp = make_protocol("TCP", "Transmission Control");
    ProtocolNode udp = make_protocol("UDP", "UDP");
    ProtocolNode arp = make_protocol("ARP", "ARP");
};

// The path the next fed frame is classified into (null-terminated).
inline const ProtocolNode* next_path[PROTOCOL_PATH_MAX + 1];
inline const ProtocolNode* const* classify_next(const uint8_t*, uint32_t, uint32_t) {
    return next_path;
}

class ReportModel {
public:
    ReportModel() {
        testing_support::reset_model();
        network = net_create("test");
        net_set_current(network);
        frame_classifier = classify_next;
    }
    ~ReportModel() { frame_classifier = nullptr; }

    // count frames of length bytes from src to dst along path.
    void send(const char* src, const char* dst, uint32_t length,
              std::initializer_list<const ProtocolNode*> path, int count = 1) {
        int i = 0;
        for (const ProtocolNode* p : path) {
            next_path[i++] = p;
        }
        next_path[i] = nullptr;
        for (int k = 0; k < count; ++k) {
            testing_support::feed(network, testing_support::ether_frame(src, dst, length), 100,
                                  usec_++);
        }
    }

    // Gives the station a name, as the resolver does.
    void name(const char* address, const char* text) {
        NetAddr a = testing_support::ether(address);
        Node* node = node_find(network, &a);
        ASSERT_NE(node, nullptr);
        std::lock_guard<std::mutex> g(model_lock());
        std::strncpy(node->name_text, text, NODE_TEXT_MAX - 1);
        node->name = node->name_text;
    }

    Network* network;
    Protocols p;

private:
    int32_t usec_ = 0;
};

// An alarm of kind with its notify string, fired at times.
inline Alarm* make_alarm(int32_t kind, const char* notify, std::initializer_list<int32_t> times) {
    Alarm* a = alarm_new();
    a->kind = kind;
    a->notify = hutil_strdup(notify);
    for (int32_t t : times) {
        list_append(a->activations, new Activation{a, t});
    }
    return a;
}

} // namespace report_testing
