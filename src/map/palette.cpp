// Reading, writing and registering the 33-colour palette of the custom focus file.
#include "map/palette.h"

#include "map/display.h"

#include <algorithm>

Palette palette{};

// Components outside 0..255 are clamped so that none spills into its neighbour's byte: (300, -5,
// 16) gives 0x1000FF.
uint32_t palette_colour(int32_t red, int32_t green, int32_t blue) {
    auto cut = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return cut(red) | cut(green) << 8 | cut(blue) << 16;
}

int32_t palette_red(uint32_t colour) {
    return static_cast<int32_t>(colour & 0xFF);
}
int32_t palette_green(uint32_t colour) {
    return static_cast<int32_t>(colour >> 8 & 0xFF);
}
int32_t palette_blue(uint32_t colour) {
    return static_cast<int32_t>(colour >> 16 & 0xFF);
}

void palette_register(const Palette* p, int32_t slot) {
    if (slot < 0 || slot >= PALETTE_SLOTS) {
        return;
    }
    const uint32_t c = p->colours[slot];
    draw::mapcolor(slot + PALETTE_FIRST_INDEX, palette_red(c), palette_green(c), palette_blue(c));
}

namespace {
// Assembling the value by shifts fixes the file's order as low byte first on every host: bytes 01
// 02 00 00 give 513. On a short read the value is left untouched.
bool read_u32(FILE* file, uint32_t* value) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, file) != 4) {
        return false;
    }
    *value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}

bool write_u32(FILE* file, uint32_t value) {
    const unsigned char b[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return std::fwrite(b, 1, 4, file) == 4;
}
} // namespace

// Returns -1 for a null file, 0 when the count can't be read or is too large, and otherwise the
// number of colours read, which is below the file's count when the data ends early.
int32_t palette_read(FILE* file, Palette* p) {
    if (file == nullptr) {
        return -1;
    }
    uint32_t count = 0;
    if (!read_u32(file, &count)) {
        return 0;
    }
    // Unsigned, so a negative count on file is refused like any other count beyond the palette.
    if (count > static_cast<uint32_t>(PALETTE_SLOTS)) {
        std::printf("palette_read: Header greater than %d\n", static_cast<int>(PALETTE_SLOTS));
        return 0;
    }
    int32_t read = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t colour = 0;
        if (!read_u32(file, &colour)) {
            break;
        }
        p->colours[i] = colour & 0xFFFFFF;
        ++read;
    }
    // Runs to count, not read: if the file announces 5 colours but holds 3, slots 3 and 4 are
    // registered with the colours p already had.
    for (uint32_t i = 0; i < count; ++i) {
        palette_register(p, static_cast<int32_t>(i));
    }
    return read;
}

// The result leaves out the count at the head of the file, so a full write gives PALETTE_SLOTS and
// anything less means a write failed or the file was null.
int32_t palette_write(FILE* file, const Palette* p) {
    if (file == nullptr || !write_u32(file, PALETTE_SLOTS)) {
        return 0;
    }
    int32_t written = 0;
    for (int32_t i = 0; i < PALETTE_SLOTS; ++i) {
        if (!write_u32(file, p->colours[i] & 0xFFFFFF)) {
            break;
        }
        ++written;
    }
    return written;
}
