// The address type registry and the type-dispatching address operations.
#include "core/netaddr.h"

#include "core/hutil.h"
#include "core/list.h"

#include <cstring>

int32_t netaddr_current_type = ADDRTYPE_ETHER;

namespace {
struct Registry {
    List* types;
    AddrType* slots[ADDRTYPE_SLOTS];
    int32_t count;
};
Registry* registry = nullptr;
} // namespace

void addrtype_registry_create() {
    if (registry != nullptr) {
        return;
    }
    registry = static_cast<Registry*>(hutil_alloc(sizeof(Registry)));
    registry->types = list_create();
}

AddrType* addrtype_register(int32_t id, int32_t length, int32_t (*hash)(const uint8_t*),
                            void (*copy)(const uint8_t*, uint8_t*), void (*clear)(uint8_t*),
                            int32_t (*compare)(const uint8_t*, const uint8_t*),
                            char* (*to_text)(const uint8_t*), void (*format)(const uint8_t*, char*),
                            void (*parse)(uint8_t*, const char*)) {
    addrtype_registry_create();
    if (id < 0 || id >= ADDRTYPE_SLOTS || length < 0 || length > NETADDR_MAX_BYTES) {
        return nullptr;
    }
    auto* t = static_cast<AddrType*>(hutil_alloc(sizeof(AddrType)));
    *t = AddrType{.id = id,
                  .length = length,
                  .hash = hash,
                  .copy = copy,
                  .clear = clear,
                  .compare = compare,
                  .to_text = to_text,
                  .format = format,
                  .parse = parse};
    registry->slots[id] = t;
    list_append(registry->types, t);
    registry->count++;
    return t;
}

const AddrType* addrtype_get(int32_t id) {
    if (registry == nullptr || id < 0 || id >= ADDRTYPE_SLOTS) {
        return nullptr;
    }
    return registry->slots[id];
}

int32_t addrtype_count() {
    return registry ? registry->count : 0;
}

void netaddr_init(NetAddr* addr, int32_t id) {
    const AddrType* t = addrtype_get(id);
    if (t == nullptr || addr == nullptr) {
        return;
    }
    std::memset(addr->bytes, 0, sizeof addr->bytes);
    addr->type = t;
}

NetAddr* netaddr_new(int32_t id) {
    if (addrtype_get(id) == nullptr) {
        return nullptr;
    }
    auto* a = static_cast<NetAddr*>(hutil_alloc(sizeof(NetAddr)));
    netaddr_init(a, id);
    return a;
}

void netaddr_copy(const NetAddr* source, NetAddr* destination) {
    destination->type = source->type;
    if (source->type != nullptr) {
        source->type->copy(source->bytes, destination->bytes);
    }
}

void* netaddr_clone(const void* addr) {
    const auto* a = static_cast<const NetAddr*>(addr);
    if (a == nullptr || a->type == nullptr) {
        return nullptr;
    }
    NetAddr* c = netaddr_new(a->type->id);
    netaddr_copy(a, c);
    return c;
}

int32_t netaddr_hash(const void* addr) {
    const auto* a = static_cast<const NetAddr*>(addr);
    return a->type ? a->type->hash(a->bytes) : 0;
}

int32_t netaddr_compare(const void* a, const void* b) {
    const auto* x = static_cast<const NetAddr*>(a);
    const auto* y = static_cast<const NetAddr*>(b);
    if (x->type == nullptr) {
        return 1;
    }
    if (x->type != y->type) {
        return 1;
    }
    return x->type->compare(x->bytes, y->bytes);
}

void netaddr_clear(NetAddr* addr) {
    if (addr->type) {
        addr->type->clear(addr->bytes);
    }
}

char* netaddr_to_text(const NetAddr* addr) {
    if (addr == nullptr || addr->type == nullptr) {
        return hutil_strdup("");
    }
    return addr->type->to_text(addr->bytes);
}

void netaddr_format(const NetAddr* addr, char* buffer) {
    if (addr == nullptr || addr->type == nullptr) {
        buffer[0] = '\0';
        return;
    }
    addr->type->format(addr->bytes, buffer);
}

void netaddr_parse(NetAddr* addr, const char* text) {
    if (addr->type) {
        addr->type->parse(addr->bytes, text);
    }
}

uint8_t* netaddr_bytes(NetAddr* addr) {
    return addr->bytes;
}
const uint8_t* netaddr_bytes(const NetAddr* addr) {
    return addr->bytes;
}

#include "core/netaddr_ether.h"
#include "core/netaddr_ip.h"

void netaddr_register_builtin_types() {
    addrtype_registry_create();
    netaddr_ether_register();
    netaddr_ip_register();
    netaddr_current_type = ADDRTYPE_ETHER;
}
