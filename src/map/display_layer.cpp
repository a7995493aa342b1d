// The drawing layer: colour indexes, a 2-D transformation stack, lines, filled circles and
// Hershey vector text, rasterised anti-aliased straight into one off-screen QImage. The parts:
// the font (draw_font), pixel mixing (draw_pixels.h), lines and circles (draw_raster) and text
// (draw_text); this file holds the state and the drawing calls.
#include "map/display.h"
#include "map/display_image.h"
#include "map/draw_cover.h"
#include "map/draw_font.h"
#include "map/draw_pixels.h"
#include "map/draw_raster.h"
#include "map/draw_text.h"

#include "core/settings.h"

#include <QTransform>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

using namespace draw_impl;

namespace {

constexpr std::array<uint32_t, 8> DEFAULT_COLOURS = {
    0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

std::atomic<uint32_t> colours[256];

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
    // While deferring, the shapes drawn so far, to be drawn together (hidden parts left out).
    bool deferring = false;
    Shapes pending;
};

Layer& layer() {
    static Layer l;
    return l;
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

Raster raster(Layer& l) {
    auto* bits = reinterpret_cast<uint32_t*>(l.image.bits());
    return Raster{bits, static_cast<int32_t>(l.image.bytesPerLine() / 4), l.width, l.height,
                  0xFF000000u | draw::colour_of(l.colour)};
}

// Draws the deferred shapes; anything that changes the area, the font or what the pixels
// already hold calls this first, so the shapes come out as they would have straight away.
void draw_pending(Layer& l) {
    if (!l.pending.empty() && !l.image.isNull()) {
        draw_shapes(raster(l), l.pending);
    }
    l.pending.clear();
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
    draw_pending(l);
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
    draw_pending(l);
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
    draw_pending(layer());
    if (!font_read(path)) {
        return false;
    }
    text_cache_clear();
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
    draw_pending(l);
    if (l.image.isNull()) {
        return;
    }
    text_cache_next_drawing();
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
        if (l.deferring) {
            l.pending.add_disc(DiscShape{c, world * sx, r.colour});
        } else {
            disc(r, c.x, c.y, world * sx);
        }
        return;
    }
    draw_pending(l);
    // A stretched view: the ellipse as a fine polygon.
    constexpr int SIDES = MAX_CONVEX_EDGES;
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
    const Raster r = raster(l);
    if (l.deferring) {
        l.pending.add_line(LineStroke{a, b, l.line_width, r.colour});
    } else {
        draw_line(r, a, b, l.line_width);
    }
}

void lines(const Line* lines, size_t count) {
    Layer& l = layer();
    if (count == 0) {
        return;
    }
    for (size_t k = 0; k < count; ++k) {
        const Line& line = lines[k];
        const Point a = l.projection.map(l.matrix.map(Point{line.x0, line.y0}));
        const Point b = l.projection.map(l.matrix.map(Point{line.x1, line.y1}));
        const int32_t index = colour_ok(line.colour) ? line.colour : l.colour;
        l.pending.add_line(
            LineStroke{a, b, std::max(line.width, 0), 0xFF000000u | colour_of(index)});
        l.colour = index;
        l.line_width = std::max(line.width, 0);
    }
    l.point = l.matrix.map(Point{lines[count - 1].x1, lines[count - 1].y1});
    if (!l.deferring) {
        draw_pending(l);
    }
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
    rotate(turn_of(degrees));
}

Turn turn_of(double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return Turn{std::cos(a), std::sin(a)};
}

void rotate(const Turn& turn) {
    Layer& l = layer();
    const Affine r{turn.cos, turn.sin, -turn.sin, turn.cos, 0, 0};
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
        if (l.deferring) {
            l.pending.add_text(to_pixels, text, r.colour, inside);
        } else {
            text_draw(r, to_pixels, text, inside);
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

void defer() {
    layer().deferring = true;
}

void flush() {
    Layer& l = layer();
    draw_pending(l);
    l.deferring = false;
}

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
    Layer& l = layer();
    draw_pending(l);
    return l.image;
}
