// Report viewer: reports from the main window's menu, the viewer's menu and toolbar, Save As,
// Print to PDF, Find, and the files going with the viewer.
#include "gui_support.h"
#include "report_text.h"
#include "viewer_fixture.h"

#include "gui/find_dialog.h"
#include "gui/report_viewer.h"
#include "gui/wnd.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

using gui_testing::boxes;
using report_viewer_testing::exists;
using report_viewer_testing::Fixture;
using report_viewer_testing::text_of;
using testing_support::make_temp_dir;
using testing_support::read_file;

namespace {

// A viewer of a report of our own: base.rtf holds rtf, the other files their ending's name.
std::unique_ptr<ReportViewer> own_report(const std::string& rtf, std::string* base_out = nullptr) {
    const std::string base = make_temp_dir() + "/report";
    // Each file holds its own ending as its text, so a saved copy tells which of them it was made
    // from.
    for (const char* ext : {".txt", ".csv", ".html"}) {
        std::FILE* f = std::fopen((base + ext).c_str(), "w");
        std::fputs(ext, f);
        std::fclose(f);
    }
    std::FILE* f = std::fopen((base + ".rtf").c_str(), "w");
    std::fputs(rtf.c_str(), f);
    std::fclose(f);
    auto v = std::make_unique<ReportViewer>("Test Report", QString::fromStdString(base));
    // The unique_ptr owns the viewer, so closing must not delete it too.
    v->setAttribute(Qt::WA_DeleteOnClose, false);
    v->loadReport(QString::fromStdString(base));
    if (base_out != nullptr) {
        *base_out = base;
    }
    return v;
}

// Paragraphs "line 1" … "line n" in 12-point text.
std::string numbered_lines(int n) {
    // \fs counts half points, so 24 is 12-point text; the blank after it ends the control word and
    // is not printed.
    std::string rtf = "{\\rtf1\\fs24 ";
    for (int i = 1; i <= n; ++i) {
        rtf += "line " + std::to_string(i) + "\\par ";
    }
    return rtf + "}";
}

// Page 0 means the whole document. Another number becomes both first and last page, so 2 gives "-f
// 2 -l 2". The "-" sends the text to standard output, and -layout keeps the columns apart by
// blanks.
std::string pdf_text(const std::string& pdf, int page = 0) {
    int status = -1;
    const std::string range =
        page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    std::string out = testing_support::run_command(
        "pdftotext -layout" + range + " '" + pdf + "' - 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << "pdftotext " << pdf;
    return out;
}

int pdf_pages(const std::string& pdf) {
    int status = -1;
    const std::string info =
        testing_support::run_command("pdfinfo '" + pdf + "' 2>/dev/null", &status);
    const size_t at = info.find("Pages:");
    // Skips the 6 characters of "Pages:" and lets atoi() pass over the blanks that follow. The
    // result is -1 when the tool printed no page count, which no comparison with a real count can
    // match.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The box of the first word of a PDF in points from the page's top left.
bool first_word_box(const std::string& pdf, double* x, double* y) {
    int status = -1;
    const std::string html =
        testing_support::run_command("pdftotext -bbox '" + pdf + "' - 2>/dev/null", &status);
    // The offsets 12 and 6 used below are the lengths of these two search texts, so strtod()
    // starts on the first digit and stops at the closing quote. Without a word the function
    // returns false and leaves x and y alone.
    const size_t word = html.find("<word xMin=\"");
    const size_t y_at = html.find("yMin=\"", word);
    if (word == std::string::npos || y_at == std::string::npos) {
        return false;
    }
    *x = std::strtod(html.c_str() + word + 12, nullptr);
    *y = std::strtod(html.c_str() + y_at + 6, nullptr);
    return true;
}

// Writes to a file, so no installed printer is needed. The page is Letter unless a test sets
// another size before printTo(), which is also the time to set copies and ranges.
std::unique_ptr<QPrinter> pdf_printer(const std::string& path) {
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(QString::fromStdString(path));
    p->setPageSize(QPageSize(QPageSize::Letter));
    return p;
}

} // namespace

TEST(report_viewer, each_report_command_opens_a_viewer_with_the_reports_text) {
    Fixture t;
    struct Case {
        int command;
        ReportKind kind;
        const char* title;
    };
    for (const Case& c : {Case{CMD_HOST_REPORT, REPORT_HOST, "Host Report"},
                          Case{CMD_STATS_REPORT, REPORT_STATS, "Statistics Report"},
                          Case{CMD_ALARMS_REPORT, REPORT_ALARMS, "Alarms Report"}}) {
        EXPECT_TRUE(t.window->action(c.command)->isEnabled()) << c.title;
        ReportViewer* v = t.open(c.command);
        ASSERT_NE(v, nullptr) << c.title;
        EXPECT_EQ(v->windowTitle(), c.title);
        EXPECT_EQ(v->objectName(), "report class");
        EXPECT_TRUE(v->textEdit()->isReadOnly());
        EXPECT_FALSE(v->textEdit()->document()->isModified());
        const std::string base = v->basePath().toStdString();
        // Cuts the directory off at the last slash, because just the file name is fixed for each
        // kind of report.
        EXPECT_EQ(base.substr(base.rfind('/') + 1), report_base_name(c.kind));
        // The text file serves as the reference: the indent is taken off the RTF lines, and the
        // text lines are adjusted for what the statistics report words differently in RTF.
        EXPECT_EQ(report_text::rtf_lines(v->textEdit()->toPlainText()),
                  report_text::expected_rtf_lines(read_file(base + ".txt"), c.kind))
            << c.title;
    }
    // All three viewers are still open, and the host report, opened first, is at the front of the
    // list.
    const std::string host = text_of(report_viewers().front());
    EXPECT_NE(host.find("hostname: alpha {lab} \\srv"), std::string::npos) << host;
    // The 3 and 240 match the three sends of 80 bytes to beta in ReportFixture; the protocol name
    // is cut to 15 characters. The blanks are part of the expectation, so a changed column width
    // fails here.
    EXPECT_NE(
        host.find("beta                                Transmission Co          3        240"),
        std::string::npos)
        << host;
    EXPECT_TRUE(boxes().empty());
}

TEST(report_viewer, a_report_without_its_rtf_file_shows_an_empty_text) {
    gui_testing::fresh();
    std::string base;
    auto v = own_report("{\\rtf1 first}", &base);
    EXPECT_EQ(text_of(v.get()), "first");
    std::remove((base + ".rtf").c_str());
    // Hidden first, so that being visible afterwards can be put down to the event alone.
    v->hide();
    ReportLoadedEvent loaded(QString::fromStdString(base));
    QCoreApplication::sendEvent(v.get(), &loaded);
    EXPECT_TRUE(v->isVisible());
    // The earlier "first" has to go as well: a failed load must not leave the previous report on
    // show.
    EXPECT_EQ(text_of(v.get()), "");
    EXPECT_TRUE(boxes().empty());
}

TEST(report_viewer, menu_and_toolbar_carry_the_commands) {
    gui_testing::fresh();
    auto v = own_report("{\\rtf1 text}");
    std::vector<std::string> menus;
    for (QAction* top : v->menuBar()->actions()) {
        std::string line = top->text().toStdString() + ":";
        for (QAction* a : top->menu()->actions()) {
            // The action's data holds the command number, the same kind of value the tests pass to
            // command(), so text and number are checked as a pair.
            line += " " + a->text().toStdString() + "=" + std::to_string(a->data().toInt());
        }
        menus.push_back(line);
    }
    EXPECT_EQ(menus,
              (std::vector<std::string>{"&File: &SaveAs=10001 &Print=10000 &Close=10005",
                                        "&Edit: &Select All=10003 C&opy=10002 &Find=10004"}));
    EXPECT_EQ(v->menuBar()->objectName(), "REPORT");

    std::vector<std::string> tools;
    for (QAction* a : v->toolBar()->actions()) {
        // Separators become "-", which lets one comparison cover the buttons, their order and the
        // gap before the last one.
        tools.push_back(a->isSeparator() ? "-" : a->toolTip().toStdString());
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->toolTip().toStdString();
            EXPECT_TRUE(a->isEnabled());
        }
    }
    EXPECT_EQ(tools,
              (std::vector<std::string>{"Save As", "Print", "Copy", "Find", "-", "Close Window"}));

    v->command(VIEWER_SELECT_ALL);
    EXPECT_EQ(v->textEdit()->textCursor().selectedText(), "text");
}

TEST(report_viewer, save_as_copies_the_file_of_each_type_and_never_replaces_one) {
    gui_testing::fresh();
    std::string base;
    auto v = own_report("{\\rtf1 text}", &base);
    const std::string dir = make_temp_dir();
    struct Case {
        ReportSaveType type;
        const char* ext;
    };
    for (const Case& c : {Case{SAVE_TEXT, ".txt"}, Case{SAVE_CSV, ".csv"}, Case{SAVE_RTF, ".rtf"},
                          Case{SAVE_HTML, ".html"}}) {
        const std::string target = dir + "/copy" + c.ext;
        EXPECT_TRUE(v->saveTo(QString::fromStdString(target), c.type)) << c.ext;
        EXPECT_EQ(read_file(target), read_file(base + c.ext)) << c.ext;
    }
    EXPECT_TRUE(boxes().empty());

    // An existing file stays as it was, and the user is told.
    const std::string existing = dir + "/copy.txt";
    // Asks for HTML on purpose: had the file been replaced, it would now read ".html" instead of
    // ".txt".
    EXPECT_FALSE(v->saveTo(QString::fromStdString(existing), SAVE_HTML));
    EXPECT_EQ(read_file(existing), ".txt");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Orvath Software");
    EXPECT_EQ(boxes()[0].icon, MESSAGE_WARNING);
    EXPECT_NE(boxes()[0].text.find(existing + " already exists"), std::string::npos);

    // A folder that does not exist: said, nothing made.
    boxes().clear();
    EXPECT_FALSE(v->saveTo(QString::fromStdString(dir + "/missing/copy.txt"), SAVE_TEXT));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].text.find("Could not save the report as " + dir + "/missing/copy.txt"),
              std::string::npos)
        << boxes()[0].text;
    // The filters stand in the same order as the types in the cases above: text, CSV, RTF, HTML.
    EXPECT_EQ(report_save_filters(),
              (QStringList{"Text files (*)", "Comma Separated Data (*.csv *.dat)",
                           "Rich text files (*.rtf)", "HTML files (*.html)"}));
}

