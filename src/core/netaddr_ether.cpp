// Ethernet addresses: hash, order, text form and the tolerant parser.
#include "core/netaddr_ether.h"

#include "core/hutil.h"
#include "core/netaddr.h"

#include <cctype>
#include <cstring>

int32_t ether_hash(const uint8_t* bytes) {
    uint32_t h = 0;
    for (int i = 0; i < ETHER_ADDR_LEN; ++i) {
        h = (h << 2) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i])));
    }
    return static_cast<int32_t>(h);
}

void ether_copy(const uint8_t* source, uint8_t* destination) {
    if (source == nullptr || destination == nullptr) {
        return;
    }
    std::memcpy(destination, source, ETHER_ADDR_LEN);
}

void ether_clear(uint8_t* bytes) {
    std::memset(bytes, 0, ETHER_ADDR_LEN);
}

int32_t ether_compare(const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < ETHER_ADDR_LEN; ++i) {
        if (a[i] != b[i]) {
            return static_cast<int32_t>(b[i]) - static_cast<int32_t>(a[i]) < 0 ? -1 : 1;
        }
    }
    return 0;
}

void ether_format(const uint8_t* bytes, char* buffer) {
    static const char digits[] = "0123456789ABCDEF";
    if (bytes == nullptr) {
        buffer[0] = '\0';
        return;
    }
    char* p = buffer;
    for (int i = 0; i < ETHER_ADDR_LEN; ++i) {
        if (i > 0) {
            *p++ = ':';
        }
        *p++ = digits[bytes[i] >> 4];
        *p++ = digits[bytes[i] & 0x0F];
    }
    *p = '\0';
}

char* ether_to_text(const uint8_t* bytes) {
    char* text = static_cast<char*>(hutil_alloc(ETHER_TEXT_LEN + 1));
    ether_format(bytes, text);
    return text;
}

namespace {
bool is_separator(char c) {
    return c != '\0' && std::strchr(".-: \t\n", c) != nullptr;
}

unsigned read_hex(const char* s, size_t n) {
    size_t i = 0;
    if (n >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        i = 2;
    }
    unsigned value = 0;
    for (; i < n && std::isxdigit(static_cast<unsigned char>(s[i])); ++i) {
        char c = s[i];
        unsigned d = (c >= '0' && c <= '9')
                         ? unsigned(c - '0')
                         : unsigned(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        value = value * 16 + d;
    }
    return value;
}
} // namespace

void ether_parse(uint8_t* bytes, const char* text) {
    if (text == nullptr) {
        return;
    }
    uint8_t out[ETHER_ADDR_LEN];
    int count = 0;
    const char* p = text;
    while (*p != '\0' && count < ETHER_ADDR_LEN) {
        while (is_separator(*p)) {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        const char* start = p;
        while (*p != '\0' && !is_separator(*p)) {
            ++p;
        }
        out[count++] = static_cast<uint8_t>(read_hex(start, static_cast<size_t>(p - start)) & 0xFF);
    }
    if (count < ETHER_ADDR_LEN) {
        ether_clear(bytes);
        return;
    }
    std::memcpy(bytes, out, ETHER_ADDR_LEN);
}

void netaddr_ether_register() {
    if (addrtype_get(ADDRTYPE_ETHER) != nullptr) {
        return;
    }
    addrtype_register(ADDRTYPE_ETHER, ETHER_ADDR_LEN, ether_hash, ether_copy, ether_clear,
                      ether_compare, ether_to_text, ether_format, ether_parse);
}
