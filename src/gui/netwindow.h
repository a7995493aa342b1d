// The network window: shows the off-screen map that the capture thread draws, keeps the whole
// ring visible undistorted on resize, and applies zoom and font-size changes at its repaint.
#pragma once

#include "map/display.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class ZoomImage;
struct Node;
Q_DECLARE_OPAQUE_POINTER(Node*)

// Private messages of the map windows (numbers after the first user message, 1024).
enum : int {
    ZOOM_ASPECT_EVENT = 1025,    // network window to zoom image: aspect in percent
    ZOOM_RECTANGLE_EVENT = 1026, // zoom image to network window: the zoom rectangle
    FONT_SIZE_EVENT = 1027,      // control sliders to network window: the font size changed
};

// The zoom rectangle as percentages of the thumbnail: left, top, right, bottom.
struct ZoomPercent {
    int32_t left, top, right, bottom;
};

class ZoomRectangleEvent : public QEvent {
public:
    explicit ZoomRectangleEvent(const ZoomPercent& zoom)
        : QEvent(static_cast<QEvent::Type>(ZOOM_RECTANGLE_EVENT)), zoom_(zoom) {}
    const ZoomPercent& zoom() const { return zoom_; }

private:
    ZoomPercent zoom_;
};

// The view of a zoom rectangle: x from (L - 50) / 50 × 1.3 to (R - 50) / 50 × 1.3, y from
// (50 - B) / 50 × 1.3 to (50 - T) / 50 × 1.3; then widened about its centre along one axis to
// the window's width-to-height ratio, so the map is never stretched (the whole rectangle stays
// in view).
MapView netwindow_zoom_view(const ZoomPercent& zoom, int32_t width, int32_t height);

class NetworkWindow : public QWidget {
    Q_OBJECT
public:
    // Makes the off-screen map (the size of the screen) unless one exists.
    explicit NetworkWindow(QWidget* parent = nullptr);
    ~NetworkWindow() override;

    // The thumbnail told of the aspect on resize and of each new image.
    void setZoomImage(ZoomImage* image);
    // Repaints when the capture thread has drawn since the last check (its timer calls it).
    void checkDrawn();
    // The tooltip of the station drawn at pos (address, name, manufacturer, totals and rates);
    // empty when no station is there.
    QString stationToolTip(const QPoint& pos) const;

signals:
    // A station of the map was double-clicked.
    void stationDoubleClicked(Node* node);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMinimised();

    QPointer<ZoomImage> zoomImage_;
    ZoomPercent zoom_{0, 0, 100, 100};
    bool zoomChanged_ = false;
    bool fontChanged_ = false;
    uint64_t drawnSeen_ = 0;
};
