// The settings record, its defaults and its INI store.
#include "shell/default.h"

#include "core/hutil.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

// Holds the program's settings, fills them with defaults and moves them to and from an INI file
// through QSettings. The table setting_rows gives each stored value a key, a kind and an accessor
// to its field; read_row and write_row both work from it, so a new setting needs a default and a
// row. settings_load sets the defaults first, reads row by row, and writes a default back for each
// value that is missing or does not fit. When a store cannot be read, its path is remembered for
// the life of the process and settings_save refuses to write there.
Settings g_settings{};

// Assigns field by field. The numeric fields reached through the setting rows are atomics, which
// cannot be copied as part of a whole record, so there is no ready-made default record to assign
// from. The strings are copied unchecked, so a longer default must still fit its array.
void settings_set_defaults(Settings* s) {
    std::strcpy(s->ethers, "./ethers");
    std::strcpy(s->manufacturers, "./manf");
    std::strcpy(s->cfdump, "./cfdump.bin");
    std::strcpy(s->alarms, "./alarm.adl");
    std::strcpy(s->protocols, "./protocol.pdl");
    std::strcpy(s->dbpath, "./");
    std::strcpy(s->focus, "Ethernet");
    s->font_size = 0.5;
    s->link_scale = 0.6;
    s->node_scale = 0.2;
    s->max_node_radius = 0.5;
    s->node_timeout = 10;
    s->link_timeout = 5;
    s->net_size = 55;
    s->max_link_width = 100;
    s->dynamic = 1;
    s->bytes = 1;
    s->show_name = 1;
    s->show_manufacturers = 0;
    for (auto& v : s->output) {
        v = 150;
    }
    s->snaplen = 54;
    s->capture_buffer = 64;
    for (auto& v : s->wnode) {
        v = 150;
    }
    s->wnode_x = 400;
    s->wnode_y = 200;
    for (auto& v : s->wnet) {
        v = 150;
    }
    s->wnet_x = 400;
    s->wnet_y = 200;
    s->host[0] = 200;
    s->host[1] = 200;
    s->host_x = 200;
    s->host_y = 200;
    for (auto& v : s->link) {
        v = 150;
    }
    s->link_x = 400;
    s->link_y = 200;
    s->alarm[0] = 150;
    s->alarm[1] = 150;
    s->alarm_x = 400;
    s->alarm_y = 200;
    s->interface_index = 0;
    s->show_broadcast = 0;
}

namespace {

enum SettingKind : int32_t {
    KIND_TEXT,    // stored as text, at most 259 bytes
    KIND_REAL,    // stored as text with "%f", read by its leading number
    KIND_SECONDS, // an integer stored like a real, the fraction dropped toward zero
    KIND_DWORD,   // a 32-bit integer
};

// One value of the store. Exactly one accessor is set, matching kind.
struct SettingRow {
    // The key in the INI file. Renaming it orphans the value users have stored: the next load
    // finds nothing under the new key and writes the default there.
    const char* name;
    SettingKind kind;
    char* (*text)(Settings* s);
    // This accessor and the next return the address of the atomic, so one function serves both for
    // storing on load and for reading on save.
    std::atomic<double>* (*real)(Settings* s);
    std::atomic<int32_t>* (*integer)(Settings* s);
    bool saved; // false: created when missing, never rewritten
};

// In these macros n is the key and m is pasted after "s->", which is why an array element such as
// output[0] works as well as a plain field. Accessors not named in the initializer are null.
#define TEXT_ROW(n, m, save)                                                                       \
    SettingRow {                                                                                   \
        .name = n, .kind = KIND_TEXT, .text = [](Settings* s) { return s->m; }, .saved = save      \
    }
#define REAL_ROW(n, m, save)                                                                       \
    SettingRow {                                                                                   \
        .name = n, .kind = KIND_REAL, .real = [](Settings* s) { return &s->m; }, .saved = save     \
    }
// Uses the same accessor as a DWORD row; only the kind differs, and with it the stored form: 10 is
// written as "10.000000" here and as 10 there.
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
    REAL_ROW("font size", font_size, true),
    REAL_ROW("link scale", link_scale, true),
    REAL_ROW("node scale", node_scale, true),
    REAL_ROW("max node radius", max_node_radius, true),
    SECONDS_ROW("node timeout", node_timeout),
    SECONDS_ROW("link timeout", link_timeout),
    REAL_ROW("net size", net_size, false),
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
};

#undef TEXT_ROW
#undef REAL_ROW
#undef SECONDS_ROW
#undef DWORD_ROW

// Written by every save, never read.
const char* const show_broadcast_name = "show broadcast";

