// Load strip chart: sampling, scrolling, grid, minute labels and the legend.
#include "gui/load.h"

#include "gui/fonts.h"

#include <QContextMenuEvent>
#include <QGroupBox>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Draws a scrolling load graph into an off-screen image wider than the widget. A one-second timer
// drives sample(), which reads the source, redraws the legend, shifts the image left and adds a
// column at the visible right edge. A one-minute timer drives timeLabel(), which writes a tick and
// a time into the band below; ticks_, the samples since the last label, keeps labels apart and
// lets sample() place an overdue one. rebuild() makes both images anew from size and fonts, so a
// resize starts an empty graph.
int strip_bar_height(int chart_height, int value) {
    // The product is formed in 64 bits so that a large value cannot overflow. On a chart 100
    // pixels high, value 10 gives 100 * 10 / 40 = 25, and values above 40 are cut to 100.
    const int64_t h = static_cast<int64_t>(chart_height) * value / STRIP_FULL_SCALE;
    return static_cast<int>(std::min<int64_t>(chart_height, h));
}

StripLabel strip_time_label(int hour, int minute, int second) {
    // One second is one pixel, and the nearest full minute is labelled: 12:59:20 gives "12:59:00"
    // at -20, while 12:59:45 gives "13:00:00" at 60 - 45 = +15, right of the visible edge.
    int offset = -second;
    if (second > 30) {
        offset = 60 - second;
        if (++minute == 60) {
            minute = 0;
            hour = (hour + 1) % 24;
        }
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d ", hour, minute, 0);
    return {offset, QString::fromLatin1(text)};
}

StripChart::StripChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("STRIP"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    label_font_ = arial_cell(12);
}

void StripChart::setFonts(const QFont* label_font, const QFont* legend_font) {
    if (label_font != nullptr) {
        label_font_ = *label_font;
    }
    if (legend_font != nullptr) {
        legend_font_ = *legend_font;
        have_legend_font_ = true;
    }
    rebuild();
}

QString StripChart::legendText(int v) const {
    char text[64];
    const QByteArray f = format_.toLatin1();
    // The format is the program's own, with one integer conversion.
    std::snprintf(text, sizeof text, f.constData(), v);
    return QString::fromLatin1(text);
}

void StripChart::resizeEvent(QResizeEvent*) {
    if (width() > 0) {
        rebuild();
    }
}

void StripChart::rebuild() {
    label_height_ = QFontMetrics(label_font_).height();
    const int w = width();
    const int h = height();
    // Without an area chart_ becomes null, which sample(), timeLabel() and paintEvent() test
    // before they draw.
    if (w <= 0 || h <= 0) {
        chart_ = QImage();
        return;
    }
    const QColor menu = palette().color(QPalette::Window);
    chart_ = QImage(w + STRIP_HIDDEN_MARGIN, h, QImage::Format_RGB32);
    chart_.fill(Qt::white);
    // The label height must be measured before this: height 100 with a tick band of 8 and labels
    // of 15 puts the bottom at 77.
    chart_bottom_ = std::max(0, h - tick_band_ - label_height_);
    QPainter p(&chart_);
    p.fillRect(QRect(0, chart_bottom_, chart_.width(), h - chart_bottom_), menu);
    p.setPen(QPen(QColor(50, 50, 255), 1));
    for (int level : {10, 20, 30}) {
        const int y = chart_bottom_ * level / 40;
        p.drawLine(0, y, chart_.width() - 1, y);
    }
    p.end();

    legend_ = QImage(STRIP_LEGEND_WIDTH, STRIP_LEGEND_HEIGHT, QImage::Format_RGB32);
    drawLegend(legendText(0).left(8));
    update();
}

void StripChart::drawLegend(const QString& text) {
    legend_.fill(Qt::white);
    QPainter lp(&legend_);
    if (have_legend_font_) {
        lp.setFont(legend_font_);
    }
    lp.setPen(Qt::black);
    lp.drawText(QRect(0, 0, STRIP_LEGEND_WIDTH, STRIP_LEGEND_HEIGHT), Qt::AlignLeft | Qt::AlignTop,
                text);
}

void StripChart::sample() {
    if (chart_.isNull()) {
        return;
    }
    ticks_ += 1;
    const int v = source_ != nullptr ? static_cast<int>(source_->get()) : 0;
    const int h = strip_bar_height(chart_bottom_, v);

    drawLegend(legendText(v));

    // Scroll the chart and the time band one pixel to the left; the right column keeps its
    // pixels, so the grid and band continue.
    const int w = chart_.width();
    for (int y = 0; y < chart_.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(chart_.scanLine(y));
        // Source and destination overlap, so memmove is needed, not memcpy.
        std::memmove(line, line + 1, static_cast<size_t>(w - 1) * sizeof(uint32_t));
    }
    if (h != 0) {
        QPainter p(&chart_);
        p.setPen(QPen(Qt::black, 1));
        // The newest column belongs at the last visible pixel, not at the image's last one, which
        // lies in the hidden margin. With chart_bottom_ 77 and h 25 the line runs from y 76 to 52,
        // which is 25 pixels.
        const int x = width() - 1;
        p.drawLine(x, chart_bottom_ - 1, x, chart_bottom_ - std::max(h, 1));
    }
    if (reset_ && source_ != nullptr) {
        source_->set(0);
    }
    update();
    // Steps in when the minute timer is late or its call was dropped; timeLabel() then sets ticks_
    // back to 0.
    if (ticks_ > 65) {
        timeLabel(QTime::currentTime());
    }
}

void StripChart::timeLabel(const QTime& t) {
    // Drops a call that comes within 30 samples of the last label, such as the minute timer firing
    // soon after sample() placed one, so that two labels do not crowd each other.
    if (chart_.isNull() || ticks_ <= 30) {
        return;
    }
    const StripLabel label = strip_time_label(t.hour(), t.minute(), t.second());
    // In a widget 300 wide at second 45, x is 315; the tick reaches the last visible pixel, 299,
    // after 16 more samples.
    const int x = width() + label.offset;
    QPainter p(&chart_);
    p.setFont(label_font_);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(palette().color(QPalette::Window));
    p.setPen(Qt::black);
    const int tw = QFontMetrics(label_font_).horizontalAdvance(label.text);
    p.drawText(QRect(x - tw / 2, chart_bottom_ + tick_band_, tw, label_height_),
               Qt::AlignHCenter | Qt::AlignTop, label.text);
    p.drawLine(x, chart_bottom_, x, chart_bottom_ + tick_band_);
    p.end();
    ticks_ = 0;
    update(QRect(0, chart_bottom_, width(), height() - chart_bottom_));
}

void StripChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (chart_.isNull()) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    p.drawImage(0, 0, chart_, 0, 0, width(), height());
    // Only the legend's dark text shows over the chart.
    p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    // White legend pixels have all colour bits set, so the AND leaves the chart beneath them
    // unchanged, while black ones turn it black.
    p.drawImage(5, 0, legend_);
}

