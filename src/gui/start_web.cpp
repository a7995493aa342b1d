// Web launcher.
#include "gui/start_web.h"

#include "core/ui_hooks.h"

#include <QDesktopServices>
#include <QUrl>

// Passes the address, read as UTF-8, to the desktop's URL handler; openUrl returning false brings
// up the message box.
void start_web(const char* address) {
    if (!QDesktopServices::openUrl(QUrl(QString::fromUtf8(address)))) {
        ui_message_box("Orvath Software", "Could not start default web browser", MESSAGE_ERROR);
    }
}
