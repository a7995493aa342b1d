// Shared fixtures for the test suites.
#include "support/test_support.h"

#include "model/netif.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>

namespace testing_support {

namespace {
// Programs the tests start never read or write the user's own settings: unless a test chooses
// otherwise, the default settings file lies in a private directory of this test program.
// Likewise the user's data folder, and no installed defaults stand behind the run directory's
// files, so a file a test removes stays missing.
[[maybe_unused]] const bool private_config_home = [] {
    // Runs before main, so the variables are set before a test can start a program, and child
    // processes inherit them. If no directory could be made, the && stops before the first setenv
    // and the environment stays as it was.
    const std::string dir = make_temp_dir();
    return !dir.empty() && setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1) == 0 &&
           setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1) == 0 &&
           setenv("TRIVALON_DATADIR", (dir + "/no-installed-data").c_str(), 1) == 0;
}();
} // namespace

void reset_model() {
    netaddr_register_builtin_types();
    net_list_create();
}

// Nothing here reports a text that does not parse, so callers pass well-formed addresses.
NetAddr ether(const char* text) {
    NetAddr a{};
    netaddr_init(&a, ADDRTYPE_ETHER);
    netaddr_parse(&a, text);
    return a;
}

std::vector<uint8_t> ether_frame(const char* src, const char* dst, uint32_t length,
                                 uint16_t ethertype) {
    // At least 14 bytes, the Ethernet header, so that the writes below stay inside the vector even
    // for length 0.
    std::vector<uint8_t> f(length < 14 ? 14 : length, 0);
    NetAddr s = ether(src);
    NetAddr d = ether(dst);
    for (int i = 0; i < 6; ++i) {
        // The destination comes first on the wire, although src is the first parameter.
        f[i] = d.bytes[i];
        f[6 + i] = s.bytes[i];
    }
    // High byte first: 0x0800 becomes 08 00.
    f[12] = static_cast<uint8_t>(ethertype >> 8);
    f[13] = static_cast<uint8_t>(ethertype & 0xFF);
    return f;
}

void feed(Network* network, const std::vector<uint8_t>& frame, int32_t sec, int32_t usec,
          uint32_t wire_length) {
    pcap_pkthdr h{};
    h.ts.tv_sec = sec;
    h.ts.tv_usec = usec;
    h.caplen = static_cast<uint32_t>(frame.size());
    // A wire length above the frame's size makes a cut frame: 60 bytes with wire_length 1514 give
    // caplen 60 and len 1514.
    h.len = wire_length ? wire_length : static_cast<uint32_t>(frame.size());
    netif_frame(reinterpret_cast<u_char*>(network), &h, frame.data());
}

std::string write_capture(const std::string& path, int count,
                          const std::function<CaptureFrame(int)>& make) {
    // A handle without a device; it only supplies the link type and snapshot length for the file
    // header. It must be closed on both ways out.
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* d = pcap_dump_open(dead, path.c_str());
    if (d == nullptr) {
        // Marks the test as failed without stopping it; the path is returned even so. The error
        // text is read before its handle is closed.
        ADD_FAILURE() << "cannot write " << path << ": " << pcap_geterr(dead);
        pcap_close(dead);
        return path;
    }
    for (int i = 0; i < count; ++i) {
        const CaptureFrame f = make(i);
        pcap_pkthdr h{};
        h.ts.tv_sec = f.sec;
        h.ts.tv_usec = f.usec;
        h.caplen = static_cast<uint32_t>(f.bytes.size());
        h.len = f.wire_length ? f.wire_length : h.caplen;
        pcap_dump(reinterpret_cast<u_char*>(d), &h, f.bytes.data());
    }
    pcap_dump_close(d);
    pcap_close(dead);
    return path;
}

std::string shared_dir() {
    struct stat st {};
    std::string d = TRIVALON_SHARED_DIR;
    // The folder counts as present only if it has a pcaps directory inside.
    if (stat((d + "/pcaps").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return d;
    }
    return "";
}

std::string binary_path() {
    return TRIVALON_BINARY;
}
std::string run_dir() {
    return TRIVALON_RUN_DIR;
}

// Standard error is not collected unless the command itself redirects it with 2>&1. *status is -1
// when the shell could not be started or did not exit normally.
std::string run_command(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    std::array<char, 65536> buf{};
    size_t n;
    // Reads to the end before pclose, so a command with much output cannot block on a full pipe.
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) {
        out.append(buf.data(), n);
    }
    int rc = pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string read_file(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::array<char, 65536> buf{};
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
            out.append(buf.data(), n);
        }
        std::fclose(f);
    }
    return out;
}

std::string make_temp_dir() {
    // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char templ[] = "/tmp/trivalon-test-XXXXXX";
    char* d = mkdtemp(templ);
    return d ? std::string(d) : std::string();
}

std::string make_run_dir_copy() {
    return stage_run_files(make_temp_dir());
}

namespace {
// False on any failure. A source that cannot be opened leaves the target untouched, which
// stage_run_files relies on to see that font.bin is missing.
bool copy_file(const std::string& from, const std::string& to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    std::array<char, 65536> buf{};
    size_t n;
    while (ok && (n = fread(buf.data(), 1, buf.size(), in)) > 0) {
        ok = fwrite(buf.data(), 1, n, out) == n;
    }
    std::fclose(in);
    if (out != nullptr) {
        // Buffered bytes may fail to reach the disk only at fclose, so its result counts. It
        // stands before ok so that the file is closed after a failed write too.
        ok = std::fclose(out) == 0 && ok;
    }
    return ok;
}
} // namespace

std::string stage_run_files(const std::string& dir) {
    for (const char* f :
         {"protocol.pdl", "alarm.adl", "ethers", "manf", "cfdump.bin", "font.bin"}) {
        // A data file absent from the run directory is simply left out of the copy.
        copy_file(run_dir() + "/" + f, dir + "/" + f);
    }
    struct stat st {};
    if (stat((dir + "/font.bin").c_str(), &st) != 0) {
        copy_file("/usr/share/hershey-fonts/futural.jhf", dir + "/font.bin");
    }
    return dir;
}

std::string private_run_dir() {
    // Staged at the first call and shared by all later ones, so a test that changes files should
    // use make_run_dir_copy instead.
    static const std::string dir = stage_run_files(make_temp_dir());
    return dir;
}

std::string trivalon_command(const std::string& arguments) {
    const std::string dir = private_run_dir();
    // The paths are quoted for the shell, but arguments goes in as it is, so callers can add
    // redirections and must quote their own values.
    return "cd '" + dir + "' && '" + binary_path() + "' --settings '" + dir + "/settings.ini' " +
           arguments;
}

} // namespace testing_support
