// Protocol foci: named sets of protocols with palette slots, kept in the custom focus file
// together with the palette; the current focus colours the links of the map.
#pragma once

#include "core/list.h"

#include <cstdint>
#include <mutex>

struct Link;
struct ProtocolNode;

enum : int32_t {
    FOCUS_NAME_SIZE = 32,         // 31 characters and the terminator
    FOCUS_ENTRIES_MAX = 17,       // rows of the protocol key besides "Other"
    FOCUS_NAME_LINE_MAX = 79,     // bytes of a focus name line read, line feed included
    FOCUS_PROTOCOL_LINE_MAX = 20, // bytes of a protocol name line read, line feed included
};

struct FocusEntry {
    ProtocolNode* node; // shared with the protocol tree
    int32_t colour;     // palette slot 0..31
};

// Invariant: count equals the number of entries; entries are owned, in the order added.
struct Focus {
    char name[FOCUS_NAME_SIZE];
    int32_t count;
    List* entries; // of FocusEntry
};

// The foci in file order (owned), and the one that colours the links (an element of it, or
// null). Both change only in the user-interface thread, under focus_lock(); the capture
// thread reads them under that lock.
extern List* focus_dictionary;
extern Focus* current_focus;
std::mutex& focus_lock();

// A new focus with the name (cut to 31 characters) and no entries.
Focus* focus_create(const char* name);
// Appends an entry; the result is the entry.
FocusEntry* focus_add(Focus* focus, ProtocolNode* node, int32_t colour);
// Unlinks and frees an entry of the focus; false, and nothing changed, when it is not there.
bool focus_remove(Focus* focus, FocusEntry* entry);
void focus_free(Focus* focus);
// A copy of a dictionary: every focus with its name, count and copied entries (protocols
// shared). A null dictionary gives an empty list.
List* cfocus_copy(const List* dictionary);
// Frees a dictionary and its foci; null is ignored.
void cfocus_free(List* dictionary);
// Makes dictionary the focus dictionary and current (an element of it, or null) the current
// focus, safely against the capture thread, then frees the previous dictionary.
void cfocus_install(List* dictionary, Focus* current);

// Reads the custom focus file: the palette section (palette_read) and the foci, whose protocol
// names are looked up with symbol_lookup (unknown ones are skipped). The foci read become the
// dictionary and the current focus becomes none. When the file cannot be opened: the message
// box "Custom Focus: Could not open file PATH for parsing" and an empty dictionary, result -1.
// A file that ends early keeps every focus and entry read completely (and is kept by the next
// cfocus_dump, see there). Otherwise the number of
// foci read.
int32_t cfocus_read(const char* path);
// Makes the last focus named exactly name the current focus; none when there is none.
void cfocus_select(const char* name);
// Writes the palette and every focus to path (replacing the file only once all is written).
// 0 on success; -1 with "cfocus_dump: Warning - cannot overwrite PATH" on standard output when
// the file cannot be written (an existing file is then left as it was). When path is the file
// cfocus_read could not read to its end, its original is first copied to PATH.bak (or the next
// free PATH.bak.N) with a warning naming both; without that copy nothing is written.
int32_t cfocus_dump(const char* path);
// Start-up: cfocus_read, then cfocus_select of name.
void cfocus_load(const char* path, const char* name);
// Exit: cfocus_dump, result ignored (it reports its own failure).
void cfocus_dump_at_exit(const char* path);

// The palette slot of the current focus's protocol that carried the most bytes over the link
// (the earlier entry on equal counts); -1 when there is no current focus or none of its
// protocols carried a byte. The link's protocol table is read: another thread than the capture
// thread must hold the model lock.
int32_t cfocus_link_colour(const Link* link);
