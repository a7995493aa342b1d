// The protocol definition language: tokens, grammar, the tree it builds and the files it refuses.
#include "core/ui_hooks.h"
#include "pdl_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace pdl_testing;

namespace {

// The value a number token reads as, written as the value of a primitive.
uint32_t number_value(const std::string& text) {
    // The token under test stands as the value of primitive X, and ROOT tests X so that the file
    // is complete. The number is then read back from the node, so it passes through the same path
    // as any declared value.
    std::string file =
        "primitive X : " + text + " \"x\"\nprotocol ROOT : 0 \"All\" 0 { byte : 0 X }\n";
    // EXPECT rather than ASSERT, because the fatal form needs a function that returns void. After
    // a refused file the run goes on to the null check below.
    EXPECT_NE(parse(file), nullptr) << text;
    ProtocolNode* x = node_of("X");
    // The fallback is none of the values the number table expects, so a file that fails to parse
    // also fails the caller's comparison.
    return x ? x->value_low : 0xDEADBEEF;
}

// Parses text and returns what it wrote on standard error.
std::string rejection(const std::string& text, ProtocolNode** root) {
    // The capture has to start before the parse, or the message would escape to the real standard
    // error. The text is the return value, so the tree goes out through root, null when the file
    // is refused.
    testing::internal::CaptureStderr();
    *root = parse(text);
    // This also ends the capture. Captures of one stream cannot be nested, so each call closes its
    // own before the next begins.
    return testing::internal::GetCapturedStderr();
}

// A complete ROOT block to put behind a faulty declaration, so that a missing ROOT cannot be the
// reason for the refusal.
const char* const ROOT_ONLY = "protocol ROOT : 0 \"All\" 0 { byte : 0 X }\n";

} // namespace

TEST(pdl, example_file_yields_exactly_its_tree) {
    ProtocolNode* root = parse(EXAMPLE);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, protocol_root);
    EXPECT_STREQ(root->name, "ROOT");
    EXPECT_EQ(children(root), (std::vector<std::string>{"ETHER", "OTHER_ROOT"}));
    // Children stand in reverse order of writing, with the catch-all behind them. The block of
    // ETHER tests ARP and then IP, which gives IP, ARP, OTHER_ETHER.
    EXPECT_EQ(children(node_of("ETHER")), (std::vector<std::string>{"IP", "ARP", "OTHER_ETHER"}));
    EXPECT_EQ(children(node_of("IP")), (std::vector<std::string>{"TCP", "UDP", "OTHER_IP"}));
    EXPECT_EQ(children(node_of("TCP")), (std::vector<std::string>{"WEB", "OTHER_TCP"}));
    EXPECT_EQ(children(node_of("UDP")), (std::vector<std::string>{"DNS", "OTHER_UDP"}));
    for (const char* leaf : {"WEB", "DNS", "ARP", "OTHER_ROOT", "OTHER_IP"}) {
        EXPECT_EQ(node_of(leaf)->child, nullptr) << leaf;
    }

    // The description of a catch-all is "Other " plus that of its protocol, here "Internet
    // Protocol".
    EXPECT_STREQ(node_of("OTHER_IP")->description, "Other Internet Protocol");
    EXPECT_EQ(symbol_lookup("OTHER_IP")->kind, SYMBOL_PRIMITIVE);
    EXPECT_EQ(symbol_lookup("WEB")->kind, SYMBOL_PRIMITIVE);
    EXPECT_EQ(symbol_lookup("IP")->kind, SYMBOL_PROTOCOL);
    // Lookup is case-sensitive: IP is declared, ip is not.
    EXPECT_EQ(symbol_lookup("ip"), nullptr);

    const ProtocolNode* ether = node_of("ETHER");
    // The range 0,255 comes from ETHER's own declaration, but test_flags comes from the line "byte
    // : 0 ETHER" in ROOT's block. A node thus gathers its fields from two places in the file.
    EXPECT_EQ(ether->value_low, 0u);
    EXPECT_EQ(ether->value_high, 255u);
    EXPECT_EQ(ether->header_length, 14);
    EXPECT_EQ(ether->test_flags, 1u);
    const ProtocolNode* arp = node_of("ARP");
    // A single value fills both ends of the range, so 0x0806 becomes 0x0806 to 0x0806.
    EXPECT_EQ(arp->value_low, 0x0806u);
    EXPECT_EQ(arp->value_high, 0x0806u);
    EXPECT_EQ(arp->offset, 12);
    EXPECT_EQ(arp->has_second_offset, 0);
    EXPECT_STREQ(arp->description, "Address resolution");
    const ProtocolNode* web = node_of("WEB");
    // "word : 0,2 WEB" gives two places to look, offset 0 and offset 2, with a width of 2 bytes.
    // DNS is written with mask, which adds PD_MASK_TEST to the same width.
    EXPECT_EQ(web->offset, 0);
    EXPECT_EQ(web->second_offset, 2);
    EXPECT_EQ(web->has_second_offset, 1);
    EXPECT_EQ(web->test_flags, 2u);
    EXPECT_EQ(node_of("DNS")->test_flags, 2u | PD_MASK_TEST);

    const ProtocolNode* other = node_of("OTHER_ETHER");
    // A catch-all has no test width and spans the full 32-bit range, so it excludes no value.
    EXPECT_EQ(other->test_flags, 0u);
    EXPECT_EQ(other->value_low, 0u);
    EXPECT_EQ(other->value_high, 0xFFFFFFFFu);
    // Counters exist as soon as the tree is built, and they read zero before the first frame.
    EXPECT_NE(other->counters, nullptr);
    EXPECT_EQ(pd_stat_frames(other), 0.0);
}