TEST(report_viewer, the_save_dialog_saves_the_chosen_type_under_its_ending) {
    gui_testing::fresh();
    std::string base;
    auto v = own_report("{\\rtf1 text}", &base);
    const std::string dir = make_temp_dir();
    bool saw_dialog = false;
    // command() does not return until the modal dialog is closed, so the code that handles the
    // dialog is queued beforehand and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // A failed ASSERT in here leaves just the lambda, so the flag is checked outside to show
        // that the dialog really came up.
        saw_dialog = true;
        EXPECT_EQ(d->nameFilters(), report_save_filters());
        EXPECT_EQ(d->selectedNameFilter(), "Text files (*)");
        d->setDirectory(QString::fromStdString(dir));
        d->selectNameFilter("Rich text files (*.rtf)");
        // Choosing a filter from code does not emit this signal as a user's choice does, so it is
        // sent by hand.
        emit d->filterSelected("Rich text files (*.rtf)");
        // The name is given without an ending; the chosen filter has to make it "saved.rtf".
        gui_testing::choose_file(d, "saved");
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // file dialog's version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    v->command(VIEWER_SAVE_AS);
    EXPECT_TRUE(saw_dialog);
    EXPECT_EQ(read_file(dir + "/saved.rtf"), read_file(base + ".rtf"));
}

