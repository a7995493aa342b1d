// The report viewer "report class": one generated report shown read-only from its RTF file,
// with the menu "REPORT" and a toolbar to save it in one of its formats, print, copy and find.
#pragma once

#include "reports/report.h"

#include <QEvent>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QPrinter;
class QTextEdit;
class QToolBar;

// Command numbers of the menu "REPORT" and the toolbar.
enum : int32_t {
    VIEWER_PRINT = 10000,
    VIEWER_SAVE_AS = 10001,
    VIEWER_COPY = 10002,
    VIEWER_SELECT_ALL = 10003,
    VIEWER_FIND = 10004,
    VIEWER_CLOSE = 10005,
};

// Sent to a viewer when its report's files are written: it loads the RTF file and shows itself.
enum : int32_t { REPORT_LOADED_EVENT = 10009 };
class ReportLoadedEvent : public QEvent {
public:
    explicit ReportLoadedEvent(QString base_path)
        : QEvent(static_cast<QEvent::Type>(REPORT_LOADED_EVENT)), base_path(std::move(base_path)) {}
    QString base_path;
};

// The Save As types, in the order of the dialog's filters.
enum ReportSaveType : int32_t {
    SAVE_TEXT = 0,
    SAVE_CSV = 1,
    SAVE_RTF = 2,
    SAVE_HTML = 3,
};
// "Text files (*)", "Comma Separated Data (*.csv *.dat)", "Rich text files (*.rtf)",
// "HTML files (*.html)".
QStringList report_save_filters();

// Page layout of a print job in twips (1/1440 inch): the page, and the printed area inside it.
struct PrintArea {
    int page_width, page_height;
    int left, top, right, bottom; // margins
};
// Pages wider than 3600 twips get left and right margins of 1080, pages taller than 4320 twips
// top and bottom margins of 1440; smaller pages are printed to their edges.
PrintArea report_print_area(int page_width_twips, int page_height_twips);

class ReportViewer : public QMainWindow {
    Q_OBJECT
public:
    // A hidden viewer for the report at base_path (its files are base_path + ".txt" …).
    ReportViewer(const QString& title, const QString& base_path, QWidget* parent = nullptr);
    // Deletes the report's files.
    ~ReportViewer() override;

    // Reads base_path + ".rtf" into the text (empty when it cannot be read) and shows the window.
    void loadReport(const QString& base_path);
    void command(int id);

    // Save As: the dialog, then saveTo. saveTo copies the report's file of type to path unless
    // path exists (said in a message box); true when saved.
    void saveAs();
    bool saveTo(const QString& path, ReportSaveType type);
    // Print: the print dialog, then printTo, which prints the text (or the selection, when the
    // printer's range says so) with the twips margins, showing the "Printing" dialog with Cancel
    // meanwhile. False when printing failed or was cancelled.
    void print();
    bool printTo(QPrinter* printer);
    // Cancels the print job under way (the "Printing" dialog's Cancel).
    void cancelPrinting() { cancelled_ = true; }
    bool printing() const { return printing_; }

    QTextEdit* textEdit() const { return edit_; }
    QToolBar* toolBar() const { return toolbar_; }
    QAction* action(int id) const;
    QPrinter* printer();
    const QString& basePath() const { return base_; }

    // Registry id handed to the report thread (see report_viewer_install).
    uint64_t id() const { return id_; }
    void setId(uint64_t id) { id_ = id; }
    // Deletes the viewer once printing ends (exit began while it printed).
    void deleteAfterPrinting() {
        cancelled_ = true;
        delete_after_printing_ = true;
    }

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QAction* addCommand(QMenu* menu, int id, const QString& text);
    void buildMenusAndToolBar();

    QTextEdit* edit_;
    QToolBar* toolbar_ = nullptr;
    std::map<int, QAction*> actions_;
    QString base_;
    std::unique_ptr<QPrinter> printer_;
    uint64_t id_ = 0;
    bool printing_ = false;
    bool cancelled_ = false;
    bool delete_after_printing_ = false;
};

// Installs the report threads' hooks: each report command makes a hidden viewer, and the
// report's thread hands it the written report on the GUI thread and waits until it is loaded.
// Call on the GUI thread, again after report_viewer_shutdown to accept reports anew.
void report_viewer_install();
// Exit: report threads still running touch no viewer from now on (they stop waiting and leave
// their files to the per-run directory's removal); every viewer is closed and its files deleted.
void report_viewer_shutdown();
// The main window's report commands: starts kind's report with a viewer of its own; a report
// that cannot start is said in a message box.
void report_viewer_start(ReportKind kind);
// The open viewers (GUI thread).
std::vector<ReportViewer*> report_viewers();
