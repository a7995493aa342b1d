// Hidden-line culling for the map's links. A busy map draws thousands of lines a hundred pixels
// wide over one another; most of them end up wholly under later ones. Lines are visited from
// the last to the first, keeping a map of 8 × 8 tiles that later wide lines fill solid; a line
// whose every touched tile is already solid is not drawn. The solid middle of a wide line
// (pixels at least half a pixel inside every edge) is written with the line's colour outright,
// so what was drawn under it never shows: the image is the same.
#include "map/draw_cover.h"

#include "map/draw_raster.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <vector>

namespace draw_impl {

namespace {

constexpr int32_t TILE = BAND_ROWS; // a tile row is one band of rows
// Slack for rounding: a tile counts as solid only when it is this much further inside.
constexpr double SLACK = 1e-6;

// A convex region: the points with nx·x + ny·y ≤ c for each of its edges.
struct Region {
    Edge edges[4];
    double inv_nx[4]; // 1 / nx, 0 where the edge is level (set by set_inverses)
    int n = 0;
    double ymin = 0, ymax = 0;
    Point corners[6]; // where two edges meet inside the rest (set by find_corners)
    int corner_count = 0;
};

void set_inverses(Region* g) {
    for (int i = 0; i < g->n; ++i) {
        g->inv_nx[i] = std::abs(g->edges[i].nx) < 1e-12 ? 0 : 1 / g->edges[i].nx;
    }
}

// The x-range of the region on the line y; false when the line misses it. Multiplies by the
// edges' inverses: a rounding apart from dividing, far inside the slack of both regions.
bool range_at(const Region& g, double y, double* lo, double* hi) {
    *lo = -1e300;
    *hi = 1e300;
    for (int i = 0; i < g.n; ++i) {
        const Edge& e = g.edges[i];
        const double rhs = e.c - e.ny * y;
        if (g.inv_nx[i] == 0) {
            if (rhs < 0) {
                return false;
            }
        } else if (e.nx > 0) {
            *hi = std::min(*hi, rhs * g.inv_nx[i]);
        } else {
            *lo = std::max(*lo, rhs * g.inv_nx[i]);
        }
    }
    return *lo <= *hi;
}

bool inside(const Region& g, double x, double y, double slack) {
    for (int i = 0; i < g.n; ++i) {
        const Edge& e = g.edges[i];
        if (e.nx * x + e.ny * y > e.c + slack) {
            return false;
        }
    }
    return true;
}

void find_corners(Region* g) {
    g->corner_count = 0;
    for (int i = 0; i < g->n; ++i) {
        for (int j = i + 1; j < g->n; ++j) {
            const Edge& a = g->edges[i];
            const Edge& b = g->edges[j];
            const double det = a.nx * b.ny - a.ny * b.nx;
            if (std::abs(det) < 1e-12) {
                continue;
            }
            const Point p{(a.c * b.ny - a.ny * b.c) / det, (a.nx * b.c - a.c * b.nx) / det};
            if (inside(*g, p.x, p.y, 1e-9)) {
                g->corners[g->corner_count++] = p;
            }
        }
    }
}

// The region moved outward (grow > 0) or inward by grow pixels along every edge.
Region offset(const Region& g, double grow) {
    Region out = g;
    for (int i = 0; i < out.n; ++i) {
        out.edges[i].c += grow;
    }
    out.ymin -= std::max(grow, 0.0);
    out.ymax += std::max(grow, 0.0);
    return out;
}

class Tiles {
public:
    void reset(int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
        cols_ = (width + TILE - 1) / TILE;
        rows_ = (height + TILE - 1) / TILE;
        words_ = (cols_ + 63) / 64;
        solid_.assign(static_cast<size_t>(words_) * rows_, 0);
        any_ = false;
    }

    bool any() const { return any_; }

    // The tile rows the region spans, first and count (none when it lies outside the area).
    void span(const Region& g, int32_t* first, int32_t* count) const {
        const int32_t ty0 = std::max(0, static_cast<int32_t>(std::floor(g.ymin / TILE)));
        const int32_t ty1 = std::min(rows_ - 1, static_cast<int32_t>(std::floor(g.ymax / TILE)));
        *first = ty0;
        *count = std::max(0, ty1 - ty0 + 1);
    }

