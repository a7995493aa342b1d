// Writes the manufacturers file from the IEEE MA-L registry (oui.csv or oui.txt): one line
// "XX:XX:XX:00:00:00 Vendor" per prefix, the vendor reduced to one short readable word.
//
// Usage: manf_convert REGISTRY OUTPUT. A missing registry gives a warning and a file holding only
// a comment, so a build without the registry still has a (empty) manufacturers file.
#include "manf_convert.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Counted in bytes, which here equals characters: vendor_word keeps ASCII alone, so a cut at this
// length cannot split a multi-byte letter.
constexpr size_t kVendorMax = 32;

// Works on its own copy, so callers can compare a lowered word and still keep the spelling. The
// cast to unsigned char matters because std::tolower is undefined for negative char values.
std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Words that come before the maker's own name: articles and places.
const std::set<std::string> kLeading = {
    "the",     "a",        "an",        "new",      "shenzhen",  "guangzhou", "guangdong",
    "beijing", "shanghai", "hangzhou",  "zhejiang", "xiamen",    "dongguan",  "suzhou",
    "nanjing", "wuhan",    "chengdu",   "qingdao",  "fujian",    "jiangsu",   "sichuan",
    "tianjin", "ningbo",   "foshan",    "zhuhai",   "shandong",  "hunan",     "anhui",
    "jiangxi", "hebei",    "henan",     "shaanxi",  "chongqing", "zhongshan", "huizhou",
    "kunshan", "wuxi",     "changzhou", "hefei",    "jinan",     "xian",      "taizhou",
    "yantai",  "fuzhou",   "hong",      "kong",     "taiwan",    "china",     "changsha",
    "taicang", "guangxi",  "liaoning",  "shenyang", "dalian",    "hubei",     "yunnan",
    "shanxi"};

// Words that describe a company rather than name it: never joined to the name.
const std::set<std::string> kGeneric = {"corporation",
                                        "corporate",
                                        "corp",
                                        "company",
                                        "co",
                                        "inc",
                                        "incorporated",
                                        "ltd",
                                        "limited",
                                        "llc",
                                        "gmbh",
                                        "ag",
                                        "sa",
                                        "sas",
                                        "srl",
                                        "spa",
                                        "bv",
                                        "nv",
                                        "ab",
                                        "as",
                                        "oy",
                                        "plc",
                                        "pty",
                                        "kg",
                                        "kk",
                                        "systems",
                                        "system",
                                        "technologies",
                                        "technology",
                                        "tech",
                                        "electronics",
                                        "electronic",
                                        "communications",
                                        "communication",
                                        "networks",
                                        "network",
                                        "computer",
                                        "computers",
                                        "international",
                                        "industrial",
                                        "industries",
                                        "industry",
                                        "ind",
                                        "group",
                                        "holdings",
                                        "holding",
                                        "mobile",
                                        "mobility",
                                        "manufacturing",
                                        "semiconductor",
                                        "semiconductors",
                                        "microsystems",
                                        "broadband",
                                        "telecommunications",
                                        "telecommunication",
                                        "telecom",
                                        "wireless",
                                        "device",
                                        "devices",
                                        "solutions",
                                        "software",
                                        "enterprise",
                                        "enterprises",
                                        "products",
                                        "precision",
                                        "trading",
                                        "labs",
                                        "laboratories",
                                        "research",
                                        "engineering",
                                        "services",
                                        "automation",
                                        "intl",
                                        "america",
                                        "usa",
                                        "europe",
                                        "japan",
                                        "korea",
                                        "canada",
                                        "asia",
                                        "india",
                                        "germany",
                                        "deutschland",
                                        "france",
                                        "danmark",
                                        "denmark",
                                        "italia",
                                        "brasil",
                                        "brazil",
                                        "of",
                                        "and",
                                        "de",
                                        "du",
                                        "und",
                                        "for",
                                        "the",
                                        "media",
                                        "science",
                                        "sciences",
                                        "innovation",
                                        "innovations"};

