/*
 * Checks how installed alarms appear in two reports: the alarm report in its text, HTML and RTF
 * forms, and the alarm ranking of the statistics report. The fixture starts the alarm engine, then
 * builds the network model, and last installs three alarms that fired twice, never and once. Both
 * tests take a snapshot of that shared state. The alarm report drops the silent alarm, while the
 * ranking keeps it.
 */
#include "app/subsystems.h"
#include "reports/alarm_report.h"

#include "alarms/alarm.h"
#include "core/hutil.h"
#include "reports/stats_report.h"

#include "report_model.h"
#include "report_support.h"

#include <gtest/gtest.h>

#include <initializer_list>

using report_testing::make_alarm;
using report_testing::MemoryOutput;

namespace {

// The alarm engine first, so the network made next gets an alarm ranking.
struct AlarmEngine {
    AlarmEngine() {
        alarm_init();
        subsystems_install_alarms();
    }
};

class AlarmReport : public ::testing::Test {
protected:
    void SetUp() override {
        // Firing times are printed in local time, so the zone is fixed to get the same text on any
        // machine. tzset makes the C library take up the change.
        setenv("TZ", "UTC0", 1);
        tzset();
        List* list = list_create();
        // The notify string holds characters special to HTML or RTF. The first time, 315626635, is
        // 02:03:55 on 2 January 1980, and the second is 65 seconds later.
        list_append(list, make_alarm(ALARM_THRESHOLD, "too <busy> & {loud} \"now\" \\",
                                     {315626635, 315626700}));
        list_append(list, make_alarm(ALARM_OCCURRENCE, "never", {}));
        list_append(list, make_alarm(ALARM_OCCURRENCE, "arp seen", {315630000}));
        alarm_install(list);
    }
    // Members are constructed in the order of declaration and before SetUp runs, so the engine
    // must stay above the model.
    AlarmEngine engine;
    report_testing::ReportModel model;
    MemoryOutput out;
};

} // namespace

TEST_F(AlarmReport, fired_alarms_are_listed_with_each_firing_and_silent_ones_left_out) {
    alarm_report_document(&out.out, alarm_report_snapshot());
    EXPECT_EQ(out.text(REPORT_TEXT), "Monitored Alarms Report\r\n"
                                     "\r\n\r\n"
                                     "Alarm Type: Threshold\r\n"
                                     "Alarm Notify String: too <busy> & {loud} \"now\" \\\r\n"
                                     "Alarm was triggered 2 times\r\n"
                                     "Wed Jan 02 02:03:55 1980\r\n\r\n"
                                     "Wed Jan 02 02:05:00 1980\r\n\r\n"
                                     "\r\n\r\n\r\n"
                                     "Alarm Type: Occurrence\r\n"
                                     "Alarm Notify String: arp seen\r\n"
                                     "Alarm was triggered 1 times\r\n"
                                     "Wed Jan 02 03:00:00 1980\r\n\r\n"
                                     "\r\n\r\n\r\n"
                                     "Produced by Trivalon 1.3, 2026, Orvath Software\r\n"
                                     "\r\n\r\n");
    const std::string html = out.text(REPORT_HTML);
    EXPECT_EQ(html.find("never"), std::string::npos);
    EXPECT_NE(html.find("<CENTER><H2><B>Monitored Alarms Report</B></H2><HR WIDTH=75%></CENTER>"
                        "<P><B>Monitored Alarms Report</B><BR>\r\n<BR>"
                        "<B>Alarm Type: Threshold</B><BR>"
                        "<B>Alarm Notify String: too &lt;busy&gt; &amp; {loud} &quot;now&quot; "
                        "\\</B><BR><B>Alarm was triggered 2 times</B><BR>"
                        "Wed Jan 02 02:03:55 1980\r\n<BR>"),
              std::string::npos)
        << html;
    // The last "\n" line goes to the text and RTF files only.
    EXPECT_NE(html.find("</SMALL></BODY></HTML>"), std::string::npos) << html;
    // RTF puts a backslash before braces and backslashes and leaves < and & alone, the reverse of
    // the HTML form.
    EXPECT_NE(out.text(REPORT_RTF)
                  .find("{\\f3\\fs12\\b Alarm Notify String: too <busy> & "
                        "\\{loud\\} \"now\" \\\\  }"),
              std::string::npos);
}

TEST_F(AlarmReport, the_statistics_report_ranks_alarms_by_activations) {
    StatsReportData data = stats_report_snapshot(model.network);
    // The list was installed as 2, 0 and 1 firings, so the order 2, 1, 0 shows that the snapshot
    // sorts by count.
    ASSERT_EQ(data.alarms.size(), 3u);
    EXPECT_EQ(data.alarms[0].label, "too <busy> & {loud} \"now\" \\");
    EXPECT_EQ(data.alarms[0].value, 2u);
    EXPECT_EQ(data.alarms[1].label, "arp seen");
    EXPECT_EQ(data.alarms[1].value, 1u);
    EXPECT_EQ(data.alarms[2].label, "never");
    EXPECT_EQ(data.alarms[2].value, 0u);
}
