// Report output into memory for the report tests.
#pragma once

#include "reports/report.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace report_testing {

// What fn writes to a memory file.
inline std::string capture(const std::function<void(std::FILE*)>& fn) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    fn(f);
    std::fclose(f);
    std::string out(data, size);
    std::free(data);
    return out;
}

// A ReportOutput whose four files are memory files; text(i) after finish().
class MemoryOutput {
public:
    MemoryOutput() {
        out.who = "test";
        for (int i = 0; i < REPORT_FORMATS; ++i) {
            out.files[i] = open_memstream(&data_[i], &size_[i]);
        }
    }
    ~MemoryOutput() {
        finish();
        for (char* d : data_) {
            std::free(d);
        }
    }
    // Leaves out one format, as when its file could not be opened.
    void drop(ReportFormat format) {
        std::fclose(out.files[format]);
        out.files[format] = nullptr;
        dropped_[format] = true;
    }
    void finish() {
        for (int i = 0; i < REPORT_FORMATS; ++i) {
            if (out.files[i] != nullptr) {
                std::fclose(out.files[i]);
                out.files[i] = nullptr;
            }
        }
    }
    std::string text(ReportFormat format) {
        finish();
        return dropped_[format] ? std::string() : std::string(data_[format], size_[format]);
    }
    ReportOutput out{};

private:
    char* data_[REPORT_FORMATS] = {};
    size_t size_[REPORT_FORMATS] = {};
    bool dropped_[REPORT_FORMATS] = {};
};

// The lines of a file whose line ends are CRLF; a bare line feed or carriage return fails the
// test. The text after the last line end, if any, is the last element.
inline std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines.push_back(line);
            line.clear();
            ++i;
        } else {
            EXPECT_NE(text[i], '\n') << "bare line feed at " << i;
            EXPECT_NE(text[i], '\r') << "bare carriage return at " << i;
            line += text[i];
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace report_testing
