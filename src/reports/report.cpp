// Report writer: the markup of each format around single-line texts, the four output files of a
// report, and the report threads with their private directory.
#include "reports/report.h"

#include "core/csv.h"
#include "core/timer.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Turns one logical document into four files and runs reports on threads. A caller opens a
// ReportOutput, sends text through report_emit, which escapes it for each format and passes it to
// a writer operation, then closes it to move the files into place. report_start picks a folder,
// asks for a viewer and starts a worker that writes the report, counts a failure, calls the hook
// and marks itself done. Workers sit in a locked list that report_start prunes and report_wait_all
// empties; the private directory has its own lock. Hooks must be set before reports start, as the
// threads read them unlocked.
ReportHooks report_hooks{};

namespace {

// The outermost brace stays open here; report_end writes the one that closes it. Font f3, defined
// here, is the one the line operations select.
constexpr const char* RTF_HEADER =
    "{\\rtf1\\ansi \\deff4\\deflang1033{\\fonttbl{\\f3\\fcourier\\fcharset0\\fprq0 Courier;}}"
    "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;"
    "\\red0\\green255\\blue0;\\red255\\green0\\blue255;\\red255\\green0\\blue0; }";

// Indexed by ReportFormat, so the order must follow that enum.
constexpr const char* EXTENSIONS[REPORT_FORMATS] = {".txt", ".rtf", ".html", ".csv"};

// Text-mode output: each line feed is stored as a carriage return and a line feed.
void put(std::FILE* file, std::string_view text) {
    // For "a\nb" this writes "a", then the two-byte line end, then "b" as the tail. Text ending in
    // a line feed leaves an empty tail, which writes nothing.
    size_t start = 0;
    for (;;) {
        size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            std::fwrite(text.data() + start, 1, text.size() - start, file);
            return;
        }
        std::fwrite(text.data() + start, 1, lf - start, file);
        std::fwrite("\r\n", 1, 2, file);
        start = lf + 1;
    }
}

// The comma-separated form of every line operation.
void put_csv(std::FILE* file, std::string_view text) {
    // A lone line feed is only spacing in the other formats, so it produces no record here.
    if (text == "\n") {
        return;
    }
    std::string field = csv_field(text);
    // Quotes are added only when csv_field returned the text without them, so a field is never
    // wrapped twice. Plain abc ends up as "abc" followed by a comma and the line end.
    if (field.empty() || field.front() != '"') {
        field = "\"" + field + "\"";
    }
    field += ",\n";
    put(file, field);
}

// One paragraph in RTF, the text in HTML with the given tags, the text and a line feed in plain
// text.
void line_op(std::FILE* file, std::string_view text, ReportFormat format, const char* rtf_group,
             const char* html_open, const char* html_close) {
    if (file == nullptr) {
        return;
    }
    switch (format) {
    case REPORT_TEXT:
        put(file, text);
        put(file, "\n");
        break;
    case REPORT_RTF:
        // rtf_group must open exactly one brace, because the closing one is written after the
        // text. An unbalanced group would upset the nesting of the whole document.
        put(file, "\\par     ");
        put(file, rtf_group);
        put(file, text);
        put(file, "  }");
        break;
    case REPORT_HTML:
        put(file, html_open);
        put(file, text);
        put(file, html_close);
        put(file, "<BR>");
        break;
    case REPORT_CSV:
        put_csv(file, text);
        break;
    }
}

} // namespace

void report_begin(std::FILE* file, ReportFormat format) {
    if (file == nullptr) {
        return;
    }
    if (format == REPORT_RTF) {
        put(file, RTF_HEADER);
    } else if (format == REPORT_HTML) {
        put(file, "<HTML>");
        put(file, "<BODY>");
    }
}

void report_line(std::FILE* file, std::string_view text, ReportFormat format) {
    line_op(file, text, format, "{\\plain\\f3\\fs12 ", "", "");
}

// Differs from report_line only in RTF, where the font size is smaller; the other formats give the
// same result for both.
void report_small(std::FILE* file, std::string_view text, ReportFormat format) {
    line_op(file, text, format, "{\\f3\\fs10 ", "", "");
}

void report_bold(std::FILE* file, std::string_view text, ReportFormat format) {
    line_op(file, text, format, "{\\f3\\fs12\\b ", "<B>", "</B>");
}

void report_italic(std::FILE* file, std::string_view text, ReportFormat format) {
    line_op(file, text, format, "{\\i ", "<I>", "</I>");
}

// Only RTF shows the underline; HTML receives the text without tags.
void report_underline(std::FILE* file, std::string_view text, ReportFormat format) {
    line_op(file, text, format, "{\\ul ", "", "");
}

