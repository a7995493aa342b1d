// The alarms report: its copy of the alarm list and its document.
#pragma once

#include "reports/report.h"

#include <ctime>
#include <string>
#include <vector>

struct AlarmReportEntry {
    bool threshold; // else an occurrence alarm
    std::string notify;
    std::vector<std::time_t> triggers; // oldest first
};

// The alarms that fired at least once, in alarm-list order.
struct AlarmReportData {
    std::vector<AlarmReportEntry> alarms;
};

// Copies the alarm list under the Alarm mutex.
AlarmReportData alarm_report_snapshot();
void alarm_report_document(ReportOutput* out, const AlarmReportData& data);
