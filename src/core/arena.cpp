// Record memory in blocks that double from 64 KiB to 4 MiB; blocks of 2 MiB and more sit on
// huge-page boundaries and ask for huge pages.
#include "core/arena.h"

#include "core/hutil.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {
constexpr std::size_t FIRST_BLOCK = 64 << 10;
constexpr std::size_t LAST_BLOCK = 4 << 20;
constexpr std::size_t HUGE_PAGE = 2 << 20;
} // namespace

RecordArena::~RecordArena() {
    for (void* b : blocks_) {
        huge_page_free(b);
    }
}

void* huge_page_alloc(std::size_t size) {
    const bool huge = size >= HUGE_PAGE;
    if (huge) {
        size = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    }
    void* block = std::aligned_alloc(huge ? HUGE_PAGE : 64, (size + 63) & ~std::size_t{63});
    if (block == nullptr) {
        hutil_out_of_memory();
    }
    if (huge) {
        // Reached at random: one TLB entry then covers 2 MiB of it. Advice only; without huge
        // pages the memory works the same.
        madvise(block, size, MADV_HUGEPAGE);
    }
    return block;
}

void huge_page_free(void* p) {
    std::free(p);
}

void RecordArena::add_block(std::size_t at_least) {
    std::size_t size = block_size_ == 0 ? FIRST_BLOCK : block_size_ * 2;
    if (size > LAST_BLOCK) {
        size = LAST_BLOCK;
    }
    block_size_ = size;
    while (size < at_least) {
        size *= 2;
    }
    void* block = huge_page_alloc(size);
    blocks_.push_back(block);
    next_ = static_cast<char*>(block);
    end_ = next_ + size;
}

void* RecordArena::take(std::size_t size, std::size_t alignment) {
    auto at = [&] {
        const auto p = reinterpret_cast<std::uintptr_t>(next_);
        return reinterpret_cast<char*>((p + alignment - 1) & ~(alignment - 1));
    };
    char* p = next_ == nullptr ? nullptr : at();
    if (p == nullptr || size > static_cast<std::size_t>(end_ - p)) {
        add_block(size + alignment);
        p = at();
    }
    next_ = p + size;
    return p;
}
