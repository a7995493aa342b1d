// The protocol name table and the root of the protocol tree.
#include "protocols/symbol.h"

// Finds a Symbol by name in a shared hash table, giving null while no table exists.
SymbolTable* symbol_table = nullptr;
ProtocolNode* protocol_root = nullptr;

// For "ab", 97 doubles to 194, XOR with 98 gives 160, and doubling gives 320.
int32_t symbol_hash(const void* name) {
    uint32_t h = 0;
    for (const char* c = static_cast<const char*>(name); *c != '\0'; ++c) {
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
        h <<= 1;
    }
    return static_cast<int32_t>(h);
}

Symbol* symbol_lookup(const char* name) {
    if (symbol_table == nullptr || name == nullptr) {
        return nullptr;
    }
    return static_cast<Symbol*>(hashtable_get(symbol_table, name));
}
