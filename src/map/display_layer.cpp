// The drawing layer: colour indexes, a 2-D transformation stack, lines, filled circles and
// Hershey vector text, rasterised anti-aliased straight into one off-screen QImage. The map
// draws tens of thousands of lines per cycle, so lines and circles are filled here with
// coverage computed per pixel rather than through QPainter's general path machinery, which
// is an order of magnitude slower for this load.
#include "map/display.h"
#include "map/display_image.h"

#include "core/settings.h"

#include <QTransform>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Hershey glyph coordinates: y grows downward, capitals stand from -12 to the baseline at 9.
constexpr double HERSHEY_BASELINE = 9.0;
constexpr double HERSHEY_CAP_HEIGHT = 21.0;
constexpr int32_t FIRST_CHARACTER = 32;
// Lines up to this width are drawn by stepping along them, wider ones as filled rectangles.
constexpr int32_t WIDE_LINE = 8;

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

constexpr std::array<uint32_t, 8> DEFAULT_COLOURS = {
    0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

std::atomic<uint32_t> colours[256];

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

struct Layer {
    QImage image;
    int32_t width = 0, height = 0;
    double left = -1.3, right = 1.3, bottom = -1.3, top = 1.3;
    Affine projection; // world units to pixels of the drawing area (y down)
    Affine matrix;     // the current transformation (object to world)
    std::vector<Affine> stack;
    Point point{0, 0}; // current point, world units
    int32_t colour = 7;
    int32_t line_width = 1;
    double text_width = 0.03, text_height = 0.03;
};

Layer& layer() {
    static Layer l;
    return l;
}

std::vector<Glyph>& font() {
    static std::vector<Glyph> glyphs;
    return glyphs;
}

// The font with each stroke simplified to within a fraction of a pixel at the scale text is
// drawn: small map labels would otherwise spend most of their strokes on curves a pixel across.
struct SimplifiedFont {
    double pixels_per_unit = 0;
    std::vector<Glyph> glyphs;
};

SimplifiedFont& simplified_font() {
    static SimplifiedFont f;
    return f;
}

// How far the strokes of any glyph reach, in font units: x beyond the glyph's own box
// [0, advance], and y.
struct FontReach {
    double before = 0, after = 0, top = 0, bottom = 0;
};

FontReach& font_reach() {
    static FontReach reach;
    return reach;
}

// Strokes stray from the font by at most this many pixels when simplified.
constexpr double STROKE_TOLERANCE = 0.25;

double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Douglas-Peucker: marks the points of chain[from..to] that must stay for every dropped one to
// lie within tolerance of what remains.
void keep_points(const std::vector<Point>& chain, size_t from, size_t to, double tolerance,
                 std::vector<bool>* keep) {
    if (to <= from + 1) {
        return;
    }
    double worst = -1;
    size_t at = from;
    for (size_t i = from + 1; i < to; ++i) {
        const double d = distance_to_segment(chain[i], chain[from], chain[to]);
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    if (worst > tolerance) {
        (*keep)[at] = true;
        keep_points(chain, from, at, tolerance, keep);
        keep_points(chain, at, to, tolerance, keep);
    }
}

Glyph simplify(const Glyph& glyph, double tolerance) {
    Glyph out;
    out.advance = glyph.advance;
    auto flush = [&](const std::vector<Point>& chain) {
        std::vector<bool> keep(chain.size(), false);
        keep.front() = keep.back() = true;
        keep_points(chain, 0, chain.size() - 1, tolerance, &keep);
        bool first = true;
        Point last = chain.front();
        for (size_t i = 1; i < chain.size(); ++i) {
            if (keep[i]) {
                out.segments.push_back(Segment{last, chain[i], !first});
                last = chain[i];
                first = false;
            }
        }
    };
    std::vector<Point> chain;
    for (const Segment& s : glyph.segments) {
        if (!s.joined && !chain.empty()) {
            flush(chain);
            chain.clear();
        }
        if (chain.empty()) {
            chain.push_back(s.a);
        }
        chain.push_back(s.b);
    }
    if (!chain.empty()) {
        flush(chain);
    }
    return out;
}

// The glyphs to draw at a scale, simplified anew when the scale moves by more than a tenth.
const std::vector<Glyph>& glyphs_at(double pixels_per_unit) {
    SimplifiedFont& f = simplified_font();
    const double tolerance = STROKE_TOLERANCE / pixels_per_unit;
    if (!(tolerance > 0.05) || !std::isfinite(tolerance)) {
        return font(); // large text: every stroke counts
    }
    if (f.glyphs.empty() || std::abs(f.pixels_per_unit / pixels_per_unit - 1) > 0.1) {
        f.glyphs.clear();
        for (const Glyph& g : font()) {
            f.glyphs.push_back(simplify(g, tolerance));
        }
        f.pixels_per_unit = pixels_per_unit;
    }
    return f.glyphs;
}

void update_projection(Layer& l) {
    const double sx = l.width / (l.right - l.left);
    const double sy = l.height / (l.top - l.bottom);
    l.projection = Affine{sx, 0, 0, -sy, -l.left * sx, l.top * sy};
}

// Pixels per row of the map for a drawing area width pixels wide: whole cache lines, and never
// a multiple of 1 KiB, because rows a power of two apart make a steep line's pixels collide in
// the cache and each read of a row wait on the write to the row before it.
int32_t row_pixels(int32_t width) {
    int32_t pixels = (width + 15) / 16 * 16;
    if (pixels * 4 % 1024 == 0) {
        pixels += 16;
    }
    return pixels;
}

bool colour_ok(int32_t index) {
    return index >= 0 && index < 256;
}

// The drawing area's pixels, for one primitive.
struct Raster {
    uint32_t* bits;
    int32_t stride; // pixels per row
    int32_t width, height;
    uint32_t colour; // 0xFFRRGGBB
};

Raster raster(Layer& l) {
    auto* bits = reinterpret_cast<uint32_t*>(l.image.bits());
    return Raster{bits, static_cast<int32_t>(l.image.bytesPerLine() / 4), l.width, l.height,
                  0xFF000000u | draw::colour_of(l.colour)};
}

// Mixes colour into the pixel with coverage a of 256: exact at both ends (0 keeps the pixel, 256
// gives the colour), with no branch, because coverages along a line change at random.
inline void blend(uint32_t* p, uint32_t colour, uint32_t a) {
    const uint32_t d = *p;
    const uint32_t rb = ((d & 0xFF00FF) * (256 - a) + (colour & 0xFF00FF) * a) >> 8 & 0xFF00FF;
    const uint32_t g = ((d & 0x00FF00) * (256 - a) + (colour & 0x00FF00) * a) >> 8 & 0x00FF00;
    *p = 0xFF000000u | rb | g;
}

// Mixes colour into two pixels at once, with coverages a and b of 256: the same arithmetic as
// blend, four channels of two pixels side by side in 16-bit lanes.
#if defined(__SSE2__)
struct Paint {
    __m128i lanes; // the colour's channels, twice
    explicit Paint(uint32_t colour)
        : lanes(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(colour)),
                                  _mm_setzero_si128())) {}
};

