// libFuzzer target: any line given to the ethers line splitter.
#include "hosts/parse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (netaddr_register_builtin_types(), true);
    (void)registered;
    std::string line(reinterpret_cast<const char*>(data), size);
    NetAddr address{};
    char name[PARSE_NAME_MAX + 1];
    name[PARSE_NAME_MAX] = '\x7f';
    if (parse_ether_line(line.c_str(), &address, name) == 0) {
        size_t n = std::strlen(name);
        // A name is never empty, never longer than 79 and never holds a separator.
        if (n == 0 || n > PARSE_NAME_MAX - 1 || std::strpbrk(name, ": \t\n") != nullptr ||
            address.type != addrtype_get(ADDRTYPE_ETHER) || name[PARSE_NAME_MAX] != '\x7f') {
            std::abort();
        }
    }
    return 0;
}
