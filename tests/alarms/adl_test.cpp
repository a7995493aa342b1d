// The alarm file: tokens, grammar, operands, the writer's exact text and the safe save.
#include "alarm_fixture.h"
#include "app/subsystems.h"

#include <dirent.h>
#include <fstream>
#include <functional>

using namespace alarm_testing;

namespace {

// The expected output to the byte: upper-case addresses, a blank before each newline, and alarms
// in the order the first test builds them. A change to the writer's spacing or case breaks both
// comparisons against it.
const char* const kExample =
    "Threshold host 08:00:2B:1C:0A:FF high 100 kbytes \"Server busy\" ON \n"
    "Threshold link 08:00:2B:1C:0A:FF 00:00:0C:07:AC:01 high 200 pkts \"Busy link\" OFF \n"
    "Threshold network high 40 bandwidth \"Network above 40%\" ON \n"
    "Occurrence host 00:A0:24:12:34:56 \"Laptop seen\" ON \n"
    "Occurrence protocol ARP \"ARP seen\" ON \n"
    "Threshold network low 0 kbytes \"New Alarm\" OFF \n";

// Registers a station in the ether table and returns the entry itself, so a test can compare host
// pointers. It has to run before a parse that should bind the address at once.
HostEntry* ether_entry(const char* text, const char* name) {
    auto* e = new HostEntry{nullptr, hutil_strdup(name), testing_support::ether(text)};
    hostc_add_ether(e);
    return e;
}

// Sets only what every form of alarm has. Level, value, unit and operands stay as alarm_new left
// them until the caller fills them in. The notify text is a heap copy, so the alarm never points
// at a literal. disabled 1 is written as OFF, 0 as ON.
Alarm* make(int32_t kind, int32_t object, const char* notify, int32_t disabled) {
    Alarm* a = alarm_new();
    a->kind = kind;
    a->object_type = object;
    a->notify = hutil_strdup(notify);
    a->disabled = disabled;
    return a;
}

void threshold(Alarm* a, int32_t level, int32_t value, int32_t unit) {
    a->level = level;
    a->value = value;
    a->unit = unit;
}

// Lists the directory without names that start with a dot, which also drops . and .. from the
// result. A directory that cannot be opened gives an empty list.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    // readdir promises no order, and the callers compare with a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Adds nothing to the fixture but the suite's name. SetUp runs before each test, so each one
// starts with a fresh alarm engine, no recorded boxes and its own directory.
class adl : public AlarmTest {};

// Goes round twice: alarms built by hand are written and compared with kExample, then that file is
// parsed, compared field by field with the built alarms and written again.
TEST_F(adl, writer_example_reads_back_into_equal_alarms_and_writes_back_byte_for_byte) {
    HostEntry* server = ether_entry("08:00:2B:1C:0A:FF", "server");
    HostEntry* router = ether_entry("00:00:0C:07:AC:01", "router");
    HostEntry* laptop = ether_entry("00:A0:24:12:34:56", "laptop");
    ProtocolNode* arp = symbol_lookup("ARP")->node;

    // The order must match the lines of kExample, because both the text comparison and the loop
    // over nth(i) pair alarms by position.
    std::vector<Alarm*> built;
    built.push_back(make(ALARM_THRESHOLD, ALARM_OBJECT_HOST, "Server busy", 0));
    built.back()->host_a = server;
    threshold(built.back(), ALARM_HIGH, 100, ALARM_KBYTES);
    built.push_back(make(ALARM_THRESHOLD, ALARM_OBJECT_LINK, "Busy link", 1));
    built.back()->host_a = server;
    built.back()->host_b = router;
    threshold(built.back(), ALARM_HIGH, 200, ALARM_PKTS);
    built.push_back(make(ALARM_THRESHOLD, ALARM_OBJECT_NETWORK, "Network above 40%", 0));
    threshold(built.back(), ALARM_HIGH, 40, ALARM_BANDWIDTH);
    built.push_back(make(ALARM_OCCURRENCE, ALARM_OBJECT_HOST, "Laptop seen", 0));
    built.back()->host_a = laptop;
    built.push_back(make(ALARM_OCCURRENCE, ALARM_OBJECT_PROTOCOL, "ARP seen", 0));
    built.back()->protocol = arp;
    built.push_back(make(ALARM_THRESHOLD, ALARM_OBJECT_NETWORK, "New Alarm", 1));
    threshold(built.back(), ALARM_LOW, 0, ALARM_KBYTES);

    List* list = list_create();
    for (Alarm* a : built) {
        list_append(list, a);
    }
    std::string first = dir + "/first.adl";
    ASSERT_EQ(alarm_dump(first.c_str(), list), 1);
    EXPECT_EQ(testing_support::read_file(first), kExample);

    // nth() walks alarm_list(), not this pointer, so the loop below checks the global list that
    // the parse filled.
    List* read = adl_parse(first.c_str());
    EXPECT_TRUE(adl_read_complete());
    ASSERT_EQ(read->count, 6);
    for (int i = 0; i < 6; ++i) {
        const Alarm* b = built[i];
        const Alarm* r = nth(i);
        SCOPED_TRACE(b->notify);
        EXPECT_EQ(r->kind, b->kind);
        EXPECT_EQ(r->object_type, b->object_type);
        EXPECT_EQ(r->host_a.load(), b->host_a.load()); // found at once in the ether table
        EXPECT_EQ(r->host_b.load(), b->host_b.load());
        EXPECT_EQ(r->protocol, b->protocol);
        EXPECT_EQ(r->level, b->level);
        EXPECT_EQ(r->value, b->value);
        EXPECT_EQ(r->unit, b->unit);
        EXPECT_STREQ(r->notify, b->notify);
        EXPECT_EQ(r->disabled, b->disabled);
        // Run-time state has no place in the file, so a newly read alarm must start unranked at -1
        // and with no activations.
        EXPECT_EQ(r->rank_index, -1);
        EXPECT_EQ(r->activations->count, 0);
    }
    EXPECT_EQ(dumped(), kExample);
    // Only the hand-built alarms are released here. Those made by the parse stay with the engine's
    // own list.
    list_destroy(list, [](void* d) { alarm_release(static_cast<Alarm*>(d)); });
}

// No station is registered first, so no operand can bind during the parse. The input is already in
// the writer's form, which lets the same string serve as the expected output.
TEST_F(adl, unresolved_operands_are_queued_and_written_back_as_they_were_written) {
    const std::string text = "Threshold host 08:00:2B:00:00:01 high 5 pkts \"a\" ON \n"
                             "Occurrence link 10.1.2.3 \"gateway\" \"b\" OFF \n";
    parse(text);
    ASSERT_EQ(alarm_list()->count, 2);
    EXPECT_EQ(nth(0)->host_a.load(), nullptr);
    EXPECT_EQ(nth(0)->operand_a.kind, HOSTSPEC_ETHER);
    EXPECT_EQ(nth(1)->operand_a.kind, HOSTSPEC_IP);
    // The quotes make the second operand a name rather than an address, and the writer has to put
    // them back.
    EXPECT_EQ(nth(1)->operand_b.kind, HOSTSPEC_NAME);
    // Each queued request holds a reference until its completion.
    EXPECT_EQ(nth(0)->refs.load(), 2);
    // One reference for the alarm itself and one for each queued operand: 1 + 1 for the host alarm
    // above, 1 + 2 for this link, whose two ends both wait.
    EXPECT_EQ(nth(1)->refs.load(), 3);
    EXPECT_EQ(dumped(), text);
}

// One input with the count and completeness expected after parsing it. An error keeps the alarms
// finished before it and drops the rest, so a case can expect 1 alarm and complete false.
struct TokenCase {
    const char* name;
    const char* text;
    int32_t alarms;
    bool complete;
    // May be null when the count and completeness say enough. It sees the first alarm only.
    std::function<void(const Alarm*)> check;
};

TEST_F(adl, token_corner_cases_behave_as_the_language_says) {
    const std::vector<TokenCase> cases = {
        {"empty file", "", 0, true, nullptr},
        {"only blanks and comments", " \t\n/* nothing\n here */\r\n/**/ ", 0, true, nullptr},
        {"keyword in another case",
         "Threshold network high 1 pkts \"a\" ON "
         "threshold network high 2 pkts \"b\" ON",
         1, false, nullptr},
        {"second alarm lacks its state",
         "Threshold network high 1 pkts \"a\" ON Threshold network high 2 pkts \"b\" "
         "Threshold network high 3 pkts \"c\" ON",
         1, false, nullptr},
        {"0x1f is a HEXBYTE", "Threshold network high 0x1f pkts \"a\" ON", 0, false, nullptr},
        {"0x1 is a number and a word", "Threshold network high 0x1 pkts \"a\" ON", 0, false,
         nullptr},
        {"lower-case address", "Occurrence host 08:00:2b:1c:0a:ff \"a\" ON", 1, true,
         [](const Alarm* a) {
             // Compares the parsed addresses, not their text, so hex digits of either case must
             // give the same bytes.
             NetAddr upper = testing_support::ether("08:00:2B:1C:0A:FF");
             EXPECT_EQ(netaddr_compare(&a->operand_a.address, &upper), 0);
         }},
        {"dotted numbers are an IP address", "Occurrence host 1.2.3.260 \"a\" ON", 1, true,
         [](const Alarm* a) {
             EXPECT_EQ(a->operand_a.kind, HOSTSPEC_IP);
             char text[NETADDR_TEXT_MAX];
             netaddr_format(&a->operand_a.address, text);
             // 260 is not rejected: 260 - 256 leaves 4 in the last byte.
             EXPECT_STREQ(text, "1.2.3.4"); // low 8 bits of each number
         }},
        {"IP address after two colons", "Occurrence host ::10.0.0.1 \"a\" ON", 1, true,
         [](const Alarm* a) { EXPECT_EQ(a->operand_a.kind, HOSTSPEC_IP); }},
        {"five-group address", "Occurrence host 08:00:2B:1C:0A \"a\" ON", 0, false, nullptr},
        {"comments between tokens and a string across lines",
         "Threshold/* x\n y */network high/**/7 pkts \"two\nlines\"\nON", 1, true,
         [](const Alarm* a) {
             EXPECT_STREQ(a->notify, "two\nlines");
             EXPECT_EQ(a->value, 7);
         }},
        {"empty notify", "Threshold network high 1 pkts \"\" ON", 1, true,
         [](const Alarm* a) { EXPECT_STREQ(a->notify, ""); }},
        {"numbers wrap modulo 2^32", "Threshold network high 4294967295 pkts \"a\" OFF", 1, true,
         [](const Alarm* a) { EXPECT_EQ(a->value, -1); }},
        {"leading zeros are decimal", "Threshold network high 010 pkts \"a\" OFF", 1, true,
         [](const Alarm* a) { EXPECT_EQ(a->value, 10); }},
        {"minus sign", "Threshold network high -1 pkts \"a\" ON", 0, false, nullptr},
        {"protocol threshold keeps the defaults", "Threshold protocol ARP \"p\" ON", 1, true,
         [](const Alarm* a) {
             // This form carries no level, value or unit in the file, so the fields must show the
             // defaults: low, 0, kbytes.
             EXPECT_EQ(a->object_type, ALARM_OBJECT_PROTOCOL);
             EXPECT_EQ(a->protocol, symbol_lookup("ARP")->node);
             EXPECT_EQ(a->level, ALARM_LOW);
             EXPECT_EQ(a->value, 0);
             EXPECT_EQ(a->unit, ALARM_KBYTES);
         }},
        {"catch-all names are protocols", "Occurrence protocol OTHER_ETHER \"o\" ON", 1, true,
         nullptr},
        {"unknown protocol name is a WORD", "Occurrence protocol SNMP \"s\" ON", 0, false, nullptr},
        {"network occurrence reads an address and ignores it",
         "Occurrence network 00:00:00:00:00:01 \"n\" ON", 1, true,
         [](const Alarm* a) {
             EXPECT_EQ(a->object_type, ALARM_OBJECT_NETWORK);
             // The grammar demands the address, but nothing of it is stored, so there is no
             // operand to resolve.
             EXPECT_EQ(a->operand_a.kind, HOSTSPEC_NONE);
         }},
        {"URL form makes no alarm",
         "Occurrence URL \"http://x/\" \"u\" ON "
         "Threshold network high 1 pkts \"a\" ON",
         1, true, nullptr},
        {"stray character", "Threshold network high 1 pkts \"a\" ON ;", 1, false, nullptr},
        {"unclosed comment", "Threshold network high 1 pkts \"a\" ON /* open", 1, false, nullptr},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one test and so one SetUp. Starting the engine anew, in the same order
        // as the fixture, keeps alarms of one case out of the next one's count.
        alarm_init();
        subsystems_install_alarms();
        parse(c.text);
        EXPECT_EQ(alarm_list()->count, c.alarms);
        EXPECT_EQ(adl_read_complete(), c.complete);
        // nth(0) is null for an empty list. With this test a wrong count is reported as a failure
        // instead of crashing inside the check.
        if (c.check && alarm_list()->count > 0) {
            c.check(nth(0));
        }
    }
}

// The failure is reported twice, on standard output and in a message box, and the caller still
// gets a list it can read the count of, not null.
TEST_F(adl, missing_file_shows_the_warning_and_gives_an_empty_list) {
    std::string path = dir + "/none.adl";
    testing::internal::CaptureStdout();
    List* list = adl_parse(path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(out, "adl_parse: Warning - " + path + " not found\n");
    ASSERT_EQ(recorded().boxes.size(), 1u);
    EXPECT_EQ(recorded().boxes[0],
              "Orvath Software|Alarm Definition Language: Could not open file " + path +
                  " for parsing");
}

// Builds alarms the grammar cannot express in full. Those lacking an operand or a known unit are
// written as comments with ? for the gap; the others are adjusted until they can be parsed again.
TEST_F(adl, alarms_without_a_readable_form_are_saved_so_the_file_stays_readable) {
    std::vector<Alarm*> built;
    built.push_back(make(ALARM_THRESHOLD, ALARM_OBJECT_HOST, "no station", 0));
    threshold(built.back(), ALARM_HIGH, 3, ALARM_PKTS);
    // This form needs an address to be readable, so the writer supplies an all-zero one, which the
    // parser then ignores.
    built.push_back(make(ALARM_OCCURRENCE, ALARM_OBJECT_NETWORK, "net seen", 0));
    built.push_back(make(ALARM_THRESHOLD, ALARM_OBJECT_PROTOCOL, "arp rate", 1));
    built.back()->protocol = symbol_lookup("ARP")->node;
    // These values are lost on saving, since a protocol threshold has no place for them in its
    // line.
    threshold(built.back(), ALARM_HIGH, 9, ALARM_PKTS);
    built.push_back(make(ALARM_OCCURRENCE, ALARM_OBJECT_PROTOCOL, "no protocol", 0));
    built.push_back(make(ALARM_THRESHOLD, ALARM_OBJECT_NETWORK, "say \"hi\" */ *x/", 0));
    // The language has no minus sign, so -2 is written as 2^32 - 2 = 4294967294 and wraps back to
    // -2 when read.
    threshold(built.back(), ALARM_LOW, -2, ALARM_PKTS);
    built.push_back(make(ALARM_THRESHOLD, ALARM_OBJECT_NETWORK, "bad unit */", 0));
    threshold(built.back(), ALARM_HIGH, 1, 7);
    built.push_back(make(ALARM_OCCURRENCE, ALARM_OBJECT_HOST, "by name", 1));
    HostSpec spec{HOSTSPEC_NAME, {}, const_cast<char*>("mail server")};
    alarm_set_operand(built.back(), 0, &spec);

    List* list = list_create();
    for (Alarm* a : built) {
        list_append(list, a);
    }
    std::string path = dir + "/odd.adl";
    ASSERT_EQ(alarm_dump(path.c_str(), list), 1);
    EXPECT_EQ(testing_support::read_file(path),
              "/* Threshold host ? high 3 pkts \"no station\" ON */ \n"
              "Occurrence network 00:00:00:00:00:00 \"net seen\" ON \n"
              "Threshold protocol ARP \"arp rate\" OFF \n"
              "/* Occurrence protocol ? \"no protocol\" ON */ \n"
              "Threshold network low 4294967294 pkts \"say 'hi' */ *x/\" ON \n"
              "/* Threshold network high 1 ? \"bad unit +/\" ON */ \n"
              "Occurrence host \"mail server\" \"by name\" OFF \n");

    adl_parse(path.c_str());
    EXPECT_TRUE(adl_read_complete());
    // Seven alarms were written and three became comments. The remaining four keep their order, so
    // index 1 is the ARP threshold and index 3 the host given by name.
    ASSERT_EQ(alarm_list()->count, 4);
    EXPECT_EQ(nth(0)->object_type, ALARM_OBJECT_NETWORK);
    EXPECT_EQ(nth(0)->kind, ALARM_OCCURRENCE);
    EXPECT_EQ(nth(1)->protocol, symbol_lookup("ARP")->node);
    EXPECT_EQ(nth(2)->value, -2);
    EXPECT_STREQ(nth(2)->notify, "say 'hi' */ *x/");
    EXPECT_STREQ(nth(3)->operand_a.name, "mail server");
    list_destroy(list, [](void* d) { alarm_release(static_cast<Alarm*>(d)); });
}

TEST_F(adl, url_lines_make_no_alarm_and_are_written_back) {
    parse("Occurrence URL \"http://intranet/\" \"site\" OFF\n"
          "Threshold network high 1 pkts \"a\" ON\n");
    ASSERT_EQ(alarm_list()->count, 1);
    // The URL line stood first in the input but comes back after the alarms: it is kept apart from
    // the list, so its place among them is not preserved.
    EXPECT_EQ(dumped(), "Threshold network high 1 pkts \"a\" ON \n"
                        "Occurrence URL \"http://intranet/\" \"site\" OFF \n");
}

TEST_F(adl, saving_a_file_read_only_in_part_keeps_the_original_beside_it) {
    const std::string original = "Threshold network high 1 pkts \"kept\" ON\n"
                                 "Threshold netwrk high 2 pkts \"after the error\" ON\n"
                                 "Occurrence protocol ARP \"also after\" ON\n";
    std::string path = dir + "/alarm.adl";
    // Writes to the same alarm.adl that path names. The misspelt word on the second line stops the
    // reading, so the valid third line is lost from memory too and survives only in the copy.
    parse(original);
    ASSERT_FALSE(adl_read_complete());
    ASSERT_EQ(alarm_list()->count, 1);

    testing::internal::CaptureStdout();
    EXPECT_EQ(alarm_save(path.c_str()), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing_support::read_file(path + ".bak"), original);
    EXPECT_EQ(testing_support::read_file(path), "Threshold network high 1 pkts \"kept\" ON \n");
    EXPECT_EQ(out, "alarm_dump: Warning - " + path + " was not read to its end, original kept as " +
                       path + ".bak\n");
    ASSERT_EQ(recorded().boxes.size(), 1u);
    EXPECT_NE(recorded().boxes[0].find(path + ".bak"), std::string::npos);

    // The file now reads completely: later saves make no further copies.
    EXPECT_EQ(alarm_save(path.c_str()), 1);
    // Parses the file just saved, so completeness is judged on the new text and not on the damaged
    // one.
    adl_parse(path.c_str());
    EXPECT_TRUE(adl_read_complete());
    EXPECT_EQ(alarm_save(path.c_str()), 1);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"alarm.adl", "alarm.adl.bak"}));

    // A second damaged reading keeps the first copy and takes the next free name.
    alarm_init();
    // Starts again with an empty list, and the parse below puts the damaged text back in alarm.adl
    // while the first copy still lies beside it.
    subsystems_install_alarms();
    parse(original);
    testing::internal::CaptureStdout();
    EXPECT_EQ(alarm_save(path.c_str()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing_support::read_file(path + ".bak.1"), original);
    EXPECT_EQ(testing_support::read_file(path + ".bak"), original);
}

