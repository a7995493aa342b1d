// The alarms report: every alarm that fired, with the time of each firing.
#include "reports/alarm_report.h"

#include "alarms/alarm.h"

#include <mutex>

// Copies the fired alarms into plain data while holding the Alarm mutex, then lays that copy out
// as a document once the mutex is free. alarm_report_write joins the two steps: it takes the
// snapshot first and hands it to the document callback, so file writing never holds up code that
// needs the mutex. The copy owns its strings and times, so it stays valid when the alarm list is
// replaced.
AlarmReportData alarm_report_snapshot() {
    AlarmReportData data;
    // The Alarm mutex guards the activations lists and the list itself, which the Alarm
    // Builder's installation replaces.
    std::lock_guard<std::mutex> g(alarm_mutex());
    const List* list = alarm_list();
    if (list == nullptr) {
        return data;
    }
    list_each(list, [&data](void* d) {
        const auto* alarm = static_cast<const Alarm*>(d);
        // An alarm that has not fired may have a null list or an empty one.
        if (alarm->activations == nullptr || alarm->activations->count == 0) {
            return;
        }
        // std::string must not be built from a null pointer, so a null notify becomes empty text.
        AlarmReportEntry entry{.threshold = alarm->kind == ALARM_THRESHOLD,
                               .notify = alarm->notify != nullptr ? alarm->notify : "",
                               .triggers = {}};
        entry.triggers.reserve(static_cast<size_t>(alarm->activations->count));
        list_each(alarm->activations, [&entry](void* v) {
            entry.triggers.push_back(static_cast<const Activation*>(v)->time);
        });
        data.alarms.push_back(std::move(entry));
    });
    return data;
}

void alarm_report_document(ReportOutput* out, const AlarmReportData& data) {
    report_emit_begin(out);
    report_emit_html(out,
                     "<CENTER><H2><B>Monitored Alarms Report</B></H2><HR WIDTH=75%></CENTER><P>");
    report_emit(out, TO_ALL, report_bold, "Monitored Alarms Report");
    report_emit(out, TO_ALL, report_line, "\n");
    for (const AlarmReportEntry& alarm : data.alarms) {
        if (alarm.triggers.empty()) {
            continue;
        }
        report_emit(out, TO_ALL, report_bold,
                    alarm.threshold ? "Alarm Type: Threshold" : "Alarm Type: Occurrence");
        report_emit(out, TO_ALL, report_bold, "Alarm Notify String: " + alarm.notify);
        report_emit(
            out, TO_ALL, report_bold,
            report_format("Alarm was triggered %d times", static_cast<int>(alarm.triggers.size())));
        for (std::time_t when : alarm.triggers) {
            // The time text ends in a line feed and report_line adds another, so plain text shows
            // an empty line after each time.
            report_emit(out, TO_ALL, report_line, report_time_text(when));
        }
        report_emit(out, TO_ALL, report_line, "\n\n");
    }
    report_emit_credit(out);
    report_emit(out, TO_TEXT | TO_RTF, report_line, "\n");
    report_emit_end(out);
}

int32_t alarm_report_write(const char* base_path) {
    const AlarmReportData data = alarm_report_snapshot();
    return report_write_files(base_path, "alarm_report",
                              [&](ReportOutput* out) { alarm_report_document(out, data); });
}
