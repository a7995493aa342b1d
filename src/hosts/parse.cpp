// Field splitting of the ethers and manufacturers files, and their readers.
#include "hosts/parse.h"

#include "core/hutil.h"
#include "hosts/hostc.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kAddressSeparators = ".-: \t\n";
constexpr const char* kNameSeparators = ": \t\n";
constexpr const char* kBlanks = " \t\n\v\f\r";

bool in_set(char c, const char* set) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// The low 8 bits of the hexadecimal number at the start of [begin, end): an optional 0x prefix,
// then digits up to the first non-digit; no leading digits read as 0.
uint8_t field_value(const char* begin, const char* end) {
    const char* p = begin;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hutil_hex_digit(p[2]) >= 0) {
        p += 2;
    }
    unsigned value = 0;
    for (; p < end && hutil_hex_digit(*p) >= 0; ++p) {
        value = (value << 4 | static_cast<unsigned>(hutil_hex_digit(*p))) & 0xFFu;
    }
    return static_cast<uint8_t>(value);
}

// The next token of text starting at *cursor: skips characters of skip, then runs to the first
// character of stop. False at the end of the text. *cursor ends just past the token's terminator,
// as a tokenizer that overwrites the terminator would leave it.
bool next_token(const char** cursor, const char* skip, const char* stop, const char** begin,
                const char** end) {
    const char* p = *cursor;
    while (in_set(*p, skip)) {
        ++p;
    }
    if (*p == '\0') {
        *cursor = p;
        return false;
    }
    *begin = p;
    while (*p != '\0' && !in_set(*p, stop)) {
        ++p;
    }
    *end = p;
    *cursor = *p != '\0' ? p + 1 : p;
    return true;
}

const char* skip_blanks(const char* p) {
    while (in_set(*p, kBlanks)) {
        ++p;
    }
    return p;
}

// A text-mode read: a line ending "\r\n" ends in "\n", as files written on other systems expect.
void drop_carriage_return(char* line) {
    size_t n = std::strlen(line);
    if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
        line[n - 2] = '\n';
        line[n - 1] = '\0';
    }
}

// The manufacturers table's hash. Its keys differ only in their first three bytes, which the
// address hash folds into four of the 256 buckets; this one spreads them over all of them.
int32_t prefix_hash(const void* key) {
    const auto* address = static_cast<const NetAddr*>(key);
    uint32_t h = 2166136261u;
    for (int i = 0; i < 3; ++i) {
        h = (h ^ address->bytes[i]) * 16777619u;
    }
    return static_cast<int32_t>(h ^ (h >> 8) ^ (h >> 16));
}

void* vendor_copy(const void* text) {
    return hutil_strdup(static_cast<const char*>(text));
}

// Calls fn(address, name) for every valid line of the file, reading at most limit-1 characters at
// a time. False when the file cannot be opened.
template <class F> bool read_lines(const char* path, size_t limit, F&& fn) {
    if (path == nullptr) {
        return false;
    }
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        return false;
    }
    std::vector<char> line(limit);
    while (std::fgets(line.data(), static_cast<int>(limit), f) != nullptr) {
        drop_carriage_return(line.data());
        const char* p = skip_blanks(line.data());
        if (*p == '#') {
            continue;
        }
        NetAddr address{};
        char name[PARSE_NAME_MAX];
        if (parse_ether_line(p, &address, name) != 0) {
            continue;
        }
        fn(address, name);
    }
    std::fclose(f);
    return true;
}

} // namespace

int32_t parse_ether_line(const char* line, NetAddr* address, char* name) {
    if (line == nullptr || address == nullptr || name == nullptr) {
        return -1;
    }
    const AddrType* ether = addrtype_get(ADDRTYPE_ETHER);
    if (ether == nullptr) {
        return -1;
    }
    uint8_t bytes[6];
    const char* cursor = line;
    const char* begin = nullptr;
    const char* end = nullptr;
    for (uint8_t& b : bytes) {
        if (!next_token(&cursor, kAddressSeparators, kAddressSeparators, &begin, &end)) {
            return -1;
        }
        b = field_value(begin, end);
    }
    if (!next_token(&cursor, kNameSeparators, kNameSeparators, &begin, &end)) {
        return -1;
    }
    size_t n = static_cast<size_t>(end - begin);
    if (n > PARSE_NAME_MAX - 1) {
        n = PARSE_NAME_MAX - 1;
    }
    std::memcpy(name, begin, n);
    name[n] = '\0';
    netaddr_set_ether(address, ether, bytes);
    return 0;
}

int32_t ethers_read(const char* path) {
    bool opened = read_lines(path, ETHERS_LINE_MAX, [](const NetAddr& address, const char* name) {
        auto* entry = static_cast<HostEntry*>(hutil_alloc(sizeof(HostEntry)));
        entry->host = nullptr;
        entry->name = hutil_strdup(name);
        netaddr_copy(&address, &entry->address);
        hostc_add_ether(entry);
    });
    return opened ? 0 : -1;
}

HashTable* manf_read(const char* path) {
    HashTable* table = hashtable_create_ops({.hash = prefix_hash,
                                             .compare = netaddr_compare,
                                             .key_copy = netaddr_clone,
                                             .value_copy = vendor_copy});
    read_lines(path, MANF_LINE_MAX, [table](const NetAddr& address, const char* vendor) {
        hashtable_insert_copy(table, &address, const_cast<char*>(vendor));
    });
    return table;
}

const char* manf_find(const HashTable* manufacturers, const NetAddr* prefix) {
    if (manufacturers == nullptr || prefix == nullptr || prefix->type == nullptr) {
        return nullptr;
    }
    return static_cast<const char*>(hashtable_get(manufacturers, prefix));
}
