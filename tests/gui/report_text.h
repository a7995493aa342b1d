// Report texts for the viewer tests: the generators' files, and the lines a reader of the RTF
// file should show, set against the plain text file.
#pragma once

#include "alarms/alarm.h"
#include "app/subsystems.h"
#include "reports/report.h"
#include "reports/report_model.h"
#include "support/test_support.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string>
#include <vector>

namespace report_text {

// The lines of text with their trailing blanks cut, blank lines left out.
inline std::vector<std::string> filled_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        std::erase(line, '\f'); // pdftotext's page ends
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
            line.pop_back();
        }
        if (!line.empty()) {
            out.push_back(line);
        }
        start = end + 1;
    }
    return out;
}

// The lines of a document read from the writer's RTF: every paragraph the writer makes opens
// with four spaces (the five after "\par" less the delimiter), cut here.
inline std::vector<std::string> rtf_lines(const QString& plain) {
    std::vector<std::string> out;
    for (const std::string& line : filled_lines(plain.toStdString())) {
        EXPECT_EQ(line.rfind("    ", 0), 0u) << "no paragraph indent: " << line;
        out.push_back(line.size() >= 4 ? line.substr(4) : line);
    }
    return out;
}

// The lines the RTF file of a report carries, from its text file: the statistics report's RTF
// leaves out the title and has its own column headers.
inline std::vector<std::string> expected_rtf_lines(const std::string& text, ReportKind kind) {
    std::vector<std::string> out;
    for (std::string line : filled_lines(text)) {
        if (kind == REPORT_STATS) {
            if (line == "Report of Monitored Statistics") {
                continue;
            }
            if (line.rfind("Hosts Name: ", 0) == 0) {
                line = "Hosts Name:" + std::string(53, ' ') + "Bytes Sent";
            } else if (line.rfind("Source, Destination: ", 0) == 0) {
                line = "Source, Destination:" + std::string(44, ' ') + "Bytes Sent";
            }
        }
        out.push_back(line);
    }
    return out;
}

// A network with named stations (names with the characters RTF escapes), traffic on several
// protocols, and fired alarms: every report has rows.
struct ReportFixture {
    ReportFixture() : engine(), model() {
        auto& p = model.p;
        model.send("00:00:00:00:00:01", "00:00:00:00:00:02", 80, {&p.root, &p.ip, &p.tcp}, 3);
        model.send("00:00:00:00:00:01", "00:00:00:00:00:03", 120, {&p.root, &p.arp});
        model.send("00:00:00:00:00:02", "00:00:00:00:00:01", 64, {&p.root, &p.ip, &p.udp}, 2);
        model.send("00:00:00:00:00:03", "00:00:00:00:00:02", 1500, {&p.root, &p.ip, &p.tcp});
        model.name("00:00:00:00:00:01", "alpha {lab} \\srv");
        model.name("00:00:00:00:00:02", "beta");
        List* list = list_create();
        list_append(
            list, report_testing::make_alarm(ALARM_THRESHOLD, "busy {net} \\ <now>", {315626635}));
        list_append(
            list, report_testing::make_alarm(ALARM_OCCURRENCE, "arp seen", {315626700, 315630000}));
        alarm_install(list);
    }
    struct Engine {
        Engine() {
            alarm_init();
            subsystems_install_alarms();
        }
    } engine;
    report_testing::ReportModel model;
};

} // namespace report_text
