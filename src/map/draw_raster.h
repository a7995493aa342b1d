// Rasterising of the drawing layer: anti-aliased lines of any width and filled circles and
// convex polygons, straight into the drawing area's pixels.
#pragma once

#include "map/draw_geometry.h"

namespace draw_impl {

// Rows of 8 pixels: the bands of fill_convex's limits.
constexpr int32_t BAND_ROWS = 8;

// Lines up to this width are drawn by stepping along them, wider ones as filled rectangles.
constexpr int32_t WIDE_LINE = 8;

// Cuts the segment to the box [lo_x, hi_x] × [lo_y, hi_y] (Liang-Barsky). False when nothing
// of it is inside.
bool clip(Point* p0, Point* p1, double lo_x, double hi_x, double lo_y, double hi_y);

// 16.16 fixed point of v, rounded to nearest (ties to even).
int64_t to_fixed_point(double v);

// A line of the given width between two pixel positions, anti-aliased, stepping along its
// major axis: each step covers a run across the minor axis as long as the line is thick in
// that direction (width / cos of the slope), its two end pixels partly. The ends of the line
// are cut square to the major axis, which for the widths drawn this way is within a pixel of
// a cut square to the line.
void stepped_line(const Raster& r, Point p0, Point p1, double width);

// A half-plane nx·x + ny·y ≤ c with (nx, ny) of unit length, in pixel coordinates.
struct Edge {
    double nx, ny, c;
};

// Pixel limits per band of rows: band first + i (y / BAND_ROWS) is drawn only from pixel
// limits[2i] to limits[2i + 1] (none when the first is greater); bands outside
// first .. first + count - 1 are drawn whole.
struct BandLimits {
    const int16_t* limits = nullptr;
    int32_t first = 0, count = 0;
};

// The most edges fill_convex takes.
constexpr int MAX_CONVEX_EDGES = 64;

// Fills a convex region bounded by n edges (at most MAX_CONVEX_EDGES) between rows ymin and
// ymax, anti-aliased: a pixel's coverage is its centre's distance inside the nearest edge plus a
// half, cut to 0..1, within the band limits.
void fill_convex(const Raster& r, const Edge* edges, int n, double ymin, double ymax,
                 const BandLimits& limits = BandLimits{});

// The rectangle wide_line fills for a line of width pixels from p0 to p1: its four edges and
// its rows. False when it draws nothing (a point, or wholly outside the area).
bool wide_line_shape(const Raster& r, Point p0, Point p1, double width, Edge* edges, double* ymin,
                     double* ymax);

// Thin and moderate lines step along their axis; wide ones are filled as rectangles so that
// their ends are cut square to the line.
void draw_line(const Raster& r, Point a, Point b, int32_t width);

// A filled circle at (cx, cy) of radius rad pixels, anti-aliased at its rim, within the band
// limits.
void disc(const Raster& r, double cx, double cy, double rad,
          const BandLimits& limits = BandLimits{});

} // namespace draw_impl
