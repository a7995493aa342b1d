// Drawing many lines at once, leaving out those a later line's solid part hides entirely.
#pragma once

#include "map/draw_geometry.h"

#include <cstddef>

namespace draw_impl {

// A line in pixel coordinates with its width (as draw_line takes it) and colour (0xFFRRGGBB).
struct LineStroke {
    Point a, b;
    int32_t width;
    uint32_t colour;
};

// Draws the lines in order, exactly as draw_line on each would; a wide line every pixel of which
// lies in tiles that the solid middle of later wide lines fills is left out, since those fills
// set the pixels whatever lay under them.
void draw_lines(const Raster& r, const LineStroke* lines, size_t count);

} // namespace draw_impl
