// The protocol definition file: the meaning of each construct, the limits a file must keep,
// and the parse driver.
#include "protocols/pdl.h"

#include "core/hutil.h"
#include "core/ui_hooks.h"
#include "model/frame.h"
#include "protocols/pd_index.h"
#include "protocols/pdl_grammar.h"
#include "protocols/pdl_parser.h"

// Turns a protocol definition into the tree and name table used for classification. The parse runs
// over one PdlParse: a name is declared first, then completed as a primitive or as a protocol
// head, and a head opens the block that the following tests and the block end work on. Checks on
// the whole tree come after the last block. Only a tree that passes them is published in
// protocol_root and symbol_table, with its memory kept until pdl_release; a parse that fails on
// the way frees what it allocated.
#define YYSTYPE PDLSTYPE
#define YYLTYPE PDLLTYPE
#include "protocols/pdl_scanner.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char CATCH_ALL_NAME[] = "OTHER_";
constexpr const char CATCH_ALL_DESCRIPTION[] = "Other ";
// sizeof counts the terminator, so 1 is taken off: the prefix is 6 characters, and a name within
// this limit still fits a Symbol with OTHER_ in front.
constexpr int32_t PROTOCOL_NAME_LIMIT = SYMBOL_NAME_SIZE - 1 - (sizeof CATCH_ALL_NAME - 1);
constexpr int32_t DESCRIPTION_LIMIT = PROTOCOL_DESCRIPTION_SIZE - 1;
// 31 - 6 = 25 characters, so that the catch-all's description, prefix included, still fits its
// field.
constexpr int32_t PROTOCOL_DESCRIPTION_LIMIT =
    DESCRIPTION_LIMIT - int32_t(sizeof CATCH_ALL_DESCRIPTION - 1);

// Memory of the last successful parse, kept for pdl_release.
std::vector<void*> kept_allocations;

// Each block is recorded as it is made, so a failed parse can free everything without walking a
// half-built tree.
void* parse_alloc(PdlParse* parse, size_t size) {
    void* p = hutil_alloc(size);
    parse->allocations.push_back(p);
    return p;
}

// The empty braces zero the links, offsets and test_flags, and pdl_block_end relies on that for
// its catch-all. The node is not entered in the table; the caller hangs it on a Symbol.
ProtocolNode* new_node(PdlParse* parse, const char* name) {
    auto* node = new (parse_alloc(parse, sizeof(ProtocolNode))) ProtocolNode{};
    hutil_copy_text(node->name, name, sizeof node->name);
    node->counters = new (parse_alloc(parse, sizeof(ProtocolCounters))) ProtocolCounters{};
    return node;
}

Symbol* new_symbol(PdlParse* parse, const char* name, int32_t kind) {
    auto* symbol = new (parse_alloc(parse, sizeof(Symbol))) Symbol{};
    hutil_copy_text(symbol->name, name, sizeof symbol->name);
    symbol->kind = kind;
    // The key passed is the Symbol's own copy of the name, since the caller's text may be a local
    // string, as in pdl_block_end.
    hashtable_insert(parse->table, symbol->name, symbol);
    return symbol;
}

void free_table(SymbolTable* table) {
    hashtable_destroy(table);
}

void free_allocations(std::vector<void*>* allocations) {
    for (void* p : *allocations) {
        hutil_free(p);
    }
    // Emptying the list keeps a second release from freeing the same memory again.
    allocations->clear();
}

// Rejects a description longer than limit characters.
bool check_description(PdlParse* parse, const Symbol* symbol, const char* description,
                       int32_t limit, int32_t line) {
    if (std::strlen(description) > size_t(limit)) {
        pdl_reject(parse, line, "description of %s is longer than %d characters", symbol->name,
                   limit);
        return false;
    }
    return true;
}

// Depth of the tree below node (node at level depth): false and a report when any node lies
// deeper than PROTOCOL_PATH_MAX levels.
bool check_depth(PdlParse* parse, const ProtocolNode* node, int32_t depth) {
    for (const ProtocolNode* c = node->child; c != nullptr; c = c->next) {
        // The root is level 1, so a child of a level 6 node is refused; pd_classify stops after
        // that many matches and could not reach it. The limit also bounds the recursion.
        if (depth + 1 > PROTOCOL_PATH_MAX) {
            pdl_reject(parse, parse->info[c].test_line,
                       "%s makes the protocol tree deeper than %d levels", c->name,
                       PROTOCOL_PATH_MAX);
            return false;
        }
        if (!check_depth(parse, c, depth + 1)) {
            return false;
        }
    }
    return true;
}