// Decimal numbers wrap modulo 2^32, so 4294967301, which is 2^32 + 5, reads as 5. Hexadecimal and
// binary (#) numbers stop at 0x7FFFFFFF instead. A leading zero does not mean octal, so 010 is
// ten, and leading zeros in a hexadecimal number do not count towards the overflow.
TEST(pdl, numbers_read_as_their_base_with_wrap_and_clamp) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"#101", 5},
        {"0x1f", 31},
        {"0x1F", 31},
        {"010", 10},
        {"0xFFFFFFFF", 0x7FFFFFFF},
        {"0x80000000", 0x7FFFFFFF},
        {"0x7FFFFFFF", 0x7FFFFFFF},
        {"0x00000000000000000001", 1},
        {"4294967295", 0xFFFFFFFF},
        {"4294967296", 0},
        {"4294967301", 5},
        {"#1111111111111111111111111111111111111111", 0x7FFFFFFF},
        {"#0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(number_value(c.text), c.value) << c.text;
    }
}

TEST(pdl, syntax_errors_give_no_tree_and_no_message) {
    // Without ROOT the parse ends normally and says so.
    for (const char* f : {"", "/* nothing but a comment */", "primitive X : 1 \"x\""}) {
        ProtocolNode* root = nullptr;
        // This message carries no line number, as there is no declaration to point at. The name
        // test.pdl comes from the parse helper.
        EXPECT_EQ(rejection(f, &root),
                  "pdl_parse: ERROR - test.pdl: no protocol ROOT is declared\n");
        EXPECT_EQ(root, nullptr);
    }
    // Several of these files hold a complete ROOT block before the fault. They show that a tree
    // already built is dropped when a later token is wrong.
    const std::string files[] = {
        "primitive X : 0X1F \"x\"\n",                   // 0 then the NAME X1F
        "protocol ROOT : 0 \"All\" 0 { Byte : 0 X }\n", // keywords are lower case
        "protocol ROOT : 0 \"All\" 0 { }\n",            // a block needs a test
        "protocol ROOT : 0 \"All\" 0 { byte : 0 X }\nprimitive Y : 1 \"y\"\n", // too late
        "protocol ROOT : 0 \"All\" 0 { byte : 0 X } /* *a/ */\n",              // not a comment
        "protocol ROOT : 0 \"All\" 0 { byte : 0 X } /* open\n",                // unterminated
        "protocol ROOT : 0 \"All\" 0 { byte : 0 X } \"open\n", // unterminated string
        "protocol ROOT : 0 \"All\" 0 { byte : 0 X } $\n",
        "protocol ROOT : 0 \"All\" 0 { byte : 0 X } #2\n",
        "protocol ROOT : 0 \"All\" { byte : 0 X }\n", // header length missing
        "protocol ROOT : 0, \"All\" 0 { byte : 0 X }\n",
        "protocol ROOT : 0 \"All\" 0 { mask mask byte : 0 X }\n",
        "primitive X : 1 \"x\" \"y\"\n" + std::string(ROOT_ONLY),
    };
    for (const std::string& f : files) {
        ProtocolNode* root = nullptr;
        // Silence is what sets a syntax error apart from a broken limit, which prints one line. A
        // message added to the grammar's error path would fail here.
        EXPECT_EQ(rejection(f, &root), "") << f;
        EXPECT_EQ(root, nullptr) << f;
        EXPECT_EQ(protocol_root, nullptr) << f;
        // The symbols have to go along with the tree, since a leftover ROOT would still be found
        // by name after the failure.
        EXPECT_EQ(symbol_lookup("ROOT"), nullptr) << f;
    }
}

