// The INI store of the settings record.
#include "app/default.h"

#include "core/file.h"
#include "core/hutil.h"
#include "core/ini.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

enum SettingKind : int32_t {
    KIND_TEXT,    // stored as text, at most 259 bytes
    KIND_REAL,    // stored as text with "%f", read by its leading number
    KIND_SECONDS, // an integer stored like a real, the fraction dropped toward zero
    KIND_DWORD,   // a 32-bit integer
};

// One value of the store. Exactly one accessor is set, matching kind.
struct SettingRow {
    const char* name;
    SettingKind kind;
    char* (*text)(Settings* s);
    std::atomic<double>* (*real)(Settings* s);
    std::atomic<int32_t>* (*integer)(Settings* s);
    bool saved;  // false: created when missing, never rewritten
    bool slider; // a real set by a slider: kept within the slider's range when read
};

// The range a slider of the side panel sets a real to (positions 0..100 in hundredths).
constexpr double SLIDER_REAL_MIN = 0.0;
constexpr double SLIDER_REAL_MAX = 1.0;

#define TEXT_ROW(n, m, save)                                                                       \
    SettingRow {                                                                                   \
        .name = n, .kind = KIND_TEXT, .text = [](Settings* s) { return s->m; }, .saved = save      \
    }
#define REAL_ROW(n, m, save, on_slider)                                                            \
    SettingRow {                                                                                   \
        .name = n, .kind = KIND_REAL, .real = [](Settings* s) { return &s->m; }, .saved = save,    \
        .slider = on_slider                                                                        \
    }
#define SECONDS_ROW(n, m)                                                                          \
    SettingRow {                                                                                   \
        .name = n, .kind = KIND_SECONDS, .integer = [](Settings* s) { return &s->m; },             \
        .saved = true                                                                              \
    }
#define DWORD_ROW(n, m)                                                                            \
    SettingRow {                                                                                   \
        .name = n, .kind = KIND_DWORD, .integer = [](Settings* s) { return &s->m; }, .saved = true \
    }

// Every value in the order it is read.
const SettingRow setting_rows[] = {
    TEXT_ROW("ethers", ethers, true),
    TEXT_ROW("manufacturers", manufacturers, true),
    TEXT_ROW("cfdump", cfdump, true),
    TEXT_ROW("alarms", alarms, true),
    TEXT_ROW("protocols", protocols, true),
    TEXT_ROW("dbpath", dbpath, false),
    TEXT_ROW("focus", focus, true),
    REAL_ROW("font size", font_size, true, true),
    REAL_ROW("link scale", link_scale, true, true),
    REAL_ROW("node scale", node_scale, true, true),
    REAL_ROW("max node radius", max_node_radius, true, true),
    SECONDS_ROW("node timeout", node_timeout),
    SECONDS_ROW("link timeout", link_timeout),
    REAL_ROW("net size", net_size, false, false),
    DWORD_ROW("max link width", max_link_width),
    DWORD_ROW("dynamic", dynamic),
    DWORD_ROW("bytes", bytes),
    DWORD_ROW("show name", show_name),
    DWORD_ROW("show manufacturers", show_manufacturers),
    DWORD_ROW("output 0", output[0]),
    DWORD_ROW("output 1", output[1]),
    DWORD_ROW("snaplen", snaplen),
    DWORD_ROW("capture buffer", capture_buffer),
    DWORD_ROW("wnode 0", wnode[0]),
    DWORD_ROW("wnode 1", wnode[1]),
    DWORD_ROW("wnode 2", wnode[2]),
    DWORD_ROW("wnode 3", wnode[3]),
    DWORD_ROW("wnode 4", wnode[4]),
    DWORD_ROW("wnode x", wnode_x),
    DWORD_ROW("wnode y", wnode_y),
    DWORD_ROW("wnet 0", wnet[0]),
    DWORD_ROW("wnet 1", wnet[1]),
    DWORD_ROW("wnet 2", wnet[2]),
    DWORD_ROW("wnet 3", wnet[3]),
    DWORD_ROW("wnet 4", wnet[4]),
    DWORD_ROW("wnet 5", wnet[5]),
    DWORD_ROW("wnet x", wnet_x),
    DWORD_ROW("wnet y", wnet_y),
    DWORD_ROW("host 0", host[0]),
    DWORD_ROW("host 1", host[1]),
    DWORD_ROW("host x", host_x),
    DWORD_ROW("host y", host_y),
    DWORD_ROW("link 0", link[0]),
    DWORD_ROW("link 1", link[1]),
    DWORD_ROW("link 2", link[2]),
    DWORD_ROW("link x", link_x),
    DWORD_ROW("link y", link_y),
    DWORD_ROW("alarm 0", alarm[0]),
    DWORD_ROW("alarm 1", alarm[1]),
    DWORD_ROW("alarm x", alarm_x),
    DWORD_ROW("alarm y", alarm_y),
    DWORD_ROW("interface", interface_index),
    TEXT_ROW("metrics", metrics, true),
    TEXT_ROW("filter", filter, true),
    DWORD_ROW("metrics stations", metrics_stations),
};

#undef TEXT_ROW
#undef REAL_ROW
#undef SECONDS_ROW
#undef DWORD_ROW

// Written by every save, never read.
const char* const show_broadcast_name = "show broadcast";

const Settings& default_settings() {
    static const Settings* d = [] {
        auto* s = new Settings{};
        settings_set_defaults(s);
        return s;
    }();
    return *d;
}

// Stores whose reading failed at load: a save must not overwrite what could not be read.
std::mutex unreadable_lock;
std::vector<std::string> unreadable_stores;

bool store_unreadable(const char* path) {
    std::lock_guard<std::mutex> g(unreadable_lock);
    return std::find(unreadable_stores.begin(), unreadable_stores.end(), path) !=
           unreadable_stores.end();
}

