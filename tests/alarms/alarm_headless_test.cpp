// The headless run with an alarm file: firings on standard output, the file written back.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <pcap/pcap.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// Deliveries of 255 frames (the fast replay's batches) that hold at least one ARP frame.
int64_t batches_with_arp(const std::string& path) {
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* p = pcap_open_offline(path.c_str(), error);
    if (p == nullptr) {
        ADD_FAILURE() << error;
        return -1;
    }
    int64_t batches = 0;
    int64_t in_batch = 0;
    bool arp = false;
    pcap_pkthdr* header;
    const u_char* data;
    while (pcap_next_ex(p, &header, &data) == 1) {
        if (header->caplen >= 14 && data[12] == 0x08 && data[13] == 0x06) {
            arp = true;
        }
        if (++in_batch == 255) {
            batches += arp;
            in_batch = 0;
            arp = false;
        }
    }
    batches += arp;
    pcap_close(p);
    return batches;
}

// One frame of a capture as the occurrence rules see it.
struct Seen {
    int64_t us;
    std::string source, destination; // "08:00:2B:1C:0A:FF"
};

std::string address_text(const u_char* bytes) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5]);
    return text;
}

// The capture's frames in the fast replay's deliveries of 255.
std::vector<std::vector<Seen>> deliveries(const std::string& path) {
    std::vector<std::vector<Seen>> out;
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* p = pcap_open_offline(path.c_str(), error);
    if (p == nullptr) {
        ADD_FAILURE() << error;
        return out;
    }
    pcap_pkthdr* header;
    const u_char* data;
    while (pcap_next_ex(p, &header, &data) == 1) {
        if (header->caplen < 12) {
            continue;
        }
        if (out.empty() || out.back().size() == 255) {
            out.emplace_back();
        }
        out.back().push_back(
            Seen{static_cast<int64_t>(header->ts.tv_sec) * 1000000 + header->ts.tv_usec,
                 address_text(data + 6), address_text(data)});
    }
    pcap_close(p);
    return out;
}

using LinkKey = std::pair<std::string, std::string>;

// Occurrence firings counted from the capture alone, one capture cycle per delivery: a host
// fires in each cycle whose delivery names it; a link fires in a cycle whose delivery crosses
// it, or when it was younger than the link timeout as the previous cycle ended.
struct OccurrenceCounts {
    std::map<std::string, int64_t> hosts;
    std::map<LinkKey, int64_t> links;
    std::map<LinkKey, int64_t> last_seen;
    int64_t end_us = 0;
};

OccurrenceCounts count_occurrences(const std::vector<std::vector<Seen>>& cycles,
                                   int64_t link_timeout_us) {
    OccurrenceCounts c;
    bool first = true;
    int64_t previous_end = 0;
    for (const std::vector<Seen>& delivery : cycles) {
        std::set<std::string> named;
        std::set<LinkKey> crossed;
        for (const Seen& f : delivery) {
            named.insert(f.source);
            named.insert(f.destination);
            crossed.insert({f.source, f.destination});
        }
        for (const std::string& h : named) {
            c.hosts[h]++;
        }
        for (const auto& [link, seen] : c.last_seen) {
            if (crossed.count(link) == 0 && !first &&
                std::max<int64_t>(0, previous_end - seen) < link_timeout_us) {
                c.links[link]++;
            }
        }
        for (const LinkKey& link : crossed) {
            c.links[link]++;
        }
        for (const Seen& f : delivery) {
            c.last_seen[{f.source, f.destination}] = f.us;
        }
        previous_end = delivery.back().us;
        first = false;
    }
    c.end_us = previous_end;
    return c;
}

} // namespace

