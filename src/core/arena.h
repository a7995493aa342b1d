// Memory for records made by the hundred thousand and kept for the owner's lifetime: taken from
// large blocks, so a record costs no allocator call, no per-record header and, in a block of
// huge pages, no page-table miss of its own.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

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
