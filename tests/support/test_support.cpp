// Shared fixtures for the test suites.
#include "support/test_support.h"

#include "model/netif.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>

namespace testing_support {

void reset_model() {
    netaddr_register_builtin_types();
    net_list_create();
}

NetAddr ether(const char* text) {
    NetAddr a{};
    netaddr_init(&a, ADDRTYPE_ETHER);
    netaddr_parse(&a, text);
    return a;
}

std::vector<uint8_t> ether_frame(const char* src, const char* dst, uint32_t length,
                                 uint16_t ethertype) {
    std::vector<uint8_t> f(length < 14 ? 14 : length, 0);
    NetAddr s = ether(src);
    NetAddr d = ether(dst);
    for (int i = 0; i < 6; ++i) {
        f[i] = d.bytes[i];
        f[6 + i] = s.bytes[i];
    }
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
    h.len = wire_length ? wire_length : static_cast<uint32_t>(frame.size());
    netif_frame(reinterpret_cast<u_char*>(network), &h, frame.data());
}

std::string shared_dir() {
    struct stat st {};
    std::string d = TRIVALON_SHARED_DIR;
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

std::string run_command(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    std::array<char, 65536> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) {
        out.append(buf.data(), n);
    }
    int rc = pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string make_temp_dir() {
    char templ[] = "/tmp/trivalon-test-XXXXXX";
    char* d = mkdtemp(templ);
    return d ? std::string(d) : std::string();
}

std::string make_run_dir_copy() {
    std::string dir = make_temp_dir();
    int status = 0;
    run_command(
        "cd '" + run_dir() +
            "' && for f in *; do [ -f \"$f\" ] && [ \"$f\" != sample.pcap ] && cp \"$f\" '" + dir +
            "/'; done",
        &status);
    return dir;
}

} // namespace testing_support
