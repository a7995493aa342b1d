// A headless replay of a real capture names its stations from an ethers file and the generated
// manufacturers file in the working directory.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the program without its window on a shared capture and checks the host table it prints as
// comma-separated lines. The test loads the expected vendors from the manf file, then writes an
// ethers file into a copy of the run directory, where the program is started. Each printed row
// goes through split() and is kept by address for the checks. Without shared captures, or with an
// empty manf file, the test ends as skipped.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    // An empty field between two commas is kept, so a row without a host name still has its vendor
    // at index 2.
    for (std::string f; std::getline(s, f, ',');) {
        fields.push_back(f);
    }
    return fields;
}

} // namespace

TEST(headless_hosts, dump_shows_ethers_names_and_registry_vendors) {
    std::string shared = testing_support::shared_dir();
    if (shared.empty()) {
        GTEST_SKIP() << "no shared captures";
    }
    // The prefix words as the generated file gives them (first eight characters of the address).
    std::map<std::string, std::string> vendors;
    {
        std::ifstream manf(testing_support::run_dir() + "/manf");
        ASSERT_TRUE(manf.good());
        for (std::string line; std::getline(manf, line);) {
            // The vendor starts at column 18, so shorter lines and # comments give no entry.
            if (line.size() > 18 && line[0] != '#') {
                vendors[line.substr(0, 8)] = line.substr(18);
            }
        }
    }
    std::string dir = testing_support::make_run_dir_copy();
    // The lines mix colons and dashes, a blank and a tab, and trailing words. The dump must show
    // one address form and the first word as the name.
    std::ofstream(dir + "/ethers") << "# stations of lan-12\n"
                                      "00:25:90:30:f9:0e fileserver\n"
                                      "3c-d9-2b-dd-01-e4 hp-desk office printer\n"
                                      "b8:27:eb:aa:d8:61\tpi.lab\n";

    int status = -1;
    std::string out = testing_support::run_command(
        "cd '" + dir + "' && '" + testing_support::binary_path() + "' --read '" + shared +
            "/pcaps/lan-12.pcap' --no-gui --fast --dump hosts",
        &status);
    ASSERT_EQ(status, 0) << out;
    std::stringstream lines(out);
    std::string header;
    std::getline(lines, header);
    EXPECT_EQ(header, "MAC Address,Host Name,Manufacturer,Total Bytes Sent,Bytes/Sec,"
                      "Total Packets Sent,Packets/Sec");
    std::map<std::string, std::vector<std::string>> rows;
    // The table ends at the first blank line or at the end of the output.
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        auto f = split(line);
        ASSERT_GE(f.size(), 3u) << line;
        rows[f[0]] = f;
    }
    ASSERT_GT(rows.size(), 10u);
    EXPECT_EQ(rows["00:25:90:30:F9:0E"][1], "fileserver");
    EXPECT_EQ(rows["3C:D9:2B:DD:01:E4"][1], "hp-desk");
    EXPECT_EQ(rows["B8:27:EB:AA:D8:61"][1], "pi.lab");
    EXPECT_EQ(rows["00:50:56:71:E0:FD"][1], "");
    int with_vendor = 0;
    for (const auto& [address, f] : rows) {
        auto v = vendors.find(address.substr(0, 8));
        EXPECT_EQ(f[2], v == vendors.end() ? "" : v->second) << address;
        with_vendor += f[2].empty() ? 0 : 1;
    }
    // Placed after the loop, so even with an empty manf file every vendor field has been checked
    // to be empty.
    if (vendors.empty()) {
        GTEST_SKIP() << "the manufacturers file is empty (no IEEE registry at build time)";
    }
    EXPECT_EQ(rows["3C:D9:2B:DD:01:E4"][2], "HewlettPackard");
    EXPECT_EQ(rows["00:1B:21:6E:D8:0E"][2], "Intel");
    EXPECT_GT(with_vendor, 5);
}
