// IPv4 addresses for the resolver and the alarm file.
#include "core/netaddr_ip.h"

#include "core/hutil.h"
#include "core/netaddr.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kLen = 4;
void ip_copy(const uint8_t* s, uint8_t* d) {
    if (s && d) {
        std::memcpy(d, s, kLen);
    }
}
void ip_clear(uint8_t* b) {
    std::memset(b, 0, kLen);
}
int32_t ip_compare(const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < kLen; ++i) {
        if (a[i] != b[i]) {
            return b[i] < a[i] ? -1 : 1;
        }
    }
    return 0;
}
char* ip_to_text(const uint8_t* b) {
    char* t = static_cast<char*>(hutil_alloc(16));
    ip_format(b, t);
    return t;
}
} // namespace

int32_t ip_hash(const uint8_t* bytes) {
    uint32_t h = 0;
    for (int i = 0; i < kLen; ++i) {
        h = (h << 2) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i])));
    }
    return static_cast<int32_t>(h);
}

void ip_format(const uint8_t* b, char* buffer) {
    std::snprintf(buffer, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

bool ip_text_valid(const char* text) {
    in_addr a{};
    return text != nullptr && inet_pton(AF_INET, text, &a) == 1;
}

void ip_parse(uint8_t* bytes, const char* text) {
    in_addr a{};
    if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) {
        ip_clear(bytes);
        return;
    }
    std::memcpy(bytes, &a, kLen);
}

void netaddr_ip_register() {
    if (addrtype_get(ADDRTYPE_IP) != nullptr) {
        return;
    }
    addrtype_register(ADDRTYPE_IP, kLen, ip_hash, ip_copy, ip_clear, ip_compare, ip_to_text,
                      ip_format, ip_parse);
}
