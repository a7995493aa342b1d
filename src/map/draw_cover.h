// Drawing many shapes at once, leaving out what the solid parts of later shapes hide.
#pragma once

#include "map/draw_geometry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace draw_impl {

// A line in pixel coordinates with its width (as draw_line takes it) and colour (0xFFRRGGBB).
struct LineStroke {
    Point a, b;
    int32_t width;
    uint32_t colour;
};

// A filled circle in pixel coordinates, as disc draws it.
struct DiscShape {
    Point centre;
    double radius;
    uint32_t colour;
};

// A text as text_draw draws it; at is where its characters start in Shapes::characters.
struct TextShape {
    Affine to_pixels;
    size_t at;
    uint32_t colour;
    bool inside;
};

// Shapes recorded for drawing, in drawing order.
struct Shapes {
    enum Kind : uint8_t { LINE, DISC, TEXT };
    struct Item {
        Kind kind;
        uint32_t index; // into the list of its kind
    };
    std::vector<Item> items;
    std::vector<LineStroke> lines;
    std::vector<DiscShape> discs;
    std::vector<TextShape> texts;
    std::string characters; // every text, each ended by a NUL

    void add_line(const LineStroke& line);
    void add_disc(const DiscShape& disc);
    void add_text(const Affine& to_pixels, const char* text, uint32_t colour, bool inside);
    bool empty() const { return items.empty(); }
    void clear();
};

// Draws the shapes in order, giving exactly the image that drawing each straight away gives.
// Shapes are visited from the last to the first over a map of tiles that the solid parts of
// later shapes fill (the middles of wide lines and of circles, written outright whatever lay
// under them): a wide line or circle is drawn only on the tiles not yet solid, and a text only
// its characters that reach such a tile. Can't fail.
void draw_shapes(const Raster& r, const Shapes& shapes);

} // namespace draw_impl
