// The shell's points of contact with the map subsystem's widgets and the Focus Builder.
#include "gui/seams.h"

#include "core/list.h"
#include "gui/focus_builder.h"
#include "gui/netwindow.h"
#include "gui/protocol.h"
#include "gui/wnode.h"
#include "gui/zoom.h"
#include "map/cfocus.h"
#include "map/logpal.h"
#include "protocols/pd.h"

#include <mutex>

// Builds the map window and the zoom box tied to it, and fills the protocol key from the current
// focus. The map must exist before the zoom box, which receives it. Focus data is copied under its
// lock and displayed after release, so no widget code runs while the lock is held.
QWidget* seam_create_map_window(QWidget* parent) {
    auto* w = new NetworkWindow(parent);
    w->setObjectName(QStringLiteral("netwindow"));
    QObject::connect(w, &NetworkWindow::stationDoubleClicked, w,
                     [](Node* node) { watch_node_open(node); });
    return w;
}

// The cast gives null when map_window is not a NetworkWindow, and the zoom box then receives null.
QWidget* seam_create_zoom_box(QWidget* parent, QWidget* map_window) {
    return new ZoomBox(qobject_cast<NetworkWindow*>(map_window), parent);
}

void seam_show_current_focus(ProtocolKey* key) {
    QString name;
    std::vector<KeyEntry> entries;
    bool have = false;
    {
        std::lock_guard<std::mutex> g(focus_lock());
        if (current_focus != nullptr) {
            have = true;
            name = QString::fromLatin1(current_focus->name);
            // An entry without a node still gets its row, with its colour and empty texts.
            list_each(current_focus->entries, [&](void* data) {
                const auto* e = static_cast<const FocusEntry*>(data);
                const QString text =
                    e->node != nullptr ? QString::fromLatin1(e->node->description) : QString();
                const QString protocol =
                    e->node != nullptr ? QString::fromLatin1(e->node->name) : QString();
                entries.push_back({text, QColor::fromRgb(logpal_rgb(e->colour)), protocol});
            });
        }
    }
    if (!have) {
        key->showNoFocus();
        return;
    }
    key->showFocus(name, entries, QColor::fromRgb(logpal_rgb(32)));
}

bool seam_focus_builder_available() {
    return true;
}
void seam_open_focus_builder(QWidget* owner) {
    focus_builder_open(owner);
}
