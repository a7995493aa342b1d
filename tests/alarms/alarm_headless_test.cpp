// The headless run with an alarm file: firings on standard output, the file written back.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <pcap/pcap.h>

#include <fstream>
#include <sstream>
#include <string>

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

} // namespace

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
