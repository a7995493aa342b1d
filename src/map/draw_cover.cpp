// Hidden-shape culling for the map. A busy map draws thousands of lines a hundred pixels wide
// over one another, over circles a few hundred pixels across, over the labels; most of it ends
// up wholly under later shapes. Shapes are visited from the last to the first, keeping a map of
// 8 × 8 tiles that later shapes fill solid; a shape whose every touched tile is already solid is
// not drawn. The solid middle of a wide line or a circle (pixels at least half a pixel inside
// its rim) is written with its colour outright, so what was drawn under it never shows: the
// image is the same. Where tiles never fill (the rim of a mass of lines) wide lines also keep a
// bit per pixel written outright, so that an earlier line there is drawn only across the pixels
// it reaches that are still open, or not at all.
#include "map/draw_cover.h"

#include "map/draw_font.h"
#include "map/draw_pixels.h"
#include "map/draw_raster.h"
#include "map/draw_text.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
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
    // The edges bounding x from below (nx < 0), from above (nx > 0) and level ones, by index
    // (set by set_inverses).
    uint8_t lows[4], highs[4], levels[4];
    int low_count = 0, high_count = 0, level_count = 0;
    int n = 0;
    double ymin = 0, ymax = 0;
    Point corners[6]; // where two edges meet inside the rest (set by find_corners)
    int corner_count = 0;
};

void set_inverses(Region* g) {
    g->low_count = g->high_count = g->level_count = 0;
    for (int i = 0; i < g->n; ++i) {
        const double nx = g->edges[i].nx;
        g->inv_nx[i] = std::abs(nx) < 1e-12 ? 0 : 1 / nx;
        const auto index = static_cast<uint8_t>(i);
        if (g->inv_nx[i] == 0) {
            g->levels[g->level_count++] = index;
        } else if (nx > 0) {
            g->highs[g->high_count++] = index;
        } else {
            g->lows[g->low_count++] = index;
        }
    }
}

