/*
 * Checks the host report's output in its text, HTML, RTF and CSV forms, held in memory rather than
 * on disk. A test feeds frames into a ReportModel, may name some stations, then calls write(),
 * which takes a snapshot of the network and renders it into MemoryOutput with fixed start and
 * report times. Frames and names must be in place before write(), because the snapshot is what
 * gets rendered. The expected strings pin the station order, the protocol rows, the column widths
 * and the escaping in HTML and RTF.
 */
#include "reports/host_report.h"

#include "report_model.h"
#include "report_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using report_testing::crlf_lines;
using report_testing::MemoryOutput;
using report_testing::ReportModel;

namespace {

constexpr std::time_t STARTED = 315626635; // Wed Jan 02 02:03:55 1980 UTC
constexpr std::time_t NOW = 315630000;     // Wed Jan 02 03:00:00 1980 UTC

class HostReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts spell the times in UTC. tzset() makes the C library take up the
        // changed TZ, so a machine in another zone still prints 315626635 as 02:03:55.
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void write() {
        // Both times are passed in, so the output does not depend on the clock and whole documents
        // can be compared.
        host_report_document(&out.out, host_report_snapshot(model.network), STARTED, NOW);
    }
    ReportModel model;
    MemoryOutput out;
};

// The lines between a heading and the next heading (or the end of the stations).
std::vector<std::string> headings(const std::vector<std::string>& lines) {
    // Collects the line directly above each column header. For an unnamed station that is its
    // address; a named one has a blank line between heading and header, so it would come back as
    // an empty string.
    std::vector<std::string> found;
    // Adding to i instead of subtracting from size() keeps the bound right for an empty list,
    // where size() - 1 would wrap round.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i + 1].rfind("Traffic to:", 0) == 0) {
            found.push_back(lines[i]);
        }
    }
    return found;
}

} // namespace

TEST_F(HostReport, an_empty_network_gives_the_title_the_times_and_the_credit_only) {
    write();
    EXPECT_EQ(out.text(REPORT_TEXT), "Report of Monitored Host Statistics\r\n"
                                     "\r\n\r\n"
                                     "\r\n\r\n"
                                     "recording started at Wed Jan 02 02:03:55 1980\r\n\r\n"
                                     "\r\nreport generated on Wed Jan 02 03:00:00 1980\r\n\r\n"
                                     "Produced by Trivalon 1.3, 2026, Orvath Software\r\n"
                                     "\r\n\r\n");
    EXPECT_EQ(out.text(REPORT_HTML),
              "<HTML><BODY><CENTER><H2><B>Report of Monitored Host Statistics</B></H2>"
              "<HR WIDTH=75%></CENTER><P>\r\n<BR>"
              "recording started at Wed Jan 02 02:03:55 1980\r\n<BR>"
              "\r\nreport generated on Wed Jan 02 03:00:00 1980\r\n<BR>"
              "<HR WIDTH=75%><SMALL>Produced by Trivalon 1.3, 2026, "
              "<A HREF=\"https://orvath.example/trivalon/\">Orvath Software</A>"
              "</SMALL>\r\n<BR></BODY></HTML>");
    const std::string rtf = out.text(REPORT_RTF);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi ", 0), 0u);
    EXPECT_NE(rtf.find("\\par     {\\f3\\fs12\\b Report of Monitored Host Statistics  }"
                       "\\par     {\\plain\\f3\\fs12 \r\n  }"),
              std::string::npos);
    EXPECT_EQ(rtf.substr(rtf.size() - 1), "}");
    // The line ends around the two times belong to the fields, so they stand inside the quotes and
    // do not end a CSV row.
    EXPECT_EQ(out.text(REPORT_CSV), "\"Report of Monitored Host Statistics\",\r\n"
                                    "\"recording started at Wed Jan 02 02:03:55 1980\r\n\",\r\n"
                                    "\"\r\nreport generated on Wed Jan 02 03:00:00 1980\r\n\",\r\n"
                                    "\"Produced by Trivalon 1.3, 2026, Orvath Software\",\r\n");
}

