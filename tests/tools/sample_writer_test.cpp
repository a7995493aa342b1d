// The sample-segment writer: frame counts, header consistency, determinism, and tshark's verdict.
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

using testing_support::make_temp_dir;
using testing_support::run_command;

// The frame count and duration are repeated as numbers in the checks below (6000 frames, under 10
// seconds); change them together.
constexpr const char* SMALL = "--stations 12 --frames 6000 --duration 10";

// Owns copies of header and bytes, because libpcap's own buffers last only until the next packet
// is read.
struct Record {
    pcap_pkthdr header;
    std::vector<uint8_t> bytes;
};

struct Capture {
    int datalink = -1;
    int snaplen = -1;
    std::vector<Record> frames;
};

// Returns the exit status and drops the output. The arguments reach the shell unquoted, so path
// must not contain spaces.
int write_sample(const std::string& args, const std::string& path) {
    int status = -1;
    run_command(std::string(SAMPLE_WRITER) + " " + args + " --out " + path + " 2>&1", &status);
    return status;
}

Capture read_capture(const std::string& path) {
    Capture c;
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    pcap_t* p = pcap_open_offline(path.c_str(), errbuf);
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and an empty Capture returned, whose -1 fields fail the caller's checks.
    EXPECT_NE(p, nullptr) << path << ": " << errbuf;
    if (p == nullptr) {
        return c;
    }
    c.datalink = pcap_datalink(p);
    c.snaplen = pcap_snapshot(p);
    pcap_pkthdr* h = nullptr;
    const u_char* data = nullptr;
    // The loop ends at the end of the file and also at a read error, so a damaged file shows up as
    // too few frames.
    while (pcap_next_ex(p, &h, &data) == 1) {
        c.frames.push_back(Record{*h, std::vector<uint8_t>(data, data + h->caplen)});
    }
    pcap_close(p);
    return c;
}

// A file that cannot be opened gives an empty string, so two missing files would compare equal;
// callers check a size or a status first.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a big-endian number, 08 00 giving 0x0800. Past the end it gives 0 instead of reading
// outside the vector.
uint16_t be16(const std::vector<uint8_t>& b, size_t at) {
    return at + 1 < b.size() ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}

// Needs six readable bytes at m. Upper case matters, since the result is compared as text with the
// group addresses and the station list.
std::string mac_text(const uint8_t* m) {
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return buf;
}

class sample_writer : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its directory.
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    std::string dir_;
};

