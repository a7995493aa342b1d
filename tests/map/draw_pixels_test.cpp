// Pixel mixing: the portable and the SSE2 builds give the same pixels, exact at both ends.
#include "map/draw_pixels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// One mix per build of every operation, on copies of the same pixels.
template <class Paint, class Blend2, class BlendPair, class ReadPair, class WriteMixed, class Fill>
std::vector<uint32_t> run(std::vector<uint32_t> px, uint32_t colour, uint32_t a, uint32_t b,
                          Blend2 blend2, BlendPair blend_pair, ReadPair read_pair,
                          WriteMixed write_mixed, Fill fill) {
    const Paint paint(colour);
    // Pixels 0 and 5 take the coverages as (a, b), the adjacent pair at 2 takes them as (b, a).
    // With unequal coverages, a build that swaps its two lanes leaves different pixels from one
    // that does not.
    blend2(&px[0], &px[5], paint, a, b);
    blend_pair(&px[2], paint, b, a);
    const auto before = read_pair(&px[6], &px[9]);
    // Pixel 7 lies between the two pixels held in the pair. If a build stored neighbours along
    // with pixels 6 and 9, it would overwrite this colour, and the comparison of the whole vector
    // would show it.
    px[7] = colour; // a write between the read and the write, as thick lines do
    write_mixed(&px[6], &px[9], before, paint, a, b);
    fill(&px[10], 5, colour);
    return px;
}

std::vector<uint32_t> scalar_mix(const std::vector<uint32_t>& px, uint32_t colour, uint32_t a,
                                 uint32_t b) {
    using namespace draw_impl::scalar;
    return run<Paint>(
        px, colour, a, b, blend2, blend_pair, read_pair,
        [](uint32_t* p, uint32_t* q, PixelPair pair, const Paint& paint, uint32_t x, uint32_t y) {
            write_mixed(p, q, pair, paint, x, y);
        },
        fill_pixels);
}

} // namespace

TEST(draw_pixels, coverage_zero_keeps_the_pixel_and_full_coverage_gives_the_colour) {
    const std::vector<uint32_t> px(16, 0xFF123456u);
    const uint32_t colour = 0xFFABCDEFu;
    const std::vector<uint32_t> none = scalar_mix(px, colour, 0, 0);
    const std::vector<uint32_t> full = scalar_mix(px, colour, 256, 256);
    // Just the mixed pixels are listed: pixel 7 and the run from 10 take the colour whatever the
    // coverage is.
    for (int i : {0, 2, 3, 5, 6, 9}) {
        EXPECT_EQ(none[i], px[i]) << i;
        EXPECT_EQ(full[i], colour) << i;
    }
    uint32_t half = 0xFF000000u;
    draw_impl::blend(&half, 0xFFFFFFFFu, 128);
    // Halfway from 0 to 255 is 255 * 128 / 256 = 127.5, which is cut to 127, or 0x7F. The top byte
    // stays 0xFF.
    EXPECT_EQ(half, 0xFF7F7F7Fu);
    for (int i = 10; i < 15; ++i) {
        EXPECT_EQ(full[i], colour) << i;
    }
    EXPECT_EQ(full[15], px[15]); // the run stops after five pixels
}

#if defined(__SSE2__)
TEST(draw_pixels, the_sse2_build_mixes_exactly_like_the_portable_one) {
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> rgb(0, 0xFFFFFF);
    // Both bounds are inclusive, so the exact ends 0 and 256 are drawn as well as the values
    // between.
    std::uniform_int_distribution<uint32_t> coverage(0, 256);
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<uint32_t> px(16);
        for (uint32_t& p : px) {
            p = 0xFF000000u | rgb(random);
        }
        const uint32_t colour = 0xFF000000u | rgb(random);
        const uint32_t a = coverage(random), b = coverage(random);
        using namespace draw_impl::sse2;
        const std::vector<uint32_t> fast = run<Paint>(
            px, colour, a, b, blend2, blend_pair, read_pair,
            [](uint32_t* p, uint32_t* q, PixelPair pair, const Paint& paint, uint32_t x,
               uint32_t y) { write_mixed(p, q, pair, paint, x, y); },
            fill_pixels);
        // Equality covers all 16 pixels, including 1, 4, 8 and 15, which must come through
        // untouched.
        ASSERT_EQ(fast, scalar_mix(px, colour, a, b)) << "coverages " << a << ", " << b;
    }
}
#endif
