// Sorted blocks of keys: a full block splits in two halves.
#include "core/key_order.h"

#include <algorithm>
#include <cstring>

std::ptrdiff_t KeyOrder::block_below(uint64_t key) const {
    return (std::lower_bound(firsts_.begin(), firsts_.end(), key) - firsts_.begin()) - 1;
}

void* KeyOrder::before(uint64_t key) const {
    const std::ptrdiff_t b = block_below(key);
    if (b < 0) {
        return nullptr;
    }
    const Block& block = *blocks_[b];
    const uint64_t* end = block.keys + block.count;
    const std::ptrdiff_t i = std::lower_bound(block.keys, end, key) - block.keys;
    return block.values[i - 1]; // i >= 1: the block's first key is below key
}

KeyOrder::Place KeyOrder::locate(uint64_t key) const {
    if (blocks_.empty()) {
        return {0, 0};
    }
    const auto b = static_cast<std::size_t>(std::max<std::ptrdiff_t>(block_below(key), 0));
    const Block& block = *blocks_[b];
    return {b, static_cast<uint32_t>(std::lower_bound(block.keys, block.keys + block.count, key) -
                                     block.keys)};
}

void* KeyOrder::value_before(Place at) const {
    if (at.index > 0) {
        return blocks_[at.block]->values[at.index - 1];
    }
    return nullptr; // index 0 is only ever the place of a key below every key
}

void KeyOrder::place(Place at, uint64_t key, void* value) {
    ++count_;
    if (blocks_.empty()) {
        blocks_.push_back(std::make_unique<Block>());
        firsts_.push_back(key);
    }
    std::size_t b = at.block;
    uint32_t i = at.index;
    if (blocks_[b]->count == kBlock) {
        // Move the upper half into a new block after this one.
        auto upper = std::make_unique<Block>();
        Block& full = *blocks_[b];
        const uint32_t half = kBlock / 2;
        upper->count = kBlock - half;
        std::memcpy(upper->keys, full.keys + half, upper->count * sizeof(uint64_t));
        std::memcpy(upper->values, full.values + half, upper->count * sizeof(void*));
        full.count = half;
        firsts_.insert(firsts_.begin() + static_cast<std::ptrdiff_t>(b) + 1, upper->keys[0]);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
        if (i > half) {
            ++b;
            i -= half;
        }
    }
    Block& block = *blocks_[b];
    std::memmove(block.keys + i + 1, block.keys + i, (block.count - i) * sizeof(uint64_t));
    std::memmove(block.values + i + 1, block.values + i, (block.count - i) * sizeof(void*));
    block.keys[i] = key;
    block.values[i] = value;
    block.count++;
    if (i == 0) {
        firsts_[b] = key;
    }
}
