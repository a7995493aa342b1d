// Control sliders: positions from the settings, the settings from the positions.
#include "gui/controls.h"

#include "core/settings.h"
#include "gui/fonts.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

const char* const kLabels[SLIDER_COUNT] = {"Node Scale",     "Link Scale",   "Max Node Radius",
                                           "Max Link Width", "Node Timeout", "Link Timeout",
                                           "Font Scale"};

const char* const kScales[SLIDER_COUNT] = {
    "How much a node's circle grows with its traffic",
    "How much a link's line widens with its traffic",
    "The largest circle a node is drawn with",
    "The widest line a link is drawn with, in pixels",
    "How long a silent node stays on the map",
    "How long a silent link stays on the map",
    "The size of the map's labels",
};

int scaled(double v) {
    return static_cast<int>(std::floor(v * 100));
}

} // namespace

ControlsPanel::ControlsPanel(QWidget* map_window, QWidget* parent)
    : QWidget(parent), map_(map_window) {
    setObjectName(QStringLiteral("controls"));
    font_ = arial_cell(13);
    box_ = new QGroupBox(QStringLiteral("Controls"), this);

    positions_[SLIDER_NODE_SCALE] = scaled(g_settings.node_scale);
    positions_[SLIDER_LINK_SCALE] = scaled(g_settings.link_scale);
    positions_[SLIDER_MAX_NODE_RADIUS] = scaled(g_settings.max_node_radius);
    positions_[SLIDER_MAX_LINK_WIDTH] = g_settings.max_link_width;
    positions_[SLIDER_NODE_TIMEOUT] = g_settings.node_timeout;
    positions_[SLIDER_LINK_TIMEOUT] = g_settings.link_timeout;
    positions_[SLIDER_FONT_SCALE] = scaled(g_settings.font_size);

    for (int i = 0; i < SLIDER_COUNT; ++i) {
        auto* bar = new QScrollBar(Qt::Horizontal, this);
        bar->setObjectName(QStringLiteral("slider%1").arg(i));
        bar->setRange(0, 100);
        bar->setSingleStep(1);
        bar->setPageStep(25);
        bar->setValue(positions_[i]); // out-of-range settings show at the end of the bar
        connect(bar, &QScrollBar::actionTriggered, this, [this, i](int a) { onAction(i, a); });
        connect(bar, &QScrollBar::sliderReleased, this,
                [this, i] { onAction(i, QAbstractSlider::SliderNoAction); });
        connect(bar, &QScrollBar::sliderMoved, this, [this, i](int p) { showTip(i, p); });
        auto* label = new QLabel(QString::fromLatin1(kLabels[i]), this);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(font_);
        sliders_[i] = bar;
        labels_[i] = label;
    }
    for (int i = 0; i < SLIDER_COUNT; ++i) {
        showTip(i, positions_[i]);
    }
}

QString ControlsPanel::tipText(int id, int p, int link_timeout_position) {
    QString value;
    switch (id) {
    case SLIDER_MAX_LINK_WIDTH:
        value = QString::number(p);
        break;
    case SLIDER_NODE_TIMEOUT:
        value = QStringLiteral("%1 s").arg(p);
        if (p < link_timeout_position) {
            value += QStringLiteral(" (%1 s in effect: never shorter than the link timeout)")
                         .arg(link_timeout_position);
        }
        break;
    case SLIDER_LINK_TIMEOUT:
        value = QStringLiteral("%1 s").arg(p);
        break;
    default:
        value = QString::number(p / 100.0, 'f', 2);
        break;
    }
    return QStringLiteral("%1: %2\n%3")
        .arg(QString::fromLatin1(kLabels[id]), value, QString::fromLatin1(kScales[id]));
}

void ControlsPanel::showTip(int id, int p) {
    QScrollBar* bar = sliders_[id];
    const QString tip = tipText(id, p, positions_[SLIDER_LINK_TIMEOUT]);
    bar->setToolTip(tip);
    labels_[id]->setToolTip(tip);
    if (bar->isSliderDown() && bar->isVisible()) {
        QToolTip::showText(QCursor::pos(), tip, bar);
    }
}

void ControlsPanel::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = QFontMetrics(font_).height();
    box_->setGeometry(5, 0, w - 5, height());
    for (int i = 0; i < SLIDER_COUNT; ++i) {
        sliders_[i]->setGeometry(10, static_cast<int>(std::floor((2.1 * i + 2) * h)), w - 15,
                                 3 * h / 4);
        labels_[i]->setGeometry(10, static_cast<int>(std::floor((2.1 * i + 2.7) * h)), w - 15, h);
    }
}

// Called before the bar applies an action (the bar's own position is overridden here) and,
// with SliderNoAction, when the thumb is released.
void ControlsPanel::onAction(int id, int action) {
    QScrollBar* bar = sliders_[id];
    int p = positions_[id];
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        p -= 1;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        p += 1;
        break;
    case QAbstractSlider::SliderPageStepSub:
        p -= 25;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        p += 25;
        break;
    case QAbstractSlider::SliderNoAction: // thumb released
        p = bar->sliderPosition();
        break;
    case QAbstractSlider::SliderMove: // dragging: the setting waits for the release
        return;
    default:
        bar->setSliderPosition(std::clamp(p, 0, 100));
        return;
    }
    setPosition(id, std::clamp(p, 0, 100));
}

void ControlsPanel::setPosition(int id, int p) {
    positions_[id] = p;
    sliders_[id]->setSliderPosition(p);
    sliders_[id]->update();
    showTip(id, p);
    if (id == SLIDER_LINK_TIMEOUT) {
        showTip(SLIDER_NODE_TIMEOUT, positions_[SLIDER_NODE_TIMEOUT]);
    }
    switch (id) {
    case SLIDER_NODE_SCALE:
        g_settings.node_scale = p / 100.0;
        break;
    case SLIDER_LINK_SCALE:
        g_settings.link_scale = p / 100.0;
        break;
    case SLIDER_MAX_NODE_RADIUS:
        g_settings.max_node_radius = p / 100.0;
        break;
    case SLIDER_MAX_LINK_WIDTH:
        g_settings.max_link_width = p;
        break;
    case SLIDER_NODE_TIMEOUT:
        g_settings.node_timeout = std::max(p, positions_[SLIDER_LINK_TIMEOUT]);
        break;
    case SLIDER_LINK_TIMEOUT:
        g_settings.link_timeout = p;
        g_settings.node_timeout = std::max(positions_[SLIDER_NODE_TIMEOUT], p);
        break;
    case SLIDER_FONT_SCALE:
        g_settings.font_size = p / 100.0;
        if (map_ != nullptr) {
            QCoreApplication::postEvent(map_,
                                        new QEvent(static_cast<QEvent::Type>(MAP_FONT_SIZE_EVENT)));
        }
        break;
    default:
        break;
    }
}