TEST_F(HostReport, a_station_section_lists_leaf_protocols_later_siblings_first) {
    auto& p = model.p;
    // IP lies on two of the paths but is not a leaf, so it gets no row. IP is sent before ARP and
    // TCP before UDP, and the later sibling comes first, which gives ARP, UDP, TCP. The TCP row is
    // 2 frames of 100 bytes, 200 in all.
    model.send("00:00:00:00:00:05", "00:00:00:00:00:09", 100, {&p.root, &p.ip, &p.tcp}, 2);
    model.send("00:00:00:00:00:05", "00:00:00:00:00:09", 60, {&p.root, &p.ip, &p.udp});
    model.send("00:00:00:00:00:05", "00:00:00:00:00:09", 42, {&p.root, &p.arp});
    model.name("00:00:00:00:00:05", "alpha");
    write();

    std::vector<std::string> lines = crlf_lines(out.text(REPORT_TEXT));
    auto at = std::find(lines.begin(), lines.end(), "hostname: alpha");
    ASSERT_NE(at, lines.end());
    std::vector<std::string> section(at, at + 6);
    // The columns are 35, 15, 10 and 10 characters wide with one space between them, so the 20
    // characters of "Transmission Control" are cut to 15.
    EXPECT_EQ(section,
              (std::vector<std::string>{
                  "hostname: alpha",
                  "",
                  "Traffic to:                         Protocol           Packets      Bytes",
                  "00:00:00:00:00:09                   ARP                      1         42",
                  "00:00:00:00:00:09                   UDP                      1         60",
                  "00:00:00:00:00:09                   Transmission Co          2        200",
              }));
    EXPECT_EQ(at[6], "");
    EXPECT_EQ(at[7], "");

    const std::string html = out.text(REPORT_HTML);
    // HTML cells have no fixed width, so the protocol keeps its full description here.
    EXPECT_NE(html.find("<B>hostname: alpha\r\n</B><BR><TABLE WIDTH=100% BORDER=1>"
                        "<TR><TD WIDTH=40%>Traffic to:</TD><TD WIDTH=20%>Protocol</TD>"
                        "<TD WIDTH=20%>Packets</TD><TD WIDTH=20%>Bytes</TD></TR>"
                        "<TR><TD WIDTH=40%>00:00:00:00:00:09</TD><TD WIDTH=20%>ARP</TD>"
                        "<TD WIDTH=20%>1</TD><TD WIDTH=20%>42</TD></TR>"
                        "<TR><TD WIDTH=40%>00:00:00:00:00:09</TD><TD WIDTH=20%>UDP</TD>"
                        "<TD WIDTH=20%>1</TD><TD WIDTH=20%>60</TD></TR>"
                        "<TR><TD WIDTH=40%>00:00:00:00:00:09</TD>"
                        "<TD WIDTH=20%>Transmission Control</TD>"
                        "<TD WIDTH=20%>2</TD><TD WIDTH=20%>200</TD></TR></TABLE>"),
              std::string::npos)
        << html;
    // The table markup is HTML only.
    EXPECT_EQ(out.text(REPORT_TEXT).find("<T"), std::string::npos);
    EXPECT_EQ(out.text(REPORT_RTF).find("<T"), std::string::npos);
    // RTF rows are padded to the same columns as the text rows.
    EXPECT_NE(out.text(REPORT_RTF)
                  .find("\\par     {\\plain\\f3\\fs12 00:00:00:00:00:09       "
                        "            ARP                      1         42  }"),
              std::string::npos);
}

