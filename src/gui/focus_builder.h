// The "Focus Builder": the focus dictionary, the entries of the selected focus and the protocol
// tree to drag new entries from. It edits a working copy of the dictionary and installs it on
// OK; Cancel discards it.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct Focus;
struct FocusEntry;
struct List;
struct ProtocolNode;

enum : int32_t {
    FOCUS_EDITOR_ROW_HEIGHT = 14,
    FOCUS_LIST_COLUMN_WIDTH = 100,
    // Commands of the context menus.
    FOCUS_MENU_CHOOSE_COLOUR = 15001,
    FOCUS_MENU_DELETE_ENTRY = 15002,
    FOCUS_MENU_NEW = 16000,
    FOCUS_MENU_DELETE = 16001,
    FOCUS_MENU_RENAME = 16002,
    // Buttons.
    FOCUS_BUTTON_DELETE = 1062,
    FOCUS_BUTTON_NEW = 1063,
    FOCUS_BUTTON_PALETTE = 1064,
    FOCUS_BUTTON_OK = 1065,
    FOCUS_BUTTON_CANCEL = 2,
};

// The type of a protocol dragged from the tree: the protocol's name as Latin-1 text.
inline constexpr const char* FOCUS_PROTOCOL_MIME = "application/x-trivalon-protocol";

// Texts of the status line when a drop is refused.
inline constexpr const char* FOCUS_NO_FOCUS_TEXT = "Select a focus to add protocols to it";
inline constexpr const char* FOCUS_FULL_TEXT = "A focus holds at most 17 protocols";

class FocusBuilder : public QDialog {
    Q_OBJECT
public:
    explicit FocusBuilder(QWidget* owner);
    ~FocusBuilder() override;

    QTreeWidget* dictionaryList() const { return list_; }
    QListWidget* focusEditor() const { return editor_; }
    QTreeWidget* protocolTree() const { return tree_; }
    QPushButton* button(int id) const;
    QLabel* statusLine() const { return status_; }
    // The working copy (null once OK installed it) and its selected focus (null for none).
    const List* workingCopy() const { return working_; }
    Focus* selectedFocus() const { return selected_; }
    // The entry of the focus editor's current row, or null.
    FocusEntry* selectedEntry() const;

    // New, Delete and Rename of the dictionary; Rename starts editing the selected row's name.
    void newFocus();
    void deleteFocus();
    void renameFocus();
    // A protocol dropped on the focus editor: appended with slot 0 to the selected focus.
    // False, with the reason on the status line, when no focus is selected or it is full.
    bool dropProtocol(ProtocolNode* node);
    // The colour chooser at the global position at for the selected entry.
    void chooseColour(const QPoint& at);
    void setEntryColour(int slot);
    void deleteEntry();
    // "Edit Palette": the Palette Editor, modal over this dialog.
    void editPalette();

    // OK: the selected focus becomes current (its name the "focus" setting), the key shows it,
    // the working copy replaces the dictionary and every link of the current network is
    // coloured again. With none selected there is no current focus and the setting stays.
    void accept() override;

private:
    void fillList();
    void fillTree();
    void fillEditor();
    void onSelectionChanged();
    void onNameEdited(QTreeWidgetItem* item);
    void updateWidgets();

    List* working_ = nullptr;
    Focus* selected_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QListWidget* editor_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* palette_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* status_ = nullptr;
    bool naming_ = false; // the name of a row is being set by the dialog itself
};

// Opens the Focus Builder modally, owned by owner.
void focus_builder_open(QWidget* owner);
