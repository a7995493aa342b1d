// The metrics exposition: its families and figures, label escaping, the bounded station series,
// the endpoint address, and the capture filter at start-up.
#include "app/metrics.h"
#include "model/capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

using namespace testing_support;

namespace {
int count_lines_starting(const std::string& text, const std::string& prefix) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        n += line.rfind(prefix, 0) == 0;
    }
    return n;
}
} // namespace

TEST(metrics, label_values_are_escaped) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\dir", "C:\\\\dir"},
        {"two\nlines", "two\\nlines"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(metrics_escape_label(c.in), c.out) << c.in;
    }
}

TEST(metrics, the_exposition_counts_the_segment_and_its_stations) {
    reset_model();
    Network* net = net_create("test");
    net_set_current(net);
    const auto a_to_b = ether_frame("02:00:00:00:00:01", "02:00:00:00:00:02", 100);
    const auto b_to_a = ether_frame("02:00:00:00:00:02", "02:00:00:00:00:01", 60);
    for (int i = 0; i < 3; ++i) {
        feed(net, a_to_b, 1000, i);
    }
    feed(net, b_to_a, 1000, 10);
    // A name with every character the format escapes.
    const NetAddr address = ether("02:00:00:00:00:01");
    Node* a = static_cast<Node*>(hashtable_get(net->nodes, &address));
    ASSERT_NE(a, nullptr);
    std::strcpy(a->name_text, "say \"hi\"\\\n");

    const std::string text = metrics_render(net, nullptr, 100);
    EXPECT_NE(text.find("# TYPE trivalon_segment_frames_total counter\n"
                        "trivalon_segment_frames_total 4\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\ntrivalon_segment_bytes_total 360\n"), std::string::npos);
    EXPECT_NE(text.find("\ntrivalon_stations 2\n"), std::string::npos);
    EXPECT_NE(text.find("\ntrivalon_links 2\n"), std::string::npos);
    EXPECT_NE(text.find("trivalon_station_sent_frames_total{mac=\"02:00:00:00:00:01\","
                        "name=\"say \\\"hi\\\"\\\\\\n\",vendor=\"\"} 3\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("trivalon_station_sent_bytes_total{mac=\"02:00:00:00:00:02\",name=\"\","
                        "vendor=\"\"} 60\n"),
              std::string::npos);
    // Every family has its help and type lines.
    EXPECT_EQ(count_lines_starting(text, "# HELP "), count_lines_starting(text, "# TYPE "));
}

TEST(metrics, station_series_stay_at_the_limit_busiest_first) {
    reset_model();
    Network* net = net_create("many");
    for (int i = 0; i < 5000; ++i) {
        char src[32];
        std::snprintf(src, sizeof src, "02:00:00:00:%02x:%02x", i / 256, i % 256);
        // Station i sends 60 + i % 1000 bytes, five stations each figure: the 100 busiest are
        // those with i % 1000 >= 980, sending 1040 to 1059 bytes.
        feed(net, ether_frame(src, "02:ff:ff:ff:ff:ff", 60 + static_cast<uint32_t>(i % 1000)), 1000,
             i);
    }
    const std::string text = metrics_render(net, nullptr, 100);
    EXPECT_EQ(count_lines_starting(text, "trivalon_station_sent_frames_total{"), 100);
    EXPECT_EQ(count_lines_starting(text, "trivalon_station_sent_bytes_total{"), 100);
    auto bytes_rows = [&](int bytes) {
        int n = 0;
        for (size_t at = 0;
             (at = text.find("} " + std::to_string(bytes) + "\n", at)) != std::string::npos; ++at) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(bytes_rows(1059), 5);
    EXPECT_EQ(bytes_rows(1040), 5);
    EXPECT_EQ(bytes_rows(1039), 0); // below the cut
    EXPECT_NE(text.find("\ntrivalon_stations 5001\n"), std::string::npos);
}

TEST(metrics, the_endpoint_address_is_port_or_address_and_port) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int32_t port;
    } cases[] = {
        {"9187", true, "127.0.0.1", 9187},
        {"0.0.0.0:9187", true, "0.0.0.0", 9187},
        {"[::1]:9187", true, "::1", 9187},
        {"localhost:0", true, "localhost", 0},
        {"", false, "", 0},
        {"70000", false, "", 0},
        {"host:", false, "", 0},
        {":80", false, "", 0},
        {"[::1]9187", false, "", 0},
        {"port", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host, error;
        int32_t port = -1;
        EXPECT_EQ(metrics_parse_address(c.text, &host, &port, &error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
}

TEST(metrics, the_server_serves_the_exposition_on_loopback) {
    reset_model();
    net_set_current(net_create("served"));
    std::string error;
    auto server = metrics_start("127.0.0.1", 0, 10, &error);
    ASSERT_NE(server, nullptr) << error;
    int status = 0;
    const std::string body = run_command(
        "curl -s -D - http://127.0.0.1:" + std::to_string(server->port()) + "/metrics", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(body.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << body;
    EXPECT_NE(body.find("trivalon_segment_frames_total 0\n"), std::string::npos) << body;
    // A second server cannot take the same port.
    EXPECT_EQ(metrics_start("127.0.0.1", server->port(), 10, &error), nullptr);
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:"), std::string::npos) << error;
}

TEST(capture_filter, an_invalid_expression_is_refused_with_the_reason) {
    std::string error;
    EXPECT_TRUE(capture_filter_valid("arp or (tcp port 80)", &error)) << error;
    EXPECT_FALSE(capture_filter_valid("arp and", &error));
    EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
    // The program refuses to start with it, naming the expression.
    int status = 0;
    const std::string out = run_command(
        trivalon_command("--no-gui --read /dev/null --filter 'tcp port x' 2>&1"), &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("Invalid capture filter \"tcp port x\": "), std::string::npos) << out;
}

TEST(capture_filter, only_frames_passing_the_filter_are_counted) {
    const std::string capture = shared_dir() + "/pcaps/lan-12.pcap";
    if (shared_dir().empty() || read_file(capture).empty()) {
        GTEST_SKIP() << "no shared capture " << capture;
    }
    int status = 0;
    const std::string tshark =
        run_command("tshark -r '" + capture + "' -Y arp 2>/dev/null | wc -l", &status);
    ASSERT_EQ(status, 0);
    const std::string hosts = run_command(
        trivalon_command("--no-gui --fast --read '" + capture + "' --filter arp --dump hosts"),
        &status);
    ASSERT_EQ(status, 0) << hosts;
    // Frames sent, summed over the stations: the second field from the right of each row.
    uint64_t frames = 0;
    std::istringstream in(hosts);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const size_t last = line.rfind(',');
        const size_t before = line.rfind(',', last - 1);
        frames += std::stoull(line.substr(before + 1, last - before - 1));
    }
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(frames, std::stoull(tshark));
}
