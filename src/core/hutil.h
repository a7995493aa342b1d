// Allocation that never returns null, text duplication, and the run-time clock text.
#pragma once

#include <cstddef>

// Memory of the given size, zeroed. On exhaustion prints
// "ERROR: Could not allocate memory\n" on standard error and exits with -1. Never returns null.
void* hutil_alloc(size_t size);

// A copy of text in memory from hutil_alloc. A null text gives null.
char* hutil_strdup(const char* text);

// Releases memory from hutil_alloc or hutil_strdup; null is ignored.
void hutil_free(void* p);

// Ends the program the way an allocation failure does. Never returns.
[[noreturn]] void hutil_out_of_memory();

// Time since the first call as "%02d:%02d:%02d" (hours not wrapped), in one static buffer.
// User-interface thread only.
const char* hutil_runtime();

// Copies at most size-1 bytes of src into dst and terminates it (size > 0).
void hutil_copy_text(char* dst, const char* src, size_t size);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hutil_hex_digit(char c);
