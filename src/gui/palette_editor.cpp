// Palette Editor: swatches, selection mark and the three colour sliders.
#include "gui/palette_editor.h"

#include "gui/color_box.h"
#include "gui/dialog_units.h"
#include "gui/protocol.h"
#include "map/logpal.h"
#include "map/palette.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace {
// Shows the palette as clickable swatches and edits the chosen colour with three sliders. A swatch
// press goes to selectSlot, which marks the slot and loads the sliders; a slider step or release
// then goes through onAction or onReleased into setComponent, which writes the global palette and
// passes the change on. They share selected_: it is -1 until the first pick, and until then the
// slider handlers and the mark painting do nothing. Sliders run upside down, so a slider position
// is 255 minus the component.
const char* const kComponentNames[] = {"RED", "GREEN", "BLUE"};

int component_of(uint32_t colour, PaletteComponent c) {
    switch (c) {
    case COMPONENT_RED:
        return palette_red(colour);
    case COMPONENT_GREEN:
        return palette_green(colour);
    case COMPONENT_BLUE:
        return palette_blue(colour);
    }
    return 0;
}
} // namespace

PaletteEditor::PaletteEditor(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("palette1201"));
    setWindowTitle(QStringLiteral("Palette Editor"));
    setModal(true);
    DialogUnits du(font());
    setFixedSize(du.size(247, 154));

    for (int k = 0; k < PALETTE_SLOTS; ++k) {
        auto* box = new ColorBox(k, this);
        // Four columns with a pitch of 23: a 20-pixel swatch leaves a gap of 3, just the margin
        // markRect adds. Slot 32 lands in column 0, row 8, so at x 30, y 194.
        box->setGeometry(23 * (k % 4) + 30, 23 * (k / 4) + 10, PALETTE_SWATCH_SIZE,
                         PALETTE_SWATCH_SIZE);
        swatches_[k] = box;
    }
    // The sliders start right of the swatch columns whatever the dialog font.
    const int first = std::max<int>(du.x(90), 23 * 4 + 30 + 28);
    for (int c = 0; c < 3; ++c) {
        const int x = first + c * du.x(30);
        auto* label = new QLabel(QString::fromLatin1(kComponentNames[c]), this);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setGeometry(x - du.x(3), du.y(8), du.x(30), du.y(10));
        auto* s = new QSlider(Qt::Vertical, this);
        s->setObjectName(QStringLiteral("slider%1").arg(1053 + c));
        s->setGeometry(x, du.y(20), du.x(24), du.y(125));
        s->setRange(0, PALETTE_SLIDER_MAX);
        s->setSingleStep(1);
        s->setPageStep(PALETTE_SLIDER_PAGE);
        s->setTickInterval(PALETTE_SLIDER_PAGE);
        s->setTickPosition(QSlider::TicksBothSides);
        // Position 0 at the top is full intensity; the arrow keys move the way they point.
        s->setInvertedAppearance(true);
        s->setInvertedControls(true);
        label->setBuddy(s);
        sliders_[c] = s;
    }
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("button1"));
    ok_->setGeometry(du.rect(190, 10, 50, 14));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("button2"));
    cancel_->setGeometry(du.rect(190, 28, 50, 14));

    for (ColorBox* box : swatches_) {
        connect(box, &ColorBox::pressed, this, &PaletteEditor::selectSlot);
    }
    for (int c = 0; c < 3; ++c) {
        const auto component = static_cast<PaletteComponent>(c);
        // actionTriggered fires for steps and drags, not for setValue, so selectSlot can load the
        // sliders without writing the colour back.
        connect(sliders_[c], &QSlider::actionTriggered, this,
                [this, component](int action) { onAction(component, action); });
        connect(sliders_[c], &QSlider::sliderReleased, this,
                [this, component] { onReleased(component); });
    }
    // Every change is already in effect, so both buttons only close the dialog.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    updateWidgets();
}

QRect PaletteEditor::markRect(const QRect& swatch) {
    return swatch.adjusted(-3, -3, 3, 3);
}