TEST_F(sample_writer, writes_the_requested_frames_with_consistent_headers) {
    const std::string file = path("a.pcap");
    ASSERT_EQ(write_sample(std::string(SMALL) + " --seed 7", file), 0);
    const Capture c = read_capture(file);
    EXPECT_EQ(c.datalink, DLT_EN10MB);
    EXPECT_EQ(c.snaplen, 1514);
    ASSERT_EQ(c.frames.size(), 6000u);

    std::set<uint16_t> ethertypes;
    std::set<uint8_t> ip_protocols;
    std::set<std::string> sources;
    std::set<std::string> destinations;
    bool has_802_3 = false;
    // Starting from the first frame's own time lets that frame pass the order check; equal times
    // are allowed.
    timeval previous = c.frames.front().header.ts;
    const time_t first_second = previous.tv_sec;
    for (size_t i = 0; i < c.frames.size(); ++i) {
        const Record& r = c.frames[i];
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        ASSERT_GE(r.header.len, 60u);
        ASSERT_LE(r.header.len, 1514u);
        ASSERT_EQ(r.header.caplen, r.header.len);
        ASSERT_FALSE(timercmp(&r.header.ts, &previous, <));
        previous = r.header.ts;
        destinations.insert(mac_text(r.bytes.data()));
        sources.insert(mac_text(r.bytes.data() + 6));

        const uint16_t type = be16(r.bytes, 12);
        const uint32_t len = r.header.len;
        // Values up to 1500 in this field are an 802.3 length, larger ones here an EtherType.
        // Length frames have no IP header to check.
        if (type <= 1500) {
            has_802_3 = true;
            ASSERT_LE(type + 14u, len); // the 802.3 length covers the LLC part only
            continue;
        }
        ethertypes.insert(type);
        uint32_t ip_end = 0;
        uint32_t l4 = 0;
        uint8_t protocol = 0;
        if (type == 0x0800) {
            // 0x45 is version 4 with a header of five 32-bit words, 20 bytes. That fixes the start
            // of the next layer at 14 + 20 = 34.
            ASSERT_EQ(r.bytes[14], 0x45);
            // The IPv4 total length includes its own header, so it is counted from byte 14.
            ip_end = 14u + be16(r.bytes, 16);
            protocol = r.bytes[23];
            l4 = 34;
        } else if (type == 0x86DD) {
            // The IPv6 payload length leaves out the fixed 40-byte header, so it is counted from
            // 14 + 40 = 54.
            ip_end = 54u + be16(r.bytes, 18);
            protocol = r.bytes[20];
            l4 = 54;
        } else {
            continue;
        }
        // The IP length covers the frame exactly, except for the padding of short frames.
        if (len > 60) {
            ASSERT_EQ(ip_end, len);
        } else {
            // A 40-byte IPv4 packet ends at byte 54, for example, and six bytes of padding fill
            // the frame to 60.
            ASSERT_LE(ip_end, 60u);
        }
        ip_protocols.insert(protocol);
        if (protocol == 17) {
            // The UDP length covers its header and data, hence everything from l4 to the end of
            // the IP packet.
            ASSERT_EQ(be16(r.bytes, l4 + 4), ip_end - l4);
        }
        if (protocol == 6) {
            // The upper four bits give the TCP header length in 32-bit words: 0x50 means 5 words,
            // 20 bytes, the smallest allowed.
            const uint32_t header = (r.bytes[l4 + 12] >> 4) * 4u;
            ASSERT_GE(header, 20u);
            ASSERT_LE(l4 + header, ip_end);
        }
    }
    // previous now holds the time of the last frame. Only whole seconds are compared.
    EXPECT_LT(previous.tv_sec - first_second, 10);
    // Equal sets work both ways: a type that is missing fails, and so does one that is not
    // expected.
    EXPECT_EQ(ethertypes, (std::set<uint16_t>{0x0800, 0x0806, 0x86DD}));
    EXPECT_TRUE(has_802_3);
    EXPECT_EQ(ip_protocols, (std::set<uint8_t>{1, 6, 17, 58}));
    for (const char* group :
         {"FF:FF:FF:FF:FF:FF", "01:00:5E:00:00:FB", "01:00:5E:7F:FF:FA", "01:80:C2:00:00:00"}) {
        EXPECT_TRUE(destinations.count(group)) << group;
    }

    // Every listed station sends.
    int status = -1;
    // The list is asked for without the seed used above, so the check also needs station addresses
    // that do not depend on the seed.
    std::istringstream list(
        run_command(std::string(SAMPLE_WRITER) + " --stations 12 --list", &status));
    ASSERT_EQ(status, 0);
    std::string line;
    int stations = 0;
    while (std::getline(list, line)) {
        ++stations;
        // The first 17 characters of a list line are the address, six pairs of digits and five
        // colons.
        EXPECT_TRUE(sources.count(line.substr(0, 17))) << line;
    }
    EXPECT_EQ(stations, 12);
}

TEST_F(sample_writer, two_hundred_thousand_stations_have_distinct_addresses) {
    int status = -1;
    std::istringstream list(
        run_command(std::string(SAMPLE_WRITER) + " --stations 200000 --list", &status));
    ASSERT_EQ(status, 0);
    std::set<std::string> macs, ips;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string mac, role, ip;
        // The fields are separated by white space; role is read only to get past it.
        fields >> mac >> role >> ip;
        macs.insert(mac);
        ips.insert(ip);
    }
    // Sets drop duplicates, so a size equal to the station count proves that no address occurs
    // twice. One /16 has 65536 addresses, and 200000 stations need more than three of them.
    EXPECT_EQ(macs.size(), 200000u);
    EXPECT_EQ(ips.size(), 200000u); // past one /16 the addresses go on in the next
}

TEST_F(sample_writer, same_seed_gives_identical_bytes_and_another_seed_differs) {
    ASSERT_EQ(write_sample(std::string(SMALL) + " --seed 3", path("a.pcap")), 0);
    ASSERT_EQ(write_sample(std::string(SMALL) + " --seed 3", path("b.pcap")), 0);
    ASSERT_EQ(write_sample(std::string(SMALL) + " --seed 4", path("c.pcap")), 0);
    const std::string a = file_bytes(path("a.pcap"));
    // A frame takes at least 60 bytes plus a 16-byte record header, 76 in all. This check keeps
    // the comparison below from passing on empty files.
    EXPECT_GT(a.size(), 6000u * 76);
    EXPECT_EQ(a, file_bytes(path("b.pcap")));
    EXPECT_NE(a, file_bytes(path("c.pcap")));
}

