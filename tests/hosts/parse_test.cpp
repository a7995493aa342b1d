// The line format of the ethers and manufacturers files, their readers and node naming.
#include "app/subsystems.h"
#include "hosts/hostc.h"
#include "hosts/parse.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using testing_support::ether;

namespace {

std::string text_of(const NetAddr& a) {
    // Starts empty so that the result is a valid string even if the formatter writes nothing.
    char t[NETADDR_TEXT_MAX] = "";
    netaddr_format(&a, t);
    return t;
}

std::string write_file(const std::string& name, const std::string& content) {
    // The directory is made once per process and shared by all callers, so two tests using the
    // same file name would overwrite each other's file.
    static const std::string dir = testing_support::make_temp_dir();
    std::string path = dir + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader opens it. Binary mode keeps the \r\n endings as given.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Gives each test a fresh model with the resolver installed and no manufacturers table. The host
// cache and the vendor table are global, so without this a test could find names loaded by an
// earlier one.
class HostsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::reset_model();
        hostc_init();
        subsystems_install_resolver();
        hostc_set_manufacturers(nullptr);
    }
};

} // namespace

TEST(parse_ether_line, splits_addresses_and_names_as_written) {
    testing_support::reset_model();
    struct Case {
        const char* line;
        const char* address;
        const char* name;
    };
    // Colons, dashes and dots all separate fields, and one digit is enough for a field. After the
    // sixth field a colon works like a blank: it may stand before the name, and it also ends the
    // name, so "print:srv" gives "print". Text after the name is ignored.
    const Case cases[] = {
        {"08:00:2b:1c:0a:ff printsrv", "08:00:2B:1C:0A:FF", "printsrv"},
        {"   08:00:2b:1c:0a:ff printsrv", "08:00:2B:1C:0A:FF", "printsrv"},
        {"08-00-2b-1c-0a-ff printsrv.lab", "08:00:2B:1C:0A:FF", "printsrv.lab"},
        {"8.0.2b.1c.a.ff printsrv.lab", "08:00:2B:1C:0A:FF", "printsrv.lab"},
        {"0-0-c-1-2-3 router-1 main router", "00:00:0C:01:02:03", "router-1"},
        {"0x08:0X00:2b:1c:0a:ff x\n", "08:00:2B:1C:0A:FF", "x"},
        // A field without leading hexadecimal digits reads as 0; long fields keep their low byte.
        {"zz:00:2b:1c:0a:ff q", "00:00:2B:1C:0A:FF", "q"},
        {"108:00:2b:1c:0a:1ff q", "08:00:2B:1C:0A:FF", "q"},
        {"08:00:2b:1c:0a:ff:printsrv", "08:00:2B:1C:0A:FF", "printsrv"},
        {"08:00:2b:1c:0a:ff\tprint:srv", "08:00:2B:1C:0A:FF", "print"},
        {"08:00:2b:1c:0a:ff .-odd#name", "08:00:2B:1C:0A:FF", ".-odd#name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        NetAddr a{};
        char name[PARSE_NAME_MAX] = "";
        ASSERT_EQ(parse_ether_line(c.line, &a, name), 0);
        EXPECT_EQ(text_of(a), c.address);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(a.type, addrtype_get(ADDRTYPE_ETHER));
    }
}

TEST(parse_ether_line, rejects_too_few_fields_or_no_name_leaving_outputs_alone) {
    testing_support::reset_model();
    // A line fails for one of two reasons: fewer than six address fields, or nothing left to serve
    // as a name once blanks and a trailing colon are passed.
    const char* lines[] = {"",
                           "   \n",
                           "08:00:2b:1c:0a printsrv",
                           "08:00:2B DEC",
                           "08:00:2b:1c:0a:ff",
                           "08:00:2b:1c:0a:ff   \t\n",
                           "08:00:2b:1c:0a:ff:"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // Both outputs hold recognisable values beforehand, so a parser that stored fields as it
        // went and only then found the line bad would be caught. Callers may rely on their values
        // surviving a -1.
        NetAddr a = ether("01:02:03:04:05:06");
        char name[PARSE_NAME_MAX] = "keep";
        EXPECT_EQ(parse_ether_line(line, &a, name), -1);
        EXPECT_EQ(text_of(a), "01:02:03:04:05:06");
        EXPECT_STREQ(name, "keep");
    }
}

TEST(parse_ether_line, keeps_the_first_79_characters_of_a_long_name) {
    testing_support::reset_model();
    // Index 78 is the 79th character, the last one kept, and index 79 is the first one dropped.
    // With 'L' and 'X' there, a limit that is off by one changes the result.
    std::string name(120, 'n');
    name[78] = 'L';
    name[79] = 'X';
    std::string line = "08:00:2b:1c:0a:ff " + name + " rest";
    NetAddr a{};
    // The extra eight bytes catch an overrun inside the array, where the '?' fill makes it
    // visible.
    char out[PARSE_NAME_MAX + 8];
    std::memset(out, '?', sizeof out);
    ASSERT_EQ(parse_ether_line(line.c_str(), &a, out), 0);
    EXPECT_EQ(std::strlen(out), 79u);
    EXPECT_EQ(out[78], 'L');
    EXPECT_EQ(out[80], '?'); // nothing written past the terminator
}

TEST_F(HostsFiles, ethers_read_skips_comments_and_bad_lines) {
    // Leading blanks of every kind are skipped before the check for '#', so an indented comment is
    // still a comment. A bad line is passed over without ending the read or changing the result of
    // 0.
    std::string path = write_file("ethers-basic", "# stations of the lab\n"
                                                  "   08:00:2b:1c:0a:ff printsrv\n"
                                                  "\t\v\f\r0-0-c-1-2-3 router-1 main router\n"
                                                  "#08:00:2b:00:00:01 commented\n"
                                                  "  # 08:00:2b:00:00:02 commented\n"
                                                  "08:00:2b:00:00:03\n"
                                                  "08:00:2b:00:04 five\n"
                                                  "\n"
                                                  "08:00:2b:00:00:05 crlf\r\n");
    ASSERT_EQ(ethers_read(path.c_str()), 0);
    NetAddr printsrv = ether("08:00:2B:1C:0A:FF");
    HostEntry* e = hostc_find_ether(&printsrv);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "printsrv");
    EXPECT_EQ(e->host, nullptr);
    // Pointers are compared: the name index and the address index must lead to the same entry, not
    // to two equal copies.
    EXPECT_EQ(hostc_find_text("printsrv"), e);
    EXPECT_EQ(hostc_find_text("08:00:2b:1c:0a:ff"), e);
    EXPECT_STREQ(hostc_find_text("router-1")->name, "router-1");
    // The \r of a \r\n ending must not become part of the name.
    EXPECT_STREQ(hostc_find_text("08:00:2B:00:00:05")->name, "crlf");
    // The last two are what the five-field line would give if a zero were filled in, before its
    // last field or at its front.
    for (const char* absent : {"08:00:2b:00:00:01", "08:00:2b:00:00:02", "08:00:2b:00:00:03",
                               "08:00:2b:00:00:04", "00:08:00:2b:00:04"}) {
        EXPECT_EQ(hostc_find_text(absent), nullptr) << absent;
    }
    EXPECT_EQ(hostc_find_text("commented"), nullptr);
    EXPECT_EQ(hostc_find_text("five"), nullptr);
}