// "%f" of value when that reads back as the same number, else the shortest fixed form that does,
// independent of the process locale.
std::string format_real(double value) {
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    double back = 0;
    std::from_chars(buf, r.ptr, back);
    if (back != value) {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    }
    return std::string(buf, r.ptr);
}

// The leading number of text as strtod reads it in the C locale (0 when there is none). False
// when the number is not finite.
bool parse_leading_real(const std::string& text, double* value) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (p < end && *p == '+') {
        ++p;
    }
    double v = 0;
    auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) {
        v = 0;
    } else if (r.ec != std::errc() || !std::isfinite(v)) {
        return false;
    }
    *value = v;
    return true;
}

// A whole 32-bit value: -2147483648 .. 4294967295, the upper half taken as the same bits.
bool parse_dword(const std::string& text, int32_t* value) {
    const std::string_view t = ini_trimmed(text);
    const char* p = t.data();
    const char* end = p + t.size();
    if (p < end && *p == '+') {
        ++p;
    }
    int64_t v = 0;
    auto r = std::from_chars(p, end, v, 10);
    if (r.ec != std::errc() || r.ptr != end || v < INT32_MIN || v > UINT32_MAX) {
        return false;
    }
    *value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

// Reads one row into s; false when the stored value was missing or did not fit (the default, or
// for a real beyond its slider the nearest end of the slider, is then in s and must be written
// back).
bool read_row(const IniFile& ini, const SettingRow& row, Settings* s) {
    std::string text;
    const bool present = ini_get(ini, row.name, &text);
    const Settings& d = default_settings();
    switch (row.kind) {
    case KIND_TEXT:
        if (present && text.size() < SETTINGS_PATH_MAX) {
            std::memcpy(row.text(s), text.data(), text.size());
            row.text(s)[text.size()] = '\0';
            return true;
        }
        hutil_copy_text(row.text(s), row.text(const_cast<Settings*>(&d)), SETTINGS_PATH_MAX);
        return false;
    case KIND_REAL: {
        double r = 0;
        if (present && text.size() <= SETTINGS_PATH_MAX && parse_leading_real(text, &r)) {
            const double kept = row.slider ? std::clamp(r, SLIDER_REAL_MIN, SLIDER_REAL_MAX) : r;
            *row.real(s) = kept;
            return kept == r;
        }
        *row.real(s) = row.real(const_cast<Settings*>(&d))->load();
        return false;
    }
    case KIND_SECONDS: {
        double r = 0;
        if (present && text.size() <= SETTINGS_PATH_MAX && parse_leading_real(text, &r) &&
            r > INT32_MIN - 1.0 && r < INT32_MAX + 1.0) {
            *row.integer(s) = static_cast<int32_t>(r);
            return true;
        }
        *row.integer(s) = row.integer(const_cast<Settings*>(&d))->load();
        return false;
    }
    case KIND_DWORD: {
        int32_t i = 0;
        if (present && parse_dword(text, &i)) {
            *row.integer(s) = i;
            return true;
        }
        *row.integer(s) = row.integer(const_cast<Settings*>(&d))->load();
        return false;
    }
    }
    return false;
}

void write_row(IniFile* ini, const SettingRow& row, const Settings* s) {
    auto* m = const_cast<Settings*>(s);
    switch (row.kind) {
    case KIND_TEXT:
        ini_set(ini, row.name, row.text(m));
        break;
    case KIND_REAL:
        ini_set(ini, row.name, format_real(row.real(m)->load()));
        break;
    case KIND_SECONDS:
        ini_set(ini, row.name, format_real(static_cast<double>(row.integer(m)->load())));
        break;
    case KIND_DWORD:
        ini_set(ini, row.name, std::to_string(row.integer(m)->load()));
        break;
    }
}

} // namespace

std::string settings_default_path() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* pw = getpwuid(getuid());
            home = pw != nullptr ? pw->pw_dir : ".";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/Orvath Software/Trivalon/1.3.ini";
}

bool settings_load(const char* path, Settings* s) {
    settings_set_defaults(s);
    s->show_broadcast = 0;
    IniFile ini;
    std::string problem;
    if (!ini_load(path, &ini, &problem)) {
        std::fprintf(stderr,
                     "settings_load: ERROR - cannot read %s: %s; using the defaults and leaving "
                     "the file as it is\n",
                     path, problem.c_str());
        std::lock_guard<std::mutex> g(unreadable_lock);
        unreadable_stores.emplace_back(path);
        return false;
    }
    bool changed = false;
    for (const SettingRow& row : setting_rows) {
        if (!read_row(ini, row, s)) {
            write_row(&ini, row, s);
            changed = true;
        }
    }
    if (!changed) {
        return true;
    }
    if (!ini_store(path, ini, &problem)) {
        std::fprintf(stderr, "settings_load: ERROR - cannot write %s: %s\n", path, problem.c_str());
        return false;
    }
    return true;
}

bool settings_save(const char* path, const Settings* s) {
    if (store_unreadable(path)) {
        std::fprintf(stderr, "settings_save: ERROR - not writing %s: it could not be read\n", path);
        return false;
    }
    // Read again, so that values written by others since the load are kept.
    IniFile ini;
    std::string problem;
    bool ok = ini_load(path, &ini, &problem);
    if (ok) {
        for (const SettingRow& row : setting_rows) {
            if (row.saved) {
                write_row(&ini, row, s);
            }
        }
        ini_set(&ini, show_broadcast_name, "0");
        ok = ini_store(path, ini, &problem);
    }
    if (!ok) {
        std::fprintf(stderr, "settings_save: ERROR - cannot write %s: %s\n", path, problem.c_str());
        return false;
    }
    return true;
}
