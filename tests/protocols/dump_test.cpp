// The headless run: the protocol table of --dump protocols, and start-up without a tree.
#include "pdl_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <pcap/pcap.h>

#include <cstdio>
#include <functional>
#include <sstream>

using namespace pdl_testing;
using testing_support::run_command;

namespace {

// Writes frames (each captured whole, wire length 100) to a pcap file.
void write_capture(const std::string& path, const std::vector<std::vector<uint8_t>>& frames) {
    // The fixed wire length of 100 makes every byte figure in the tables 100 times the frame
    // figure, however many bytes the frames really hold.
    testing_support::write_capture(path, static_cast<int>(frames.size()), [&](int i) {
        return testing_support::CaptureFrame{frames[i], 1000, (i + 1) * 1000, 100};
    });
}

// An empty line inside the text is kept as an empty string, which is how the gap between two
// tables can be compared. The newline at the very end adds no further row.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) {
        out.push_back(l);
    }
    return out;
}

} // namespace

// Two TCP frames, to and from port 80, and one ARP frame share the same addresses, so the link
// table has a single row with 3 frames and 300 bytes.
TEST(protocol_dump, protocols_lists_every_tree_node_depth_first_after_hosts_and_links) {
    std::string dir = testing_support::make_temp_dir();
    std::string capture = dir + "/three.pcap";
    write_capture(capture, {ip_frame(6, 40000, 80), ip_frame(6, 80, 40000), ether_frame(0x0806)});
    int status = -1;
    std::string out =
        run_command(testing_support::trivalon_command(
                        "--read '" + capture + "' --no-gui --fast --dump protocols --dump links"),
                    &status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> rows = lines(out);

    // The expected table from the same file, walked depth first.
    pdl_release();
    // The rows are built from the parsed tree, so the names, descriptions and order need not be
    // repeated here. A protocol added to the file is expected with 0 frames unless the list below
    // names it.
    ASSERT_NE(pdl_parse((testing_support::private_run_dir() + "/protocol.pdl").c_str()), nullptr);
    std::vector<std::string> expected = {"Source,Destination,Frames,Bytes",
                                         "10:11:12:13:14:15,02:02:02:02:02:02,3,300", "",
                                         "Protocol,Description,Frames,Bytes"};
    // Siblings are followed in the loop and children by recursion, so a node's row comes before
    // those of its children, and these before its next sibling. The lambda calls itself, which is
    // why it is held in a std::function.
    std::function<void(const ProtocolNode*)> walk = [&](const ProtocolNode* n) {
        for (; n != nullptr; n = n->next) {
            std::string name = n->name;
            // All three frames pass ROOT and ETHER; the two TCP frames go on through IP and TCP to
            // WEB, and the third ends in OTHER_ARP below ARP.
            int frames = name == "ROOT" || name == "ETHER"                ? 3
                         : name == "IP" || name == "TCP" || name == "WEB" ? 2
                         : name == "ARP" || name == "OTHER_ARP"           ? 1
                                                                          : 0;
            std::string description = n->description;
            // A comma inside a description would split the CSV column, so such a field is expected
            // in quotes.
            if (description.find(',') != std::string::npos) {
                description = "\"" + description + "\"";
            }
            expected.push_back(name + "," + description + "," + std::to_string(frames) + "," +
                               std::to_string(frames * 100));
            walk(n->child);
        }
    };
    walk(protocol_root);
    EXPECT_EQ(rows, expected);
}

TEST(protocol_dump, start_up_ends_without_a_protocol_tree) {
    // The tree file is removed and overwritten below, so this works on a copy of the run
    // directory.
    std::string dir = testing_support::make_run_dir_copy();
    std::remove((dir + "/protocol.pdl").c_str());
    std::string capture = dir + "/one.pcap";
    write_capture(capture, {ether_frame(0x0800)});
    // The run starts inside the copy because the tree is looked up as ./protocol.pdl, relative to
    // the current directory.
    const std::string run = "cd '" + dir + "' && '" + testing_support::binary_path() +
                            "' --settings settings.ini --read one.pcap --no-gui --fast";
    // Starts at 0, so the 255 expected below can only come from the run itself.
    int status = 0;
    std::string out = run_command(run + " 2>/dev/null", &status);
    EXPECT_EQ(status, 255);
    // stderr is discarded in this run, so both messages have to arrive on stdout.
    EXPECT_EQ(out, "pdl_parse: Warning - ./protocol.pdl not found\nrarad: invalid pdl file \n");

    FILE* bad = std::fopen((dir + "/protocol.pdl").c_str(), "w");
    // This time the file exists but names ROOT as the target of a test, which the parser rejects
    // with file and line. Start-up ends with the same last message and status as without a file.
    std::fputs("protocol ROOT : 0 \"All\" 0 { byte : 0 ROOT }\n", bad);
    std::fclose(bad);
    out = run_command(run + " 2>&1", &status);
    EXPECT_EQ(status, 255);
    EXPECT_EQ(out, "pdl_parse: ERROR - ./protocol.pdl:1: ROOT cannot be the target of a test\n"
                   "rarad: invalid pdl file \n");
}

TEST(protocol_dump, capture_counts_every_frame_once_and_a_file_drops_none) {
    std::string dir = testing_support::make_temp_dir();
    std::string capture = dir + "/three.pcap";
    write_capture(capture, {ip_frame(6, 40000, 80), ip_frame(6, 80, 40000), ether_frame(0x0806)});
    int status = -1;
    std::string out =
        run_command(testing_support::trivalon_command(
                        "--read '" + capture + "' --no-gui --fast --dump capture --dump links"),
                    &status);
    EXPECT_EQ(status, 0);
    const std::vector<std::string> rows = lines(out);
    // Five rows are the link header, one link, the blank line, the capture header and the capture
    // row. The size is asserted first because rows 3 and 4 are read next.
    ASSERT_EQ(rows.size(), 5u) << out;
    EXPECT_EQ(rows[3], "Adapter,Frames,Dropped"); // after links, whatever the order asked
    EXPECT_EQ(rows[4], capture + ",3,0");         // the network is named after the file
}
