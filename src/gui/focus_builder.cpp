// Focus Builder: dictionary list, focus editor, protocol tree, drag and drop, OK and Cancel.
#include "gui/focus_builder.h"

#include "app/default.h"
#include "core/hutil.h"
#include "core/list.h"
#include "gui/color_box.h"
#include "gui/dialog_units.h"
#include "gui/fonts.h"
#include "gui/palette_editor.h"
#include "gui/protocol.h"
#include "map/cfocus.h"
#include "map/logpal.h"
#include "model/net.h"
#include "protocols/pd.h"
#include "protocols/symbol.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>
#include <vector>

namespace {

// Edits a copy of the focus dictionary in a modal dialog and swaps that copy in on OK. Rows of the
// three widgets carry raw pointers to the focus, entry or protocol they show, so rows and model
// objects have to come and go in step. Selecting a focus sets selected_ and refills the editor.
// Dragging a protocol carries its name, which is looked up again at the drop and appended to the
// selected focus. Accepting hands the copy over and refreshes what depends on it; otherwise the
// destructor frees it.
constexpr int kDataRole = Qt::UserRole;

// Turns the integer stored by data_of back into a pointer; a row without data yields 0 and so
// null. The type is not checked, so T has to match what was stored for that widget.
template <class T> T* item_data(const QVariant& v) {
    return reinterpret_cast<T*>(v.value<quintptr>());
}
template <class T> QVariant data_of(T* p) {
    return QVariant::fromValue(reinterpret_cast<quintptr>(p));
}

// Rows of the focus editor: the description in the entry's colour on black, selected or not.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The colour is looked up from the entry's slot at every paint, so a new slot or a changed
    // palette needs a repaint of the viewport but no new rows.
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto* entry = item_data<const FocusEntry>(index.data(kDataRole));
        p->fillRect(option.rect, Qt::black);
        if (entry == nullptr) {
            return;
        }
        p->setPen(QColor::fromRgb(logpal_rgb(entry->colour)));
        p->setFont(option.font);
        p->drawText(option.rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
    }
    // The 8 extra pixels are the 4 that paint leaves on the left and 4 more on the right: a text
    // 60 pixels wide asks for 68.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        return {QFontMetrics(option.font).horizontalAdvance(text) + 8, FOCUS_EDITOR_ROW_HEIGHT};
    }
};

// In-place editing of a focus name: at most 31 characters.
class NameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            // One less than the size of the name field, which leaves room for the terminator when
            // onNameEdited copies the text there.
            line->setMaxLength(FOCUS_NAME_SIZE - 1);
        }
        return w;
    }
};

// The focus editor list box: accepts protocols dragged from the tree.
class EditorList : public QListWidget {
public:
    // The list adds no row of its own on a drop. It passes the protocol to the callback, which
    // decides whether the focus can take it and then creates both entry and row.
    EditorList(QWidget* parent, std::function<void(ProtocolNode*)> dropped)
        : QListWidget(parent), dropped_(std::move(dropped)) {
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DropOnly);
    }