TEST(pdl, comments_strings_and_blanks_follow_the_token_rules) {
    // These files differ only in blanks, comments and line ends. The last one shows that blanks
    // are needed only between neighbouring words or numbers, as in "protocol ROOT" and "0 X", and
    // that octet means the same as byte.
    const char* files[] = {
        "/***/ protocol ROOT : 0 \"All\" 0 { byte : 0 X }",
        "/**/protocol ROOT : 0 \"All\" 0 { byte : 0 X }",
        "/* \"quoted\" ** stars */ protocol ROOT : 0 \"All\" 0 { byte : 0 X }",
        "/* one */ /* two\n lines */ protocol ROOT : 0 \"All\" 0 { byte : 0 X }",
        "protocol ROOT : 0 \"All\r\n/* x */\" 0 {\r\n\tbyte : 0 X\r\n}\r\n",
        "protocol ROOT:0\"All\"0{octet:0 X}",
    };
    for (const char* f : files) {
        EXPECT_NE(parse(f), nullptr) << f;
        ASSERT_NE(node_of("X"), nullptr) << f;
        // Both spellings, byte and octet, must record a width of 1.
        EXPECT_EQ(node_of("X")->test_flags, 1u) << f;
    }
    // The string keeps its line break and comment opener, and its line counts.
    parse("protocol ROOT : 0 \"A\n/*B\" 0 { byte : 0 X }");
    EXPECT_STREQ(protocol_root->description, "A\n/*B");
}

// Both texts carry the same valid ROOT block, so only the end of the comment decides the result.
// In the second there is no star directly before a slash, so the comment stays open and swallows
// the declaration.
TEST(pdl, a_comment_may_extend_past_a_star_slash_only_by_the_longest_match) {
    // "**/" ends the comment; the rest of the line is read as tokens again.
    EXPECT_NE(parse("/* a **/ protocol ROOT : 0 \"All\" 0 { byte : 0 X }"), nullptr);
    // A star followed by another character and then "/ " cannot end the comment.
    EXPECT_EQ(parse("/* x *a/ protocol ROOT : 0 \"All\" 0 { byte : 0 X }"), nullptr);
}

TEST(pdl, widths_offsets_and_masks_are_recorded_on_the_child) {
    ASSERT_NE(parse("protocol ROOT : 0 \"All\" 0 {\n"
                    "  byte : 1 A word : 12,12 B lword : 3,7 C mask octet : 5 D\n}\n"),
              nullptr);
    // The low bits of the flags are the width in bytes: 1, 2 or 4. With one offset the second
    // repeats the first, and a pair of equal offsets (12,12 for B) counts as one, so
    // has_second_offset is set only for C with 3,7.
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t offset, second;
        int32_t has_second;
    } cases[] = {{"A", 1, 1, 1, 0},
                 {"B", 2, 12, 12, 0},
                 {"C", 4, 3, 7, 1},
                 {"D", 1 | PD_MASK_TEST, 5, 5, 0}};
    for (const Case& c : cases) {
        const ProtocolNode* n = node_of(c.name);
        ASSERT_NE(n, nullptr) << c.name;
        EXPECT_EQ(n->test_flags, c.flags) << c.name;
        EXPECT_EQ(n->offset, c.offset) << c.name;
        EXPECT_EQ(n->second_offset, c.second) << c.name;
        EXPECT_EQ(n->has_second_offset, c.has_second) << c.name;
        // Never declared: the range 0 to 0 and no description.
        EXPECT_EQ(n->value_low, 0u);
        EXPECT_EQ(n->value_high, 0u);
        EXPECT_STREQ(n->description, "");
    }
    // Reverse order of writing, catch-all last.
    EXPECT_EQ(children(protocol_root),
              (std::vector<std::string>{"D", "C", "B", "A", "OTHER_ROOT"}));
    // A name that is tested but never declared has a kind of its own, neither SYMBOL_PRIMITIVE nor
    // SYMBOL_PROTOCOL.
    EXPECT_EQ(symbol_lookup("A")->kind, SYMBOL_NAMED);
}

