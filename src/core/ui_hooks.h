// The engine's one way to show a message box: the shell installs a handler, headless runs and
// tests get one line on standard error (or their own recorder).
#pragma once

#include <cstdint>

enum MessageIcon : int32_t {
    MESSAGE_ERROR = 0,
    MESSAGE_WARNING = 1,
    MESSAGE_INFORMATION = 2,
};

using MessageBoxFn = void (*)(const char* title, const char* text, MessageIcon icon);

// Installs fn (null restores the standard-error handler); returns the previous handler.
MessageBoxFn ui_set_message_box(MessageBoxFn fn);
// Shows a message box without an owner window.
void ui_message_box(const char* title, const char* text, MessageIcon icon);
