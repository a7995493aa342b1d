// Writes a deterministic pcap of a busy office Ethernet segment, for demonstrations and benchmarks.
//
// The segment has a gateway, a core switch, a handful of servers that carry most of the traffic,
// printers, phones, cameras and many light clients. Frames follow the flows of the usual office
// services (ARP, DHCP, DNS, NTP, SNMP, syslog, mDNS, SSDP, NetBIOS, SMB, web, SSH, databases,
// mail, ICMP, spanning tree) over IPv4 and IPv6, and the rate varies from second to second with
// bursts and quiet stretches. Station addresses depend only on the station count, so a names file
// made with --ethers matches every file written with the same --stations.
//
// This file holds the output side (timing of the frames, the command line and the pcap file);
// tools/sample/ holds the stations, the flows and the protocols' frames.
#include "sample/flows.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace sample;

namespace {

// ---------------------------------------------------------------------------------------------
// Timing: frames per second vary with a slow drift, bursts and quiet stretches; within a second
// frames come in clumps.

std::vector<uint64_t> frames_per_second(uint64_t frames, uint32_t seconds, Random& rng) {
    std::vector<double> w(seconds);
    double level = 1.0;
    uint32_t special_left = 0;
    double special = 1.0;
    for (uint32_t s = 0; s < seconds; ++s) {
        level = std::clamp(level + (rng.unit() - 0.5) * 0.2, 0.5, 1.6);
        if (special_left == 0 && rng.chance(0.04)) {
            if (rng.chance(0.5)) {
                special = 0.05 + 0.15 * rng.unit(); // quiet
                special_left = rng.range(3, 15);
            } else {
                special = 2.5 + 2.5 * rng.unit(); // burst
                special_left = rng.range(2, 8);
            }
        }
        double factor = 1.0;
        if (special_left > 0) {
            factor = special;
            --special_left;
        }
        w[s] = level * factor * (0.85 + 0.3 * rng.unit());
    }
    double total = 0;
    for (double v : w) {
        total += v;
    }
    std::vector<uint64_t> out(seconds);
    double cum = 0;
    uint64_t given = 0;
    for (uint32_t s = 0; s < seconds; ++s) {
        cum += w[s];
        const uint64_t upto =
            s + 1 == seconds ? frames : static_cast<uint64_t>(std::llround(frames * cum / total));
        out[s] = upto - given;
        given = upto;
    }
    return out;
}

// Microsecond offsets for n frames within a second, in order.
void offsets_in_second(uint64_t n, Random& rng, std::vector<uint32_t>& out) {
    out.resize(n);
    std::vector<double> gaps(n + 1);
    double total = 0;
    for (uint64_t i = 0; i <= n; ++i) {
        double g = -std::log(1.0 - rng.unit());
        if (rng.chance(0.7)) {
            g *= 0.05; // frames of a clump
        }
        gaps[i] = g;
        total += g;
    }
    double at = 0;
    for (uint64_t i = 0; i < n; ++i) {
        at += gaps[i];
        out[i] = std::min<uint32_t>(999999, static_cast<uint32_t>(at / total * 1e6));
    }
}

// ---------------------------------------------------------------------------------------------
// Command line.

struct Options {
    uint32_t stations = 40;
    uint64_t frames = 210000;
    uint32_t duration = 300;
    uint64_t seed = 1;
    uint32_t snaplen = MAX_FRAME;
    std::string out;
    bool ethers = false;
    bool list = false;
};

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: sample_writer [--stations N] [--frames N] [--duration SECONDS] "
                 "[--seed S] [--snaplen BYTES] --out FILE\n"
                 "       sample_writer [--stations N] --ethers | --list\n"
                 "Writes a deterministic pcap of a busy office Ethernet segment.\n"
                 "  --stations N      stations on the segment (2..200000, default 40)\n"
                 "  --frames N        frames to write (default 210000)\n"
                 "  --duration S      seconds the capture spans (default 300)\n"
                 "  --seed S          random seed (default 1)\n"
                 "  --snaplen BYTES   bytes stored per frame, 60..1514 (default 1514)\n"
                 "  --ethers          print the names file of the stations and exit\n"
                 "  --list            print every station (address, role, IPv4, name) and exit\n");
}

bool parse_number(const char* option, const char* text, uint64_t lo, uint64_t hi, uint64_t* value) {
    if (text == nullptr) {
        std::fprintf(stderr, "sample_writer: %s needs a value\n", option);
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v < lo || v > hi) {
        std::fprintf(stderr, "sample_writer: %s: '%s' is not a number from %llu to %llu\n", option,
                     text, static_cast<unsigned long long>(lo),
                     static_cast<unsigned long long>(hi));
        return false;
    }
    *value = v;
    return true;
}

