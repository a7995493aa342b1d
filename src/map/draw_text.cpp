// Text strokes, and the cache of texts drawn wholly inside the area.
#include "map/draw_text.h"

#include "map/draw_font.h"
#include "map/draw_pixels.h"
#include "map/draw_raster.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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

// A multiply-and-rotate mix over the text's bytes and the placement's bits.
uint64_t mix(uint64_t h, uint64_t v) {
    return std::rotl((h ^ v) * 0x9E3779B97F4A7C15u, 29);
}

uint64_t key_hash(std::string_view text, const std::array<double, 6>& placement, int32_t stride,
                  int32_t width, int32_t height) {
    uint64_t h = text.size();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t v = 0;
        std::memcpy(&v, text.data() + i, 8);
        h = mix(h, v);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, text.data() + i, text.size() - i);
    h = mix(h, tail);
    for (const double d : placement) {
        h = mix(h, std::bit_cast<uint64_t>(d + 0.0)); // + 0.0: -0.0 hashes as 0.0
    }
    h = mix(h, static_cast<uint64_t>(static_cast<uint32_t>(stride)) << 32 ^
                   static_cast<uint32_t>(width));
    return mix(h, static_cast<uint32_t>(height));
}

std::array<double, 6> placement_of(const Affine& m) {
    return {m.a, m.b, m.c, m.d, m.e, m.f};
}

struct TextEntry {
    TextKey key;
    uint64_t hash;
    StrokeSteps steps;
};

// The kept texts, found through an open-addressed table of their hashes, so that the look-ups
// of the texts about to be drawn can be started ahead (a busy map's labels are each a few
// cache misses away). Invariant: every entry has one slot; the table is a power of two in size
// and at most half full.
struct TextCache {
    struct Slot {
        uint64_t hash;
        TextEntry* entry; // null: empty
    };
    std::vector<std::unique_ptr<TextEntry>> entries;
    std::vector<Slot> slots;
    TextKey probe;
    uint64_t drawing = 1;
    size_t kept_steps = 0; // over every entry

    size_t first_slot(uint64_t hash) const { return hash & (slots.size() - 1); }

    // The entry equal to probe, or null.
    TextEntry* find(uint64_t hash) const {
        for (size_t i = slots.empty() ? 0 : first_slot(hash); !slots.empty();
             i = (i + 1) & (slots.size() - 1)) {
            const Slot& slot = slots[i];
            if (slot.entry == nullptr) {
                return nullptr;
            }
            if (slot.hash == hash && slot.entry->key == probe) {
                return slot.entry;
            }
        }
        return nullptr;
    }

    // The first entry of that hash (a guess, for reading ahead), or null.
    TextEntry* guess(uint64_t hash) const {
        if (slots.empty()) {
            return nullptr;
        }
        for (size_t i = first_slot(hash);; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i].entry == nullptr || slots[i].hash == hash) {
                return slots[i].entry;
            }
        }
    }

    void place(TextEntry* entry) {
        size_t i = first_slot(entry->hash);
        while (slots[i].entry != nullptr) {
            i = (i + 1) & (slots.size() - 1);
        }
        slots[i] = Slot{entry->hash, entry};
    }

    // Makes the table fit the entries (and one more) again.
    void rebuild() {
        size_t size = 64;
        while (size < 2 * (entries.size() + 1)) {
            size *= 2;
        }
        slots.assign(size, Slot{0, nullptr});
        for (const auto& entry : entries) {
            place(entry.get());
        }
    }

    TextEntry* add(uint64_t hash) {
        entries.push_back(std::make_unique<TextEntry>(TextEntry{probe, hash, StrokeSteps{}}));
        if (2 * entries.size() > slots.size()) {
            rebuild();
        } else {
            place(entries.back().get());
        }
        return entries.back().get();
    }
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

uint64_t text_key(const Raster& r, const Affine& to_pixels, const char* text) {
    return key_hash(text, placement_of(to_pixels), r.stride, r.width, r.height);
}

