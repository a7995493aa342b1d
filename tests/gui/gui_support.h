// Shared pieces of the window tests: the application object, settings defaults and a recorder
// of message boxes.
#pragma once

#include "core/settings.h"
#include "core/ui_hooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QThread>

#include <string>
#include <vector>

inline void init_trivalon_resources() {
    Q_INIT_RESOURCE(trivalon);
}

namespace gui_testing {

inline QApplication* app() {
    static int argc = 1;
    static char name[] = "trivalon_gui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        auto* created = new QApplication(argc, argv);
        init_trivalon_resources();
        return created;
    }();
    return a;
}

struct Box {
    std::string title, text;
    MessageIcon icon;
};
inline std::vector<Box>& boxes() {
    static std::vector<Box> b;
    return b;
}
inline void record_box(const char* title, const char* text, MessageIcon icon) {
    boxes().push_back({title, text, icon});
}

// A clean start: the application, default settings, and message boxes recorded.
inline void fresh() {
    app();
    settings_set_defaults(&g_settings);
    boxes().clear();
    ui_set_message_box(record_box);
}

// Base of fixtures whose members are widgets: the application exists before them.
struct Fresh {
    Fresh() { fresh(); }
};

// Runs posted events until pred holds: a wait for a state, not a timing. The limit only ends a
// test whose state never comes, so it is far beyond what a loaded machine needs.
template <class Pred> bool process_until(Pred pred, int ms = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pred()) {
            return true;
        }
        QThread::msleep(2);
    }
    return pred();
}

// Names file in an open file dialog, as a user typing it would. selectFile alone leaves the
// file name box untouched while that box has the keyboard focus, which a shown dialog gets at a
// moment that depends on the machine's load; accept() then finds no file and keeps the dialog.
inline void choose_file(QFileDialog* dialog, const QString& file) {
    dialog->selectFile(file);
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setText(file);
    }
}

} // namespace gui_testing
