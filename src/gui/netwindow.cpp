// The network window: copies the off-screen map to the screen under the display mutex.
#include "gui/netwindow.h"

#include "gui/zoom.h"
#include "map/display_image.h"
#include "model/net.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace {
// Copies the shared off-screen map into the window and sets the map's size and projection. A timer
// compares the count of drawings with the last one seen and asks for a repaint when it has
// changed. Zoom and font-size events only store their request; paintEvent() carries it out after
// copying the image, so the result can show no sooner than a later repaint. A resize sets the
// projection at once, and a window that is minimised or has no area is reported through
// display_set_minimised(). Tooltips and double-clicks look up stations by pixel position.
constexpr double MAP_EXTENT = 1.3;
constexpr int REPAINT_POLL_MS = 15;
} // namespace

MapView netwindow_zoom_view(const ZoomPercent& z, int32_t width, int32_t height) {
    // 50 % is the origin, and 0 and 100 % lie at -1.3 and 1.3. Percentages grow downwards but y
    // grows upwards, so bottom and top are subtracted from 50: left 25, top 0, right 75, bottom 50
    // gives x -0.65 to 0.65 and y 0 to 1.3.
    MapView v{(z.left - 50) / 50.0 * MAP_EXTENT, (z.right - 50) / 50.0 * MAP_EXTENT,
              (50 - z.bottom) / 50.0 * MAP_EXTENT, (50 - z.top) / 50.0 * MAP_EXTENT, 100};
    const double span_x = v.right - v.left;
    const double span_y = v.top - v.bottom;
    // An empty or reversed rectangle, or a window without area, would divide by zero or flip the
    // ratio; it comes back unwidened with aspect 100.
    if (width <= 0 || height <= 0 || span_x <= 0 || span_y <= 0) {
        return v;
    }
    const double window = static_cast<double>(width) / height;
    // A 1.3 by 1.3 view in a 400 by 200 window has ratio 1 against 2, so x grows about its centre
    // from -0.65..0.65 to -1.3..1.3; the aspect then becomes 200.
    if (span_x / span_y < window) {
        const double centre = (v.left + v.right) / 2;
        v.left = centre - span_y * window / 2;
        v.right = centre + span_y * window / 2;
    } else if (span_x / span_y > window) {
        const double centre = (v.bottom + v.top) / 2;
        v.bottom = centre - span_x / window / 2;
        v.top = centre + span_x / window / 2;
    }
    v.aspect = static_cast<int32_t>((v.right - v.left) / (v.top - v.bottom) * 100);
    return v;
}

NetworkWindow::NetworkWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Network"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    resize(200, 200);
    {
        // Held over both the test and the opening, so that no other holder of the mutex can open
        // the map in between.
        std::lock_guard<std::mutex> g(display_mutex());
        if (!draw::is_open()) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            const QSize size = screen != nullptr ? screen->size() : QSize(1024, 768);
            draw::open(size.width(), size.height());
        }
    }
    drawnSeen_ = display_drawings();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &NetworkWindow::checkDrawn);
    timer->start(REPAINT_POLL_MS);
}

NetworkWindow::~NetworkWindow() = default;

void NetworkWindow::setZoomImage(ZoomImage* image) {
    zoomImage_ = image;
    // Tells a newly set thumbnail the present aspect, which it would otherwise learn only at the
    // next resize.
    if (!zoomImage_.isNull() && width() > 0 && height() > 0) {
        zoomImage_->setAspect(display_window_view(width(), height()).aspect);
    }
}

void NetworkWindow::checkDrawn() {
    const uint64_t n = display_drawings();
    // Several drawings between two checks lead to one repaint, since only a difference in the
    // count matters.
    if (n != drawnSeen_) {
        drawnSeen_ = n;
        update();
    }
}