// Each coverage 0..256 in four 16-bit lanes, so that a pixel's weights are one load. Pixels keep
// alpha 255 throughout: every write gives it, and a mix of two 255s is 255 again.
struct CoverageLanes {
    alignas(16) uint16_t lanes[257][4];
    constexpr CoverageLanes() : lanes{} {
        for (uint16_t a = 0; a <= 256; ++a) {
            lanes[a][0] = lanes[a][1] = lanes[a][2] = lanes[a][3] = a;
        }
    }
};
constexpr CoverageLanes COVERAGE_LANES;

inline __m128i weights(uint32_t a, uint32_t b) {
    return _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(COVERAGE_LANES.lanes[a])),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(COVERAGE_LANES.lanes[b])));
}

// Two pixels unpacked to 16-bit lanes, mixed with the paint by a (first) and b (second).
inline __m128i mix(__m128i pixels, const Paint& paint, uint32_t a, uint32_t b) {
    const __m128i d = _mm_unpacklo_epi8(pixels, _mm_setzero_si128());
    const __m128i w = weights(a, b);
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), w);
    const __m128i mixed = _mm_add_epi16(_mm_mullo_epi16(d, keep), _mm_mullo_epi16(paint.lanes, w));
    return _mm_packus_epi16(_mm_srli_epi16(mixed, 8), _mm_setzero_si128());
}