TEST(pdl, every_block_ends_with_one_catch_all_that_can_be_looked_up) {
    ASSERT_NE(parse(EXAMPLE), nullptr);
    for (const char* parent : {"ROOT", "ETHER", "IP", "TCP", "UDP"}) {
        std::vector<std::string> kids = children(node_of(parent));
        std::string catch_all = std::string("OTHER_") + parent;
        ASSERT_FALSE(kids.empty());
        EXPECT_EQ(kids.back(), catch_all);
        // However many tests a block holds, it gets a single catch-all.
        EXPECT_EQ(std::count(kids.begin(), kids.end(), catch_all), 1);
        // The catch-all is written nowhere in the file, yet it must be entered in the symbol table
        // like a declared primitive.
        Symbol* s = symbol_lookup(catch_all.c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, SYMBOL_PRIMITIVE);
        EXPECT_STREQ(s->node->name, catch_all.c_str());
    }
}

// The limits for protocols leave room for the catch-all's prefix of six characters. A name of 13
// becomes OTHER_ plus 13, which is 19, the limit for any name. A description of 25 becomes "Other
// " plus 25, which is 31, the limit for any description.
TEST(pdl, names_and_descriptions_at_their_limits_are_accepted) {
    const std::string name19(19, 'N');
    const std::string proto13(13, 'P');
    const std::string text31(31, 'd');
    const std::string text25(25, 'e');
    std::string file = "primitive " + name19 + " : 1 \"" + text31 + "\"\n" +
                       "protocol ROOT : 0 \"" + text25 + "\" 0 { byte : 0 " + proto13 + " }\n" +
                       "protocol " + proto13 + " : 0 \"x\" 1 { byte : 0 " + name19 + " }\n";
    ASSERT_NE(parse(file), nullptr);
    EXPECT_STREQ(node_of(name19.c_str())->description, text31.c_str());
    EXPECT_STREQ(node_of(("OTHER_" + proto13).c_str())->name, ("OTHER_" + proto13).c_str());
    EXPECT_STREQ(node_of("OTHER_ROOT")->description, ("Other " + text25).c_str());
}