bool NetworkWindow::event(QEvent* e) {
    switch (static_cast<int>(e->type())) {
    case ZOOM_RECTANGLE_EVENT:
        // The cast rests on the event number alone, so whatever is sent under it must be a
        // ZoomRectangleEvent. A second rectangle arriving before the repaint replaces the first.
        zoom_ = static_cast<ZoomRectangleEvent*>(e)->zoom();
        zoomChanged_ = true;
        return true;
    case FONT_SIZE_EVENT:
        fontChanged_ = true;
        return true;
    case QEvent::ToolTip: {
        // Hit-tested only when the pointer rests, against the last drawing's positions.
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = stationToolTip(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            e->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    case QEvent::ParentChange:
        // The top-level window may change: watch it for minimising.
        window()->installEventFilter(this);
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool NetworkWindow::eventFilter(QObject* watched, QEvent* e) {
    // After a move to another parent the filter may still sit on the former top-level window;
    // comparing with window() ignores that one's events.
    if (watched == window() && (e->type() == QEvent::WindowStateChange ||
                                e->type() == QEvent::Show || e->type() == QEvent::Hide)) {
        updateMinimised();
    }
    return QWidget::eventFilter(watched, e);
}

void NetworkWindow::updateMinimised() {
    display_set_minimised(width() == 0 || height() == 0 || window()->isMinimized());
}

QString NetworkWindow::stationToolTip(const QPoint& pos) const {
    const Node* node = display_node_at(pos.x(), pos.y());
    if (node == nullptr) {
        return {};
    }
    QStringList lines;
    {
        // The lock covers copying the station's texts only; the counters below are read through
        // get() after its release, so they may stem from slightly different moments.
        std::lock_guard<std::mutex> g(model_lock());
        lines << QString::fromLocal8Bit(node->address_text);
        if (node->name_text[0] != '\0') {
            lines << QStringLiteral("Name: %1").arg(QString::fromLocal8Bit(node->name_text));
        }
        if (node->vendor_text[0] != '\0') {
            lines << QStringLiteral("Manufacturer: %1")
                         .arg(QString::fromLocal8Bit(node->vendor_text));
        }
    }
    lines << QStringLiteral("Sent: %1 bytes, %2 frames")
                 .arg(node->bytes_total.get())
                 .arg(node->frames_total.get());
    lines << QStringLiteral("Now: %1 bytes/s, %2 frames/s")
                 .arg(node->bytes_second.get())
                 .arg(node->frames_second.get());
    return lines.join(QLatin1Char('\n'));
}

void NetworkWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (Node* node = display_node_at(p.x(), p.y())) {
        emit stationDoubleClicked(node);
        return;
    }
    QWidget::mouseDoubleClickEvent(e);
}

void NetworkWindow::resizeEvent(QResizeEvent* e) {
    const int32_t w = e->size().width();
    const int32_t h = e->size().height();
    // With no area there is no ratio to compute, so the map keeps its former size and projection.
    if (w == 0 || h == 0) {
        display_set_minimised(true);
        return;
    }
    const MapView view = display_window_view(w, h);
    {
        // Size and projection change under one lock, so a drawing made under the mutex never meets
        // the new size with the old projection.
        std::lock_guard<std::mutex> g(display_mutex());
        display_set_minimised(window()->isMinimized());
        draw::resize(w, h);
        draw::ortho2(view.left, view.right, view.bottom, view.top);
    }
    if (!zoomImage_.isNull()) {
        zoomImage_->setAspect(view.aspect);
    }
}

void NetworkWindow::paintEvent(QPaintEvent* e) {
    {
        std::lock_guard<std::mutex> g(display_mutex());
        QPainter p(this);
        const QImage& map = display_image();
        // Only the part of the exposed area that the map covers is copied. If an 800 by 600 window
        // is exposed over a 640 by 480 map, the strips to the right and below are filled instead.
        const QRect area = e->rect().intersected(QRect(0, 0, draw::width(), draw::height()));
        p.drawImage(area.topLeft(), map, area);
        if (area != e->rect()) {
            // Beyond the map (before the first resize reaches it): black, like the map.
            const QRegion rest = QRegion(e->rect()).subtracted(area);
            for (const QRect& r : rest) {
                p.fillRect(r, Qt::black);
            }
        }
        if (fontChanged_) {
            fontChanged_ = false;
            display_relabel(net_current());
        }
        // Clearing the flag applies each stored rectangle once; a later resize replaces this
        // projection with the one from display_window_view().
        if (zoomChanged_) {
            zoomChanged_ = false;
            const MapView v = netwindow_zoom_view(zoom_, width(), height());
            draw::ortho2(v.left, v.right, v.bottom, v.top);
        }
    }
    // Called after the mutex is released: a std::mutex cannot be locked twice by one thread, so
    // any locking of it within this call would hang inside the block above.
    if (!zoomImage_.isNull()) {
        zoomImage_->newImage();
    }
}
