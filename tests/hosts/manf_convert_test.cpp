// The vendor words the manufacturers file converter makes from registry names.
#include "manf_convert.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

// Checks the converter in three stages: reducing a registry name to one vendor word, reading a
// registry in its CSV and text forms, and running the whole program as a separate process. The
// first two call vendor_word and registry_read directly, while the last starts the built binary
// with a registry path and an output path. The tests that need files make their own temporary
// directory, so no state passes between them and their order does not matter.
TEST(manf_convert, registry_names_become_one_readable_word) {
    struct Case {
        const char* organisation;
        const char* vendor;
    };
    // Letter case follows no single rule here: one all-capital name becomes capitalised, another
    // keeps its capitals and a lower-case one is raised. A change to the case handling has to hold
    // for all rows.
    const Case cases[] = {
        {"Intel Corporate", "Intel"},
        {"Cisco Systems, Inc", "Cisco"},
        {"Apple, Inc.", "Apple"},
        {"Hewlett Packard", "HewlettPackard"},
        {"Hewlett Packard Enterprise", "HewlettPackard"},
        {"HUAWEI TECHNOLOGIES CO.,LTD", "Huawei"},
        {"TP-LINK TECHNOLOGIES CO.,LTD.", "TP-LINK"},
        {"zte corporation", "ZTE"},
        {"The Linksys Group, Inc.", "Linksys"},
        {"Shenzhen Bilian Electronic Co.,Ltd", "Bilian"},
        {"China Mobile Group Device Co.,Ltd.", "ChinaMobile"},
        {"Texas Instruments", "TexasInstruments"},
        {"Raspberry Pi Trading Ltd", "RaspberryPi"},
        {"LG Electronics (Mobile Communications)", "LG"},
        {"Aruba, a Hewlett Packard Enterprise Company", "Aruba"},
        {"VMware, Inc.", "VMware"},
        {"Cisco SPVTG", "Cisco"},
        {"Private", ""},
        {"IEEE Registration Authority", ""},
        {"  ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vendor_word(c.organisation), c.vendor) << c.organisation;
    }
}

TEST(manf_convert, both_registry_forms_give_the_ma_l_prefixes) {
    std::string dir = testing_support::make_temp_dir();
    // The first record has a line break inside its quoted address, so a reader that works line by
    // line would split it. The MA-M row and the row whose assignment is not hexadecimal must both
    // be dropped.
    std::ofstream(dir + "/oui.csv")
        << "Registry,Assignment,Organization Name,Organization Address\r\n"
           "MA-L,08002b,Digital Equipment Corporation,\"146 Main Street\r\nMaynard MA US\"\r\n"
           "MA-L,00000C,\"Cisco Systems, Inc\",\"170 West Tasman \"\"Dr\"\"\"\r\n"
           "MA-M,00000D,Not a block,x\r\n"
           "MA-L,XYZ123,Bad assignment,x\r\n";
    std::ofstream(dir + "/oui.txt")
        << "OUI/MA-L                                                    Organization\n"
           "08-00-2B   (hex)\t\tDigital Equipment Corporation\n"
           "08002B     (base 16)\t\tDigital Equipment Corporation\n"
           "\t\t\t\tMaynard MA US\n"
           "00-00-0C   (hex)\t\tCisco Systems, Inc\r\n";
    // Both forms must give the same keys, six upper-case hexadecimal digits, although the CSV
    // writes 08002b and the text form writes 08-00-2B.
    for (const char* name : {"/oui.csv", "/oui.txt"}) {
        std::map<std::string, std::string> prefixes;
        ASSERT_TRUE(registry_read(dir + name, &prefixes)) << name;
        EXPECT_EQ(prefixes,
                  (std::map<std::string, std::string>{{"00000C", "Cisco Systems, Inc"},
                                                      {"08002B", "Digital Equipment Corporation"}}))
            << name;
    }
    std::map<std::string, std::string> none;
    EXPECT_FALSE(registry_read(dir + "/missing.csv", &none));
}

TEST(manf_convert, a_missing_registry_still_writes_an_empty_file) {
    std::string dir = testing_support::make_temp_dir();
    // Starting at -1 keeps a status that was never set from passing as success.
    int status = -1;
    testing_support::run_command(
        "'" MANF_CONVERT_BINARY "' '" + dir + "/none.csv' '" + dir + "/manf' 2>&1", &status);
    EXPECT_EQ(status, 0);
    std::ifstream manf(dir + "/manf");
    ASSERT_TRUE(manf.good());
    int entries = 0;
    // Comment and blank lines may be present; only other lines count as entries.
    for (std::string line; std::getline(manf, line);) {
        entries += (!line.empty() && line[0] != '#') ? 1 : 0;
    }
    EXPECT_EQ(entries, 0);
}
