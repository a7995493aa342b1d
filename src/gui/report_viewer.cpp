// Report viewer window, its Save As and Print, and the report threads' way to their viewers.
#include "gui/report_viewer.h"

#include "core/ui_hooks.h"
#include "gui/find_dialog.h"
#include "gui/rtf_reader.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSaveExtensions[] = {".txt", ".csv", ".rtf", ".html"};
// Same order as kSaveExtensions, so one ReportSaveType indexes both: 1 picks the source file
// ending in .csv and adds csv to a name typed without an ending.
constexpr const char* kSaveSuffixes[] = {"txt", "csv", "rtf", "html"};

// A 16 by 16 picture for a toolbar button whose icon the desktop's theme may lack.
QIcon drawn_icon(int id) {
    QPixmap pixmap(16, 16);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The shapes below sit on half coordinates, the centres of pixels, so their one-pixel outlines
    // stay sharp under antialiasing.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    switch (id) {
    case VIEWER_PRINT:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    case VIEWER_COPY:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
        break;
    case VIEWER_FIND:
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.setPen(QPen(QColor(40, 40, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    default:
        break;
    }
    return QIcon(pixmap);
}

// The desktop theme's icon, else the style's or our own picture.
QIcon tool_icon(QStyle* style, int id) {
    switch (id) {
    case VIEWER_SAVE_AS:
        return QIcon::fromTheme(QStringLiteral("document-save-as"),
                                style->standardIcon(QStyle::SP_DialogSaveButton));
    case VIEWER_PRINT:
        return QIcon::fromTheme(QStringLiteral("document-print"), drawn_icon(id));
    case VIEWER_COPY:
        return QIcon::fromTheme(QStringLiteral("edit-copy"), drawn_icon(id));
    case VIEWER_FIND:
        return QIcon::fromTheme(QStringLiteral("edit-find"), drawn_icon(id));
    case VIEWER_CLOSE:
        return QIcon::fromTheme(QStringLiteral("window-close"),
                                style->standardIcon(QStyle::SP_DialogCloseButton));
    default:
        return QIcon();
    }
}

// Copies source to target, never replacing target: the copy is written beside target under
// a temporary name and linked into place, which fails when target exists. *exists says that
// case; *error the others.
bool copy_without_replacing(const std::string& source, const std::string& target, bool* exists,
                            std::string* error) {
    *exists = false;
    struct stat st {};
    // lstat does not follow links, so a symbolic link that points nowhere also counts as an
    // existing target. This early test saves a useless copy; the link call below is what decides.
    if (::lstat(target.c_str(), &st) == 0) {
        *exists = true;
        return false;
    }
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = source + ": " + std::strerror(errno);
        return false;
    }
    // The process id keeps two processes apart and the counter two calls within one process, as in
    // "a.txt.tmp4711-0" and "a.txt.tmp4711-1".
    static std::atomic<uint32_t> counter{0};
    const std::string temp =
        target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    // Being in the target's own directory keeps the copy on the same file system, which a hard
    // link requires. O_EXCL refuses a leftover file of that name instead of writing into it.
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        *error = std::strerror(errno);
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = source + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        // write may take less than it was given: if 40000 of 65536 bytes go out first, the next
        // round offers the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                *error = std::strerror(errno);
                ok = false;
                break;
            }
            done += w;
        }
        // The break above left only the inner loop; this one ends the copying.
        if (!ok) {
            break;
        }
    }
    ::close(in);
    // Flushed before the target name exists, so an error that shows up only when the data reaches
    // the disk still prevents the save.
    if (ok && ::fsync(out) != 0) {
        *error = std::strerror(errno);
        ok = false;
    }
    // close stands first in the condition so that it runs after a failure too; testing ok second
    // keeps the earlier error's text.
    if (::close(out) != 0 && ok) {
        *error = std::strerror(errno);
        ok = false;
    }
    // Unlike rename, link fails with EEXIST if someone created the target since the lstat above.
    // After success the file has two names, and the unlink below takes away just the temporary
    // one; after a failure it removes the copy itself.
    if (ok && ::link(temp.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) {
            *exists = true;
        } else {
            *error = std::strerror(errno);
        }
        ok = false;
    }
    ::unlink(temp.c_str());
    return ok;
}

