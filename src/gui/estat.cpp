// Statistics panel and its update path from the capture thread.
#include "gui/estat.h"

#include "core/hutil.h"
#include "gui/fonts.h"
#include "model/net.h"
#include "model/netif.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace {

// The capture thread posts to the relay, which lives as long as the application; the relay
// hands the update to the text area if one exists (updates before it exists are lost).
class StatsRelay : public QObject {
public:
    StatsText* target = nullptr; // GUI thread only

protected:
    bool event(QEvent* e) override;
};

StatsRelay* g_relay = nullptr;
std::atomic<uint32_t> g_pending_passes{0};
std::atomic<Network*> g_pending_network{nullptr};

bool StatsRelay::event(QEvent* e) {
    if (e->type() != static_cast<QEvent::Type>(STATS_UPDATE_EVENT)) {
        return QObject::event(e);
    }
    const uint32_t passes = g_pending_passes.exchange(0);
    Network* n = g_pending_network.load();
    if (target != nullptr && n != nullptr && passes > 0) {
        target->updateFrom(n, passes);
    }
    return true;
}

StatsRelay* relay() {
    if (g_relay == nullptr) {
        g_relay = new StatsRelay;
        g_relay->moveToThread(QCoreApplication::instance()->thread());
    }
    return g_relay;
}

void post_update(Network* network) {
    g_pending_network.store(network);
    if (g_pending_passes.fetch_add(1) == 0) {
        QCoreApplication::postEvent(g_relay,
                                    new QEvent(static_cast<QEvent::Type>(STATS_UPDATE_EVENT)));
    }
}

} // namespace

void estat_install_hook() {
    relay();
    cycle_hooks.stats_update = post_update;
}

StatsText::StatsText(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Stats"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    font_ = arial_cell(13);
    QFontMetrics fm(font_);
    line_ = fm.height() + fm.leading();
    relay()->target = this;
}

StatsText::~StatsText() {
    if (g_relay != nullptr && g_relay->target == this) {
        g_relay->target = nullptr;
    }
}

void StatsText::resizeEvent(QResizeEvent*) {
    if (width() == 0) {
        return;
    }
    surface_ = QPixmap(size());
    surface_.fill(palette().color(QPalette::Window));
    if (!values_.isEmpty()) {
        draw();
    }
}

void StatsText::updateFrom(Network* network, uint32_t passes) {
    const uint32_t load = network->load;
    // Each pass reads the same load, as queued updates handled back to back would.
    for (uint32_t i = 0; i < passes; ++i) {
        peak_ = std::max(static_cast<float>(load), std::floor(peak_));
        average_ = average_ + (static_cast<float>(load) - average_) / static_cast<float>(n_ + 1);
        n_ += 1;
    }
    network->peak_load = static_cast<int32_t>(std::floor(peak_));
    network->average_load = average_;

    char text[6][64];
    std::snprintf(text[0], sizeof text[0], "%s", hutil_runtime());
    std::snprintf(text[1], sizeof text[1], "%3.2f%%    ", average_);
    std::snprintf(text[2], sizeof text[2], "%3.2f%%    ", peak_);
    std::snprintf(text[3], sizeof text[3], "%lu    ",
                  static_cast<unsigned long>(network->frames_second.get()));
    std::snprintf(text[4], sizeof text[4], "%lu    ",
                  static_cast<unsigned long>(network->bytes_second.get()));
    std::snprintf(text[5], sizeof text[5], "%lu    ",
                  static_cast<unsigned long>(network->dropped.get()));
    values_.clear();
    for (const char* t : text) {
        values_ << QString::fromLatin1(t);
    }
    draw();
}

// A value starts at its column whatever its length; one too long for the room left is drawn
// narrower rather than cut (the trailing blanks that erase an older value do not count).
void StatsText::drawValue(QPainter* p, const QFontMetrics& fm, int x, int baseline, int right,
                          const QString& value) {
    const int room = right - x - 2;
    const int needed = fm.horizontalAdvance(value.trimmed());
    if (needed <= room || room <= 0) {
        p->drawText(x, baseline, value);
        return;
    }
    p->save();
    p->translate(x, baseline);
    p->scale(static_cast<double>(room) / needed, 1.0);
    p->drawText(0, 0, value.trimmed());
    p->restore();
}

void StatsText::draw() {
    if (surface_.isNull()) {
        return;
    }
    static const char* const kLabels[6] = {
        "Runtime :", "Avg Load :", "Peak Load :", "Packets/sec :", "Bytres/sec :", "Dropped :"};
    surface_.fill(palette().color(QPalette::Window));
    QPainter p(&surface_);
    p.setFont(font_);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font_);
    const int w = surface_.width();
    // The labels end at the middle, or further right when a font is too wide for that.
    int half = w / 2;
    for (const char* label : kLabels) {
        half = std::max(half, fm.horizontalAdvance(QString::fromLatin1(label)));
    }
    const int ascent = fm.ascent();
    for (int i = 0; i < 6; ++i) {
        const int y = i * line_;
        p.drawText(QRect(0, y, half, line_), Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip,
                   QString::fromLatin1(kLabels[i]));
        if (i < values_.size()) {
            drawValue(&p, fm, half + 5, y + ascent, w, values_[i]);
        }
    }
    p.end();
    update();
}

void StatsText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (surface_.isNull()) {
        p.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    p.drawPixmap(0, 0, surface_);
}

StatsPanel::StatsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("estat"));
    box_ = new QGroupBox(QStringLiteral("Statistics"), this);
    text_ = new StatsText(this);
}

void StatsPanel::resizeEvent(QResizeEvent*) {
    box_->setGeometry(5, 0, width() - 20, height());
    text_->setGeometry(10, 15, width() - 30, height() - 18);
}
