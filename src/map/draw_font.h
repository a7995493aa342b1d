// The Hershey vector font of the drawing layer: reading a .jhf file, and the glyphs with their
// strokes simplified for the scale text is drawn at.
#pragma once

#include "map/draw_geometry.h"

#include <vector>

namespace draw_impl {

// The glyphs of the font loaded, from FIRST_CHARACTER on; empty before one is.
const std::vector<Glyph>& font();

// How far the strokes of any glyph reach, in font units: x beyond the glyph's own box
// [0, advance], and y.
struct FontReach {
    double before = 0, after = 0, top = 0, bottom = 0;
};
const FontReach& font_reach();

// Reads a .jhf font and makes it the font; false (and the font unchanged) when the file cannot
// be read or holds no glyph.
bool font_read(const char* path);

// The glyphs to draw at a scale, simplified anew when the scale moves by more than a tenth.
const std::vector<Glyph>& glyphs_at(double pixels_per_unit);

} // namespace draw_impl