protected:
    // Enter and move both bypass the base class, which would compare the data with the model's own
    // MIME types and refuse this one.
    void dragEnterEvent(QDragEnterEvent* e) override { accept_protocol(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { accept_protocol(e); }
    void dropEvent(QDropEvent* e) override {
        if (!e->mimeData()->hasFormat(FOCUS_PROTOCOL_MIME)) {
            e->ignore();
            return;
        }
        // The drop is accepted before the callback runs, so a refusal by dropProtocol reaches the
        // user through the status line and the beep, not through the drag's result.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // Only a name the protocol file defines becomes an entry, whoever started the drag.
        const QByteArray name = e->mimeData()->data(FOCUS_PROTOCOL_MIME);
        // The dragged bytes are a name and not a pointer, so data from elsewhere can at worst name
        // an unknown symbol, or one without a protocol node, and both are ignored.
        Symbol* s = symbol_lookup(name.constData());
        if (s != nullptr && s->node != nullptr) {
            dropped_(s->node);
        }
    }

private:
    // Takes the move event because the enter event derives from it, so one helper serves both
    // handlers.
    static void accept_protocol(QDragMoveEvent* e) {
        if (e->mimeData()->hasFormat(FOCUS_PROTOCOL_MIME)) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
    }
    std::function<void(ProtocolNode*)> dropped_;
};

// The protocol tree: its items drag their protocol's name, shown as the item's picture while
// the mouse cursor is hidden.
class ProtocolTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void startDrag(Qt::DropActions) override {
        QTreeWidgetItem* item = currentItem();
        const auto* node =
            item != nullptr ? item_data<ProtocolNode>(item->data(0, kDataRole)) : nullptr;
        if (node == nullptr) {
            return;
        }
        auto* mime = new QMimeData;
        mime->setData(FOCUS_PROTOCOL_MIME, QByteArray(node->name));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const QRect r = visualItemRect(item);
        drag->setPixmap(viewport()->grab(r));
        // The hot spot is the cursor's place inside the row, so the picture stays where it was
        // grabbed: a row at (20, 42) and a cursor at (50, 50) give (30, 8).
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - r.topLeft());
        QPixmap none(32, 32);
        none.fill(Qt::transparent);
        drag->setDragCursor(none, Qt::CopyAction);
        drag->setDragCursor(none, Qt::MoveAction);
        // Runs until the drop or a cancel. Copy is the sole action offered, so the tree keeps its
        // row and the result needs no handling.
        drag->exec(Qt::CopyAction);
    }
};

QLabel* caption(QWidget* parent, const QString& text, const QRect& r) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(r);
    return l;
}

QPushButton* push_button(QWidget* parent, const QString& text, int id, const QRect& r) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setGeometry(r);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // whichever one has the focus. Switched off, Enter stays with OK, which is made the default
    // explicitly.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Builds the widgets first, then copies the dictionary and fills list and tree from it, then
