// List window pattern: rows model, toolbar, countdown title, saved sizes, context menu, and the
// popup window list.
#include "gui/popup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Appended by the fill message (twenty characters); the timer replaces its last nineteen.
const QString FILL_SUFFIX = QStringLiteral(" ** UPDATING **     ");
// Exactly SUFFIX_LENGTH characters long, like the countdown text in tick(), so that each can
// replace the other at the end of the title.
const QString UPDATING_SUFFIX = QStringLiteral(" ** UPDATING **    ");
constexpr qsizetype SUFFIX_LENGTH = 19;

// QPointer turns null when its window is destroyed, so closed windows need not sign off; their
// empty entries stay until popup_notify_network_changed or popup_close_all removes them.
std::vector<QPointer<ListWindow>>& popup_list() {
    static std::vector<QPointer<ListWindow>> list;
    return list;
}

// A theme icon, else the style's standard one (a plain X session may have no icon theme).
QIcon standard_icon(QWidget* w, const char* theme, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(theme), w->style()->standardIcon(fallback));
}

} // namespace

ListRows::ListRows(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

int ListRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int ListRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ListRows::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count()) {
        return {};
    }
    const QStringList& cells = rows_[static_cast<size_t>(index.row())].cells;
    return index.column() < cells.size() ? cells[index.column()] : QString();
}

QVariant ListRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headers_.size()) {
        return headers_[section];
    }
    return {};
}

// Only row k is compared, not the rows after it. With rows A, B and elements A, X, B, A is
// rewritten, X goes in as row 1 and B is found again at row 2. With rows A, B and the single
// element B, row 0 does not match, so the result is B, A, B.
void ListRows::merge(std::vector<ListRow> elements) {
    const size_t n = elements.size();
    size_t k = 0;
    size_t i = 0;
    bool rewritten = false;
    auto shows = [this](size_t row, const ListRow& e) {
        return row < rows_.size() && rows_[row].data == e.data;
    };
    while (i < n) {
        if (shows(k, elements[i])) {
            rows_[k].aux = elements[i].aux;
            rows_[k].cells = std::move(elements[i].cells);
            rewritten = true;
            ++k;
            ++i;
            continue;
        }
        // A run of new elements goes in before row k in one insertion.
        size_t j = i + 1;
        while (j < n && !shows(k, elements[j])) {
            ++j;
        }
        const auto first = static_cast<int>(k);
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(j - i) - 1);
        rows_.insert(rows_.begin() + static_cast<ptrdiff_t>(k),
                     std::make_move_iterator(elements.begin() + static_cast<ptrdiff_t>(i)),
                     std::make_move_iterator(elements.begin() + static_cast<ptrdiff_t>(j)));
        endInsertRows();
        // Skips the inserted run, so k again names the row the run was compared with.
        k += j - i;
        i = j;
    }
    if (rewritten) {
        emit dataChanged(index(0, 0), index(count() - 1, columnCount() - 1));
    }
}

// Shrinks first, then overwrites, then appends, with each change in row count bracketed by its
// begin and end calls to keep the view in step. Going from 5 rows to 3 removes rows 3 and 4 and
// rewrites 0 to 2; going from 3 to 5 rewrites 0 to 2 and inserts 3 and 4.
void ListRows::assign(std::vector<ListRow> elements) {
    const size_t n = elements.size();
    if (n < rows_.size()) {
        beginRemoveRows(QModelIndex(), static_cast<int>(n), count() - 1);
        rows_.resize(n);
        endRemoveRows();
    }
    const size_t kept = rows_.size();
    for (size_t k = 0; k < kept; ++k) {
        rows_[k] = std::move(elements[k]);
    }
    if (kept > 0) {
        emit dataChanged(index(0, 0), index(static_cast<int>(kept) - 1, columnCount() - 1));
    }
    if (n > kept) {
        beginInsertRows(QModelIndex(), static_cast<int>(kept), static_cast<int>(n) - 1);
        rows_.insert(rows_.end(),
                     std::make_move_iterator(elements.begin() + static_cast<ptrdiff_t>(kept)),
                     std::make_move_iterator(elements.end()));
        endInsertRows();
    }
}

