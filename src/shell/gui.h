// The windowed run: engine start-up, the main window, the event loop.
#pragma once

#include "shell/options.h"

// Runs the program with its windows; the process exit status.
int gui_run(int argc, char** argv, const Options& options);
