// The INI text: values set in [General] without touching other lines, and values read back as
// QSettings writes them.
#include "core/ini.h"

#include <gtest/gtest.h>

namespace {

TEST(ini, setting_a_value_changes_its_line_or_adds_one_to_general_only) {
    const struct {
        const char* what;
        const char* before;
        const char* after;
    } cases[] = {
        {"empty file", "", "[General]\nfont%20size=1\n"},
        {"a line rewritten, comments and other keys kept",
         "; mine\n[General]\nfont%20size=0.5\nextra=x\n",
         "; mine\n[General]\nfont%20size=1\nextra=x\n"},
        {"added after the last value of [General], before the next section",
         "[General]\nextra=x\n\n[Other]\nfont%20size=9\n",
         "[General]\nextra=x\nfont%20size=1\n\n[Other]\nfont%20size=9\n"},
        {"a file without [General] gets one before its sections", "[Other]\nk=v\n",
         "[General]\nfont%20size=1\n\n[Other]\nk=v\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini;
        ASSERT_TRUE(ini_parse(c.before, &ini));
        // The key is given with a plain blank and stands in the text as font%20size.
        ini_set(&ini, "font size", "1");
        // The whole text is compared, so a change to any other line, blank line or comment shows
        // up as well.
        EXPECT_EQ(ini_text(ini), c.after);
    }
}

TEST(ini, values_read_as_they_are_written) {
    // Each pair is a line as it stands in the file and the value it must give. Blanks around an
    // unquoted value are dropped and those inside quotes are kept. In the fourth line the file
    // holds the escapes for a tab, for the character 0x41 and for a backslash, which read as a
    // tab, "A" and one backslash.
    const std::pair<const char*, const char*> cases[] = {
        {"k = spaced value  ", "spaced value"},
        {"k=\"quoted, v\" ", "quoted, v"},
        {"k=a, b", "a,b"}, // a list, joined
        {"k=x\\ty\\x41\\\\", "x\tyA\\"},
        {"k=@@at", "@at"},
        {"k=\"  lead\"", "  lead"},
        {"k=raw\xff\xfe bytes", "raw\xff\xfe bytes"},
        {"k=\"a\\\"b\"", "a\"b"},
    };
    for (const auto& [line, value] : cases) {
        SCOPED_TRACE(line);
        IniFile ini;
        ASSERT_TRUE(ini_parse(std::string("[General]\n") + line + "\n", &ini));
        std::string got;
        ASSERT_TRUE(ini_get(ini, "k", &got));
        EXPECT_EQ(got, value);
        // What is set reads back the same.
        ini_set(&ini, "k", got);
        // A second parse of the written text proves that writing quotes or escapes what reading
        // would otherwise change. Written bare, "  lead" would lose its leading blanks.
        IniFile again;
        ASSERT_TRUE(ini_parse(ini_text(ini), &again));
        std::string back;
        ASSERT_TRUE(ini_get(again, "k", &back));
        EXPECT_EQ(back, got);
    }
}

} // namespace
