// The statistics report: the top hosts, alarms and links, then the overall load figures.
#include "reports/stats_report.h"

#include "alarms/alarm.h"
#include "core/hutil.h"
#include "model/net.h"
#include "model/topn.h"

#include <algorithm>
#include <cinttypes>

// Copies the top hosts, alarms and links and the load figures out of the live network, then
// renders that copy as text, RTF and HTML. The work is split so that the locks are held only while
// copying: stats_report_snapshot takes them, and stats_report_document works from plain data
// alone. Each ranking becomes a vector of label and value pairs in descending order, and
// write_section turns one such vector into one titled table. stats_report_write joins the two
// halves, taking the snapshot before report_write_files is called.
std::vector<StatsReportEntry> stats_report_ranking(const Ranking* ranking) {
    std::vector<StatsReportEntry> entries;
    if (ranking == nullptr) {
        return entries;
    }
    RankItem rows[RANKING_CAPACITY + 1];
    int32_t n = ranking_items(ranking, rows);
    entries.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        entries.push_back(
            StatsReportEntry{.label = rows[i].label ? rows[i].label : "", .value = rows[i].value});
        // The entry above holds its own std::string copy, so the row's label can be released now;
        // freeing it before the push_back would make that copy read released memory.
        hutil_free(rows[i].label);
    }
    // A ranking moves an entry before its newest frame is counted, so neighbours can stand one
    // frame out of order; the report lists them by their figures as copied.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const StatsReportEntry& a, const StatsReportEntry& b) { return a.value > b.value; });
    return entries;
}

namespace {

// The alarm ranking is kept by the alarm thread under the Alarm mutex.
std::vector<StatsReportEntry> copy_alarm_ranking(Network* network) {
    // The guard outlives the return expression, so the whole copy is made while the mutex is held.
    std::lock_guard<std::mutex> g(alarm_mutex());
    return stats_report_ranking(network->alarm_ranking);
}

// The wording of one table. title is a format that takes the entry count as an int, and html_value
// one that takes a uint64_t, so a changed text must keep its conversion.
struct Section {
    const char* title;
    const char* text_header;
    const char* rtf_header;
    const char* html_value;
};

constexpr Section HOSTS{
    .title = "Top %d Hosts are: ",
    .text_header =
        "Hosts Name:                                                             Bytes Sent",
    .rtf_header = "Hosts Name:                                                     Bytes Sent",
    .html_value = "   (%" PRIu64 " bytes sent)\n"};
constexpr Section ALARMS{.title = "Top %d Alarms are: ",
                         .text_header = "Alarm Notify String:                      Times Activated",
                         .rtf_header = "Alarm Notify String:                      Times Activated",
                         .html_value = "   (%" PRIu64 " activations)\n"};
constexpr Section LINKS{
    .title = "Top %d Links are: ",
    .text_header =
        "Source, Destination:                                                    Bytes Sent",
    .rtf_header = "Source, Destination:                                            Bytes Sent",
    .html_value = "   (%" PRIu64 " bytes sent)\n"};

// Writes one ranking as a titled table, and nothing at all, not even the headings, when it has no
// entries. The title counts the entries present, so three hosts give "Top 3 Hosts are: ".
void write_section(ReportOutput* out, const Section& s,
                   const std::vector<StatsReportEntry>& entries) {
    if (entries.empty()) {
        return;
    }
    report_emit(out, TO_ALL, report_line, "\n\n");
    report_emit(out, TO_ALL, report_bold, report_format(s.title, static_cast<int>(entries.size())));
    report_emit(out, TO_TEXT, report_bold, s.text_header);
    report_emit(out, TO_RTF, report_bold, s.rtf_header);
    report_emit_html(out, "<TABLE BORDER=0 WIDTH=100%>");
    for (const StatsReportEntry& e : entries) {
        report_emit_html(out, "<TR><TD>");
        report_emit(out, TO_HTML, report_line, e.label);
        report_emit_html(out, "</TD><TD>");
        report_emit_html(out, report_format(s.html_value, e.value));
        report_emit_html(out, "</TD></TR>");
        // Text and RTF have no table cells, so the columns come from the format: a label is padded
        // to 71 bytes or cut there, and the value follows one space later. A label of 80 bytes
        // loses its last 9.
        report_emit(out, TO_TEXT | TO_RTF, report_line,
                    report_format("%-71.71s %" PRIu64 "\n", e.label.c_str(), e.value));
    }
    report_emit_html(out, "</TABLE>");
}

} // namespace

StatsReportData stats_report_snapshot(Network* network) {
    StatsReportData data;
    if (network == nullptr) {
        return data;
    }
    {
        // The capture thread takes the ranking lock before the model lock; so do we. Labels
        // read station names, which the model lock guards.
        std::lock_guard<std::mutex> rank(network->ranking_lock);
        std::lock_guard<std::mutex> model(model_lock());
        data.hosts = stats_report_ranking(network->host_ranking);
        data.links = stats_report_ranking(network->link_ranking);
    }
    // Both locks above are released by now, so the Alarm mutex is never held together with them
    // here. The alarms may therefore be slightly newer than the hosts and links.
    data.alarms = copy_alarm_ranking(network);
    data.peak_load = static_cast<uint32_t>(network->peak_load.get());
    data.average_load = network->average_load.get();
    return data;
}

void stats_report_document(ReportOutput* out, const StatsReportData& data, std::time_t started,
                           std::time_t now) {
    report_emit_begin(out);
    report_emit_html(out, "<CENTER><H2><B>Report of Monitored Statistics</B></H2>"
                          "<HR WIDTH=75%></CENTER><P>");
    report_emit(out, TO_TEXT, report_bold, "Report of Monitored Statistics");
    report_emit(out, TO_RTF, report_line, "\n");

    write_section(out, HOSTS, data.hosts);
    write_section(out, ALARMS, data.alarms);
    write_section(out, LINKS, data.links);

    report_emit(out, TO_ALL, report_line, "\n\n");
    report_emit(out, TO_ALL, report_bold, "Overall Statistics");
    report_emit(out, TO_ALL, report_line, report_format("Peak Network Load = %u", data.peak_load));
    report_emit(out, TO_ALL, report_line,
                report_format("Average Network Load = %f", data.average_load));
    report_emit(out, TO_ALL, report_line, "recording started at " + report_time_text(started));
    report_emit(out, TO_ALL, report_line, "report generated at " + report_time_text(now));
    report_emit_credit(out);
    report_emit(out, TO_ALL, report_line, "\n");
    report_emit_end(out);
}

// The callback captures the snapshot by reference, so however often it runs it renders the same
// figures; only the generation time is read afresh on each run.
int32_t stats_report_write(const char* base_path) {
    const StatsReportData data = stats_report_snapshot(net_current());
    return report_write_files(base_path, "stats_report", [&](ReportOutput* out) {
        stats_report_document(out, data, report_start_time(), std::time(nullptr));
    });
}
