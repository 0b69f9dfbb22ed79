#pragma once
// Two independent pieces of one long memory-bound job (the two channels of a
// long sample, the two halves of a file) run at once: on this thread and on
// a second one started for them.
//
// Neither piece may throw, and the second must not take heap memory: a
// thread's first allocation gives it a heap of its own, which the program
// keeps when the thread ends. Take what both need on the calling thread
// first.
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace qv {

// Starts a thread for run_both; a stand-in may take its place to act out a
// thread that cannot be started.
struct StartThread {
    template <class Fn>
    std::thread operator()(Fn&& fn) const { return std::thread(std::forward<Fn>(fn)); }
};

// Runs `first` here and `second` on a thread of its own, and returns when
// both have ended. One after the other on this thread when `worthIt` is
// false, when the machine has a single core or when no thread can be
// started: the system may refuse one, and its bookkeeping may find no
// memory.
template <class First, class Second, class Start = StartThread>
void run_both(bool worthIt, First&& first, Second&& second, Start start = {}) noexcept
{
    std::thread other;
    if (worthIt && std::thread::hardware_concurrency() > 1) {
        try {
            other = start([&second] { second(); });
        } catch (const std::system_error&) {
            // No thread to be had: both here.
        } catch (const std::bad_alloc&) {
            // No memory to start one: both here.
        }
    }
    first();
    if (other.joinable())
        other.join();
    else
        second();
}

} // namespace qv