// True for a word with two or more capitals and no lower-case letter. Digits, hyphens and
// ampersands do not count against it: "3COM" passes with three capitals, "3M" fails with one, and
// "ACme" fails at its first small letter.
bool is_acronym(const std::string& w) {
    int upper = 0;
    for (char c : w) {
        if (std::islower(static_cast<unsigned char>(c))) {
            return false;
        }
        upper += std::isupper(static_cast<unsigned char>(c)) ? 1 : 0;
    }
    return upper >= 2;
}

// A capitalised word such as "Packard" or "Pi".
bool is_proper(const std::string& w) {
    // The size test comes first so that w[0] exists; it also rules out single initials.
    if (w.size() < 2 || !std::isupper(static_cast<unsigned char>(w[0]))) {
        return false;
    }
    // Everything after the first letter must be lower case, so a hyphen, a digit or an inner
    // capital ("McFoo") makes the word fail.
    return std::all_of(w.begin() + 1, w.end(),
                       [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; });
}

// Readable casing: long all-capital parts ("HUAWEI") become "Huawei", short ones ("IBM", "TP")
// stay; all-lower-case parts are capitalised ("vivo" -> "Vivo"), very short ones upper-cased.
std::string recase(const std::string& word) {
    // Each hyphen-separated part is cased without regard to its neighbours: "FOOBAR-ab" is split
    // into "FOOBAR" and "ab" and comes back as "Foobar-AB".
    std::string out;
    size_t start = 0;
    // The bound is inclusive so that an empty word, or the empty part after a final hyphen, still
    // gets one pass. Such a part sets neither flag below, so part[0] is not touched.
    while (start <= word.size()) {
        size_t end = word.find('-', start);
        if (end == std::string::npos) {
            end = word.size();
        }
        std::string part = word.substr(start, end - start);
        bool has_lower = std::any_of(part.begin(), part.end(), [](char c) {
            return std::islower(static_cast<unsigned char>(c)) != 0;
        });
        bool has_upper = std::any_of(part.begin(), part.end(), [](char c) {
            return std::isupper(static_cast<unsigned char>(c)) != 0;
        });
        // Length counts digits as well as letters. Five characters is the shortest that changes:
        // "ABCDE" becomes "Abcde", while "ABCD" stays. Mixed-case parts match neither branch and
        // keep their registered form.
        if (has_upper && !has_lower && part.size() > 4) {
            part = lower(part);
            part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
        } else if (has_lower && !has_upper) {
            if (part.size() <= 3) {
                for (char& c : part) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
            } else {
                part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
            }
        }
        out += part;
        // Leaving here, before the hyphen is put back, is what keeps the last part from gaining a
        // trailing '-'.
        if (end == word.size()) {
            break;
        }
        out += '-';
        start = end + 1;
    }
    return out;
}

} // namespace

