// Find dialog shared by the report viewers.
#include "gui/find_dialog.h"

#include "core/ui_hooks.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace {
// Keeps a single modeless Find dialog that searches whichever text edit was last registered as
// target. The dialog and the target are held as weak pointers, so closing the one or destroying
// the other leaves a null that the functions here test for. Typing copies the text into a shared
// string that fills the next dialog, and Find Next passes text and options to a search that starts
// just past the start of the selection, so repeated clicks step from match to match.
QPointer<FindDialog> g_dialog;      // GUI thread only
QPointer<QTextEdit> g_target;       // the viewer that last had the focus
QString g_search_text;              // kept between dialogs, as the one shared search buffer
constexpr int kSearchTextMax = 127; // a buffer of 128 characters with its terminator
} // namespace

bool find_after_selection_start(QTextEdit* edit, const QString& text,
                                QTextDocument::FindFlags flags) {
    if (edit == nullptr || text.isEmpty()) {
        return false;
    }
    QTextDocument* doc = edit->document();
    // With a match selected at positions 10 to 14 the next search starts at 11, so it cannot
    // return the same match but can still find one that overlaps it.
    const int from = edit->textCursor().selectionStart() + 1;
    // The count includes the closing paragraph separator: an empty document has 1 character, from
    // is 1, and the search ends here.
    if (from >= doc->characterCount()) {
        return false;
    }
    const QTextCursor found = doc->find(text, from, flags);
    if (found.isNull()) {
        return false;
    }
    edit->setTextCursor(found);
    edit->ensureCursorVisible();
    return true;
}

FindDialog* FindDialog::open(QWidget* owner) {
    // The owner matters just when a dialog is created; an open one keeps its first owner.
    if (g_dialog == nullptr) {
        g_dialog = new FindDialog(owner);
    }
    g_dialog->show();
    g_dialog->raise();
    g_dialog->activateWindow();
    g_dialog->what_->setFocus();
    return g_dialog;
}

FindDialog* FindDialog::current() {
    return g_dialog;
}

void FindDialog::setTarget(QTextEdit* edit) {
    g_target = edit;
}

QTextEdit* FindDialog::target() {
    return g_target;
}

FindDialog::FindDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("Find"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    what_ = new QLineEdit(this);
    what_->setObjectName(QStringLiteral("findWhat"));
    what_->setMaxLength(kSearchTextMax);
    label->setBuddy(what_);
    whole_word_ = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    whole_word_->setObjectName(QStringLiteral("wholeWord"));
    match_case_ = new QCheckBox(QStringLiteral("Match &case"), this);
    match_case_->setObjectName(QStringLiteral("matchCase"));
    find_next_ = new QPushButton(QStringLiteral("&Find Next"), this);
    find_next_->setObjectName(QStringLiteral("findNext"));
    find_next_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(what_, 0, 1);
    grid->addWidget(find_next_, 0, 2);
    grid->addWidget(whole_word_, 1, 0, 1, 2);
    grid->addWidget(cancel_, 1, 2);
    grid->addWidget(match_case_, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setTabOrder(what_, whole_word_);
    setTabOrder(whole_word_, match_case_);
    setTabOrder(match_case_, find_next_);
    setTabOrder(find_next_, cancel_);

    // Restored before textChanged is connected, so the handler does not run for it; the
    // updateWidgets call at the end sets the button's first state instead.
    what_->setText(g_search_text);
    what_->selectAll();

    connect(what_, &QLineEdit::textChanged, this, [this](const QString& text) {
        g_search_text = text;
        updateWidgets();
    });
    connect(find_next_, &QPushButton::clicked, this, &FindDialog::findNext);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    updateWidgets();
}

void FindDialog::updateWidgets() {
    find_next_->setEnabled(!what_->text().isEmpty());
}

void FindDialog::findNext() {
    QTextEdit* edit = g_target;
    // The button's state follows the text alone, so a missing target has to be caught here; the
    // click then does nothing.
    if (edit == nullptr || what_->text().isEmpty()) {
        return;
    }
    QTextDocument::FindFlags flags;
    if (match_case_->isChecked()) {
        flags |= QTextDocument::FindCaseSensitively;
    }
    if (whole_word_->isChecked()) {
        flags |= QTextDocument::FindWholeWords;
    }
    if (!find_after_selection_start(edit, what_->text(), flags)) {
        ui_message_box("Find", "Text not found.", MESSAGE_INFORMATION);
    }
}
