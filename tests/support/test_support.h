// Shared fixtures for the test suites: a fresh model, frame builders and capture files.
#pragma once

#include "model/net.h"

#include <cstdint>
#include <functional>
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

// One frame of a capture file written by write_capture: its bytes (all captured), its wire
// length (0: the number of bytes) and its time.
struct CaptureFrame {
    std::vector<uint8_t> bytes;
    int32_t sec;
    int32_t usec;
    uint32_t wire_length = 0;
};

// Writes count frames, frame i made by make(i), into an Ethernet pcap file; returns path.
std::string write_capture(const std::string& path, int count,
                          const std::function<CaptureFrame(int)>& make);

// The folder of shared conformance captures, or empty when it is not there.
std::string shared_dir();
std::string binary_path();
std::string run_dir();

// Runs a shell command; its standard output, and its exit status in *status.
std::string run_command(const std::string& command, int* status);

// The whole content of a file, byte for byte (empty when it cannot be read).
std::string read_file(const std::string& path);

// A new private temporary directory.
std::string make_temp_dir();

// A new temporary directory with the data files staged (stage_run_files), for a run whose
// files the test changes.
std::string make_run_dir_copy();
// Copies the program's data files (protocol.pdl, alarm.adl, ethers, manf, cfdump.bin, font.bin)
// from the run directory into dir; a missing font.bin is taken from Debian's Hershey fonts, as
// the build installs it. Returns dir.
std::string stage_run_files(const std::string& dir);
// A private directory staged once per test program, holding the data files and settings.ini.
std::string private_run_dir();
// A shell command that runs the program in private_run_dir() with --settings settings.ini there
// (never the user's own settings), followed by arguments.
std::string trivalon_command(const std::string& arguments);

} // namespace testing_support
