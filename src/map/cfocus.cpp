// The focus dictionary, the custom focus file and the colour of a link under the current focus.
#include "map/cfocus.h"

#include "core/file.h"
#include "core/hashtable.h"
#include "core/hutil.h"
#include "core/ui_hooks.h"
#include "map/palette.h"
#include "model/net.h"
#include "protocols/pd.h"
#include "protocols/symbol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

List* focus_dictionary = nullptr;
Focus* current_focus = nullptr;

std::mutex& focus_lock() {
    static std::mutex m;
    return m;
}

Focus* focus_create(const char* name) {
    auto* f = new Focus{};
    hutil_copy_text(f->name, name != nullptr ? name : "", FOCUS_NAME_SIZE);
    f->entries = list_create();
    return f;
}

FocusEntry* focus_add(Focus* focus, ProtocolNode* node, int32_t colour) {
    auto* e = new FocusEntry{.node = node, .colour = colour};
    list_append(focus->entries, e);
    focus->count = focus->entries->count;
    return e;
}

bool focus_remove(Focus* focus, FocusEntry* entry) {
    if (focus == nullptr || list_find(focus->entries, entry, [](const void* key, const void* d) {
                                return key == d ? 0 : 1;
                            }) == nullptr) {
        return false;
    }
    list_remove(focus->entries, entry);
    delete entry;
    focus->count = focus->entries->count;
    return true;
}

void focus_free(Focus* focus) {
    if (focus == nullptr) {
        return;
    }
    list_destroy(focus->entries, [](void* d) { delete static_cast<FocusEntry*>(d); });
    delete focus;
}

List* cfocus_copy(const List* dictionary) {
    List* copy = list_create();
    if (dictionary == nullptr) {
        return copy;
    }
    list_each(dictionary, [copy](void* d) {
        const auto* f = static_cast<const Focus*>(d);
        Focus* g = focus_create(f->name);
        list_each(f->entries, [g](void* e) {
            const auto* entry = static_cast<const FocusEntry*>(e);
            focus_add(g, entry->node, entry->colour);
        });
        list_append(copy, g);
    });
    return copy;
}

void cfocus_free(List* dictionary) {
    if (dictionary != nullptr) {
        list_destroy(dictionary, [](void* d) { focus_free(static_cast<Focus*>(d)); });
    }
}

void cfocus_install(List* dictionary, Focus* current) {
    List* old = nullptr;
    {
        std::lock_guard<std::mutex> g(focus_lock());
        old = focus_dictionary;
        focus_dictionary = dictionary;
        current_focus = current;
    }
    if (old != dictionary) {
        cfocus_free(old);
    }
}

namespace {

// Reads a line the way fgets does: at most max bytes, ending after a line feed; a longer line
// is left to the next read. False when no byte could be read.
bool read_line(FILE* file, int32_t max, std::string* line) {
    line->clear();
    while (static_cast<int32_t>(line->size()) < max) {
        const int c = std::fgetc(file);
        if (c == EOF) {
            break;
        }
        line->push_back(static_cast<char>(c));
        if (c == '\n') {
            break;
        }
    }
    return !line->empty();
}

bool read_i32(FILE* file, int32_t* value) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, file) != 4) {
        return false;
    }
    *value =
        static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool write_i32(FILE* file, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    return std::fwrite(b, 1, 4, file) == 4;
}

// A name written on one line: a line feed inside it would end the line early.
bool write_line(FILE* file, const char* text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n') {
            c = ' ';
        }
    }
    line.push_back('\n');
    return std::fwrite(line.data(), 1, line.size(), file) == line.size();
}

ProtocolNode* protocol_by_name(const char* name) {
    Symbol* s = symbol_lookup(name);
    return s != nullptr ? s->node : nullptr;
}

// The foci of the file from its current position. Reading stops at the end of the file; what
// was read completely is kept, also when the file ends inside a focus. *complete is false when
// anything of the file was not taken as written (an early end, a cut or unterminated line, a
// protocol the protocol file lacks).
List* read_foci(FILE* file, bool* complete) {
    List* foci = list_create();
    std::string line;
    auto take_line = [&](int32_t max) {
        if (!read_line(file, max, &line)) {
            return false;
        }
        if (line.back() != '\n') {
            *complete = false;
        }
        line.pop_back();
        return true;
    };
    while (take_line(FOCUS_NAME_LINE_MAX)) {
        if (line.size() >= FOCUS_NAME_SIZE) {
            *complete = false;
        }
        Focus* focus = focus_create(line.c_str());
        list_append(foci, focus);
        int32_t count = 0;
        if (!read_i32(file, &count)) {
            *complete = false;
            break;
        }
        for (int32_t i = 0; i < count; ++i) {
            int32_t colour = 0;
            if (!take_line(FOCUS_PROTOCOL_LINE_MAX) || !read_i32(file, &colour)) {
                *complete = false;
                return foci;
            }
            if (ProtocolNode* node = protocol_by_name(line.c_str())) {
                focus_add(focus, node, colour);
            } else {
                *complete = false;
            }
        }
        if (count < 0) {
            *complete = false;
        }
    }
    if (std::ferror(file) != 0) {
        *complete = false;
    }
    return foci;
}

