// The "Palette Editor": the 33 palette slots as swatches and three sliders for the red, green and
// blue of the selected slot. Every change takes effect at once in the drawing layer, the logical
// palette, the swatches and the protocol key; OK and Cancel only close the dialog.
#pragma once

#include "map/palette.h"

#include <QDialog>

#include <array>
#include <cstdint>

class ColorBox;
class QLabel;
class QPushButton;
class QSlider;

enum : int32_t {
    PALETTE_SWATCH_SIZE = 20,
    PALETTE_SLIDER_MAX = 255,
    PALETTE_SLIDER_PAGE = 16, // page step and tick interval
};

// The colour components the three sliders edit.
enum PaletteComponent : int32_t { COMPONENT_RED = 0, COMPONENT_GREEN = 1, COMPONENT_BLUE = 2 };

class PaletteEditor : public QDialog {
    Q_OBJECT
public:
    explicit PaletteEditor(QWidget* owner);

    // The selected slot, -1 while none is.
    int selectedSlot() const { return selected_; }
    // Marks slot s and moves the sliders to 255 minus its red, green and blue.
    void selectSlot(int slot);
    ColorBox* swatch(int slot) const { return swatches_[slot]; }
    QSlider* slider(PaletteComponent c) const { return sliders_[c]; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The rectangle the selection mark covers around a swatch.
    static QRect markRect(const QRect& swatch);

signals:
    // A slot's colour changed (the palette, drawing layer and logical palette already follow).
    void paletteChanged(int slot);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void onAction(PaletteComponent c, int action);
    void onReleased(PaletteComponent c);
    void setComponent(PaletteComponent c, int value);
    void updateWidgets();

    std::array<ColorBox*, PALETTE_SLOTS> swatches_{};
    std::array<QSlider*, 3> sliders_{};
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    int selected_ = -1;
};