// connects the signals, and selects the first focus last. The fill functions need the widgets and
// working_, and the selection needs the connections.
FocusBuilder::FocusBuilder(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("focus1200"));
    setWindowTitle(QStringLiteral("Focus Builder"));
    setModal(true);
    DialogUnits du(font());
    setFixedSize(du.size(480, 180));

    caption(this, QStringLiteral("Focus Dictionary"), du.rect(7, 5, 110, 9));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("list1013"));
    list_->setAccessibleName(QStringLiteral("ListFoc1"));
    list_->setGeometry(du.rect(7, 15, 110, 137));
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(1);
    list_->setColumnWidth(0, FOCUS_LIST_COLUMN_WIDTH);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    list_->setItemDelegate(new NameDelegate(list_));
    list_->setContextMenuPolicy(Qt::CustomContextMenu);

    caption(this, QStringLiteral("Focus Editor"), du.rect(124, 5, 150, 9));
    editor_ = new EditorList(this, [this](ProtocolNode* node) { dropProtocol(node); });
    editor_->setObjectName(QStringLiteral("editor1012"));
    editor_->setGeometry(du.rect(124, 15, 150, 137));
    editor_->setFont(arial_cell(13));
    editor_->setItemDelegate(new EntryDelegate(editor_));
    editor_->setUniformItemSizes(true);
    editor_->setSelectionMode(QAbstractItemView::SingleSelection);
    editor_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The delegate paints rows alone, so the base colour is made black too; otherwise the area
    // below the last row would stand out.
    QPalette black = editor_->palette();
    black.setColor(QPalette::Base, Qt::black);
    editor_->setPalette(black);

    caption(this, QStringLiteral("Protocol Tree"), du.rect(281, 5, 192, 9));
    tree_ = new ProtocolTree(this);
    tree_->setObjectName(QStringLiteral("tree1011"));
    tree_->setAccessibleName(QStringLiteral("Tree1"));
    tree_->setGeometry(du.rect(281, 15, 192, 137));
    tree_->setHeaderHidden(true);
    tree_->setIconSize(QSize(16, 16));
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setDragEnabled(true);
    tree_->setDragDropMode(QAbstractItemView::DragOnly);

    new_ = push_button(this, QStringLiteral("New"), FOCUS_BUTTON_NEW, du.rect(7, 159, 50, 14));
    delete_ =
        push_button(this, QStringLiteral("Delete"), FOCUS_BUTTON_DELETE, du.rect(67, 159, 50, 14));
    palette_ = push_button(this, QStringLiteral("Edit Palette"), FOCUS_BUTTON_PALETTE,
                           du.rect(124, 159, 60, 14));
    ok_ = push_button(this, QStringLiteral("OK"), FOCUS_BUTTON_OK, du.rect(363, 159, 50, 14));
    ok_->setDefault(true);
    cancel_ =
        push_button(this, QStringLiteral("Cancel"), FOCUS_BUTTON_CANCEL, du.rect(423, 159, 50, 14));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setGeometry(du.rect(190, 160, 168, 12));

    // From here on the dialog changes this copy, and focus_dictionary is left alone until accept
    // installs it.
    working_ = cfocus_copy(focus_dictionary);
    fillList();
    fillTree();

    connect(list_, &QTreeWidget::itemSelectionChanged, this, &FocusBuilder::onSelectionChanged);
    connect(list_, &QTreeWidget::itemChanged, this, &FocusBuilder::onNameEdited);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("New"), this, &FocusBuilder::newFocus)
            ->setData(int(FOCUS_MENU_NEW));
        menu.addAction(QStringLiteral("Delete"), this, &FocusBuilder::deleteFocus)
            ->setData(int(FOCUS_MENU_DELETE));
        menu.addAction(QStringLiteral("Rename"), this, &FocusBuilder::renameFocus)
            ->setData(int(FOCUS_MENU_RENAME));
        menu.exec(list_->viewport()->mapToGlobal(at));
    });
    connect(editor_, &QListWidget::itemDoubleClicked, this,
            [this] { chooseColour(QCursor::pos()); });
    connect(editor_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        // The position of a context menu request on an item view is relative to its viewport, so
        // it is mapped from there. The lambda below captures the result by value to open the
        // colour chooser at the same spot.
        const QPoint global = editor_->viewport()->mapToGlobal(at);
        QAction* choose = menu.addAction(QStringLiteral("Choose colour"), this,
                                         [this, global] { chooseColour(global); });
        choose->setData(int(FOCUS_MENU_CHOOSE_COLOUR));
        QAction* remove =
            menu.addAction(QStringLiteral("Delete"), this, &FocusBuilder::deleteEntry);
        remove->setData(int(FOCUS_MENU_DELETE_ENTRY));
        // Both commands act on the selected entry, so they are greyed when the editor has none.
        choose->setEnabled(selectedEntry() != nullptr);
        remove->setEnabled(selectedEntry() != nullptr);
        menu.exec(global);
    });
    connect(new_, &QPushButton::clicked, this, &FocusBuilder::newFocus);
    connect(delete_, &QPushButton::clicked, this, &FocusBuilder::deleteFocus);
    connect(palette_, &QPushButton::clicked, this, &FocusBuilder::editPalette);
    connect(ok_, &QPushButton::clicked, this, &FocusBuilder::accept);
    connect(cancel_, &QPushButton::clicked, this, &FocusBuilder::reject);

    // The first focus starts selected, which fills the focus editor.
    if (QTreeWidgetItem* first = list_->topLevelItem(0)) {
        // Has to follow the connect calls: the selection signal is what sets selected_ and fills
        // the editor. With an empty dictionary nothing is selected, and updateWidgets below leaves
        // Delete disabled.
        list_->setCurrentItem(first);
        first->setSelected(true);
    }
    updateWidgets();
}

