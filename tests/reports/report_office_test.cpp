// The RTF and HTML files as other programs read them: LibreOffice converts each to plain text,
// and xmllint parses the HTML. Skipped when the tools are not installed.
#include "reports/report.h"

#include "report_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace testing_support;

namespace {

// The shell's own lookup decides: "command -v" exits with zero only when it finds the tool.
bool have(const char* tool) {
    int status = 0;
    run_command(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
    return status == 0;
}

// The text LibreOffice reads from file, as UTF-8.
std::string office_text(const std::string& file, const std::string& dir) {
    int status = 0;
    // HOME and the profile both lie under dir, so the conversion neither uses nor changes the
    // user's own LibreOffice settings. After 180 seconds timeout ends a hung conversion with a
    // non-zero status.
    run_command("cd " + dir + " && HOME=" + dir +
                    " timeout 180 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " + dir +
                    "/text " + file + " >/dev/null 2>&1",
                &status);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_EQ(status, 0) << file;
    // The converter keeps the base name and changes the extension: hostrep.rtf becomes
    // text/hostrep.txt. hostrep.html has the same target, so each text must be read before the
    // next conversion.
    std::string name = file.substr(file.rfind('/') + 1);
    return testing_support::read_file(dir + "/text/" + name.substr(0, name.rfind('.')) + ".txt");
}

} // namespace

TEST(report_office, libreoffice_reads_the_rtf_and_html_with_outside_texts_intact) {
    if (!have("soffice")) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    report_testing::ReportModel model;
    auto& p = model.p;
    model.send("00:00:00:00:00:01", "00:00:00:00:00:02", 80, {&p.root, &p.ip, &p.tcp}, 3);
    model.name("00:00:00:00:00:01", "a<b>&\"c\\{d}");
    const std::string dir = make_temp_dir();
    ASSERT_EQ(host_report_write((dir + "/hostrep").c_str()), 4);
    ASSERT_EQ(stats_report_write((dir + "/statsrep").c_str()), 4);

    for (const char* base : {"/hostrep.rtf", "/hostrep.html"}) {
        const std::string text = office_text(dir + base, dir);
        EXPECT_NE(text.find("Report of Monitored Host Statistics"), std::string::npos) << base;
        EXPECT_NE(text.find("hostname: a<b>&\"c\\{d}"), std::string::npos) << base << "\n" << text;
        // The shortened form matches both the cut RTF column and the full HTML cell.
        EXPECT_NE(text.find("Transmission Co"), std::string::npos) << base;
        // Markup left in the plain text would mean that the reader took a control word or an
        // entity for content.
        EXPECT_EQ(text.find("\\par"), std::string::npos) << base;
        EXPECT_EQ(text.find("&amp;"), std::string::npos) << base;
    }
    const std::string stats = office_text(dir + "/statsrep.rtf", dir);
    // Both stations are ranked, although the second one only receives and so has no section in the
    // host report.
    EXPECT_NE(stats.find("Top 2 Hosts are:"), std::string::npos) << stats;
    EXPECT_NE(stats.find("a<b>&\"c\\{d}, 00:00:00:00:00:02"), std::string::npos) << stats;

    if (have("xmllint")) {
        int status = 0;
        // Standard error is merged into the output, so that a complaint from the parser fails the
        // test even if the exit status is zero.
        std::string errors = run_command("xmllint --html --noout " + dir + "/hostrep.html " + dir +
                                             "/statsrep.html 2>&1",
                                         &status);
        EXPECT_EQ(status, 0) << errors;
        EXPECT_EQ(errors, "");
    }
}
