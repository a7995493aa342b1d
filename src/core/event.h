// Manual- or auto-reset event over a condition variable, for waking worker threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class Event {
public:
    explicit Event(bool manual_reset, bool signalled = false)
        : manual_(manual_reset), signalled_(signalled) {}
    void set() {
        {
            std::lock_guard<std::mutex> g(m_);
            signalled_ = true;
        }
        if (manual_) {
            cv_.notify_all();
        } else {
            cv_.notify_one();
        }
    }
    void reset() {
        std::lock_guard<std::mutex> g(m_);
        signalled_ = false;
    }
    // Waits until signalled; an auto-reset event is reset by the wait that sees it.
    void wait() {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return signalled_; });
        if (!manual_) {
            signalled_ = false;
        }
    }
    // Waits at most ms milliseconds (0: test without waiting); true when signalled.
    bool wait_for(long ms) {
        std::unique_lock<std::mutex> l(m_);
        if (ms <= 0 || signalled_) { // a test without waiting makes no system call
            const bool was = signalled_;
            if (was && !manual_) {
                signalled_ = false;
            }
            return was;
        }
        if (!cv_.wait_for(l, std::chrono::milliseconds(ms), [this] { return signalled_; })) {
            return false;
        }
        if (!manual_) {
            signalled_ = false;
        }
        return true;
    }

    // Waits at most the given time; true when signalled.
    bool wait_for(std::chrono::microseconds timeout) {
        std::unique_lock<std::mutex> l(m_);
        if (!cv_.wait_for(l, timeout, [this] { return signalled_; })) {
            return false;
        }
        if (!manual_) {
            signalled_ = false;
        }
        return true;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool manual_;
    bool signalled_;
};