// After OK working_ is null, because accept has given the copy away.
FocusBuilder::~FocusBuilder() {
    // Cancel, or a dialog closed without OK: the working copy goes, nothing else changes.
    cfocus_free(working_);
}

QPushButton* FocusBuilder::button(int id) const {
    switch (id) {
    case FOCUS_BUTTON_NEW:
        return new_;
    case FOCUS_BUTTON_DELETE:
        return delete_;
    case FOCUS_BUTTON_PALETTE:
        return palette_;
    case FOCUS_BUTTON_OK:
        return ok_;
    case FOCUS_BUTTON_CANCEL:
        return cancel_;
    default:
        return nullptr;
    }
}

// A current row is not enough: the view can have a current item that is not selected, so both are
// checked, as is the focus. The result still belongs to the focus and must not be kept past
// deleteEntry, deleteFocus or accept.
FocusEntry* FocusBuilder::selectedEntry() const {
    QListWidgetItem* item = editor_->currentItem();
    if (item == nullptr || selected_ == nullptr || !item->isSelected()) {
        return nullptr;
    }
    return item_data<FocusEntry>(item->data(kDataRole));
}

void FocusBuilder::fillList() {
    naming_ = true;
    list_each(working_, [this](void* d) {
        auto* focus = static_cast<Focus*>(d);
        auto* item = new QTreeWidgetItem(QStringList{QString::fromLatin1(focus->name)});
        // The pointer identifies the row, not the text: names can repeat, as newFocus gives the
        // same one each time.
        item->setData(0, kDataRole, data_of(focus));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        list_->addTopLevelItem(item);
    });
    naming_ = false;
}

void FocusBuilder::fillTree() {
    const QIcon branch = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon leaf = style()->standardIcon(QStyle::SP_FileIcon);
    auto add = [&](ProtocolNode* node, QTreeWidgetItem* parent) {
        auto* item = new QTreeWidgetItem(QStringList{QString::fromLatin1(node->description)});
        item->setData(0, kDataRole, data_of(node));
        item->setIcon(0, node->child != nullptr ? branch : leaf);
        // Replaces the default flags instead of adding to them, so tree rows can be dragged but
        // neither edited nor dropped on.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        if (parent != nullptr) {
            parent->addChild(item);
        } else {
            tree_->addTopLevelItem(item);
        }
        return item;
    };
    // Under each parent: the leaves in tree order, except the last sibling (the catch-all),
    // then the protocols with children in reverse tree order, each with its own children.
    std::function<void(ProtocolNode*, QTreeWidgetItem*)> insert = [&](ProtocolNode* first,
                                                                      QTreeWidgetItem* parent) {
        std::vector<ProtocolNode*> branches;
        // For siblings A, B, C, D, E where B and D have children, the rows become A, C, D, B.
        // Leaves are added at once, branches are held back and replayed backwards, and E is left
        // out because it has no next. A last sibling with children is kept, since the child test
        // comes first.
        for (ProtocolNode* n = first; n != nullptr; n = n->next) {
            if (n->child != nullptr) {
                branches.push_back(n);
            } else if (n->next != nullptr) {
                add(n, parent);
            }
        }
        for (auto it = branches.rbegin(); it != branches.rend(); ++it) {
            // The branch's own row is created as the argument, so it exists before the recursion
            // hangs children under it.
            insert((*it)->child, add(*it, parent));
        }
    };
    if (protocol_root != nullptr) {
        insert(protocol_root, nullptr);
        tree_->expandItem(tree_->topLevelItem(0)); // the root's protocols show at once
    }
}

