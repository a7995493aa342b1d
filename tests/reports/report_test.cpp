/*
 * Pins the exact bytes that the report writer produces in its four formats: text, RTF, HTML and
 * comma-separated. Each test runs writer calls against memory files and compares the whole result,
 * so a changed space or line end fails. The lowest level takes one file and one format;
 * report_emit sits above it and picks files by a mask, escaping the text for each. The expected
 * strings together define how escaping, line ends and markup share the work.
 */
#include "reports/report.h"

#include "report_support.h"

#include <gtest/gtest.h>

#include <cstring>

using report_testing::capture;

namespace {

// The outermost brace stays open here; report_end closes it, which is why the empty document is
// this text plus one "}".
constexpr const char* RTF_HEADER =
    "{\\rtf1\\ansi \\deff4\\deflang1033{\\fonttbl{\\f3\\fcourier\\fcharset0\\fprq0 Courier;}}"
    "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;"
    "\\red0\\green255\\blue0;\\red255\\green0\\blue255;\\red255\\green0\\blue0; }";

// One call of a line operation and the bytes it must write. The name serves only the failure
// message.
struct OpCase {
    const char* name;
    ReportOp op;
    ReportFormat format;
    const char* text;
    const char* expected;
};

// The comma-separated form is the same for every style: a quoted field, a comma and CRLF. A text
// of exactly one line feed writes no record there, while an empty text writes an empty quoted
// field and two line feeds are quoted like other text.
const OpCase OP_CASES[] = {
    {"line", report_line, REPORT_TEXT, "abc", "abc\r\n"},
    {"line", report_line, REPORT_RTF, "abc", "\\par     {\\plain\\f3\\fs12 abc  }"},
    {"line", report_line, REPORT_HTML, "abc", "abc<BR>"},
    {"line", report_line, REPORT_CSV, "abc", "\"abc\",\r\n"},
    {"small", report_small, REPORT_TEXT, "abc", "abc\r\n"},
    {"small", report_small, REPORT_RTF, "abc", "\\par     {\\f3\\fs10 abc  }"},
    {"small", report_small, REPORT_HTML, "abc", "abc<BR>"},
    {"small", report_small, REPORT_CSV, "abc", "\"abc\",\r\n"},
    {"bold", report_bold, REPORT_TEXT, "Overall", "Overall\r\n"},
    {"bold", report_bold, REPORT_RTF, "Overall", "\\par     {\\f3\\fs12\\b Overall  }"},
    {"bold", report_bold, REPORT_HTML, "Overall", "<B>Overall</B><BR>"},
    {"bold", report_bold, REPORT_CSV, "Overall", "\"Overall\",\r\n"},
    {"italic", report_italic, REPORT_TEXT, "abc", "abc\r\n"},
    {"italic", report_italic, REPORT_RTF, "abc", "\\par     {\\i abc  }"},
    {"italic", report_italic, REPORT_HTML, "abc", "<I>abc</I><BR>"},
    {"italic", report_italic, REPORT_CSV, "abc", "\"abc\",\r\n"},
    {"underline", report_underline, REPORT_TEXT, "abc", "abc\r\n"},
    {"underline", report_underline, REPORT_RTF, "abc", "\\par     {\\ul abc  }"},
    {"underline", report_underline, REPORT_HTML, "abc", "abc<BR>"},
    {"underline", report_underline, REPORT_CSV, "abc", "\"abc\",\r\n"},
    // A text that is one line feed.
    {"line", report_line, REPORT_TEXT, "\n", "\r\n\r\n"},
    {"line", report_line, REPORT_RTF, "\n", "\\par     {\\plain\\f3\\fs12 \r\n  }"},
    {"line", report_line, REPORT_HTML, "\n", "\r\n<BR>"},
    {"line", report_line, REPORT_CSV, "\n", ""},
    {"bold", report_bold, REPORT_CSV, "\n", ""},
    // A longer text ending in a line feed; line feeds anywhere become CRLF.
    {"line", report_line, REPORT_TEXT, "a\nb\n", "a\r\nb\r\n\r\n"},
    {"bold", report_bold, REPORT_HTML, "x\n", "<B>x\r\n</B><BR>"},
    {"line", report_line, REPORT_CSV, "two\n", "\"two\r\n\",\r\n"},
    {"line", report_line, REPORT_CSV, "\n\n", "\"\r\n\r\n\",\r\n"},
    // Comma-separated fields double their quotes.
    {"line", report_line, REPORT_CSV, "say \"hi\", then", "\"say \"\"hi\"\", then\",\r\n"},
    {"line", report_line, REPORT_CSV, "", "\"\",\r\n"},
};

} // namespace

