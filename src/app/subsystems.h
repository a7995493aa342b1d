// Connects the subsystems' start-up and exit steps, model hooks and cycle steps.
#pragma once

// Fills startup_hooks with the resolver, alarm, drawing and focus steps, and installs the
// resolver and the alarm engine into the model and the capture cycle. Call before start-up.
void subsystems_install();
// The resolver's part: node names and manufacturers for new nodes.
void subsystems_install_resolver();
// The alarm engine's part: the alarm ranking of new networks and the cycle's alarm passes.
void subsystems_install_alarms();
// The map's part, for a run that draws one (windows, or a snapshot): label widths, link colours
// and the drawing of the current network under the display mutex in every cycle.
void subsystems_install_map();
// Ends the worker threads that start-up started (the resolver), so the process exits cleanly.
void subsystems_stop();
