// INI text as the settings store keeps it. The text is read and written as bytes, so a value
// that is not UTF-8 comes back unchanged. The syntax is the usual INI one (as QSettings writes
// it): "[General]" holds the values, keys with characters beyond [A-Za-z0-9_.-] are %-escaped, a
// value is quoted when spaces surround it or it holds one of ",;=#", and backslash escapes stand
// for quotes, backslashes and control characters. Setting a value changes only its own line;
// every other line of the file stays as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One line of the file as it stands.
struct IniLine {
    std::string text;
    std::string key; // the decoded key of a value line of the [General] section, else empty
};

// Invariant: general_end is at most the number of lines.
struct IniFile {
    std::vector<IniLine> lines;
    size_t general_end = 0; // where a new value goes: after the last line of [General]
    bool has_general = false;
};

// text without the spaces and tabs around it.
std::string_view ini_trimmed(std::string_view text);
// Splits data into lines; false when it is not an INI text: a NUL byte, a control character
// other than tab and carriage return, or a line that is no comment, section or "key=value".
bool ini_parse(const std::string& data, IniFile* ini);
// The value of key in [General] (the last line of that key), unquoted and unescaped; false when
// there is none.
bool ini_get(const IniFile& ini, std::string_view key, std::string* value);
// Sets key in [General]: its line rewritten, or a new line after the section's last one (the
// section made first when the file has none).
void ini_set(IniFile* ini, std::string_view key, std::string_view value);
// The lines as text, each ending with a line feed.
std::string ini_text(const IniFile& ini);
// The store at path into *ini: an empty store when there is no file. False with *problem set
// when the file cannot be read or is no INI text.
bool ini_load(const char* path, IniFile* ini, std::string* problem);
// Writes the store atomically (file_save_atomic), making its folder first; false with *problem
// set.
bool ini_store(const char* path, const IniFile& ini, std::string* problem);
