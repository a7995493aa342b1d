// Message-box routing between the engine and whoever presents it.
#include "core/ui_hooks.h"

#include <atomic>
#include <cstdio>

namespace {
void stderr_box(const char* title, const char* text, MessageIcon) {
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
}
std::atomic<MessageBoxFn> handler{stderr_box};
} // namespace

MessageBoxFn ui_set_message_box(MessageBoxFn fn) {
    return handler.exchange(fn ? fn : stderr_box);
}

void ui_message_box(const char* title, const char* text, MessageIcon icon) {
    handler.load()(title, text, icon);
}
