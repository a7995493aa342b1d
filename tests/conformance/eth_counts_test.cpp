// Station and link counts of real captures against tshark's Ethernet statistics.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

struct Counts {
    uint64_t frames = 0;
    uint64_t bytes = 0;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << c.frames << " frames, " << c.bytes << " bytes";
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// Splits one CSV record (RFC 4180 quoting, no embedded line breaks).
std::vector<std::string> csv_split(const std::string& line) {
    std::vector<std::string> out(1);
    bool in_quotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (in_quotes) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                in_quotes = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            in_quotes = true;
        } else if (c == ',') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

std::vector<std::string> capture_files() {
    std::vector<std::string> files;
    std::string root = shared_dir();
    if (root.empty()) {
        return {""};
    }
    root += "/pcaps";
    for (const char* sub : {"", "/apps", "/protocols"}) {
        std::string dir = root + sub;
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) {
            continue;
        }
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 5 && (name.ends_with(".pcap") || name.ends_with(".pcapng"))) {
                files.push_back(dir + "/" + name);
            }
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Trivalon {
    std::map<std::string, Counts> hosts;
    std::map<std::pair<std::string, std::string>, Counts> links;
};

Trivalon run_trivalon(const std::string& file, int* status) {
    // The run directory holds the data files the program reads at start-up.
    std::string out = run_command("cd " + quoted(run_dir()) + " && " + quoted(binary_path()) +
                                      " --read " + quoted(file) +
                                      " --no-gui --fast --dump hosts --dump links",
                                  status);
    Trivalon t;
    std::istringstream in(out);
    std::string line;
    int table = -1;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        if (line.starts_with("MAC Address,")) {
            table = 0;
            continue;
        }
        if (line.starts_with("Source,Destination,")) {
            table = 1;
            continue;
        }
        auto f = csv_split(line);
        if (table == 0 && f.size() == 7) {
            Counts c{std::stoull(f[5]), std::stoull(f[3])};
            if (c.frames > 0) {
                t.hosts[lower(f[0])] = c;
            }
        } else if (table == 1 && f.size() == 4) {
            t.links[{lower(f[0]), lower(f[1])}] = Counts{std::stoull(f[2]), std::stoull(f[3])};
        }
    }
    return t;
}

// tshark's Ethernet endpoints (Tx Packets, Tx Bytes) of every station that sent.
std::map<std::string, Counts> tshark_endpoints(const std::string& file) {
    int status = 0;
    std::string out =
        run_command("tshark -n -r " + quoted(file) + " -q -z endpoints,eth 2>/dev/null", &status);
    std::map<std::string, Counts> hosts;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string addr;
        uint64_t packets, bytes, tx_packets, tx_bytes;
        if (l >> addr >> packets >> bytes >> tx_packets >> tx_bytes && addr.size() == 17 &&
            addr[2] == ':' && tx_packets > 0) {
            hosts[lower(addr)] = Counts{tx_packets, tx_bytes};
        }
    }
    return hosts;
}

struct Fields {
    std::map<std::string, Counts> hosts;
    std::map<std::pair<std::string, std::string>, Counts> links;
    bool encapsulated = false; // some frame carries a second Ethernet header inside
};

// Per-station and per-direction frames and bytes from tshark's dissection of the outer
// Ethernet header of every frame. The conversation table prints byte counts rounded to kB, and
// both tables also count Ethernet headers found inside tunnels (VXLAN, ISL, ERSPAN …), which are
// not stations of this segment; the outer header's fields give the exact figures.
Fields tshark_fields(const std::string& file) {
    int status = 0;
    std::string out = run_command("tshark -n -r " + quoted(file) +
                                      " -T fields -E occurrence=f -e eth.src -e eth.dst"
                                      " -e frame.len 2>/dev/null",
                                  &status);
    Fields f;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string src, dst;
        uint64_t len;
        if (l >> src >> dst >> len) {
            Counts& c = f.links[{lower(src), lower(dst)}];
            c.frames++;
            c.bytes += len;
            Counts& h = f.hosts[lower(src)];
            h.frames++;
            h.bytes += len;
        }
    }
    // A second pass sees every occurrence: more than one source address means a tunnel.
    std::string all = run_command(
        "tshark -n -r " + quoted(file) + " -T fields -e eth.src 2>/dev/null | grep -c ,", &status);
    f.encapsulated = std::atoi(all.c_str()) > 0;
    return f;
}

// Captures whose outer header tshark does not read as an Ethernet header although it sits where
// the two addresses are: tshark names those fields after the encapsulation and shows only the
// inner frame's addresses, while a monitor of the segment counts bytes 0-11 of every frame.
const char* const outer_header_not_ethernet[] = {
    "/protocols/DTP.pcap", // ISL: the header's destination is 01:00:0C:00:00:00
    "/apps/ajp.pcap",      // Cisco FabricPath switch addresses
};

bool outer_header_is_ethernet(const std::string& file) {
    for (const char* f : outer_header_not_ethernet) {
        if (file.ends_with(f)) {
            return false;
        }
    }
    return true;
}

class eth_counts : public ::testing::TestWithParam<std::string> {};

} // namespace

TEST_P(eth_counts, hosts_and_links_match_tshark) {
    const std::string& file = GetParam();
    if (file.empty()) {
        GTEST_SKIP() << "no shared captures beside the source tree";
    }
    int status = 0;
    Trivalon t = run_trivalon(file, &status);
    ASSERT_EQ(status, 0) << file;
    if (!outer_header_is_ethernet(file)) {
        GTEST_SKIP() << "tshark reads this capture's outer header as an encapsulation";
    }
    Fields f = tshark_fields(file);
    EXPECT_EQ(t.hosts, f.hosts) << file;
    EXPECT_EQ(t.links, f.links) << file;
    if (!f.encapsulated) {
        EXPECT_EQ(t.hosts, tshark_endpoints(file)) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(captures, eth_counts, ::testing::ValuesIn(capture_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.empty() ? "none" : info.param;
                             size_t slash = name.rfind("/pcaps/");
                             if (slash != std::string::npos) {
                                 name = name.substr(slash + 7);
                             }
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name + "_" + std::to_string(info.index);
                         });
