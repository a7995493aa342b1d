// Text of the drawing layer: glyph strokes drawn as one-pixel lines, with the steps of texts
// that stay in place kept from one drawing to the next.
#pragma once

#include "map/draw_geometry.h"

#include <cstddef>

namespace draw_impl {

// A one-pixel line between two pixel positions at least INSIDE_MARGIN from every edge of the
// drawing area: Wu's method with no clipping, for the many short strokes of text.
constexpr double INSIDE_MARGIN = 3;

// Draws text through to_pixels (glyph units to pixels). inside: every stroke lies at least
// INSIDE_MARGIN within the area, so strokes skip their checks and the text's steps are kept.
// shown, when given, holds a flag per character of text: characters flagged 0 are left out
// (their pen advance still counts).
void text_draw(const Raster& r, const Affine& to_pixels, const char* text, bool inside,
               const uint8_t* shown = nullptr);
// The same for a text inside with its key (text_key) worked out before.
void text_draw(const Raster& r, const Affine& to_pixels, const char* text, bool inside,
               const uint8_t* shown, uint64_t key);

// The key under which the steps of a text inside the area are kept.
uint64_t text_key(const Raster& r, const Affine& to_pixels, const char* text);
// Starts loading what drawing the text of that key will read, in four stages a few texts apart
// (0, 1, 2, 3: each stage reads what the one before loaded; the last, the steps of the
// characters that shown flags, one per character of the text's length). Changes nothing; can't
// fail.
void text_prefetch(uint64_t key, int stage, const uint8_t* shown = nullptr, size_t length = 0);

// Whether the kept steps are more than a core's caches hold, so that reading the shown ones
// ahead (text_prefetch stage 3) pays.
bool text_steps_far();

// Starts a new drawing: texts not drawn since the drawing before last are let go.
void text_cache_next_drawing();
// Lets go of every kept text (the font changed).
void text_cache_clear();

} // namespace draw_impl
