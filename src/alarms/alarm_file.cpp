// The alarm file: the reader's actions and entry point, the writer, and the exit sequence's save
// that never loses what the user wrote.
#include "alarms/adl_parse.h"
#include "alarms/adl_parse_actions.h"
#include "alarms/alarm_internal.h"

#include "core/file.h"
#include "core/ui_hooks.h"
#include "protocols/symbol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// --- scanner and grammar support ---

bool adl_protocol_known(const char* name) {
    return symbol_lookup(name) != nullptr;
}

// The result comes from hutil_strdup and is owned by the caller. Texts handed on to an alarm or a
// HostSpec change owner without another copy.
char* adl_strdup(const char* text) {
    return hutil_strdup(text);
}

// Copies exactly length bytes and adds the terminator itself, hence length + 1, so text need not
// end in a NUL at that point.
char* adl_strndup(const char* text, size_t length) {
    auto* s = static_cast<char*>(hutil_alloc(length + 1));
    std::memcpy(s, text, length);
    s[length] = '\0';
    return s;
}

namespace {
HostSpec* spec_new(int32_t kind) {
    auto* s = static_cast<HostSpec*>(hutil_alloc(sizeof(HostSpec)));
    s->kind = kind;
    s->name = nullptr;
    return s;
}

// Moves the operand by a shallow copy: the name pointer now belongs to to, so only the HostSpec
// block is freed, not the name. A null from leaves to as alarm_new set it, with kind
// HOSTSPEC_NONE.
void spec_move(HostSpec* from, HostSpec* to) {
    if (from == nullptr) {
        return;
    }
    *to = *from;
    hutil_free(from);
}
} // namespace

// Takes ownership of text and frees it once parsed; the operand keeps only the address, and its
// name stays null.
HostSpec* adl_operand_ether(char* text) {
    HostSpec* s = spec_new(HOSTSPEC_ETHER);
    netaddr_init(&s->address, ADDRTYPE_ETHER);
    netaddr_parse(&s->address, text);
    hutil_free(text);
    return s;
}

HostSpec* adl_operand_ip(int32_t a, int32_t b, int32_t c, int32_t d) {
    HostSpec* s = spec_new(HOSTSPEC_IP);
    netaddr_init(&s->address, ADDRTYPE_IP);
    const int32_t parts[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        // Only the low eight bits of each part are kept, so 255 stays 255 and 300 is stored as 44.
        // The first number written goes into bytes[0].
        s->address.bytes[i] = static_cast<uint8_t>(parts[i] & 0xFF);
    }
    return s;
}

// Takes ownership of name without copying it; adl_operand_free, or the alarm that receives the
// operand, then holds it.
HostSpec* adl_operand_name(char* name) {
    HostSpec* s = spec_new(HOSTSPEC_NAME);
    s->name = name;
    return s;
}

// For operands that never reached adl_object. One that did has already been freed by spec_move and
// must not come here.
void adl_operand_free(HostSpec* operand) {
    if (operand != nullptr) {
        hutil_free(operand->name);
        hutil_free(operand);
    }
}

// Consumes a and b, either of which may be null. The returned alarm carries one reference, held by
// the caller until adl_complete puts the alarm on the list.
Alarm* adl_object(int32_t kind, int32_t object_type, HostSpec* a, HostSpec* b) {
    Alarm* alarm = alarm_new();
    alarm->kind = kind;
    alarm->object_type = object_type;
    spec_move(a, &alarm->operand_a);
    spec_move(b, &alarm->operand_b);
    return alarm;
}

void adl_set_threshold(Alarm* alarm, int32_t level, int32_t value, int32_t unit) {
    alarm->level = level;
    alarm->value = value;
    alarm->unit = unit;
}

// Takes ownership of name and keeps it even when the look-up finds nothing, because alarm_line
// falls back on protocol_name when protocol is null.
void adl_set_protocol(Alarm* alarm, char* name) {
    const Symbol* symbol = symbol_lookup(name);
    alarm->protocol = symbol != nullptr ? symbol->node : nullptr;
    alarm->protocol_name = name;
}

// Last step for an alarm: takes ownership of notify, starts resolving both operands, then appends
// the alarm. No reference is added, so the one from alarm_new passes to the list.
void adl_complete(Alarm* alarm, char* notify, int32_t disabled) {
    alarm->notify = notify;
    alarm->disabled = disabled;
    alarm_resolve_operand(alarm, 0);
    alarm_resolve_operand(alarm, 1);
    list_append(alarm_list(), alarm);
}

// Rebuilds the line as text and frees both strings. With url x and notify y, enabled, it gives:
// Occurrence URL "x" "y" ON. The line end is part of the text because alarm_dump joins kept lines
// without adding one.
void adl_keep_url(char* url, char* notify, int32_t disabled) {
    std::string line = "Occurrence URL \"";
    line += url;
    line += "\" \"";
    line += notify;
    line += disabled ? "\" OFF \n" : "\" ON \n";
    alarm_kept_lines().push_back(std::move(line));
    hutil_free(url);
    hutil_free(notify);
}

