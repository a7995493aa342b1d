// The Hershey font: the .jhf reader, and Douglas-Peucker simplification of the strokes.
#include "map/draw_font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace draw_impl {

namespace {

std::vector<Glyph>& glyphs() {
    static std::vector<Glyph> g;
    return g;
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

FontReach& reach() {
    static FontReach r;
    return r;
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

const std::vector<Glyph>& font() {
    return glyphs();
}

const FontReach& font_reach() {
    return reach();
}

bool font_read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::vector<Glyph> loaded;
    size_t pos = 0;
    Glyph g;
    while (parse_glyph(text, &pos, &g)) {
        loaded.push_back(std::move(g));
        g = Glyph{};
    }
    if (loaded.empty()) {
        return false;
    }
    FontReach r;
    for (const Glyph& glyph : loaded) {
        for (const Segment& segment : glyph.segments) {
            for (const Point& p : {segment.a, segment.b}) {
                r.before = std::max(r.before, -p.x);
                r.after = std::max(r.after, p.x - glyph.advance);
                r.top = std::min(r.top, p.y);
                r.bottom = std::max(r.bottom, p.y);
            }
        }
    }
    glyphs() = std::move(loaded);
    reach() = r;
    simplified_font() = SimplifiedFont{};
    return true;
}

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

} // namespace draw_impl