// The modeless "Printing" dialog with its Cancel button.
class PrintAbortDialog : public QDialog {
public:
    // Cancel only calls the viewer's cancelPrinting and does not close the dialog; printTo deletes
    // it when the job ends.
    explicit PrintAbortDialog(ReportViewer* viewer) : QDialog(viewer) {
        setObjectName(QStringLiteral("REPORTPRINTABORTDLG"));
        setWindowTitle(QStringLiteral("Orvath Software"));
        // Blocks input to the viewer, and only to it, while the job runs.
        setWindowModality(Qt::WindowModal);
        auto* label = new QLabel(QStringLiteral("Printing"), this);
        label->setAlignment(Qt::AlignCenter);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancel"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addWidget(cancel, 0, Qt::AlignHCenter);
        connect(cancel, &QPushButton::clicked, viewer, &ReportViewer::cancelPrinting);
        cancel->setFocus();
    }

protected:
    void reject() override {} // Escape or the window's close box: the job goes on unless Cancel
};

} // namespace

// saveAs uses a filter's position in this list as the save type, so the order must match
// kSaveExtensions and kSaveSuffixes.
QStringList report_save_filters() {
    return {QStringLiteral("Text files (*)"), QStringLiteral("Comma Separated Data (*.csv *.dat)"),
            QStringLiteral("Rich text files (*.rtf)"), QStringLiteral("HTML files (*.html)")};
}

// Margins are in twips, 1440 to the inch: three quarters of an inch at the sides, one inch above
// and below. A page of 12240 by 15840 keeps 10080 by 12960 for text. Small pages get no margin in
// that direction; just above the limits, at 3601 or 4321, 1441 twips remain, so the area cannot
// become empty through its margins.
PrintArea report_print_area(int page_width_twips, int page_height_twips) {
    PrintArea a{page_width_twips, page_height_twips, 0, 0, 0, 0};
    if (page_width_twips > 3600) {
        a.left = a.right = 1080;
    }
    if (page_height_twips > 4320) {
        a.top = a.bottom = 1440;
    }
    return a;
}

ReportViewer::ReportViewer(const QString& title, const QString& base_path, QWidget* parent)
    : QMainWindow(parent), base_(base_path) {
    setObjectName(QStringLiteral("report class"));
    setWindowTitle(title);
    // Closing destroys the viewer, and its destructor removes the report's files; what the user
    // wants to keep must be saved before that.
    setAttribute(Qt::WA_DeleteOnClose);
    edit_ = new QTextEdit(this);
    edit_->setObjectName(QStringLiteral("1"));
    edit_->setReadOnly(true);
    edit_->setUndoRedoEnabled(false);
    // Report lines are aligned columns: never wrap them, scroll instead.
    edit_->setLineWrapMode(QTextEdit::NoWrap);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCentralWidget(edit_);
    buildMenusAndToolBar();
    resize(760, 560);
}

ReportViewer::~ReportViewer() {
    // base_ is set by the constructor and again by loadReport, so the files are removed even if
    // the report was never loaded.
    if (!base_.isEmpty()) {
        report_remove_files(base_.toLocal8Bit().constData());
    }
}

// Menu entries and tool buttons both end in command(id), but only the menu's actions are entered
// in actions_, so action(id) returns the menu's.
QAction* ReportViewer::addCommand(QMenu* menu, int id, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setData(id);
    a->setObjectName(QStringLiteral("cmd%1").arg(id));
    connect(a, &QAction::triggered, this, [this, id] { command(id); });
    actions_[id] = a;
    return a;
}

