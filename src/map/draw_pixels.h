// Pixel mixing of the drawing layer: a colour mixed into pixels by a coverage of 256, and runs
// of pixels set. Two builds of the same arithmetic: the portable one, always compiled (and
// tested against the other), and SSE2, used where the processor has it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace draw_impl {

// Mixes colour into the pixel with coverage a of 256: exact at both ends (0 keeps the pixel, 256
// gives the colour), with no branch, because coverages along a line change at random.
inline void blend(uint32_t* p, uint32_t colour, uint32_t a) {
    const uint32_t d = *p;
    const uint32_t rb = ((d & 0xFF00FF) * (256 - a) + (colour & 0xFF00FF) * a) >> 8 & 0xFF00FF;
    const uint32_t g = ((d & 0x00FF00) * (256 - a) + (colour & 0x00FF00) * a) >> 8 & 0x00FF00;
    *p = 0xFF000000u | rb | g;
}

namespace scalar {

struct Paint {
    uint32_t colour;
    explicit Paint(uint32_t c) : colour(c) {}
};

inline void blend2(uint32_t* p, uint32_t* q, const Paint& paint, uint32_t a, uint32_t b) {
    draw_impl::blend(p, paint.colour, a);
    draw_impl::blend(q, paint.colour, b);
}

inline void blend_pair(uint32_t* p, const Paint& paint, uint32_t a, uint32_t b) {
    blend2(p, p + 1, paint, a, b);
}

struct PixelPair {
    uint32_t p, q;
};
inline PixelPair read_pair(const uint32_t* p, const uint32_t* q) {
    return PixelPair{*p, *q};
}
inline void write_mixed(uint32_t* p, uint32_t* q, PixelPair before, const Paint& paint, uint32_t a,
                        uint32_t b) {
    *p = before.p;
    *q = before.q;
    blend2(p, q, paint, a, b);
}

inline void fill_pixels(uint32_t* p, ptrdiff_t n, uint32_t colour) {
    for (; n > 0; --n) {
        *p++ = colour;
    }
}

} // namespace scalar

#if defined(__SSE2__)
namespace sse2 {

// Mixes colour into two pixels at once, with coverages a and b of 256: the same arithmetic as
// blend, four channels of two pixels side by side in 16-bit lanes.
struct Paint {
    __m128i lanes; // the colour's channels, twice
    explicit Paint(uint32_t colour)
        : lanes(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(colour)),
                                  _mm_setzero_si128())) {}
};

// Each coverage 0..256 in four 16-bit lanes, so that a pixel's weights are one load. Pixels keep
// alpha 255 throughout: every write gives it, and a mix of two 255s is 255 again.
struct CoverageLanes {
    alignas(16) uint16_t lanes[257][4];
    constexpr CoverageLanes() : lanes{} {
        for (uint16_t a = 0; a <= 256; ++a) {
            lanes[a][0] = lanes[a][1] = lanes[a][2] = lanes[a][3] = a;
        }
    }
};
constexpr CoverageLanes COVERAGE_LANES;

inline __m128i weights(uint32_t a, uint32_t b) {
    return _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(COVERAGE_LANES.lanes[a])),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(COVERAGE_LANES.lanes[b])));
}

// Two pixels unpacked to 16-bit lanes, mixed with the paint by a (first) and b (second).
inline __m128i mix(__m128i pixels, const Paint& paint, uint32_t a, uint32_t b) {
    const __m128i d = _mm_unpacklo_epi8(pixels, _mm_setzero_si128());
    const __m128i w = weights(a, b);
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), w);
    const __m128i mixed = _mm_add_epi16(_mm_mullo_epi16(d, keep), _mm_mullo_epi16(paint.lanes, w));
    return _mm_packus_epi16(_mm_srli_epi16(mixed, 8), _mm_setzero_si128());
}

// A mix in two halves, for when other writes fall between the read and the write.
struct PixelPair {
    __m128i pixels;
};
inline PixelPair read_pair(const uint32_t* p, const uint32_t* q) {
    return PixelPair{_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(*p)),
                                        _mm_cvtsi32_si128(static_cast<int32_t>(*q)))};
}
inline void write_mixed(uint32_t* p, uint32_t* q, PixelPair before, const Paint& paint, uint32_t a,
                        uint32_t b) {
    const __m128i mixed = mix(before.pixels, paint, a, b);
    *p = static_cast<uint32_t>(_mm_cvtsi128_si32(mixed));
    *q = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(mixed, 32)));
}

inline void blend2(uint32_t* p, uint32_t* q, const Paint& paint, uint32_t a, uint32_t b) {
    write_mixed(p, q, read_pair(p, q), paint, a, b);
}

// The same for p[0] and p[1], read and written together.
inline void blend_pair(uint32_t* p, const Paint& paint, uint32_t a, uint32_t b) {
    const __m128i mixed = mix(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), paint, a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), mixed);
}

inline void fill_pixels(uint32_t* p, ptrdiff_t n, uint32_t colour) {
    const __m128i four = _mm_set1_epi32(static_cast<int32_t>(colour));
    for (; n >= 4; n -= 4, p += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
    }
    scalar::fill_pixels(p, n, colour);
}

} // namespace sse2
#endif

// The build the drawing uses.
#if defined(__SSE2__) && !defined(TRIVALON_SCALAR_PIXELS)
namespace pixels = sse2;
#else
namespace pixels = scalar;
#endif
using pixels::blend2;
using pixels::blend_pair;
using pixels::fill_pixels;
using pixels::Paint;
using pixels::PixelPair;
using pixels::read_pair;
using pixels::write_mixed;

// Floor and ceiling of pixel positions without a library call; positions far off the map (a
// deep zoom) are held to a range that still converts.
constexpr double FAR_PIXELS = 1e9;
inline int32_t floor_int(double v) {
    v = std::clamp(v, -FAR_PIXELS, FAR_PIXELS);
    const auto t = static_cast<int32_t>(v);
    return t - (v < static_cast<double>(t) ? 1 : 0);
}
inline int32_t ceil_int(double v) {
    v = std::clamp(v, -FAR_PIXELS, FAR_PIXELS);
    const auto t = static_cast<int32_t>(v);
    return t + (v > static_cast<double>(t) ? 1 : 0);
}

} // namespace draw_impl
