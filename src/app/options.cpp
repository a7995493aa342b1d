// Command-line parsing through QCommandLineParser; no option changes what a plain start does.
#include "app/options.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace {

// Compares contents, not pointers, since v is a std::string. The match is exact and
// case-sensitive: "Hosts" is refused where "hosts" passes.
bool one_of(const std::string& v, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return v == a; });
}

// The inverse of the fromLocal8Bit applied to argv in options_parse, so file names leave in the
// same local encoding they came in.
std::string text(const QString& s) {
    return s.toLocal8Bit().toStdString();
}

// The options in the order --help lists them.
struct OptionSpec {
    // Written without dashes, as QCommandLineOption expects; options_help puts the "--" in front.
    const char* name;
    const char* value; // null for a flag
    const char* help;
};
// Both the parser and the help text are built from this table, but a new row is merely accepted
// and listed: options_parse must also read it into Options, and options_usage is edited by hand.
// -h and -v stay outside because they have a short and a long name.
constexpr OptionSpec SPECS[] = {
    {"settings", "FILE", "Read and write the settings in FILE instead of the default store."},
    {"read", "CAPTURE", "Replay a pcap or pcapng file instead of capturing on an adapter."},
    {"speed", "X", "Replay X times as fast as the file's timestamps (needs --read)."},
    {"fast", nullptr, "Replay as fast as possible (needs --read)."},
    {"loop", nullptr, "Replay the file again and again, time moving on (needs --read)."},
    {"no-gui", nullptr, "Run without windows until the capture ends or SIGINT/SIGTERM."},
    {"dump", "TABLE",
     "At the end of a --no-gui run, print hosts, links, protocols or capture as CSV."},
    {"report", "KIND", "At the end of a --no-gui run, write the host, stats or alarms report."},
    {"output", "DIR", "The folder --report writes into (made when missing)."},
    {"snapshot", "MAP.png", "At the end of a --no-gui run, save the map as a PNG picture."},
    {"filter", "EXPR", "Count only the frames that pass the capture filter EXPR (BPF syntax)."},
    {"interface", "NAME", "Capture on the adapter NAME instead of the configured one."},
    {"metrics", "[ADDR:]PORT",
     "Serve Prometheus metrics at /metrics (ADDR 127.0.0.1 unless given)."},
};

} // namespace

const char* options_version() {
    // Joined by literal concatenation, so TRIVALON_VERSION must expand to a string literal.
    return "Trivalon " TRIVALON_VERSION;
}

const char* options_usage() {
    return "usage: trivalon [--settings FILE] [--read CAPTURE [--speed X | --fast] [--loop]]\n"
           "                [--no-gui [--dump hosts|links|protocols|capture]...\n"
           "                          [--report host|stats|alarms --output DIR]...\n"
           "                          [--snapshot MAP.png]]\n"
           "                [--interface NAME] [--filter EXPR] [--metrics [ADDR:]PORT]\n"
           "       trivalon --help | --version\n";
}

std::string options_help() {
    std::string out = options_usage();
    out += "\nTrivalon monitors one Ethernet segment: who talks to whom, how much, in what "
           "protocol.\n\nOptions:\n";
    auto line = [&](const std::string& left, const char* help) {
        std::string l = "  " + left;
        // Help texts start at column 26, with at least two spaces before them. "  --fast" has 8
        // characters and is padded to 26; a left part of 25 would grow to 27 and push its help
        // text one column right.
        l.resize(std::max<size_t>(l.size() + 2, 26), ' ');
        out += l + help + "\n";
    };
    for (const OptionSpec& s : SPECS) {
        line(std::string("--") + s.name + (s.value ? std::string(" ") + s.value : ""), s.help);
    }
    line("-h, --help", "Print this help and exit.");
    line("-v, --version", "Print the version and exit.");
    return out;
}