// The x-range of the region on the line y; false when the line misses it. Multiplies by the
// edges' inverses: a rounding apart from dividing, far inside the slack of both regions.
inline bool range_at(const Region& g, double y, double* lo, double* hi) {
    double l = -1e300, h = 1e300;
    for (int k = 0; k < g.level_count; ++k) {
        const Edge& e = g.edges[g.levels[k]];
        if (e.c - e.ny * y < 0) {
            return false;
        }
    }
    for (int k = 0; k < g.high_count; ++k) {
        const int i = g.highs[k];
        h = std::min(h, (g.edges[i].c - g.edges[i].ny * y) * g.inv_nx[i]);
    }
    for (int k = 0; k < g.low_count; ++k) {
        const int i = g.lows[k];
        l = std::max(l, (g.edges[i].c - g.edges[i].ny * y) * g.inv_nx[i]);
    }
    *lo = l;
    *hi = h;
    return l <= h;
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

// A bit per tile, and a bit per block of BLOCK × BLOCK tiles that are all solid, so that the
// wide interior of a busy map is passed over a block row at a time.
class Tiles {
public:
    static constexpr int32_t BLOCK = 8; // a block's tiles in a row are one byte of a word

    void reset(int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
        cols_ = (width + TILE - 1) / TILE;
        rows_ = (height + TILE - 1) / TILE;
        words_ = (cols_ + 63) / 64;
        solid_.assign(static_cast<size_t>(words_) * rows_, 0);
        partial_.assign(static_cast<size_t>(words_) * rows_, 0);
        block_cols_ = (cols_ + BLOCK - 1) / BLOCK;
        block_words_ = (block_cols_ + 63) / 64;
        full_.assign(static_cast<size_t>(block_words_) * ((rows_ + BLOCK - 1) / BLOCK), 0);
        pixel_words_ = (cols_ * TILE + 63) / 64;
        const size_t pixel_count = static_cast<size_t>(pixel_words_) * rows_ * TILE;
        if (pixels_.size() != pixel_count || width != pixel_width_ || height != pixel_height_) {
            pixel_width_ = width;
            pixel_height_ = height;
            pixels_.assign(pixel_count, 0);
            marked_.assign(static_cast<size_t>(rows_), Words{0, pixel_words_ - 1});
        }
        // Only the words that had pixels set are cleared, then the pixels past the area's edges
        // set again: they count as set, so that the tiles there can fill.
        for (int32_t ty = 0; ty < rows_; ++ty) {
            Words& m = marked_[ty];
            for (int32_t y = ty * TILE; y < ty * TILE + TILE && m.first <= m.last; ++y) {
                uint64_t* row = &pixels_[static_cast<size_t>(y) * pixel_words_];
                std::fill(row + m.first, row + m.last + 1, 0);
                set_bits(row, y < height ? width : 0, cols_ * TILE - 1);
            }
            m = Words{};
        }
        any_ = false;
    }

    // Whether a tile of row ty under pixels x0..x1 has pixels set while not solid.
    bool partial(int32_t ty, int32_t x0, int32_t x1) const {
        const uint64_t* row = &partial_[static_cast<size_t>(ty) * words_];
        return first_open_in(row, x0 / TILE, x1 / TILE) <= x1 / TILE;
    }

    // Whether every pixel x0..x1 (within the area) of every row of tile row ty is set: one
    // test for the band where a line reaches only pixels that later shapes write.
    bool band_set(int32_t ty, int32_t x0, int32_t x1) const {
        const uint64_t* pixels = &pixels_[static_cast<size_t>(ty) * TILE * pixel_words_];
        const uint64_t* tiles = &solid_[static_cast<size_t>(ty) * words_];
        const int32_t w0 = x0 >> 6, w1 = x1 >> 6;
        for (int32_t w = w0; w <= w1; ++w) {
            uint64_t all = pixels[w];
            for (int32_t k = 1; k < TILE; ++k) {
                all &= pixels[static_cast<size_t>(k) * pixel_words_ + w];
            }
            uint64_t want = ~uint64_t{0};
            if (w == w0) {
                want &= ~uint64_t{0} << (x0 & 63);
            }
            if (w == w1) {
                want &= ~uint64_t{0} >> (63 - (x1 & 63));
            }
            if (((all | solid_pixels(tiles, w)) & want) != want) {
                return false;
            }
        }
        return true;
    }

    // The first and last pixels of x0..x1 (within the area) in row y not set yet; false when
    // all are.
    bool open_pixels(int32_t y, int32_t x0, int32_t x1, int32_t* first, int32_t* last) const {
        const uint64_t* pixels = &pixels_[static_cast<size_t>(y) * pixel_words_];
        const uint64_t* tiles = &solid_[static_cast<size_t>(y / TILE) * words_];
        auto row = [pixels, tiles](int32_t w) { return pixels[w] | solid_pixels(tiles, w); };
        const int32_t w0 = x0 >> 6, w1 = x1 >> 6;
        const uint64_t head = ~uint64_t{0} << (x0 & 63), tail = ~uint64_t{0} >> (63 - (x1 & 63));
        if (w0 == w1) {
            const uint64_t open = ~row(w0) & head & tail;
            if (open == 0) {
                return false;
            }
            *first = w0 * 64 + std::countr_zero(open);
            *last = w0 * 64 + 63 - std::countl_zero(open);
            return true;
        }
        int32_t w = w0;
        uint64_t open = ~row(w0) & head;
        while (open == 0 && ++w < w1) {
            open = ~row(w);
        }
        if (w == w1) {
            open = ~row(w1) & tail;
            if (open == 0) {
                return false;
            }
        }
        *first = w * 64 + std::countr_zero(open);
        int32_t v = w1;
        uint64_t open_v = ~row(w1) & tail;
        while (open_v == 0) {
            --v;
            open_v = ~row(v) & (v == w0 ? head : ~uint64_t{0});
        }
        *last = v * 64 + 63 - std::countl_zero(open_v);
        return true;
    }

    // Sets pixels x0..x1 of row y: a later shape writes them with its colour outright.
    inline void set_pixels(int32_t y, int32_t x0, int32_t x1) {
        if (x0 > x1) {
            return;
        }
        set_bits(&pixels_[static_cast<size_t>(y) * pixel_words_], x0, x1);
        Words& m = marked_[y / TILE];
        m.first = std::min(m.first, x0 >> 6);
        m.last = std::max(m.last, x1 >> 6);
        set_solid(&partial_[static_cast<size_t>(y / TILE) * words_], x0 / TILE, x1 / TILE);
    }

    // Sets pixels x0..x1 of every row of tile row ty: the tiles wholly among them become solid
    // (their pixels stay as they were: a solid tile counts as all set).
    void set_band(int32_t ty, int32_t x0, int32_t x1) {
        if (x0 > x1) {
            return;
        }
        const int32_t t0 = (x0 + TILE - 1) / TILE;
        const int32_t t1 = x1 == width_ - 1 ? cols_ - 1 : (x1 + 1) / TILE - 1;
        const int32_t y_end = ty * TILE + TILE;
        if (t0 > t1) {
            for (int32_t y = ty * TILE; y < y_end; ++y) {
                set_pixels(y, x0, x1);
            }
            settle(ty, x0 / TILE, x1 / TILE);
            return;
        }
        set_solid(&solid_[static_cast<size_t>(ty) * words_], t0, t1);
        uint64_t* partial = &partial_[static_cast<size_t>(ty) * words_];
        for (int32_t w = t0 / 64; w <= t1 / 64; ++w) {
            partial[w] &= ~mask(w, t0, t1);
        }
        any_ = true;
        update_blocks(ty, t0, t1);
        if (x0 < t0 * TILE) {
            for (int32_t y = ty * TILE; y < y_end; ++y) {
                set_pixels(y, x0, t0 * TILE - 1);
            }
            settle(ty, x0 / TILE, x0 / TILE);
        }
        if (x1 >= (t1 + 1) * TILE) {
            for (int32_t y = ty * TILE; y < y_end; ++y) {
                set_pixels(y, (t1 + 1) * TILE, x1);
            }
            settle(ty, t1 + 1, t1 + 1);
        }
    }

    // Marks solid the tiles tx0..tx1 of tile row ty whose pixels are all set.
    void settle(int32_t ty, int32_t tx0, int32_t tx1) {
        uint64_t* row = &solid_[static_cast<size_t>(ty) * words_];
        uint64_t* partial = &partial_[static_cast<size_t>(ty) * words_];
        bool any = false;
        for (int32_t w = tx0 / 8; w <= tx1 / 8; ++w) {
            const uint64_t* word = &pixels_[static_cast<size_t>(ty) * TILE * pixel_words_ + w];
            uint64_t all = word[0];
            for (int32_t k = 1; k < TILE; ++k) {
                all &= word[k * pixel_words_];
            }
            // A tile's row of pixels is one byte of the word.
            for (int32_t tx = std::max(tx0, w * 8); tx <= std::min(tx1, w * 8 + 7); ++tx) {
                if ((all >> (8 * (tx - w * 8)) & 0xFF) == 0xFF) {
                    row[tx / 64] |= uint64_t{1} << (tx % 64);
                    partial[tx / 64] &= ~(uint64_t{1} << (tx % 64));
                    any = true;
                }
            }
        }
        if (any) {
            update_blocks(ty, tx0, tx1);
            any_ = true;
        }
    }

    bool any() const { return any_; }

    // The tile rows the region spans, first and count (none when it lies outside the area).
    void span(const Region& g, int32_t* first, int32_t* count) const {
        const int32_t ty0 = std::max(0, floor_int(g.ymin / TILE));
        const int32_t ty1 = std::min(rows_ - 1, floor_int(g.ymax / TILE));
        *first = ty0;
        *count = std::max(0, ty1 - ty0 + 1);
    }

    // True when every tile the shape touches in tile rows ty0 .. ty0 + count - 1 is solid.
    // extent(y0, y1, &xmin, &xmax) gives the shape's x-extent between the pixel lines y0 and y1,
    // false when the shape misses them. Narrows limits (a pixel range per tile row from ty0, the
    // whole row to start with) to the tiles of each row from the first to the last one not
    // solid; an empty range where all are.
    template <class Extent>
    bool hidden(int32_t ty0, int32_t count, int16_t* limits, Extent&& extent) const {
        bool all = true;
        const int32_t end = ty0 + count;
        for (int32_t ty = ty0; ty < end;) {
            const int32_t block_end = std::min(end, (ty / BLOCK + 1) * BLOCK);
            double xmin = 1e300, xmax = -1e300;
            // The block row first: where every block the shape reaches is full, so is each tile.
            if (block_end - ty > 1 && extent(ty * TILE, block_end * TILE, &xmin, &xmax)) {
                const int32_t bx0 = std::max(0, floor_int(xmin / (TILE * BLOCK)));
                const int32_t bx1 = std::min(block_cols_ - 1, floor_int(xmax / (TILE * BLOCK)));
                const uint64_t* row = &full_[static_cast<size_t>(ty / BLOCK) * block_words_];
                if (bx0 > bx1 || first_open(row, bx0, bx1) > bx1) {
                    for (; ty < block_end; ++ty) {
                        limits[2 * (ty - ty0)] = 1;
                        limits[2 * (ty - ty0) + 1] = 0;
                    }
                    continue;
                }
            }
            for (; ty < block_end; ++ty) {
                xmin = 1e300;
                xmax = -1e300;
                if (!extent(ty * TILE, (ty + 1) * TILE, &xmin, &xmax)) {
                    continue;
                }
                const int32_t tx0 = std::max(0, floor_int(xmin / TILE));
                const int32_t tx1 = std::min(cols_ - 1, floor_int(xmax / TILE));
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
        }
        return all;
    }

    // True when every tile under the pixel box x0..x1 × y0..y1 (clipped to the area) is solid;
    // also when the box lies wholly outside the area. Inside: the box lies within the area, so
    // a truncation finds its tiles.
    template <bool Inside> bool solid_box(double x0, double y0, double x1, double y1) const {
        assert(!Inside || (x0 >= 0 && y0 >= 0 && x1 < width_ && y1 < height_));
        auto tile = [](double v) {
            return Inside ? static_cast<int32_t>(v * (1.0 / TILE)) : floor_int(v / TILE);
        };
        const int32_t tx0 = std::max(0, tile(x0));
        const int32_t tx1 = std::min(cols_ - 1, tile(x1));
        const int32_t ty0 = std::max(0, tile(y0));
        const int32_t ty1 = std::min(rows_ - 1, tile(y1));
        if (tx0 > tx1) {
            return true;
        }
        if (tx0 / 64 == tx1 / 64) {
            // One word of each row, the usual case for a character.
            const int32_t w = tx0 / 64;
            const uint64_t m = mask(w, tx0, tx1);
            const uint64_t* word = &solid_[static_cast<size_t>(ty0) * words_ + w];
            for (int32_t ty = ty0; ty <= ty1; ++ty, word += words_) {
                if ((*word & m) != m) {
                    return false;
                }
            }
            return true;
        }
        for (int32_t ty = ty0; ty <= ty1; ++ty) {
            if (first_open(&solid_[static_cast<size_t>(ty) * words_], tx0, tx1) <= tx1) {
                return false;
            }
        }
        return true;
    }

    int32_t rows() const { return rows_; }

    // Marks solid the tiles of rows ty0..ty1 whose every pixel centre lies in a shape's solid
    // part: inner(ty, top, bottom, &lo, &hi) gives the x-range of pixel centres inside it on
    // every row of the band whose first and last pixel centres are top and bottom, false when
    // there is none. Only the tile rows that limits (from hidden, rows from first on) leave open
    // can gain a tile: the solid part lies within the touched one, whose tiles elsewhere are all
    // solid already.
    template <class Inner>
    void fill(int32_t ty0, int32_t ty1, const int16_t* limits, int32_t first, int32_t count,
              Inner&& inner) {
        ty0 = std::max(ty0, 0);
        ty1 = std::min(ty1, rows_ - 1);
        for (int32_t ty = ty0; ty <= ty1; ++ty) {
            if (ty >= first && ty < first + count &&
                limits[2 * (ty - first)] > limits[2 * (ty - first) + 1]) {
                continue;
            }
            const double top = ty * TILE + 0.5;
            const double bottom = std::min(ty * TILE + TILE - 1, height_ - 1) + 0.5;
            double lo = 0, hi = 0;
            if (!inner(ty, top, bottom, &lo, &hi)) {
                continue;
            }
            const int32_t tx0 = std::max(0, ceil_int((lo - 0.5) / TILE));
            // A tile whose right pixel centres lie in the range too (tx0 puts the left ones at
            // or past lo) lies wholly in the solid part; the slack of the solid parts covers the
            // rounding of the ranges.
            if (tx0 >= cols_) {
                continue;
            }
            // Tiles before the last one end at tx · TILE + TILE - 1; the last at the area's edge.
            int32_t tx1 = std::clamp(floor_int((hi - 0.5 - (TILE - 1)) / TILE) + 1, tx0, cols_ - 1);
            if (tx1 == cols_ - 1 && width_ - 1 + 0.5 <= hi) {
                tx1 = cols_;
            }
            if (tx1 > tx0) {
                set_solid(&solid_[static_cast<size_t>(ty) * words_], tx0, tx1 - 1);
                update_blocks(ty, tx0, tx1 - 1);
                any_ = true;
            }
        }
    }

private:
    // A word of a row's pixels spans 8 tiles, one byte each: the word with the pixels of the
    // solid ones among them set.
    static uint64_t solid_pixels(const uint64_t* tiles, int32_t w) {
        const uint64_t b = tiles[w / 8] >> (8 * (w % 8)) & 0xFF;
        const uint64_t bits = (b * 0x0101010101010101) & 0x8040201008040201;
        const uint64_t high = ((bits + 0x7F7F7F7F7F7F7F7F) | bits) & 0x8080808080808080;
        return (high >> 7) * 0xFF;
    }

    // Marks full the blocks of tiles tx0..tx1 in row ty whose every tile is now solid (tiles past
    // the area's edges count as solid).
    void update_blocks(int32_t ty, int32_t tx0, int32_t tx1) {
        const int32_t by = ty / BLOCK;
        const int32_t r0 = by * BLOCK, r1 = std::min(rows_ - 1, r0 + BLOCK - 1);
        uint64_t* blocks = &full_[static_cast<size_t>(by) * block_words_];
        for (int32_t bx = tx0 / BLOCK; bx <= tx1 / BLOCK; ++bx) {
            const uint64_t bit = uint64_t{1} << (bx % 64);
            if ((blocks[bx / 64] & bit) != 0) {
                continue;
            }
            const int32_t c0 = bx * BLOCK, c1 = std::min(cols_ - 1, c0 + BLOCK - 1);
            const uint64_t m = mask(c0 / 64, c0, c1); // a block's tiles lie in one word
            bool full = true;
            for (int32_t r = r0; r <= r1 && full; ++r) {
                full = (solid_[static_cast<size_t>(r) * words_ + c0 / 64] & m) == m;
            }
            if (full) {
                blocks[bx / 64] |= bit;
            }
        }
    }

    // Bits from..to (inclusive) of word w of a row: the mask of those in w.
    static uint64_t mask(int32_t w, int32_t from, int32_t to) {
        const int32_t lo = std::max(from - w * 64, 0), hi = std::min(to - w * 64, 63);
        const uint64_t up = hi == 63 ? ~uint64_t{0} : (uint64_t{1} << (hi + 1)) - 1;
        return up & (~uint64_t{0} << lo);
    }

    // Sets bits x0..x1 of a row of words.
    static void set_bits(uint64_t* row, int32_t x0, int32_t x1) {
        if (x0 > x1) {
            return;
        }
        const int32_t w0 = x0 >> 6, w1 = x1 >> 6;
        const uint64_t head = ~uint64_t{0} << (x0 & 63), tail = ~uint64_t{0} >> (63 - (x1 & 63));
        if (w0 == w1) {
            row[w0] |= head & tail;
            return;
        }
        row[w0] |= head;
        for (int32_t w = w0 + 1; w < w1; ++w) {
            row[w] = ~uint64_t{0};
        }
        row[w1] |= tail;
    }

    // The first tile from..to whose bit is set in row; to + 1 when none is.
    static int32_t first_open_in(const uint64_t* row, int32_t from, int32_t to) {
        for (int32_t w = from / 64; w <= to / 64; ++w) {
            const uint64_t set = row[w] & mask(w, from, to);
            if (set != 0) {
                return w * 64 + std::countr_zero(set);
            }
        }
        return to + 1;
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

    int32_t width_ = 0, height_ = 0, cols_ = 0, rows_ = 0, words_ = 0;
    int32_t block_cols_ = 0, block_words_ = 0, pixel_words_ = 0;
    // A bit per pixel, pixel_words_ per row, set where a later shape writes the pixel with its
    // colour outright; a solid tile's pixels count as set whatever their bits.
    std::vector<uint64_t> pixels_;
    // Per tile row, the words of its pixel rows that may have more set than the edges.
    struct Words {
        int32_t first = INT32_MAX, last = -1;
    };
    std::vector<Words> marked_;
    int32_t pixel_width_ = -1, pixel_height_ = -1; // the area's size the edges were set for
    std::vector<uint64_t> partial_;                // a bit per tile that has pixels set, as solid_
    std::vector<uint64_t> full_;                   // a bit per block, block_words_ per block row
    bool any_ = false;
    std::vector<uint64_t> solid_; // a bit per tile, 64 tiles a word, words_ per tile row
};

} // namespace

void Shapes::add_line(const LineStroke& line) {
    items.push_back(Item{LINE, static_cast<uint32_t>(lines.size())});
    lines.push_back(line);
}

void Shapes::add_disc(const DiscShape& disc) {
    items.push_back(Item{DISC, static_cast<uint32_t>(discs.size())});
    discs.push_back(disc);
}

void Shapes::add_text(const Affine& to_pixels, const char* text, uint32_t colour, bool inside) {
    items.push_back(Item{TEXT, static_cast<uint32_t>(texts.size())});
    texts.push_back(TextShape{to_pixels, characters.size(), colour, inside});
    characters.append(text);
    characters.push_back('\0');
}

void Shapes::clear() {
    items.clear();
    lines.clear();
    discs.clear();
    texts.clear();
    characters.clear();
}

namespace {

// The pixels of each row whose centres lie in a convex region of four edges moved out by grow
// (in by -grow): per side the larger or smaller of two bounds linear in the row, a level edge
// a limit on the rows. Bounds are multiplied out, a rounding apart from solving each row, far
// inside the slack of the regions it is used with.
class RowSpans {
public:
    RowSpans(const Region& g, double grow) {
        int lows = 0, highs = 0;
        for (int i = 0; i < g.n; ++i) {
            const Edge& e = g.edges[i];
            const double c = e.c + grow;
            if (g.inv_nx[i] == 0) {
                // Level: ny · y ≤ c.
                if (e.ny > 0) {
                    y_hi_ = std::min(y_hi_, c / e.ny);
                } else if (e.ny < 0) {
                    y_lo_ = std::max(y_lo_, c / e.ny);
                } else if (c < 0) {
                    y_hi_ = -1e300;
                }
            } else if (e.nx > 0) {
                hi_[highs++] = Bound{c * g.inv_nx[i], -e.ny * g.inv_nx[i]};
            } else {
                lo_[lows++] = Bound{c * g.inv_nx[i], -e.ny * g.inv_nx[i]};
            }
        }
        assert(lows <= 2 && highs <= 2);
        for (; lows < 2; ++lows) {
            lo_[lows] = Bound{-1e300, 0};
        }
        for (; highs < 2; ++highs) {
            hi_[highs] = Bound{1e300, 0};
        }
        low_turn_ = turn(lo_);
        high_turn_ = turn(hi_);
    }

    // The region's lower and upper x-bounds on the line y (within its rows).
    double low(double y) const {
        return std::max(lo_[0].base + lo_[0].slope * y, lo_[1].base + lo_[1].slope * y);
    }
    double high(double y) const {
        return std::min(hi_[0].base + hi_[0].slope * y, hi_[1].base + hi_[1].slope * y);
    }

    // The pixels within x0..x1 of the row whose centres lie at yc; false when none.
    bool at(double yc, int32_t x0, int32_t x1, int32_t* first, int32_t* last) const {
        if (yc < y_lo_ || yc > y_hi_) {
            return false;
        }
        const double lo =
            std::max(lo_[0].base + lo_[0].slope * yc, lo_[1].base + lo_[1].slope * yc);
        const double hi =
            std::min(hi_[0].base + hi_[0].slope * yc, hi_[1].base + hi_[1].slope * yc);
        // Pixel x has its centre at x + 0.5.
        *first = std::max(x0, ceil_int(lo - 0.5));
        *last = std::min(x1, floor_int(hi - 0.5));
        return *first <= *last;
    }

    // The pixels within x0..x1 that some row with its centre in yc0..yc1 has: false when none.
    // The lower bound is the larger of two linear ones, so least at an end of the rows or where
    // the two cross, and the upper bound most there.
    bool band(double yc0, double yc1, int32_t x0, int32_t x1, int32_t* first, int32_t* last) const {
        yc0 = std::max(yc0, y_lo_);
        yc1 = std::min(yc1, y_hi_);
        if (yc0 > yc1) {
            return false;
        }
        const double lo = std::min({low(yc0), low(yc1), low(std::clamp(low_turn_, yc0, yc1))});
        const double hi = std::max({high(yc0), high(yc1), high(std::clamp(high_turn_, yc0, yc1))});
        *first = std::max(x0, ceil_int(lo - 0.5));
        *last = std::min(x1, floor_int(hi - 0.5));
        return *first <= *last;
    }

private:
    struct Bound {
        double base, slope;
    };
    // Where two bounds cross (anywhere when they never do).
    static double turn(const Bound* b) {
        const double ds = b[0].slope - b[1].slope;
        const double y = ds == 0 ? 0 : (b[1].base - b[0].base) / ds;
        return std::isfinite(y) ? y : 0;
    }
    Bound lo_[2], hi_[2];
    double y_lo_ = -1e300, y_hi_ = 1e300;
    double low_turn_ = 0, high_turn_ = 0;
};

// What the culling keeps per shape: whether it is drawn at all, and for wide lines and circles
// the pixel range of each tile row they span that later shapes leave open.
struct Culled {
    bool drawn;
    int32_t first, count; // tile rows
    size_t at;            // their ranges in the limits list
};

// Pixels of partial coverage reach half a pixel out, their squares a further 0.71.
constexpr double TOUCH = 1.5;
// A stroke of text reaches its pixel pairs within a pixel and a half of its ends.
constexpr double TEXT_TOUCH = 2;
static_assert(TEXT_TOUCH < INSIDE_MARGIN);

// How many times over wide lines must cover the drawing to be culled pixel by pixel.
constexpr double BY_PIXEL_DEPTH = 16;

struct Culling {
    Tiles tiles;
    std::vector<Culled> culled;  // per item
    std::vector<Region> regions; // per line
    std::vector<int16_t> limits;
    std::vector<uint8_t> shown; // per character of Shapes::characters
    // Per text drawn from kept steps, in drawing order: its key, and its characters' flags where
    // their steps are worth reading ahead (else null).
    struct KeptText {
        uint64_t key;
        const uint8_t* shown;
        size_t length;
    };
    std::vector<KeptText> kept;
    // Whether wide lines are culled pixel by pixel where tiles are open: worth it only where
    // they lie many deep, as on a saturated map.
    bool by_pixel = false;

    // Adds the ranges of count tile rows, each the whole row.
    size_t open_rows(const Raster& r, int32_t count) {
        const size_t at = limits.size();
        limits.resize(at + 2 * static_cast<size_t>(count));
        const auto whole = static_cast<int16_t>(std::min(r.width - 1, INT16_MAX));
        for (size_t i = at; i < limits.size(); i += 2) {
            limits[i] = 0;
            limits[i + 1] = whole;
        }
        return at;
    }

    void wide_line(const Raster& r, const LineStroke& s, Region* shape, Culled* c) {
        if (!wide_line_shape(r, s.a, s.b, s.width, shape->edges, &shape->ymin, &shape->ymax)) {
            c->drawn = false; // draws nothing
            return;
        }
        shape->n = 4;
        set_inverses(shape);
        Region touched = offset(*shape, TOUCH);
        find_corners(&touched);
        const RowSpans touched_rows(*shape, TOUCH);
        tiles.span(touched, &c->first, &c->count);
        c->at = open_rows(r, c->count);
        if (tiles.any() && touched.corner_count > 0) {
            // Between two lines the region spans from its lower bound where it is least to its
            // upper bound where it is most: the lower bound is convex in the row, least at the
            // leftmost corner's row, so within the band at that row held to the band, and the
            // same for the upper bound at the rightmost corner's.
            double top = 1e300, bottom = -1e300, y_left = 0, y_right = 0;
            double left = 1e300, right = -1e300;
            for (int i = 0; i < touched.corner_count; ++i) {
                const Point& p = touched.corners[i];
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
                if (p.x < left) {
                    left = p.x;
                    y_left = p.y;
                }
                if (p.x > right) {
                    right = p.x;
                    y_right = p.y;
                }
            }
            // Without corners (a degenerate shape) the line is not tested: it is drawn.
            auto extent = [&](double y0, double y1, double* xmin, double* xmax) {
                y0 = std::max(y0, top);
                y1 = std::min(y1, bottom);
                if (y0 > y1) {
                    return false;
                }
                *xmin = touched_rows.low(std::clamp(y_left, y0, y1));
                *xmax = touched_rows.high(std::clamp(y_right, y0, y1));
                return true;
            };
            if (tiles.hidden(c->first, c->count, &limits[c->at], extent)) {
                c->drawn = false;
                limits.resize(c->at);
                return;
            }
        }
        if (!by_pixel) {
            const Region solid = offset(*shape, -(0.5 + SLACK));
            tiles.fill(floor_int(solid.ymin / TILE), floor_int(solid.ymax / TILE),
                       limits.data() + c->at, c->first, c->count,
                       [&solid](int32_t, double top, double bottom, double* lo, double* hi) {
                           double lo0, hi0, lo1, hi1;
                           if (!range_at(solid, top, &lo0, &hi0) ||
                               !range_at(solid, bottom, &lo1, &hi1)) {
                               return false;
                           }
                           // Convex: the band's rows all hold the two ranges' overlap.
                           *lo = std::max(lo0, lo1);
                           *hi = std::min(hi0, hi1);
                           return true;
                       });
            return;
        }
        // Pixel by pixel on the tile rows left open where later lines have set pixels of tiles
        // not solid: the line is drawn there only from the first to the last pixel it reaches
        // that no later shape writes outright, and the pixels it writes outright itself are set.
        // Elsewhere it keeps its tile limits and sets the pixels every row of the band writes.
        const RowSpans reach(*shape, 0.5 + SLACK), solid(*shape, -(0.5 + SLACK));
        const Region inner = offset(*shape, -(0.5 + SLACK));
        bool drawn = false;
        for (int32_t i = 0; i < c->count; ++i) {
            int16_t* l = &limits[c->at + 2 * static_cast<size_t>(i)];
            if (l[0] > l[1]) {
                continue;
            }
            const int32_t ty = c->first + i;
            const int32_t x0 = l[0], x1 = l[1];
            const int32_t y_end = std::min(ty * TILE + TILE, r.height);
            int32_t set_lo = INT32_MAX, set_hi = INT32_MIN;
            if (!tiles.partial(ty, x0, x1)) {
                double lo0, hi0, lo1, hi1;
                if (range_at(inner, ty * TILE + 0.5, &lo0, &hi0) &&
                    range_at(inner, y_end - 0.5, &lo1, &hi1)) {
                    // Convex: the band's rows all hold the two ranges' overlap.
                    set_lo = std::max(x0, ceil_int(std::max(lo0, lo1) - 0.5));
                    set_hi = std::min(x1, floor_int(std::min(hi0, hi1) - 0.5));
                    tiles.set_band(ty, set_lo, set_hi);
                }
                drawn = true;
                continue;
            }
            // Most such bands on a saturated map have every pixel the line reaches set: one
            // test of the band's rows over the line's extent in it tells.
            int32_t band_first = 0, band_last = 0;
            if (!reach.band(ty * TILE + 0.5, y_end - 0.5, x0, x1, &band_first, &band_last) ||
                tiles.band_set(ty, band_first, band_last)) {
                l[0] = 1;
                l[1] = 0;
                continue;
            }
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (int32_t y = ty * TILE; y < y_end; ++y) {
                const double yc = y + 0.5;
                int32_t first = 0, last = 0;
                if (!reach.at(yc, x0, x1, &first, &last) ||
                    !tiles.open_pixels(y, first, last, &first, &last)) {
                    continue;
                }
                lo = std::min(lo, first);
                hi = std::max(hi, last);
                int32_t s0 = 0, s1 = 0;
                if (solid.at(yc, first, last, &s0, &s1)) {
                    tiles.set_pixels(y, s0, s1);
                    set_lo = std::min(set_lo, s0);
                    set_hi = std::max(set_hi, s1);
                }
            }
            if (lo > hi) {
                l[0] = 1;
                l[1] = 0;
                continue;
            }
            drawn = true;
            l[0] = static_cast<int16_t>(lo);
            l[1] = static_cast<int16_t>(hi);
            if (set_lo <= set_hi) {
                tiles.settle(ty, set_lo / TILE, set_hi / TILE);
            }
        }
        if (!drawn) {
            c->drawn = false;
            limits.resize(c->at);
        }
    }

    void disc(const Raster& r, const DiscShape& d, Culled* c) {
        const double cx = d.centre.x, cy = d.centre.y;
        const double reach = d.radius + 0.5 + TOUCH;
        const int32_t ty0 = std::max(0, floor_int((cy - reach) / TILE));
        const int32_t ty1 = std::min(tiles.rows() - 1, floor_int((cy + reach) / TILE));
        c->first = ty0;
        c->count = std::max(0, ty1 - ty0 + 1);
        c->at = open_rows(r, c->count);
        if (tiles.any()) {
            auto extent = [&](double y0, double y1, double* xmin, double* xmax) {
                // The widest row is the one nearest the centre.
                const double dy = std::clamp(cy, y0, y1) - cy;
                if (std::abs(dy) > reach) {
                    return false;
                }
                const double half = std::sqrt(reach * reach - dy * dy);
                *xmin = cx - half;
                *xmax = cx + half;
                return true;
            };
            if (tiles.hidden(c->first, c->count, &limits[c->at], extent)) {
                c->drawn = false;
                limits.resize(c->at);
                return;
            }
        }
        // Pixels whose centres lie within radius - 1/2 of the centre are set outright.
        const double inner = d.radius - 0.5 - SLACK;
        if (!(inner > 0)) {
            return;
        }
        tiles.fill(floor_int((cy - inner) / TILE), floor_int((cy + inner) / TILE),
                   limits.data() + c->at, c->first, c->count,
                   [cx, cy, inner](int32_t, double top, double bottom, double* lo, double* hi) {
                       // The band's narrowest row is the one furthest from the centre.
                       const double dy = std::max(std::abs(top - cy), std::abs(bottom - cy));
                       if (dy >= inner) {
                           return false;
                       }
                       const double half = std::sqrt(inner * inner - dy * dy);
                       *lo = cx - half;
                       *hi = cx + half;
                       return true;
                   });
    }

    // Marks the characters of a text that reach a tile not yet solid; false when none does.
    bool text(const TextShape& t, const char* text) {
        const std::vector<Glyph>& glyphs = font();
        const FontReach& reach = font_reach();
        const Affine& m = t.to_pixels;
        // A character's box from x0 to x1 along the baseline: its corners are these two points
        // moved by x0 and x1 times the baseline's direction.
        const Point top = m.map(Point{0, reach.top}), bottom = m.map(Point{0, reach.bottom});
        const double lo_y0 = std::min(top.y, bottom.y), hi_y0 = std::max(top.y, bottom.y);
        const double lo_x0 = std::min(top.x, bottom.x), hi_x0 = std::max(top.x, bottom.x);
        uint8_t* flags = &shown[t.at];
        bool any = false;
        double pen = 0;
        for (size_t i = 0; text[i] != '\0'; ++i) {
            const int32_t index = static_cast<unsigned char>(text[i]) - FIRST_CHARACTER;
            flags[i] = 0;
            if (index < 0 || index >= static_cast<int32_t>(glyphs.size())) {
                continue;
            }
            const double advance = glyphs[index].advance;
            // The character's strokes lie within its advance widened by the font's reach.
            const double x0 = pen - reach.before, x1 = pen + advance + reach.after;
            pen += advance;
            const double ax0 = m.a * x0, ax1 = m.a * x1, bx0 = m.b * x0, bx1 = m.b * x1;
            const double lo_x = lo_x0 + std::min(ax0, ax1), hi_x = hi_x0 + std::max(ax0, ax1);
            const double lo_y = lo_y0 + std::min(bx0, bx1), hi_y = hi_y0 + std::max(bx0, bx1);
            // A text inside keeps its strokes INSIDE_MARGIN (more than TEXT_TOUCH) from the edges.
            const bool solid = t.inside
                                   ? tiles.solid_box<true>(lo_x - TEXT_TOUCH, lo_y - TEXT_TOUCH,
                                                           hi_x + TEXT_TOUCH, hi_y + TEXT_TOUCH)
                                   : tiles.solid_box<false>(lo_x - TEXT_TOUCH, lo_y - TEXT_TOUCH,
                                                            hi_x + TEXT_TOUCH, hi_y + TEXT_TOUCH);
            if (!solid) {
                flags[i] = 1;
                any = true;
            }
        }
        return any;
    }
};

} // namespace

void draw_shapes(const Raster& r, const Shapes& shapes) {
    static Culling c;
    const size_t count = shapes.items.size();
    c.tiles.reset(r.width, r.height);
    c.culled.assign(count, Culled{true, 0, 0, 0});
    c.regions.resize(shapes.lines.size());
    c.limits.clear();
    c.shown.assign(shapes.characters.size(), 1);
    // The wide lines' area (a length along the axes, no square root) against the drawing's.
    double covered = 0;
    for (const LineStroke& line : shapes.lines) {
        if (line.width > WIDE_LINE) {
            covered += line.width * (std::abs(line.b.x - line.a.x) + std::abs(line.b.y - line.a.y));
        }
    }
    c.by_pixel = covered > BY_PIXEL_DEPTH * r.width * static_cast<double>(r.height);
    for (size_t k = count; k-- > 0;) {
        const Shapes::Item item = shapes.items[k];
        Culled& culled = c.culled[k];
        switch (item.kind) {
        case Shapes::LINE:
            // Only wide lines are worth the test: thin ones cost less to draw than to test.
            if (shapes.lines[item.index].width > WIDE_LINE) {
                c.wide_line(r, shapes.lines[item.index], &c.regions[item.index], &culled);
            }
            break;
        case Shapes::DISC:
            c.disc(r, shapes.discs[item.index], &culled);
            break;
        case Shapes::TEXT: {
            const TextShape& t = shapes.texts[item.index];
            if (c.tiles.any()) {
                culled.drawn = c.text(t, shapes.characters.data() + t.at);
            }
            break;
        }
        }
    }
    // The keys of the texts drawn from kept steps, so that their look-ups start a few texts ahead.
    c.kept.clear();
    const bool far = text_steps_far();
    for (size_t k = 0; k < count; ++k) {
        const Shapes::Item item = shapes.items[k];
        const TextShape* t = item.kind == Shapes::TEXT ? &shapes.texts[item.index] : nullptr;
        if (t != nullptr && t->inside && c.culled[k].drawn) {
            // A text shown whole is read straight through, which needs no reading ahead; nor
            // do steps that the caches hold.
            const char* text = shapes.characters.data() + t->at;
            const size_t length = std::strlen(text);
            const uint8_t* shown = c.shown.data() + t->at;
            c.kept.push_back(Culling::KeptText{
                text_key(r, t->to_pixels, text),
                far && std::memchr(shown, 0, length) != nullptr ? shown : nullptr, length});
        }
    }
    constexpr size_t AHEAD = 10;      // texts between the stages of a look-up read ahead
    constexpr size_t STEPS_AHEAD = 3; // texts between reading the shown steps and drawing them
    size_t next_key = 0;
    // Shapes drawn only where they are not hidden: the pixels left out are set again by the
    // solid parts of later shapes.
    Raster paint = r;
    for (size_t k = 0; k < count; ++k) {
        const Culled& culled = c.culled[k];
        if (!culled.drawn) {
            continue;
        }
        const Shapes::Item item = shapes.items[k];
        const BandLimits limits{c.limits.data() + culled.at, culled.first, culled.count};
        switch (item.kind) {
        case Shapes::LINE: {
            const LineStroke& line = shapes.lines[item.index];
            paint.colour = line.colour;
            if (line.width > WIDE_LINE) {
                const Region& g = c.regions[item.index];
                fill_convex(paint, g.edges, g.n, g.ymin, g.ymax, limits);
            } else {
                draw_line(paint, line.a, line.b, line.width);
            }
            break;
        }
        case Shapes::DISC: {
            const DiscShape& d = shapes.discs[item.index];
            paint.colour = d.colour;
            disc(paint, d.centre.x, d.centre.y, d.radius, limits);
            break;
        }
        case Shapes::TEXT: {
            const TextShape& t = shapes.texts[item.index];
            paint.colour = t.colour;
            if (!t.inside) {
                text_draw(paint, t.to_pixels, shapes.characters.data() + t.at, false,
                          c.shown.data() + t.at);
                break;
            }
            for (int stage = 0; stage < 3; ++stage) {
                const size_t ahead = next_key + (3 - stage) * AHEAD;
                if (ahead < c.kept.size()) {
                    text_prefetch(c.kept[ahead].key, stage);
                }
            }
            if (next_key + STEPS_AHEAD < c.kept.size() &&
                c.kept[next_key + STEPS_AHEAD].shown != nullptr) {
                const Culling::KeptText& k = c.kept[next_key + STEPS_AHEAD];
                text_prefetch(k.key, 3, k.shown, k.length);
            }
            text_draw(paint, t.to_pixels, shapes.characters.data() + t.at, true,
                      c.shown.data() + t.at, c.kept[next_key++].key);
            break;
        }
        }
    }
}

} // namespace draw_impl
