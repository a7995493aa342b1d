// The network load chart "LOAD" and its strip chart "STRIP": one sample a second, one pixel a
// second, full height at 40 % load, a time label every minute. The strip draws into a surface
// 101 pixels wider than the window; labels for the coming minute wait in that hidden margin
// until they scroll into view.
#pragma once

#include "core/relaxed.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QTime>
#include <QWidget>

#include <cstdint>

class QGroupBox;
class QTimer;

enum : int32_t {
    STRIP_HIDDEN_MARGIN = 101,
    STRIP_FULL_SCALE = 40, // percent load at the chart's full height
    STRIP_LEGEND_WIDTH = 80,
    STRIP_LEGEND_HEIGHT = 35,
    STRIP_SAMPLE_TIMER = 2000,
    STRIP_LABEL_TIMER = 2001,
};

// Height in pixels of the column for value v on a chart h pixels high.
int strip_bar_height(int chart_height, int value);

// Where the label of the minute around local time h:m:s goes, relative to the visible right
// edge, and its text.
struct StripLabel {
    int offset;
    QString text;
};
StripLabel strip_time_label(int hour, int minute, int second);

class StripChart : public QWidget {
    Q_OBJECT
public:
    explicit StripChart(QWidget* parent);

    void setSource(Relaxed<uint32_t>* source) { source_ = source; }
    Relaxed<uint32_t>* source() const { return source_; }
    // Either font may be null (unchanged); rebuilds the surfaces.
    void setFonts(const QFont* label_font, const QFont* legend_font);
    void setResetAfterSample(bool reset) { reset_ = reset; }
    void setLegendFormat(const QString& format) { format_ = format; }
    void setTickBandHeight(int pixels) { tick_band_ = pixels; }

    // The one-second sample; the minute label at local time t.
    void sample();
    void timeLabel(const QTime& t);

    const QImage& surface() const { return chart_; }
    const QImage& legend() const { return legend_; }
    int chartBottom() const { return chart_bottom_; }
    int labelHeight() const { return label_height_; }
    int tickBand() const { return tick_band_; }
    uint32_t ticksSinceLabel() const { return ticks_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void rebuild();
    QString legendText(int v) const;
    // Paints text on white into the legend image.
    void drawLegend(const QString& text);

    QImage chart_;
    QImage legend_;
    QFont label_font_;
    QFont legend_font_;
    bool have_legend_font_ = false;
    int label_height_ = 12;
    int chart_bottom_ = 0;
    uint32_t ticks_ = 0;
    QString format_ = QStringLiteral("Load: %d%%");
    int tick_band_ = 8;
    Relaxed<uint32_t>* source_ = nullptr;
    bool reset_ = true;
};

class LoadChart : public QWidget {
    Q_OBJECT
public:
    explicit LoadChart(QWidget* parent);

    void setSource(Relaxed<uint32_t>* source) { strip_->setSource(source); }
    void setFonts(const QFont* label_font, const QFont* legend_font) {
        strip_->setFonts(label_font, legend_font);
    }
    void setResetAfterSample(bool reset) { strip_->setResetAfterSample(reset); }
    void setMargin(int margin) { margin_ = margin; }
    void setTitles(const QString& legend_format, const QString& title);
    StripChart* strip() const { return strip_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QGroupBox* box_;
    StripChart* strip_;
    QTimer* sample_timer_;
    QTimer* label_timer_;
    int margin_ = 5;
};
