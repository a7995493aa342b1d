// The one modeless Find dialog of the report viewers: "Find what", "Match whole word only",
// "Match case", "Find Next" and "Cancel". It searches the viewer that last had the focus.
#pragma once

#include <QDialog>
#include <QTextDocument>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

class FindDialog : public QDialog {
    Q_OBJECT
public:
    // Opens the Find dialog owned by owner, or gives the open one the focus (whoever owns it).
    // The dialog is deleted when it closes; the next call opens a new one.
    static FindDialog* open(QWidget* owner);
    // The open dialog; null when none is open.
    static FindDialog* current();
    // The text edit Find Next searches; null when none. Tracked weakly: a destroyed edit is
    // forgotten.
    static void setTarget(QTextEdit* edit);
    static QTextEdit* target();

    // Searches the target from one character after the start of its selection to the end with
    // the dialog's choices; selects the match, or says "Text not found." in a box titled "Find".
    void findNext();

    QLineEdit* findWhat() const { return what_; }
    QCheckBox* wholeWord() const { return whole_word_; }
    QCheckBox* matchCase() const { return match_case_; }
    QPushButton* findNextButton() const { return find_next_; }

private:
    explicit FindDialog(QWidget* owner);
    void updateWidgets();

    QLineEdit* what_;
    QCheckBox* whole_word_;
    QCheckBox* match_case_;
    QPushButton* find_next_;
    QPushButton* cancel_;
};

// Searches edit for text from one character after the start of its selection; selects the
// match and returns true, or returns false and leaves the selection alone.
bool find_after_selection_start(QTextEdit* edit, const QString& text,
                                QTextDocument::FindFlags flags);