// Works in stages: syntax, then help and version, then each value, then the rules between options.
// Options is filled along the way, so after a false return it may be half set. Dumps and reports
// are appended, so the caller should pass a fresh Options.
bool options_parse(int argc, char** argv, Options* o, std::string* error) {
    QCommandLineParser parser;
    // Makes "-loop" mean --loop; the default mode would read it as the short options l, o, o and
    // p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionSpec& s : SPECS) {
        QCommandLineOption option(QString::fromLatin1(s.name), QString::fromLatin1(s.help));
        // An option without a value name is a flag to Qt; setting one makes the parser demand a
        // value.
        if (s.value != nullptr) {
            option.setValueName(QString::fromLatin1(s.value));
        }
        parser.addOption(option);
    }
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Print this help and exit.")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                        QStringLiteral("Print the version and exit.")));
    QStringList arguments;
    // Starts at 0 because parse() takes the first entry as the program name and skips it.
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // parse() only reports failure, whereas process() would print the message and exit the program
    // itself.
    if (!parser.parse(arguments)) {
        *error = text(parser.errorText());
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = "unexpected argument '" + text(parser.positionalArguments().first()) + "'";
        return false;
    }
    o->help = parser.isSet(QStringLiteral("help"));
    o->version = parser.isSet(QStringLiteral("version"));
    // "--help --speed abc" succeeds here, but an unknown option beside --help has already failed
    // in parse().
    if (o->help || o->version) {
        return true;
    }
    // A value option given twice keeps its last value, as the hand-written parser did.
    auto last = [&](const char* name, std::string* out) {
        const QStringList values = parser.values(QString::fromLatin1(name));
        // An absent option leaves out untouched, so the defaults in Options survive.
        if (!values.isEmpty()) {
            *out = text(values.last());
        }
    };
    last("settings", &o->settings_file);
    last("read", &o->read_file);
    last("output", &o->output_dir);
    last("snapshot", &o->snapshot);
    last("interface", &o->interface_name);
    for (auto [name, out] : {std::pair{"filter", &o->filter}, std::pair{"metrics", &o->metrics}}) {
        if (parser.isSet(QString::fromLatin1(name))) {
            // emplace() engages the optional before the value is copied in, so --filter "" yields
            // an empty string rather than nullopt. startup_prepare relies on this: its value_or
            // falls back to the setting only for nullopt.
            last(name, &out->emplace());
        }
    }
    std::string v;
    last("speed", &v);
    if (!v.empty()) {
        char* end = nullptr;
        o->speed = std::strtod(v.c_str(), &end);
        // Refuses text with no number, trailing characters ("2x" stops at the x), zero and
        // negatives. Written as !(speed > 0) so that NaN, which fails every comparison, is refused
        // too.
        if (end == v.c_str() || *end != '\0' || !(o->speed > 0)) {
            *error = "--speed needs a positive number, not '" + v + "'";
            return false;
        }
    }
    o->fast = parser.isSet(QStringLiteral("fast"));
    o->loop = parser.isSet(QStringLiteral("loop"));
    o->no_gui = parser.isSet(QStringLiteral("no-gui"));
    for (const QString& d : parser.values(QStringLiteral("dump"))) {
        const std::string t = text(d);
        if (!one_of(t, {"hosts", "links", "protocols", "capture"})) {
            *error = "--dump takes hosts, links, protocols or capture, not '" + t + "'";
            return false;
        }
        o->dumps.push_back(t);
    }
    for (const QString& r : parser.values(QStringLiteral("report"))) {
        const std::string t = text(r);
        if (!one_of(t, {"host", "stats", "alarms"})) {
            *error = "--report takes host, stats or alarms, not '" + t + "'";
            return false;
        }
        // Reports keep their command-line order and repeats, unlike the dumps, which are
        // rearranged below.
        o->reports.push_back(t);
    }
    // The rules between options wait until everything has been read, so the order of the arguments
    // does not matter.
    if ((o->fast || o->loop || o->speed != 1.0) && o->read_file.empty()) {
        *error = "--speed, --fast and --loop need --read";
        return false;
    }
    if (!o->no_gui && (!o->dumps.empty() || !o->reports.empty() || !o->snapshot.empty())) {
        *error = "--dump, --report and --snapshot need --no-gui";
        return false;
    }
    // In a replay the file is the sole entry of startup_prepare's adapter list, and an interface
    // name would not be looked up.
    if (!o->interface_name.empty() && !o->read_file.empty()) {
        *error = "--interface and --read exclude each other";
        return false;
    }
    if (!o->reports.empty() && o->output_dir.empty()) {
        *error = "--report needs --output DIR";
        return false;
    }
    // Print each table once, in the fixed order hosts, links, protocols, capture.
    std::vector<std::string> ordered;
    // Walking the fixed list instead of the dumps sorts and removes repeats at once: links, hosts,
    // links becomes hosts, links. A table name missing from this list would be dropped silently,
    // so keep it in step with the check on --dump above.
    for (const char* k : {"hosts", "links", "protocols", "capture"}) {
        if (std::find(o->dumps.begin(), o->dumps.end(), k) != o->dumps.end()) {
            ordered.emplace_back(k);
        }
    }
    o->dumps = ordered;
    return true;
}
