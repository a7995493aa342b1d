// The ethers and manufacturers files: one line format for both, read once at start-up.
#pragma once

#include "core/hashtable.h"
#include "core/netaddr.h"

#include <cstdint>

enum : int32_t {
    PARSE_NAME_MAX = 80,    // a name keeps at most 79 characters and its terminator
    ETHERS_LINE_MAX = 1024, // ethers lines are read 1023 characters at a time
    MANF_LINE_MAX = 256,    // manufacturers lines 255 at a time
};

// Splits one line: six hexadecimal fields separated (and possibly preceded) by runs of
// ".-: \t\n", each giving the low 8 bits of one address byte, then a name that ends at ":",
// space, tab, newline or the end of the line. On success stores an Ethernet address into
// *address, copies the name (at most 79 characters, terminated) into name, which holds at least
// PARSE_NAME_MAX bytes, and returns 0. Returns -1, leaving both untouched, when the line holds
// fewer than six fields or no name. Safe to call from any thread.
int32_t parse_ether_line(const char* line, NetAddr* address, char* name);

// Reads the ethers file into the resolver's Ethernet tables (hostc_init must have run): each
// valid line becomes a HostEntry without a host record; a later line replaces an earlier one with
// the same address in the address table and with the same name in the name table. Comment lines
// ("#" first) and malformed lines are skipped silently. 0 when the file was read, -1 when it could
// not be opened.
int32_t ethers_read(const char* path);

// A new manufacturers table (cloned NetAddr keys hashed on their first three bytes, duplicated
// vendor words) filled from the file; a later line for the same prefix replaces the vendor. Empty
// when the file cannot be opened. Never returns null.
HashTable* manf_read(const char* path);

// The vendor stored for a prefix (an address whose last three bytes are zero), or null.
const char* manf_find(const HashTable* manufacturers, const NetAddr* prefix);
