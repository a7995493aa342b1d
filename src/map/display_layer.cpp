// The drawing layer: colour indexes, a 2-D transformation stack, lines, filled circles and
// Hershey vector text, rendered anti-aliased with QPainter into one off-screen QImage.
#include "map/display.h"
#include "map/display_image.h"

#include "shell/default.h"

#include <QLineF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Hershey glyph coordinates: y grows downward, capitals stand from -12 to the baseline at 9.
constexpr double HERSHEY_BASELINE = 9.0;
constexpr double HERSHEY_CAP_HEIGHT = 21.0;
constexpr int32_t FIRST_CHARACTER = 32;

struct Glyph {
    double advance = 0;
    std::vector<QLineF> segments; // font units, x from the glyph's left bound
};

constexpr std::array<uint32_t, 8> DEFAULT_COLOURS = {
    0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

std::atomic<uint32_t> colours[256];

struct Layer {
    QImage image;
    int32_t width = 0, height = 0;
    double left = -1.3, right = 1.3, bottom = -1.3, top = 1.3;
    QTransform projection; // world units to pixels of the drawing area
    QTransform matrix;     // the current transformation (object to world)
    std::vector<QTransform> stack;
    double point_x = 0, point_y = 0; // current point, world units
    int32_t colour = 7;
    int32_t line_width = 1;
    double text_width = 0.03, text_height = 0.03;
    QPainter painter;
    // What the painter was last set up with, so that runs of equal primitives skip setPen.
    enum class Mode { none, line, fill, text } mode = Mode::none;
    uint32_t mode_rgb = 0;
    double mode_width = -1;
};

Layer& layer() {
    static Layer l;
    return l;
}

std::vector<Glyph>& font() {
    static std::vector<Glyph> glyphs;
    return glyphs;
}

void update_projection(Layer& l) {
    const double sx = l.width / (l.right - l.left);
    const double sy = l.height / (l.top - l.bottom);
    l.projection = QTransform(sx, 0, 0, -sy, -l.left * sx, l.top * sy);
    if (l.painter.isActive()) {
        l.painter.setWorldTransform(l.projection);
    }
}

QPainter& painter(Layer& l) {
    if (!l.painter.isActive()) {
        l.painter.begin(&l.image);
        l.painter.setRenderHint(QPainter::Antialiasing, true);
        l.painter.setWorldTransform(l.projection);
        l.mode = Layer::Mode::none;
    }
    return l.painter;
}

QColor qcolour(uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb | 0xFF000000u));
}

// Sets pen and brush for a kind of primitive in the current colour, only when they change.
QPainter& painter_for(Layer& l, Layer::Mode mode, double pen_width) {
    QPainter& p = painter(l);
    const uint32_t rgb = draw::colour_of(l.colour);
    if (l.mode == mode && l.mode_rgb == rgb && l.mode_width == pen_width) {
        return p;
    }
    l.mode = mode;
    l.mode_rgb = rgb;
    l.mode_width = pen_width;
    if (mode == Layer::Mode::fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(qcolour(rgb));
    } else {
        QPen pen(qcolour(rgb), pen_width);
        pen.setCosmetic(true);
        pen.setCapStyle(mode == Layer::Mode::text ? Qt::RoundCap : Qt::FlatCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }
    return p;
}

bool colour_ok(int32_t index) {
    return index >= 0 && index < 256;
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
    QPointF last;
    for (size_t i = 1; i < pairs.size(); ++i) {
        // " R" lifts the pen: ' ' - 'R' is -50.
        if (pairs[i].first == ' ' - 'R' && pairs[i].second == 0) {
            pen_down = false;
            continue;
        }
        QPointF v(pairs[i].first - left, pairs[i].second);
        if (pen_down) {
            glyph->segments.emplace_back(last, v);
        }
        last = v;
        pen_down = true;
    }
    *pos = p;
    return true;
}

// Glyph vertex (font units) to world units, relative to the current point.
struct TextFrame {
    double sx, sy;
    QTransform linear;
    QPointF origin;
    QPointF map(double gx, double gy) const {
        return origin + linear.map(QPointF(gx * sx, (HERSHEY_BASELINE - gy) * sy));
    }
};

} // namespace

