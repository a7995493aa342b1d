// The zoom box: a thumbnail of the whole map on which the user drags out the part the network
// window shows.
#pragma once

#include "gui/netwindow.h"

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QGroupBox;

// A rectangle in thumbnail pixels.
struct ZoomRect {
    int32_t left, top, right, bottom;
    bool empty() const { return right - left == 0 || bottom - top == 0; }
};

// Orders the corners and fits the rectangle to the window's aspect A (percent): when A ≤ 100
// the width becomes height × A / 100, otherwise the height becomes width × 100 / A.
ZoomRect zoom_fit(ZoomRect r, int32_t aspect);
// The rectangle as percentages of a width × height thumbnail (integer arithmetic).
ZoomPercent zoom_percent(const ZoomRect& r, int32_t width, int32_t height);
// Shifts r back inside width × height where it crosses an edge: left, right, top, bottom.
ZoomRect zoom_keep_inside(ZoomRect r, int32_t width, int32_t height);

// The thumbnail ("ZoomImage"): a copy of the capture thread's circles, refreshed after each
// repaint of the network window.
class ZoomImage : public QFrame {
    Q_OBJECT
public:
    explicit ZoomImage(NetworkWindow* network, QWidget* parent = nullptr);
    ~ZoomImage() override;

    // The network window's view aspect: drops the zoom rectangle without telling the window.
    void setAspect(int32_t aspect);
    // The drawing buffer holds a complete thumbnail: show it at the next repaint.
    void newImage();

    bool zoomInForce() const { return inForce_; }
    ZoomRect zoomRect() const { return zoom_; }
    int32_t aspect() const { return aspect_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint clientPoint(const QMouseEvent* event) const;
    void post(const ZoomPercent& zoom);
    void postZoom();

    QPointer<NetworkWindow> network_; // may go first when both are destroyed
    QImage display_;
    bool newImage_ = false;
    bool selecting_ = false;
    bool moving_ = false;
    bool inForce_ = false;
    QPoint start_, end_, moveFrom_;
    ZoomRect zoom_{0, 0, 0, 0};
    int32_t aspect_ = 100;
};

// The zoom box ("ZoomBox"): the group box "Zoom Control" around the thumbnail.
class ZoomBox : public QWidget {
    Q_OBJECT
public:
    explicit ZoomBox(NetworkWindow* network, QWidget* parent = nullptr);
    ZoomImage* image() const { return image_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGroupBox* group_;
    ZoomImage* image_;
};