TEST(pdl, files_that_break_the_formats_limits_are_refused_with_one_line) {
    const std::string root = "protocol ROOT : 0 \"All\" 0 { byte : 0 A }\n";
    struct Case {
        std::string file;
        std::string line; // expected standard error
    } cases[] = {
        {"primitive " + std::string(20, 'N') + " : 1 \"x\"\n" + root,
         "test.pdl:1: name 'NNNNNNNNNNNNNNNNNNN...' is longer than 19 characters"},
        {root + "protocol " + std::string(14, 'A') + " : 1 \"x\" 0 { byte : 0 B }\n",
         "test.pdl:2: protocol name AAAAAAAAAAAAAA is longer than 13 characters"},
        {"primitive A : 1 \"" + std::string(32, 'd') + "\"\n" + root,
         "test.pdl:1: description of A is longer than 31 characters"},
        {"protocol ROOT : 0 \"" + std::string(26, 'd') + "\" 0 { byte : 0 A }\n",
         "test.pdl:1: description of ROOT is longer than 25 characters"},
        {"primitive A : 1 \"a\"\nprimitive A : 2 \"b\"\n" + root,
         "test.pdl:2: A is declared twice (first on line 1)"},
        {root + "protocol A : 1 \"a\" 0 { byte : 0 B }\nprotocol A : 1 \"a\" 0 { byte : 0 C }\n",
         "test.pdl:3: A is declared twice (first on line 2)"},
        {"protocol ROOT : 0 \"All\" 0 {\n byte : 0 A\n byte : 1 A }\n",
         "test.pdl:3: A is already tested on line 2 (in the block of ROOT)"},
        {root + "protocol A : 1 \"a\" 0 { byte : 0 B }\nprotocol C : 1 \"c\" 0 { byte : 0 B }\n",
         "test.pdl:3: B is already tested on line 2 (in the block of A)"},
        {root + "protocol A : 1 \"a\" 0 { byte : 0 A }\n",
         "test.pdl:2: A is tested in its own block"},
        {root + "protocol B : 1 \"b\" 0 { byte : 0 C }\nprotocol C : 1 \"c\" 0 { byte : 0 B }\n",
         "test.pdl:3: B is its own ancestor"},
        {root + "protocol A : 1 \"a\" 0 { byte : 0 ROOT }\n",
         "test.pdl:2: ROOT cannot be the target of a test"},
        {"primitive OTHER_A : 1 \"x\"\n" + root + "protocol A : 1 \"a\" 0 { byte : 0 B }\n",
         "test.pdl:1: OTHER_A is the name of the catch-all of A"},
        {root + "protocol A : 1 \"a\" 0 { byte : 0 B }\nprotocol OTHER_A : 1 \"x\" 0 { byte : 0 "
                "C }\n",
         "test.pdl:3: OTHER_A is the name of a catch-all"},
        {root + "protocol A : 1 \"a\" 0 { byte : 0 OTHER_ROOT }\n",
         "test.pdl:2: OTHER_ROOT is already tested on line 1 (in the block of ROOT)"},
        {"primitive X : 1 \"x\"\n", "test.pdl: no protocol ROOT is declared"},
        // A string over two lines: the problem is reported on the line the declaration starts.
        {"primitive A : 1 \"two\nlines\"\nprimitive A : 2 \"b\"\n" + root,
         "test.pdl:3: A is declared twice (first on line 1)"},
    };
    for (const Case& c : cases) {
        ProtocolNode* result = nullptr;
        std::string err = rejection(c.file, &result);
        EXPECT_EQ(result, nullptr) << c.file;
        EXPECT_EQ(protocol_root, nullptr);
        // A refusal empties the whole symbol table, including the names that were accepted before
        // the bad line.
        EXPECT_EQ(symbol_table, nullptr);
        // The comparison covers all of standard error, so a second message for the same file would
        // fail too.
        EXPECT_EQ(err, "pdl_parse: ERROR - " + c.line + "\n") << c.file;
    }
}

TEST(pdl, trees_of_six_levels_are_accepted_and_deeper_ones_refused) {
    // ROOT, L2 ... L5 with blocks: the catch-all of L5 stands at level six.
    std::string six = "protocol ROOT : 0 \"All\" 0 { byte : 0 L2 }\n"
                      "protocol L2 : 0 \"2\" 0 { byte : 0 L3 }\n"
                      "protocol L3 : 0 \"3\" 0 { byte : 0 L4 }\n"
                      "protocol L4 : 0 \"4\" 0 { byte : 0 L5 }\n"
                      "protocol L5 : 0 \"5\" 0 { byte : 0 L6 }\n";
    ASSERT_NE(parse(six), nullptr);
    std::vector<uint8_t> frame(20, 0);
    // Twenty zero bytes reach the deepest level because all header lengths are 0, so each block
    // tests byte 0 again. L2 to L5 have the value 0, and L6, never declared, has the range 0 to 0.
    EXPECT_EQ(classify(frame), (std::vector<std::string>{"ROOT", "L2", "L3", "L4", "L5", "L6"}));

    ProtocolNode* result = nullptr;
    std::string err = rejection(six + "protocol L6 : 0 \"6\" 0 { byte : 0 L7 }\n", &result);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(err, "pdl_parse: ERROR - test.pdl:6: L7 makes the protocol tree deeper than 6 "
                   "levels\n");
}

