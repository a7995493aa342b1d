// Hidden-line culling for the map's links. A busy map draws thousands of lines a hundred pixels
// wide over one another; most of them end up wholly under later ones. Lines are visited from
// the last to the first, keeping a map of 8 × 8 tiles that later wide lines fill solid; a line
// whose every touched tile is already solid is not drawn. The solid middle of a wide line
// (pixels at least half a pixel inside every edge) is written with the line's colour outright,
// so what was drawn under it never shows: the image is the same.
#include "map/draw_cover.h"

#include "map/draw_raster.h"

#include <algorithm>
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
    int n = 0;
    double ymin = 0, ymax = 0;
};

// The x-range of the region on the line y; false when the line misses it.
bool range_at(const Region& g, double y, double* lo, double* hi) {
    *lo = -1e300;
    *hi = 1e300;
    for (int i = 0; i < g.n; ++i) {
        const Edge& e = g.edges[i];
        const double rhs = e.c - e.ny * y;
        if (std::abs(e.nx) < 1e-12) {
            if (rhs < 0) {
                return false;
            }
        } else if (e.nx > 0) {
            *hi = std::min(*hi, rhs / e.nx);
        } else {
            *lo = std::max(*lo, rhs / e.nx);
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
        solid_.assign(static_cast<size_t>(cols_) * rows_, 0);
        any_ = false;
    }

    bool any() const { return any_; }

    int32_t rows() const { return rows_; }

    // True when every tile the region touches is solid (a region wholly outside the area
    // touches none). Sets the bit of each tile row in bands (words of 64, cleared by the
    // caller) where the region's tiles are all solid.
    bool hidden(const Region& g, uint64_t* bands) const {
        bool all = true;
        const int32_t ty0 = std::max(0, static_cast<int32_t>(std::floor(g.ymin / TILE)));
        const int32_t ty1 = std::min(rows_ - 1, static_cast<int32_t>(std::floor(g.ymax / TILE)));
        for (int32_t ty = ty0; ty <= ty1; ++ty) {
            double xmin = 1e300, xmax = -1e300;
            if (!band_extent(g, ty * TILE, (ty + 1) * TILE, &xmin, &xmax)) {
                continue;
            }
            const int32_t tx0 = std::max(0, static_cast<int32_t>(std::floor(xmin / TILE)));
            const int32_t tx1 = std::min(cols_ - 1, static_cast<int32_t>(std::floor(xmax / TILE)));
            const uint8_t* row = &solid_[static_cast<size_t>(ty) * cols_];
            bool solid = true;
            for (int32_t tx = tx0; tx <= tx1 && solid; ++tx) {
                solid = row[tx] != 0;
            }
            if (solid) {
                bands[ty / 64] |= uint64_t{1} << (ty % 64);
            } else {
                all = false;
            }
        }
        return all;
    }

    // Marks the tiles whose every pixel centre lies in the solid region.
    void fill(const Region& solid) {
        const int32_t ty0 = std::max(0, static_cast<int32_t>(std::floor(solid.ymin / TILE)));
        const int32_t ty1 =
            std::min(rows_ - 1, static_cast<int32_t>(std::floor(solid.ymax / TILE)));
        for (int32_t ty = ty0; ty <= ty1; ++ty) {
            const double top = ty * TILE + 0.5;
            const double bottom = std::min(ty * TILE + TILE - 1, height_ - 1) + 0.5;
            double lo0, hi0, lo1, hi1;
            if (!range_at(solid, top, &lo0, &hi0) || !range_at(solid, bottom, &lo1, &hi1)) {
                continue;
            }
            // Convex: the band's rows all hold the two ranges' overlap.
            const double lo = std::max(lo0, lo1), hi = std::min(hi0, hi1);
            const int32_t tx0 = std::max(0, static_cast<int32_t>(std::ceil((lo - 0.5) / TILE)));
            uint8_t* row = &solid_[static_cast<size_t>(ty) * cols_];
            for (int32_t tx = tx0; tx < cols_; ++tx) {
                const double left = tx * TILE + 0.5;
                const double right = std::min(tx * TILE + TILE - 1, width_ - 1) + 0.5;
                if (right > hi) {
                    break;
                }
                if (inside(solid, left, top, 0) && inside(solid, right, top, 0) &&
                    inside(solid, left, bottom, 0) && inside(solid, right, bottom, 0)) {
                    row[tx] = 1;
                    any_ = true;
                }
            }
        }
    }

private:
    // The x-extent of the region between rows y0 and y1: the ranges on both lines and every
    // corner between them.
    static bool band_extent(const Region& g, double y0, double y1, double* xmin, double* xmax) {
        bool any = false;
        for (const double y : {y0, y1}) {
            double lo, hi;
            if (range_at(g, y, &lo, &hi)) {
                *xmin = std::min(*xmin, lo);
                *xmax = std::max(*xmax, hi);
                any = true;
            }
        }
        for (int i = 0; i < g.n; ++i) {
            for (int j = i + 1; j < g.n; ++j) {
                const Edge& a = g.edges[i];
                const Edge& b = g.edges[j];
                const double det = a.nx * b.ny - a.ny * b.nx;
                if (std::abs(det) < 1e-12) {
                    continue;
                }
                const double x = (a.c * b.ny - a.ny * b.c) / det;
                const double y = (a.nx * b.c - a.c * b.nx) / det;
                if (y >= y0 && y <= y1 && inside(g, x, y, 1e-9)) {
                    *xmin = std::min(*xmin, x);
                    *xmax = std::max(*xmax, x);
                    any = true;
                }
            }
        }
        return any;
    }

    int32_t width_ = 0, height_ = 0, cols_ = 0, rows_ = 0;
    bool any_ = false;
    std::vector<uint8_t> solid_;
};

} // namespace

void draw_lines(const Raster& r, const LineStroke* lines, size_t count) {
    static Tiles tiles;
    static std::vector<uint8_t> drawn;
    static std::vector<Region> shapes;
    static std::vector<uint64_t> skip; // per line, the bands hidden under later lines
    tiles.reset(r.width, r.height);
    drawn.assign(count, 1);
    shapes.resize(count);
    const size_t words = static_cast<size_t>(tiles.rows() + 63) / 64;
    skip.assign(count * words, 0);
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
        // Pixels of partial coverage reach half a pixel out, their squares a further 0.71.
        if (tiles.any() && tiles.hidden(offset(shape, 1.5), &skip[k * words])) {
            drawn[k] = 0;
            continue;
        }
        tiles.fill(offset(shape, -(0.5 + SLACK)));
    }
    // Wide lines drawn without their hidden bands of rows: the pixels there are set again by
    // the solid middles of later lines.
    Raster paint = r;
    for (size_t k = 0; k < count; ++k) {
        if (drawn[k] == 0) {
            continue;
        }
        paint.colour = lines[k].colour;
        if (lines[k].width > WIDE_LINE) {
            const Region& g = shapes[k];
            fill_convex(paint, g.edges, g.n, g.ymin, g.ymax, &skip[k * words]);
        } else {
            draw_line(paint, lines[k].a, lines[k].b, lines[k].width);
        }
    }
}

} // namespace draw_impl
