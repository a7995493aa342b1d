// Lines and circles: coverage computed per pixel rather than through QPainter's general path
// machinery, which is an order of magnitude slower for the tens of thousands of lines a map has.
#include "map/draw_raster.h"

#include "map/draw_pixels.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace draw_impl {

namespace {

// 16.16 fixed point of v, rounded to nearest (ties to even): one conversion, no branch, since
// slopes are as often negative as positive.
inline int64_t to_fixed(double v) {
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvtsd_si64(_mm_set_sd(v * 65536.0));
#else
    return std::llrint(v * 65536.0);
#endif
}

// The steps of a line from major position xs to xe, its run centre starting at centre and moving
// by step per position (16.16 fixed point, minor axis).
struct Steps {
    uint32_t* bits;
    ptrdiff_t major_step, minor_step;
    int32_t minor_limit;
    int32_t xs, xe;
    int64_t centre, step;
};

// The steps of a line that may reach past the drawing area: each pixel is tested against the
// minor axis' bounds (the major axis was cut to them already). Lines wholly inside take the
// unchecked loops below.
void thin_steps(const Steps& s, uint32_t colour) {
    const int64_t limit = s.minor_limit;
    int64_t centre = s.centre - (1 << 15); // measure from pixel centres
    for (int32_t x = s.xs; x <= s.xe; ++x, centre += s.step) {
        const int64_t i = centre >> 16;
        const auto f = static_cast<uint32_t>((centre & 0xFFFF) >> 8);
        uint32_t* column = s.bits + x * s.major_step;
        if (static_cast<uint64_t>(i) < static_cast<uint64_t>(limit)) {
            blend(column + i * s.minor_step, colour, 256 - f);
        }
        if (static_cast<uint64_t>(i + 1) < static_cast<uint64_t>(limit)) {
            blend(column + (i + 1) * s.minor_step, colour, f);
        }
    }
}

void thick_steps(const Steps& s, int64_t half, uint32_t colour) {
    const int64_t limit = s.minor_limit;
    auto put = [&](uint32_t* column, int64_t i, int64_t coverage) {
        if (static_cast<uint64_t>(i) < static_cast<uint64_t>(limit)) {
            blend(column + i * s.minor_step, colour, static_cast<uint32_t>(coverage));
        }
    };
    int64_t centre = s.centre;
    for (int32_t x = s.xs; x <= s.xe; ++x, centre += s.step) {
        const int64_t top = centre - half, bottom = centre + half;
        const int64_t first = top >> 16, last = bottom >> 16;
        uint32_t* column = s.bits + x * s.major_step;
        if (first == last) {
            put(column, first, (bottom - top) >> 8);
            continue;
        }
        put(column, first, (((first + 1) << 16) - top) >> 8);
        put(column, last, (bottom - (last << 16)) >> 8);
        const int64_t from = std::max<int64_t>(first + 1, 0);
        const int64_t to = std::min<int64_t>(last - 1, limit - 1);
        for (int64_t i = from; i <= to; ++i) {
            column[i * s.minor_step] = colour;
        }
    }
}

// The unchecked steps of the two directions, each with its minor step fixed: a steep line's
// two pixels of a step are neighbours in a row, a shallow line's lie a row apart. Everything
// the loops read is copied to locals first: the pixel stores could otherwise alias the integer
// members and force them to be reloaded.
template <bool Steep> void thin_inside(const Steps& s, uint32_t colour) {
    uint32_t* const bits = s.bits;
    const ptrdiff_t stride = Steep ? s.major_step : s.minor_step;
    const int64_t step = s.step;
    const int32_t xe = s.xe;
    const Paint paint(colour);
    int64_t centre = s.centre - (1 << 15); // measure from pixel centres
    for (int32_t x = s.xs; x <= xe; ++x, centre += step) {
        const int64_t i = centre >> 16;
        const auto f = static_cast<uint32_t>((centre & 0xFFFF) >> 8);
        if (Steep) {
            blend_pair(bits + x * stride + i, paint, 256 - f, f);
        } else {
            uint32_t* p = bits + i * stride + x;
            blend2(p, p + stride, paint, 256 - f, f);
        }
    }
}

// Lines at least two pixels thick: the full pixels between a step's two partial ends number n
// or n + 1, n fixed by the thickness, so the run is n + 1 stores after the first end, the
// last landing either on a full pixel or on the far end, which is written last from what it
// held before. No branch depends on where the run starts.
template <bool Steep, int N> void thick_inside(const Steps& s, int64_t half, uint32_t colour) {
    uint32_t* const bits = s.bits;
    const ptrdiff_t stride = Steep ? s.major_step : s.minor_step;
    const ptrdiff_t minor = Steep ? 1 : stride;
    const int64_t step = s.step;
    const int32_t xe = s.xe;
    const Paint paint(colour);
    // N > 0 fixes the count at compile time for the common thicknesses.
    const int64_t n = N > 0 ? N : ((2 * half) >> 16) - 1;
    int64_t centre = s.centre;
    for (int32_t x = s.xs; x <= xe; ++x, centre += step) {
        const int64_t top = centre - half, bottom = centre + half;
        const int64_t first = top >> 16, last = bottom >> 16;
        uint32_t* column = Steep ? bits + x * stride : bits + x;
        uint32_t* head = column + first * minor;
        uint32_t* tail = column + last * minor;
        const PixelPair before = read_pair(head, tail);
        for (int64_t k = 1; k <= n + 1; ++k) {
            head[k * minor] = colour;
        }
        write_mixed(head, tail, before, paint,
                    static_cast<uint32_t>((((first + 1) << 16) - top) >> 8),
                    static_cast<uint32_t>((bottom - (last << 16)) >> 8));
    }
}

template <bool Steep> void thick_inside(const Steps& s, int64_t half, uint32_t colour) {
    switch (((2 * half) >> 16) - 1) {
    case 1:
        thick_inside<Steep, 1>(s, half, colour);
        break;
    case 2:
        thick_inside<Steep, 2>(s, half, colour);
        break;
    case 3:
        thick_inside<Steep, 3>(s, half, colour);
        break;
    default:
        thick_inside<Steep, 0>(s, half, colour);
        break;
    }
}

// The pixel ranges rows may draw within band limits, worked out once per band.
class BandRows {
public:
    BandRows(const BandLimits& limits, int32_t width) : limits_(limits), width_(width) {}