TEST_F(HostsFiles, later_ethers_lines_replace_by_address_and_by_name_independently) {
    // Each entry is indexed twice, by address and by name, and a new line takes over only the keys
    // it shares. The second line takes the address from alpha, and the fourth takes the name gamma
    // from the entry of the third. The fifth repeats the fourth exactly and must do no harm.
    std::string path = write_file("ethers-dup", "08:00:2b:00:00:01 alpha\n"
                                                "08:00:2b:00:00:01 beta\n"
                                                "08:00:2b:00:00:02 gamma\n"
                                                "08:00:2b:00:00:03 gamma\n"
                                                "08:00:2b:00:00:03 gamma\n");
    ASSERT_EQ(ethers_read(path.c_str()), 0);
    NetAddr one = ether("08:00:2b:00:00:01");
    NetAddr two = ether("08:00:2b:00:00:02");
    NetAddr three = ether("08:00:2b:00:00:03");
    EXPECT_STREQ(hostc_find_ether(&one)->name, "beta");
    // alpha's entry lost its address but keeps its name.
    ASSERT_NE(hostc_find_text("alpha"), nullptr);
    EXPECT_EQ(text_of(hostc_find_text("alpha")->address), "08:00:2B:00:00:01");
    // The older gamma entry is still reached by its address, although the name now leads to the
    // newer one.
    EXPECT_STREQ(hostc_find_ether(&two)->name, "gamma");
    EXPECT_EQ(hostc_find_text("gamma"), hostc_find_ether(&three));
}

TEST_F(HostsFiles, an_overlong_ethers_line_is_read_as_two_lines) {
    std::string first = "08:00:2b:00:00:01 first";
    // The padding brings the first part to exactly ETHERS_LINE_MAX - 1 characters, what one read
    // holds beside its terminator. The next read therefore begins at the second address.
    std::string line =
        first + std::string(ETHERS_LINE_MAX - 1 - first.size(), ' ') + "08:00:2b:00:00:02 second\n";
    std::string path = write_file("ethers-long", line);
    ASSERT_EQ(ethers_read(path.c_str()), 0);
    EXPECT_NE(hostc_find_text("first"), nullptr);
    EXPECT_NE(hostc_find_text("second"), nullptr);
}

TEST_F(HostsFiles, missing_files_give_no_entries) {
    EXPECT_EQ(ethers_read("/nonexistent/ethers"), -1);
    EXPECT_EQ(ethers_read(nullptr), -1);
    // Unlike ethers_read, manf_read reports a missing file as an empty table and not as a failure,
    // so the result can be searched straight away.
    HashTable* m = manf_read("/nonexistent/manf");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->count, 0);
}

