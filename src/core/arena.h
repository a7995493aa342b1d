// Memory for records made by the hundred thousand and kept for the owner's lifetime: taken from
// large blocks, so a record costs no allocator call, no per-record header and, in a block of
// huge pages, no page-table miss of its own.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

// Memory for an array reached at random: from 2 MiB up it is whole huge pages, asked for as such.
void* huge_page_alloc(std::size_t size);
void huge_page_free(void* p);

// The allocator of a large container reached at random (an index's slot array).
template <class T> struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <class U> HugePageAllocator(const HugePageAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(huge_page_alloc(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { huge_page_free(p); }
    template <class U> bool operator==(const HugePageAllocator<U>&) const { return true; }
};

class RecordArena {
public:
    RecordArena() = default;
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;
    // Frees the blocks; the records in them must no longer be used.
    ~RecordArena();

    // size bytes aligned to alignment (a power of two, at most 64), not initialised. Never
    // returns null (running out of memory ends the program as every allocation does).
    void* take(std::size_t size, std::size_t alignment);

    // A value-initialised T in the arena. Its destructor never runs.
    template <class T> T* make() { return new (take(sizeof(T), alignof(T))) T{}; }

private:
    void add_block(std::size_t at_least);

    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t block_size_ = 0;
    std::vector<void*> blocks_;
};