// Built once, on first use, and never deleted, so the reference stays valid until the process
// ends. read_row takes its fallback values from here.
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
// Guarded by unreadable_lock. Entries are the paths exactly as given to settings_load and are
// compared as text, so a save is held back only when it uses the same spelling.
std::vector<std::string> unreadable_stores;

bool store_unreadable(const char* path) {
    std::lock_guard<std::mutex> g(unreadable_lock);
    return std::find(unreadable_stores.begin(), unreadable_stores.end(), path) !=
           unreadable_stores.end();
}

// The stored text of a value; a hand-written list ("a, b") comes back as QSettings split it.
QByteArray stored_text(const QVariant& v) {
    // Qt's INI reader turns an unquoted value containing commas into a string list, and toString()
    // on a list of several items gives an empty string, so the parts are joined again here.
    if (v.typeId() == QMetaType::QStringList) {
        return v.toStringList().join(QLatin1Char(',')).toUtf8();
    }
    return v.toString().toUtf8();
}

// "%f" of value, independent of the process locale.
QString format_real(double value) {
    // The largest double needs 309 digits before the point, plus a sign, the point and six
    // decimals, so 512 bytes always suffice and the conversion cannot run out of room. 0.6 becomes
    // "0.600000".
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf));
}

// The leading number of text as strtod reads it in the C locale (0 when there is none). False
// when the number is not finite.
bool parse_leading_real(const QByteArray& text, double* value) {
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    // std::from_chars does not accept a leading plus sign, nor does it skip white space, while
    // strtod does both; hence the two steps before the call.
    if (p < end && *p == '+') {
        ++p;
    }
    double v = 0;
    auto r = std::from_chars(p, end, v, std::chars_format::general);
    // Text without a number counts as a successful read of 0, so "abc" gives 0 and "12abc" gives
    // 12. Only a number out of range, such as "1e999", or an infinity or NaN is refused, which
    // makes the caller fall back to the default.
    if (r.ec == std::errc::invalid_argument) {
        v = 0;
    } else if (r.ec != std::errc() || !std::isfinite(v)) {
        return false;
    }
    *value = v;
    return true;
}

// A whole 32-bit value: -2147483648 .. 4294967295, the upper half taken as the same bits.
bool parse_dword(const QByteArray& text, int32_t* value) {
    const QByteArray t = text.trimmed();
    const char* p = t.constData();
    const char* end = p + t.size();
    if (p < end && *p == '+') {
        ++p;
    }
    int64_t v = 0;
    auto r = std::from_chars(p, end, v, 10);
    // The 64-bit parse leaves room to check both ends of the range. 4294967295 is accepted and
    // becomes -1, while 4294967296 is refused. The whole text must be used up, so "10.000000"
    // fails: turning a seconds row into a DWORD row would reset the values already stored.
    if (r.ec != std::errc() || r.ptr != end || v < INT32_MIN || v > UINT32_MAX) {
        return false;
    }
    *value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

// Reads one row into s; false when the stored value was missing or did not fit (the default is
// then in s and must be written back).
bool read_row(const QSettings& ini, const SettingRow& row, Settings* s) {
    const QVariant v = ini.value(QLatin1String(row.name));
    const Settings& d = default_settings();
    const QByteArray text = v.isValid() ? stored_text(v) : QByteArray();
    switch (row.kind) {
    case KIND_TEXT:
        // The size is in UTF-8 bytes, and the strict comparison keeps one byte for the terminator.
        // Longer text is replaced by the default, not cut, since a shortened path would name
        // another file.
        if (v.isValid() && text.size() < SETTINGS_PATH_MAX) {
            std::memcpy(row.text(s), text.constData(), static_cast<size_t>(text.size()));
            row.text(s)[text.size()] = '\0';
            return true;
        }
        // The const_cast is needed only because the accessors take a mutable record; the shared
        // defaults are read and not changed, here and in the cases below.
        hutil_copy_text(row.text(s), row.text(const_cast<Settings*>(&d)), SETTINGS_PATH_MAX);
        return false;
    case KIND_REAL: {
        double r = 0;
        if (v.isValid() && text.size() <= SETTINGS_PATH_MAX && parse_leading_real(text, &r)) {
            *row.real(s) = r;
            return true;
        }
        *row.real(s) = row.real(const_cast<Settings*>(&d))->load();
        return false;
    }
    case KIND_SECONDS: {
        double r = 0;
        // The range is tested before the cast, because converting a double that does not fit an
        // int32_t is undefined. The limits allow for the dropped fraction: 2147483647.9 passes and
        // becomes 2147483647, while 2147483648 is refused. Likewise 5.9 gives 5.
        if (v.isValid() && text.size() <= SETTINGS_PATH_MAX && parse_leading_real(text, &r) &&
            r > INT32_MIN - 1.0 && r < INT32_MAX + 1.0) {
            *row.integer(s) = static_cast<int32_t>(r);
            return true;
        }
        *row.integer(s) = row.integer(const_cast<Settings*>(&d))->load();
        return false;
    }
    case KIND_DWORD: {
        int32_t i = 0;
        if (v.isValid() && parse_dword(text, &i)) {
            *row.integer(s) = i;
            return true;
        }
        *row.integer(s) = row.integer(const_cast<Settings*>(&d))->load();
        return false;
    }
    }
    return false;
}

// Writes one row in the form read_row expects for its kind. The const_cast serves the accessors
// alone; the record is only read.
void write_row(QSettings* ini, const SettingRow& row, const Settings* s) {
    auto* m = const_cast<Settings*>(s);
    const QString key = QLatin1String(row.name);
    switch (row.kind) {
    case KIND_TEXT:
        ini->setValue(key, QString::fromUtf8(row.text(m)));
        break;
    case KIND_REAL:
        ini->setValue(key, format_real(row.real(m)->load()));
        break;
    case KIND_SECONDS:
        ini->setValue(key, format_real(static_cast<double>(row.integer(m)->load())));
        break;
    case KIND_DWORD:
        // Written as a signed number, so a value read as 4294967295 goes back as -1. parse_dword
        // gives the same bits for both.
        ini->setValue(key, row.integer(m)->load());
        break;
    }
}

// Why the store at path cannot be read, or empty when it can (or does not exist yet).
std::string read_problem(const QString& path) {
    QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    if (info.isDir()) {
        return "it is a directory";
    }
    QFile f(path);
    // Opening the file tests real access, and the error string gives the user a cause more exact
    // than a QSettings status can.
    if (!f.open(QIODevice::ReadOnly)) {
        return f.errorString().toStdString();
    }
    return {};
}

// Meant for a failed status only: every status other than FormatError, NoError included, gets the
// access text, so callers test for NoError first.
const char* status_text(QSettings::Status st) {
    return st == QSettings::FormatError ? "not a settings file" : "permission denied or no space";
}

} // namespace