ProtocolNode* run_parse(PdlParse* parse, const char* data, size_t size) {
    parse->table = hashtable_create_ops({.hash = symbol_hash});
    yyscan_t scanner = nullptr;
    if (pdllex_init_extra(parse, &scanner) != 0) {
        hutil_out_of_memory();
    }
    if (parse->stream != nullptr) {
        pdlset_in(parse->stream, scanner);
        pdl_switch_to_buffer(pdl_create_buffer(parse->stream, 16384, scanner), scanner);
    } else {
        pdl_scan_bytes(data, int(size), scanner);
    }
    // A reentrant flex scanner keeps the line number in its current buffer, so this has to follow
    // the creation of the buffer.
    pdlset_lineno(1, scanner);
    int result = pdlparse(scanner, parse);
    pdllex_destroy(scanner);
    // Correct syntax is not enough: the finished tree must pass too. After a syntax error the
    // check is skipped, as the tree may be half built.
    if (result == 0 && !pdl_file_end(parse)) {
        result = 1;
    }

    if (result != 0) {
        // The table goes first, because its entries point to Symbols that free_allocations
        // returns.
        free_table(parse->table);
        free_allocations(&parse->allocations);
        protocol_root = nullptr;
        symbol_table = nullptr;
        return nullptr;
    }
    symbol_table = parse->table;
    // The look-up cannot fail here: pdl_file_end has already found ROOT with a node.
    protocol_root = static_cast<Symbol*>(hashtable_get(parse->table, "ROOT"))->node;
    // The index needs the final sibling chains, and its memory joins parse->allocations, so it is
    // built after the checks and before the list is moved away.
    pd_index_build(protocol_root, &parse->allocations);
    kept_allocations = std::move(parse->allocations);
    return protocol_root;
}

} // namespace

