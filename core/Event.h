#pragma once

// Timed waits of one thread for another thread's answer.
//
//  qv::event<T>      blocking event for ordinary threads (mutex + condition).
//  qv::atomic_cv<T>  lock-free hand-over value for waits that involve the audio
//                    thread, which must never lock: the waiter polls.
//  qv::busy_wait_for the polling loop behind atomic_cv.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <utility>

namespace qv {

// Tests `pred` 32 times in a row, then alternates test, sched_yield and a clock
// check until `limit` (measured from the call) has passed. No allocation, no
// lock, no system call but the yield and the clock.
template <class Pred>
bool busy_wait_for(std::chrono::milliseconds limit, Pred&& pred)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 32; ++i) {
        if (pred())
            return true;
    }
    const auto deadline = start + limit;
    for (;;) {
        if (pred())
            return true;
        sched_yield();
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

template <class T>
class event
{
public:
    // Stores the payload, raises the event and wakes one waiter.
    void set(T v)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            value_ = std::move(v);
            signalled_ = true;
        }
        cv_.notify_one();
    }

    // Clears the event, so that an earlier set no longer counts.
    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = false;
    }

    // True when the event is raised within `limit` (it is then cleared); a set
    // made before the call counts. False on time-out.
    bool wait_for(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        if (!cv_.wait_until(lock, deadline, [this] { return signalled_; }))
            return false;
        signalled_ = false;
        return true;
    }

    // The payload of the last set.
    T value() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

private:
    std::condition_variable cv_;
    mutable std::mutex mutex_;
    T value_{};
    bool signalled_ = false;
};

template <class T>
class atomic_cv
{
public:
    atomic_cv() noexcept = default;
    explicit atomic_cv(T initial) noexcept : value(initial) {}

    // True as soon as `value` equals `awaited`, false once `limit` has passed.
    bool wait_for(std::chrono::milliseconds limit, T awaited) const
    {
        return busy_wait_for(limit, [this, awaited] { return value.load(std::memory_order_acquire) == awaited; });
    }

    std::atomic<T> value{};
};

} // namespace qv
