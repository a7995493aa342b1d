// The host report: its copy of the model and its document.
#pragma once

#include "reports/report.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct Network;
struct ProtocolNode;

// One most specific protocol of a link.
struct HostReportRow {
    const ProtocolNode* protocol;
    uint64_t frames;
    uint64_t bytes;
};

struct HostReportLink {
    std::string destination; // the destination's name, else its address text
    std::vector<HostReportRow> rows;
};

struct HostReportStation {
    std::string heading; // "hostname: NAME\n", or the address text alone
    std::vector<HostReportLink> links;
};

// What the host report needs of a network: its sending stations in station-table order.
struct HostReportData {
    std::vector<HostReportStation> stations;
};

// Copies the figures of the network (null gives an empty copy), taking the model lock only
// for one station at a time.
HostReportData host_report_snapshot(Network* network);
// Writes the document into the open files of out.
void host_report_document(ReportOutput* out, const HostReportData& data, std::time_t started,
                          std::time_t now);