    // The range of row y (at least 0); false when its band draws nothing.
    bool row(int32_t y, int32_t* x_lo, int32_t* x_hi) {
        const auto band = static_cast<int32_t>(static_cast<uint32_t>(y) / BAND_ROWS);
        if (band != band_) {
            band_ = band;
            lo_ = 0;
            hi_ = width_ - 1;
            if (limits_.limits != nullptr && band >= limits_.first &&
                band < limits_.first + limits_.count) {
                const int16_t* l = &limits_.limits[2 * (band - limits_.first)];
                lo_ = std::max<int32_t>(lo_, l[0]);
                hi_ = std::min<int32_t>(hi_, l[1]);
            }
        }
        *x_lo = lo_;
        *x_hi = hi_;
        return lo_ <= hi_;
    }

private:
    const BandLimits& limits_;
    int32_t width_;
    int32_t band_ = -1, lo_ = 0, hi_ = 0;
};

} // namespace

bool clip(Point* p0, Point* p1, double lo_x, double hi_x, double lo_y, double hi_y) {
    double t0 = 0, t1 = 1;
    const double dx = p1->x - p0->x, dy = p1->y - p0->y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {p0->x - lo_x, hi_x - p0->x, p0->y - lo_y, hi_y - p0->y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    const Point a = *p0;
    *p0 = Point{a.x + t0 * dx, a.y + t0 * dy};
    *p1 = Point{a.x + t1 * dx, a.y + t1 * dy};
    return true;
}

int64_t to_fixed_point(double v) {
    return to_fixed(v);
}

void stepped_line(const Raster& r, Point p0, Point p1, double width) {
    const double margin = width + 2;
    const bool inside = p0.x >= margin && p1.x >= margin && p0.y >= margin && p1.y >= margin &&
                        p0.x <= r.width - margin && p1.x <= r.width - margin &&
                        p0.y <= r.height - margin && p1.y <= r.height - margin;
    if (!inside && !clip(&p0, &p1, -margin, r.width + margin, -margin, r.height + margin)) {
        return;
    }
    double x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const double dx = x1 - x0;
    const double gradient = dx == 0 ? 0 : (y1 - y0) / dx;
    const double half = width <= 1 ? 0.5 : width / 2 * std::sqrt(1 + gradient * gradient);
    const int32_t major_limit = steep ? r.height : r.width;
    // Steps at pixel centres (i + 0.5) from x0 to x1.
    Steps s{};
    s.bits = r.bits;
    s.major_step = steep ? r.stride : 1;
    s.minor_step = steep ? 1 : r.stride;
    s.minor_limit = steep ? r.width : r.height;
    s.xs = std::max(0, floor_int(x0 + 0.5));
    s.xe = std::min(major_limit - 1, floor_int(x1 - 0.5));
    s.centre = to_fixed(y0 + gradient * (s.xs + 0.5 - x0));
    s.step = to_fixed(gradient);
    if (width <= 1) {
        // One pixel thick: two pixels per step sharing the line by its distance from their
        // centres (Wu's method), so diagonals keep the weight of a one-pixel pen.
        if (!inside) {
            thin_steps(s, r.colour);
        } else {
            steep ? thin_inside<true>(s, r.colour) : thin_inside<false>(s, r.colour);
        }
    } else {
        const int64_t half_fixed = to_fixed(half);
        if (!inside) {
            thick_steps(s, half_fixed, r.colour);
        } else {
            steep ? thick_inside<true>(s, half_fixed, r.colour)
                  : thick_inside<false>(s, half_fixed, r.colour);
        }
    }
}

void fill_convex(const Raster& r, const Edge* edges, int n, double ymin, double ymax,
                 const BandLimits& limits) {
    const int32_t y0 = std::max(0, floor_int(ymin - 0.5));
    const int32_t y1 = std::min(r.height - 1, ceil_int(ymax + 0.5));
    // Each edge bounds a row from one side at a position linear in the row's centre: the
    // pixel-centre limits for some coverage (out) and for full coverage (in). Evaluated as
    // base + slope · y, a rounding apart from solving each row, which moves a limit by far less
    // than the 1/512 of a pixel that a coverage step needs. Level edges hold or empty whole rows.
    struct Bound {
        double out, in, slope;
    };
    struct Level {
        double c, ny;
    };
    assert(n <= MAX_CONVEX_EDGES);
    n = std::min(n, MAX_CONVEX_EDGES);
    Bound lows[MAX_CONVEX_EDGES], highs[MAX_CONVEX_EDGES];
    Level levels[MAX_CONVEX_EDGES];
    int low_count = 0, high_count = 0, level_count = 0;
    for (int i = 0; i < n; ++i) {
        const Edge& e = edges[i];
        if (std::abs(e.nx) < 1e-12) {
            levels[level_count++] = Level{e.c, e.ny};
            continue;
        }
        const double inv = 1 / e.nx;
        const Bound bound{(e.c + 0.5) * inv, (e.c - 0.5) * inv, -e.ny * inv};
        if (e.nx > 0) {
            highs[high_count++] = bound;
        } else {
            lows[low_count++] = bound;
        }
    }
    BandRows bands(limits, r.width);
    for (int32_t y = y0; y <= y1; ++y) {
        int32_t x_lo = 0, x_hi = 0;
        if (!bands.row(y, &x_lo, &x_hi)) {
            y = (y / BAND_ROWS + 1) * BAND_ROWS - 1; // on to the next band
            continue;
        }
        const double yc = y + 0.5;
        double lo_out = -1e300, hi_out = 1e300, lo_in = -1e300, hi_in = 1e300;
        bool empty = false;
        for (int i = 0; i < level_count; ++i) {
            const double rhs = levels[i].c - levels[i].ny * yc;
            if (rhs + 0.5 < 0) {
                empty = true;
            } else if (rhs - 0.5 < 0) {
                lo_in = 1e300; // the whole row is at the edge
            }
        }
        for (int i = 0; i < high_count; ++i) {
            hi_out = std::min(hi_out, highs[i].out + highs[i].slope * yc);
            hi_in = std::min(hi_in, highs[i].in + highs[i].slope * yc);
        }
        for (int i = 0; i < low_count; ++i) {
            lo_out = std::max(lo_out, lows[i].out + lows[i].slope * yc);
            lo_in = std::max(lo_in, lows[i].in + lows[i].slope * yc);
        }
        if (empty || lo_out > hi_out) {
            continue;
        }
        // Pixel x has its centre at x + 0.5.
        const int32_t xs = std::max(x_lo, ceil_int(lo_out - 0.5));
        const int32_t xe = std::min(x_hi, floor_int(hi_out - 0.5));
        if (xs > xe) {
            continue;
        }
        const int32_t in_s = ceil_int(lo_in - 0.5), in_e = floor_int(hi_in - 0.5);
        const int32_t is = in_s > in_e ? xe + 1 : std::max(xs, in_s);
        const int32_t ie = in_s > in_e ? xe : std::min(xe, in_e);
        uint32_t* row = r.bits + static_cast<ptrdiff_t>(y) * r.stride;
        auto edge_pixel = [&](int32_t x) {
            const double xc = x + 0.5;
            double coverage = 1;
            for (int i = 0; i < n; ++i) {
                const Edge& e = edges[i];
                coverage = std::min(coverage, e.c - e.nx * xc - e.ny * yc + 0.5);
            }
            if (coverage > 0) {
                blend(row + x, r.colour, static_cast<uint32_t>(coverage * 256 + 0.5));
            }
        };
        for (int32_t x = xs; x < std::min(is, xe + 1); ++x) {
            edge_pixel(x);
        }
        const int32_t full = std::max(is, xs);
        fill_pixels(row + full, std::max(0, ie + 1 - full), r.colour);
        for (int32_t x = std::max(ie + 1, std::max(is, xs)); x <= xe; ++x) {
            edge_pixel(x);
        }
    }
}

namespace {
// A line of width pixels with flat ends: the rectangle around it.
void wide_line(const Raster& r, Point p0, Point p1, double width) {
    Edge edges[4];
    double ymin = 0, ymax = 0;
    if (wide_line_shape(r, p0, p1, width, edges, &ymin, &ymax)) {
        fill_convex(r, edges, 4, ymin, ymax);
    }
}
} // namespace

bool wide_line_shape(const Raster& r, Point p0, Point p1, double width, Edge* edges, double* ymin,
                     double* ymax) {
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const double length = std::hypot(dx, dy);
    if (length == 0) {
        return false;
    }
    // Far outside the area: cut to a box around it first (the cut keeps the direction).
    const double margin = width + 2;
    if (!clip(&p0, &p1, -margin, r.width + margin, -margin, r.height + margin)) {
        return false;
    }
    const double ux = dx / length, uy = dy / length; // along
    const double half = width / 2;
    edges[0] = Edge{-uy, ux, -uy * p0.x + ux * p0.y + half}; // one side
    edges[1] = Edge{uy, -ux, uy * p0.x - ux * p0.y + half};  // the other
    edges[2] = Edge{-ux, -uy, -ux * p0.x - uy * p0.y};       // start
    edges[3] = Edge{ux, uy, ux * p1.x + uy * p1.y};          // end
    *ymin = std::min(p0.y, p1.y) - half;
    *ymax = std::max(p0.y, p1.y) + half;
    return true;
}

void draw_line(const Raster& r, Point a, Point b, int32_t width) {
    if (width <= WIDE_LINE) {
        stepped_line(r, a, b, std::max(width, 1));
    } else {
        wide_line(r, a, b, width);
    }
}

void disc(const Raster& r, double cx, double cy, double rad, const BandLimits& limits) {
    const int32_t y0 = std::max(0, floor_int(cy - rad - 1));
    const int32_t y1 = std::min(r.height - 1, ceil_int(cy + rad + 1));
    const double outer = (rad + 0.5) * (rad + 0.5);
    const double inner = rad > 0.5 ? (rad - 0.5) * (rad - 0.5) : -1;
    BandRows bands(limits, r.width);
    for (int32_t y = y0; y <= y1; ++y) {
        int32_t x_lo = 0, x_hi = 0;
        if (!bands.row(y, &x_lo, &x_hi)) {
            y = (y / BAND_ROWS + 1) * BAND_ROWS - 1; // on to the next band
            continue;
        }
        const double dy = y + 0.5 - cy;
        if (dy * dy > outer) {
            continue;
        }
        const double half_out = std::sqrt(outer - dy * dy);
        const double half_in = inner > dy * dy ? std::sqrt(inner - dy * dy) : -1;
        const auto xs = std::max(x_lo, ceil_int(cx - half_out - 0.5));
        const auto xe = std::min(x_hi, floor_int(cx + half_out - 0.5));
        if (xs > xe) {
            continue;
        }
        uint32_t* row = r.bits + static_cast<ptrdiff_t>(y) * r.stride;
        // Pixels whose centres lie within half_in of the centre line are wholly inside.
        int32_t fs = xe + 1, fe = xe;
        if (half_in >= 0) {
            fs = std::max(xs, ceil_int(cx - half_in - 0.5));
            fe = std::min(xe, floor_int(cx + half_in - 0.5));
            if (fs > fe) {
                fs = xe + 1;
                fe = xe;
            }
        }
        auto rim = [&](int32_t x) {
            const double dx = x + 0.5 - cx;
            const double coverage = rad + 0.5 - std::sqrt(dx * dx + dy * dy);
            if (coverage > 0) {
                blend(row + x, r.colour,
                      static_cast<uint32_t>(std::min(coverage, 1.0) * 256 + 0.5));
            }
        };
        for (int32_t x = xs; x < fs; ++x) {
            rim(x);
        }
        fill_pixels(row + fs, fe + 1 - fs, r.colour);
        for (int32_t x = std::max(fe + 1, fs); x <= xe; ++x) {
            rim(x);
        }
    }
}

} // namespace draw_impl
