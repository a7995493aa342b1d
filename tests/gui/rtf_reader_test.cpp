// RTF reader: the writer's subset case by case, its formats, and every generator's RTF file
// read back to the text of its plain text file.
#include "gui_support.h"
#include "report_text.h"

#include "gui/rtf_reader.h"
#include "reports/report.h"
#include "support/test_support.h"

#include "reports/report_support.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

namespace {

// The application is started first because QTextDocument needs Qt's font system for its layout.
// The text is returned even when rtf_read refuses the input, so a caller can check both the
// refusal and what was left in the document; ok may be null when only the text matters.
QString read(std::string_view rtf, bool* ok = nullptr) {
    gui_testing::app();
    QTextDocument doc;
    const bool read_ok = rtf_read(rtf, &doc);
    if (ok != nullptr) {
        *ok = read_ok;
    }
    return doc.toPlainText();
}

// The RTF the writer makes of a document written by ops.
std::string written(const std::function<void(std::FILE*)>& ops) {
    // The operations run between the writer's header and trailer, so an empty function yields a
    // complete document with no text.
    return report_testing::capture([&](std::FILE* f) {
        report_begin(f, REPORT_RTF);
        ops(f);
        report_end(f, REPORT_RTF);
    });
}

// The format of the first character of block n.
QTextCharFormat format_of_block(const QTextDocument& doc, int n, int offset = 4) {
    // A cursor's charFormat() describes the character before it, hence the + 1. The default offset
    // of 4 skips the four spaces that open a report line: in "    Heading" the cursor lands after
    // the H. The block must hold more than offset characters, or the position falls outside it.
    QTextCursor c(doc.findBlockByNumber(n));
    c.setPosition(c.block().position() + offset + 1);
    return c.charFormat();
}

} // namespace

TEST(rtf_reader, reads_the_writers_subset_case_by_case) {
    struct Case {
        const char* name;
        std::string rtf;
        QString text;
    };
    const std::string header = written([](std::FILE*) {});
    const Case cases[] = {
        {"the writer's header and trailer alone", header, ""},
        {"escaped backslash and braces", "{\\rtf1 a\\\\b\\{c\\}d}", "a\\b{c}d"},
        {"line ends in the file are not text", "{\\rtf1 one\r\ntwo\ri\nx}", "onetwoix"},
        {"paragraphs, lines and tabs", "{\\rtf1 a\\par b\\line c\\tab d}", "a\nb\nc\td"},
        {"the space after a control word is its delimiter", "{\\rtf1\\b  two\\b0 x}", " twox"},
        {"a control word's number ends it", "{\\rtf1\\fs20x}", "x"},
        {"hex escape", "{\\rtf1 caf\\'e9}", QStringLiteral("caf\u00e9")},
        {"raw UTF-8", "{\\rtf1 caf\xc3\xa9}", QStringLiteral("caf\u00e9")},
        {"raw Latin-1", "{\\rtf1 caf\xe9}", QStringLiteral("caf\u00e9")},
        {"unicode with its stand-in skipped", "{\\rtf1 \\u8364?x}", QStringLiteral("\u20acx")},
        {"groups the reader does not know", "{\\rtf1{\\*\\shp x}{\\info{\\title t}}a{\\b b}}",
         "ab"},
        {"text after the document's group", "{\\rtf1 a}b", "a"},
        {"a document cut short", "{\\rtf1 a{\\b b", "ab"},
        {"a dangling backslash", "{\\rtf1 a\\", "a"},
        {"more closing braces than opening", "{\\rtf1 a}}}", "a"},
        {"a report line", written([](std::FILE* f) { report_line(f, "abc", REPORT_RTF); }),
         "\n    abc  "},
        {"an empty line", written([](std::FILE* f) { report_line(f, "\n", REPORT_RTF); }),
         "\n      "},
        {"escaped outside text", written([](std::FILE* f) {
             // The text is escaped before it is handed to report_bold; the expected line holds
             // each brace and the backslash once, so one escape in the writer is undone by one in
             // the reader.
             report_bold(f, report_escape("a{b}\\c", REPORT_RTF), REPORT_RTF);
         }),
         "\n    a{b}\\c  "},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected result, so a reader that never reports success
        // fails here.
        bool ok = false;
        EXPECT_EQ(read(c.rtf, &ok), c.text) << c.name;
        EXPECT_TRUE(ok) << c.name;
    }
    // Input that does not open as RTF is refused and leaves no text, whereas the truncated
    // documents in the table count as read.
    bool ok = true;
    EXPECT_EQ(read("plain words", &ok), "");
    EXPECT_FALSE(ok);
    // \line breaks the line inside its paragraph.
    QTextDocument doc;
    // toPlainText() turns paragraph ends and line breaks alike into \n, so the table cannot tell
    // them apart. The block count can: "a" is one block, "b" and "c" share the second.
    ASSERT_TRUE(rtf_read("{\\rtf1 a\\par b\\line c}", &doc));
    EXPECT_EQ(doc.blockCount(), 2);
}

