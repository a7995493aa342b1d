/*
 * Checks the statistics report as a whole, from a small network model to the finished documents.
 * Each test feeds frames or alarms into the model, then write() takes a snapshot and renders it
 * into memory files with fixed times, and the test searches or compares the texts. The text file
 * is compared in full once; the other formats are checked for what differs from it, such as
 * tables, left out headings and escaping. Output is read only after write(), since reading closes
 * the files.
 */
#include "reports/stats_report.h"

#include "core/hutil.h"
#include "model/topn.h"

#include "report_model.h"
#include "report_support.h"

#include <gtest/gtest.h>

using report_testing::MemoryOutput;
using report_testing::ReportModel;

namespace {

// NOW is 3365 seconds later, 56 minutes and 5 seconds, so the two dates in the report cannot be
// mistaken for each other.
constexpr std::time_t STARTED = 315626635; // Wed Jan 02 02:03:55 1980 UTC
constexpr std::time_t NOW = 315630000;     // Wed Jan 02 03:00:00 1980 UTC

// Ranked alarms of a test: a notify string and a count of activations.
struct FakeAlarm {
    // The ranking stores the element's position in index through the callbacks below; -1 means it
    // has none yet.
    const char* notify;
    uint64_t activations;
    int32_t index = -1;
};
uint64_t alarm_value(const void* e) {
    return static_cast<const FakeAlarm*>(e)->activations;
}
// The ranking gets the addresses of the vector's elements and reaches them through these
// callbacks. The vector must therefore neither grow nor go away while the ranking is in use.
Ranking* fake_alarm_ranking(std::vector<FakeAlarm>& alarms) {
    Ranking* r = ranking_create(
        [](const void* a, const void* b) {
            return topn_compare_values(alarm_value(a), alarm_value(b));
        },
        [](const void* e) { return e ? static_cast<const FakeAlarm*>(e)->index : -1; },
        [](void* e, int32_t p) { static_cast<FakeAlarm*>(e)->index = p; },
        [](const void* e) { return hutil_strdup(static_cast<const FakeAlarm*>(e)->notify); },
        alarm_value);
    for (FakeAlarm& a : alarms) {
        ranking_insert(r, &a);
    }
    return r;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own model and its own
// four memory files.
class StatsReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The report prints local time; a fixed zone makes the expected dates hold on any machine.
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    // Call it once, after the model is complete: the document is made from the snapshot taken
    // here.
    void write() {
        stats_report_document(&out.out, stats_report_snapshot(model.network), STARTED, NOW);
    }
    ReportModel model;
    MemoryOutput out;
};

} // namespace

TEST_F(StatsReport, the_text_file_holds_each_ranking_with_padded_rows) {
    auto& p = model.p;
    // Two frames of 100 bytes give the 200 bytes sent. The receiver sent nothing, yet it is ranked
    // with 0.
    model.send("00:00:00:00:00:01", "00:00:00:00:00:02", 100, {&p.root, &p.arp}, 2);
    // Naming the station after its frames is early enough, as the snapshot comes later. The name
    // replaces the address in the host row and in the link row.
    model.name("00:00:00:00:00:01", "alpha");
    model.network->peak_load = 7;
    model.network->average_load = 3.5f;
    write();
    // Each row ends in two CRLFs: its text carries a line feed of its own, and the line operation
    // adds another line end.
    EXPECT_EQ(
        out.text(REPORT_TEXT),
        "Report of Monitored Statistics\r\n"
        "\r\n\r\n\r\n"
        "Top 2 Hosts are: \r\n"
        "Hosts Name:                                                             Bytes Sent\r\n"
        "alpha                                                                   200\r\n\r\n"
        "00:00:00:00:00:02                                                       0\r\n\r\n"
        "\r\n\r\n\r\n"
        "Top 1 Links are: \r\n"
        "Source, Destination:                                                    Bytes Sent\r\n"
        "alpha, 00:00:00:00:00:02                                                200\r\n\r\n"
        "\r\n\r\n\r\n"
        "Overall Statistics\r\n"
        "Peak Network Load = 7\r\n"
        "Average Network Load = 3.500000\r\n"
        "recording started at Wed Jan 02 02:03:55 1980\r\n\r\n"
        "report generated at Wed Jan 02 03:00:00 1980\r\n\r\n"
        "Produced by Trivalon 1.3, 2026, Orvath Software\r\n"
        "\r\n\r\n");

    const std::string rtf = out.text(REPORT_RTF);
    // The title belongs to the text and HTML documents only.
    EXPECT_EQ(rtf.find("Report of Monitored Statistics"), std::string::npos);
    EXPECT_NE(rtf.find("{\\f3\\fs12\\b Hosts Name:                                             "
                       "        Bytes Sent  }"),
              std::string::npos);
    EXPECT_NE(rtf.find("{\\f3\\fs12\\b Source, Destination:                                     "
                       "       Bytes Sent  }"),
              std::string::npos);

    // HTML puts the rows in a table instead of padding them, and gives the unit in each row, "(200
    // bytes sent)", in place of a column heading.
    const std::string html = out.text(REPORT_HTML);
    EXPECT_NE(html.find("<CENTER><H2><B>Report of Monitored Statistics</B></H2><HR WIDTH=75%>"
                        "</CENTER><P>\r\n\r\n<BR><B>Top 2 Hosts are: </B><BR>"
                        "<TABLE BORDER=0 WIDTH=100%>"
                        "<TR><TD>alpha<BR></TD><TD>   (200 bytes sent)\r\n</TD></TR>"
                        "<TR><TD>00:00:00:00:00:02<BR></TD><TD>   (0 bytes sent)\r\n</TD></TR>"
                        "</TABLE>"),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find("Hosts Name:"), std::string::npos);
}

