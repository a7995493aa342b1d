// Word-sized values written by one thread and read by others without a lock.
#pragma once

#include <atomic>

// A value with one writer: updates are plain load+store (no locked instruction), reads may be a
// cycle old but never torn. Readers in other threads stay race-free.
template <class T> class Relaxed {
public:
    constexpr Relaxed(T v = T{}) noexcept : v_(v) {}
    Relaxed(const Relaxed& o) noexcept : v_(o.get()) {}
    Relaxed& operator=(const Relaxed& o) noexcept {
        set(o.get());
        return *this;
    }
    Relaxed& operator=(T v) noexcept {
        set(v);
        return *this;
    }
    T get() const noexcept { return v_.load(std::memory_order_relaxed); }
    operator T() const noexcept { return get(); }
    void set(T v) noexcept { v_.store(v, std::memory_order_relaxed); }
    // Single-writer increment.
    void add(T d) noexcept { set(static_cast<T>(get() + d)); }
    void sub(T d) noexcept { set(static_cast<T>(get() - d)); }
    Relaxed& operator+=(T d) noexcept {
        add(d);
        return *this;
    }
    Relaxed& operator-=(T d) noexcept {
        sub(d);
        return *this;
    }

private:
    std::atomic<T> v_;
};
