// The shell's points of contact with the map subsystem's widgets and the Focus Builder.
#include "shell/seams.h"

#include "map/protocol.h"

#include <QFrame>

// The network window and the zoom box are not built yet: an empty sunken frame holds their
// place so the layout is complete.
QWidget* seam_create_map_window(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(QStringLiteral("netwindow"));
    f->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, Qt::black);
    f->setPalette(p);
    f->setAutoFillBackground(true);
    return f;
}

QWidget* seam_create_zoom_box(QWidget* parent, QWidget*) {
    auto* f = new QFrame(parent);
    f->setObjectName(QStringLiteral("zoom"));
    f->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    return f;
}

// No focus data yet: the key shows "No Focus".
void seam_show_current_focus(ProtocolKey* key) {
    key->showNoFocus();
}

bool seam_focus_builder_available() {
    return false;
}
void seam_open_focus_builder(QWidget*) {}