// The address is written twice, as the target and as the visible text. Unlike the line operations,
// no line break follows.
void report_link(std::FILE* file, std::string_view url, ReportFormat format) {
    if (file == nullptr || format != REPORT_HTML) {
        return;
    }
    put(file, "<A HREF=\"");
    put(file, url);
    put(file, "\">");
    put(file, url);
    put(file, "</A>");
}

void report_end(std::FILE* file, ReportFormat format) {
    if (file == nullptr) {
        return;
    }
    if (format == REPORT_RTF) {
        put(file, "}");
    } else if (format == REPORT_HTML) {
        put(file, "</BODY>");
        put(file, "</HTML>");
    }
}

void report_raw(std::FILE* file, std::string_view text) {
    if (file != nullptr) {
        put(file, text);
    }
}

// Works on one input character at a time and never rescans its output, so the ampersand that
// starts a replacement is not escaped again.
std::string report_escape(std::string_view text, ReportFormat format) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (format == REPORT_HTML) {
            switch (c) {
            case '&':
                out += "&amp;";
                // continue skips the shared append below, since the replacement already stands for
                // the character.
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '"':
                out += "&quot;";
                continue;
            default:
                break;
            }
        } else if (format == REPORT_RTF && (c == '\\' || c == '{' || c == '}')) {
            // Only the backslash is added here; the character itself follows through the shared
            // append, so { becomes \{.
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string report_time_text(std::time_t when) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    // localtime_r fills the caller's own tm, which lets several report threads format times at
    // once. On failure the placeholder keeps the usual shape and its final line feed.
    if (localtime_r(&when, &tm) == nullptr) {
        return "??? ??? ?? ??:??:?? ????\n";
    }
    // tm_year counts from 1900, so 80 prints as 1980.
    return report_format("%s %s %02d %02d:%02d:%02d %d\n", days[tm.tm_wday % 7],
                         months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                         tm.tm_year + 1900);
}

namespace {
// Set during static initialisation, before main runs.
const std::time_t load_time = std::time(nullptr);
}

std::time_t report_start_time() {
    const int64_t started = startup_time.load();
    return started != 0 ? static_cast<std::time_t>(started) : load_time;
}

std::string report_format(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length without the terminator even when it cuts the text. A
    // result of 511 therefore fits the buffer, while 512 needs the second pass.
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        return {};
    }
    if (static_cast<size_t>(n) < sizeof small) {
        return std::string(small, static_cast<size_t>(n));
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first pass used up args, so it must be started again before the second.
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    // Drops the extra byte that was reserved for the terminator.
    big.resize(static_cast<size_t>(n));
    return big;
}

// ---- output files ----

bool report_open(ReportOutput* out, const char* base_path, const char* who) {
    out->who = who;
    for (int32_t i = 0; i < REPORT_FORMATS; ++i) {
        out->files[i] = nullptr;
        out->paths[i] = std::string(base_path) + EXTENSIONS[i];
        if (!out->saves[i].open(out->paths[i])) {
            const char* reason = out->saves[i].error().c_str();
            // The text file has index 0, so this return comes before any other file is opened. A
            // failure of a later format only leaves its stream null, and the writers skip it.
            if (i == REPORT_TEXT) {
                std::fprintf(stderr, "%s: ERROR - cannot open %s: %s\n", who, out->paths[i].c_str(),
                             reason);
                return false;
            }
            std::fprintf(stderr, "%s: Warning - cannot open %s: %s\n", who, out->paths[i].c_str(),
                         reason);
            continue;
        }
        out->files[i] = out->saves[i].stream();
    }
    return true;
}

int32_t report_close(ReportOutput* out) {
    int32_t written = 0;
    for (int32_t i = 0; i < REPORT_FORMATS; ++i) {
        if (out->files[i] == nullptr) {
            continue;
        }
        // Cleared before the commit, so out no longer offers a stream whose save is finishing, and
        // a second report_close would skip the slot.
        out->files[i] = nullptr;
        if (!out->saves[i].commit()) {
            std::fprintf(stderr, "%s: Warning - cannot write %s: %s\n", out->who,
                         out->paths[i].c_str(), out->saves[i].error().c_str());
            // One failed commit does not stop the rest; it is just not counted.
            continue;
        }
        ++written;
    }
    return written;
}

void report_emit(ReportOutput* out, uint32_t to, ReportOp op, std::string_view text) {
    for (int32_t i = 0; i < REPORT_FORMATS; ++i) {
        const auto format = static_cast<ReportFormat>(i);
        // The comma-separated file has no bit of its own and follows TO_TEXT. With TO_TEXT |
        // TO_RTF, which is 3, the text, CSV and RTF files are written and HTML is skipped.
        const uint32_t bit = (format == REPORT_TEXT || format == REPORT_CSV) ? TO_TEXT
                             : format == REPORT_RTF                          ? TO_RTF
                                                                             : TO_HTML;
        if ((to & bit) != 0 && out->files[i] != nullptr) {
            // The escaped string is a temporary that lives until op returns, so op must not keep
            // the view.
            op(out->files[i], report_escape(text, format), format);
        }
    }
}

