// The palette of the map's protocol colours: 33 slots, slot k drawn as colour index k + 8.
#pragma once

#include <cstdint>
#include <cstdio>

enum : int32_t {
    PALETTE_SLOTS = 33,
    PALETTE_OTHER = 32,      // links no focus entry accounts for, and the key's "Other" row
    PALETTE_FIRST_INDEX = 8, // drawing-layer colour index of slot 0
};

// Each colour holds red in bits 0-7, green in 8-15, blue in 16-23 and zero above. Every slot is
// black until a custom focus file is read. Changed only in the user-interface thread.
struct Palette {
    uint32_t colours[PALETTE_SLOTS];
};

// The program's palette.
extern Palette palette;

// A palette colour from its components (each cut to 0..255), and its components back.
uint32_t palette_colour(int32_t red, int32_t green, int32_t blue);
int32_t palette_red(uint32_t colour);
int32_t palette_green(uint32_t colour);
int32_t palette_blue(uint32_t colour);

// Registers slot with the drawing layer (colour index slot + 8); other slots are ignored.
void palette_register(const Palette* p, int32_t slot);

// Reads the palette section at the file's position: a 4-byte little-endian count, then that
// many colours (red, green, blue, 0). Returns 0 when the count cannot be read, and also when
// it is 34 or more (with "palette_read: Header greater than 33" on standard output; the file
// stays just after the count). Otherwise fills slots 0 onward with the colours read (a short
// file stops early, the other slots keep their values), registers slots 0 to count - 1 with
// the drawing layer and returns the number of colours read. -1 when file is null.
int32_t palette_read(FILE* file, Palette* p);
// Writes the count 33 and the 33 colours. 0 when writing the count fails, otherwise the
// number of colours written.
int32_t palette_write(FILE* file, const Palette* p);
