// Value types shared by the parts of the drawing layer: points, glyph strokes, affine maps and
// the drawing area of one primitive.
#pragma once

#include <cstdint>
#include <vector>

namespace draw_impl {

// Hershey glyph coordinates: y grows downward, capitals stand from -12 to the baseline at 9.
constexpr double HERSHEY_BASELINE = 9.0;
constexpr double HERSHEY_CAP_HEIGHT = 21.0;
constexpr int32_t FIRST_CHARACTER = 32;

struct Point {
    double x, y;
};
struct Segment {
    Point a, b;
    bool joined; // a is the previous segment's b
};

struct Glyph {
    double advance = 0;
    std::vector<Segment> segments; // font units, x from the glyph's left bound
};

// x' = a x + c y + e, y' = b x + d y + f (the QTransform convention).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Point map(Point p) const { return Point{a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // this applied first, then then.
    Affine then(const Affine& t) const {
        return Affine{a * t.a + b * t.c, a * t.b + b * t.d,       c * t.a + d * t.c,
                      c * t.b + d * t.d, e * t.a + f * t.c + t.e, e * t.b + f * t.d + t.f};
    }
    double determinant() const { return a * d - b * c; }
};

// The drawing area's pixels, for one primitive.
struct Raster {
    uint32_t* bits;
    int32_t stride; // pixels per row
    int32_t width, height;
    uint32_t colour; // 0xFFRRGGBB
};

} // namespace draw_impl
