// Sends COUNT Ethernet frames of LENGTH bytes from SOURCE to DESTINATION on an interface, through
// a raw packet socket. For the live monitoring test, inside a network namespace of its own.
// Usage: frame_sender INTERFACE SOURCE DESTINATION COUNT LENGTH
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool parse_mac(const char* text, unsigned char* mac) {
    unsigned int b[6];
    if (std::sscanf(text, "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if (b[i] > 0xff) {
            return false;
        }
        mac[i] = static_cast<unsigned char>(b[i]);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    unsigned char source[6], destination[6];
    if (argc != 6 || !parse_mac(argv[2], source) || !parse_mac(argv[3], destination)) {
        std::fprintf(stderr, "usage: frame_sender INTERFACE SOURCE DESTINATION COUNT LENGTH\n");
        return 2;
    }
    const long count = std::strtol(argv[4], nullptr, 10);
    const long length = std::strtol(argv[5], nullptr, 10);
    const unsigned index = if_nametoindex(argv[1]);
    if (index == 0 || count < 0 || length < 14 || length > 1514) {
        std::fprintf(stderr, "frame_sender: bad interface, count or length\n");
        return 2;
    }
    const int sock = socket(AF_PACKET, SOCK_RAW, 0);
    if (sock < 0) {
        std::fprintf(stderr, "frame_sender: socket: %s\n", std::strerror(errno));
        return 1;
    }
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(index);
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, destination, 6);
    // Destination, source, a local experimental EtherType (0x88b5), a frame number, zeros.
    std::vector<unsigned char> frame(static_cast<size_t>(length), 0);
    std::memcpy(frame.data(), destination, 6);
    std::memcpy(frame.data() + 6, source, 6);
    frame[12] = 0x88;
    frame[13] = 0xb5;
    for (long i = 0; i < count; ++i) {
        if (length >= 18) {
            std::memcpy(frame.data() + 14, &i, 4);
        }
        if (sendto(sock, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to),
                   sizeof to) != static_cast<ssize_t>(frame.size())) {
            std::fprintf(stderr, "frame_sender: sendto: %s\n", std::strerror(errno));
            close(sock);
            return 1;
        }
    }
    close(sock);
    return 0;
}