std::string settings_default_path() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored as if unset. The base then comes from HOME, next from
    // the password entry of the user, and last from the current directory; HOME=/home/u gives
    // /home/u/.config.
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
    const QString file = QString::fromLocal8Bit(path);
    // Done before anything can fail, so the caller has a complete record even when the result is
    // false.
    settings_set_defaults(s);
    s->show_broadcast = 0;
    const std::string problem = read_problem(file);
    QSettings ini(file, QSettings::IniFormat);
    if (problem.empty() && ini.status() == QSettings::NoError) {
        bool changed = false;
        for (const SettingRow& row : setting_rows) {
            // A store that does not exist yet fails on every row and is thus created in full. This
            // is also the only place that writes the rows marked as not saved.
            if (!read_row(ini, row, s)) {
                write_row(&ini, row, s);
                changed = true;
            }
        }
        if (!changed) {
            return true;
        }
        // QSettings holds changes in memory, so the status tells about the write only after
        // sync(). If nothing changed, the function has already returned without a write.
        ini.sync();
        if (ini.status() == QSettings::NoError) {
            return true;
        }
        std::fprintf(stderr, "settings_load: ERROR - cannot write %s: %s\n", path,
                     status_text(ini.status()));
        // The values that were read stay in s, and the path is not marked unreadable, because only
        // writing failed; a later save will try again.
        return false;
    }
    std::fprintf(stderr, "settings_load: ERROR - cannot read %s: %s; using the defaults\n", path,
                 problem.empty() ? status_text(ini.status()) : problem.c_str());
    std::lock_guard<std::mutex> g(unreadable_lock);
    unreadable_stores.emplace_back(path);
    return false;
}

bool settings_save(const char* path, const Settings* s) {
    if (store_unreadable(path)) {
        std::fprintf(stderr, "settings_save: ERROR - not writing %s: it could not be read\n", path);
        return false;
    }
    QSettings ini(QString::fromLocal8Bit(path), QSettings::IniFormat);
    if (ini.status() == QSettings::NoError) {
        for (const SettingRow& row : setting_rows) {
            // Skipped rows keep whatever the file already holds, so an entry edited by hand there
            // survives a save.
            if (row.saved) {
                write_row(&ini, row, s);
            }
        }
        ini.setValue(QLatin1String(show_broadcast_name), 0);
        ini.sync();
    }
    // Covers both a store that failed on opening, where nothing was set, and a failed sync().
    if (ini.status() != QSettings::NoError) {
        std::fprintf(stderr, "settings_save: ERROR - cannot write %s: %s\n", path,
                     status_text(ini.status()));
        return false;
    }
    return true;
}