    // True when every tile the region touches is solid (a region wholly outside the area
    // touches none). Narrows limits (a pixel range per tile row from row ty0 of span(), the
    // whole row to start with) to the tiles of each row from the first to the last one not
    // solid; an empty range where all are.
    bool hidden(const Region& g, int32_t ty0, int32_t count, int16_t* limits) const {
        bool all = true;
        // Each band's extent takes the ranges on its top and bottom lines: the bottom one is
        // the next band's top.
        double lo_top = 0, hi_top = 0;
        bool top = range_at(g, ty0 * TILE, &lo_top, &hi_top);
        for (int32_t ty = ty0; ty < ty0 + count; ++ty) {
            double lo_bottom = 0, hi_bottom = 0;
            const bool bottom = range_at(g, (ty + 1) * TILE, &lo_bottom, &hi_bottom);
            double xmin = 1e300, xmax = -1e300;
            const bool any = band_extent(g, ty * TILE, (ty + 1) * TILE, top, lo_top, hi_top, bottom,
                                         lo_bottom, hi_bottom, &xmin, &xmax);
            top = bottom;
            lo_top = lo_bottom;
            hi_top = hi_bottom;
            if (!any) {
                continue;
            }
            const int32_t tx0 = std::max(0, static_cast<int32_t>(std::floor(xmin / TILE)));
            const int32_t tx1 = std::min(cols_ - 1, static_cast<int32_t>(std::floor(xmax / TILE)));
            const uint64_t* row = &solid_[static_cast<size_t>(ty) * words_];
            const int32_t first = tx0 > tx1 ? tx1 + 1 : first_open(row, tx0, tx1);
            const int32_t last = first > tx1 ? first - 1 : last_open(row, tx0, tx1);
            int16_t* l = &limits[2 * (ty - ty0)];
            if (first > last) {
                l[0] = 1;
                l[1] = 0;
            } else {
                all = false;
                l[0] = static_cast<int16_t>(first * TILE);
                l[1] = static_cast<int16_t>(std::min(last * TILE + TILE - 1, width_ - 1));
            }
        }
        return all;
    }

    // Marks the tiles whose every pixel centre lies in the solid region. Only the tile rows
    // that limits (from hidden, rows from first on) leave open can gain a tile: the solid region
    // lies within the touched one, whose tiles elsewhere are all solid already.
    void fill(const Region& solid, const int16_t* limits, int32_t first, int32_t count) {
        const int32_t ty0 = std::max(0, static_cast<int32_t>(std::floor(solid.ymin / TILE)));
        const int32_t ty1 =
            std::min(rows_ - 1, static_cast<int32_t>(std::floor(solid.ymax / TILE)));
        for (int32_t ty = ty0; ty <= ty1; ++ty) {
            if (ty >= first && ty < first + count &&
                limits[2 * (ty - first)] > limits[2 * (ty - first) + 1]) {
                continue;
            }
            const double top = ty * TILE + 0.5;
            const double bottom = std::min(ty * TILE + TILE - 1, height_ - 1) + 0.5;
            double lo0, hi0, lo1, hi1;
            if (!range_at(solid, top, &lo0, &hi0) || !range_at(solid, bottom, &lo1, &hi1)) {
                continue;
            }
            // Convex: the band's rows all hold the two ranges' overlap.
            const double lo = std::max(lo0, lo1), hi = std::min(hi0, hi1);
            const int32_t tx0 = std::max(0, static_cast<int32_t>(std::ceil((lo - 0.5) / TILE)));
            // A tile whose right pixel centres lie in both ranges too (tx0 puts the left ones at
            // or past lo) lies wholly in the region by convexity; the slack of the solid region
            // covers the rounding of the ranges.
            int32_t tx1 = tx0;
            while (tx1 < cols_ && std::min(tx1 * TILE + TILE - 1, width_ - 1) + 0.5 <= hi) {
                ++tx1;
            }
            if (tx1 > tx0) {
                set_solid(&solid_[static_cast<size_t>(ty) * words_], tx0, tx1 - 1);
                any_ = true;
            }
        }
    }

private:
    // Bits from..to (inclusive) of word w of a row: the mask of those in w.
    static uint64_t mask(int32_t w, int32_t from, int32_t to) {
        const int32_t lo = std::max(from - w * 64, 0), hi = std::min(to - w * 64, 63);
        const uint64_t up = hi == 63 ? ~uint64_t{0} : (uint64_t{1} << (hi + 1)) - 1;
        return up & (~uint64_t{0} << lo);
    }

    // The first tile from..to that is not solid; to + 1 when all are.
    static int32_t first_open(const uint64_t* row, int32_t from, int32_t to) {
        for (int32_t w = from / 64; w <= to / 64; ++w) {
            const uint64_t open = ~row[w] & mask(w, from, to);
            if (open != 0) {
                return w * 64 + std::countr_zero(open);
            }
        }
        return to + 1;
    }

