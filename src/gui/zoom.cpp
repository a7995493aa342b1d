// The zoom box and its thumbnail: drag to zoom, click to drop or restore, right-drag to move.
#include "gui/zoom.h"

#include "map/display_image.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {
// Turns mouse gestures on a thumbnail into zoom requests for the network window. ZoomImage keeps
// the last rectangle in zoom_ in thumbnail pixels, while inForce_ says whether it currently
// applies, so a click can drop it and a later click can bring it back. Rectangles are fitted to
// the aspect, converted to percentages and posted as events. newImage() merely sets a flag; the
// next suitable paint copies the picture under the display mutex. ZoomBox lays out the thumbnail
// inside a titled frame.
constexpr int32_t CLICK_PIXELS = 4;
} // namespace

// Orders the corners, then keeps the top left one and recomputes one side from the other; aspect
// is width per 100 of height. A drag from (90,90) to (10,10) with aspect 50 gives height 80, width
// 40, so (10,10) to (50,90). Above 100 the width is kept instead: width 80 at aspect 200 gives
// height 40.
ZoomRect zoom_fit(ZoomRect r, int32_t aspect) {
    if (r.left > r.right) {
        std::swap(r.left, r.right);
    }
    if (r.top > r.bottom) {
        std::swap(r.top, r.bottom);
    }
    if (aspect <= 100) {
        r.right = r.left + (r.bottom - r.top) * aspect / 100;
    } else {
        r.bottom = r.top + (r.right - r.left) * 100 / aspect;
    }
    return r;
}

ZoomPercent zoom_percent(const ZoomRect& r, int32_t width, int32_t height) {
    // Guards the divisions while the widget has no area. Percentages are cut to whole numbers:
    // pixel 33 of 200 becomes 16.
    width = std::max(width, 1);
    height = std::max(height, 1);
    return ZoomPercent{r.left * 100 / width, r.top * 100 / height, r.right * 100 / width,
                       r.bottom * 100 / height};
}

ZoomRect zoom_keep_inside(ZoomRect r, int32_t width, int32_t height) {
    // Both edges move by the same amount, so the size is preserved. With width 100, a box from 80
    // to 120 moves to 60 to 100.
    auto shift_x = [&r](int32_t d) {
        r.left += d;
        r.right += d;
    };
    auto shift_y = [&r](int32_t d) {
        r.top += d;
        r.bottom += d;
    };
    if (r.left < 0) {
        shift_x(-r.left);
    }
    if (r.right > width) {
        shift_x(width - r.right);
    }
    if (r.top < 0) {
        shift_y(-r.top);
    }
    if (r.bottom > height) {
        shift_y(height - r.bottom);
    }
    return r;
}

ZoomImage::ZoomImage(NetworkWindow* network, QWidget* parent) : QFrame(parent), network_(network) {
    setObjectName(QStringLiteral("ZoomImage"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setCursor(Qt::CrossCursor);
    // Qt then skips erasing the background, so paintEvent() has to cover the area with the image
    // and the frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!network_.isNull()) {
        network_->setZoomImage(this);
    }
}

ZoomImage::~ZoomImage() {
    // The network window may already be gone, which the QPointer reveals; otherwise it must forget
    // this widget before it dies.
    if (!network_.isNull()) {
        network_->setZoomImage(nullptr);
    }
    std::lock_guard<std::mutex> g(display_mutex());
    display_thumbnail_resize(0, 0);
}

void ZoomImage::setAspect(int32_t aspect) {
    selecting_ = false;
    moving_ = false;
    inForce_ = false;
    // At least 1, so that zoom_fit() cannot produce a negative width from the aspect.
    aspect_ = std::max(aspect, 1);
    update();
}

void ZoomImage::newImage() {
    newImage_ = true;
    update();
}

QPoint ZoomImage::clientPoint(const QMouseEvent* e) const {
    return e->position().toPoint() - contentsRect().topLeft();
}

void ZoomImage::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    const QSize client = contentsRect().size();
    if (client.width() <= 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> g(display_mutex());
        display_thumbnail_resize(client.width(), client.height());
    }
    // Kept at the same size as the thumbnail requested above; it stays black until a paint
    // following newImage() copies a picture.
    display_ = QImage(client, QImage::Format_RGB32);
    display_.fill(Qt::black);
    update();
}

