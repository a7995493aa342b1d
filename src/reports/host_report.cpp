// The host report: per sending station, its traffic to each destination by most specific
// protocol.
#include "reports/host_report.h"

#include "model/net.h"
#include "protocols/pd.h"

#include <cinttypes>
#include <thread>

namespace {

// Rows of one protocol tree: later siblings first, leaves only. Trees are a few levels deep
// (a frame's path has at most six protocols), so recursion is over children only.
void walk_protocols(const LinkProtocolStat* first, std::vector<HostReportRow>* rows,
                    std::vector<const LinkProtocolStat*>* scratch) {
    size_t mark = scratch->size();
    for (const LinkProtocolStat* n = first; n != nullptr; n = n->next) {
        scratch->push_back(n);
    }
    size_t end = scratch->size();
    for (size_t i = end; i > mark; --i) {
        const LinkProtocolStat* n = (*scratch)[i - 1];
        if (n->child != nullptr) {
            walk_protocols(n->child, rows, scratch);
        } else {
            rows->push_back(HostReportRow{
                .protocol = n->protocol, .frames = n->frames.get(), .bytes = n->bytes.get()});
        }
    }
    scratch->resize(mark);
}

const char* description(const ProtocolNode* protocol) {
    return protocol != nullptr ? protocol->description : "";
}

} // namespace

HostReportData host_report_snapshot(Network* network) {
    HostReportData data;
    if (network == nullptr) {
        return data;
    }
    // The station table in its own order; then each station under a short lock of its own, so
    // the capture thread is never held up for the whole walk.
    std::vector<const Node*> nodes;
    {
        std::lock_guard<std::mutex> g(model_lock());
        nodes.reserve(static_cast<size_t>(network->nodes->count));
        hashtable_each(network->nodes,
                       [&nodes](void*, void* v) { nodes.push_back(static_cast<const Node*>(v)); });
    }
    std::vector<const LinkProtocolStat*> scratch;
    for (const Node* node : nodes) {
        // The mutex does not hand over on release: give a waiting capture thread its turn
        // before taking it again.
        std::this_thread::yield();
        std::lock_guard<std::mutex> g(model_lock());
        if (node->links->count == 0) {
            continue;
        }
        HostReportStation station;
        station.heading = node->name != nullptr ? std::string("hostname: ") + node->name + "\n"
                                                : std::string(node->address_text);
        station.links.reserve(static_cast<size_t>(node->links->count));
        hashtable_each(node->links, [&station, &scratch](void*, void* v) {
            const auto* link = static_cast<const Link*>(v);
            HostReportLink entry;
            entry.destination = node_label(link->destination);
            walk_protocols(link->protocol_stats, &entry.rows, &scratch);
            station.links.push_back(std::move(entry));
        });
        data.stations.push_back(std::move(station));
    }
    return data;
}

void host_report_document(ReportOutput* out, const HostReportData& data, std::time_t started,
                          std::time_t now) {
    report_emit_begin(out);
    report_emit_html(out, "<CENTER><H2><B>Report of Monitored Host Statistics</B></H2>"
                          "<HR WIDTH=75%></CENTER><P>");
    report_emit(out, TO_TEXT | TO_RTF, report_bold, "Report of Monitored Host Statistics");
    report_emit(out, TO_TEXT | TO_RTF, report_line, "\n");

    for (const HostReportStation& station : data.stations) {
        report_emit(out, TO_ALL, report_bold, station.heading);
        report_emit_html(out, "<TABLE WIDTH=100% BORDER=1>");
        report_emit_html(out, "<TR><TD WIDTH=40%>Traffic to:</TD><TD WIDTH=20%>Protocol</TD>"
                              "<TD WIDTH=20%>Packets</TD><TD WIDTH=20%>Bytes</TD></TR>");
        report_emit(out, TO_TEXT | TO_RTF, report_line,
                    "Traffic to:                         Protocol           Packets      Bytes");
        for (const HostReportLink& link : station.links) {
            const std::string html_destination = report_escape(link.destination, REPORT_HTML);
            for (const HostReportRow& row : link.rows) {
                const char* desc = description(row.protocol);
                report_emit_html(
                    out, report_format(
                             "<TR><TD WIDTH=40%%>%s</TD><TD WIDTH=20%%>%s</TD>"
                             "<TD WIDTH=20%%>%" PRIu64 "</TD><TD WIDTH=20%%>%" PRIu64 "</TD></TR>",
                             html_destination.c_str(), report_escape(desc, REPORT_HTML).c_str(),
                             row.frames, row.bytes));
                // Padded before escaping, so a cut never splits an escape and columns line up.
                report_emit(out, TO_TEXT | TO_RTF, report_line,
                            report_format("%-35.35s %-15.15s %10" PRIu64 " %10" PRIu64,
                                          link.destination.c_str(), desc, row.frames, row.bytes));
            }
        }
        report_emit_html(out, "</TABLE>");
    }

    report_emit(out, TO_ALL, report_line, "\n");
    report_emit(out, TO_ALL, report_line, "recording started at " + report_time_text(started));
    report_emit(out, TO_ALL, report_line, "\nreport generated on " + report_time_text(now));
    report_emit_credit(out);
    report_emit(out, TO_ALL, report_line, "\n");
    report_emit_end(out);
}

int32_t host_report_write(const char* base_path) {
    const HostReportData data = host_report_snapshot(net_current());
    return report_write_files(base_path, "host_report", [&](ReportOutput* out) {
        host_report_document(out, data, report_start_time(), std::time(nullptr));
    });
}
