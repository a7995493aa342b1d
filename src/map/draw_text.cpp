// Text strokes, and the cache of texts drawn wholly inside the area.
#include "map/draw_text.h"

#include "map/draw_font.h"
#include "map/draw_pixels.h"
#include "map/draw_raster.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace draw_impl {

namespace {

// The steps of a text stroke, recorded rather than drawn: each is the offset of its first pixel
// (the top bit set when the second pixel is its right-hand neighbour, clear when it is the one
// below) and the second pixel's coverage f of 256, the first taking 256 - f.
struct StrokeSteps {
    std::vector<uint32_t> at;
    std::vector<uint8_t> cover;
    std::vector<uint32_t> ends; // per character of the text, the count of steps up to its end
    uint64_t used = 0;          // the drawing that last used them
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
    const int64_t step = to_fixed_point(gradient);
    int64_t centre = to_fixed_point(vs + gradient * (xs + 0.5 - us)) - (1 << 15);
    for (int32_t x = xs; x <= xe; ++x, centre += step) {
        step_out(x * major + (centre >> 16) * minor, steep,
                 static_cast<uint32_t>((centre & 0xFFFF) >> 8));
    }
}

void draw_steps(const Raster& r, const StrokeSteps& steps, const uint8_t* shown) {
    const Paint paint(r.colour);
    auto draw_range = [&](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            const uint32_t at = steps.at[k];
            uint32_t* p = r.bits + (at & ~BESIDE);
            const ptrdiff_t minor = (at & BESIDE) != 0 ? 1 : r.stride;
            const uint32_t f = steps.cover[k];
            blend2(p, p + minor, paint, 256 - f, f);
        }
    };
    if (shown == nullptr) {
        draw_range(0, steps.at.size());
        return;
    }
    size_t from = 0;
    for (size_t i = 0; i < steps.ends.size(); ++i) {
        if (shown[i] != 0) {
            draw_range(from, steps.ends[i]);
        }
        from = steps.ends[i];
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

// A multiply-and-rotate mix over the text's bytes and the placement's bits: the library's
// hashes of strings and doubles each go through a byte-wise call, 20 000 labels times seven.
struct TextKeyHash {
    static uint64_t mix(uint64_t h, uint64_t v) {
        return std::rotl((h ^ v) * 0x9E3779B97F4A7C15u, 29);
    }
    size_t operator()(const TextKey& k) const {
        uint64_t h = k.text.size();
        size_t i = 0;
        for (; i + 8 <= k.text.size(); i += 8) {
            uint64_t v = 0;
            std::memcpy(&v, k.text.data() + i, 8);
            h = mix(h, v);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, k.text.data() + i, k.text.size() - i);
        h = mix(h, tail);
        for (const double d : k.placement) {
            h = mix(h, std::bit_cast<uint64_t>(d + 0.0)); // + 0.0: -0.0 hashes as 0.0
        }
        h = mix(h, static_cast<uint64_t>(static_cast<uint32_t>(k.stride)) << 32 ^
                       static_cast<uint32_t>(k.width));
        return static_cast<size_t>(mix(h, static_cast<uint32_t>(k.height)));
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

// Draws text through to_pixels from glyph units: with steps given, the text lies wholly inside
// the area and its steps are recorded there instead of drawn; inside without steps, drawn
// without per-stroke checks.
void draw_text_strokes(const Raster& r, const Affine& to_pixels, const char* text, bool inside,
                       StrokeSteps* steps, const uint8_t* shown) {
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
    for (size_t i = 0; text[i] != '\0'; ++i) {
        const int32_t index = static_cast<unsigned char>(text[i]) - FIRST_CHARACTER;
        if (index < 0 || index >= static_cast<int32_t>(shapes.size()) ||
            (shown != nullptr && shown[i] == 0)) {
            if (steps != nullptr) {
                steps->ends.push_back(static_cast<uint32_t>(steps->at.size()));
            }
            if (index >= 0 && index < static_cast<int32_t>(shapes.size())) {
                pen += shapes[index].advance;
            }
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
        if (steps != nullptr) {
            steps->ends.push_back(static_cast<uint32_t>(steps->at.size()));
        }
    }
}

} // namespace

void text_draw(const Raster& r, const Affine& to_pixels, const char* text, bool inside,
               const uint8_t* shown) {
    if (!inside) {
        draw_text_strokes(r, to_pixels, text, false, nullptr, shown);
        return;
    }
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
        draw_text_strokes(r, to_pixels, text, true, nullptr, shown);
    } else {
        StrokeSteps& steps = entry->second;
        if (!steps.recorded) {
            // Every character is recorded, shown here or not, for drawings that show it.
            draw_text_strokes(r, to_pixels, text, true, &steps, nullptr);
            steps.recorded = true;
        }
        steps.used = cache.drawing;
        draw_steps(r, steps, shown);
    }
}

void text_cache_next_drawing() {
    TextCache& cache = text_cache();
    std::erase_if(cache.texts, [&](const auto& t) { return t.second.used + 1 < cache.drawing; });
    ++cache.drawing;
}

void text_cache_clear() {
    text_cache().texts.clear();
}

} // namespace draw_impl