namespace draw {

void reset_colours() {
    for (int32_t i = 0; i < 256; ++i) {
        colours[i].store(i < 8 ? DEFAULT_COLOURS[i] : 0, std::memory_order_relaxed);
    }
}

void open(int32_t width, int32_t height) {
    Layer& l = layer();
    if (l.painter.isActive()) {
        l.painter.end();
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    l.image = QImage(width, height, QImage::Format_RGB32);
    l.image.fill(Qt::black);
    l.width = width;
    l.height = height;
    l.left = l.bottom = -1.3;
    l.right = l.top = 1.3;
    l.matrix = QTransform();
    l.stack.clear();
    l.point_x = l.point_y = 0;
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
        if (l.painter.isActive()) {
            l.painter.end();
        }
        QImage grown(std::max(width, l.image.width()), std::max(height, l.image.height()),
                     QImage::Format_RGB32);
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
    font() = std::move(glyphs);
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
    QPainter& p = painter(l);
    p.setWorldTransform(QTransform());
    p.fillRect(QRect(0, 0, l.width, l.height), qcolour(colour_of(l.colour)));
    p.setWorldTransform(l.projection);
}

void circf(double x, double y, double radius) {
    Layer& l = layer();
    if (l.image.isNull()) {
        return;
    }
    const QPointF c = l.matrix.map(QPointF(x, y));
    // The radius follows the transformation's scale (rotations and translations keep it).
    const double scale = std::sqrt(std::abs(l.matrix.determinant()));
    const double r = radius * scale;
    painter_for(l, Layer::Mode::fill, 0).drawEllipse(c, r, r);
}

void linewidth(int32_t pixels) {
    layer().line_width = std::max(pixels, 0);
}

void move2(double x, double y) {
    Layer& l = layer();
    const QPointF p = l.matrix.map(QPointF(x, y));
    l.point_x = p.x();
    l.point_y = p.y();
}

void draw2(double x, double y) {
    Layer& l = layer();
    const QPointF to = l.matrix.map(QPointF(x, y));
    if (!l.image.isNull()) {
        painter_for(l, Layer::Mode::line, l.line_width)
            .drawLine(QLineF(QPointF(l.point_x, l.point_y), to));
    }
    l.point_x = to.x();
    l.point_y = to.y();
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
    l.matrix = QTransform().rotate(degrees) * l.matrix;
}

void translate(double x, double y, double) {
    Layer& l = layer();
    l.matrix = QTransform::fromTranslate(x, y) * l.matrix;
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
    const QTransform& m = l.matrix;
    TextFrame f{.sx = l.text_width / HERSHEY_CAP_HEIGHT,
                .sy = l.text_height / HERSHEY_CAP_HEIGHT,
                .linear = QTransform(m.m11(), m.m12(), m.m21(), m.m22(), 0, 0),
                .origin = QPointF(l.point_x, l.point_y)};
    thread_local std::vector<QLineF> lines;
    lines.clear();
    double pen_x = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        const int32_t index = static_cast<unsigned char>(*c) - FIRST_CHARACTER;
        if (index < 0 || index >= static_cast<int32_t>(glyphs.size())) {
            continue;
        }
        const Glyph& g = glyphs[index];
        for (const QLineF& s : g.segments) {
            lines.emplace_back(f.map(pen_x + s.x1(), s.y1()), f.map(pen_x + s.x2(), s.y2()));
        }
        pen_x += g.advance;
    }
    const QPointF end = f.map(pen_x, HERSHEY_BASELINE);
    l.point_x = end.x();
    l.point_y = end.y();
    if (lines.empty() || l.image.isNull()) {
        return;
    }
    // Strokes a little heavier as the text grows, so labels stay legible when zoomed.
    const double cap_pixels = l.text_height * std::abs(l.projection.m22());
    const double pen = std::clamp(cap_pixels / 8.0, 1.0, 3.0);
    painter_for(l, Layer::Mode::text, pen).drawLines(lines.data(), static_cast<int>(lines.size()));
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

void flush() {
    Layer& l = layer();
    if (l.painter.isActive()) {
        l.painter.end();
    }
    l.mode = Layer::Mode::none;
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
    draw::flush();
    return layer().image;
}
