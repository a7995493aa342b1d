// The control sliders panel "controls": seven sliders for the map's scales, the activity
// timeouts and the map's text size. A setting changes when a step is taken or the thumb is
// released, never while it is dragged.
#pragma once

#include <QFont>
#include <QWidget>

#include <array>

class QGroupBox;
class QLabel;
class QScrollBar;

enum : int32_t {
    SLIDER_NODE_SCALE = 0,
    SLIDER_LINK_SCALE = 1,
    SLIDER_MAX_NODE_RADIUS = 2,
    SLIDER_MAX_LINK_WIDTH = 3,
    SLIDER_NODE_TIMEOUT = 4,
    SLIDER_LINK_TIMEOUT = 5,
    SLIDER_FONT_SCALE = 6,
    SLIDER_COUNT = 7,
    MAP_FONT_SIZE_EVENT = 1027, // posted to the map window: apply the new text size
};

class ControlsPanel : public QWidget {
    Q_OBJECT
public:
    ControlsPanel(QWidget* map_window, QWidget* parent);

    QScrollBar* slider(int id) const { return sliders_[id]; }
    QLabel* label(int id) const { return labels_[id]; }
    int position(int id) const { return positions_[id]; }
    // The tip of slider id at position p: its value and what it scales.
    static QString tipText(int id, int p, int link_timeout_position);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void onAction(int id, int action);
    void setPosition(int id, int p);
    // The tip follows the position shown, also while the thumb is dragged.
    void showTip(int id, int p);

    QWidget* map_;
    QFont font_;
    QGroupBox* box_;
    std::array<QScrollBar*, SLIDER_COUNT> sliders_{};
    std::array<QLabel*, SLIDER_COUNT> labels_{};
    std::array<int, SLIDER_COUNT> positions_{};
};
