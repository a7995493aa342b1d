// Colour swatches and the colour chooser popup.
#include "gui/color_box.h"

#include "map/logpal.h"

#include <QMouseEvent>
#include <QPainter>

ColorBox::ColorBox(int slot, QWidget* parent)
    : QFrame(parent), slot_(slot), colour_(logpal_rgb(slot)) {
    setObjectName(QStringLiteral("color_box"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setCursor(Qt::ArrowCursor);
}

void ColorBox::refresh() {
    colour_ = logpal_rgb(slot_);
    update();
}

void ColorBox::paintEvent(QPaintEvent* e) {
    {
        QPainter p(this);
        p.fillRect(contentsRect(), QColor::fromRgb(colour_));
    }
    QFrame::paintEvent(e);
}

void ColorBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        emit pressed(slot_);
    }
    e->accept();
}

ColourChooser::ColourChooser(QWidget* owner) : QDialog(owner, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("chooser1202"));
    setFixedSize(CHOOSER_WIDTH, CHOOSER_HEIGHT);
    for (int k = 0; k < CHOOSER_SWATCHES; ++k) {
        auto* box = new ColorBox(k, this);
        box->setGeometry(15 * (k % 4) + 3, 15 * (k / 4) + 3, CHOOSER_SWATCH_SIZE,
                         CHOOSER_SWATCH_SIZE);
        connect(box, &ColorBox::pressed, this, [this](int slot) {
            chosen_ = slot;
            accept();
        });
        swatches_[k] = box;
    }
}

int colour_choose(QWidget* owner, const QPoint& at) {
    ColourChooser chooser(owner);
    chooser.move(at);
    chooser.exec();
    return chooser.chosen();
}
