// The process-wide GUI task queue of CoreApp.
#include "core/CoreApp.h"
#include "core/HeadlessGuiDriver.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Base for the queue tests. The queue belongs to the process and not to an object, so tasks left
// by one test would run in the next; draining before and after each test keeps the counts exact.
class CoreAppQueue : public ::testing::Test
{
protected:
    void SetUp() override { CoreApp::runPendingTasks(); }
    void TearDown() override { CoreApp::runPendingTasks(); }

    HeadlessGuiDriver driver; // this thread is the GUI thread
};

} // namespace

TEST_F(CoreAppQueue, TasksFromThreeThreadsRunInPostingOrderOnTheGuiThread)
{
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
    auto task = [&](const char* name) {
        // The name is captured by value because the returned lambda outlives the parameter. The
        // two vectors are captured by reference and belong to the test body.
        return [&, name] {
            order.emplace_back(name);
            threads.push_back(std::this_thread::get_id());
        };
    };
    // The latches make the posting order certain: B is posted only after A, and C only after B.
    // Without them the expected order would depend on the scheduler.
    std::latch aPosted(1), bPosted(1);
    std::thread ta([&] { CoreApp::post(task("A")); aPosted.count_down(); });
    std::thread tb([&] { aPosted.wait(); CoreApp::post(task("B")); bPosted.count_down(); });
    std::thread tc([&] { bPosted.wait(); CoreApp::post(task("C")); });
    ta.join();
    tb.join();
    tc.join();

    EXPECT_TRUE(order.empty()); // nothing runs before a drain
    // The driver returns the number of tasks it ran, all of them on the calling thread, so the
    // vectors need no lock.
    EXPECT_EQ(driver.pump(), 3);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
    for (const auto& id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(CoreAppQueue, TaskPostedDuringADrainWaitsForTheNextDrain)
{
    int first = 0, second = 0;
    CoreApp::post([&] {
        ++first;
        CoreApp::post([&] { ++second; });
    });
    // The inner task joins the queue during the drain but is not counted or run. A task that keeps
    // posting itself therefore cannot trap one drain for ever.
    EXPECT_EQ(CoreApp::processTasks(), 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    CoreApp::post([&] { CoreApp::post([&] { ++second; }); });
    CoreApp::runPendingTasks(); // runs the queued one, the new one and its child
    // One increment comes from the task left over above, the other from the child of the new task.
    // runPendingTasks repeats until the queue is empty, unlike processTasks.
    EXPECT_EQ(second, 2);
    EXPECT_EQ(CoreApp::processTasks(), 0);
}

TEST_F(CoreAppQueue, EmptyQueueRunsNothing)
{
    EXPECT_EQ(CoreApp::processTasks(), 0);
    CoreApp::runPendingTasks();
    EXPECT_EQ(CoreApp::processTasks(), 0);
}

TEST_F(CoreAppQueue, ThrowingTaskDoesNotStopTheRestOfTheDrain)
{
    std::vector<int> ran;
    CoreApp::post([&] { ran.push_back(1); });
    CoreApp::post([] { throw std::runtime_error("broken task"); });
    // Not a std::exception, so the drain has to catch other types too.
    CoreApp::post([] { throw 42; });
    CoreApp::post([&] { ran.push_back(4); });
    testing::internal::CaptureStderr();
    // Tasks that threw count as run, hence 4 and not 2.
    EXPECT_EQ(CoreApp::processTasks(), 4);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran, (std::vector<int>{1, 4}));
    EXPECT_NE(err.find("broken task"), std::string::npos);
}

TEST_F(CoreAppQueue, EmptyFunctionIsNotQueued)
{
    CoreApp::post(std::function<void()>());
    // An empty function is dropped when posted; calling it in a drain would throw
    // std::bad_function_call.
    EXPECT_EQ(CoreApp::processTasks(), 0);
}

TEST_F(CoreAppQueue, PostWorksWithoutAnApplicationCore)
{
    // The fixture creates only the driver, so the queue must work without a core.
    ASSERT_EQ(CoreApp::instance(), nullptr);
    bool ran = false;
    std::thread worker([&] { CoreApp::post([&] { ran = true; }); });
    worker.join();
    EXPECT_EQ(driver.pump(), 1);
    EXPECT_TRUE(ran);
}

TEST_F(CoreAppQueue, SendFromAWorkerRunsOnTheGuiThreadAndReturnsTheValue)
{
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    int value = 0;
    std::thread worker([&] {
        value = CoreApp::send([&] {
            ranOn = std::this_thread::get_id();
            return 6 * 7;
        });
        done = true;
    });
    // This thread has to keep pumping while the worker waits inside send. Joining first would
    // deadlock, as nobody would run the task. The time limit bounds the wait.
    EXPECT_TRUE(driver.runUntil([&] { return done.load(); }, 5000ms));
    worker.join();
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(CoreAppQueue, SendPassesAnExceptionBackToTheWorker)
{
    std::atomic<bool> done{false};
    bool caught = false;
    std::thread worker([&] {
        try {
            // The function throws on the GUI thread, but the exception must surface here, in the
            // thread that called send.
            CoreApp::send([]() -> int { throw std::runtime_error("no"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        done = true;
    });
    EXPECT_TRUE(driver.runUntil([&] { return done.load(); }, 5000ms));
    worker.join();
    EXPECT_TRUE(caught);
}

TEST_F(CoreAppQueue, SendOnTheGuiThreadRunsAtOnce)
{
    std::thread::id ranOn;
    // Queuing and then waiting would block the one thread able to run the task, so send calls the
    // function directly.
    const std::string r = CoreApp::send([&] {
        ranOn = std::this_thread::get_id();
        return std::string("now");
    });
    EXPECT_EQ(r, "now");
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(CoreApp::processTasks(), 0);
    CoreApp::send([] {}); // void result
}

TEST(CoreAppGuiThread, NoThreadIsTheGuiThreadUntilOneIsMarked)
{
    // Runs in a fresh process, where no thread has been marked yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the result out of the child. Both the main thread and a second thread
    // are asked, before and after the marking.
    EXPECT_EXIT(
        {
            bool ok = !CoreApp::isGuiThread();
            std::thread([&] { ok = ok && !CoreApp::isGuiThread(); }).join();
            CoreApp::markGuiThread();
            ok = ok && CoreApp::isGuiThread();
            std::thread([&] { ok = ok && !CoreApp::isGuiThread(); }).join();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CoreAppQueue, OnlyTheMarkedThreadIsTheGuiThread)
{
    EXPECT_TRUE(CoreApp::isGuiThread());
    // Starts as true so that the check fails if the thread never stores its answer.
    bool other = true;
    std::thread([&] { other = CoreApp::isGuiThread(); }).join();
    EXPECT_FALSE(other);
}

namespace {
// Kept at namespace scope because addRealtime is a plain function and cannot capture a local; its
// input arrives in the task's data.
std::atomic<int> realtimeSum{0};
void addRealtime(const CoreApp::RealtimeTask& t)
{
    EXPECT_TRUE(CoreApp::isGuiThread());
    realtimeSum += static_cast<int>(t.data[0]);
}
} // namespace

TEST_F(CoreAppQueue, RealtimeRingIsDrainedInOrderAndRefusesWhenFull)
{
    realtimeSum = 0;
    std::thread producer([] {
        for (std::uint64_t i = 1; i <= 10; ++i)
            EXPECT_TRUE(CoreApp::postRealtime({addRealtime, nullptr, {i}}));
        // A task without a function is refused when posted, so the drain below counts 10.
        EXPECT_FALSE(CoreApp::postRealtime({nullptr, nullptr, {}}));
    });
    producer.join();
    EXPECT_EQ(driver.pump(), 10);
    EXPECT_EQ(realtimeSum.load(), 55);

    std::size_t accepted = 0;
    // Fills the ring until it refuses. The count must equal the full capacity, with no slot lost
    // to telling full from empty.
    while (CoreApp::postRealtime({addRealtime, nullptr, {0}}))
        ++accepted;
    EXPECT_EQ(accepted, CoreApp::kRealtimeQueueCapacity);
    EXPECT_EQ(driver.pump(), static_cast<int>(CoreApp::kRealtimeQueueCapacity));
    // A drain frees the slots again, so a refusal is not permanent.
    EXPECT_TRUE(CoreApp::postRealtime({addRealtime, nullptr, {1}}));
    EXPECT_EQ(driver.pump(), 1);
}

namespace {

// Records the sleeps and the native-events steps of repeatProcessEvents.
struct ProcessEventsProbe
{
    // Guards the trace, since the sleeper also runs on a worker thread in one of the tests.
    std::mutex mutex;
    std::vector<std::string> trace;
    CoreApp::Sleeper oldSleeper;
    CoreApp::NativeEventsStep oldStep;

    ProcessEventsProbe()
    {
        // The hooks capture this, so the probe must stay in place while they are installed. Each
        // setter returns the former hook, which the destructor puts back.
        oldSleeper = CoreApp::setSleeper([this](std::chrono::milliseconds ms) {
            std::lock_guard<std::mutex> lock(mutex);
            trace.push_back("sleep " + std::to_string(ms.count()));
        });
        oldStep = CoreApp::setNativeEventsStep([this] {
            std::lock_guard<std::mutex> lock(mutex);
            trace.push_back("pump");
        });
    }
    ~ProcessEventsProbe()
    {
        CoreApp::setSleeper(std::move(oldSleeper));
        CoreApp::setNativeEventsStep(std::move(oldStep));
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Leaves the trace empty, so each case starts afresh.
        return std::exchange(trace, {});
    }
};

using Trace = std::vector<std::string>;

} // namespace

TEST_F(CoreAppQueue, RepeatProcessEventsPumpsBetweenSlicesOnTheGuiThread)
{
    ProcessEventsProbe probe;
    struct Case
    {
        int ms;
        Trace trace;
    };
    // The time is cut into slices of at most 16 ms, with a step before each and one after the
    // last: 40 = 16 + 16 + 8 gives three sleeps and four steps. Zero or less still gives one step.
    const Case cases[] = {
        {40, {"pump", "sleep 16", "pump", "sleep 16", "pump", "sleep 8", "pump"}},
        {16, {"pump", "sleep 16", "pump"}},
        {17, {"pump", "sleep 16", "pump", "sleep 1", "pump"}},
        {0, {"pump"}},
        {-5, {"pump"}},
    };
    for (const Case& c : cases) {
        CoreApp::repeatProcessEvents(c.ms);
        EXPECT_EQ(probe.take(), c.trace) << c.ms;
    }
    CoreApp::repeatProcessEvents(40ms);
    EXPECT_EQ(probe.take().size(), 7u);
}

TEST_F(CoreAppQueue, RepeatProcessEventsRunsQueuedTasksBeforeEachNativeStep)
{
    ProcessEventsProbe probe;
    CoreApp::post([&] {
        // The lock is held during the inner post. That works because post only queues; running the
        // inner task at once would lock the same mutex twice.
        std::lock_guard<std::mutex> lock(probe.mutex);
        probe.trace.push_back("task");
        // Posted while the first drain runs: waits for the next one.
        CoreApp::post([&] {
            std::lock_guard<std::mutex> lock2(probe.mutex);
            probe.trace.push_back("second task");
        });
    });
    CoreApp::repeatProcessEvents(10);
    // One slice means two drains, one on each side of the sleep, so the inner task lands in the
    // second.
    EXPECT_EQ(probe.take(), (Trace{"task", "pump", "sleep 10", "second task", "pump"}));
}

TEST_F(CoreAppQueue, RepeatProcessEventsOnlySleepsElsewhere)
{
    ProcessEventsProbe probe;
    int ran = 0;
    CoreApp::post([&] { ++ran; });
    std::thread worker([] {
        CoreApp::repeatProcessEvents(40);
        CoreApp::repeatProcessEvents(0);
        CoreApp::repeatProcessEvents(-5);
    });
    worker.join();
    // Off the GUI thread the 40 ms are a single sleep without slices or steps, and 0 and -5 leave
    // no trace at all.
    EXPECT_EQ(probe.take(), (Trace{"sleep 40"}));
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(driver.pump(), 1);
}

TEST_F(CoreAppQueue, RepeatProcessEventsWithoutHooksSleepsForReal)
{
    const auto start = std::chrono::steady_clock::now();
    CoreApp::repeatProcessEvents(20);
    // Only a lower bound is checked, because a sleep may last longer on a busy machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}
