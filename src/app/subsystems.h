// Connects the subsystems' start-up and exit steps to the start-up sequence.
#pragma once

// Fills startup_hooks with the resolver, alarm, drawing and focus steps. Call before start-up.
void subsystems_install();
// Ends the worker threads that start-up started (the resolver), so the process exits cleanly.
void subsystems_stop();