void ReportViewer::buildMenusAndToolBar() {
    menuBar()->setObjectName(QStringLiteral("REPORT"));
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    addCommand(file, VIEWER_SAVE_AS, QStringLiteral("&SaveAs"))->setShortcut(QKeySequence::SaveAs);
    addCommand(file, VIEWER_PRINT, QStringLiteral("&Print"))->setShortcut(QKeySequence::Print);
    addCommand(file, VIEWER_CLOSE, QStringLiteral("&Close"))->setShortcut(QKeySequence::Close);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    addCommand(edit, VIEWER_SELECT_ALL, QStringLiteral("&Select All"))
        ->setShortcut(QKeySequence::SelectAll);
    addCommand(edit, VIEWER_COPY, QStringLiteral("C&opy"))->setShortcut(QKeySequence::Copy);
    addCommand(edit, VIEWER_FIND, QStringLiteral("&Find"))->setShortcut(QKeySequence::Find);

    toolbar_ = addToolBar(QStringLiteral("Report"));
    toolbar_->setObjectName(QStringLiteral("102"));
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(16, 16));
    struct Button {
        int id; // 0: a separator
        const char* tip;
    };
    const Button buttons[] = {{VIEWER_SAVE_AS, "Save As"},
                              {VIEWER_PRINT, "Print"},
                              {VIEWER_COPY, "Copy"},
                              {VIEWER_FIND, "Find"},
                              {0, nullptr},
                              {VIEWER_CLOSE, "Close Window"}};
    for (const Button& b : buttons) {
        if (b.id == 0) {
            toolbar_->addSeparator();
            continue;
        }
        // The lambda below copies this number; it outlives the buttons array, so it must not refer
        // to b.
        const int id = b.id;
        QAction* a = toolbar_->addAction(tool_icon(style(), id), QString::fromLatin1(b.tip));
        a->setToolTip(QString::fromLatin1(b.tip));
        a->setData(id);
        a->setObjectName(QStringLiteral("tool%1").arg(id));
        connect(a, &QAction::triggered, this, [this, id] { command(id); });
    }
}

QAction* ReportViewer::action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void ReportViewer::command(int id) {
    switch (id) {
    case VIEWER_SAVE_AS:
        saveAs();
        return;
    case VIEWER_PRINT:
        print();
        return;
    case VIEWER_CLOSE:
        close();
        return;
    case VIEWER_SELECT_ALL:
        edit_->selectAll();
        return;
    case VIEWER_COPY:
        edit_->copy();
        return;
    case VIEWER_FIND:
        // The target is set first so that the dialog searches this viewer's text.
        FindDialog::setTarget(edit_);
        FindDialog::open(this);
        return;
    default:
        return;
    }
}

// The relay delivers this with sendEvent, so loadReport has finished when that call returns and
// the report thread may then be released.
bool ReportViewer::event(QEvent* e) {
    if (e->type() == static_cast<QEvent::Type>(REPORT_LOADED_EVENT)) {
        loadReport(static_cast<ReportLoadedEvent*>(e)->base_path);
        return true;
    }
    return QMainWindow::event(e);
}

void ReportViewer::changeEvent(QEvent* e) {
    // The find target is shared by the viewers and follows whichever window becomes active.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        FindDialog::setTarget(edit_);
    }
    QMainWindow::changeEvent(e);
}