// The palette section: false when it is not the one a dump writes back (a count beyond the
// palette, fewer colours than counted, or bits beyond 24 in a colour).
bool read_palette(FILE* file) {
    const long start = std::ftell(file);
    unsigned char header[4];
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fseek(file, start, SEEK_SET);
    const uint32_t count = got == 4 ? (header[0] | header[1] << 8 | header[2] << 16 |
                                       static_cast<uint32_t>(header[3]) << 24)
                                    : 0;
    const int32_t read = palette_read(file, &palette);
    if (got == 0 && std::feof(file) != 0) {
        return true; // an empty file holds nothing to lose
    }
    bool exact = got == 4 && count <= static_cast<uint32_t>(PALETTE_SLOTS) &&
                 read == static_cast<int32_t>(count);
    // Colours are stored in 24 bits; re-read the section to see whether any carried more.
    if (exact && count > 0) {
        const long end = std::ftell(file);
        std::fseek(file, start + 4, SEEK_SET);
        for (uint32_t i = 0; i < count && exact; ++i) {
            int32_t colour = 0;
            exact = read_i32(file, &colour) && (static_cast<uint32_t>(colour) >> 24) == 0;
        }
        std::fseek(file, end, SEEK_SET);
    }
    return exact;
}

// Where the dictionary was read from, and whether it was read to its end.
struct FocusFileState {
    std::string path;
    bool complete = true;
};
FocusFileState& focus_file_state() {
    static FocusFileState state;
    return state;
}

} // namespace

int32_t cfocus_read(const char* path) {
    FocusFileState& state = focus_file_state();
    state.path = path;
    state.complete = true;
    FileStream file = file_open(path, "rb");
    if (!file) {
        char text[512];
        std::snprintf(text, sizeof text, "Custom Focus: Could not open file %s for parsing", path);
        ui_message_box("Orvath Software", text, MESSAGE_WARNING);
        cfocus_install(list_create(), nullptr);
        return -1;
    }
    state.complete = read_palette(file.get());
    List* foci = read_foci(file.get(), &state.complete);
    const int32_t count = foci->count;
    cfocus_install(foci, nullptr);
    return count;
}

void cfocus_select(const char* name) {
    std::lock_guard<std::mutex> g(focus_lock());
    Focus* found = nullptr;
    if (focus_dictionary != nullptr && name != nullptr) {
        list_each(focus_dictionary, [&](void* d) {
            auto* f = static_cast<Focus*>(d);
            if (std::strcmp(f->name, name) == 0) {
                found = f;
            }
        });
    }
    current_focus = found;
}

namespace {
bool write_file(FILE* file) {
    if (palette_write(file, &palette) != PALETTE_SLOTS) {
        return false;
    }
    bool ok = true;
    if (focus_dictionary != nullptr) {
        list_each(focus_dictionary, [&](void* d) {
            const auto* f = static_cast<const Focus*>(d);
            ok = ok && write_line(file, f->name) && write_i32(file, f->entries->count);
            list_each(f->entries, [&](void* e) {
                const auto* entry = static_cast<const FocusEntry*>(e);
                ok = ok && write_line(file, entry->node != nullptr ? entry->node->name : "") &&
                     write_i32(file, entry->colour);
            });
        });
    }
    return ok;
}
} // namespace

namespace {
void cannot_overwrite(const char* path) {
    std::printf("cfocus_dump: Warning - cannot overwrite %s\n", path);
    std::fflush(stdout);
}
} // namespace

int32_t cfocus_dump(const char* path) {
    FocusFileState& state = focus_file_state();
    struct stat st {};
    if (!state.complete && state.path == path && lstat(path, &st) == 0) {
        if (!file_keep_original(path, "custom focus file", "cfocus_dump")) {
            // Without a copy of the original, leave it as it is.
            cannot_overwrite(path);
            return -1;
        }
        state.complete = true;
    }
    AtomicFile file;
    if (!file.open(path) || !write_file(file.stream()) || !file.commit()) {
        cannot_overwrite(path);
        return -1;
    }
    return 0;
}

void cfocus_load(const char* path, const char* name) {
    cfocus_read(path);
    cfocus_select(name);
}

void cfocus_dump_at_exit(const char* path) {
    cfocus_dump(path);
}

int32_t cfocus_link_colour(const Link* link) {
    std::lock_guard<std::mutex> g(focus_lock());
    if (current_focus == nullptr || current_focus->entries == nullptr || link == nullptr ||
        link->protocol_stats == nullptr) {
        return -1;
    }
    uint64_t best = 0;
    int32_t result = -1;
    for (ListElement* e = current_focus->entries->head; e != nullptr; e = e->next) {
        const auto* entry = static_cast<const FocusEntry*>(e->data);
        const LinkProtocolStat* stat = linkstat_find(link, entry->node);
        if (stat != nullptr && stat->bytes > best) {
            best = stat->bytes;
            result = entry->colour;
        }
    }
    return result;
}