TEST(rtf_reader, writer_formats_become_fonts_sizes_and_bold) {
    gui_testing::app();
    const std::string rtf = written([](std::FILE* f) {
        report_bold(f, "Heading", REPORT_RTF);
        report_line(f, "plain", REPORT_RTF);
        report_small(f, "small", REPORT_RTF);
        report_italic(f, "slanted", REPORT_RTF);
        report_underline(f, "lined", REPORT_RTF);
    });
    QTextDocument doc;
    ASSERT_TRUE(rtf_read(rtf, &doc));
    // Each writer call opens a new paragraph, so block 0 stays empty and the five calls fill
    // blocks 1 to 5.
    ASSERT_EQ(doc.blockCount(), 6);

    const QTextCharFormat bold = format_of_block(doc, 1);
    EXPECT_EQ(bold.fontWeight(), QFont::Bold);
    EXPECT_EQ(bold.fontPointSize(), 6.0); // \fs12: half-points
    EXPECT_EQ(bold.fontFamilies().toStringList(), QStringList{"Courier"});
    EXPECT_TRUE(bold.fontFixedPitch());

    // The line after the bold one must be back to normal weight: bold may not leak out of its
    // group.
    const QTextCharFormat plain = format_of_block(doc, 2);
    EXPECT_EQ(plain.fontWeight(), QFont::Normal);
    EXPECT_EQ(plain.fontPointSize(), 6.0);
    EXPECT_EQ(plain.fontFamilies().toStringList(), QStringList{"Courier"});

    // Small text is a point below the 6 of the other lines, which is 10 in RTF's half-points.
    EXPECT_EQ(format_of_block(doc, 3).fontPointSize(), 5.0);
    EXPECT_EQ(format_of_block(doc, 3).fontWeight(), QFont::Normal);
    // Italic and underline are each checked for the other's absence, so swapped or leaking
    // attributes fail.
    EXPECT_TRUE(format_of_block(doc, 4).fontItalic());
    EXPECT_FALSE(format_of_block(doc, 4).fontUnderline());
    EXPECT_TRUE(format_of_block(doc, 5).fontUnderline());
    EXPECT_FALSE(format_of_block(doc, 5).fontItalic());

    // The four spaces before each group are in the paragraph's format before the group: \plain
    // does not reach back.
    EXPECT_NE(format_of_block(doc, 1, 0).fontWeight(), QFont::Bold);
}

TEST(rtf_reader, bold_turns_on_and_off_and_groups_restore_it) {
    gui_testing::app();
    QTextDocument doc;
    // Bold covers b, ends at \b0 before c, covers d inside its group and is dropped for e when the
    // group closes. The colour table's first entry is the empty one before its first semicolon, so
    // \cf1 picks red.
    ASSERT_TRUE(
        rtf_read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}a\\b b\\b0 c{\\b d}e\\cf1 f}", &doc));
    // The positions below stand for letters only if the colour table added no text of its own.
    ASSERT_EQ(doc.toPlainText(), "abcdef");
    const bool expected_bold[] = {false, true, false, true, false, false};
    for (int i = 0; i < 6; ++i) {
        QTextCursor c(&doc);
        // Position i + 1 lies just after letter i, whose format the cursor then reports; i = 1
        // reads b.
        c.setPosition(i + 1);
        EXPECT_EQ(c.charFormat().fontWeight() == QFont::Bold, expected_bold[i]) << i;
    }
    QTextCursor last(&doc);
    last.setPosition(6);
    EXPECT_EQ(last.charFormat().foreground().color(), QColor(255, 0, 0));
}

// Each generator's RTF file, read as the viewer reads it, shows the lines of its text file.
TEST(rtf_reader, every_generated_rtf_reads_back_to_the_text_of_its_text_file) {
    gui_testing::app();
    report_text::ReportFixture fixture;
    const std::string dir = testing_support::make_temp_dir();
    for (ReportKind kind : {REPORT_HOST, REPORT_STATS, REPORT_ALARMS}) {
        // A path without extension; the generators add one for each file they write, and .txt and
        // .rtf are read back below.
        const std::string base = dir + "/" + report_base_name(kind);
        const int32_t files = kind == REPORT_HOST    ? host_report_write(base.c_str())
                              : kind == REPORT_STATS ? stats_report_write(base.c_str())
                                                     : alarm_report_write(base.c_str());
        ASSERT_EQ(files, 4) << base;
        const std::string text = testing_support::read_file(base + ".txt");
        const std::string rtf = testing_support::read_file(base + ".rtf");
        QTextDocument doc;
        ASSERT_TRUE(rtf_read(rtf, &doc)) << base;
        // What the text file should look like once read from RTF depends on the kind of report, so
        // the kind goes in with the text.
        const auto expected = report_text::expected_rtf_lines(text, kind);
        // Guards the comparison below, which two empty lists would also pass.
        EXPECT_GT(expected.size(), 6u) << base;
        EXPECT_EQ(report_text::rtf_lines(doc.toPlainText()), expected) << base;
    }
    // The escaped names came through as themselves.
    const std::string host = testing_support::read_file(dir + "/hostrep.rtf");
    // This looks at the raw RTF, not the text read from it: the file holds alpha \{lab\} \\srv,
    // the escaped form of alpha {lab} \srv. Without it, the loop could pass on reports that
    // contain nothing to escape.
    EXPECT_NE(host.find("alpha \\{lab\\} \\\\srv"), std::string::npos);
}
