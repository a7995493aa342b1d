// Reader of the protocol definition file: builds the protocol tree and its name table.
#pragma once

#include "protocols/pd.h"

#include <cstddef>

// Parses the file at path into the protocol tree and symbol_table, and returns protocol_root.
// Null when the file cannot be opened (a warning box and a line on standard output), when it
// holds a syntax error (not reported), when it breaks a limit of the format (one line on
// standard error naming the file, the line and the problem) or when it defines no ROOT. A
// failed parse leaves protocol_root and symbol_table null. Main thread, before the workers.
ProtocolNode* pdl_parse(const char* path);

// The same for a definition held in memory; file_name names it in diagnostics.
ProtocolNode* pdl_parse_buffer(const char* data, size_t size, const char* file_name);
// How many reads of its file the scanner has made in this process; a long token costs a few, so
// reading stays linear in the file's size.
uint64_t pdl_scan_reads();

// Frees the tree and table of the last successful parse and sets protocol_root and
// symbol_table to null; uninstalls the classifier. For tests and fuzzers: the program itself
// keeps its tree for the whole run.
void pdl_release();
