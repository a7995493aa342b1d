// Sends Ethernet frames out of one interface through an AF_PACKET socket, in batches with
// sendmmsg, paced to a given rate, for the live benchmark. Source stations are new for the first
// STATIONS frames (a cold start: the receiver makes a station per frame at first), then drawn
// from the pool; each station sends to PEERS stations of its own (0: to any, so that nearly
// every frame makes a new link). Prints the frames sent and the seconds it took.
// Usage: afpacket_send IFACE RATE FRAMES [STATIONS [LENGTH [PEERS]]]   (RATE 0: unpaced)
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr unsigned BATCH = 64;

void station_mac(uint32_t n, uint8_t* mac) {
    mac[0] = 0x02; // locally administered, unicast
    mac[1] = 0x42;
    mac[2] = static_cast<uint8_t>(n >> 24);
    mac[3] = static_cast<uint8_t>(n >> 16);
    mac[4] = static_cast<uint8_t>(n >> 8);
    mac[5] = static_cast<uint8_t>(n);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: afpacket_send IFACE RATE FRAMES [STATIONS [LENGTH [PEERS]]]\n");
        return 2;
    }
    const char* iface = argv[1];
    const double rate = std::atof(argv[2]);
    const uint64_t frames = std::strtoull(argv[3], nullptr, 10);
    const uint32_t stations = argc > 4 ? static_cast<uint32_t>(std::atoi(argv[4])) : 20000;
    const uint32_t length = argc > 5 ? static_cast<uint32_t>(std::atoi(argv[5])) : 64;
    const uint32_t peers = argc > 6 ? static_cast<uint32_t>(std::atoi(argv[6])) : 0;
    if (stations < 2 || length < 60 || length > 1514) {
        std::fprintf(stderr, "afpacket_send: STATIONS from 2, LENGTH from 60 to 1514\n");
        return 2;
    }
    const unsigned index = if_nametoindex(iface);
    if (index == 0) {
        std::fprintf(stderr, "afpacket_send: no interface %s\n", iface);
        return 1;
    }
    const int fd = socket(AF_PACKET, SOCK_RAW, 0);
    if (fd < 0) {
        std::perror("afpacket_send: socket");
        return 1;
    }
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(index);
    to.sll_halen = ETH_ALEN;

    std::vector<uint8_t> buffers(BATCH * length, 0);
    iovec iov[BATCH];
    mmsghdr msgs[BATCH];
    for (unsigned i = 0; i < BATCH; ++i) {
        iov[i] = iovec{buffers.data() + i * length, length};
        msgs[i] = mmsghdr{};
        msgs[i].msg_hdr.msg_name = &to;
        msgs[i].msg_hdr.msg_namelen = sizeof to;
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    uint64_t sent = 0;
    uint64_t x = 0x9E3779B97F4A7C15ull;
    while (sent < frames) {
        const unsigned n = static_cast<unsigned>(std::min<uint64_t>(BATCH, frames - sent));
        for (unsigned i = 0; i < n; ++i) {
            uint8_t* f = buffers.data() + i * length;
            const uint64_t k = sent + i;
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            const uint32_t src = k < stations ? static_cast<uint32_t>(k) : x % stations;
            const uint32_t dst =
                peers == 0 ? static_cast<uint32_t>((x >> 32) % stations)
                           : static_cast<uint32_t>(
                                 (src * 2654435761ull + (x >> 32) % peers * 7919) % stations);
            station_mac(dst, f);
            station_mac(src, f + 6);
            f[12] = 0x88; // local experimental EtherType
            f[13] = 0xB5;
        }
        if (rate > 0) {
            const auto due = start + std::chrono::duration_cast<clock::duration>(
                                         std::chrono::duration<double>(sent / rate));
            while (clock::now() < due) {
                if (due - clock::now() > std::chrono::microseconds(200)) {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            }
        }
        const int r = sendmmsg(fd, msgs, n, 0);
        if (r < 0) {
            if (errno == ENOBUFS || errno == EAGAIN) {
                continue; // the device queue is full: try again
            }
            std::perror("afpacket_send: sendmmsg");
            return 1;
        }
        sent += static_cast<uint64_t>(r);
    }
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    std::printf("%llu %.3f\n", static_cast<unsigned long long>(sent), seconds);
    close(fd);
    return 0;
}