void ReportViewer::loadReport(const QString& base_path) {
    // From here on the destructor removes the files of this path.
    base_ = base_path;
    QFile file(base_path + QStringLiteral(".rtf"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray rtf = file.readAll();
        // The view points into rtf's bytes, so rtf has to live until rtf_read returns.
        rtf_read(std::string_view(rtf.constData(), static_cast<size_t>(rtf.size())),
                 edit_->document());
    } else {
        // A report that cannot be opened still gets its window, with no text in it.
        edit_->clear();
    }
    edit_->document()->setModified(false);
    edit_->moveCursor(QTextCursor::Start);
    FindDialog::setTarget(edit_);
    // viewer_create leaves the window hidden, so it first appears here with its text in place.
    show();
}

void ReportViewer::saveAs() {
    const QStringList filters = report_save_filters();
    QFileDialog dialog(this, QStringLiteral("Save As"));
    dialog.setObjectName(QStringLiteral("saveAs"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters[SAVE_TEXT]);
    // filterSelected reports the user's choices, so the suffix for the initial filter is set by
    // hand.
    dialog.setDefaultSuffix(QString::fromLatin1(kSaveSuffixes[SAVE_TEXT]));
    // An existing file is refused after the dialog, with a message; no replace question here.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A name typed without an ending gets the chosen type's.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& f) {
        const qsizetype i = filters.indexOf(f);
        if (i >= 0) {
            dialog.setDefaultSuffix(QString::fromLatin1(kSaveSuffixes[i]));
        }
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    // An unknown filter gives -1 and falls back to text.
    const qsizetype type = filters.indexOf(dialog.selectedNameFilter());
    saveTo(dialog.selectedFiles().first(),
           static_cast<ReportSaveType>(type >= 0 ? type : static_cast<qsizetype>(SAVE_TEXT)));
}

// Copies a file that lies ready beside base_ rather than converting the text on screen: with base
// "/tmp/r/rep" and type 1, "/tmp/r/rep.csv" is copied to path. Returns false after telling the
// user why.
bool ReportViewer::saveTo(const QString& path, ReportSaveType type) {
    const std::string source = (base_ + QString::fromLatin1(kSaveExtensions[type])).toStdString();
    const QByteArray target = path.toLocal8Bit();
    bool exists = false;
    std::string error;
    if (copy_without_replacing(source, target.toStdString(), &exists, &error)) {
        return true;
    }
    // error is filled in only when the target did not exist, hence the two messages.
    const std::string text =
        exists ? target.toStdString() + " already exists.\nThe report was not saved; choose "
                                        "another name."
               : "Could not save the report as " + target.toStdString() + ": " + error;
    ui_message_box("Orvath Software", text.c_str(), MESSAGE_WARNING);
    return false;
}

// Created at first use and kept, so the printer settings chosen for one job are there for this
// viewer's next.
QPrinter* ReportViewer::printer() {
    if (printer_ == nullptr) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    return printer_.get();
}

void ReportViewer::print() {
    QPrinter* p = printer();
    QPrintDialog dialog(p, this);
    dialog.setObjectName(QStringLiteral("print"));
    dialog.setMinMax(1, 65535);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    // Printing a selection is offered only while there is one.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, edit_->textCursor().hasSelection());
    // The printer is kept between jobs, so the range left by the last one is reset.
    p->setPrintRange(QPrinter::AllPages);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    printTo(p);
}

// Prints in the GUI thread and handles events between pages, so other code can run in the middle
// of a job. The printing_ flag turns away a second call made from there.
bool ReportViewer::printTo(QPrinter* printer) {
    if (printing_) {
        return false;
    }
    // The text to print: the whole report, or the selection when that was asked for.
    std::unique_ptr<QTextDocument> doc;
    const QTextCursor selection = edit_->textCursor();
    if (printer->printRange() == QPrinter::Selection && selection.hasSelection()) {
        doc = std::make_unique<QTextDocument>();
        QTextCursor(doc.get()).insertFragment(selection.selection());
    } else {
        // A clone, because the paint device, margin and page size set below would otherwise change
        // the document on screen.
        doc.reset(edit_->document()->clone());
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Clears a Cancel left over from an earlier job.
    cancelled_ = false;
    printer->setDocName(QStringLiteral("Report"));
    // Puts the origin at the paper's corner, so the margins from report_print_area are measured
    // from the edge.
    printer->setFullPage(true);
    QPainter painter;
    // A failure here comes before printing_ is set and the dialog made, so only the cursor has to
    // be put back.
    if (!painter.begin(printer)) {
        QApplication::restoreOverrideCursor();
        ui_message_box("Orvath Software Error", "An error occured while trying to print",
                       MESSAGE_ERROR);
        return false;
    }
    // Set before any events are handled: report_viewer_shutdown reads it through printing() and
    // then postpones the viewer's deletion.
    printing_ = true;
    auto* abort = new PrintAbortDialog(this);
    abort->show();
    QApplication::restoreOverrideCursor();

    // The page in twips, and the printed area in the printer's pixels.
    const QRect paper = printer->paperRect(QPrinter::DevicePixel).toRect();
    const int dpi_x = printer->logicalDpiX();
    const int dpi_y = printer->logicalDpiY();
    // Pixels become twips through a 64-bit product: 5100 pixels at 600 dpi give 5100 * 1440 / 600
    // = 12240.
    const PrintArea twips =
        report_print_area(static_cast<int>(static_cast<int64_t>(paper.width()) * 1440 / dpi_x),
                          static_cast<int>(static_cast<int64_t>(paper.height()) * 1440 / dpi_y));
    auto px = [](int t, int dpi) { return static_cast<int>(static_cast<int64_t>(t) * dpi / 1440); };
    // At 600 dpi, 1080 twips are 450 pixels and 1440 are 600, so paper of 5100 by 6600 leaves an
    // area of 4200 by 5400 starting at (450, 600).
    const QRect area(px(twips.left, dpi_x), px(twips.top, dpi_y),
                     paper.width() - px(twips.left, dpi_x) - px(twips.right, dpi_x),
                     paper.height() - px(twips.top, dpi_y) - px(twips.bottom, dpi_y));

    // The device, margin and page size all affect the layout, so they are set before pageCount is
    // read. The document's own margin is zero because area already excludes the margins.
    doc->documentLayout()->setPaintDevice(printer);
    doc->setDocumentMargin(0);
    doc->setPageSize(area.size());
    const int pages = doc->pageCount();

    // A spooler that makes the copies itself gets the document once.
    const int copies = printer->supportsMultipleCopies() ? 1 : std::max(1, printer->copyCount());
    const bool collate = printer->collateCopies();
    // Collated copies repeat the whole run, others repeat each page: two copies of three pages
    // come out as 1 2 3 1 2 3 or as 1 1 2 2 3 3.
    const int passes = collate ? copies : 1;
    const int per_page = collate ? 1 : copies;
    // A first page of 0 means that no range was given, and the whole document is printed.
    const bool ranged = printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0;
    const int from = ranged ? printer->fromPage() : 1;
    // A range that ends before it starts prints its first page alone: 5 to 2 becomes 5 to 5. The
    // loop below also stops at the document's last page.
    const int to = ranged ? std::max(from, printer->toPage()) : pages;

    bool first = true;
    for (int pass = 0; pass < passes && !cancelled_; ++pass) {
        for (int page = 1; page <= pages && page <= to && !cancelled_; ++page) {
            if (page < from) {
                continue;
            }
            for (int copy = 0; copy < per_page && !cancelled_; ++copy) {
                // begin() has already opened the first sheet, so a new page is asked for only
                // between pages.
                if (!first) {
                    printer->newPage();
                }
                first = false;
                const QRectF view(0, (page - 1) * area.height(), area.width(), area.height());
                painter.save();
                painter.translate(area.left(), area.top() - view.top());
                // Set after the shift, so view is in document coordinates; it keeps neighbouring
                // pages out of the margins. restore() drops both the clip and the shift before the
                // next page.
                painter.setClipRect(view);
                doc->drawContents(&painter, view);
                painter.restore();
                // The abort procedure: the "Printing" dialog's Cancel is seen between pages.
                QCoreApplication::processEvents();
            }
        }
    }

    bool ok = !cancelled_;
    if (cancelled_) {
        // Called while the painter is still active, because end() would complete the job.
        printer->abort();
        painter.end();
    } else if (!painter.end()) {
        ok = false;
        ui_message_box("Orvath Software Error", "An error occured while trying to print",
                       MESSAGE_ERROR);
    }
    delete abort;
    printing_ = false;
    if (delete_after_printing_) {
        // report_viewer_shutdown left the deletion to this method. It is deferred because this
        // object's own code is still running.
        deleteLater();
    }
    return ok;
}

// ---- the report threads' way to their viewers ----

namespace {

// What the report threads share with the GUI thread. Never destroyed: a report thread may
// still be running when the program ends.
struct Relay;
struct ViewerRegistry {
    std::mutex lock;
    // Shared by all waiting report threads, so each wake-up goes to all of them and each checks
    // its own handshake.
    std::condition_variable loaded;
    bool accepting = false; // false once exit began
    Relay* relay = nullptr;
    // GUI thread only.
    uint64_t next_id = 1;
    // A QPointer reads as null once its viewer has been destroyed.
    std::map<uint64_t, QPointer<ReportViewer>> viewers;
};
ViewerRegistry& registry() {
    static auto* r = new ViewerRegistry;
    return *r;
}

// One load a report thread waits for.
struct Handshake {
    bool done = false; // under the registry's lock
};

const QEvent::Type kWrittenEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class ReportWrittenEvent : public QEvent {
public:
    // The event shares ownership of the handshake: at exit the report thread may stop waiting and
    // return while the event is still queued.
    ReportWrittenEvent(uint64_t id, QString base, int32_t written, std::shared_ptr<Handshake> h)
        : QEvent(kWrittenEvent), id(id), base(std::move(base)), written(written),
          handshake(std::move(h)) {}
    uint64_t id;
    QString base;
    int32_t written;
    std::shared_ptr<Handshake> handshake;
};

// done changes under the lock, so a report thread cannot miss it between testing its condition and
// going to sleep.
void release(const std::shared_ptr<Handshake>& h) {
    ViewerRegistry& r = registry();
    {
        std::lock_guard<std::mutex> g(r.lock);
        h->done = true;
    }
    r.loaded.notify_all();
}

// Lives in the GUI thread for the whole run and hands each written report to its viewer.
struct Relay : QObject {
    bool event(QEvent* e) override {
        // The report thread made the event and posted it under the registry's lock; taking
        // that lock here orders its writes before these reads in a way ThreadSanitizer can
        // see (Qt's own queue locks are invisible to it).
        { std::lock_guard<std::mutex> sync(registry().lock); }
        // The lock is free again at this point, and must be: release takes it, and a std::mutex
        // cannot be locked twice by one thread.
        if (e->type() != kWrittenEvent) {
            return QObject::event(e);
        }
        auto* w = static_cast<ReportWrittenEvent*>(e);
        ViewerRegistry& r = registry();
        // Looked up by number, since the user may have closed the window while the report was
        // being written.
        auto it = r.viewers.find(w->id);
        ReportViewer* viewer = it != r.viewers.end() ? it->second.data() : nullptr;
        if (viewer == nullptr) {
            // Its viewer is gone: the files it would have deleted go now.
            report_remove_files(w->base.toLocal8Bit().constData());
        } else if (w->written == 0) {
            // Deleting erases the map entry through the destroyed signal, so the iterator must not
            // be used after this.
            delete viewer; // nothing to show; its files go with it
            const std::string text = "Could not write the report file " + w->base.toStdString() +
                                     ".txt.\nSee the standard error output for the reason.";
            // Released before the message, so that the report thread does not wait for the box as
            // well.
            release(w->handshake);
            ui_message_box("Orvath Software", text.c_str(), MESSAGE_WARNING);
            return true;
        } else {
            ReportLoadedEvent loaded(w->base);
            // sendEvent returns after the viewer has handled the event, which is why the event can
            // live on the stack and the release can follow directly.
            QCoreApplication::sendEvent(viewer, &loaded);
        }
        release(w->handshake);
        return true;
    }
};

void* viewer_create(const char* title, const char* base_path) {
    ViewerRegistry& r = registry();
    auto* viewer =
        new ReportViewer(QString::fromLocal8Bit(title), QString::fromLocal8Bit(base_path));
    // Numbers start at 1, because 0 would become a null handle, which report_written takes to mean
    // no viewer.
    const uint64_t id = r.next_id++;
    viewer->setId(id);
    r.viewers[id] = viewer;
    // Runs however the viewer ends, whether closed by the user or deleted here, and keeps the map
    // free of dead entries.
    QObject::connect(viewer, &QObject::destroyed, r.relay, [id] { registry().viewers.erase(id); });
    // The handle is the number in the form of a pointer and must not be dereferenced.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
}

// In the report thread: hands the report to the GUI thread and waits until its viewer has
// loaded it, or until exit begins.
void report_written(void* viewer, const char* base_path, int32_t written) {
    ViewerRegistry& r = registry();
    auto handshake = std::make_shared<Handshake>();
    // Held from the accepting test until the wait, so shutdown cannot slip in between and leave
    // this thread asleep.
    std::unique_lock<std::mutex> g(r.lock);
    if (!r.accepting || viewer == nullptr) {
        return;
    }
    QCoreApplication::postEvent(
        r.relay, new ReportWrittenEvent(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(viewer)),
                                        QString::fromLocal8Bit(base_path), written, handshake));
    // Waiting gives up the lock, which lets the relay take it and set done.
    r.loaded.wait(g, [&] { return handshake->done || !r.accepting; });
}

} // namespace

// May be called again after a shutdown: the relay and the hooks are set up once, while accepting
// is switched on each time. The application object must already exist.
void report_viewer_install() {
    ViewerRegistry& r = registry();
    static std::once_flag hooks_once;
    std::call_once(hooks_once, [&r] {
        r.relay = new Relay;
        // Events for the relay are handled in the thread it belongs to, so it is moved to the
        // application's in case this call comes from another.
        r.relay->moveToThread(QCoreApplication::instance()->thread());
        // Written once: report threads read the hooks without a lock.
        report_hooks =
            ReportHooks{.viewer_create = viewer_create, .report_written = report_written};
    });
    std::lock_guard<std::mutex> g(r.lock);
    r.accepting = true;
}

void report_viewer_shutdown() {
    ViewerRegistry& r = registry();
    {
        std::lock_guard<std::mutex> g(r.lock);
        // Report threads are turned away and woken before viewers are deleted, so none stays
        // waiting for a load that will not come.
        r.accepting = false;
    }
    r.loaded.notify_all();
    // Walks a copy of the list, because each deletion erases an entry from the registry's map.
    for (ReportViewer* v : report_viewers()) {
        // A printing viewer has printTo on the call stack, and deleting it now would pull the
        // object from under that code; printTo deletes it at its end.
        if (v->printing()) {
            v->deleteAfterPrinting();
        } else {
            delete v;
        }
    }
}

// Reads the map without the lock, so it is for the GUI thread only.
std::vector<ReportViewer*> report_viewers() {
    std::vector<ReportViewer*> out;
    for (const auto& [id, viewer] : registry().viewers) {
        if (viewer != nullptr) {
            out.push_back(viewer.data());
        }
    }
    return out;
}

void report_viewer_start(ReportKind kind) {
    // A start that fails is reported at once; a write that fails later is reported by the relay.
    if (!report_start(kind, nullptr)) {
        ui_message_box("Orvath Software",
                       "Could not make a folder for the report in the temporary directory.",
                       MESSAGE_WARNING);
    }
}
