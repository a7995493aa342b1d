// Every shared capture replayed through frame intake with the shipped protocol.pdl: the frames
// counted for IP, ARP, IPV6 and TCP and UDP under IP equal what tshark finds in the outermost
// Ethernet and IPv4 headers, among the frames whose captured bytes reach the field tested. A
// frame whose IPv4 header tshark calls bogus (wrong version, impossible length) has no
// protocol field in tshark's view, while the tree reads the protocol byte as it stands: such
// frames are left out of the TCP and UDP comparison.
#include "model/frame.h"
#include "model/netif.h"
#include "pdl_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <pcap/pcap.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sstream>

using namespace pdl_testing;

namespace {

enum : int32_t { SHARDS = 4 };
enum : uint32_t { ETHERTYPE_END = 14, IP_PROTOCOL_END = 24 };

struct Verdict {
    bool ip = false, arp = false, ipv6 = false, tcp = false, udp = false;
    bool bogus_ip = false; // tshark found no IPv4 protocol field in a long enough header
};

const char* const KINDS[] = {"IP", "ARP", "IPV6", "TCP", "UDP"};
bool kind_of(const Verdict& v, int k) {
    const bool values[] = {v.ip, v.arp, v.ipv6, v.tcp, v.udp};
    return values[k];
}

std::vector<Verdict>* sink;

const ProtocolNode* const* recording_classifier(const uint8_t* bytes, uint32_t caplen,
                                                uint32_t length) {
    const ProtocolNode* const* path = pd_classify(bytes, caplen, length);
    Verdict& v = sink->back();
    auto at = [&](int i, const char* name) {
        for (int j = 0; j <= i; ++j) {
            if (path[j] == nullptr) {
                return false;
            }
        }
        return path[i] == node_of(name);
    };
    v.ip = at(2, "IP");
    v.arp = at(2, "ARP");
    v.ipv6 = at(2, "IPV6");
    v.tcp = v.ip && at(3, "TCP");
    v.udp = v.ip && at(3, "UDP");
    return path;
}

void on_frame(u_char* user, const pcap_pkthdr* h, const u_char* bytes) {
    sink->emplace_back();
    netif_frame(user, h, bytes);
}

// Our verdict per frame, replaying the file through the capture callback.
std::vector<Verdict> replay(const std::string& file) {
    std::vector<Verdict> out;
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* p = pcap_open_offline(file.c_str(), error);
    EXPECT_NE(p, nullptr) << file << ": " << error;
    if (p == nullptr) {
        return out;
    }
    sink = &out;
    Network* network = net_create(file.c_str());
    pcap_loop(p, -1, on_frame, reinterpret_cast<u_char*>(network));
    pcap_close(p);
    return out;
}

// The first of tshark's comma-separated occurrences.
std::string first(const std::string& values) {
    return values.substr(0, values.find(','));
}

// tshark's verdict per frame from the first occurrence of each field. The outer header carries
// an EtherType only when tshark's protocol stack goes on from "eth" to "ethertype".
std::vector<Verdict> reference(const std::string& file) {
    int status = -1;
    std::string out = testing_support::run_command(
        "tshark -n -r '" + file +
            "' -T fields -E occurrence=a -e frame.cap_len -e eth.type -e ip.proto "
            "-e frame.protocols -e _ws.expert.message 2>/dev/null",
        &status);
    EXPECT_EQ(status, 0) << file;
    std::vector<Verdict> verdicts;
    std::stringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) {
            f.push_back(x);
        }
        f.resize(5);
        f[1] = first(f[1]);
        f[2] = first(f[2]);
        uint32_t caplen = uint32_t(std::strtoul(f[0].c_str(), nullptr, 10));
        bool typed = f[3].rfind("eth:ethertype:", 0) == 0 && !f[1].empty();
        uint32_t type = typed ? uint32_t(std::strtoul(f[1].c_str(), nullptr, 16)) : 0;
        Verdict v;
        v.ip = typed && caplen >= ETHERTYPE_END && type == 0x0800;
        v.arp = typed && caplen >= ETHERTYPE_END && type == 0x0806;
        v.ipv6 = typed && caplen >= ETHERTYPE_END && type == 0x86DD;
        bool has_proto = v.ip && caplen >= IP_PROTOCOL_END && !f[2].empty();
        uint32_t proto = has_proto ? uint32_t(std::strtoul(f[2].c_str(), nullptr, 10)) : 0;
        v.tcp = has_proto && proto == 6;
        v.udp = has_proto && proto == 17;
        v.bogus_ip = v.ip && caplen >= IP_PROTOCOL_END && f[2].empty() &&
                     f[4].find("Bogus IP") != std::string::npos;
        verdicts.push_back(v);
    }
    return verdicts;
}

std::vector<std::string> captures(const std::string& dir) {
    std::vector<std::string> files;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return files;
    }
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".pcap") == 0) {
            files.push_back(dir + "/" + name);
        }
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

struct Shard {
    const char* folder; // under pcaps/, or a single file
    int32_t index;
};

void PrintTo(const Shard& shard, std::ostream* out) {
    *out << shard.folder << " part " << shard.index;
}

class conformance : public testing::TestWithParam<Shard> {};

} // namespace

TEST_P(conformance, shipped_tree_counts_what_tshark_counts) {
    if (testing_support::shared_dir().empty()) {
        GTEST_SKIP() << "no shared captures";
    }
    int status = -1;
    testing_support::run_command("tshark -v >/dev/null 2>&1", &status);
    if (status != 0) {
        GTEST_SKIP() << "tshark is not installed";
    }
    testing_support::reset_model();
    pdl_release();
    ASSERT_NE(pdl_parse((std::string(TRIVALON_SOURCE_DIR) + "/data/protocol.pdl").c_str()),
              nullptr);
    frame_classifier = recording_classifier;

    std::string base = testing_support::shared_dir() + "/pcaps/" + GetParam().folder;
    std::vector<std::string> files;
    if (base.size() > 5 && base.compare(base.size() - 5, 5, ".pcap") == 0) {
        files.push_back(base);
    } else {
        std::vector<std::string> all = captures(base);
        for (size_t i = GetParam().index; i < all.size(); i += SHARDS) {
            files.push_back(all[i]);
        }
    }
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        std::vector<Verdict> ours = replay(file);
        std::vector<Verdict> theirs = reference(file);
        ASSERT_EQ(ours.size(), theirs.size()) << file;
        for (int k = 0; k < 5; ++k) {
            size_t mine = 0, tshark = 0;
            std::string differing;
            for (size_t i = 0; i < ours.size(); ++i) {
                if (theirs[i].bogus_ip && (k == 3 || k == 4)) {
                    continue;
                }
                mine += kind_of(ours[i], k);
                tshark += kind_of(theirs[i], k);
                if (kind_of(ours[i], k) != kind_of(theirs[i], k) && differing.size() < 60) {
                    differing += " " + std::to_string(i + 1);
                }
            }
            EXPECT_EQ(mine, tshark) << file << " " << KINDS[k] << ", frames" << differing;
        }
    }
    frame_classifier = nullptr;
}

INSTANTIATE_TEST_SUITE_P(pcaps, conformance,
                         testing::Values(Shard{"lan-12.pcap", 0}, Shard{"apps", 0},
                                         Shard{"apps", 1}, Shard{"apps", 2}, Shard{"apps", 3},
                                         Shard{"protocols", 0}, Shard{"protocols", 1},
                                         Shard{"protocols", 2}, Shard{"protocols", 3}),
                         [](const testing::TestParamInfo<Shard>& info) {
                             std::string name = info.param.folder;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name + "_" + std::to_string(info.param.index);
                         });