// Cleans the name into words, skips leading places and articles, then takes one word or joins two.
// "Shenzhen Foo Technology Co., Ltd." is cut at the comma, loses "Shenzhen", and yields "Foo",
// because "Technology" is generic and is not joined. An empty result tells main to write no line
// for the prefix.
std::string vendor_word(const std::string& organisation) {
    std::string org = organisation;
    // Legal forms and remarks tend to follow the first comma or bracket. If the name begins with
    // one, nothing is left and the result is empty.
    size_t cut = org.find_first_of(",(");
    if (cut != std::string::npos) {
        org.resize(cut);
    }
    // The two lists are filled together and share their indexes. The joining test below needs the
    // registered spelling, since recase turns "FOOBAR" into "Foobar" and so hides that it was
    // written in capitals.
    std::vector<std::string> words;    // recased
    std::vector<std::string> original; // as registered
    std::istringstream in(org);
    for (std::string raw; in >> raw;) {
        std::string w;
        for (char c : raw) {
            unsigned char u = static_cast<unsigned char>(c);
            // Bytes from 0x80 up are rejected before isalnum sees them, so the result is ASCII
            // whatever the locale. Other punctuation disappears without splitting the word:
            // "S.p.A." becomes "SpA", which still matches the generic list once lowered.
            if (u < 0x80 && (std::isalnum(u) || c == '-' || c == '&')) {
                w += c;
            }
        }
        // Hyphens and ampersands count inside a word but not at its edges. A lone "&" is stripped
        // to nothing and not stored, so in "Foo & Bar" the two names become neighbours and can be
        // joined.
        while (!w.empty() && (w.front() == '-' || w.front() == '&')) {
            w.erase(w.begin());
        }
        while (!w.empty() && (w.back() == '-' || w.back() == '&')) {
            w.pop_back();
        }
        if (!w.empty()) {
            original.push_back(w);
            words.push_back(recase(w));
        }
    }
    // Reached for an empty name or one made of punctuation; words[0] below needs at least one
    // entry.
    if (words.empty()) {
        return "";
    }
    // Blocks whose holder is withheld or is the registry itself name no maker. "IEEE" without
    // "Registration" after it is still treated as an ordinary name.
    std::string first = lower(words[0]);
    if (first == "private" ||
        (first == "ieee" && words.size() > 1 && lower(words[1]) == "registration")) {
        return "";
    }
    // The bound i + 1 keeps the last word from being skipped, so words[i] stays valid and a name
    // made up of places still gives something: "Hong Kong" stops at i = 1 with "Kong".
    size_t i = 0;
    while (i + 1 < words.size() && kLeading.count(lower(words[i])) != 0) {
        ++i;
    }
    // Starts from the recased word; the branches below may replace or extend it. "Foo Bar Inc"
    // gives "FooBar" since both words are capitalised alike. "ABC ROBOTICS" gives "ABC": a short
    // acronym stands alone, as both all-capital words need more than four characters to be joined.
    std::string vendor = words[i];
    if (i > 0 && kGeneric.count(lower(words[i])) != 0) {
        // A place naming the maker ("China Mobile"): keep both words.
        vendor = words[i - 1] + words[i];
    } else if (i + 1 < words.size() && kGeneric.count(lower(words[i + 1])) == 0 &&
               kLeading.count(lower(words[i + 1])) == 0 &&
               ((is_proper(original[i]) && is_proper(original[i + 1])) ||
                (is_acronym(original[i]) && original[i].size() > 4 && is_acronym(original[i + 1]) &&
                 original[i + 1].size() > 4))) {
        // Two-word names written alike ("Hewlett Packard", "TEXAS INSTRUMENTS") become one word.
        vendor += words[i + 1];
    }
    // Joining can produce long words, so the limit is applied last, to the finished text.
    if (vendor.size() > kVendorMax) {
        vendor.resize(kVendorMax);
    }
    return vendor;
}