TEST(report_viewer, printing_to_pdf_gives_the_reports_text) {
    report_text::ReportFixture fixture;
    gui_testing::fresh();
    const std::string dir = make_temp_dir();
    const std::string base = dir + "/hostrep";
    ASSERT_EQ(host_report_write(base.c_str()), 4);
    ReportViewer v("Host Report", QString::fromStdString(base));
    v.setAttribute(Qt::WA_DeleteOnClose, false);
    v.loadReport(QString::fromStdString(base));

    const std::string pdf = dir + "/report.pdf";
    auto printer = pdf_printer(pdf);
    ASSERT_TRUE(v.printTo(printer.get()));
    EXPECT_TRUE(boxes().empty());
    // The words of each line (pdftotext spaces them by its own estimate)…
    auto words = [](const std::string& line) {
        std::string out;
        // Drops leading blanks, joins runs of them into one and then trims the end, so "  a   b "
        // becomes "a b".
        for (char c : line) {
            if (c != ' ' || (!out.empty() && out.back() != ' ')) {
                out += c;
            }
        }
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        return out;
    };
    std::vector<std::string> printed;
    for (const std::string& line : report_text::filled_lines(pdf_text(pdf))) {
        printed.push_back(words(line));
    }
    std::vector<std::string> expected;
    for (const std::string& line :
         report_text::expected_rtf_lines(read_file(base + ".txt"), REPORT_HOST)) {
        expected.push_back(words(line));
    }
    EXPECT_EQ(printed, expected);
    // … and the columns line up: a header word starts where its column's values start.
    int status = 0;
    const std::string boxes_html =
        testing_support::run_command("pdftotext -bbox '" + pdf + "' - 2>/dev/null", &status);
    // Finds the word by its closing tag, then searches backwards for the xMin of the same element.
    // A word that is not on the page gives -1.
    auto x_of = [&](const char* word) {
        const size_t at = boxes_html.find(std::string(">") + word + "</word>");
        const size_t x = at == std::string::npos ? at : boxes_html.rfind("xMin=\"", at);
        return x == std::string::npos ? -1.0 : std::strtod(boxes_html.c_str() + x + 6, nullptr);
    };
    // Rules out the -1 of a missing word, which would make the comparison of positions
    // meaningless.
    EXPECT_GT(x_of("Protocol"), 0);
    // "Protocol" is a header and "Transmission" the start of a value below it; half a point allows
    // for rounding in the PDF.
    EXPECT_NEAR(x_of("Protocol"), x_of("Transmission"), 0.5);
    EXPECT_NEAR(x_of("Traffic"), x_of("beta"), 0.5);
}