void text_prefetch(uint64_t key, int stage, const uint8_t* shown, size_t length) {
    const TextCache& cache = text_cache();
    if (cache.slots.empty()) {
        return;
    }
    if (stage == 0) {
        __builtin_prefetch(&cache.slots[cache.first_slot(key)]);
        return;
    }
    const TextEntry* entry = cache.guess(key);
    if (entry == nullptr) {
        return;
    }
    if (stage == 1) {
        __builtin_prefetch(entry);
        __builtin_prefetch(reinterpret_cast<const char*>(entry) + 64);
    } else if (stage == 3) {
        // The steps of the characters shown, which lie apart from one another.
        const StrokeSteps& steps = entry->steps;
        // A guess: an entry of another text of this hash has other steps, and is read no
        // further than its own characters and the ones flagged.
        if (shown == nullptr || !steps.recorded || steps.ends.size() != length) {
            return;
        }
        const auto* at = reinterpret_cast<const char*>(steps.at.data());
        size_t from = 0;
        for (size_t i = 0; i < steps.ends.size(); ++i) {
            if (shown[i] != 0) {
                for (size_t b = from * 4 & ~size_t{63}; b < steps.ends[i] * 4; b += 64) {
                    __builtin_prefetch(at + b);
                }
                __builtin_prefetch(steps.cover.data() + from);
            }
            from = steps.ends[i];
        }
    } else {
        __builtin_prefetch(entry->key.text.data());
        __builtin_prefetch(entry->steps.at.data());
        __builtin_prefetch(entry->steps.cover.data());
        __builtin_prefetch(entry->steps.ends.data());
        __builtin_prefetch(entry->steps.ends.data() + 16);
    }
}

void text_draw(const Raster& r, const Affine& to_pixels, const char* text, bool inside,
               const uint8_t* shown) {
    text_draw(r, to_pixels, text, inside, shown, inside ? text_key(r, to_pixels, text) : 0);
}

void text_draw(const Raster& r, const Affine& to_pixels, const char* text, bool inside,
               const uint8_t* shown, uint64_t key) {
    if (!inside) {
        draw_text_strokes(r, to_pixels, text, false, nullptr, shown);
        return;
    }
    TextCache& cache = text_cache();
    // The probe key keeps its text's storage from one look-up to the next.
    TextKey& probe = cache.probe;
    probe.text.assign(text);
    probe.placement = placement_of(to_pixels);
    probe.stride = r.stride;
    probe.width = r.width;
    probe.height = r.height;
    TextEntry* entry = cache.find(key);
    if (entry == nullptr) {
        // New here: drawn straight away, and recorded only if it is drawn here again,
        // so a layout that keeps changing pays nothing for the keeping.
        cache.add(key)->steps.used = cache.drawing;
        draw_text_strokes(r, to_pixels, text, true, nullptr, shown);
    } else {
        StrokeSteps& steps = entry->steps;
        if (!steps.recorded) {
            // Every character is recorded, shown here or not, for drawings that show it.
            draw_text_strokes(r, to_pixels, text, true, &steps, nullptr);
            steps.recorded = true;
            cache.kept_steps += steps.at.size();
        }
        steps.used = cache.drawing;
        draw_steps(r, steps, shown);
    }
}

void text_cache_next_drawing() {
    TextCache& cache = text_cache();
    const size_t before = cache.entries.size();
    std::erase_if(cache.entries, [&](const auto& t) {
        if (t->steps.used + 1 >= cache.drawing) {
            return false;
        }
        cache.kept_steps -= t->steps.at.size();
        return true;
    });
    if (cache.entries.size() != before) {
        cache.rebuild();
    }
    ++cache.drawing;
}

bool text_steps_far() {
    // Five bytes a step: steps of a few megabytes stay in the caches from one drawing to the
    // next; tens of megabytes come from memory.
    constexpr size_t NEAR_STEPS = (8u << 20) / 5;
    return text_cache().kept_steps > NEAR_STEPS;
}

void text_cache_clear() {
    TextCache& cache = text_cache();
    cache.kept_steps = 0;
    cache.entries.clear();
    cache.slots.clear();
}

} // namespace draw_impl