void StripChart::contextMenuEvent(QContextMenuEvent* e) {
    e->ignore();
}

LoadChart::LoadChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LOAD"));
    box_ = new QGroupBox(QStringLiteral("Network Load"), this);
    strip_ = new StripChart(box_);
    sample_timer_ = new QTimer(this);
    sample_timer_->setObjectName(QStringLiteral("timer%1").arg(STRIP_SAMPLE_TIMER));
    sample_timer_->setInterval(1000);
    connect(sample_timer_, &QTimer::timeout, strip_, &StripChart::sample);
    sample_timer_->start();
    label_timer_ = new QTimer(this);
    label_timer_->setObjectName(QStringLiteral("timer%1").arg(STRIP_LABEL_TIMER));
    label_timer_->setInterval(60000);
    connect(label_timer_, &QTimer::timeout, strip_,
            [this] { strip_->timeLabel(QTime::currentTime()); });
    label_timer_->start();
    // Takes the first sample as soon as the event loop runs, not a full second later.
    QTimer::singleShot(0, strip_, &StripChart::sample);
}

void LoadChart::setTitles(const QString& legend_format, const QString& title) {
    box_->setTitle(title);
    strip_->setLegendFormat(legend_format);
}

void LoadChart::resizeEvent(QResizeEvent*) {
    // The strip is placed in the group box's coordinates, clear of its title. With a font height
    // of 16, b is 10, and a 200 by 100 widget gets a 170 by 60 strip at (10, 20).
    const int b = QFontMetrics(box_->font()).height() / 2 + 2;
    const int w = width();
    const int h = height();
    box_->setGeometry(margin_, margin_, w - 2 * margin_, h - 2 * margin_);
    strip_->setGeometry(b, 2 * b, std::max(0, w - 3 * b), std::max(0, h - 4 * b));
}