TEST_F(HostReport, stations_follow_the_station_table_and_receivers_are_left_out) {
    auto& p = model.p;
    // Buckets of the station table: ..:00:05 in 5, ..:01:00 in 4, ..:00:04 in 4 (newer, so
    // first in its bucket), ..:00:02 in 2. ..:00:09 only receives.
    const char* r = "00:00:00:00:00:09";
    model.send("00:00:00:00:00:05", r, 60, {&p.root, &p.arp});
    model.send("00:00:00:00:01:00", r, 60, {&p.root, &p.arp});
    model.send("00:00:00:00:00:04", r, 60, {&p.root, &p.arp});
    model.send("00:00:00:00:00:02", r, 60, {&p.root, &p.arp});
    write();
    // The buckets are walked upwards, 2, 4, 4, 5, although the frames were sent in the order 5, 4,
    // 4, 2.
    EXPECT_EQ(headings(crlf_lines(out.text(REPORT_TEXT))),
              (std::vector<std::string>{"00:00:00:00:00:02", "00:00:00:00:00:04",
                                        "00:00:00:00:01:00", "00:00:00:00:00:05"}));
    // The receiver's address does occur in the rows, but padding follows it there; only as a
    // heading would it have a line end and the column header right after it.
    EXPECT_EQ(out.text(REPORT_TEXT).find("00:00:00:00:00:09\r\nTraffic"), std::string::npos);
}

TEST_F(HostReport, texts_from_outside_are_escaped_and_cut_to_their_columns) {
    auto& p = model.p;
    model.send("00:00:00:00:00:01", "00:00:00:00:00:02", 80, {&p.root, &p.ip, &p.tcp}, 3);
    model.name("00:00:00:00:00:01", "a<b>&\"c\\{d}");
    model.name("00:00:00:00:00:02", "a-very-long-station-name-that-is-cut-off.example");
    write();

    const std::string text = out.text(REPORT_TEXT);
    EXPECT_NE(text.find("hostname: a<b>&\"c\\{d}\r\n\r\n"), std::string::npos);
    // The first 35 characters of the name remain, then the separating space. Three frames of 80
    // bytes make 240.
    EXPECT_NE(text.find("\r\na-very-long-station-name-that-is-cu Transmission Co          3  "
                        "      240\r\n"),
              std::string::npos);
    EXPECT_NE(out.text(REPORT_HTML).find("<B>hostname: a&lt;b&gt;&amp;&quot;c\\{d}\r\n</B>"),
              std::string::npos);
    EXPECT_NE(out.text(REPORT_HTML)
                  .find("<TD WIDTH=40%>a-very-long-station-name-that-is-cut-off.example</TD>"),
              std::string::npos);
    // RTF puts a backslash before the backslash and both braces, while the characters special to
    // HTML stay as they are.
    EXPECT_NE(out.text(REPORT_RTF).find("{\\f3\\fs12\\b hostname: a<b>&\"c\\\\\\{d\\}\r\n  }"),
              std::string::npos);
}

TEST_F(HostReport, an_rtf_cut_never_splits_an_escape) {
    auto& p = model.p;
    model.send("00:00:00:00:00:01", "00:00:00:00:00:02", 80, {&p.root, &p.arp});
    // The 35th character is a brace: cut first, then escaped.
    model.name("00:00:00:00:00:02", "0123456789012345678901234567890123{}");
    write();
    // 34 digits and the opening brace fill the column, and the closing brace is dropped. The
    // escape makes the brace two characters in the file but still one on the page. Escaping before
    // the cut would leave a lone backslash that acts on the space after it.
    EXPECT_NE(out.text(REPORT_RTF)
                  .find("{\\plain\\f3\\fs12 0123456789012345678901234567890123\\{ "
                        "ARP "),
              std::string::npos);
}

TEST_F(HostReport, a_missing_file_leaves_the_others_whole) {
    auto& p = model.p;
    model.send("00:00:00:00:00:01", "00:00:00:00:00:02", 80, {&p.root, &p.arp});
    out.drop(REPORT_RTF);
    write();
    EXPECT_NE(out.text(REPORT_TEXT).find("00:00:00:00:00:01\r\nTraffic to:"), std::string::npos);
    EXPECT_NE(out.text(REPORT_HTML).find("</TABLE>"), std::string::npos);
    // "</BODY></HTML>" is 14 characters long, so this shows that the HTML ran to its end without
    // the RTF output.
    EXPECT_EQ(out.text(REPORT_HTML).substr(out.text(REPORT_HTML).size() - 14), "</BODY></HTML>");
}
