// State of one parse of a protocol definition file, shared by the scanner and the grammar.
#pragma once

#include "protocols/symbol.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// What the parse knows about a node beyond the node itself: where it was declared and which
// block tests it. Used to reject files whose tree would misbehave.
struct PdlNodeInfo {
    int32_t declared_line = 0; // 0 while not declared
    ProtocolNode* parent = nullptr;
    int32_t test_line = 0; // line of the test that makes it a child of parent
    bool catch_all = false;
};

struct PdlParse {
    const char* file_name;
    std::FILE* stream; // null when parsing a buffer
    SymbolTable* table;
    std::vector<void*> allocations; // every node, counter and Symbol of this parse
    std::unordered_map<const ProtocolNode*, PdlNodeInfo> info;
    std::vector<ProtocolNode*> blocks; // protocols with a block, in the order written
    std::deque<std::string> strings;   // texts of STRING tokens
    Symbol* block_symbol;              // the protocol whose block is being read
    ProtocolNode* block_last;          // the node of the last test read in that block
    bool rejected;                     // a limit of the format was broken (and reported)
};

// One line on standard error naming the file, the line and the problem; marks the parse
// rejected. Only the first problem of a parse is reported.
void pdl_reject(PdlParse* parse, int32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The Symbol of a name the scanner met, entered with kind 0 when new.
Symbol* pdl_enter_name(PdlParse* parse, const char* name);

// Reads up to size bytes of the file for the scanner; a read error ends the program.
size_t pdl_read_input(PdlParse* parse, char* buffer, size_t size);
