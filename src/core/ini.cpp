// The INI text of the settings store, read and written as bytes.
#include "core/ini.h"

#include "core/file.h"
#include "core/hutil.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

bool plain_key_char(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.';
}

void append_utf8(std::string* out, uint32_t code) {
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | code >> 6);
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | code >> 12);
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string_view trimmed_text(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string decode_key(std::string_view text) {
    std::string key;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hutil_hex_digit(text[i + 1]) >= 0 &&
            hutil_hex_digit(text[i + 2]) >= 0) {
            append_utf8(&key, static_cast<uint32_t>(hutil_hex_digit(text[i + 1]) * 16 +
                                                    hutil_hex_digit(text[i + 2])));
            i += 2;
        } else if (text[i] == '\\') {
            key += '/';
        } else {
            key += text[i];
        }
    }
    return key;
}

std::string encode_key(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (plain_key_char(static_cast<unsigned char>(c))) {
            out += c;
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        }
    }
    return out;
}

// A stored value as bytes: quotes and escapes undone, the items of an unquoted list joined by
// commas; bytes beyond ASCII are taken as they are.
std::string decode_value(std::string_view text) {
    text = trimmed_text(text);
    std::string out;
    std::string item;
    bool quoted = false;
    bool first = true;
    size_t kept = 0; // the item's length up to its last quoted or escaped character
    auto end_item = [&] {
        if (!first) {
            out += ',';
        }
        first = false;
        while (item.size() > kept && (item.back() == ' ' || item.back() == '\t')) {
            item.pop_back();
        }
        out += item;
        item.clear();
        kept = 0;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
            kept = item.size();
        } else if (c == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            static const char named[] = "a\ab\bf\fn\nr\rt\tv\v";
            const char* n = std::strchr(named, e);
            if (n != nullptr && e != '\0' && (n - named) % 2 == 0) {
                item += n[1];
            } else if (e == 'x') {
                uint32_t code = 0;
                while (i + 1 < text.size() && hutil_hex_digit(text[i + 1]) >= 0) {
                    code = (code * 16 + static_cast<uint32_t>(hutil_hex_digit(text[++i]))) & 0xFFFF;
                }
                append_utf8(&item, code);
            } else if (e >= '0' && e <= '7') {
                uint32_t code = static_cast<uint32_t>(e - '0');
                for (int k = 0;
                     k < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
                     ++k) {
                    code = code * 8 + static_cast<uint32_t>(text[++i] - '0');
                }
                item += static_cast<char>(code);
            } else {
                item += e;
            }
            kept = item.size();
        } else if (quoted) {
            item += c;
            kept = item.size();
        } else if (c == ',') {
            end_item();
        } else if ((c == ' ' || c == '\t') && item.empty()) {
            // space before an item
        } else {
            item += c;
        }
    }
    end_item();
    if (out.starts_with("@@")) {
        out.erase(0, 1);
    }
    return out;
}

std::string encode_value(std::string_view value) {
    const bool quote = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                          value.back() == ' ' || value.back() == '\t' ||
                                          value.find_first_of(",;=#") != std::string_view::npos);
    std::string out = quote ? "\"" : "";
    if (value.starts_with('@')) {
        out += '@';
    }
    for (char c : value) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned char>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    if (quote) {
        out += '"';
    }
    return out;
}

const IniLine* ini_find(const IniFile& ini, std::string_view key) {
    const IniLine* found = nullptr;
    for (const IniLine& line : ini.lines) {
        if (!line.key.empty() && line.key == key) {
            found = &line; // the last one counts, as for QSettings
        }
    }
    return found;
}

} // namespace

// Splits data into lines; false when it is not an INI text: a NUL byte, a control character
// other than tab and carriage return, or a line that is no comment, section or "key=value".
bool ini_parse(const std::string& data, IniFile* ini) {
    ini->lines.clear();
    bool in_general = true; // lines before any section belong to it
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) {
            end = data.size();
        }
        std::string text = data.substr(start, end - start);
        start = end + 1;
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        for (char c : text) {
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7f') {
                return false;
            }
        }
        IniLine line{.text = text, .key = {}};
        const std::string_view t = trimmed_text(line.text);
        if (t.empty() || t.front() == ';' || t.front() == '#') {
            // blank or comment
        } else if (t.front() == '[') {
            if (t.back() != ']') {
                return false;
            }
            in_general = t == "[General]";
            ini->has_general = ini->has_general || in_general;
        } else {
            const size_t eq = t.find('=');
            if (eq == std::string_view::npos || trimmed_text(t.substr(0, eq)).empty()) {
                return false;
            }
            if (in_general) {
                line.key = decode_key(trimmed_text(t.substr(0, eq)));
            }
        }
        ini->lines.push_back(std::move(line));
        if (in_general && !t.empty()) {
            ini->general_end = ini->lines.size();
        }
    }
    return true;
}

bool ini_get(const IniFile& ini, std::string_view key, std::string* value) {
    const IniLine* line = ini_find(ini, key);
    if (line == nullptr) {
        return false;
    }
    const std::string_view t = trimmed_text(line->text);
    *value = decode_value(t.substr(t.find('=') + 1));
    return true;
}

void ini_set(IniFile* ini, std::string_view key, std::string_view value) {
    std::string text = encode_key(key) + "=" + encode_value(value);
    for (IniLine& line : ini->lines) {
        if (line.key == key) {
            line.text = text;
            return;
        }
    }
    if (!ini->has_general) {
        ini->lines.insert(ini->lines.begin() + static_cast<std::ptrdiff_t>(ini->general_end),
                          IniLine{.text = "[General]", .key = {}});
        ini->has_general = true;
        ++ini->general_end;
        if (ini->general_end < ini->lines.size()) {
            // Keep the sections that follow apart from the new values.
            ini->lines.insert(ini->lines.begin() + static_cast<std::ptrdiff_t>(ini->general_end),
                              IniLine{.text = "", .key = {}});
        }
    }
    ini->lines.insert(ini->lines.begin() + static_cast<std::ptrdiff_t>(ini->general_end),
                      IniLine{.text = std::move(text), .key = std::string(key)});
    ++ini->general_end;
}

std::string ini_text(const IniFile& ini) {
    std::string out;
    for (const IniLine& line : ini.lines) {
        out += line.text;
        out += '\n';
    }
    return out;
}

// The store at path into *ini: an empty store when there is no file. False with *problem set
// when the file cannot be read or is no INI text.
bool ini_load(const char* path, IniFile* ini, std::string* problem) {
    *ini = IniFile{};
    struct stat st {};
    if (stat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        *problem = "it is a directory";
        return false;
    }
    std::string data;
    if (!file_read_all(path, &data)) {
        *problem = std::strerror(errno);
        return false;
    }
    if (!ini_parse(data, ini)) {
        *problem = "not a settings file";
        return false;
    }
    return true;
}

// Writes the store atomically, making its folder first; false with *problem set.
bool ini_store(const char* path, const IniFile& ini, std::string* problem) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    }
    if (error) {
        *problem = error.message();
        return false;
    }
    return file_save_atomic(path, ini_text(ini), problem);
}

std::string_view ini_trimmed(std::string_view text) {
    return trimmed_text(text);
}
