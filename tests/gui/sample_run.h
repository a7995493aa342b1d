// A real start-up's ground for the window tests that run the whole program in-process.
#pragma once

#include "app/options.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace gui_testing {

// A fresh copy of the run directory made the current one, and options that replay a 2 000-frame
// sample capture there in a loop with a settings file of its own; sample_writer is the tool.
inline void looping_sample_run(const char* sample_writer, std::string* dir, Options* options) {
    *dir = testing_support::make_run_dir_copy();
    ASSERT_EQ(chdir(dir->c_str()), 0);
    const std::string pcap = *dir + "/c.pcap";
    int status = 0;
    testing_support::run_command(
        std::string(sample_writer) + " --frames 2000 --duration 2 --out " + pcap, &status);
    ASSERT_EQ(status, 0);
    options->settings_file = *dir + "/settings.ini";
    options->read_file = pcap;
    options->loop = true;
}

} // namespace gui_testing