namespace {

// Reads one CSV record (RFC 4180: quoted fields may hold commas, quotes and line breaks).
bool csv_record(std::istream& in, std::vector<std::string>* fields) {
    // Cleared first so that the caller can reuse one vector for every record.
    fields->clear();
    std::string field;
    bool quoted = false;
    // Tells the end of the input from an empty line. An empty line returns true with one empty
    // field, and a last record without a line break is still delivered; false means no character
    // was left to read.
    bool any = false;
    // The character stays an int until it has been compared with EOF, so that the byte 0xFF is not
    // taken for the end of the file.
    for (int ch; (ch = in.get()) != EOF;) {
        any = true;
        char c = static_cast<char>(ch);
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside a quoted field stands for one quote character, and the
                // second is consumed here. The text "a ""b"" c" in quotes is read as a "b" c; a
                // single quote ends the quoted part.
                if (in.peek() == '"') {
                    field += '"';
                    in.get();
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields->push_back(field);
            field.clear();
        } else if (c == '\n') {
            break;
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!any) {
        return false;
    }
    // Commas store the fields before them; the last field has no comma after it and is stored
    // here, whether a line break or the end of the file stopped the loop.
    fields->push_back(field);
    return true;
}

// Exactly six digits are required, because main cuts the prefix into three pairs with substr and
// longer assignments have no place in that layout.
bool hex6(const std::string& s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// Gives the map keys one case, so that the same prefix written "00aabb" and "00AABB" lands on one
// entry, with the later record replacing the earlier.
std::string upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// Prefix (six hex digits) -> organisation name, from oui.csv.
void read_csv(std::istream& in, std::map<std::string, std::string>* out) {
    std::vector<std::string> f;
    while (csv_record(in, &f)) {
        // The size test protects f[1] and f[2] on short or blank records. A heading row drops out
        // because its first field is not "MA-L".
        if (f.size() >= 3 && f[0] == "MA-L" && hex6(f[1])) {
            (*out)[upper(f[1])] = f[2];
        }
    }
}

// The same from oui.txt: lines "00-22-72   (hex)\t\tAmerican Micro-Fuel Device Corp.".
void read_txt(std::istream& in, std::map<std::string, std::string>* out) {
    for (std::string line; std::getline(in, line);) {
        size_t hex = line.find("(hex)");
        // Lines without the marker, such as postal addresses, are passed over. The length is
        // checked before line[2] and line[5] are read, and eight characters are also what the
        // three pairs below need.
        if (hex == std::string::npos || line.size() < 8 || line[2] != '-' || line[5] != '-') {
            continue;
        }
        // Takes the pairs around the hyphens: "00-22-72" becomes "002272", the same form as in the
        // CSV file.
        std::string prefix = line.substr(0, 2) + line.substr(3, 2) + line.substr(6, 2);
        if (!hex6(prefix)) {
            continue;
        }
        // Five is the length of "(hex)"; the name is whatever follows it.
        std::string org = line.substr(hex + 5);
        size_t b = org.find_first_not_of(" \t");
        // '\r' is trimmed at this end because the file is opened in binary mode and getline leaves
        // it in place. A blank name is stored as an empty string, which vendor_word later turns
        // into no line at all.
        size_t e = org.find_last_not_of(" \t\r");
        (*out)[upper(prefix)] = b == std::string::npos ? "" : org.substr(b, e - b + 1);
    }
}

// The size test must come first: without it the unsigned subtraction would wrap when s is shorter
// than tail.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// Entries are added to the map without clearing it, so several registries could be merged, with
// later ones winning. True means the file was opened, not that it held any prefixes.
bool registry_read(const std::string& path, std::map<std::string, std::string>* prefixes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // The choice rests on the name alone and is case-sensitive: a file ending in ".CSV" is read as
    // the text form.
    if (ends_with(path, ".csv")) {
        read_csv(in, prefixes);
    } else {
        read_txt(in, prefixes);
    }
    return true;
}

#ifndef MANF_CONVERT_NO_MAIN
// Exit codes are 2 for wrong usage, 1 when the output cannot be written and 0 otherwise. A
// registry that cannot be opened also ends in 0, with an output that holds just the heading.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: manf_convert REGISTRY OUTPUT\n";
        return 2;
    }
    const std::string source = argv[1];
    const std::string output = argv[2];
    std::map<std::string, std::string> registry;
    if (!registry_read(source, &registry)) {
        std::cerr << "manf_convert: Warning - cannot open " << source
                  << "; writing an empty manufacturers file (install ieee-data)\n";
    }

    // Written beside the target and renamed over it, so a failed run leaves the old file whole.
    const std::string temporary = output + ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "manf_convert: ERROR - cannot write " << temporary << "\n";
        return 1;
    }
    out << "# Manufacturers by address prefix, from " << source << "\n";
    size_t written = 0;
    // The map iterates in key order, so the lines come out sorted by prefix whatever order the
    // registry had. "002272" is written as "00:22:72:00:00:00".
    for (const auto& [prefix, organisation] : registry) {
        std::string vendor = vendor_word(organisation);
        if (vendor.empty()) {
            continue;
        }
        out << prefix.substr(0, 2) << ':' << prefix.substr(2, 2) << ':' << prefix.substr(4, 2)
            << ":00:00:00 " << vendor << '\n';
        ++written;
    }
    // Closing flushes the buffer, so an error such as a full disk shows in the stream state tested
    // next. The test order matters: after a failed write the rename is not tried and the old file
    // stays.
    out.close();
    if (!out || std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::cerr << "manf_convert: ERROR - cannot write " << output << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    std::cout << "manf_convert: " << written << " prefixes written to " << output << "\n";
    return 0;
}
#endif