TEST_F(StatsReport, empty_rankings_leave_their_sections_out) {
    write();
    // "Top " stands for the section titles, "Name:" for a column heading and "<TABLE" for the HTML
    // rows, so one loop covers all formats.
    for (int f = 0; f < REPORT_FORMATS; ++f) {
        const std::string doc = out.text(static_cast<ReportFormat>(f));
        EXPECT_EQ(doc.find("Top "), std::string::npos) << "format " << f;
        EXPECT_EQ(doc.find("Name:"), std::string::npos) << "format " << f;
        EXPECT_EQ(doc.find("<TABLE"), std::string::npos) << "format " << f;
    }
    // The overall section does not depend on the rankings and is written with zeros.
    EXPECT_NE(out.text(REPORT_TEXT)
                  .find("Overall Statistics\r\nPeak Network Load = 0\r\n"
                        "Average Network Load = 0.000000\r\n"),
              std::string::npos);
}

TEST_F(StatsReport, alarms_come_between_hosts_and_links_with_labels_escaped) {
    auto& p = model.p;
    model.send("00:00:00:00:00:01", "00:00:00:00:00:02", 100, {&p.root, &p.arp});
    // The smaller count goes in first, so the expected order shows that rows follow the
    // activations and not the insertion. The second label holds characters special to HTML, RTF
    // and comma-separated files.
    std::vector<FakeAlarm> alarms{{"quiet", 1}, {"Big <load> & \"more\" \\{x}", 3}};
    model.network->alarm_ranking = fake_alarm_ranking(alarms);
    write();

    const std::string text = out.text(REPORT_TEXT);
    size_t hosts = text.find("Top 2 Hosts are: ");
    size_t alarm_title = text.find(
        "Top 2 Alarms are: \r\n"
        "Alarm Notify String:                      Times Activated\r\n"
        "Big <load> & \"more\" \\{x}                          "
        "                      3\r\n\r\n"
        "quiet                                                                   1\r\n\r\n");
    size_t links = text.find("Top 1 Links are: ");
    // Fatal, because the comparisons of positions below mean nothing without this one.
    ASSERT_NE(alarm_title, std::string::npos) << text;
    EXPECT_LT(hosts, alarm_title);
    EXPECT_LT(alarm_title, links);

    EXPECT_NE(out.text(REPORT_HTML)
                  .find("<TR><TD>Big &lt;load&gt; &amp; &quot;more&quot; \\{x}"
                        "<BR></TD><TD>   (3 activations)\r\n</TD></TR>"),
              std::string::npos);
    EXPECT_NE(out.text(REPORT_RTF)
                  .find("{\\f3\\fs12\\b Alarm Notify String:                   "
                        "   Times Activated  }"),
              std::string::npos);
    EXPECT_NE(out.text(REPORT_RTF).find("{\\plain\\f3\\fs12 Big <load> & \"more\" \\\\\\{x\\}"),
              std::string::npos);
    // The quotes are doubled inside the field, and the padding spaces of the text row stay in it.
    EXPECT_NE(out.text(REPORT_CSV).find("\"Big <load> & \"\"more\"\" \\{x}     "),
              std::string::npos);
}