TEST(pdl, long_tokens_and_many_declarations_parse_from_a_file) {
    std::string dir = testing_support::make_temp_dir();
    std::string path = dir + "/big.pdl";
    {
        // The inner scope closes the stream, so the whole file is on disk before it is parsed.
        std::ofstream out(path);
        out << "/*" << std::string(300000, 'c') << "*/\n";
        for (int i = 0; i < 3000; ++i) {
            out << "primitive P" << i << " : " << i << " \"p" << i << "\"\n";
        }
        out << "protocol ROOT : 0 \"All\" 0 {\n";
        for (int i = 0; i < 3000; ++i) {
            out << "  word : 0 P" << i << "\n";
        }
        out << "}\n";
    }
    // Unlike the parse helper, pdl_parse is called directly here, so the earlier tree has to be
    // released by hand.
    pdl_release();
    ASSERT_NE(pdl_parse(path.c_str()), nullptr);
    // 3000 tests and the catch-all. The last one written, P2999, comes first.
    EXPECT_EQ(children(protocol_root).size(), 3001u);
    EXPECT_EQ(children(protocol_root).front(), "P2999");
    // The word at offset 0 is read high byte first, so 0x00 0x07 is 7 and selects P7. Two bytes
    // are just enough for this test.
    std::vector<uint8_t> frame = {0x00, 0x07};
    EXPECT_EQ(classify(frame), (std::vector<std::string>{"ROOT", "P7"}));
    std::remove(path.c_str());
}

TEST(pdl, a_comment_of_eight_megabytes_costs_a_few_reads_of_the_file) {
    const std::string path = testing_support::make_temp_dir() + "/long.pdl";
    {
        std::ofstream out(path);
        out << "/*" << std::string(8 << 20, 'c') << "*/\n" << pdl_testing::EXAMPLE;
    }
    pdl_release();
    // The counter runs on across parses, so only the difference belongs to this file.
    const uint64_t before = pdl_scan_reads();
    ASSERT_NE(pdl_parse(path.c_str()), nullptr);
    // Reads of 8 KB would be a thousand, each rescanning the comment so far.
    EXPECT_LT(pdl_scan_reads() - before, 40u);
    // DNS is declared behind the long comment, so finding it shows that scanning went on correctly
    // after the comment closed.
    EXPECT_NE(node_of("DNS"), nullptr);
    std::remove(path.c_str());
}

namespace {
// Collects the boxes in the order they are raised. It is a global because the hook below is a
// plain function and can carry no state of its own.
std::string boxes;
void record_box(const char* title, const char* text, MessageIcon icon) {
    boxes += std::string(title) + "|" + text + "|" + std::to_string(int(icon)) + "\n";
}
} // namespace

TEST(pdl, a_missing_file_warns_in_a_box_and_on_standard_output) {
    boxes.clear();
    // The recorder replaces the message box for both calls. The earlier hook is kept and put back
    // before the checks, so later tests in the same process do not write into boxes.
    MessageBoxFn previous = ui_set_message_box(record_box);
    testing::internal::CaptureStdout();
    EXPECT_EQ(pdl_parse("/nonexistent/protocol.pdl"), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    // A directory cannot be parsed either.
    testing::internal::CaptureStdout();
    EXPECT_EQ(pdl_parse("/"), nullptr);
    std::string out_dir = testing::internal::GetCapturedStdout();
    ui_set_message_box(previous);

    EXPECT_EQ(out, "pdl_parse: Warning - /nonexistent/protocol.pdl not found\n");
    EXPECT_EQ(out_dir, "pdl_parse: Warning - / not found\n");
    // One line per call, in order, with the icon as its number. Because the whole string is
    // compared, an extra box would fail as well.
    EXPECT_EQ(boxes, "Orvath Software|Protocol Definition Language: Could not open file "
                     "/nonexistent/protocol.pdl for parsing|1\n"
                     "Orvath Software|Protocol Definition Language: Could not open file / for "
                     "parsing|1\n");
    EXPECT_EQ(protocol_root, nullptr);
}

TEST(symbol, hash_shifts_after_each_exclusive_or) {
    EXPECT_EQ(symbol_hash(""), 0);
    // Each step is (hash ^ character) << 1. For "AB", 0x41 gives 0x82, then 0x82 ^ 0x42 is 0xC0,
    // and shifting that gives 0x180.
    EXPECT_EQ(symbol_hash("A"), 0x41 << 1);
    EXPECT_EQ(symbol_hash("AB"), ((0x41 << 1) ^ 0x42) << 1);
    // Characters are sign-extended: 0xFF is -1.
    EXPECT_EQ(symbol_hash("\xff"), int32_t(0xFFFFFFFEu));
}