void pdl_reject(PdlParse* parse, int32_t line, const char* format, ...) {
    if (parse->rejected) {
        return;
    }
    parse->rejected = true;
    char problem[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(problem, sizeof problem, format, args);
    va_end(args);
    if (line > 0) {
        std::fprintf(stderr, "pdl_parse: ERROR - %s:%d: %s\n", parse->file_name, line, problem);
    } else {
        std::fprintf(stderr, "pdl_parse: ERROR - %s: %s\n", parse->file_name, problem);
    }
}

// A name yields the same Symbol wherever it occurs, which lets a test and a declaration share one
// node in either order.
Symbol* pdl_enter_name(PdlParse* parse, const char* name) {
    auto* symbol = static_cast<Symbol*>(hashtable_get(parse->table, name));
    return symbol != nullptr ? symbol : new_symbol(parse, name, SYMBOL_NAMED);
}

namespace {
uint64_t scan_reads = 0;
} // namespace

uint64_t pdl_scan_reads() {
    return scan_reads;
}

size_t pdl_read_input(PdlParse* parse, char* buffer, size_t size) {
    ++scan_reads;
    size_t n = std::fread(buffer, 1, size, parse->stream);
    // Zero bytes can mean the end of the file or a failure; ferror tells them apart, and the end
    // is passed on to the scanner as 0.
    if (n == 0 && std::ferror(parse->stream)) {
        std::fprintf(stderr, "pdl_parse: ERROR - cannot read %s: %s\n", parse->file_name,
                     std::strerror(errno));
        std::exit(1);
    }
    return n;
}

bool pdl_name_definition(PdlParse* parse, Symbol* symbol, uint32_t low, uint32_t high,
                         int32_t line) {
    // A test read earlier may have made the node already; its parent and offsets are then kept and
    // only the value range is added.
    if (symbol->node == nullptr) {
        symbol->node = new_node(parse, symbol->name);
    }
    PdlNodeInfo& info = parse->info[symbol->node];
    // Catch-alls have a declared_line as well, so this check comes first to give the fitting
    // message.
    if (info.catch_all) {
        pdl_reject(parse, line, "%s is the name of a catch-all", symbol->name);
        return false;
    }
    if (info.declared_line != 0) {
        pdl_reject(parse, line, "%s is declared twice (first on line %d)", symbol->name,
                   info.declared_line);
        return false;
    }
    info.declared_line = line;
    symbol->node->value_low = low;
    symbol->node->value_high = high;
    return true;
}

// Needs the node that pdl_name_definition gave the symbol, as does pdl_protocol_head.
bool pdl_primitive(PdlParse* parse, Symbol* symbol, const char* description, int32_t line) {
    if (!check_description(parse, symbol, description, DESCRIPTION_LIMIT, line)) {
        return false;
    }
    symbol->kind = SYMBOL_PRIMITIVE;
    hutil_copy_text(symbol->node->description, description, sizeof symbol->node->description);
    return true;
}

// Opens a block by setting block_symbol and emptying block_last, which pdl_field_test and
// pdl_block_end work on. There is one of each, so a block must end before the next begins. The
// limits are tighter than a primitive's because the block end puts the catch-all prefixes in front
// of both texts.
bool pdl_protocol_head(PdlParse* parse, Symbol* symbol, const char* description,
                       uint32_t header_length, int32_t line) {
    if (std::strlen(symbol->name) > size_t(PROTOCOL_NAME_LIMIT)) {
        pdl_reject(parse, line, "protocol name %s is longer than %d characters", symbol->name,
                   PROTOCOL_NAME_LIMIT);
        return false;
    }
    if (!check_description(parse, symbol, description, PROTOCOL_DESCRIPTION_LIMIT, line)) {
        return false;
    }
    ProtocolNode* node = symbol->node;
    hutil_copy_text(node->description, description, sizeof node->description);
    node->header_length = static_cast<int32_t>(header_length);
    parse->block_symbol = symbol;
    parse->block_last = nullptr;
    return true;
}

bool pdl_field_test(PdlParse* parse, Symbol* target, uint32_t flags, uint32_t offset,
                    uint32_t second_offset, int32_t line) {
    ProtocolNode* parent = parse->block_symbol->node;
    if (std::strcmp(target->name, "ROOT") == 0) {
        pdl_reject(parse, line, "ROOT cannot be the target of a test");
        return false;
    }
    // The target may be declared further down, so its node is made here if need be.
    if (target->node == nullptr) {
        target->node = new_node(parse, target->name);
    }
    ProtocolNode* node = target->node;
    if (node == parent) {
        pdl_reject(parse, line, "%s is tested in its own block", target->name);
        return false;
    }
    PdlNodeInfo& info = parse->info[node];
    // A node has a single next link and one set of test fields; a second test would overwrite both
    // and break the first block's chain.
    if (info.parent != nullptr) {
        pdl_reject(parse, line, "%s is already tested on line %d (in the block of %s)",
                   target->name, info.test_line, info.parent->name);
        return false;
    }
    info.parent = parent;
    info.test_line = line;
    node->test_flags = flags;
    node->offset = static_cast<int32_t>(offset);
    node->second_offset = static_cast<int32_t>(second_offset);
    node->has_second_offset = offset != second_offset ? 1 : 0;
    // Each test goes to the front of the chain: A, B, C in the file become C, B, A. The classifier
    // takes the first match, so where ranges overlap the later test wins.
    node->next = parse->block_last;
    parse->block_last = node;
    return true;
}

bool pdl_block_end(PdlParse* parse, int32_t line) {
    Symbol* symbol = parse->block_symbol;
    ProtocolNode* parent = symbol->node;
    std::string name = std::string(CATCH_ALL_NAME) + parent->name;
    std::string description = std::string(CATCH_ALL_DESCRIPTION) + parent->description;
    const auto* existing = static_cast<const Symbol*>(hashtable_get(parse->table, name.c_str()));
    // A Symbol without a node is just a name met so far and does not stand in the way.
    if (existing != nullptr && existing->node != nullptr) {
        pdl_reject(parse, parse->info[existing->node].declared_line,
                   "%s is the name of the catch-all of %s", name.c_str(), parent->name);
        return false;
    }
    Symbol* catch_symbol = new_symbol(parse, name.c_str(), SYMBOL_PRIMITIVE);
    ProtocolNode* catch_all = new_node(parse, name.c_str());
    hutil_copy_text(catch_all->description, description.c_str(), sizeof catch_all->description);
    // With test_flags left at 0 the field width is 0, so read_field gives 0 without looking at the
    // frame, and this range holds it. The catch-all therefore matches even when the captured bytes
    // have run out.
    catch_all->value_low = 0;
    catch_all->value_high = 0xFFFFFFFFu;
    catch_symbol->node = catch_all;
    PdlNodeInfo& info = parse->info[catch_all];
    info.declared_line = line;
    info.parent = parent;
    info.test_line = line;
    info.catch_all = true;

    parent->child = parse->block_last;
    symbol->kind = SYMBOL_PROTOCOL;
    ProtocolNode* first = parse->block_last;
    // The catch-all goes to the very end, as siblings behind it would never be tried. The loop
    // needs at least one test in the block.
    while (first->next != nullptr) {
        first = first->next;
    }
    first->next = catch_all;
    // Only protocols with a block become parents, so this list is enough for the search for
    // cycles.
    parse->blocks.push_back(parent);
    return true;
}

bool pdl_file_end(PdlParse* parse) {
    // Each node has at most one parent, so a cycle shows as a walk up the parents that comes
    // back to where it started.
    for (ProtocolNode* block : parse->blocks) {
        const ProtocolNode* p = parse->info[block].parent;
        // If A is tested in B and B in A, the walk from A meets B, then A, and is refused. The
        // step limit ends a walk caught in a cycle that does not contain its start; that cycle is
        // found when the walk starts from one of its own members.
        for (size_t steps = 0; p != nullptr && steps <= parse->blocks.size(); ++steps) {
            if (p == block) {
                pdl_reject(parse, parse->info[block].test_line, "%s is its own ancestor",
                           block->name);
                return false;
            }
            p = parse->info[p].parent;
        }
    }
    const auto* root = static_cast<const Symbol*>(hashtable_get(parse->table, "ROOT"));
    if (root == nullptr || root->node == nullptr) {
        pdl_reject(parse, 0, "no protocol ROOT is declared");
        return false;
    }
    // Only what hangs below ROOT is measured; the classifier never gets to other blocks.
    return check_depth(parse, root->node, 1);
}

ProtocolNode* pdl_parse(const char* path) {
    std::FILE* stream = std::fopen(path, "r");
    struct stat st {};
    // On Linux fopen can open a directory for reading, so that case is turned into the same
    // warning as a missing file.
    if (stream != nullptr && (fstat(fileno(stream), &st) != 0 || S_ISDIR(st.st_mode))) {
        std::fclose(stream);
        stream = nullptr;
    }
    if (stream == nullptr) {
        std::string text = std::string("Protocol Definition Language: Could not open file ") +
                           path + " for parsing";
        ui_message_box("Orvath Software", text.c_str(), MESSAGE_WARNING);
        std::printf("pdl_parse: Warning - %s not found\n", path);
        protocol_root = nullptr;
        symbol_table = nullptr;
        return nullptr;
    }
    PdlParse parse{};
    parse.file_name = path;
    parse.stream = stream;
    ProtocolNode* root = run_parse(&parse, nullptr, 0);
    std::fclose(stream);
    return root;
}

ProtocolNode* pdl_parse_buffer(const char* data, size_t size, const char* file_name) {
    // The scanner takes the length as an int and adds two end-of-buffer bytes, so size + 2 must
    // not pass INT_MAX.
    if (size > size_t(INT_MAX - 2)) {
        std::fprintf(stderr, "pdl_parse: ERROR - %s: file too large\n", file_name);
        return nullptr;
    }
    // stream stays null, which makes run_parse scan data instead of a file.
    PdlParse parse{};
    parse.file_name = file_name;
    return run_parse(&parse, data, size);
}

void pdl_release() {
    // Unhooked before anything is freed, so that no later frame is walked down freed nodes; a
    // different classifier is left in place.
    if (frame_classifier == pd_classify) {
        frame_classifier = nullptr;
    }
    free_table(symbol_table);
    free_allocations(&kept_allocations);
    symbol_table = nullptr;
    protocol_root = nullptr;
}