// A mix in two halves, for when other writes fall between the read and the write.
struct PixelPair {
    __m128i pixels;
};
inline PixelPair read_pair(const uint32_t* p, const uint32_t* q) {
    return PixelPair{_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(*p)),
                                        _mm_cvtsi32_si128(static_cast<int32_t>(*q)))};
}
inline void write_mixed(uint32_t* p, uint32_t* q, PixelPair before, const Paint& paint, uint32_t a,
                        uint32_t b) {
    const __m128i mixed = mix(before.pixels, paint, a, b);
    *p = static_cast<uint32_t>(_mm_cvtsi128_si32(mixed));
    *q = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(mixed, 32)));
}

inline void blend2(uint32_t* p, uint32_t* q, const Paint& paint, uint32_t a, uint32_t b) {
    write_mixed(p, q, read_pair(p, q), paint, a, b);
}

// The same for p[0] and p[1], read and written together.
inline void blend_pair(uint32_t* p, const Paint& paint, uint32_t a, uint32_t b) {
    const __m128i mixed = mix(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), paint, a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), mixed);
}
#else
struct Paint {
    uint32_t colour;
    explicit Paint(uint32_t c) : colour(c) {}
};

inline void blend2(uint32_t* p, uint32_t* q, const Paint& paint, uint32_t a, uint32_t b) {
    blend(p, paint.colour, a);
    blend(q, paint.colour, b);
}

inline void blend_pair(uint32_t* p, const Paint& paint, uint32_t a, uint32_t b) {
    blend2(p, p + 1, paint, a, b);
}

struct PixelPair {
    uint32_t p, q;
};
inline PixelPair read_pair(const uint32_t* p, const uint32_t* q) {
    return PixelPair{*p, *q};
}
inline void write_mixed(uint32_t* p, uint32_t* q, PixelPair before, const Paint& paint, uint32_t a,
                        uint32_t b) {
    *p = before.p;
    *q = before.q;
    blend2(p, q, paint, a, b);
}
#endif

// Floor and ceiling of pixel positions without a library call; positions far off the map (a
// deep zoom) are held to a range that still converts.
constexpr double FAR_PIXELS = 1e9;
inline int32_t floor_int(double v) {
    v = std::clamp(v, -FAR_PIXELS, FAR_PIXELS);
    const auto t = static_cast<int32_t>(v);
    return t - (v < static_cast<double>(t) ? 1 : 0);
}
inline int32_t ceil_int(double v) {
    v = std::clamp(v, -FAR_PIXELS, FAR_PIXELS);
    const auto t = static_cast<int32_t>(v);
    return t + (v > static_cast<double>(t) ? 1 : 0);
}

// Sets n pixels from p to colour, four at a time.
inline void fill_pixels(uint32_t* p, ptrdiff_t n, uint32_t colour) {
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int32_t>(colour));
    for (; n >= 4; n -= 4, p += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
    }
#endif
    for (; n > 0; --n) {
        *p++ = colour;
    }
}

// Cuts the segment to the box [lo_x, hi_x] × [lo_y, hi_y] (Liang-Barsky). False when nothing
// of it is inside.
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

// A one-pixel line between two pixel positions at least INSIDE_MARGIN from every edge of the
// drawing area: Wu's method with no clipping, for the many short strokes of text.
constexpr double INSIDE_MARGIN = 3;

// The steps of a text stroke, recorded rather than drawn: each is the offset of its first pixel
// (the top bit set when the second pixel is its right-hand neighbour, clear when it is the one
// below) and the second pixel's coverage f of 256, the first taking 256 - f.
struct StrokeSteps {
    std::vector<uint32_t> at;
    std::vector<uint8_t> cover;
    uint64_t used = 0; // the drawing that last used them
    bool recorded = false;
};

constexpr uint32_t BESIDE = 0x80000000u;

