// Timer, SingleShotTimer and CoreApp::shot, with the headless GUI driver.
#include "core/CoreApp.h"
#include "core/HeadlessGuiDriver.h"
#include "core/Timer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class TimerTest : public ::testing::Test
{
protected:
    // Runs off tasks that an earlier test left in the queue, so that their callbacks can't count
    // in this one; TearDown does the same for the next.
    void SetUp() override { CoreApp::runPendingTasks(); }
    void TearDown() override { CoreApp::runPendingTasks(); }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so both drains
    // happen with the driver in place.
    HeadlessGuiDriver driver;
};

// Tick times of a repeating timer, recorded on the timer thread.
struct TickLog
{
    std::mutex mutex;
    std::vector<Clock::time_point> ticks;

    void add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ticks.push_back(Clock::now());
    }
    // Returns a copy made under the lock, so the caller can walk it while the timer thread goes on
    // adding ticks.
    std::vector<Clock::time_point> get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ticks;
    }
};

// The cast cuts off fractions: 99.9 ms reads as 99. That is why the lower bounds in the tests sit
// one below the nominal delay.
std::chrono::milliseconds since(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
}

} // namespace

TEST_F(TimerTest, RepeatingTimerTicksEveryPeriodOffTheGuiThread)
{
    TickLog log;
    std::atomic<bool> onGui{false};
    // Declared after log and onGui, so it is destroyed first and its callback can't reach dead
    // objects.
    Timer timer;
    timer.callback = [&] {
        if (CoreApp::isGuiThread())
            onGui = true;
        log.add();
    };
    EXPECT_FALSE(timer.isRunning());
    // Read before start(), so the measured time covers the whole first period and can't come out
    // too short.
    const auto start = Clock::now();
    timer.start(100ms);
    EXPECT_TRUE(timer.isRunning());
    driver.runFor(1050ms);
    const auto ticks = log.get();
    ASSERT_FALSE(ticks.empty());
    const auto first = since(start, ticks.front());
    // Never early; how late depends on the machine's load, so only a loose bound.
    EXPECT_GE(first.count(), 99);
    EXPECT_LE(first.count(), 1050);
    // Ticks may still arrive between the end of runFor and the copy, so only those inside the 1050
    // ms are counted.
    const auto within = std::count_if(ticks.begin(), ticks.end(),
        [&](Clock::time_point t) { return t - start <= 1050ms; });
    // It repeats: ten periods fit, and even a loaded machine gives several.
    // Missed ticks merge, so there are never more ticks than periods, and
    // the k-th tick never comes before the end of the k-th period.
    EXPECT_GE(within, 3);
    EXPECT_LE(within, 11);
    // Tick 0 may come from 99 ms on, tick 1 from 199 ms, and so on. A late tick must not pull the
    // following ones ahead of their periods.
    for (size_t k = 0; k < ticks.size(); ++k)
        EXPECT_GE(since(start, ticks[k]).count(), 100 * static_cast<long>(k + 1) - 1) << "tick " << k;
    EXPECT_FALSE(onGui.load());

    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    // Counted after stop() has returned; the sleep of three periods would then reveal a tick that
    // still comes.
    const auto stopped = log.get().size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(log.get().size(), stopped);
}

TEST_F(TimerTest, StartOnARunningTimerRestartsThePeriod)
{
    TickLog log;
    Timer timer;
    timer.callback = [&] { log.add(); };
    timer.start(100ms);
    std::this_thread::sleep_for(60ms);
    // The restart is framed by two readings. This earlier one is the base for the lower bound, so
    // the time that start() takes can't make the test fail; the later one sorts out ticks of the
    // first run.
    const auto restart = Clock::now();
    timer.start(100ms);
    const auto restarted = Clock::now();
    std::this_thread::sleep_for(250ms);
    timer.stop();
    // The old period would have ticked about 40 ms after the restart.
    std::vector<Clock::time_point> after;
    for (const auto& t : log.get())
        if (t > restarted)
            after.push_back(t);
    ASSERT_FALSE(after.empty());
    EXPECT_GE(since(restart, after.front()).count(), 99);
}

