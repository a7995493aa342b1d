// The statistics report: its copy of the rankings and load figures and its document.
#pragma once

#include "reports/report.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct Network;
struct Ranking;

struct StatsReportEntry {
    std::string label;
    uint64_t value;
};

struct StatsReportData {
    std::vector<StatsReportEntry> hosts;  // by bytes sent
    std::vector<StatsReportEntry> alarms; // by activations
    std::vector<StatsReportEntry> links;  // by bytes
    uint32_t peak_load = 0;
    double average_load = 0.0;
};

// Labels and values of the ranked entries in descending order of value (rank order among
// equals). The caller keeps the ranking's writer away.
std::vector<StatsReportEntry> stats_report_ranking(const Ranking* ranking);
// Copies the three rankings and the load figures of the network (null gives an empty copy).
StatsReportData stats_report_snapshot(Network* network);
void stats_report_document(ReportOutput* out, const StatsReportData& data, std::time_t started,
                           std::time_t now);