void PaletteEditor::selectSlot(int slot) {
    if (slot < 0 || slot >= PALETTE_SLOTS) {
        return;
    }
    // The old mark's area needs a repaint too, and it must be requested before selected_ changes;
    // otherwise the old ring would stay on screen.
    if (selected_ >= 0) {
        update(markRect(swatches_[selected_]->geometry()));
    }
    selected_ = slot;
    update(markRect(swatches_[selected_]->geometry()));
    const uint32_t colour = ::palette.colours[slot];
    for (int c = 0; c < 3; ++c) {
        sliders_[c]->setValue(PALETTE_SLIDER_MAX -
                              component_of(colour, static_cast<PaletteComponent>(c)));
    }
    updateWidgets();
}

void PaletteEditor::onAction(PaletteComponent c, int action) {
    QSlider* s = sliders_[c];
    if (selected_ < 0) {
        return;
    }
    // The value the slider stood at before this step.
    const int position = s->value();
    int value = 0;
    bool set_slider = false;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        // Qt has already moved the slider position for a single step, so only the colour still
        // needs the new value.
        value = std::min<int>(position + 1, PALETTE_SLIDER_MAX);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        value = std::max(position - 1, 0);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        value = std::min<int>(position + PALETTE_SLIDER_PAGE, PALETTE_SLIDER_MAX);
        break;
    case QAbstractSlider::SliderPageStepSub:
        // From position 10 a page step gives max(10 - 16, 0) = 0, which is full intensity.
        value = std::max<int>(position - PALETTE_SLIDER_PAGE, 0);
        set_slider = true;
        break;
    case QAbstractSlider::SliderMove:
        value = s->sliderPosition();
        set_slider = true;
        break;
    default:
        // Any other step (to the very top or bottom) changes nothing, the slider included.
        s->setSliderPosition(position);
        return;
    }
    if (set_slider) {
        s->setSliderPosition(value);
    }
    setComponent(c, value);
}

// Commits the position at which the thumb was let go. setComponent runs even when the drag has
// already applied this value, so a release emits paletteChanged once more.
void PaletteEditor::onReleased(PaletteComponent c) {
    if (selected_ < 0) {
        return;
    }
    QSlider* s = sliders_[c];
    const int value = s->sliderPosition();
    s->setValue(value);
    setComponent(c, value);
}

// Needs a selected slot, since selected_ is used as an index; both callers return early without
// one. The other two components are read back from the palette, so only c changes.
void PaletteEditor::setComponent(PaletteComponent c, int value) {
    const uint32_t old = ::palette.colours[selected_];
    int rgb[3] = {palette_red(old), palette_green(old), palette_blue(old)};
    // Slider position 55 stores the component 200.
    rgb[c] = PALETTE_SLIDER_MAX - value;
    ::palette.colours[selected_] = palette_colour(rgb[0], rgb[1], rgb[2]);
    // The call gets the palette and the slot index, not the colour, so the new colour has to be
    // stored first. The signal goes out last, when the palette and the swatch already follow.
    palette_register(&::palette, selected_);
    logpal_create();
    swatches_[selected_]->refresh();
    protocol_show_current_focus();
    emit paletteChanged(selected_);
}

void PaletteEditor::updateWidgets() {
    // The sliders edit the selected slot: without one they have nothing to move.
    for (QSlider* s : sliders_) {
        s->setEnabled(selected_ >= 0);
    }
}

void PaletteEditor::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    if (selected_ < 0) {
        return;
    }
    // The mark inverts the background it covers: a 2-pixel ring around the selected swatch.
    const QRect outer = markRect(swatches_[selected_]->geometry());
    // For a 20-pixel swatch, outer is 26 and inner 22 pixels wide: one pixel of background stays
    // between swatch and ring, and the ring ends where the neighbouring swatch begins.
    const QRect inner = outer.adjusted(2, 2, -2, -2);
    const QColor bg = palette().color(QPalette::Window);
    const QColor mark(255 - bg.red(), 255 - bg.green(), 255 - bg.blue());
    QPainter p(this);
    for (const QRect& r : QRegion(outer).subtracted(QRegion(inner))) {
        p.fillRect(r, mark);
    }
}
