// The colour swatch "color_box" of one palette slot, and the colour chooser popup of the Focus
// Builder that offers slots 0 to 31.
#pragma once

#include <QDialog>
#include <QFrame>

#include <array>
#include <cstdint>

enum : int32_t {
    CHOOSER_SWATCHES = 32, // slots a focus entry may take
    CHOOSER_SWATCH_SIZE = 13,
    CHOOSER_WIDTH = 70,
    CHOOSER_HEIGHT = 130,
};

// A sunken square filled with the logical palette's colour of its slot. A left button press
// emits pressed(slot). It keeps a copy of the colour it shows, which its owner refreshes with
// setColour after changing the palette.
class ColorBox : public QFrame {
    Q_OBJECT
public:
    ColorBox(int slot, QWidget* parent);
    int slot() const { return slot_; }
    uint32_t colour() const { return colour_; }
    // Takes the slot's colour from the logical palette again and repaints.
    void refresh();

signals:
    void pressed(int slot);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    int slot_;
    uint32_t colour_; // 0xRRGGBB as last taken from the logical palette
};

// Popup without caption, 70 × 130 pixels: swatch k for slot k at (15 (k mod 4) + 3,
// 15 (k div 4) + 3). Pressing a swatch closes it with that slot; a click elsewhere closes it
// with none.
class ColourChooser : public QDialog {
    Q_OBJECT
public:
    explicit ColourChooser(QWidget* owner);
    ColorBox* swatch(int k) const { return swatches_[k]; }
    // The slot pressed, -1 while none was.
    int chosen() const { return chosen_; }

private:
    std::array<ColorBox*, CHOOSER_SWATCHES> swatches_{};
    int chosen_ = -1;
};

// Opens the chooser with its top left corner at the global position at; the slot chosen, or
// -1 when the popup closed without a choice.
int colour_choose(QWidget* owner, const QPoint& at);
