// The 256-entry colour table built from the palette.
#include "map/logpal.h"

#include "map/palette.h"

#include <memory>

namespace {
std::unique_ptr<uint32_t[]> table;

// The two layouts hold red and blue at opposite ends: a palette colour has red in its low byte, a
// table entry has it in bits 16-23. So 0x0000FF, pure red in the palette, becomes 0xFF0000.
uint32_t rgb_of(uint32_t colour) {
    return static_cast<uint32_t>(palette_red(colour)) << 16 |
           static_cast<uint32_t>(palette_green(colour)) << 8 |
           static_cast<uint32_t>(palette_blue(colour));
}
} // namespace

void logpal_create() {
    if (table == nullptr) {
        table = std::make_unique<uint32_t[]>(LOGPAL_ENTRIES);
    }
    // A rebuild reuses the array, so clearing it first is what leaves the entries after
    // LOGPAL_WHITE black.
    for (int32_t k = 0; k < LOGPAL_ENTRIES; ++k) {
        table[k] = 0;
    }
    for (int32_t k = 0; k < PALETTE_SLOTS; ++k) {
        table[k] = rgb_of(palette.colours[k]);
    }
    table[LOGPAL_WHITE] = 0xFFFFFF;
}

uint32_t logpal_rgb(int32_t index) {
    if (table == nullptr || index < 0 || index >= LOGPAL_ENTRIES) {
        return 0;
    }
    return table[index];
}

void logpal_free() {
    table.reset();
}