// --- reading ---

const char* adl_source_name() {
    // The pointer refers into the shared state, so it holds only until the next read changes the
    // path.
    const std::string& path = alarm_file_state().path;
    return path.empty() ? "(buffer)" : path.c_str();
}

namespace {
uint64_t scan_reads = 0;
} // namespace

void adl_note_read() {
    ++scan_reads;
}

uint64_t adl_scan_reads() {
    return scan_reads;
}

void adl_string_cut() {
    AlarmFileState& state = alarm_file_state();
    // Warns once per read, however many strings are cut; adl_parse and adl_parse_buffer reset the
    // flag.
    if (!state.cut) {
        std::printf("adl_parse: Warning - %s: a string holds a NUL byte, which ends it\n",
                    adl_source_name());
        std::fflush(stdout);
    }
    state.cut = true;
}

List* adl_parse(const char* path) {
    List* list = alarm_list();
    AlarmFileState& state = alarm_file_state();
    state.path = path;
    // Stays true when the file cannot be opened: there is then nothing unread to protect, and
    // alarm_save writes without keeping an original.
    state.complete = true;
    state.cut = false;
    FILE* file = std::fopen(path, "r");
    state.opened = file != nullptr;
    if (file == nullptr) {
        std::string text = "Alarm Definition Language: Could not open file ";
        text += path;
        text += " for parsing";
        ui_message_box("Orvath Software", text.c_str(), MESSAGE_WARNING);
        std::printf("adl_parse: Warning - %s not found\n", path);
        std::fflush(stdout);
        return list;
    }
    adl_scan_start(file);
    // The parser must run before cut is tested, since the flag is set during the scan. A cut
    // string counts as an incomplete read even when the grammar accepted the file, so alarm_save
    // keeps the original.
    state.complete = adl_run_parser() == 0 && !state.cut;
    adl_scan_end();
    std::fclose(file);
    return list;
}

List* adl_parse_buffer(const char* data, size_t size) {
    AlarmFileState& state = alarm_file_state();
    // An empty path makes adl_source_name report "(buffer)" and keeps alarm_save from taking a
    // real file for the source of this text.
    state.path.clear();
    state.opened = true;
    state.cut = false;
    adl_scan_start_buffer(data, size);
    state.complete = adl_run_parser() == 0 && !state.cut;
    adl_scan_end();
    return alarm_list();
}

bool adl_read_complete() {
    return alarm_file_state().complete;
}

// --- writing ---

namespace {

// The operand as an address text, or as the station name in quotes when never resolved.
bool operand_text(const Alarm* alarm, int which, std::string* out) {
    // A resolved entry wins over the operand as written, so a station given by name is saved as
    // its address once known. The acquire load is needed because resolver completions store the
    // pointer from another thread.
    const HostEntry* entry =
        (which == 0 ? alarm->host_a : alarm->host_b).load(std::memory_order_acquire);
    char text[NETADDR_TEXT_MAX];
    if (entry != nullptr && entry->address.type != nullptr) {
        netaddr_format(&entry->address, text);
        *out += text;
        return true;
    }
    const HostSpec& spec = which == 0 ? alarm->operand_a : alarm->operand_b;
    switch (spec.kind) {
    case HOSTSPEC_ETHER:
    case HOSTSPEC_IP:
        if (spec.address.type == nullptr) {
            return false;
        }
        netaddr_format(&spec.address, text);
        *out += text;
        return true;
    case HOSTSPEC_NAME:
        // The reader has no escapes, so a name holding a double quote cannot be written in a form
        // it would read back.
        if (spec.name == nullptr || std::strchr(spec.name, '"') != nullptr) {
            return false;
        }
        *out += '"';
        *out += spec.name;
        *out += '"';
        return true;
    default:
        return false;
    }
}

bool station(const Alarm* alarm, int which, std::string* line) {
    bool ok = operand_text(alarm, which, line);
    if (!ok) {
        *line += '?';
    }
    *line += ' ';
    return ok;
}

} // namespace