    // The last tile from..to that is not solid (some is).
    static int32_t last_open(const uint64_t* row, int32_t from, int32_t to) {
        for (int32_t w = to / 64; w >= from / 64; --w) {
            const uint64_t open = ~row[w] & mask(w, from, to);
            if (open != 0) {
                return w * 64 + 63 - std::countl_zero(open);
            }
        }
        return from - 1;
    }

    static void set_solid(uint64_t* row, int32_t from, int32_t to) {
        for (int32_t w = from / 64; w <= to / 64; ++w) {
            row[w] |= mask(w, from, to);
        }
    }

    // The x-extent of the region between rows y0 and y1: the ranges on both lines (given,
    // with whether the lines meet the region) and every corner between them.
    static bool band_extent(const Region& g, double y0, double y1, bool top, double lo0, double hi0,
                            bool bottom, double lo1, double hi1, double* xmin, double* xmax) {
        bool any = false;
        if (top) {
            *xmin = std::min(*xmin, lo0);
            *xmax = std::max(*xmax, hi0);
            any = true;
        }
        if (bottom) {
            *xmin = std::min(*xmin, lo1);
            *xmax = std::max(*xmax, hi1);
            any = true;
        }
        for (int i = 0; i < g.corner_count; ++i) {
            const Point& p = g.corners[i];
            if (p.y >= y0 && p.y <= y1) {
                *xmin = std::min(*xmin, p.x);
                *xmax = std::max(*xmax, p.x);
                any = true;
            }
        }
        return any;
    }

    int32_t width_ = 0, height_ = 0, cols_ = 0, rows_ = 0, words_ = 0;
    bool any_ = false;
    std::vector<uint64_t> solid_; // a bit per tile, 64 tiles a word, words_ per tile row
};

} // namespace

void draw_lines(const Raster& r, const LineStroke* lines, size_t count) {
    static Tiles tiles;
    static std::vector<uint8_t> drawn;
    static std::vector<Region> shapes;
    // Per wide line, the pixel range of each tile row it spans not hidden under later lines.
    static std::vector<int16_t> limits;
    struct Span {
        size_t at;
        int32_t first, count;
    };
    static std::vector<Span> spans;
    tiles.reset(r.width, r.height);
    drawn.assign(count, 1);
    shapes.resize(count);
    spans.assign(count, Span{0, 0, 0});
    limits.clear();
    for (size_t k = count; k-- > 0;) {
        const LineStroke& s = lines[k];
        // Only wide lines are worth the test: thin ones cost less to draw than to test.
        if (s.width <= WIDE_LINE) {
            continue;
        }
        Region& shape = shapes[k];
        if (!wide_line_shape(r, s.a, s.b, s.width, shape.edges, &shape.ymin, &shape.ymax)) {
            drawn[k] = 0; // draws nothing
            continue;
        }
        shape.n = 4;
        set_inverses(&shape);
        // Pixels of partial coverage reach half a pixel out, their squares a further 0.71.
        Region touched = offset(shape, 1.5);
        find_corners(&touched);
        Span& span = spans[k];
        span.at = limits.size();
        tiles.span(touched, &span.first, &span.count);
        for (int32_t i = 0; i < span.count; ++i) {
            limits.push_back(0);
            limits.push_back(static_cast<int16_t>(std::min(r.width - 1, INT16_MAX)));
        }
        if (tiles.any() && tiles.hidden(touched, span.first, span.count, &limits[span.at])) {
            drawn[k] = 0;
            limits.resize(span.at);
            continue;
        }
        tiles.fill(offset(shape, -(0.5 + SLACK)), limits.data() + span.at, span.first, span.count);
    }
    // Wide lines drawn only where they are not hidden: the pixels left out are set again by the
    // solid middles of later lines.
    Raster paint = r;
    for (size_t k = 0; k < count; ++k) {
        if (drawn[k] == 0) {
            continue;
        }
        paint.colour = lines[k].colour;
        if (lines[k].width > WIDE_LINE) {
            const Region& g = shapes[k];
            const Span& span = spans[k];
            fill_convex(paint, g.edges, g.n, g.ymin, g.ymax,
                        BandLimits{limits.data() + span.at, span.first, span.count});
        } else {
            draw_line(paint, lines[k].a, lines[k].b, lines[k].width);
        }
    }
}

} // namespace draw_impl
