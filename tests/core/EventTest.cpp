// qv::event, qv::atomic_cv and qv::busy_wait_for.
#include "core/Event.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts the yields of the calling thread while asked to; forwards to the
// kernel either way.
namespace {
// Kept per thread, so yields made by other threads do not disturb the count.
thread_local bool countYields = false;
thread_local int yieldCount = 0;
} // namespace

// A definition in the test program is found before the C library's, so yields made through the
// library call land here. The direct system call avoids calling this function again.
extern "C" int sched_yield() noexcept
{
    if (countYields)
        ++yieldCount;
    return static_cast<int>(syscall(SYS_sched_yield));
}

TEST(BusyWaitFor, NeverTruePredicateWithZeroLimitTests33TimesAndYieldsOnce)
{
    int tests = 0;
    yieldCount = 0;
    countYields = true;
    // Counting is switched on just around the call, so yields made elsewhere in the test stay out.
    const bool r = qv::busy_wait_for(0ms, [&] { ++tests; return false; });
    countYields = false;
    EXPECT_FALSE(r);
    EXPECT_EQ(tests, 33);
    EXPECT_EQ(yieldCount, 1);
}

TEST(BusyWaitFor, TruePredicateIsTestedOnceWithoutYielding)
{
    int tests = 0;
    yieldCount = 0;
    countYields = true;
    const bool r = qv::busy_wait_for(1000ms, [&] { ++tests; return true; });
    countYields = false;
    EXPECT_TRUE(r);
    EXPECT_EQ(tests, 1);
    EXPECT_EQ(yieldCount, 0);
}

TEST(BusyWaitFor, ReturnsWhenAnotherThreadAnswers)
{
    std::atomic<bool> answer{false};
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        answer = true;
    });
    EXPECT_TRUE(qv::busy_wait_for(5000ms, [&] { return answer.load(); }));
    // The thread uses answer by reference and must end before that variable does.
    t.join();
}

TEST(Event, SetBeforeWaitCountsOnceThenTimesOut)
{
    qv::event<bool> ev;
    ev.set(true);
    const auto t0 = Clock::now();
    // The signal was set before anyone waited and must be kept for this wait, which also uses it
    // up.
    EXPECT_TRUE(ev.wait_for(100ms));
    EXPECT_TRUE(ev.value());
    const auto t1 = Clock::now();
    EXPECT_FALSE(ev.wait_for(100ms));
    // Measured from t1, so the wait that succeeded at once does not count towards the 100 ms.
    EXPECT_GE(Clock::now() - t1, 100ms);
    (void)t0;
}

TEST(Event, ResetBetweenSetAndWaitTimesOut)
{
    qv::event<bool> ev;
    ev.set(true);
    ev.reset();
    EXPECT_FALSE(ev.wait_for(50ms));
}

TEST(Event, WakesAWaiterOnAnotherThread)
{
    qv::event<int> ev;
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        ev.set(42);
    });
    EXPECT_TRUE(ev.wait_for(5000ms));
    // The value given to set must be readable as soon as the wait returns.
    EXPECT_EQ(ev.value(), 42);
    t.join();
}

TEST(AtomicCv, AwaitedValueThatNeverComesTimesOut)
{
    qv::atomic_cv<bool> flag(true);
    const auto t0 = Clock::now();
    // The flag starts as true and nobody changes it, so waiting for false has to run the full
    // time.
    EXPECT_FALSE(flag.wait_for(50ms, false));
    EXPECT_GE(Clock::now() - t0, 50ms);
}

TEST(AtomicCv, AcknowledgementFromAnotherThreadEndsTheWait)
{
    qv::atomic_cv<bool> stop;
    // Raised before the thread starts; otherwise the flag could already be false and the wait
    // would end without any answer.
    stop.value.exchange(true);
    std::thread audio([&] {
        while (!stop.value.load(std::memory_order_acquire)) {
        }
        std::this_thread::sleep_for(10ms);
        // A plain store with no notification, so wait_for has to notice the change by itself.
        stop.value.store(false, std::memory_order_release);
    });
    EXPECT_TRUE(stop.wait_for(5000ms, false));
    audio.join();
}