// 0 when parsed, 1 for --help, 2 for an error (message printed).
int parse_options(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        uint64_t v = 0;
        if (a == "--help" || a == "-h") {
            return 1;
        } else if (a == "--ethers") {
            o->ethers = true;
        } else if (a == "--list") {
            o->list = true;
        } else if (a == "--out") {
            if (value == nullptr || *value == '\0') {
                std::fprintf(stderr, "sample_writer: --out needs a file name\n");
                return 2;
            }
            o->out = value;
            ++i;
        } else if (a == "--stations") {
            if (!parse_number("--stations", value, 2, 200000, &v)) {
                return 2;
            }
            o->stations = static_cast<uint32_t>(v);
            ++i;
        } else if (a == "--frames") {
            if (!parse_number("--frames", value, 0, 4000000000ull, &v)) {
                return 2;
            }
            o->frames = v;
            ++i;
        } else if (a == "--duration") {
            if (!parse_number("--duration", value, 1, 86400 * 7, &v)) {
                return 2;
            }
            o->duration = static_cast<uint32_t>(v);
            ++i;
        } else if (a == "--seed") {
            if (!parse_number("--seed", value, 0, UINT64_MAX, &v)) {
                return 2;
            }
            o->seed = v;
            ++i;
        } else if (a == "--snaplen") {
            if (!parse_number("--snaplen", value, MIN_FRAME, MAX_FRAME, &v)) {
                return 2;
            }
            o->snaplen = static_cast<uint32_t>(v);
            ++i;
        } else {
            std::fprintf(stderr, "sample_writer: unknown option '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    if (!o->ethers && !o->list && o->out.empty()) {
        std::fprintf(stderr, "sample_writer: --out FILE is required\n");
        usage(stderr);
        return 2;
    }
    return 0;
}

void print_mac(FILE* to, const uint8_t* m) {
    std::fprintf(to, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

void print_stations(const Options& o) {
    const std::vector<Station> st = stations_layout(o.stations);
    if (o.ethers) {
        std::printf("# Local names of the stations in the sample capture (sample_writer "
                    "--stations %u --ethers).\n# Format: Ethernet address, then the name.\n",
                    o.stations);
    }
    for (const Station& s : st) {
        if (o.ethers) {
            if (!s.name.empty()) {
                print_mac(stdout, s.mac);
                std::printf(" %s\n", s.name.c_str());
            }
            continue;
        }
        print_mac(stdout, s.mac);
        std::printf(" %-17s %u.%u.%u.%u %s\n", role_name(s.role), s.ip4 >> 24, (s.ip4 >> 16) & 255,
                    (s.ip4 >> 8) & 255, s.ip4 & 255, s.name.empty() ? "-" : s.name.c_str());
    }
}

int write_capture(const Options& o) {
    const std::string temp = o.out + ".tmp";
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, static_cast<int>(o.snaplen));
    if (dead == nullptr) {
        std::fprintf(stderr, "sample_writer: pcap_open_dead failed\n");
        return 1;
    }
    pcap_dumper_t* dumper = pcap_dump_open(dead, temp.c_str());
    if (dumper == nullptr) {
        std::fprintf(stderr, "sample_writer: cannot write %s: %s\n", temp.c_str(),
                     pcap_geterr(dead));
        pcap_close(dead);
        return 1;
    }

    Generator g(o.stations, o.seed, o.snaplen);
    Random timing(o.seed ^ 0xA5A5A5A5DEADBEEFull);
    const std::vector<uint64_t> per_second = frames_per_second(o.frames, o.duration, timing);
    std::vector<uint32_t> offsets;
    Frame frame;
    for (uint32_t s = 0; s < o.duration; ++s) {
        const uint64_t n = per_second[s];
        offsets_in_second(n, timing, offsets);
        for (uint64_t i = 0; i < n; ++i) {
            // The switch sends a BPDU at the start of every second second.
            const uint32_t wire = (i == 0 && s % 2 == 0) ? g.stp(frame) : g.next(frame);
            pcap_pkthdr h{};
            h.ts.tv_sec = static_cast<time_t>(START_TIME + s);
            h.ts.tv_usec = static_cast<suseconds_t>(offsets[i]);
            h.len = wire;
            h.caplen = std::min(wire, o.snaplen);
            pcap_dump(reinterpret_cast<u_char*>(dumper), &h, frame.bytes);
        }
    }
    const bool write_failed = pcap_dump_flush(dumper) != 0 || std::ferror(pcap_dump_file(dumper));
    pcap_dump_close(dumper);
    pcap_close(dead);
    if (write_failed) {
        std::fprintf(stderr, "sample_writer: cannot write %s: %s\n", temp.c_str(),
                     std::strerror(errno));
        std::remove(temp.c_str());
        return 1;
    }
    if (std::rename(temp.c_str(), o.out.c_str()) != 0) {
        std::fprintf(stderr, "sample_writer: cannot rename %s to %s: %s\n", temp.c_str(),
                     o.out.c_str(), std::strerror(errno));
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    const int rc = parse_options(argc, argv, &o);
    if (rc == 1) {
        usage(stdout);
        return 0;
    }
    if (rc != 0) {
        return 2;
    }
    if (o.ethers || o.list) {
        print_stations(o);
        return 0;
    }
    return write_capture(o);
}
