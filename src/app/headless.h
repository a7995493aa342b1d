// The run without windows: the same engine start-up and threads, outputs at the end.
#pragma once

#include "app/options.h"

// Runs until the capture ends (or SIGINT/SIGTERM), then prints the requested tables. The
// process exit status.
int headless_run(const Options& options);