TEST_F(TimerTest, AllRepeatingCallbacksShareOneThread)
{
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    Timer a, b;
    // Locks although a single thread is expected: were there two, the unguarded vector would be
    // corrupted before the comparison could report it.
    auto record = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
    };
    a.callback = record;
    b.callback = record;
    a.start(5ms);
    b.start(7ms);
    std::this_thread::sleep_for(100ms);
    a.stop();
    b.stop();
    // Taken only after both stops. A callback blocked on this mutex could otherwise keep stop()
    // waiting for it.
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_GT(threads.size(), 2u);
    for (const auto& id : threads)
        EXPECT_EQ(id, threads.front());
}

TEST_F(TimerTest, StopInsideItsOwnCallbackReturnsWithoutDeadlock)
{
    Timer timer;
    std::atomic<bool> stopped{false};
    std::atomic<long long> stopMs{-1};
    timer.callback = [&] {
        const auto t0 = Clock::now();
        // Runs on the timer thread, inside the very callback that stop() would wait for from
        // outside, so waiting here would be waiting for itself.
        timer.stop();
        stopMs = since(t0, Clock::now()).count();
        stopped = true;
    };
    timer.start(10ms);
    EXPECT_TRUE(driver.runUntil([&] { return stopped.load(); }, 2000ms));
    // The clock is read right around stop(), so the delay before the first tick does not count
    // against this limit.
    EXPECT_LT(stopMs.load(), 500);
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(TimerTest, DestroyingATimerWaitsForItsRunningCallback)
{
    std::atomic<bool> entered{false}, finished{false};
    auto timer = std::make_unique<Timer>();
    timer->callback = [&] {
        // Only the first tick takes the long way; later ones return at once, so there is a single
        // slow callback to wait for.
        if (entered.exchange(true))
            return;
        std::this_thread::sleep_for(700ms);
        finished = true;
    };
    timer->start(5ms);
    // Waits until the callback has begun, so that reset() meets it during its long sleep and not
    // before the first tick.
    while (!entered.load())
        std::this_thread::sleep_for(1ms);
    timer.reset();
    EXPECT_TRUE(finished.load());
}

TEST_F(TimerTest, StopIsBoundedButDestructionStillWaitsForTheCallback)
{
    std::atomic<bool> entered{false}, finished{false};
    auto timer = std::make_unique<Timer>();
    timer->callback = [&] {
        if (entered.exchange(true))
            return;
        std::this_thread::sleep_for(900ms);
        finished = true;
    };
    timer->start(5ms);
    while (!entered.load())
        std::this_thread::sleep_for(1ms);
    timer->stop(); // gives up waiting after its bound
    EXPECT_FALSE(timer->isRunning());
    // The callback still writes to finished, a local of this test, so destruction has to wait for
    // its end even though the timer is already stopped.
    timer.reset();
    EXPECT_TRUE(finished.load());
}

TEST_F(TimerTest, EmptyCallbackArmsNothing)
{
    Timer timer;
    SingleShotTimer shot;
#ifdef NDEBUG
    // With NDEBUG, asserts are compiled out and starting without a callback has to be a quiet
    // no-op. In other builds the same call must end the process with a message that contains
    // "callback".
    timer.start(10ms);
    shot.restart(10ms);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_FALSE(shot.isRunning());
#else
    // This style runs the test binary anew for the death test instead of going on in a forked
    // copy, which matters as soon as the process has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(timer.start(10ms), "callback");
    EXPECT_DEATH(shot.restart(10ms), "callback");
#endif
}

TEST_F(TimerTest, TimersAreCounted)
{
    // The counters cover the whole process, so the test compares with their values at its start
    // and not with zero.
    const int timers = LeakDetector<Timer>::counter.load();
    const int shots = LeakDetector<SingleShotTimer>::counter.load();
    {
        Timer a, b;
        SingleShotTimer c;
        EXPECT_EQ(LeakDetector<Timer>::counter.load(), timers + 2);
        EXPECT_EQ(LeakDetector<SingleShotTimer>::counter.load(), shots + 1);
    }
    EXPECT_EQ(LeakDetector<Timer>::counter.load(), timers);
    EXPECT_EQ(LeakDetector<SingleShotTimer>::counter.load(), shots);
}

TEST_F(TimerTest, SingleShotRestartedRunsOnceADelayAfterTheLastRestart)
{
    // Plain variables are enough here: the callback runs on the GUI thread, which is this one,
    // from within driver.runFor.
    int runs = 0;
    Clock::time_point ranAt;
    bool onGui = false;
    SingleShotTimer shot;
    shot.callback = [&] {
        ++runs;
        ranAt = Clock::now();
        onGui = CoreApp::isGuiThread();
    };
    shot.restart(100ms);
    driver.runFor(30ms);
    // The first shot would be due about 70 ms after this moment, so the lower bound of 99 also
    // proves that the restart replaced it.
    const auto second = Clock::now();
    shot.restart(100ms);
    driver.runFor(400ms);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onGui);
    const auto after = since(second, ranAt).count();
    EXPECT_GE(after, 99);
    EXPECT_LE(after, 2000); // late only by drain ticks and scheduling
    EXPECT_TRUE(shot.isRunning()); // until cancelled, also after it fired
    shot.cancel();
    EXPECT_FALSE(shot.isRunning());
}

