// The name table of the protocol definition file and the root of the protocol tree.
#pragma once

#include "core/hashtable.h"
#include "protocols/pd.h"

#include <cstdint>

enum : int32_t {
    SYMBOL_NAME_SIZE = 20, // 19 characters and the terminator
};

enum SymbolKind : int32_t {
    SYMBOL_NAMED = 0,     // only mentioned so far
    SYMBOL_PRIMITIVE = 1, // declared by "primitive", or a catch-all
    SYMBOL_PROTOCOL = 2,  // declared by "protocol" with a block
};

// One name of the file. node is null while the name was only mentioned.
struct Symbol {
    char name[SYMBOL_NAME_SIZE];
    ProtocolNode* node;
    int32_t kind;
};

// Symbols keyed by their full name text (symbol_hash, strcmp); the table owns its Symbols.
using SymbolTable = HashTable;

// The table of the last successful parse, null before one. Read-only afterwards.
extern SymbolTable* symbol_table;
// The root of the protocol tree (the node of "ROOT"), null until a file parsed successfully.
extern ProtocolNode* protocol_root;

// The Symbol of an exact, case-sensitive name, or null (also before any parse).
Symbol* symbol_lookup(const char* name);

// The table's hash: XOR in each character (sign-extended), then shift left one bit.
int32_t symbol_hash(const void* name);
