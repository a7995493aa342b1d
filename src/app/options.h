// The command line: capture-file replay and the headless run's outputs.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Options {
    std::string settings_file;
    std::string read_file;
    double speed = 1.0;
    bool fast = false;
    bool loop = false;
    bool no_gui = false;
    std::vector<std::string> dumps;   // hosts, links, protocols, capture (in the order printed)
    std::vector<std::string> reports; // host, stats, alarms
    std::string output_dir;
    std::string snapshot;
    // Given on the command line, these replace the "filter" and "metrics" settings for the run
    // (an empty value: no filter, no endpoint); the settings themselves are left alone.
    std::optional<std::string> filter;  // BPF expression: only the frames it passes are counted
    std::optional<std::string> metrics; // [ADDR:]PORT of the Prometheus endpoint
    std::string interface_name;         // live adapter by name instead of the "interface" setting
    bool help = false;                  // --help: print options_help() and exit 0
    bool version = false;               // --version: print options_version() and exit 0
};

// Parses argv. On an error returns false and sets error to one line saying what is wrong;
// --help and --version are reported through help and version, the rest left unchecked.
bool options_parse(int argc, char** argv, Options* options, std::string* error);
const char* options_usage();
// Every option with one line of help, after the usage.
std::string options_help();
// "Trivalon" and the version number.
const char* options_version();