// Calls step_out(offset, beside, f) for each step of a one-pixel stroke wholly inside the area.
template <class Out> void thin_line_inside(const Raster& r, Point p0, Point p1, Out&& step_out) {
    // Text strokes turn every way at random, so the choices here are selects, not branches.
    const bool steep = std::abs(p1.y - p0.y) > std::abs(p1.x - p0.x);
    const double u0 = steep ? p0.y : p0.x, v0 = steep ? p0.x : p0.y;
    const double u1 = steep ? p1.y : p1.x, v1 = steep ? p1.x : p1.y;
    const bool flip = u0 > u1;
    const double us = flip ? u1 : u0, vs = flip ? v1 : v0;
    const double ue = flip ? u0 : u1, ve = flip ? v0 : v1;
    // Both ends are positive here, so truncation is the floor.
    const auto xs = static_cast<int32_t>(us + 0.5);
    const auto xe = static_cast<int32_t>(ue - 0.5);
    if (xs > xe) {
        return;
    }
    const double gradient = (ve - vs) / (ue - us);
    const ptrdiff_t major = steep ? r.stride : 1;
    const ptrdiff_t minor = steep ? 1 : r.stride;
    const int64_t step = to_fixed(gradient);
    int64_t centre = to_fixed(vs + gradient * (xs + 0.5 - us)) - (1 << 15);
    for (int32_t x = xs; x <= xe; ++x, centre += step) {
        step_out(x * major + (centre >> 16) * minor, steep,
                 static_cast<uint32_t>((centre & 0xFFFF) >> 8));
    }
}

void draw_steps(const Raster& r, const StrokeSteps& steps) {
    const Paint paint(r.colour);
    const size_t n = steps.at.size();
    for (size_t k = 0; k < n; ++k) {
        const uint32_t at = steps.at[k];
        uint32_t* p = r.bits + (at & ~BESIDE);
        const ptrdiff_t minor = (at & BESIDE) != 0 ? 1 : r.stride;
        const uint32_t f = steps.cover[k];
        blend2(p, p + minor, paint, 256 - f, f);
    }
}

// Map labels stay where they are from one drawing to the next, so the steps of each text drawn
// inside the area are kept, under the text and its exact placement in pixels, and drawn again
// from there. Texts not drawn since the drawing before last are let go.
struct TextKey {
    std::string text;
    std::array<double, 6> placement;
    int32_t stride, width, height;
    bool operator==(const TextKey&) const = default;
};

struct TextKeyHash {
    size_t operator()(const TextKey& k) const {
        size_t h = std::hash<std::string>{}(k.text);
        for (const double d : k.placement) {
            h = h * 1000003u ^ std::hash<double>{}(d);
        }
        return h * 1000003u ^ static_cast<size_t>(k.stride) ^ static_cast<size_t>(k.width) << 16 ^
               static_cast<size_t>(k.height) << 32;
    }
};

struct TextCache {
    std::unordered_map<TextKey, StrokeSteps, TextKeyHash> texts;
    TextKey probe;
    uint64_t drawing = 1;
};

TextCache& text_cache() {
    static TextCache c;
    return c;
}

void stepped_line(const Raster& r, Point p0, Point p1, double width);

// Draws text through to_pixels from glyph units: with steps given, the text lies wholly inside
// the area and its steps are recorded there instead of drawn; inside without steps, drawn
// without per-stroke checks.
void draw_text_strokes(const Raster& r, const Affine& to_pixels, const char* text, bool inside,
                       StrokeSteps* steps) {
    const std::vector<Glyph>& shapes = glyphs_at(std::sqrt(std::abs(to_pixels.determinant())));
    const Paint paint(r.colour);
    auto record = [steps](ptrdiff_t offset, bool beside, uint32_t f) {
        steps->at.push_back(static_cast<uint32_t>(offset) | (beside ? BESIDE : 0));
        steps->cover.push_back(static_cast<uint8_t>(f));
    };
    auto draw = [&r, &paint](ptrdiff_t offset, bool beside, uint32_t f) {
        uint32_t* p = r.bits + offset;
        blend2(p, p + (beside ? 1 : r.stride), paint, 256 - f, f);
    };
    double pen = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        const int32_t index = static_cast<unsigned char>(*c) - FIRST_CHARACTER;
        if (index < 0 || index >= static_cast<int32_t>(shapes.size())) {
            continue;
        }
        const Glyph& g = shapes[index];
        Point b{};
        for (const Segment& s : g.segments) {
            // Strokes are chains: a joined segment starts where the last one ended.
            const Point a = s.joined ? b : to_pixels.map(Point{pen + s.a.x, s.a.y});
            b = to_pixels.map(Point{pen + s.b.x, s.b.y});
            if (!inside) {
                stepped_line(r, a, b, 1);
            } else if (steps != nullptr) {
                thin_line_inside(r, a, b, record);
            } else {
                thin_line_inside(r, a, b, draw);
            }
        }
        pen += g.advance;
    }
}