TEST(report_writer, each_line_operation_writes_its_markup_in_each_format) {
    for (const OpCase& c : OP_CASES) {
        // capture closes the memory file before it reads the buffer, so the whole output is there
        // to compare.
        std::string got = capture([&](std::FILE* f) { c.op(f, c.text, c.format); });
        EXPECT_EQ(got, c.expected)
            << c.name << " format " << c.format << " text '" << c.text << "'";
    }
}

TEST(report_writer, a_link_is_written_only_in_html) {
    const char* url = "http://host.example/a?b=1";
    for (int f = 0; f < REPORT_FORMATS; ++f) {
        std::string got =
            capture([&](std::FILE* file) { report_link(file, url, static_cast<ReportFormat>(f)); });
        if (f == REPORT_HTML) {
            EXPECT_EQ(got, "<A HREF=\"http://host.example/a?b=1\">http://host.example/a?b=1</A>");
        } else {
            EXPECT_EQ(got, "") << "format " << f;
        }
    }
}

TEST(report_writer, an_empty_document_is_its_header_and_trailer) {
    // The list goes by position, so REPORT_HTML has to be the third format. The RTF entry is
    // filled in by name below.
    const char* expected[REPORT_FORMATS] = {"", "", "<HTML><BODY></BODY></HTML>", ""};
    // A named string, because expected keeps only a pointer into it and the loop still reads that
    // pointer.
    std::string rtf = std::string(RTF_HEADER) + "}";
    expected[REPORT_RTF] = rtf.c_str();
    for (int f = 0; f < REPORT_FORMATS; ++f) {
        auto format = static_cast<ReportFormat>(f);
        std::string got = capture([&](std::FILE* file) {
            report_begin(file, format);
            report_end(file, format);
        });
        EXPECT_EQ(got, expected[f]) << "format " << f;
    }
}

TEST(report_writer, raw_markup_keeps_its_text_but_gets_crlf_line_ends) {
    EXPECT_EQ(capture([](std::FILE* f) { report_raw(f, "<TD>\"&\"</TD>\n"); }),
              "<TD>\"&\"</TD>\r\n");
}

TEST(report_writer, outside_texts_are_escaped_for_html_and_rtf_only) {
    // One text with the special characters of both markups shows what each format escapes and also
    // what it leaves alone. Quotes stay single for REPORT_CSV because the line operations double
    // them; doing it here too would double them twice.
    const char* text = "a<b>&\"c\\{d}";
    EXPECT_EQ(report_escape(text, REPORT_HTML), "a&lt;b&gt;&amp;&quot;c\\{d}");
    EXPECT_EQ(report_escape(text, REPORT_RTF), "a<b>&\"c\\\\\\{d\\}");
    EXPECT_EQ(report_escape(text, REPORT_TEXT), text);
    EXPECT_EQ(report_escape(text, REPORT_CSV), text);
}

TEST(report_writer, times_take_the_calendar_form_with_a_line_feed) {
    setenv("TZ", "UTC0", 1);
    tzset();
    // 315626635 is 86400 + 7435 seconds after the start of 1980, so January 2 at 02:03:55. The day
    // is written "02", where ctime would pad with a space.
    EXPECT_EQ(report_time_text(315626635), "Wed Jan 02 02:03:55 1980\n");
    EXPECT_EQ(report_time_text(1766361600), "Mon Dec 22 00:00:00 2025\n");
}

TEST(report_writer, emit_sends_the_text_document_to_the_comma_separated_file_too) {
    report_testing::MemoryOutput m;
    report_emit(&m.out, TO_TEXT, report_bold, "T<1>");
    report_emit(&m.out, TO_RTF | TO_HTML, report_line, "R{2}");
    report_emit_html(&m.out, "<P>");
    // The first text() closes all four files, so everything has to be emitted before this line.
    EXPECT_EQ(m.text(REPORT_TEXT), "T<1>\r\n");
    EXPECT_EQ(m.text(REPORT_CSV), "\"T<1>\",\r\n");
    EXPECT_EQ(m.text(REPORT_RTF), "\\par     {\\plain\\f3\\fs12 R\\{2\\}  }");
    EXPECT_EQ(m.text(REPORT_HTML), "R{2}<BR><P>");
}
