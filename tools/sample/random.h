// Deterministic random numbers of the sample writer (splitmix64 seeding a xoshiro256**
// generator).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sample {

inline uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct Random {
    uint64_t s[4];
    explicit Random(uint64_t seed) {
        for (auto& v : s) {
            v = splitmix64(seed);
        }
    }
    uint64_t next() {
        const uint64_t result = rotl(s[1] * 5, 7) * 9;
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
    // Uniform in [0, n).
    uint32_t below(uint32_t n) {
        return n == 0 ? 0 : static_cast<uint32_t>(((next() >> 32) * n) >> 32);
    }
    // Uniform in [lo, hi].
    uint32_t range(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    // Geometric-like count with the given mean, at least 1, capped.
    uint32_t heavy(double mean, uint32_t cap) {
        const double u = 1.0 - unit();
        const double v = -std::log(u) * mean;
        return std::clamp<uint32_t>(static_cast<uint32_t>(v) + 1, 1, cap);
    }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
};

} // namespace sample
