// Station addresses tagged with their registered type, and the registry of address types.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int32_t {
    ADDRTYPE_ETHER = 0,
    ADDRTYPE_IP = 1,
    ADDRTYPE_SLOTS = 7,
    NETADDR_MAX_BYTES = 24,
    NETADDR_TEXT_MAX = 64, // room for the text form of any registered type
};

struct AddrType {
    int32_t id;
    int32_t length;
    int32_t (*hash)(const uint8_t* bytes);
    void (*copy)(const uint8_t* source, uint8_t* destination);
    void (*clear)(uint8_t* bytes);
    int32_t (*compare)(const uint8_t* a, const uint8_t* b);
    char* (*to_text)(const uint8_t* bytes);
    void (*format)(const uint8_t* bytes, char* buffer);
    void (*parse)(uint8_t* bytes, const char* text);
};

// A plain value of fixed size: records embed it, copies copy it. type is null until initialised.
struct NetAddr {
    const AddrType* type;
    uint8_t bytes[NETADDR_MAX_BYTES];
};

// The current address type: the type of every address taken from a captured frame.
extern int32_t netaddr_current_type;

// Makes the registry once (later calls do nothing).
void addrtype_registry_create();
// Registers a type under id (0..6). Ids outside the table are ignored.
AddrType* addrtype_register(int32_t id, int32_t length, int32_t (*hash)(const uint8_t*),
                            void (*copy)(const uint8_t*, uint8_t*), void (*clear)(uint8_t*),
                            int32_t (*compare)(const uint8_t*, const uint8_t*),
                            char* (*to_text)(const uint8_t*), void (*format)(const uint8_t*, char*),
                            void (*parse)(uint8_t*, const char*));
const AddrType* addrtype_get(int32_t id);
int32_t addrtype_count();
// Registers the Ethernet (id 0) and IP (id 1) types; safe to call more than once.
void netaddr_register_builtin_types();

// Zeroes addr and sets its type when id is registered; otherwise leaves addr unchanged.
void netaddr_init(NetAddr* addr, int32_t id);
// A new address from hutil_alloc, or null when no type has that id.
NetAddr* netaddr_new(int32_t id);
void netaddr_copy(const NetAddr* source, NetAddr* destination);
// Key copy of every NetAddr-keyed table; null for null.
void* netaddr_clone(const void* addr);
int32_t netaddr_hash(const void* addr);
// 0 when equal; 1 when a has no type. Compare of every NetAddr-keyed table.
int32_t netaddr_compare(const void* a, const void* b);
void netaddr_clear(NetAddr* addr);
char* netaddr_to_text(const NetAddr* addr);
void netaddr_format(const NetAddr* addr, char* buffer);
void netaddr_parse(NetAddr* addr, const char* text);
uint8_t* netaddr_bytes(NetAddr* addr);
const uint8_t* netaddr_bytes(const NetAddr* addr);

// True for an Ethernet address.
inline bool netaddr_is_ether(const NetAddr* addr) {
    return addr->type != nullptr && addr->type->id == ADDRTYPE_ETHER;
}

// An Ethernet address from six raw bytes (the frame-intake fast path).
inline void netaddr_set_ether(NetAddr* addr, const AddrType* ether, const uint8_t* six) {
    addr->type = ether;
    for (int i = 0; i < 6; ++i) {
        addr->bytes[i] = six[i];
    }
}