TEST_F(TimerTest, CancelAfterTheShotFiredStillLetsItRun)
{
    std::atomic<int> runs{0};
    SingleShotTimer shot;
    shot.callback = [&] { ++runs; };
    shot.restart(20ms);
    // Sleeping, unlike driver.runFor, does not drain the GUI queue, so the callback has not run
    // yet when cancel() is called.
    std::this_thread::sleep_for(200ms); // fired, but not drained
    shot.cancel();
    EXPECT_EQ(runs.load(), 0);
    // Cancel stops a pending delay but does not take back a shot that is already queued; the next
    // drain runs it.
    driver.pump();
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(TimerTest, CancelBeforeTheShotFiresPreventsIt)
{
    int runs = 0;
    SingleShotTimer shot;
    shot.callback = [&] { ++runs; };
    // Far enough ahead that a loaded machine still cancels before it fires
    // (a shot that has fired runs all the same).
    shot.restart(400ms);
    shot.cancel();
    driver.runFor(700ms);
    EXPECT_EQ(runs, 0);
}

TEST_F(TimerTest, ShotOfADestroyedTimerDoesNothing)
{
    // Shared with the callback, so the counter lives on whether the timer or the test lets go of
    // it first.
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto shot = std::make_unique<SingleShotTimer>();
    shot->callback = [runs] { ++*runs; };
    shot->restart(20ms);
    std::this_thread::sleep_for(200ms); // fired, handed to the GUI queue
    shot.reset();
    // The queued task is still there and counts as run, but it must notice that its timer is gone
    // and skip the callback.
    EXPECT_EQ(driver.pump(), 1);
    EXPECT_EQ(runs->load(), 0);
}

TEST_F(TimerTest, CoreAppShotReplacesAPendingShot)
{
    int first = 0, second = 0;
    Clock::time_point ranAt;
    const auto start = Clock::now();
    CoreApp::shot(100ms, [&] { ++first; });
    driver.runFor(10ms);
    CoreApp::shot(100ms, [&] {
        ++second;
        ranAt = Clock::now();
    });
    driver.runFor(400ms);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    const auto after = since(start, ranAt).count();
    // Measured from before the first request: 10 ms of running plus the new 100 ms delay, less one
    // for the rounding.
    EXPECT_GE(after, 109);
    EXPECT_LE(after, 2000); // late only by drain ticks and scheduling
}

TEST_F(TimerTest, CoreAppShotRequestedFromInsideAShotIsWithdrawn)
{
    int outer = 0, inner = 0;
    CoreApp::shot(20ms, [&] {
        ++outer;
        CoreApp::shot(20ms, [&] { ++inner; });
    });
    // Long enough for both delays of 20 ms, so inner staying at 0 means that the request was
    // dropped and is not merely late.
    driver.runFor(300ms);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 0);
}
