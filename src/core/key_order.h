// Ascending distinct 64-bit keys with a value each, for finding the place of a new key among
// hundreds of thousands: sorted blocks of at most 128 keys under a sorted array of their first
// keys, so a search reads two short contiguous arrays instead of chasing tree nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class KeyOrder {
public:
    // The value of the largest key below key, or null when there is none.
    void* before(uint64_t key) const;
    // Adds a key that is not yet present.
    void insert(uint64_t key, void* value) {
        insert_with(key, [value](void*) { return value; });
    }
    // Adds a key that is not yet present with the value make(value of the largest key below
    // it, or null), searching for its place once.
    template <class F> void insert_with(uint64_t key, F&& make) {
        const Place at = locate(key);
        place(at, key, make(value_before(at)));
    }
    std::size_t size() const { return count_; }

private:
    static constexpr uint32_t kBlock = 128;
    struct Block {
        uint32_t count = 0;
        uint64_t keys[kBlock];
        void* values[kBlock];
    };
    // Where a key goes: the block and the index in it.
    struct Place {
        std::size_t block;
        uint32_t index;
    };
    // Index of the last block whose first key is below key, or -1.
    std::ptrdiff_t block_below(uint64_t key) const;
    Place locate(uint64_t key) const;
    void* value_before(Place at) const;
    void place(Place at, uint64_t key, void* value);

    std::vector<uint64_t> firsts_; // first key of each block, ascending
    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t count_ = 0;
};
