// The side panel "Panel": six fixed-size children in a 300 × 645 column, scrolled as a whole in
// five positions when the panel is shorter than the column.
#pragma once

#include <QFont>
#include <QFrame>

class QScrollBar;
class LoadChart;
class ControlsPanel;
class ProtocolKey;
class StatsPanel;
class AlarmOutput;

enum : int32_t {
    PANEL_REPOINT_LOAD = 12345, // event: plot the current network's load
    PANEL_COLUMN_WIDTH = 300,
    PANEL_COLUMN_HEIGHT = 645,
    PANEL_SCROLL_MAX = 4,
};

class SidePanel : public QFrame {
    Q_OBJECT
public:
    SidePanel(QWidget* map_window, QWidget* parent);

    // Scrolls by delta positions, limited to 0..4 (the arrows and the thumb end up here).
    void scrollBy(int delta);
    int scrollPosition() const { return position_; }
    int scrollStep() const { return step_; }
    int clientHeight() const { return height_; }
    QScrollBar* scrollBar() const { return bar_; }
    // The column that holds the children; moved up by step × position.
    QWidget* column() const { return column_; }

    LoadChart* loadChart() const { return load_; }
    ControlsPanel* controls() const { return controls_; }
    ProtocolKey* protocolKey() const { return key_; }
    StatsPanel* stats() const { return stats_; }
    AlarmOutput* alarmOutput() const { return output_; }
    QWidget* zoomBox() const { return zoom_; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void onScrollAction(int action);
    void placeColumn();
    void pointLoadChart();

    QScrollBar* bar_;
    QWidget* column_;
    LoadChart* load_;
    ControlsPanel* controls_;
    ProtocolKey* key_;
    StatsPanel* stats_;
    AlarmOutput* output_;
    QWidget* zoom_;
    QFont legend_font_;
    QFont label_font_;
    int position_ = 0;
    int step_ = 0;
    int height_ = 0;
};