TEST(report_viewer, the_print_dialog_prints_to_the_chosen_printer) {
    gui_testing::fresh();
    auto v = own_report(numbered_lines(3));
    const std::string pdf = make_temp_dir() + "/dialog.pdf";
    // The print dialog works on the viewer's own printer, so the output file is set there before
    // the command opens the dialog.
    v->printer()->setOutputFormat(QPrinter::PdfFormat);
    v->printer()->setOutputFileName(QString::fromStdString(pdf));
    bool saw_dialog = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        saw_dialog = true;
        EXPECT_EQ(d->maxPage(), 65535);
        EXPECT_TRUE(d->testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_TRUE(d->testOption(QAbstractPrintDialog::PrintCollateCopies));
        EXPECT_FALSE(d->testOption(QAbstractPrintDialog::PrintSelection)); // nothing selected
        d->accept();
    });
    v->command(VIEWER_PRINT);
    EXPECT_TRUE(saw_dialog);
    EXPECT_EQ(report_text::filled_lines(pdf_text(pdf)),
              (std::vector<std::string>{"line 1", "line 2", "line 3"}));

    // Cancel prints nothing.
    std::remove(pdf.c_str());
    // The earlier PDF was deleted just before, so a file found afterwards could come only from
    // this run. Closing a QDialog counts as rejecting it.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    v->command(VIEWER_PRINT);
    EXPECT_FALSE(exists(pdf));
}

