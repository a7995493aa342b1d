// The headless run's --report files against its own --dump tables of the same run.
#include "support/test_support.h"

#include "report_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using report_testing::crlf_lines;
using namespace testing_support;

namespace {

// RFC 4180 rows of a block of CSV lines.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    // Starts with one open row; a newline closes the current row and opens the next. A last field
    // without a newline after it is not stored, so callers must pass text that ends in one.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character, and the extra step of
            // i skips the second: "a""b" reads as a"b. Commas and newlines inside quotes are plain
            // text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    // The newline at the end of the text has opened a row that got no fields. A blank line in the
    // middle is different: it leaves a row with one empty field.
    if (rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

// Removes the padding on the right of a column. Leading spaces stay, and a column of spaces alone
// gives an empty string.
std::string trim(const std::string& s) {
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// Totals of one link, either read from the dump or summed from the host report's rows, so that the
// two can be compared.
struct Figures {
    uint64_t frames = 0;
    uint64_t bytes = 0;
};

} // namespace

TEST(report_cli, host_and_stats_reports_agree_with_the_dumps_of_the_same_run) {
    const std::string shared = shared_dir();
    if (shared.empty()) {
        GTEST_SKIP() << "no shared captures";
    }
    const std::string dir = make_temp_dir() + "/out";
    int status = 0;
    const std::string out =
        run_command(trivalon_command("--read " + shared +
                                     "/pcaps/lan-12.pcap --no-gui --fast --report host "
                                     "--report stats --report alarms --output " +
                                     dir + " --dump hosts --dump links"),
                    &status);
    ASSERT_EQ(status, 0) << out;

    // The two dump tables, split at the blank line.
    size_t gap = out.find("\n\n");
    ASSERT_NE(gap, std::string::npos) << out;
    // The first newline of the gap stays with the hosts table, because csv_rows needs it to finish
    // the last row.
    auto hosts = csv_rows(out.substr(0, gap + 1));
    auto links = csv_rows(out.substr(gap + 2));
    ASSERT_GT(hosts.size(), 1u);
    ASSERT_GT(links.size(), 1u);
    std::map<std::string, uint64_t> host_bytes;  // label -> bytes sent
    std::map<std::string, std::string> label_of; // address -> label
    // Row 0 is the column header. The reports show a station by its name and fall back to the
    // address, so the same label is built here; the links table gives addresses and goes through
    // label_of.
    for (size_t i = 1; i < hosts.size(); ++i) {
        const std::string label = hosts[i][1].empty() ? hosts[i][0] : hosts[i][1];
        label_of[hosts[i][0]] = label;
        host_bytes[label] = std::stoull(hosts[i][3]);
    }
    std::map<std::pair<std::string, std::string>, Figures> link_figures;
    std::set<std::string> senders;
    for (size_t i = 1; i < links.size(); ++i) {
        // at() throws for an address that the hosts table lacks, so a link with an unknown end
        // fails the test.
        const std::string& src = label_of.at(links[i][0]);
        const std::string& dst = label_of.at(links[i][1]);
        link_figures[{src, dst}] = Figures{std::stoull(links[i][2]), std::stoull(links[i][3])};
        senders.insert(src);
    }

    // Statistics report: each ranked host and link with its dumped byte count, in descending
    // order, as many as the dumps allow (at most 50).
    std::vector<std::string> stats = crlf_lines(testing_support::read_file(dir + "/statsrep.txt"));
    std::string section;
    size_t host_rows = 0, link_rows = 0;
    uint64_t previous = UINT64_MAX;
    for (const std::string& line : stats) {
        if (line.rfind("Top ", 0) == 0) {
            section = line;
            // Each ranking descends on its own, so its first value must not be compared with the
            // last one of the ranking before.
            previous = UINT64_MAX;
            continue;
        }
        // Data rows have the label in columns 0 to 70 and the value from column 72. Shorter lines
        // are titles or blanks, and the "Bytes Sent" header is long enough but holds no number.
        if (line.size() < 73 || line.find("Bytes Sent") != std::string::npos) {
            continue;
        }
        const std::string label = trim(line.substr(0, 71));
        const uint64_t value = std::stoull(line.substr(72));
        EXPECT_LE(value, previous) << line;
        previous = value;
        if (section.find("Hosts") != std::string::npos) {
            ++host_rows;
            EXPECT_EQ(value, host_bytes.at(label)) << line;
        } else if (section.find("Links") != std::string::npos) {
            ++link_rows;
            // A link is printed as "source, destination" and is split at the first ", ", so a
            // source name that itself contains one would be split in the wrong place.
            size_t comma = label.find(", ");
            ASSERT_NE(comma, std::string::npos) << line;
            EXPECT_EQ(value,
                      link_figures.at({label.substr(0, comma), label.substr(comma + 2)}).bytes)
                << line;
        }
    }
    // Without these counts an empty or shortened ranking would pass, since the loop checks only
    // the rows it finds.
    EXPECT_EQ(host_rows, std::min<size_t>(50, host_bytes.size()));
    EXPECT_EQ(link_rows, std::min<size_t>(50, link_figures.size()));

    // Host report: one section per sending station; its protocol rows add up to each link's
    // dumped figures.
    std::vector<std::string> host = crlf_lines(testing_support::read_file(dir + "/hostrep.txt"));
    std::set<std::string> sections;
    std::map<std::pair<std::string, std::string>, Figures> row_sums;
    std::string station, last_text;
    for (const std::string& line : host) {
        // This test must come first: the column header is also 73 characters long and would
        // otherwise reach stoull as a data row. The heading is the last non-blank line, which
        // covers both the bare address and "hostname: " with a blank line after it; 10 is the
        // length of that prefix.
        if (line.rfind("Traffic to:", 0) == 0) {
            station = last_text.rfind("hostname: ", 0) == 0 ? last_text.substr(10) : last_text;
            sections.insert(station);
        } else if (!station.empty() && line.size() == 35 + 1 + 15 + 1 + 10 + 1 + 10) {
            Figures& sum = row_sums[{station, trim(line.substr(0, 35))}];
            // The packet count starts at 35 + 1 + 15 + 1 = 52 and the byte count at 52 + 10 + 1 =
            // 63. A link has one row for each leaf protocol, hence the sums.
            sum.frames += std::stoull(line.substr(52, 10));
            sum.bytes += std::stoull(line.substr(63, 10));
        }
        if (!line.empty()) {
            last_text = line;
        }
    }
    EXPECT_EQ(sections, senders);
    size_t checked = 0;
    for (const auto& [key, figures] : link_figures) {
        // Rows carry at most 35 characters of the peer's name, so a longer label from the dump
        // would find no entry here.
        auto it = row_sums.find(key);
        if (it == row_sums.end()) {
            continue;
        }
        ++checked;
        EXPECT_EQ(it->second.frames, figures.frames) << key.first << " -> " << key.second;
        EXPECT_EQ(it->second.bytes, figures.bytes) << key.first << " -> " << key.second;
    }
    // Rows must be missing for the whole run or for no link: one match makes the test require a
    // match for all of them.
    if (checked == 0) {
        std::cout << "note: no protocol rows (no protocol tree in this run)\n";
    } else {
        EXPECT_EQ(checked, link_figures.size());
    }

    EXPECT_EQ(
        testing_support::read_file(dir + "/alarmrep.txt").rfind("Monitored Alarms Report\r\n", 0),
        0u);

    // The other formats are whole documents.
    for (const char* base : {"/hostrep", "/statsrep", "/alarmrep"}) {
        const std::string html = testing_support::read_file(dir + base + ".html");
        EXPECT_EQ(html.rfind("<HTML><BODY>", 0), 0u);
        EXPECT_EQ(html.substr(html.size() - 14), "</BODY></HTML>");
        const std::string rtf = testing_support::read_file(dir + base + ".rtf");
        EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi ", 0), 0u);
        EXPECT_EQ(rtf.back(), '}');
        EXPECT_FALSE(testing_support::read_file(dir + base + ".csv").empty());
    }
}

TEST(report_cli, the_alarms_report_counts_each_firing_the_run_printed) {
    const std::string shared = shared_dir();
    if (shared.empty()) {
        GTEST_SKIP() << "no shared captures";
    }
    const std::string run = stage_run_files(make_temp_dir());
    {
        // The inner block closes the stream, so the alarm definitions are on disk before the
        // program starts.
        std::ofstream alarms(run + "/alarm.adl", std::ios::binary);
        // The first text holds characters special to HTML and RTF. The third alarm has a limit
        // this capture is expected not to reach, and so stands for one that does not fire.
        alarms << "Threshold network high 1 pkts \"Busy <net> & {x}\" ON \n"
                  "Occurrence protocol ARP \"ARP seen\" ON \n"
                  "Threshold network high 100000 pkts \"never\" ON \n";
    }
    int status = 0;
    const std::string out = run_command("cd " + run + " && " + binary_path() + " --settings " +
                                            run + "/settings.ini --read " + shared +
                                            "/pcaps/lan-12.pcap --no-gui --fast --report alarms "
                                            "--report stats --output " +
                                            run + "/out",
                                        &status);
    ASSERT_EQ(status, 0) << out;
    std::map<std::string, int> printed; // notify -> firings printed on standard output
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The notify string follows the first tab. Without a tab, find() gives npos, and npos + 1
        // wraps to 0, so the whole line counts as a string; other output on this stream would
        // therefore make the report check fail.
        printed[line.substr(line.find('\t') + 1)]++;
    }
    // Guards the loop below, which would check nothing if no alarm had been printed.
    ASSERT_GT(printed["Busy <net> & {x}"], 0) << out;

    const std::string text = testing_support::read_file(run + "/out/alarmrep.txt");
    for (const auto& [notify, count] : printed) {
        // The wording is "times" even for a count of 1.
        const std::string block = "Alarm Notify String: " + notify + "\r\nAlarm was triggered " +
                                  std::to_string(count) + " times\r\n";
        EXPECT_NE(text.find(block), std::string::npos) << block << "\n" << text;
    }
    EXPECT_EQ(text.find("never"), std::string::npos);
    EXPECT_NE(
        testing_support::read_file(run + "/out/alarmrep.html").find("Busy &lt;net&gt; &amp; {x}"),
        std::string::npos);
    // RTF escapes the braces and leaves < and & alone, the reverse of HTML.
    EXPECT_NE(testing_support::read_file(run + "/out/alarmrep.rtf").find("Busy <net> & \\{x\\}"),
              std::string::npos);
    const std::string stats = testing_support::read_file(run + "/out/statsrep.txt");
    // Only the two alarms that fired are ranked: an alarm enters the ranking at its first firing.
    EXPECT_NE(stats.find("Top 2 Alarms are: "), std::string::npos) << stats;
    EXPECT_EQ(stats.find("never"), std::string::npos) << stats;
}