TEST_F(HostsFiles, vendors_are_found_by_prefix_one_word_each) {
    // The three-field line does not parse, so it cannot replace DEC. A repeated prefix keeps its
    // last vendor. Four of the six entry lines therefore leave a key of their own: six less the
    // unparsed one and the one replaced.
    std::string path = write_file("manf", "# vendors\n"
                                          "08:00:2B:00:00:00 DEC\n"
                                          "08:00:2B DEC2\n"
                                          "00:00:0C:00:00:00 Digital Equipment\n"
                                          "00:00:0D:00:00:00 Old\n"
                                          "00:00:0D:00:00:00 New\n"
                                          "00:00:0E:00:00:01 Never\n");
    HashTable* m = manf_read(path.c_str());
    // Node creation looks vendors up through its own index of the table: the same answers.
    hostc_set_manufacturers(m);
    auto vendor_of = [m](const char* address) {
        NetAddr prefix = ether(address);
        // Table keys are whole addresses with the last three bytes zero, so a station's address
        // has to be cut the same way before the lookup: 08:00:2b:1c:0a:ff becomes
        // 08:00:2b:00:00:00. The entry ending in 01 is stored but can never match such a key.
        prefix.bytes[3] = prefix.bytes[4] = prefix.bytes[5] = 0;
        const char* v = manf_find(m, &prefix);
        // This compares pointers, so both lookups must return the same stored string, or both
        // null.
        EXPECT_EQ(hostc_find_vendor(&prefix), v) << address;
        return std::string(v ? v : "");
    };
    EXPECT_EQ(vendor_of("08:00:2b:1c:0a:ff"), "DEC");
    EXPECT_EQ(vendor_of("00:00:0c:12:34:56"), "Digital");
    EXPECT_EQ(vendor_of("00:00:0d:00:00:01"), "New");
    EXPECT_EQ(vendor_of("00:00:0e:00:00:01"), "");
    EXPECT_EQ(vendor_of("08:00:2c:00:00:00"), "");
    EXPECT_EQ(m->count, 4);
}

TEST_F(HostsFiles, new_nodes_take_their_name_and_vendor_once) {
    std::string ethers = write_file("ethers-nodes", "08:00:2b:1c:0a:ff printsrv\n");
    std::string manf = write_file("manf-nodes", "08:00:2B:00:00:00 DEC\n");
    Network* n = net_create("test0");
    NetAddr early = ether("08:00:2b:1c:0a:fe");
    // Created while both tables are still empty, to show that filling them later does not reach
    // back to existing nodes.
    Node* before = node_create(n, &early);
    ASSERT_EQ(ethers_read(ethers.c_str()), 0);
    hostc_set_manufacturers(manf_read(manf.c_str()));

    NetAddr a = ether("08:00:2b:1c:0a:ff");
    Node* named = node_create(n, &a);
    EXPECT_STREQ(named->name, "printsrv");
    EXPECT_STREQ(named->vendor_text, "DEC");
    EXPECT_EQ(named->host, hostc_find_ether(&a));
    NetAddr b = ether("00:00:0c:00:00:01");
    Node* anonymous = node_create(n, &b);
    // The two absent values differ: an unknown name is a null pointer, an unknown vendor an empty
    // string. Code that prints a node must test the name first.
    EXPECT_EQ(anonymous->name, nullptr);
    EXPECT_STREQ(anonymous->vendor_text, "");
    // Made before the tables were filled: stays without a name or vendor.
    EXPECT_EQ(before->name, nullptr);
    EXPECT_STREQ(before->vendor_text, "");
}

TEST(manf_file, the_generated_registry_file_is_read_whole) {
    testing_support::reset_model();
    std::string path = testing_support::run_dir() + "/manf";
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << path;
    // Counts every newline, comment lines included, so the figure is an upper bound for the
    // entries.
    int lines = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        lines += c == '\n';
    }
    std::fclose(f);
    // Without a registry the converter still writes a file, only without entries; a short file
    // therefore means there is nothing to test.
    if (lines < 1000) {
        GTEST_SKIP() << "the manufacturers file is empty (no IEEE registry at build time)";
    }
    HashTable* m = manf_read(path.c_str());
    // The margin allows for lines that add no entry, such as comments and repeated prefixes. With
    // 1000 lines, at least 901 entries must be found.
    EXPECT_GT(m->count, lines - 100);
    NetAddr cisco = ether("00:00:0c:00:00:00");
    ASSERT_NE(manf_find(m, &cisco), nullptr);
    EXPECT_STREQ(manf_find(m, &cisco), "Cisco");
    hostc_set_manufacturers(m);
    EXPECT_STREQ(hostc_find_vendor(&cisco), "Cisco");
    // The fixture is not used here, so the global vendor table has to be cleared by hand.
    hostc_set_manufacturers(nullptr);
}
