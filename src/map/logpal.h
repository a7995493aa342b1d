// The logical palette: a 256-entry colour table built from the palette, through which every
// window that paints palette colours (swatches, focus editor rows, protocol key) resolves a
// palette index. Entries 0-32 are the palette's slots, 33 white, 34 and above black.
#pragma once

#include <cstdint>

enum : int32_t { LOGPAL_ENTRIES = 256, LOGPAL_WHITE = 33, LOGPAL_BLACK = 34 };

// Builds the table from the program's palette, replacing the previous one. Called at start-up
// after the custom focus file was read and by the palette editor after every change.
// User-interface thread.
void logpal_create();
// The colour of palette index k as 0xRRGGBB; black before logpal_create, after logpal_free and
// for indexes outside 0..255. Painting with it stands for selecting and realising the palette:
// Qt paints in true colour, so no device state needs saving or restoring.
uint32_t logpal_rgb(int32_t index);
// Releases the table (at exit); later look-ups give black.
void logpal_free();
