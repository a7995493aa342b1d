// The windowed run: engine start-up, the main window, the event loop.
#pragma once

#include "app/options.h"
#include "gui/shell_context.h"

// Runs the program with its windows; the process exit status.
int gui_run(int argc, char** argv, const Options& options);

// Start-up's steps for the windows (logical palette, the capture and alarm threads' hooks into
// the windows), run after the focus file and before the threads start.
void gui_startup_steps(StartupState* state);
// Fills context from what start-up made; the exit sequence is start-up's, with the windows
// destroyed and the palette released at its point. state outlives the windows.
void gui_fill_context(StartupState* state, ShellContext* context);