// A line of the given width between two pixel positions, anti-aliased, stepping along its
// major axis: each step covers a run across the minor axis as long as the line is thick in
// that direction (width / cos of the slope), its two end pixels partly. The ends of the line
// are cut square to the major axis, which for the widths drawn this way is within a pixel of
// a cut square to the line.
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

// A half-plane nx·x + ny·y ≤ c with (nx, ny) of unit length, in pixel coordinates.
struct Edge {
    double nx, ny, c;
};

// Fills a convex region bounded by edges between rows ymin and ymax, anti-aliased: a pixel's
// coverage is its centre's distance inside the nearest edge plus a half, cut to 0..1.
void fill_convex(const Raster& r, const Edge* edges, int n, double ymin, double ymax) {
    const int32_t y0 = std::max(0, floor_int(ymin - 0.5));
    const int32_t y1 = std::min(r.height - 1, ceil_int(ymax + 0.5));
    for (int32_t y = y0; y <= y1; ++y) {
        const double yc = y + 0.5;
        double lo_out = -1e300, hi_out = 1e300, lo_in = -1e300, hi_in = 1e300;
        bool empty = false;
        for (int i = 0; i < n; ++i) {
            const Edge& e = edges[i];
            const double rhs = e.c - e.ny * yc;
            if (std::abs(e.nx) < 1e-12) {
                if (rhs + 0.5 < 0) {
                    empty = true;
                } else if (rhs - 0.5 < 0) {
                    lo_in = 1e300; // the whole row is at the edge
                }
            } else if (e.nx > 0) {
                hi_out = std::min(hi_out, (rhs + 0.5) / e.nx);
                hi_in = std::min(hi_in, (rhs - 0.5) / e.nx);
            } else {
                lo_out = std::max(lo_out, (rhs + 0.5) / e.nx);
                lo_in = std::max(lo_in, (rhs - 0.5) / e.nx);
            }
        }
        if (empty || lo_out > hi_out) {
            continue;
        }
        // Pixel x has its centre at x + 0.5.
        const int32_t xs = std::max(0, ceil_int(lo_out - 0.5));
        const int32_t xe = std::min(r.width - 1, floor_int(hi_out - 0.5));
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

// A line of width pixels with flat ends: the rectangle around it.
void wide_line(const Raster& r, Point p0, Point p1, double width) {
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const double length = std::hypot(dx, dy);
    if (length == 0) {
        return;
    }
    // Far outside the area: cut to a box around it first (the cut keeps the direction).
    const double margin = width + 2;
    if (!clip(&p0, &p1, -margin, r.width + margin, -margin, r.height + margin)) {
        return;
    }
    const double ux = dx / length, uy = dy / length; // along
    const double half = width / 2;
    const Edge edges[4] = {
        {-uy, ux, -uy * p0.x + ux * p0.y + half}, // one side
        {uy, -ux, uy * p0.x - ux * p0.y + half},  // the other
        {-ux, -uy, -ux * p0.x - uy * p0.y},       // start
        {ux, uy, ux * p1.x + uy * p1.y},          // end
    };
    const double ymin = std::min(p0.y, p1.y) - half, ymax = std::max(p0.y, p1.y) + half;
    fill_convex(r, edges, 4, ymin, ymax);
}

// Thin and moderate lines step along their axis; wide ones are filled as rectangles so that
// their ends are cut square to the line.
void draw_line(const Raster& r, Point a, Point b, int32_t width) {
    if (width <= WIDE_LINE) {
        stepped_line(r, a, b, std::max(width, 1));
    } else {
        wide_line(r, a, b, width);
    }
}

// A filled circle at (cx, cy) of radius rad pixels, anti-aliased at its rim.
void disc(const Raster& r, double cx, double cy, double rad) {
    const int32_t y0 = std::max(0, floor_int(cy - rad - 1));
    const int32_t y1 = std::min(r.height - 1, ceil_int(cy + rad + 1));
    const double outer = (rad + 0.5) * (rad + 0.5);
    const double inner = rad > 0.5 ? (rad - 0.5) * (rad - 0.5) : -1;
    for (int32_t y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - cy;
        if (dy * dy > outer) {
            continue;
        }
        const double half_out = std::sqrt(outer - dy * dy);
        const double half_in = inner > dy * dy ? std::sqrt(inner - dy * dy) : -1;
        const auto xs = std::max(0, ceil_int(cx - half_out - 0.5));
        const auto xe = std::min(r.width - 1, floor_int(cx + half_out - 0.5));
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

// Reads one .jhf glyph starting at text[pos]: a 5-character number, a 3-character count of
// coordinate pairs (the bounds pair included), then the pairs, possibly over several lines.
bool parse_glyph(const std::string& text, size_t* pos, Glyph* glyph) {
    size_t p = *pos;
    while (p < text.size() && (text[p] == '\n' || text[p] == '\r')) {
        ++p;
    }
    if (p + 8 > text.size()) {
        return false;
    }
    int count = 0;
    for (size_t i = p + 5; i < p + 8; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            count = count * 10 + (text[i] - '0');
        } else if (text[i] != ' ') {
            return false;
        }
    }
    p += 8;
    std::vector<std::pair<int, int>> pairs;
    while (static_cast<int>(pairs.size()) < count && p < text.size()) {
        if (text[p] == '\n' || text[p] == '\r') {
            ++p;
            continue;
        }
        if (p + 1 >= text.size()) {
            return false;
        }
        pairs.emplace_back(text[p] - 'R', text[p + 1] - 'R');
        p += 2;
    }
    if (count < 1 || static_cast<int>(pairs.size()) < count) {
        return false;
    }
    const int left = pairs[0].first;
    glyph->advance = pairs[0].second - left;
    bool pen_down = false;
    Point last{};
    for (size_t i = 1; i < pairs.size(); ++i) {
        // " R" lifts the pen: ' ' - 'R' is -50.
        if (pairs[i].first == ' ' - 'R' && pairs[i].second == 0) {
            pen_down = false;
            continue;
        }
        const Point v{static_cast<double>(pairs[i].first - left),
                      static_cast<double>(pairs[i].second)};
        if (pen_down) {
            const bool joined = !glyph->segments.empty() && glyph->segments.back().b.x == last.x &&
                                glyph->segments.back().b.y == last.y;
            glyph->segments.push_back(Segment{last, v, joined});
        }
        last = v;
        pen_down = true;
    }
    *pos = p;
    return true;
}

} // namespace

namespace draw {

void reset_colours() {
    for (int32_t i = 0; i < 256; ++i) {
        colours[i].store(i < 8 ? DEFAULT_COLOURS[i] : 0, std::memory_order_relaxed);
    }
}

void open(int32_t width, int32_t height) {
    Layer& l = layer();
    width = std::max(width, 1);
    height = std::max(height, 1);
    l.image = QImage(row_pixels(width), height, QImage::Format_RGB32);
    l.image.fill(Qt::black);
    l.width = width;
    l.height = height;
    l.left = l.bottom = -1.3;
    l.right = l.top = 1.3;
    l.matrix = Affine{};
    l.stack.clear();
    l.point = Point{0, 0};
    l.colour = 7;
    l.line_width = 1;
    update_projection(l);
}

bool is_open() {
    return !layer().image.isNull();
}

void resize(int32_t width, int32_t height) {
    Layer& l = layer();
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (l.image.isNull() || width > l.image.width() || height > l.image.height()) {
        QImage grown(row_pixels(std::max(width, l.image.width())),
                     std::max(height, l.image.height()), QImage::Format_RGB32);
        grown.fill(Qt::black);
        l.image = grown;
    }
    l.width = width;
    l.height = height;
    update_projection(l);
}

int32_t width() {
    return layer().width;
}
int32_t height() {
    return layer().height;
}

bool font_load(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::vector<Glyph> glyphs;
    size_t pos = 0;
    Glyph g;
    while (parse_glyph(text, &pos, &g)) {
        glyphs.push_back(std::move(g));
        g = Glyph{};
    }
    if (glyphs.empty()) {
        return false;
    }
    FontReach reach;
    for (const Glyph& glyph : glyphs) {
        for (const Segment& segment : glyph.segments) {
            for (const Point& p : {segment.a, segment.b}) {
                reach.before = std::max(reach.before, -p.x);
                reach.after = std::max(reach.after, p.x - glyph.advance);
                reach.top = std::min(reach.top, p.y);
                reach.bottom = std::max(reach.bottom, p.y);
            }
        }
    }
    font() = std::move(glyphs);
    font_reach() = reach;
    simplified_font() = SimplifiedFont{};
    text_cache().texts.clear();
    return true;
}

bool font_loaded() {
    return !font().empty();
}

void ortho2(double left, double right, double bottom, double top) {
    if (left == right || bottom == top) {
        return;
    }
    Layer& l = layer();
    l.left = left;
    l.right = right;
    l.bottom = bottom;
    l.top = top;
    update_projection(l);
}

void get_ortho2(double* left, double* right, double* bottom, double* top) {
    const Layer& l = layer();
    *left = l.left;
    *right = l.right;
    *bottom = l.bottom;
    *top = l.top;
}

void color(int32_t index) {
    if (colour_ok(index)) {
        layer().colour = index;
    }
}

void mapcolor(int32_t index, int32_t red, int32_t green, int32_t blue) {
    if (!colour_ok(index)) {
        return;
    }
    auto cut = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    colours[index].store(cut(red) << 16 | cut(green) << 8 | cut(blue), std::memory_order_relaxed);
}

uint32_t colour_of(int32_t index) {
    return colour_ok(index) ? colours[index].load(std::memory_order_relaxed) : 0;
}

void clear() {
    Layer& l = layer();
    if (l.image.isNull()) {
        return;
    }
    TextCache& cache = text_cache();
    std::erase_if(cache.texts, [&](const auto& t) { return t.second.used + 1 < cache.drawing; });
    ++cache.drawing;
    const Raster r = raster(l);
    for (int32_t y = 0; y < r.height; ++y) {
        fill_pixels(r.bits + static_cast<ptrdiff_t>(y) * r.stride, r.width, r.colour);
    }
}

void circf(double x, double y, double radius) {
    Layer& l = layer();
    if (l.image.isNull() || !(radius > 0)) {
        return;
    }
    const Point c = l.projection.map(l.matrix.map(Point{x, y}));
    // The radius follows the transformation's scale (rotations and translations keep it).
    const double world = radius * std::sqrt(std::abs(l.matrix.determinant()));
    const double sx = std::abs(l.projection.a), sy = std::abs(l.projection.d);
    const Raster r = raster(l);
    if (std::abs(sx - sy) <= 1e-9 * std::max(sx, sy)) {
        disc(r, c.x, c.y, world * sx);
        return;
    }
    // A stretched view: the ellipse as a fine polygon.
    constexpr int SIDES = 64;
    std::array<Edge, SIDES> edges{};
    for (int i = 0; i < SIDES; ++i) {
        const double a = 2 * std::numbers::pi * (i + 0.5) / SIDES;
        const double nx = std::cos(a) / (world * sx), ny = std::sin(a) / (world * sy);
        const double len = std::hypot(nx, ny);
        edges[i] = Edge{nx / len, ny / len,
                        (nx * c.x + ny * c.y + std::cos(std::numbers::pi / SIDES)) / len};
    }
    fill_convex(r, edges.data(), SIDES, c.y - world * sy, c.y + world * sy);
}

void linewidth(int32_t pixels) {
    layer().line_width = std::max(pixels, 0);
}

void move2(double x, double y) {
    Layer& l = layer();
    l.point = l.matrix.map(Point{x, y});
}

void draw2(double x, double y) {
    Layer& l = layer();
    const Point from = l.point;
    const Point to = l.matrix.map(Point{x, y});
    l.point = to;
    if (l.image.isNull()) {
        return;
    }
    const Point a = l.projection.map(from), b = l.projection.map(to);
    draw_line(raster(l), a, b, l.line_width);
}

void pushmatrix() {
    Layer& l = layer();
    l.stack.push_back(l.matrix);
}

void popmatrix() {
    Layer& l = layer();
    if (!l.stack.empty()) {
        l.matrix = l.stack.back();
        l.stack.pop_back();
    }
}

void rot(double degrees, char axis) {
    if (axis != 'z' && axis != 'Z') {
        return;
    }
    Layer& l = layer();
    const double a = degrees * std::numbers::pi / 180.0;
    const Affine r{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
    l.matrix = r.then(l.matrix);
}

void translate(double x, double y, double) {
    Layer& l = layer();
    l.matrix = Affine{1, 0, 0, 1, x, y}.then(l.matrix);
}

void move(double x, double y, double) {
    move2(x, y);
}

void htextsize(double width, double height) {
    Layer& l = layer();
    l.text_width = width;
    l.text_height = height;
}

void hcharstr(const char* text) {
    Layer& l = layer();
    const std::vector<Glyph>& glyphs = font();
    if (text == nullptr || glyphs.empty()) {
        return;
    }
    // Glyph units to pixels: scale, flip (glyphs grow downward), then the current
    // transformation's turn and scale from the current point, then the view.
    const double sx = l.text_width / HERSHEY_CAP_HEIGHT, sy = l.text_height / HERSHEY_CAP_HEIGHT;
    const Affine& m = l.matrix;
    const Affine glyph_to_world = Affine{sx, 0, 0, -sy, 0, HERSHEY_BASELINE * sy}.then(
        Affine{m.a, m.b, m.c, m.d, l.point.x, l.point.y});
    const Affine to_pixels = glyph_to_world.then(l.projection);
    double advance = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        const int32_t index = static_cast<unsigned char>(*c) - FIRST_CHARACTER;
        if (index >= 0 && index < static_cast<int32_t>(glyphs.size())) {
            advance += glyphs[index].advance;
        }
    }
    if (!l.image.isNull()) {
        const Raster r = raster(l);
        // Text wholly inside the drawing area (the usual case) skips every per-stroke check
        // and is kept for the next drawing.
        const FontReach& reach = font_reach();
        bool inside = true;
        for (const Point corner :
             {Point{-reach.before, reach.top}, Point{advance + reach.after, reach.top},
              Point{-reach.before, reach.bottom}, Point{advance + reach.after, reach.bottom}}) {
            const Point p = to_pixels.map(corner);
            inside = inside && p.x >= INSIDE_MARGIN && p.y >= INSIDE_MARGIN &&
                     p.x <= r.width - INSIDE_MARGIN && p.y <= r.height - INSIDE_MARGIN;
        }
        if (!inside) {
            draw_text_strokes(r, to_pixels, text, false, nullptr);
        } else {
            TextCache& cache = text_cache();
            // The probe key keeps its text's storage from one look-up to the next.
            TextKey& probe = cache.probe;
            probe.text.assign(text);
            probe.placement = {to_pixels.a, to_pixels.b, to_pixels.c,
                               to_pixels.d, to_pixels.e, to_pixels.f};
            probe.stride = r.stride;
            probe.width = r.width;
            probe.height = r.height;
            auto entry = cache.texts.find(probe);
            if (entry == cache.texts.end()) {
                // New here: drawn straight away, and recorded only if it is drawn here again,
                // so a layout that keeps changing pays nothing for the keeping.
                cache.texts.emplace(probe, StrokeSteps{}).first->second.used = cache.drawing;
                draw_text_strokes(r, to_pixels, text, true, nullptr);
            } else {
                StrokeSteps& steps = entry->second;
                if (!steps.recorded) {
                    draw_text_strokes(r, to_pixels, text, true, &steps);
                    steps.recorded = true;
                }
                steps.used = cache.drawing;
                draw_steps(r, steps);
            }
        }
    }
    l.point = glyph_to_world.map(Point{advance, HERSHEY_BASELINE});
}

void hgetcharsize(char character, float* width, float* height) {
    const Layer& l = layer();
    const std::vector<Glyph>& glyphs = font();
    const int32_t index = static_cast<unsigned char>(character) - FIRST_CHARACTER;
    double advance = 0;
    if (index >= 0 && index < static_cast<int32_t>(glyphs.size())) {
        advance = glyphs[index].advance * l.text_width / HERSHEY_CAP_HEIGHT;
    }
    *width = static_cast<float>(advance);
    *height = static_cast<float>(l.text_height);
}

void flush() {}

} // namespace draw

namespace {
[[maybe_unused]] const bool colours_initialised = (draw::reset_colours(), true);
} // namespace

float display_label_width(const char* text) {
    const double size = 0.06 * g_settings.font_size.load(std::memory_order_relaxed);
    const std::vector<Glyph>& glyphs = font();
    double sum = 0;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        const int32_t index = static_cast<unsigned char>(*c) - FIRST_CHARACTER;
        if (index >= 0 && index < static_cast<int32_t>(glyphs.size())) {
            sum += glyphs[index].advance;
        }
    }
    return static_cast<float>(sum * size / HERSHEY_CAP_HEIGHT);
}

const QImage& display_image() {
    return layer().image;
}
