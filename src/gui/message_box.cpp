// QMessageBox presentation of the engine's message hook.
#include "gui/message_box.h"

#include "core/ui_hooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

namespace {
// Shows a hook message as a modal box on the GUI thread. Both strings are copied into the lambda,
// a null one counts as empty, and without an application object the message is dropped.
void show_box(const char* title, const char* text, MessageIcon icon) {
    const QString t = QString::fromLocal8Bit(title ? title : "");
    const QString m = QString::fromLocal8Bit(text ? text : "");
    auto show = [t, m, icon] {
        QMessageBox box(icon == MESSAGE_ERROR     ? QMessageBox::Critical
                        : icon == MESSAGE_WARNING ? QMessageBox::Warning
                                                  : QMessageBox::Information,
                        t, m, QMessageBox::Ok);
        box.exec();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    // A blocking queued call to the caller's own thread would deadlock, so the GUI thread runs the
    // box directly.
    if (QThread::currentThread() == app->thread()) {
        show();
    } else {
        QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
    }
}
} // namespace

void message_box_install() {
    ui_set_message_box(show_box);
}