// Clearing comes first, so with no focus selected the editor ends up empty. deleteFocus relies on
// this to get rid of rows that point into the focus it is about to free.
void FocusBuilder::fillEditor() {
    editor_->clear();
    if (selected_ == nullptr) {
        return;
    }
    list_each(selected_->entries, [this](void* d) {
        auto* entry = static_cast<FocusEntry*>(d);
        // An entry without a protocol node still gets a row, with empty text, so it can be
        // selected and deleted.
        auto* item = new QListWidgetItem(
            entry->node != nullptr ? QString::fromLatin1(entry->node->description) : QString(),
            editor_);
        item->setData(kDataRole, data_of(entry));
        item->setSizeHint(QSize(0, FOCUS_EDITOR_ROW_HEIGHT));
    });
    if (editor_->count() > 0) {
        editor_->setCurrentRow(0);
    }
}

void FocusBuilder::onSelectionChanged() {
    const QList<QTreeWidgetItem*> rows = list_->selectedItems();
    Focus* focus = rows.isEmpty() ? nullptr : item_data<Focus>(rows.first()->data(0, kDataRole));
    // Refilling for an unchanged focus would move the editor back to its first row and wipe the
    // status message, so this is done just when the focus differs.
    if (focus != selected_) {
        selected_ = focus;
        status_->clear();
        fillEditor();
    }
    updateWidgets();
}

// The new focus goes into the working copy and the list but is not selected, so the editor and
// later drops stay with the focus selected before.
void FocusBuilder::newFocus() {
    Focus* focus = focus_create("New Focus");
    list_append(working_, focus);
    naming_ = true;
    auto* item = new QTreeWidgetItem(QStringList{QString::fromLatin1(focus->name)});
    item->setData(0, kDataRole, data_of(focus));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    list_->addTopLevelItem(item);
    naming_ = false;
}

void FocusBuilder::deleteFocus() {
    const QList<QTreeWidgetItem*> rows = list_->selectedItems();
    if (rows.isEmpty()) {
        return;
    }
    QTreeWidgetItem* item = rows.first();
    auto* focus = item_data<Focus>(item->data(0, kDataRole));
    // No focus is selected afterwards: the editor empties before the focus goes.
    list_->blockSignals(true);
    delete item;
    list_->clearSelection();
    list_->setCurrentItem(nullptr);
    list_->blockSignals(false);
    // The blocked signals mean onSelectionChanged did not run, so the selection is reset by hand.
    // The editor is then emptied while the entries its rows point to still exist.
    selected_ = nullptr;
    fillEditor();
    // Taken out of the list before it is freed, so the working copy holds no dangling pointer that
    // a later install or the destructor would meet.
    list_remove(working_, focus);
    focus_free(focus);
    updateWidgets();
}

// Opens the editor made by NameDelegate; the finished text comes back through itemChanged to
// onNameEdited.
void FocusBuilder::renameFocus() {
    const QList<QTreeWidgetItem*> rows = list_->selectedItems();
    if (!rows.isEmpty()) {
        list_->editItem(rows.first(), 0);
    }
}

void FocusBuilder::onNameEdited(QTreeWidgetItem* item) {
    // Changes the dialog makes to a row itself are not user input and must not be written back to
    // the focus.
    if (naming_) {
        return;
    }
    auto* focus = item_data<Focus>(item->data(0, kDataRole));
    if (focus == nullptr) {
        return;
    }
    const QString text = item->text(0);
    // An emptied name is not stored; the focus keeps its old one, which the lines below put back
    // in the row.
    if (!text.isEmpty()) {
        // Names are stored as Latin-1 bytes, like the focus file and the key read them.
        hutil_copy_text(focus->name, text.toLatin1().constData(), FOCUS_NAME_SIZE);
    }
    // The row is rewritten from the stored bytes, so it shows what was kept, including any change
    // the Latin-1 conversion made. setText emits itemChanged again, and without naming_ this
    // method would call itself.
    naming_ = true;
    item->setText(0, QString::fromLatin1(focus->name));
    naming_ = false;
    list_->resizeColumnToContents(0);
}