void ZoomImage::paintEvent(QPaintEvent* e) {
    // During a selection the flag stays set, so the picture doesn't change under the drag; the
    // update() on release then fetches it.
    if (newImage_ && !selecting_) {
        std::lock_guard<std::mutex> g(display_mutex());
        display_thumbnail_take(&display_);
        newImage_ = false;
    }
    QPainter p(this);
    const QPoint origin = contentsRect().topLeft();
    p.drawImage(origin, display_);
    p.translate(origin);
    // XOR with white inverts the pixels below, which keeps the outline visible on dark and bright
    // parts alike.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    if (selecting_) {
        p.drawRect(QRect(start_, end_).normalized());
    } else if (inForce_) {
        p.drawRect(QRect(QPoint(zoom_.left, zoom_.top), QPoint(zoom_.right, zoom_.bottom)));
    }
    // One painter must end before another begins on the same widget; the new one also starts
    // without the translation and XOR mode.
    p.end();
    QPainter frame(this);
    drawFrame(&frame);
    (void)e;
}

void ZoomImage::post(const ZoomPercent& zoom) {
    if (!network_.isNull()) {
        // The event must be on the heap because Qt's queue takes ownership and deletes it after
        // delivery.
        QCoreApplication::postEvent(network_.data(), new ZoomRectangleEvent(zoom));
    }
}

void ZoomImage::postZoom() {
    post(zoom_percent(zoom_, contentsRect().width(), contentsRect().height()));
}

void ZoomImage::mousePressEvent(QMouseEvent* e) {
    const QPoint p = clientPoint(e);
    if (e->button() == Qt::LeftButton) {
        selecting_ = true;
        moving_ = false;
        start_ = end_ = p;
        update();
    } else if (e->button() == Qt::RightButton && inForce_ && p.x() >= zoom_.left &&
               p.x() <= zoom_.right && p.y() >= zoom_.top && p.y() <= zoom_.bottom) {
        moving_ = true;
        moveFrom_ = p;
    }
}

void ZoomImage::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = clientPoint(e);
    if (selecting_) {
        end_ = p;
        update();
    } else if (moving_) {
        const QPoint d = p - moveFrom_;
        ZoomRect r{zoom_.left + d.x(), zoom_.top + d.y(), zoom_.right + d.x(),
                   zoom_.bottom + d.y()};
        zoom_ = zoom_keep_inside(r, contentsRect().width(), contentsRect().height());
        postZoom();
        // Each move is measured from the previous one: from (50,50) to (53,48) shifts the box by
        // (3,-2).
        moveFrom_ = p;
        update();
    }
}

void ZoomImage::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        end_ = clientPoint(e);
        // Only the horizontal distance counts: 3 pixels across is a click however tall the drag, 4
        // is a selection.
        if (std::abs(end_.x() - start_.x()) < CLICK_PIXELS) {
            // Dropping the zoom leaves zoom_ untouched. After a drag, the first click shows the
            // whole map and the second restores the rectangle; with no rectangle yet, a click
            // posts the full range.
            if (inForce_ || zoom_.empty()) {
                inForce_ = false;
                post(ZoomPercent{0, 0, 100, 100});
                update();
                return;
            }
            inForce_ = true; // the last zoom rectangle again
        } else {
            zoom_ = zoom_fit(ZoomRect{start_.x(), start_.y(), end_.x(), end_.y()}, aspect_);
            inForce_ = true;
        }
        postZoom();
        update();
    } else if (e->button() == Qt::RightButton && inForce_) {
        moving_ = false;
        postZoom();
    }
}

ZoomBox::ZoomBox(NetworkWindow* network, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ZoomBox"));
    setAutoFillBackground(true);
    group_ = new QGroupBox(QStringLiteral("Zoom Control"), this);
    image_ = new ZoomImage(network, this);
}

void ZoomBox::resizeEvent(QResizeEvent*) {
    group_->setGeometry(5, 0, std::max(width() - 5, 0), height());
    image_->setGeometry(15, 25, std::max(width() - 30, 0), std::max(height() - 40, 0));
    // The group box and the image are siblings, so the image is raised to stay in front.
    image_->raise();
}
