// Shared by the alarm language's scanner and grammar; not for other modules.
#pragma once

#include <cstddef>
#include <cstdio>

// True when the protocol symbol table holds the name.
bool adl_protocol_known(const char* name);
char* adl_strdup(const char* text);
char* adl_strndup(const char* text, size_t length);

// The file being read, for the read-error diagnostic.
const char* adl_source_name();
// A string held a NUL byte, which ends it: warns once per file and keeps the file's original
// at the exit rewrite (as for a file not read to its end).
void adl_string_cut();
// Counts the scanner's reads of its file (adl_scan_reads).
void adl_note_read();

// Points the scanner at a new file / releases its buffers.
void adl_scan_start(FILE* file);
void adl_scan_start_buffer(const char* data, size_t size);
void adl_scan_end();
// The parse proper: 0 when the file was read to its end, nonzero at a syntax error.
int adl_run_parser();
