// Drives an Alarm Builder as a user does: focus, typing, Tab, clicks and double clicks.
#pragma once

#include "gui/calarm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace calarm_testing {

template <class W = QWidget> W* ctl(const AlarmBuilder* d, int32_t id) {
    W* w = qobject_cast<W*>(d->control(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

inline QTreeWidget* rows(const AlarmBuilder* d) {
    return ctl<QTreeWidget>(d, CALARM_LIST);
}

inline void click(const AlarmBuilder* d, int32_t id) {
    ctl<QAbstractButton>(d, id)->click();
}

inline QString text(const AlarmBuilder* d, int32_t id) {
    QWidget* w = d->control(id);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        return c->currentText();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    return qobject_cast<QLabel*>(w)->text();
}

// Focuses the control, types text into it, and leaves it with Tab.
inline void type(const AlarmBuilder* d, int32_t id, const QString& value) {
    QWidget* w = d->control(id);
    w->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(w->hasFocus()) << id;
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setEditText(value);
    } else {
        qobject_cast<QLineEdit*>(w)->setText(value);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(w->hasFocus()) << id;
}

// The events of a real double click on row i: press, release, press, double click, release.
inline void double_click_row(const AlarmBuilder* d, int i) {
    QTreeWidget* list = rows(d);
    QCoreApplication::processEvents(); // the view lays its rows out
    const QPoint at = list->visualItemRect(list->topLevelItem(i)).center();
    QWidget* view = list->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    QTest::mouseDClick(view, Qt::LeftButton, {}, at);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
}

// Edits the label of row i: the editor's text replaced by typed, then Enter. The editor's
// length limit, or -1 when no editor opened.
inline int edit_label(const AlarmBuilder* d, int i, const QString& typed) {
    QTreeWidget* list = rows(d);
    list->editItem(list->topLevelItem(i), 0);
    QPointer<QLineEdit> editor = list->viewport()->findChild<QLineEdit*>();
    EXPECT_NE(editor, nullptr);
    if (editor == nullptr) {
        return -1;
    }
    editor->selectAll();
    if (typed.isEmpty()) {
        editor->clear();
    }
    QTest::keyClicks(editor, typed);
    const int limit = editor->maxLength();
    QTest::keyClick(editor, Qt::Key_Return);
    // The view takes the text and closes the editor in queued calls; run them.
    for (int i = 0; editor != nullptr && i < 100; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(editor, nullptr) << "the label editor stayed open";
    return limit;
}

} // namespace calarm_testing