// A model reset makes the view drop its selection and current row, unlike the row-wise changes
// above.
void ListRows::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// Keeps a reference to kind, which must outlive the window: the destructor still writes the column
// widths through it. Nothing is filled here, because fill() is virtual and the derived part does
// not exist yet; list_window_open sends the fill message afterwards.
ListWindow::ListWindow(const ListWindowKind& kind, const QString& title)
    : QWidget(nullptr), kind_(kind) {
    setObjectName(QString::fromLatin1(kind.class_name));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(
        Qt::WA_AlwaysShowToolTips); // the buttons' tips also while another window is active
    setWindowTitle(title);
    setWindowIcon(QIcon(QStringLiteral(":/trivalon/icon.png")));
    setCursor(Qt::ArrowCursor);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("toolbar%1").arg(LIST_TOOLBAR_ID));
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setMovable(false);
    force_ = toolbar_->addAction(standard_icon(this, "edit-redo", QStyle::SP_BrowserReload),
                                 QStringLiteral("Force update"));
    close_ = toolbar_->addAction(standard_icon(this, "edit-delete", QStyle::SP_DialogCloseButton),
                                 QStringLiteral("Close window"));
    for (auto [action, id] : {std::pair{force_, kind.force_id}, std::pair{close_, kind.close_id}}) {
        action->setObjectName(QStringLiteral("cmd%1").arg(id));
        action->setToolTip(action->text());
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { command(id); });
    }

    QStringList headers;
    for (const ListColumn& c : kind.columns) {
        headers << QString::fromLatin1(c.title);
    }
    rows_ = new ListRows(headers, this);
    list_ = new QTreeView(this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setModel(rows_);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A stretched last column would follow the window's width, and that width would then be stored
    // as its setting.
    list_->header()->setStretchLastSection(false);
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (size_t i = 0; i < kind.columns.size(); ++i) {
        list_->setColumnWidth(static_cast<int>(i), kind.columns[i].width->load());
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(list_, 1);

    // Without menu items menu_ stays null, and openContextMenu then shows nothing.
    if (!kind.menu.empty()) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QString::fromLatin1(kind.menu_name));
        for (const ListMenuItem& item : kind.menu) {
            QAction* a = menu_->addAction(QString::fromLatin1(item.text));
            a->setObjectName(QStringLiteral("cmd%1").arg(item.id));
            a->setData(item.id);
            const int32_t id = item.id;
            connect(a, &QAction::triggered, this, [this, id] { command(id); });
        }
    }
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { openContextMenu(p, list_->viewport()->mapToGlobal(p)); });

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer%1").arg(kind.timer_id));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &ListWindow::tick);
    timer_->start();

    // outer_ keeps its own copy, because resizeEvent overwrites the size settings, possibly before
    // fitFrame has used the saved size.
    outer_ = QSize(kind.outer_width->load(), kind.outer_height->load());
    resize(outer_);
}

ListWindow::~ListWindow() {
    storeColumnWidths();
}

// Both closeEvent and the destructor come here, and only the first call stores. Windows of one
// kind share the settings, so the last one to store decides.
void ListWindow::storeColumnWidths() {
    if (widths_saved_) {
        return;
    }
    widths_saved_ = true;
    for (size_t i = 0; i < kind_.columns.size(); ++i) {
        kind_.columns[i].width->store(list_->columnWidth(static_cast<int>(i)));
    }
}

// The title must already end in a 19-character suffix, otherwise this cuts into the title proper.
// The fill message supplies the first one; as that is one character longer, a space of it stays
// behind.
void ListWindow::replaceSuffix(const QString& suffix) {
    QString title = windowTitle().left(1000);
    title.chop(std::min(SUFFIX_LENGTH, title.size()));
    setWindowTitle(title + suffix);
}

void ListWindow::tick() {
    countdown_ -= 1;
    if (countdown_ < 1) {
        // The timer waits while the list refills (a tick given by hand leaves it as it was).
        const bool running = timer_->isActive();
        timer_->stop();
        replaceSuffix(UPDATING_SUFFIX);
        refill();
        countdown_ = LIST_REFRESH_SECONDS;
        if (running) {
            timer_->start();
        }
    }
    char text[32];
    // A count of 899 shows as 14:59. Two digits each keep the text at 19 characters, which a
    // refresh time of 100 minutes or more would break.
    std::snprintf(text, sizeof text, " next update: %02d:%02d", countdown_ / 60, countdown_ % 60);
    replaceSuffix(QString::fromLatin1(text));
}