TEST(alarm_headless, host_and_link_occurrence_alarms_fire_once_per_cycle_the_rules_name) {
    if (shared_dir().empty()) {
        GTEST_SKIP() << "no shared captures";
    }
    const std::string capture = shared_dir() + "/pcaps/lan-12.pcap";
    const std::vector<std::vector<Seen>> cycles = deliveries(capture);
    ASSERT_GT(cycles.size(), 10u);
    const int64_t link_timeout_us = 5 * 1000000; // the default "link timeout"
    const OccurrenceCounts counts = count_occurrences(cycles, link_timeout_us);

    // A station named in one delivery only, the busiest one not named in every delivery, and
    // the busiest link that was quiet for longer than the timeout at the end (the empty cycles
    // after the last delivery add no firing to it then).
    std::string rare, busy;
    for (const auto& [host, n] : counts.hosts) {
        if (n == 1 && rare.empty()) {
            rare = host;
        }
        if (n < static_cast<int64_t>(cycles.size()) &&
            (busy.empty() || n > counts.hosts.at(busy))) {
            busy = host;
        }
    }
    LinkKey link;
    for (const auto& [key, n] : counts.links) {
        if (counts.end_us - counts.last_seen.at(key) > link_timeout_us + 1000000 &&
            (link.first.empty() || n > counts.links.at(link))) {
            link = key;
        }
    }
    ASSERT_FALSE(rare.empty());
    ASSERT_FALSE(busy.empty());
    ASSERT_FALSE(link.first.empty());
    const int64_t link_expected = counts.links.at(link);
    // Far from every cycle: a flag left standing would fire in every one.
    ASSERT_LT(counts.hosts.at(busy) + 1, static_cast<int64_t>(cycles.size()));
    ASSERT_LT(link_expected + 5, static_cast<int64_t>(cycles.size()));

    std::string dir = make_run_dir_copy();
    std::ofstream(dir + "/alarm.adl")
        << "Occurrence host " << rare << " \"rare\" ON\n"
        << "Occurrence host " << busy << " \"busy\" ON\n"
        << "Occurrence link " << link.first << " " << link.second << " \"link\" ON\n";
    // Named in the ethers file, the stations are known before the first frame arrives.
    std::ofstream(dir + "/ethers", std::ios::app) << rare << " rare-station\n"
                                                  << busy << " busy-station\n"
                                                  << link.first << " link-source\n"
                                                  << link.second << " link-destination\n";
    // Headless, the map is never drawn; with a snapshot it is drawn at the throttled pace.
    for (const std::string extra : {"", " --snapshot map.png"}) {
        SCOPED_TRACE(extra.empty() ? "map not drawn" : "map drawn");
        int status = 0;
        const std::string out = run_command("cd '" + dir + "' && '" + binary_path() +
                                                "' --settings settings.ini --no-gui --read '" +
                                                capture + "' --fast" + extra + " 2>/dev/null",
                                            &status);
        ASSERT_EQ(status, 0);
        std::map<std::string, int64_t> fired;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            fired[line.substr(line.find('\t') + 1)]++;
        }
        EXPECT_EQ(fired["rare"], 1);
        EXPECT_EQ(fired["busy"], counts.hosts.at(busy));
        EXPECT_EQ(fired["link"], link_expected);
    }
}

TEST(alarm_headless, arp_occurrence_alarm_fires_once_for_every_delivery_holding_arp) {
    if (shared_dir().empty()) {
        GTEST_SKIP() << "no shared captures";
    }
    const std::string capture = shared_dir() + "/pcaps/lan-12.pcap";
    const int64_t expected = batches_with_arp(capture);
    ASSERT_GT(expected, 0);

    std::string dir = make_run_dir_copy();
    std::ofstream(dir + "/alarm.adl") << "/* watch ARP */\n"
                                         "Occurrence protocol ARP \"ARP seen\" ON\n"
                                         "Occurrence protocol ARP \"shadowed\" ON\n"
                                         "Threshold network high 99 bandwidth \"full\" OFF\n";
    int status = 0;
    std::string out = run_command("cd '" + dir + "' && '" + binary_path() +
                                      "' --settings settings.ini --no-gui --read '" + capture +
                                      "' --fast 2>/dev/null",
                                  &status);
    ASSERT_EQ(status, 0);

    std::istringstream lines(out);
    std::string line;
    int64_t firings = 0;
    while (std::getline(lines, line)) {
        // "Tue Mar 04 09:15:07 1997<TAB>ARP seen"
        ASSERT_EQ(line.size(), 24u + 1 + 8) << line;
        EXPECT_EQ(line.substr(24), "\tARP seen");
        ++firings;
    }
    EXPECT_EQ(firings, expected);
    // The exit sequence writes the list back in the writer's form.
    EXPECT_EQ(testing_support::read_file(dir + "/alarm.adl"),
              "Occurrence protocol ARP \"ARP seen\" ON \n"
              "Occurrence protocol ARP \"shadowed\" ON \n"
              "Threshold network high 99 bandwidth \"full\" OFF \n");
}