void report_emit_begin(ReportOutput* out) {
    for (int32_t i = 0; i < REPORT_FORMATS; ++i) {
        report_begin(out->files[i], static_cast<ReportFormat>(i));
    }
}

void report_emit_end(ReportOutput* out) {
    for (int32_t i = 0; i < REPORT_FORMATS; ++i) {
        report_end(out->files[i], static_cast<ReportFormat>(i));
    }
}

// Nothing is escaped here, so values placed inside the markup must go through report_escape first.
void report_emit_html(ReportOutput* out, std::string_view markup) {
    report_raw(out->files[REPORT_HTML], markup);
}

void report_emit_credit(ReportOutput* out) {
    report_emit_html(out, "<HR WIDTH=75%>");
    report_emit_html(out,
                     report_format("<SMALL>Produced by %s, %s, <A HREF=\"%s\">%s</A></SMALL>",
                                   REPORT_PRODUCT, REPORT_YEAR, REPORT_WEB_ADDRESS, REPORT_MAKER));
    report_emit(out, TO_TEXT | TO_RTF, report_line,
                report_format("Produced by %s, %s, %s", REPORT_PRODUCT, REPORT_YEAR, REPORT_MAKER));
}

// ---- kinds, directories and threads ----

int32_t report_kind_from_name(std::string_view name) {
    if (name == "host") {
        return REPORT_HOST;
    }
    if (name == "stats") {
        return REPORT_STATS;
    }
    if (name == "alarms") {
        return REPORT_ALARMS;
    }
    // Lies outside ReportKind, so callers must test for it before casting.
    return -1;
}

const char* report_base_name(ReportKind kind) {
    switch (kind) {
    case REPORT_HOST:
        return "hostrep";
    case REPORT_STATS:
        return "statsrep";
    case REPORT_ALARMS:
        return "alarmrep";
    }
    return "report";
}

const char* report_title(ReportKind kind) {
    switch (kind) {
    case REPORT_HOST:
        return "Host Report";
    case REPORT_STATS:
        return "Statistics Report";
    case REPORT_ALARMS:
        return "Alarms Report";
    }
    return "Report";
}

namespace {

// Guards private_dir and the one-time registration of its removal.
std::mutex dir_lock;
std::string private_dir;

void remove_private_dir() {
    std::lock_guard<std::mutex> g(dir_lock);
    if (!private_dir.empty()) {
        // The error_code overload reports failure without throwing, which matters because this
        // runs while the program exits.
        std::error_code ignored;
        std::filesystem::remove_all(private_dir, ignored);
        private_dir.clear();
    }
}

// Held by pointer in the list, so its address stays fixed while the thread uses it.
struct ReportWorker {
    std::thread thread;
    std::atomic<bool> done{false};
};

// Report threads not yet joined. Never destroyed: a thread still writing when the program ends
// must not take the process down with it (a joinable std::thread terminates when destroyed).
struct Workers {
    // Guards the list only; done is atomic because the worker sets it without this lock.
    std::mutex lock;
    std::list<std::unique_ptr<ReportWorker>> list;
};
Workers& workers() {
    static auto* w = new Workers;
    return *w;
}
// Failures since the last report_wait_all, which resets the count.
std::atomic<int32_t> failed_reports{0};

int32_t report_write(ReportKind kind, const char* base_path) {
    switch (kind) {
    case REPORT_HOST:
        return host_report_write(base_path);
    case REPORT_STATS:
        return stats_report_write(base_path);
    case REPORT_ALARMS:
        return alarm_report_write(base_path);
    }
    return 0;
}

void report_thread(ReportWorker* worker, ReportKind kind, std::string base_path, void* viewer) {
    int32_t written = report_write(kind, base_path.c_str());
    // Only a report with no file at all counts as failed. One that lost just its RTF file returns
    // 3 and passes.
    if (written == 0) {
        failed_reports.fetch_add(1);
    }
    if (report_hooks.report_written) {
        report_hooks.report_written(viewer, base_path.c_str(), written);
    }
    // Must stay the last step: report_start joins a done worker while holding the list lock, and
    // an earlier mark would make it wait for the hook.
    worker->done.store(true);
}

} // namespace

