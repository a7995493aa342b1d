// The list window pattern shared by the host list, the watch-node windows and the top-N windows,
// and the popup window list through which an adapter switch reaches every open one.
#pragma once

#include <QAbstractTableModel>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class QToolBar;
class QTreeView;

// Private messages of the list windows.
enum : int {
    NETWORK_CHANGED_EVENT = 5024, // the current network has changed
    LIST_FILL_EVENT = 5025,       // first fill right after creation
};

enum : int32_t {
    LIST_REFRESH_SECONDS = 900,
    LIST_TOOLBAR_ID = 102,
    LIST_MENU_COMMAND = 15000,
    LIST_MENU_COMMAND_DESTINATION = 15003,
};

// One row of a list window: what it shows (compared by the refill rule), a second reference
// its menu commands use, and its cells as text. The references name model records, which live
// as long as the program.
struct ListRow {
    const void* data = nullptr;
    const void* aux = nullptr;
    QStringList cells;
};

// The rows of a list window as a flat table model.
class ListRows : public QAbstractTableModel {
    Q_OBJECT
public:
    ListRows(QStringList headers, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const ListRow& row(int k) const { return rows_[static_cast<size_t>(k)]; }
    int count() const { return static_cast<int>(rows_.size()); }

    // The refill rule: walking the elements in order with k from 0, row k is rewritten when it
    // shows the element (same data), otherwise the element is inserted as a new row k. No row is
    // deleted.
    void merge(std::vector<ListRow> elements);
    // Rows 0..n-1 become the elements, by position; rows past them are removed.
    void assign(std::vector<ListRow> elements);
    void clear();

private:
    QStringList headers_;
    std::vector<ListRow> rows_;
};

// What makes one kind of list window: its class name, columns, saved sizes, identifiers and the
// items of its context menu (none: no menu).
struct ListColumn {
    const char* title;
    std::atomic<int32_t>* width; // the column's width setting
};
struct ListMenuItem {
    int32_t id;
    const char* text;
};
struct ListWindowKind {
    const char* class_name;
    std::vector<ListColumn> columns;
    std::atomic<int32_t>* outer_width;
    std::atomic<int32_t>* outer_height;
    int32_t timer_id;
    int32_t force_id;
    int32_t close_id;
    const char* menu_name;
    std::vector<ListMenuItem> menu;
};

// A top-level list window: a report-view list with full-row selection under a toolbar with
// "Force update" and "Close window", refilled every fifteen minutes with a countdown in its
// title. It deletes itself when closed, storing its column widths into the settings.
class ListWindow : public QWidget {
    Q_OBJECT
public:
    ListWindow(const ListWindowKind& kind, const QString& title);
    ~ListWindow() override;

    QTreeView* list() const { return list_; }
    ListRows* rows() const { return rows_; }
    QToolBar* toolBar() const { return toolbar_; }
    QAction* forceAction() const { return force_; }
    QAction* closeAction() const { return close_; }
    QMenu* menu() const { return menu_; }
    QTimer* timer() const { return timer_; }
    int32_t countdown() const { return countdown_; }
    // The row data of the row last right-clicked (the context menu's target).
    const ListRow& selectedRow() const { return selected_; }

    // The one-second timer's work: counts down, refills when the count runs out and shows the
    // time left in the title.
    void tick();
    // The context menu at a position of the list's viewport: shown (at global) only over a row;
    // true when it was.
    bool openContextMenu(const QPoint& viewport_position, const QPoint& global);
    // Carries out a command of the toolbar or the context menu.
    void command(int32_t id);

signals:
    // Emitted just before each fill, with the title already showing the updating suffix.
    void filling();

protected:
    // Fills the list from the model (the kind's own walk).
    virtual void fill() = 0;
    // The current network changed (message 5024).
    virtual void networkChanged() = 0;
    // A context menu command on the selected row.
    virtual void menuCommand(int32_t id) { (void)id; }

    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    // fill() with the list's redrawing switched off.
    void refill();

private:
    void replaceSuffix(const QString& suffix);
    void storeOuterSize();
    void fitFrame();
    void storeColumnWidths();

    const ListWindowKind& kind_;
    QTreeView* list_ = nullptr;
    ListRows* rows_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QAction* force_ = nullptr;
    QAction* close_ = nullptr;
    QMenu* menu_ = nullptr;
    QTimer* timer_ = nullptr;
    ListRow selected_;
    int32_t countdown_ = LIST_REFRESH_SECONDS;
    QSize outer_;              // the saved outer size the window opened with
    bool frame_known_ = false; // the window manager's frame has been taken into account
    bool widths_saved_ = false;
};

// Opening a list window: the fill message, shown, and added to the popup window list.
void list_window_open(ListWindow* window);
// Raises an open single-instance window (restored when minimised); false when window is null.
bool list_window_raise(ListWindow* window);

// The popup window list.
void popup_add(ListWindow* window);
// Sends the network changed message to every open list window, dropping closed ones.
void popup_notify_network_changed();
// Closes every open list window (at exit, before the settings are saved).
void popup_close_all();
// The list windows open now.
std::vector<ListWindow*> popup_windows();
