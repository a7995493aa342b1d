// Open-addressing index from a two-word key to a record, for the per-frame look-ups of nodes and
// links. It sits beside the model's hash tables (which keep the visit order) and only speeds up
// finding: every record in it is also in its table.
#pragma once

#include "core/arena.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class AddrIndex {
public:
    AddrIndex() : slots_(kInitial) {}

    void* find(uint64_t a, uint64_t b) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = mix(a, b) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.value == nullptr) {
                return nullptr;
            }
            if (s.a == a && s.b == b) {
                return s.value;
            }
        }
    }

    // Starts loading the slot where a look-up of the key begins, so that several independent
    // look-ups wait on memory together.
    void prefetch(uint64_t a, uint64_t b) const {
        __builtin_prefetch(&slots_[mix(a, b) & (slots_.size() - 1)]);
    }

    // Adds a key that is not yet present.
    void insert(uint64_t a, uint64_t b, void* value) {
        if ((count_ + 1) * 2 > slots_.size()) {
            grow();
        }
        place(a, b, value);
        ++count_;
    }

    std::size_t size() const { return count_; }

    // The 48-bit value of a 6-byte address.
    static uint64_t key6(const uint8_t* p) {
        return (uint64_t{p[0]} << 40) | (uint64_t{p[1]} << 32) | (uint64_t{p[2]} << 24) |
               (uint64_t{p[3]} << 16) | (uint64_t{p[4]} << 8) | uint64_t{p[5]};
    }

private:
    struct Slot {
        uint64_t a = 0;
        uint64_t b = 0;
        void* value = nullptr;
    };
    static constexpr std::size_t kInitial = 64;

    static std::size_t mix(uint64_t a, uint64_t b) {
        uint64_t h =
            a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    void place(uint64_t a, uint64_t b, void* value) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = mix(a, b) & mask;
        while (slots_[i].value != nullptr) {
            i = (i + 1) & mask;
        }
        slots_[i] = Slot{a, b, value};
    }
    void grow() {
        std::vector<Slot, HugePageAllocator<Slot>> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, Slot{});
        for (const Slot& s : old) {
            if (s.value != nullptr) {
                place(s.a, s.b, s.value);
            }
        }
    }

    std::vector<Slot, HugePageAllocator<Slot>> slots_;
    std::size_t count_ = 0;
};