void ListWindow::refill() {
    emit filling();
    list_->setUpdatesEnabled(false);
    fill();
    list_->setUpdatesEnabled(true);
}

void ListWindow::command(int32_t id) {
    if (id == kind_.force_id) {
        countdown_ = 0; // the refresh happens at the next tick
    } else if (id == kind_.close_id) {
        // With WA_DeleteOnClose the deletion is left to the event loop, so the window still exists
        // when this handler returns.
        close();
    } else {
        menuCommand(id);
    }
}

bool ListWindow::openContextMenu(const QPoint& viewport_position, const QPoint& global) {
    const QModelIndex index = list_->indexAt(viewport_position);
    if (menu_ == nullptr || !index.isValid()) {
        return false;
    }
    // A copy, because popup() returns at once and a tick may refill the list while the menu is
    // open; a row number could then mean another row.
    selected_ = rows_->row(index.row());
    menu_->popup(global);
    return true;
}

bool ListWindow::event(QEvent* e) {
    switch (static_cast<int>(e->type())) {
    case LIST_FILL_EVENT:
        countdown_ = LIST_REFRESH_SECONDS;
        // Appends rather than replaces, so the message should arrive once, before the first tick.
        setWindowTitle(windowTitle() + FILL_SUFFIX);
        refill();
        return true;
    case NETWORK_CHANGED_EVENT:
        networkChanged();
        return true;
    default:
        return QWidget::event(e);
    }
}

void ListWindow::storeOuterSize() {
    const QSize outer = frameGeometry().size();
    kind_.outer_width->store(outer.width());
    kind_.outer_height->store(outer.height());
}

void ListWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    storeOuterSize();
}

// With a saved size of 400 × 300 and a frame adding 8 × 30, the window first measures 408 × 330
// outside; the client part becomes 392 × 270 and the outside 400 × 300 again. Without this the
// window would grow by its frame at each opening. Equal sizes mean that no frame is known yet, so
// a later move or show tries again.
void ListWindow::fitFrame() {
    // The saved size is the outer size; once the window manager's frame is known, the client
    // part is made that much smaller, once.
    if (!frame_known_ && isVisible() && frameGeometry().size() != size()) {
        // Without the flag, a later move would set back a size the user chose.
        frame_known_ = true;
        resize(outer_ - (frameGeometry().size() - size()));
    }
}

void ListWindow::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    fitFrame(); // a window manager frames the window after it was shown
}

void ListWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    fitFrame();
}

void ListWindow::closeEvent(QCloseEvent* e) {
    storeColumnWidths();
    e->accept();
}

// The order matters: sendEvent runs the fill before it returns, so the window first appears with
// its rows and with the title suffix that tick() relies on.
void list_window_open(ListWindow* window) {
    QEvent fill(static_cast<QEvent::Type>(LIST_FILL_EVENT));
    QCoreApplication::sendEvent(window, &fill);
    window->show();
    window->update();
    popup_add(window);
}

bool list_window_raise(ListWindow* window) {
    if (window == nullptr) {
        return false;
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
}

// Does not look for duplicates: a window added twice would get each network message twice.
void popup_add(ListWindow* window) {
    popup_list().emplace_back(window);
}

void popup_notify_network_changed() {
    auto& list = popup_list();
    // Goes by index and reads the size anew each round, so a handler that opens a window may make
    // the vector grow. Erasing moves the next entry to i, so i stays.
    for (size_t i = 0; i < list.size();) {
        if (list[i].isNull()) {
            list.erase(list.begin() + static_cast<ptrdiff_t>(i));
            continue;
        }
        QEvent changed(static_cast<QEvent::Type>(NETWORK_CHANGED_EVENT));
        QCoreApplication::sendEvent(list[i].data(), &changed);
        ++i;
    }
}

void popup_close_all() {
    // Deletes instead of closing, so the windows are gone and their widths stored on return,
    // without the event loop. The loop runs over a copy of the list.
    for (ListWindow* w : popup_windows()) {
        delete w;
    }
    popup_list().clear();
}

// The pointers are plain ones, to be used before control returns to the event loop, where a closed
// window is deleted.
std::vector<ListWindow*> popup_windows() {
    std::vector<ListWindow*> open;
    for (const QPointer<ListWindow>& w : popup_list()) {
        if (!w.isNull()) {
            open.push_back(w.data());
        }
    }
    return open;
}
