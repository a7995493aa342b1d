// Command-line parsing; no option changes what a plain start does.
#include "shell/options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Turns the command line into an Options record. options_parse first walks the arguments one by
// one, then checks how the options combine, so their order on the line does not matter. On failure
// it returns false with a message in error and may leave the record partly filled. The usage text
// here is separate from the parser and has to be changed along with it.
const char* options_usage() {
    return "usage: trivalon [--settings FILE] [--read CAPTURE [--speed X | --fast] [--loop]]\n"
           "                [--no-gui [--dump hosts|links|protocols|capture]...\n"
           "                          [--report host|stats|alarms --output DIR]...\n"
           "                          [--snapshot MAP.png]]\n";
}

namespace {
bool one_of(const std::string& v, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return v == a; });
}
} // namespace

bool options_parse(int argc, char** argv, Options* o, std::string* error) {
    // Takes the argument after an option and advances the caller's index, so the loop does not see
    // the value as an option. The next argument is taken whatever it looks like: "--read --loop"
    // names a file called "--loop".
    auto value = [&](int& i, const char* name, std::string* out) {
        if (i + 1 >= argc) {
            *error = std::string(name) + " needs a value";
            return false;
        }
        *out = argv[++i];
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string v;
        if (a == "--settings") {
            if (!value(i, "--settings", &o->settings_file)) {
                return false;
            }
        } else if (a == "--read") {
            if (!value(i, "--read", &o->read_file)) {
                return false;
            }
        } else if (a == "--speed") {
            if (!value(i, "--speed", &v)) {
                return false;
            }
            char* end = nullptr;
            o->speed = std::strtod(v.c_str(), &end);
            // Three refusals: no number at all, text left over as in "2x", and a number not above
            // zero. The negated comparison also catches NaN, which "speed <= 0" would let through.
            if (end == v.c_str() || *end != '\0' || !(o->speed > 0)) {
                *error = "--speed needs a positive number, not '" + v + "'";
                return false;
            }
        } else if (a == "--fast") {
            o->fast = true;
        } else if (a == "--loop") {
            o->loop = true;
        } else if (a == "--no-gui") {
            o->no_gui = true;
        } else if (a == "--dump") {
            if (!value(i, "--dump", &v)) {
                return false;
            }
            if (!one_of(v, {"hosts", "links", "protocols", "capture"})) {
                *error = "--dump takes hosts, links, protocols or capture, not '" + v + "'";
                return false;
            }
            o->dumps.push_back(v);
        } else if (a == "--report") {
            if (!value(i, "--report", &v)) {
                return false;
            }
            if (!one_of(v, {"host", "stats", "alarms"})) {
                *error = "--report takes host, stats or alarms, not '" + v + "'";
                return false;
            }
            o->reports.push_back(v);
        } else if (a == "--output") {
            if (!value(i, "--output", &o->output_dir)) {
                return false;
            }
        } else if (a == "--snapshot") {
            if (!value(i, "--snapshot", &o->snapshot)) {
                return false;
            }
        } else {
            *error = "unknown option '" + a + "'";
            return false;
        }
    }
    // A speed of 1.0 counts as not given, so the record must come in with that value, and an
    // explicit "--speed 1" passes without --read.
    if ((o->fast || o->loop || o->speed != 1.0) && o->read_file.empty()) {
        *error = "--speed, --fast and --loop need --read";
        return false;
    }
    if (!o->no_gui && (!o->dumps.empty() || !o->reports.empty() || !o->snapshot.empty())) {
        *error = "--dump, --report and --snapshot need --no-gui";
        return false;
    }
    if (!o->reports.empty() && o->output_dir.empty()) {
        *error = "--report needs --output DIR";
        return false;
    }
    // Print each table once, in the fixed order hosts, links, protocols, capture.
    std::vector<std::string> ordered;
    // Walking the fixed list instead of the user's removes repeats and sets the order together:
    // "--dump links --dump hosts --dump links" leaves hosts, links. Reports are not treated this
    // way and keep their order and repeats.
    for (const char* k : {"hosts", "links", "protocols", "capture"}) {
        if (std::find(o->dumps.begin(), o->dumps.end(), k) != o->dumps.end()) {
            ordered.emplace_back(k);
        }
    }
    o->dumps = ordered;
    return true;
}
