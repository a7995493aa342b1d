// Message boxes of the windowed program: the engine's message hook shown as QMessageBox.
#pragma once

// Installs the handler; boxes asked for from another thread are shown on the GUI thread and the
// caller waits until the user closes them.
void message_box_install();