std::string report_private_dir() {
    std::lock_guard<std::mutex> g(dir_lock);
    if (private_dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/trivalon-XXXXXX";
        // mkdtemp creates the directory and replaces the six X characters in place, so templ then
        // holds the real path.
        if (mkdtemp(templ.data()) == nullptr) {
            std::fprintf(stderr, "report: Warning - cannot make a directory in %s: %s\n",
                         tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", std::strerror(errno));
            // private_dir stays empty, so the next call tries again.
            return {};
        }
        private_dir = templ;
        static bool registered = false;
        if (!registered) {
            registered = true;
            std::atexit(remove_private_dir);
        }
    }
    return private_dir;
}

void report_remove_files(const char* base_path) {
    for (const char* ext : EXTENSIONS) {
        ::unlink((std::string(base_path) + ext).c_str());
    }
    std::filesystem::path dir = std::filesystem::path(base_path).parent_path();
    std::string own;
    {
        // Copies the path under the lock so that the file system work below runs without it.
        std::lock_guard<std::mutex> g(dir_lock);
        own = private_dir;
    }
    // Only a direct child of the private directory is removed. For base DIR/hostrep-abc/hostrep,
    // with DIR the private directory, that is DIR/hostrep-abc; a folder elsewhere stays. rmdir
    // also refuses a directory that still holds files.
    if (!own.empty() && dir.parent_path() == std::filesystem::path(own)) {
        ::rmdir(dir.c_str());
    }
}

bool report_start(ReportKind kind, const char* dir) {
    std::string folder;
    if (dir != nullptr) {
        folder = dir;
    } else {
        std::string own = report_private_dir();
        if (own.empty()) {
            return false;
        }
        // The unique suffix keeps two reports of the same kind apart, although their base names
        // are equal.
        std::string templ = own + "/" + report_base_name(kind) + "-XXXXXX";
        if (mkdtemp(templ.data()) == nullptr) {
            std::fprintf(stderr, "report: Warning - cannot make a directory in %s: %s\n",
                         own.c_str(), std::strerror(errno));
            return false;
        }
        folder = templ;
    }
    std::string base = folder + "/" + report_base_name(kind);
    // size() leaves out the terminator, so the longest base accepted is 1023 characters.
    if (base.size() >= REPORT_PATH_MAX) {
        std::fprintf(stderr, "report: Warning - report path too long: %s\n", base.c_str());
        return false;
    }
    // Runs in the calling thread and before the worker starts, because the worker needs the viewer
    // for its final hook call.
    void* viewer = report_hooks.viewer_create
                       ? report_hooks.viewer_create(report_title(kind), base.c_str())
                       : nullptr;

    Workers& w = workers();
    std::lock_guard<std::mutex> g(w.lock);
    // Joins and frees workers that have finished, which would otherwise pile up until
    // report_wait_all. Running ones are passed over, so the caller does not wait for a report in
    // progress.
    for (auto it = w.list.begin(); it != w.list.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = w.list.erase(it);
        } else {
            ++it;
        }
    }
    auto worker = std::make_unique<ReportWorker>();
    // The raw pointer stays valid because the list keeps the worker until its thread has been
    // joined. The thread gets its own copy of base.
    worker->thread = std::thread(report_thread, worker.get(), kind, base, viewer);
    w.list.push_back(std::move(worker));
    return true;
}

int32_t report_wait_all() {
    for (;;) {
        std::list<std::unique_ptr<ReportWorker>> taken;
        {
            std::lock_guard<std::mutex> g(workers().lock);
            // Takes the whole list and joins outside the lock, so report_start is not blocked
            // meanwhile. The loop repeats to catch workers added during the joins.
            taken.swap(workers().list);
        }
        if (taken.empty()) {
            break;
        }
        for (auto& w : taken) {
            w->thread.join();
        }
    }
    // Reads and clears in one step, so the next batch starts from zero.
    return failed_reports.exchange(0);
}

bool report_write_to_dir(const std::vector<std::string>& kinds, const std::string& dir) {
    if (kinds.empty()) {
        return true;
    }
    std::error_code error;
    // A directory that already exists is not an error.
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "report: ERROR - cannot make %s: %s\n", dir.c_str(),
                     error.message().c_str());
        return false;
    }
    bool ok = true;
    for (const std::string& name : kinds) {
        int32_t kind = report_kind_from_name(name);
        // ok is tested last, so an earlier failure does not keep later kinds from starting. An
        // unknown name starts nothing and makes the result false.
        ok = kind >= 0 && report_start(static_cast<ReportKind>(kind), dir.c_str()) && ok;
    }
    // The wait comes first in the expression, so the threads are joined even when ok is already
    // false.
    return report_wait_all() == 0 && ok;
}

// The result is dropped, so a failed start shows only on standard error.
void host_report_start() {
    report_start(REPORT_HOST, nullptr);
}
void stats_report_start() {
    report_start(REPORT_STATS, nullptr);
}
void alarm_report_start() {
    report_start(REPORT_ALARMS, nullptr);
}
