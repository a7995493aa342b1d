// Side panel: places the load chart, sliders, protocol key, zoom box, statistics and alarm
// output, and scrolls them together.
#include "gui/panel.h"

#include "gui/controls.h"
#include "gui/estat.h"
#include "gui/fonts.h"
#include "gui/load.h"
#include "gui/output.h"
#include "gui/protocol.h"
#include "gui/seams.h"
#include "model/net.h"

#include <QEvent>
#include <QScrollBar>

namespace {

// Lays child widgets out at fixed places in a tall column and slides that column up and down
// inside a clipping viewport. The constructor builds and places the children; resizeEvent then
// derives the size of a scroll step from the visible height. Scroll bar actions become a change of
// position, which scrollBy limits and placeColumn turns into a pixel offset. The places tile the
// column without gaps: the last one starts at 525 and is 120 high, ending at the column height of
// 645.
struct ChildPlace {
    int x, y, w, h;
};
constexpr ChildPlace kLoadPlace{0, 0, 300, 120};
constexpr ChildPlace kControlsPlace{0, 120, 145, 260};
constexpr ChildPlace kKeyPlace{145, 120, 155, 305};
constexpr ChildPlace kZoomPlace{0, 380, 145, 145};
constexpr ChildPlace kStatsPlace{145, 425, 155, 100};
constexpr ChildPlace kOutputPlace{0, 525, 300, 120};

void place(QWidget* w, const ChildPlace& p) {
    if (w != nullptr) {
        w->setGeometry(p.x, p.y, p.w, p.h);
        w->update();
    }
}

} // namespace

SidePanel::SidePanel(QWidget* map_window, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Panel"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);

    bar_ = new QScrollBar(Qt::Vertical, this);
    bar_->setRange(0, PANEL_SCROLL_MAX);
    bar_->setSingleStep(1);
    bar_->setPageStep(1);
    connect(bar_, &QScrollBar::actionTriggered, this, &SidePanel::onScrollAction);

    // A clipping viewport beside the scroll bar, and the column scrolled inside it.
    auto* viewport = new QWidget(this);
    viewport->setObjectName(QStringLiteral("viewport"));
    column_ = new QWidget(viewport);
    column_->setObjectName(QStringLiteral("column"));
    column_->resize(PANEL_COLUMN_WIDTH, PANEL_COLUMN_HEIGHT);

    load_ = new LoadChart(column_);
    legend_font_ = arial_cell(12);
    label_font_ = arial_cell(13, true, true);
    pointLoadChart();
    // setFonts gets the addresses of these members, so both fonts have to be set before it.
    load_->setFonts(&label_font_, &legend_font_);
    load_->setResetAfterSample(false);

    controls_ = new ControlsPanel(map_window, column_);
    key_ = new ProtocolKey(column_);
    seam_show_current_focus(key_);
    output_ = new AlarmOutput(column_);
    stats_ = new StatsPanel(column_);
    zoom_ = seam_create_zoom_box(column_, map_window);

    place(load_, kLoadPlace);
    place(controls_, kControlsPlace);
    place(key_, kKeyPlace);
    place(zoom_, kZoomPlace);
    place(stats_, kStatsPlace);
    place(output_, kOutputPlace);
}

// Runs at construction and again on each PANEL_REPOINT_LOAD event, since the chart is given a
// pointer into the current network; without a network the source is null.
void SidePanel::pointLoadChart() {
    Network* n = net_current();
    load_->setSource(n != nullptr ? &n->load : nullptr);
}

bool SidePanel::event(QEvent* e) {
    if (e->type() == static_cast<QEvent::Type>(PANEL_REPOINT_LOAD)) {
        pointLoadChart();
        return true;
    }
    return QFrame::event(e);
}

void SidePanel::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    const QRect r = contentsRect();
    const int bar_width = bar_->sizeHint().width();
    bar_->setGeometry(r.right() + 1 - bar_width, r.top(), bar_width, r.height());
    column_->parentWidget()->setGeometry(r.left(), r.top(), r.width() - bar_width, r.height());

    height_ = r.height();
    // A height of 445 gives (645 - 445) / 4 = 50 pixels per position, so position 4 moves the
    // column up by 200. A panel taller than the column gets no positive step, and placeColumn then
    // keeps the column at the top.
    step_ = (PANEL_COLUMN_HEIGHT - height_) / 4;
    placeColumn();
    bar_->setEnabled(height_ <= PANEL_COLUMN_HEIGHT);
}

void SidePanel::placeColumn() {
    const int offset = step_ > 0 ? step_ * position_ : 0;
    column_->move(0, -offset);
    bar_->setValue(position_);
}

void SidePanel::onScrollAction(int action) {
    int delta = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        delta = -1;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        delta = 1;
        break;
    case QAbstractSlider::SliderMove:
        delta = bar_->sliderPosition() - position_;
        break;
    default:
        break;
    }
    scrollBy(delta);
    // Qt has moved the thumb before this signal arrives, so it is set to the position really
    // taken, also for the actions that leave delta at 0.
    bar_->setSliderPosition(position_);
}

void SidePanel::scrollBy(int delta) {
    // The limit applies to the target, not to the step: at position 3 a delta of 3 becomes 1.
    delta = std::clamp(position_ + delta, 0, static_cast<int>(PANEL_SCROLL_MAX)) - position_;
    if (delta == 0) {
        return;
    }
    position_ += delta;
    placeColumn();
    update();
}