TEST(report_viewer, print_margins_follow_the_twips_rule) {
    gui_testing::fresh();
    // Sizes are in twips, 1440 to the inch: 12240 by 15840 is a Letter page, with 0.75 inch at the
    // sides and 1 inch at top and bottom.
    EXPECT_EQ(report_print_area(12240, 15840).left, 1080);
    EXPECT_EQ(report_print_area(12240, 15840).top, 1440);
    EXPECT_EQ(report_print_area(3600, 4320).left, 0); // not wider than 3600: no side margins
    EXPECT_EQ(report_print_area(3600, 4320).top, 0);
    // One twip above the limits of 3600 and 4320 is enough for full margins. The four fields are
    // margin widths, not coordinates, so right equals left and bottom equals top.
    EXPECT_EQ(report_print_area(3601, 4321).right, 1080);
    EXPECT_EQ(report_print_area(3601, 4321).bottom, 1440);

    // The first word's place on the printed page, in points (1080 twips = 54, 1440 = 72).
    auto v = own_report("{\\rtf1\\fs24 Word}");
    // The page size is in inches, while x and y are the expected place of the first word in
    // points.
    struct Case {
        const char* name;
        QSizeF inches;
        double x, y;
    };
    const std::string dir = make_temp_dir();
    // Width and height are judged separately. Two inches are 2880 twips, below both limits, so the
    // narrow page loses its side margins and keeps the top one, and the short page does the
    // opposite.
    for (const Case& c : {Case{"letter", {8.5, 11}, 54, 72}, Case{"narrow", {2, 11}, 0, 72},
                          Case{"short", {8.5, 2}, 54, 0}}) {
        const std::string pdf = dir + "/" + c.name + ".pdf";
        auto printer = pdf_printer(pdf);
        // Replaces the Letter size set by pdf_printer(); ExactMatch keeps Qt from swapping the odd
        // sizes for a standard one close by.
        printer->setPageSize(
            QPageSize(c.inches, QPageSize::Inch, QString(), QPageSize::ExactMatch));
        ASSERT_TRUE(v->printTo(printer.get())) << c.name;
        double x = -1, y = -1;
        int status = 0;
        ASSERT_TRUE(first_word_box(pdf, &x, &y))
            << c.name << "\n"
            << testing_support::run_command("pdftotext -bbox " + pdf + " -", &status);
        EXPECT_NEAR(x, c.x, 1.0) << c.name;
        EXPECT_NEAR(y, c.y, 3.0) << c.name; // the top of the line box: within the leading
    }
}

TEST(report_viewer, print_copies_ranges_and_the_selection) {
    gui_testing::fresh();
    auto v = own_report(numbered_lines(120));
    const std::string dir = make_temp_dir();
    const std::string whole = dir + "/whole.pdf";
    auto printer = pdf_printer(whole);
    ASSERT_TRUE(v->printTo(printer.get()));
    const int pages = pdf_pages(whole);
    // The checks on copies and ranges need a second page to tell apart from the first.
    ASSERT_GE(pages, 2);
    // Takes element 0 without a test, so the page must hold at least one line that is not blank.
    auto first_line = [](const std::string& text) { return report_text::filled_lines(text)[0]; };
    const std::string page2 = first_line(pdf_text(whole, 2));

    // Uncollated copies repeat each page; collated ones the whole document.
    for (bool collate : {false, true}) {
        const std::string pdf = dir + (collate ? "/collated.pdf" : "/uncollated.pdf");
        auto p = pdf_printer(pdf);
        p->setCopyCount(2);
        p->setCollateCopies(collate);
        // The printer does not repeat pages itself, so printTo() has to produce the copies and
        // their order.
        ASSERT_FALSE(p->supportsMultipleCopies());
        ASSERT_TRUE(v->printTo(p.get()));
        ASSERT_EQ(pdf_pages(pdf), 2 * pages);
        // With three pages the uncollated order is 1 1 2 2 3 3 and the collated one 1 2 3 1 2 3,
        // so the second printed page is either page 1 again or page 2.
        EXPECT_EQ(first_line(pdf_text(pdf, 2)), collate ? page2 : "line 1") << collate;
        // In the three-page example this is printed page 4: page 2 when uncollated, page 1 when
        // collated. The uncollated half holds for documents of two or three pages; from four pages
        // on page 3 would stand here, so the number of lines matters.
        EXPECT_EQ(first_line(pdf_text(pdf, pages + 1)), collate ? "line 1" : page2) << collate;
    }

    // A page range prints only those pages.
    const std::string ranged = dir + "/ranged.pdf";
    auto p = pdf_printer(ranged);
    p->setPrintRange(QPrinter::PageRange);
    // Page numbers count from 1 and both ends are included, so this is page 2 alone.
    p->setFromTo(2, 2);
    ASSERT_TRUE(v->printTo(p.get()));
    EXPECT_EQ(pdf_pages(ranged), 1);
    EXPECT_EQ(first_line(pdf_text(ranged)), page2);

    // The selection alone.
    QTextCursor c = v->textEdit()->document()->find("line 7");
    v->textEdit()->setTextCursor(c);
    const std::string selected = dir + "/selection.pdf";
    auto s = pdf_printer(selected);
    s->setPrintRange(QPrinter::Selection);
    ASSERT_TRUE(v->printTo(s.get()));
    EXPECT_EQ(report_text::filled_lines(pdf_text(selected)), std::vector<std::string>{"line 7"});
}