TEST_F(sample_writer, short_snapshot_stores_frame_starts_with_their_wire_lengths) {
    // The same seed for both files makes frame i the same frame in each; only the snapshot length
    // differs.
    ASSERT_EQ(write_sample(std::string(SMALL) + " --seed 5", path("full.pcap")), 0);
    ASSERT_EQ(write_sample(std::string(SMALL) + " --seed 5 --snaplen 128", path("cut.pcap")), 0);
    const Capture full = read_capture(path("full.pcap"));
    const Capture cut = read_capture(path("cut.pcap"));
    EXPECT_EQ(cut.snaplen, 128);
    ASSERT_EQ(full.frames.size(), cut.frames.size());
    size_t truncated = 0;
    for (size_t i = 0; i < full.frames.size(); ++i) {
        const Record& f = full.frames[i];
        const Record& c = cut.frames[i];
        ASSERT_EQ(c.header.len, f.header.len) << "frame " << i + 1;
        ASSERT_EQ(c.header.caplen, std::min(f.header.len, 128u)) << "frame " << i + 1;
        // Same addresses, types and IP headers; only checksums of cut frames are left out.
        ASSERT_TRUE(std::equal(c.bytes.begin(), c.bytes.begin() + 14, f.bytes.begin()));
        truncated += c.header.caplen < c.header.len;
    }
    // Makes sure that enough frames were longer than 128 bytes for the loop to have tested cutting
    // at all.
    EXPECT_GT(truncated, 100u);
}

TEST_F(sample_writer, tshark_dissects_every_frame_without_errors) {
    const std::string file = path("a.pcap");
    ASSERT_EQ(write_sample(std::string(SMALL) + " --seed 11", file), 0);
    int status = -1;
    const std::string phs =
        run_command("tshark -n -r " + file + " -q -z io,phs 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << phs;
    // The space after 6000 keeps a larger number such as 60000 from matching. The gap before
    // "frames" follows tshark's column layout.
    EXPECT_NE(phs.find("eth                                      frames:6000 "), std::string::npos)
        << phs;
    EXPECT_EQ(phs.find("malformed"), std::string::npos) << phs;
    for (const char* protocol :
         {"arp", "stp", "dns", "dhcp", "ntp", "snmp", "syslog", "mdns", "ssdp", "nbns", "browser",
          "icmp", "icmpv6", "tls", "smb2", "ssh", "pgsql", "http", "smtp"}) {
        // The spaces around the name keep icmp from being found in icmpv6. They work because
        // tshark indents the protocols below eth.
        EXPECT_NE(phs.find(std::string(" ") + protocol + " "), std::string::npos)
            << protocol << "\n"
            << phs;
    }
    // Nothing tshark's experts rate as an error (bad lengths, bad checksums of whole frames).
    const std::string errors = run_command(
        "tshark -n -r " + file + " -Y '_ws.expert.severity == error' 2>/dev/null", &status);
    // An empty result means no errors only if tshark itself succeeded, as its error output is
    // thrown away.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(errors, "");
}

TEST_F(sample_writer, names_file_matches_the_bundled_sample_stations) {
    int status = -1;
    const std::string expected =
        run_command(std::string(SAMPLE_WRITER) + " --stations 40 --ethers", &status);
    ASSERT_EQ(status, 0);
    // Compared byte for byte, so a change to the writer's names or addresses needs data/ethers
    // written again with the same options.
    EXPECT_EQ(file_bytes(std::string(TRIVALON_SOURCE_DIR) + "/data/ethers"), expected);
}

TEST_F(sample_writer, bad_arguments_fail_with_a_message_naming_the_problem) {
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    // Wrong arguments exit with 2, a file that cannot be written with 1. The cases about other
    // options carry an --out where they can, so that the missing file name is not the first thing
    // reported.
    const Case cases[] = {
        {"--stations 1 --out /tmp/x.pcap", 2, "--stations: '1' is not a number from 2"},
        {"--frames ten --out /tmp/x.pcap", 2, "--frames: 'ten' is not a number"},
        {"--snaplen 40 --out /tmp/x.pcap", 2, "--snaplen: '40' is not a number from 60 to 1514"},
        {"--seed", 2, "--seed needs a value"},
        {"--colour red --out /tmp/x.pcap", 2, "unknown option '--colour'"},
        {"--frames 10", 2, "--out FILE is required"},
        {"--frames 10 --out /nonexistent/dir/x.pcap", 1, "cannot write /nonexistent/dir/x.pcap"},
    };
    for (const Case& c : cases) {
        int status = -1;
        // The messages are looked for in both output streams together.
        const std::string out =
            run_command(std::string(SAMPLE_WRITER) + " " + c.args + " 2>&1", &status);
        EXPECT_EQ(status, c.status) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
    }
}

} // namespace