// The reader has no escapes, so a double quote inside the notify string is written as a single
// quote. Alarms without a readable form (no operand, unknown object, level or unit) are written
// as a comment holding the same line, with "?" for what is missing and "*" turned into "+", so
// the file stays readable and the definition stays visible to the user.
void alarm_line(const Alarm* alarm, std::string* buffer) {
    // Builds the whole line first and decides at the end whether it goes out plain or as a
    // comment. An enabled threshold alarm on the unresolved host web, level high, value 100, unit
    // pkts and notify busy gives: Threshold host "web" high 100 pkts "busy" ON.
    if (alarm == nullptr) {
        return;
    }
    std::string line;
    bool readable = true;
    if (alarm->kind == ALARM_OCCURRENCE) {
        line += "Occurrence ";
    } else if (alarm->kind == ALARM_THRESHOLD) {
        line += "Threshold ";
    } else {
        line += "? ";
        readable = false;
    }
    bool with_threshold = alarm->kind == ALARM_THRESHOLD;
    switch (alarm->object_type) {
    case ALARM_OBJECT_HOST:
        line += "host ";
        readable &= station(alarm, 0, &line);
        break;
    case ALARM_OBJECT_LINK:
        line += "link ";
        readable &= station(alarm, 0, &line);
        // The &= does not short-circuit, so the second station is written even when the first was
        // missing, and the line shows both places.
        readable &= station(alarm, 1, &line);
        break;
    case ALARM_OBJECT_PROTOCOL: {
        line += "protocol ";
        const char* name =
            alarm->protocol != nullptr ? alarm->protocol->name : alarm->protocol_name;
        if (name == nullptr || *name == '\0') {
            line += '?';
            readable = false;
        } else {
            line += name;
        }
        line += ' ';
        // The grammar takes no level, value or unit here; they have no effect anyway.
        with_threshold = false;
        break;
    }
    case ALARM_OBJECT_NETWORK:
        line += "network ";
        if (alarm->kind == ALARM_OCCURRENCE) {
            // The grammar wants an address here, which it reads and ignores.
            line += "00:00:00:00:00:00 ";
        }
        break;
    default:
        line += "? ";
        readable = false;
        break;
    }
    if (with_threshold) {
        if (alarm->level == ALARM_HIGH) {
            line += "high ";
        } else if (alarm->level == ALARM_LOW) {
            line += "low ";
        } else {
            line += "? ";
            readable = false;
        }
        // Unsigned, because the reader has no minus sign: it takes the digits modulo 2^32 and
        // so reads back the same value.
        char number[16];
        // A value of -1 is written as 4294967295. Ten digits, the blank and the terminator take 12
        // bytes, which fit the buffer.
        std::snprintf(number, sizeof number, "%u ", static_cast<uint32_t>(alarm->value));
        line += number;
        static const char* const units[] = {"pkts ", "kbytes ", "bandwidth "};
        if (alarm->unit >= ALARM_PKTS && alarm->unit <= ALARM_BANDWIDTH) {
            // Indexed by AlarmUnit, so the table must keep the order of that enum; the range test
            // above guards the index.
            line += units[alarm->unit];
        } else {
            line += "? ";
            readable = false;
        }
    }
    line += '"';
    for (const char* p = alarm->notify ? alarm->notify : ""; *p != '\0'; ++p) {
        line += *p == '"' ? '\'' : *p;
    }
    line += "\" ";
    line += alarm->disabled ? "OFF " : "ON ";
    if (readable) {
        *buffer += line;
        *buffer += '\n';
        return;
    }
    *buffer += "/* ";
    for (char c : line) {
        *buffer += c == '*' ? '+' : c;
    }
    *buffer += "*/ \n";
}

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void cannot_save(const char* path) {
    std::string text = "Could not save file ";
    text += path;
    text += " for parsing";
    ui_message_box("Orvath Software", text.c_str(), MESSAGE_WARNING);
    std::printf("alarm_dump: Warning - cannot overwrite %s\n", path);
    std::fflush(stdout);
}

} // namespace

int32_t alarm_dump(const char* path, const List* list) {
    std::string text;
    std::string line;
    if (list != nullptr) {
        list_each(list, [&](void* data) {
            // alarm_line appends, so the shared line must be emptied for each alarm.
            line.clear();
            alarm_line(static_cast<const Alarm*>(data), &line);
            text += line;
        });
    }
    for (const std::string& kept : alarm_kept_lines()) {
        text += kept;
    }
    if (!file_save_atomic(path, text)) {
        cannot_save(path);
        return -1;
    }
    return 1;
}

int32_t alarm_save(const char* path) {
    AlarmFileState& state = alarm_file_state();
    // The original is kept only if this very path was opened, was not read to its end and is still
    // there; otherwise writing the list loses nothing that was read.
    if (state.opened && !state.complete && state.path == path && exists(path)) {
        if (!file_keep_original(path, "alarm file", "alarm_dump")) {
            // Without a copy of the original, leave it as it is.
            cannot_save(path);
            return -1;
        }
        // The original is now kept, so later saves in this run do not make another copy.
        state.complete = true;
    }
    return alarm_dump(path, alarm_list());
}

void alarm_load(const char* path) {
    adl_parse(path);
    // Must follow the parse: arming goes through the alarm list as it stands at this moment.
    alarm_arm_all();
}

void alarm_exit(const char* path) {
    alarm_stop();
    alarm_save(path);
}