TEST(report_viewer, printing_shows_the_printing_dialog_whose_cancel_stops_the_job) {
    gui_testing::fresh();
    // Long enough for the job to be still under way when the queued click on Cancel arrives.
    auto v = own_report(numbered_lines(400));
    const std::string dir = make_temp_dir();
    bool saw = false;
    // Runs while printTo() is busy, which works only because printing handles events between its
    // steps. The dialog is looked up by object name among the viewer's children.
    QTimer::singleShot(0, [&] {
        auto* d = v->findChild<QDialog*>("REPORTPRINTABORTDLG");
        ASSERT_NE(d, nullptr);
        saw = d->isVisible() && d->windowTitle() == "Orvath Software";
        EXPECT_EQ(d->windowModality(), Qt::WindowModal);
        d->findChild<QPushButton*>("cancel")->click();
    });
    auto printer = pdf_printer(dir + "/cancelled.pdf");
    EXPECT_FALSE(v->printTo(printer.get()));
    EXPECT_TRUE(saw);
    // A cancelled job returns false like a failed one, but shows no message.
    EXPECT_TRUE(boxes().empty());
    // Nothing of the cancelled job may stay behind: the dialog is gone and the viewer no longer
    // counts as printing, so another print can start.
    EXPECT_EQ(v->findChild<QDialog*>("REPORTPRINTABORTDLG"), nullptr);
    EXPECT_FALSE(v->printing());

    // A document that cannot be started is said.
    auto broken = pdf_printer(dir + "/missing/report.pdf");
    // The directory does not exist, so the PDF cannot be opened and the job fails before its first
    // page.
    EXPECT_FALSE(v->printTo(broken.get()));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Orvath Software Error");
    EXPECT_EQ(boxes()[0].text, "An error occured while trying to print");
    EXPECT_EQ(boxes()[0].icon, MESSAGE_ERROR);
}

