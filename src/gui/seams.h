// Widgets and calls of other subsystems that the shell places: each function is the one point
// where the shell reaches that subsystem.
#pragma once

class QWidget;
class ProtocolKey;

// The network window (map) as a child of parent.
QWidget* seam_create_map_window(QWidget* parent);
// The zoom box for the map window as a child of parent.
QWidget* seam_create_zoom_box(QWidget* parent, QWidget* map_window);
// Shows the current protocol focus in the key, in the palette's colours.
void seam_show_current_focus(ProtocolKey* key);
// Opens the Focus Builder owned by the main window (modal); available tells whether it exists.
bool seam_focus_builder_available();
void seam_open_focus_builder(QWidget* owner);
