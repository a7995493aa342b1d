// The command line: capture-file replay and the headless run's outputs.
#pragma once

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
};

// Parses argv. On an error returns false and sets error to one line saying what is wrong.
bool options_parse(int argc, char** argv, Options* options, std::string* error);
const char* options_usage();