// Both refusals come before focus_add, so a failed drop leaves focus and editor unchanged. The
// node must not be null, as its description is read; the drop handler checks that first.
bool FocusBuilder::dropProtocol(ProtocolNode* node) {
    if (selected_ == nullptr) {
        status_->setText(QString::fromLatin1(FOCUS_NO_FOCUS_TEXT));
        QApplication::beep();
        return false;
    }
    if (selected_->count >= FOCUS_ENTRIES_MAX) {
        status_->setText(QString::fromLatin1(FOCUS_FULL_TEXT));
        QApplication::beep();
        return false;
    }
    FocusEntry* entry = focus_add(selected_, node, 0);
    // Naming editor_ as the parent appends the row, which keeps the rows in the order of the
    // entries.
    auto* item = new QListWidgetItem(QString::fromLatin1(node->description), editor_);
    item->setData(kDataRole, data_of(entry));
    item->setSizeHint(QSize(0, FOCUS_EDITOR_ROW_HEIGHT));
    status_->clear();
    updateWidgets();
    return true;
}

void FocusBuilder::chooseColour(const QPoint& at) {
    if (selectedEntry() == nullptr) {
        return;
    }
    const int slot = colour_choose(this, at);
    // A negative result leaves the entry as it was. For the others setEntryColour looks up the
    // selected entry again, so no entry pointer is held while the chooser is open.
    if (slot >= 0) {
        setEntryColour(slot);
    }
}

// Accepts slots from 0 to CHOOSER_SWATCHES - 1 and ignores others without a message.
void FocusBuilder::setEntryColour(int slot) {
    FocusEntry* entry = selectedEntry();
    if (entry == nullptr || slot < 0 || slot >= CHOOSER_SWATCHES) {
        return;
    }
    entry->colour = slot;
    // The slot changed in the entry, not in the list item, so the view does not know of it and has
    // to be told to repaint.
    editor_->viewport()->update();
}

void FocusBuilder::deleteEntry() {
    FocusEntry* entry = selectedEntry();
    if (entry == nullptr) {
        return;
    }
    // The row goes before the entry, so no row is left pointing to an entry the focus has given
    // up. The entry pointer was read from that row beforehand.
    delete editor_->currentItem();
    focus_remove(selected_, entry);
    status_->clear();
    updateWidgets();
}

void FocusBuilder::editPalette() {
    PaletteEditor editor(this);
    // Connected before exec, because the changes arrive while the Palette Editor is open; the
    // entries behind it then repaint at once in their new colours.
    connect(&editor, &PaletteEditor::paletteChanged, this,
            [this] { editor_->viewport()->update(); });
    editor.exec();
}

void FocusBuilder::accept() {
    Focus* chosen = selected_;
    if (chosen != nullptr) {
        // With no focus selected the setting keeps its earlier name. The size passed is that of
        // the destination, which may differ from the focus's own name field.
        hutil_copy_text(g_settings.focus, chosen->name, sizeof g_settings.focus);
    }
    // Swapped under the focus lock; the old dictionary is freed only once no reader can be in it.
    cfocus_install(working_, chosen);
    // The installed copy is now the live dictionary. If working_ kept its pointer, the destructor
    // would free that dictionary while it is in use.
    working_ = nullptr;
    selected_ = nullptr;
    // The key and the link colours are refreshed after the install, since they have to reflect the
    // focus that has just become current.
    protocol_show_current_focus();
    net_recolour_links(net_current());
    QDialog::accept();
}

// To be called after selected_ changes. Only Delete depends on it; New stays enabled, so an
// emptied dictionary can be filled again.
void FocusBuilder::updateWidgets() {
    delete_->setEnabled(selected_ != nullptr);
}

// The dialog lives on the stack and exec returns once it is closed, so after Cancel the working
// copy is freed as this function ends.
void focus_builder_open(QWidget* owner) {
    FocusBuilder builder(owner);
    builder.exec();
}
