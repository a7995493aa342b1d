// Report writer (one logical document as plain text, RTF, HTML and comma-separated lines) and
// the report threads that write the host, statistics and alarms reports.
#pragma once

#include "core/file.h"
#include "core/product.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

enum ReportFormat : int32_t {
    REPORT_TEXT = 0,
    REPORT_RTF = 1,
    REPORT_HTML = 2,
    REPORT_CSV = 3,
};
enum : int32_t { REPORT_FORMATS = 4, REPORT_PATH_MAX = 1024 };

// Writer operations. Each writes the markup of format around text to file; every line feed goes
// out as a carriage return and a line feed. Texts are written as given (escape outside texts
// with report_escape first). A null file is skipped. These can't fail; write errors show at
// report_close.
void report_begin(std::FILE* file, ReportFormat format);
void report_line(std::FILE* file, std::string_view text, ReportFormat format);
void report_small(std::FILE* file, std::string_view text, ReportFormat format);
void report_bold(std::FILE* file, std::string_view text, ReportFormat format);
void report_italic(std::FILE* file, std::string_view text, ReportFormat format);
void report_underline(std::FILE* file, std::string_view text, ReportFormat format);
void report_link(std::FILE* file, std::string_view url, ReportFormat format);
void report_end(std::FILE* file, ReportFormat format);
// Writes text unchanged apart from the line ends (markup the caller supplies as markup).
void report_raw(std::FILE* file, std::string_view text);

// text made safe for format: HTML gets character references for & < > and ", RTF a backslash
// before \ { and }; plain text and comma-separated lines are unchanged.
std::string report_escape(std::string_view text, ReportFormat format);

// The calendar text of asctime for a local time, "Wed Jan 02 02:03:55 1980\n". Thread-safe.
std::string report_time_text(std::time_t when);

// The time the program started recording: the start-up's time (startup_time), or the time the
// program was loaded when start-up has not run (tests).
std::time_t report_start_time();

// The credit line at the foot of every report.
inline constexpr const char* REPORT_PRODUCT = "Trivalon 1.3";
inline constexpr const char* REPORT_YEAR = "2026";
inline constexpr const char* REPORT_MAKER = "Orvath Software";
inline constexpr const char* REPORT_WEB_ADDRESS = PRODUCT_WEB_ADDRESS;

// The four files of one report. Each is written under a temporary name beside its final one and
// renamed into place when closed, so a reader never sees half a report.
struct ReportOutput {
    std::FILE* files[REPORT_FORMATS]; // the saves' streams (null: not written)
    std::string paths[REPORT_FORMATS];
    AtomicFile saves[REPORT_FORMATS];
    const char* who; // function name for diagnostics
};

// Opens base_path + ".txt", ".rtf", ".html", ".csv". A file that cannot be opened is left null
// and said on standard error. False, with nothing left open, when the text file cannot be
// opened.
bool report_open(ReportOutput* out, const char* base_path, const char* who);
// Commits the files (AtomicFile); a file whose writing failed is removed and said on standard
// error. The number of files written.
int32_t report_close(ReportOutput* out);
// Opens the files at base_path, lets document write into them and closes them: the number of
// files written, 0 when the text file cannot be opened (document is then not called).
template <class Document>
int32_t report_write_files(const char* base_path, const char* who, Document&& document) {
    ReportOutput out;
    if (!report_open(&out, base_path, who)) {
        return 0;
    }
    document(&out);
    return report_close(&out);
}

// Destinations of one document operation: the text file (and with it the comma-separated
// file, which carries the same document), the RTF and the HTML file.
enum : uint32_t { TO_TEXT = 1, TO_RTF = 2, TO_HTML = 4, TO_ALL = 7 };
using ReportOp = void (*)(std::FILE* file, std::string_view text, ReportFormat format);
// Applies op to the chosen files, text escaped for each file's format.
void report_emit(ReportOutput* out, uint32_t to, ReportOp op, std::string_view text);
// The same for report_begin and report_end (all four files).
void report_emit_begin(ReportOutput* out);
void report_emit_end(ReportOutput* out);
// Raw markup to the HTML file.
void report_emit_html(ReportOutput* out, std::string_view markup);
// The credit: raw HTML with the maker linked, a plain line for text and RTF.
void report_emit_credit(ReportOutput* out);
// printf into a std::string.
std::string report_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Calls out of the report threads that the shell installs; null members do nothing.
struct ReportHooks {
    // Makes the hidden viewer of a report about to be written (user-interface thread); the
    // result is handed back to report_written.
    void* (*viewer_create)(const char* title, const char* base_path);
    // From the report thread once its files are closed: files_written of the four exist.
    // Returns when the viewer has loaded the report.
    void (*report_written)(void* viewer, const char* base_path, int32_t files_written);
};
extern ReportHooks report_hooks;

enum ReportKind : int32_t { REPORT_HOST = 0, REPORT_STATS = 1, REPORT_ALARMS = 2 };

// "host", "stats" or "alarms" to its kind; -1 for any other name.
int32_t report_kind_from_name(std::string_view name);
// The base name ("hostrep", "statsrep", "alarmrep") and viewer title of a kind.
const char* report_base_name(ReportKind kind);
const char* report_title(ReportKind kind);

// Starts a report thread for kind and returns at once. Its files go into dir under the kind's
// base name; with a null dir into a new directory of its own inside the private per-run
// directory, so reports never share paths. False, with a line on standard error, when no
// directory could be made.
bool report_start(ReportKind kind, const char* dir);
// Waits for every report thread started so far; the number of those whose text file could
// not be written.
int32_t report_wait_all();
// The headless run's reports: each kind named in kinds ("host", "stats", "alarms") into dir,
// made when missing, in report threads that are waited for. False when one could not be written.
bool report_write_to_dir(const std::vector<std::string>& kinds, const std::string& dir);
// The private per-run directory (mode 0700 under $TMPDIR or /tmp), made on first use and
// removed with what is left in it when the program ends; empty when it cannot be made.
std::string report_private_dir();
// Deletes a report's files (the viewer's close) and its own directory when it has one.
void report_remove_files(const char* base_path);

// Writes one report's files at base_path in the calling thread: the work of a report thread.
// The number of files written (0 when the text file could not be opened).
int32_t host_report_write(const char* base_path);
int32_t stats_report_write(const char* base_path);
int32_t alarm_report_write(const char* base_path);

// The main window's report commands.
void host_report_start();
void stats_report_start();
void alarm_report_start();