TEST(report_viewer, find_starts_one_character_after_the_selection_start) {
    gui_testing::fresh();
    auto v = own_report("{\\rtf1 abc Abc abcd abc}");
    QTextEdit* edit = v->textEdit();
    edit->moveCursor(QTextCursor::Start);
    v->command(VIEWER_FIND);
    FindDialog* find = FindDialog::current();
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(FindDialog::target(), edit);
    EXPECT_EQ(find->windowTitle(), "Find");
    // There is nothing to look for while the field is empty, so the button waits for text.
    EXPECT_FALSE(find->findNextButton()->isEnabled());
    find->findWhat()->setText("abc");
    EXPECT_TRUE(find->findNextButton()->isEnabled());

    // The match at the very start is passed over: the caret stands on it.
    struct Step {
        bool match_case, whole_word;
        int selected; // selection start, -1: not found
    };
    // The matches in "abc Abc abcd abc" start at 0, 4, 8 and 13. Searching from 1 ignoring case
    // finds 4, and from 5 finds 8. From 9 with both options on it finds 13, and from 14 nothing:
    // the search does not wrap round to the start.
    for (const Step& s : {Step{false, false, 4}, Step{false, false, 8}, Step{true, true, 13},
                          Step{true, true, -1}}) {
        find->matchCase()->setChecked(s.match_case);
        find->wholeWord()->setChecked(s.whole_word);
        boxes().clear();
        const int before = edit->textCursor().selectionStart();
        find->findNextButton()->click();
        if (s.selected < 0) {
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0].title, "Find");
            EXPECT_EQ(boxes()[0].text, "Text not found.");
            EXPECT_EQ(boxes()[0].icon, MESSAGE_INFORMATION);
            // A search that fails leaves the selection where it was.
            EXPECT_EQ(edit->textCursor().selectionStart(), before);
        } else {
            EXPECT_TRUE(boxes().empty());
            EXPECT_EQ(edit->textCursor().selectionStart(), s.selected);
            // Lowered first, since the match at 4 is "Abc".
            EXPECT_EQ(edit->textCursor().selectedText().toLower(), "abc");
        }
    }

    // One dialog for every viewer; the text is kept when it is opened again.
    auto other = own_report("{\\rtf1 xyz abc}");
    // The viewer that becomes active is the one searched.
    v->activateWindow();
    // Activation is reported by the window system some time later, so the target is waited for
    // instead of being checked at once.
    EXPECT_TRUE(gui_testing::process_until([&] { return FindDialog::target() == edit; }));
    other->activateWindow();
    EXPECT_TRUE(
        gui_testing::process_until([&] { return FindDialog::target() == other->textEdit(); }));
    other->command(VIEWER_FIND);
    // The same object as before: the command from the second viewer turns the open dialog to its
    // own text.
    EXPECT_EQ(FindDialog::current(), find);
    EXPECT_EQ(FindDialog::target(), other->textEdit());
    find->close();
    // The deletion after close() is just posted; sending the DeferredDelete events here carries it
    // out without a full event loop. The pointer find is not valid after this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FindDialog::current(), nullptr);
    other->command(VIEWER_FIND);
    ASSERT_NE(FindDialog::current(), nullptr);
    // This is a new dialog, so the search text has to be kept outside the dialog object.
    EXPECT_EQ(FindDialog::current()->findWhat()->text(), "abc");
    FindDialog::current()->findNext();
    // In "xyz abc" the caret is at 0, so the search starts at 1 and finds the match at 4.
    EXPECT_EQ(other->textEdit()->textCursor().selectionStart(), 4);
    other.reset();
    EXPECT_EQ(FindDialog::current(), nullptr); // it went with its owner
    EXPECT_EQ(FindDialog::target(), nullptr);
}

TEST(report_viewer, closing_a_viewer_deletes_its_files_and_leaves_the_others) {
    Fixture t;
    ReportViewer* first = t.open(CMD_HOST_REPORT);
    ReportViewer* second = t.open(CMD_HOST_REPORT);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    // The paths are copied while both viewers exist, because the first is deleted below and its
    // files are checked after that.
    const std::string a = first->basePath().toStdString();
    const std::string b = second->basePath().toStdString();
    EXPECT_NE(a, b);
    first->command(VIEWER_CLOSE);
    // Closing just posts the deletion, and the files go with the viewer, so it is carried out
    // before they are checked. first must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(report_viewers().size(), 1u);
    for (const char* ext : {".txt", ".rtf", ".html", ".csv"}) {
        EXPECT_FALSE(exists(a + ext)) << ext;
        EXPECT_TRUE(exists(b + ext)) << ext;
    }
    // The part before the last slash is the report's own directory, which has to go along with the
    // four files.
    EXPECT_FALSE(exists(a.substr(0, a.rfind('/'))));

    // The exit sequence closes the rest.
    t.window.reset();
    // Destroying the main window also deletes the second viewer, so the pointer second is no
    // longer valid here and the copied path is used.
    EXPECT_TRUE(report_viewers().empty());
    EXPECT_FALSE(exists(b + ".rtf"));
}
