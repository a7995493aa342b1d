// Shared fixtures for the test suites: a fresh model, frame builders and capture files.
#pragma once

#include "model/net.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Registers the address types and starts a clean network list (each test gets new records;
// the old ones are never freed, as in the program).
void reset_model();

// A frame from src to dst (texts like "08:00:2B:00:00:01") of the given wire length; the bytes
// after the addresses are zero except the EtherType/length field when given.
std::vector<uint8_t> ether_frame(const char* src, const char* dst, uint32_t length,
                                 uint16_t ethertype = 0x0800);

// An Ethernet address value from text.
NetAddr ether(const char* text);

// Feeds one frame through the capture callback at time sec.usec.
void feed(Network* network, const std::vector<uint8_t>& frame, int32_t sec, int32_t usec,
          uint32_t wire_length = 0);

// The folder of shared conformance captures, or empty when it is not there.
std::string shared_dir();
std::string binary_path();
std::string run_dir();

// Runs a shell command; its standard output, and its exit status in *status.
std::string run_command(const std::string& command, int* status);

// A new private temporary directory.
std::string make_temp_dir();

// A new temporary directory holding copies of the run directory's data files (everything but
// the sample capture), for running the program where it may write its files.
std::string make_run_dir_copy();

} // namespace testing_support