TEST_F(adl, a_comment_of_eight_megabytes_costs_a_few_reads_of_the_file) {
    const std::string path = dir + "/alarm.adl";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the parser opens the file.
    std::ofstream(path) << "/*" << std::string(8 << 20, 'c') << "*/\n"
                        << "Threshold network high 1 pkts \"after\" ON\n";
    // The counter runs on from earlier parses, so only the difference counts.
    const uint64_t before = adl_scan_reads();
    adl_parse(path.c_str());
    // Fewer than 40 reads for 8,388,608 bytes means more than 200 KB a read on average.
    EXPECT_LT(adl_scan_reads() - before, 40u); // reads of 8 KB would be a thousand
    EXPECT_TRUE(adl_read_complete());
    ASSERT_EQ(alarm_list()->count, 1);
    EXPECT_STREQ(static_cast<Alarm*>(alarm_list()->head->data)->notify, "after");
}

TEST_F(adl, a_nul_byte_ends_its_string_with_a_warning_and_the_original_is_kept) {
    const std::string path = dir + "/alarm.adl";
    // The length is given because a string built from the literal alone would end at the first
    // NUL. It must be changed together with the text: 35 bytes for the first line and 40 for the
    // second.
    const std::string original("Occurrence protocol ARP \"ab\0cd\" ON\n"
                               "Threshold network high 1 pkts \"x\0y\" OFF\n",
                               75);
    std::ofstream(path, std::ios::binary) << original;
    testing::internal::CaptureStdout();
    adl_parse(path.c_str());
    // Two strings hold a NUL, yet one line is expected: the warning comes once per file, not once
    // per string.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "adl_parse: Warning - " + path + ": a string holds a NUL byte, which ends it\n");
    // Both alarms were made, but the text after each NUL is gone. Counting the reading as
    // incomplete is what makes the save below keep the original.
    EXPECT_FALSE(adl_read_complete());
    ASSERT_EQ(alarm_list()->count, 2);
    EXPECT_STREQ(static_cast<Alarm*>(alarm_list()->head->data)->notify, "ab");
    testing::internal::CaptureStdout();
    EXPECT_EQ(alarm_save(path.c_str()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing_support::read_file(path + ".bak"), original);
    EXPECT_EQ(testing_support::read_file(path), "Occurrence protocol ARP \"ab\" ON \n"
                                                "Threshold network high 1 pkts \"x\" OFF \n");
}

TEST_F(adl, a_file_that_cannot_be_written_reports_it_and_leaves_nothing_behind) {
    // The parent directory does not exist, so the save fails before anything can be written.
    std::string path = dir + "/missing/alarm.adl";
    testing::internal::CaptureStdout();
    EXPECT_EQ(alarm_dump(path.c_str(), alarm_list()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "alarm_dump: Warning - cannot overwrite " + path + "\n");
    ASSERT_EQ(recorded().boxes.size(), 1u);
    EXPECT_EQ(recorded().boxes[0], "Orvath Software|Could not save file " + path + " for parsing");

    // A directory in the file's place: the rename fails and the temporary file goes.
    std::string blocked = dir + "/blocked";
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(alarm_dump(blocked.c_str(), alarm_list()), -1);
    testing::internal::GetCapturedStdout();
    // Only the directory made above may remain, which shows that the temporary file was removed
    // after the failed rename.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"blocked"}));
}

TEST_F(adl, written_files_keep_the_previous_mode_and_carry_no_carriage_return) {
    std::string path = dir + "/alarm.adl";
    // Carriage returns count as blanks between tokens, so this input parses, and the writer then
    // ends its lines with a plain newline.
    write_file(path, "Threshold network high 1 pkts \"a\"\r\nON\r\n");
    // Set after the file is written and before the save, so the mode checked at the end can only
    // have been carried over from the replaced file.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    adl_parse(path.c_str());
    ASSERT_EQ(alarm_list()->count, 1);
    ASSERT_EQ(alarm_save(path.c_str()), 1);
    EXPECT_EQ(testing_support::read_file(path), "Threshold network high 1 pkts \"a\" ON \n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The exit happens in a child process, so the suite goes on. The expected text is matched against
// standard error, whereas the parser's warnings go to standard output.
TEST_F(adl, a_read_error_ends_the_program_with_status_1_and_names_the_file) {
    // A directory opens for reading but every read of it fails.
    EXPECT_EXIT(adl_parse(dir.c_str()), testing::ExitedWithCode(1),
                "adl_parse: ERROR - cannot read " + dir + ": ");
}
