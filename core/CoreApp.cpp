#include "core/CoreApp.h"

#include "core/Guarded.h"
#include "core/Timer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// ===========================================================================
// GUI thread and task queue
// ===========================================================================

namespace {

std::atomic<CoreApp*> app_instance{nullptr};
std::atomic<std::thread::id> gui_thread_id{};

// A worker's send: waiting for the GUI thread, then run there, or refused.
struct PendingSend
{
    enum State { Waiting, Running, Ran, Refused };
    std::mutex mutex;
    std::condition_variable settled;
    State state = Waiting;
};

struct TaskQueue
{
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;
    // The sends whose workers wait, and whether new ones are refused.
    std::vector<std::shared_ptr<PendingSend>> sends;
    bool refusingSends = false;

    ~TaskQueue()
    {
        // Process exit: whatever is still queued is discarded unrun.
        std::lock_guard<std::mutex> lock(mutex);
        tasks.clear();
    }
};

TaskQueue& taskQueue()
{
    static TaskQueue queue;
    return queue;
}

// Single-producer / single-consumer ring for the real-time thread. Indices grow
// without bound; the slot is the index modulo the capacity.
struct RealtimeRing
{
    CoreApp::RealtimeTask slots[CoreApp::kRealtimeQueueCapacity];
    std::atomic<std::size_t> head{0}; // next slot to read (consumer)
    std::atomic<std::size_t> tail{0}; // next slot to write (producer)
};

// Constant-initialised: usable from the first instruction of the process.
constinit RealtimeRing realtime_ring{};

void runGuarded(const std::function<void()>& task) { qv::guarded("GUI task", task); }

int drainRealtime()
{
    const std::size_t tail = realtime_ring.tail.load(std::memory_order_acquire);
    std::size_t head = realtime_ring.head.load(std::memory_order_relaxed);
    int count = 0;
    while (head != tail) {
        const CoreApp::RealtimeTask task = realtime_ring.slots[head % CoreApp::kRealtimeQueueCapacity];
        ++head;
        realtime_ring.head.store(head, std::memory_order_release);
        runGuarded([&task] { task.fn(task); });
        ++count;
    }
    return count;
}

} // namespace

CoreApp* CoreApp::instance() noexcept
{
    return app_instance.load(std::memory_order_acquire);
}

bool CoreApp::isGuiThread() noexcept
{
    const std::thread::id gui = gui_thread_id.load(std::memory_order_acquire);
    return gui != std::thread::id() && gui == std::this_thread::get_id();
}

void CoreApp::markGuiThread() noexcept
{
    gui_thread_id.store(std::this_thread::get_id(), std::memory_order_release);
}

namespace {
void serveSends() noexcept
{
    TaskQueue& q = taskQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.refusingSends = false;
}
} // namespace

void CoreApp::registerInstance(CoreApp* app) noexcept
{
    markGuiThread();
    serveSends();
    app_instance.store(app, std::memory_order_release);
}

void CoreApp::unregisterInstance(CoreApp* app) noexcept
{
    CoreApp* expected = app;
    app_instance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    serveSends();
}

void CoreApp::runOnGuiThread(const std::function<void()>& run)
{
    TaskQueue& q = taskQueue();
    const auto pending = std::make_shared<PendingSend>();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (q.refusingSends)
            throw SendRefused();
        q.sends.push_back(pending);
        // A refused send's caller has gone on: `run` is then not called.
        q.tasks.push_back([pending, &run] {
            {
                std::lock_guard<std::mutex> state(pending->mutex);
                if (pending->state != PendingSend::Waiting)
                    return;
                pending->state = PendingSend::Running;
            }
            struct Settle
            {
                PendingSend& send;
                ~Settle()
                {
                    {
                        std::lock_guard<std::mutex> state(send.mutex);
                        send.state = PendingSend::Ran;
                    }
                    send.settled.notify_all();
                }
            } settle{*pending};
            run();
        });
    }
    PendingSend::State outcome;
    {
        std::unique_lock<std::mutex> state(pending->mutex);
        pending->settled.wait(state, [&] {
            return pending->state == PendingSend::Ran || pending->state == PendingSend::Refused;
        });
        outcome = pending->state;
    }
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        std::erase(q.sends, pending);
    }
    if (outcome == PendingSend::Refused)
        throw SendRefused();
}

void CoreApp::refuseSends()
{
    std::vector<std::shared_ptr<PendingSend>> waiting;
    {
        TaskQueue& q = taskQueue();
        std::lock_guard<std::mutex> lock(q.mutex);
        q.refusingSends = true;
        waiting = q.sends;
    }
    for (const auto& pending : waiting) {
        {
            std::lock_guard<std::mutex> state(pending->mutex);
            if (pending->state != PendingSend::Waiting)
                continue; // running or run already: its worker is served
            pending->state = PendingSend::Refused;
        }
        pending->settled.notify_all();
    }
}

void CoreApp::post(std::function<void()> f)
{
    if (!f)
        return; // an empty task would throw inside the drain
    TaskQueue& q = taskQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.tasks.push_back(std::move(f));
}

bool CoreApp::postRealtime(const RealtimeTask& task) noexcept
{
    if (!task.fn)
        return false;
    const std::size_t tail = realtime_ring.tail.load(std::memory_order_relaxed);
    const std::size_t head = realtime_ring.head.load(std::memory_order_acquire);
    if (tail - head >= kRealtimeQueueCapacity)
        return false;
    realtime_ring.slots[tail % kRealtimeQueueCapacity] = task;
    realtime_ring.tail.store(tail + 1, std::memory_order_release);
    return true;
}

int CoreApp::processTasks()
{
    int count = drainRealtime();

    std::vector<std::function<void()>> tasks;
    {
        TaskQueue& q = taskQueue();
        std::lock_guard<std::mutex> lock(q.mutex);
        tasks.swap(q.tasks);
    }
    for (const auto& task : tasks)
        runGuarded(task);
    return count + static_cast<int>(tasks.size());
}

void CoreApp::runPendingTasks()
{
    while (processTasks() != 0) {
    }
}

namespace {

struct ProcessEventsHooks
{
    std::mutex mutex;
    CoreApp::NativeEventsStep nativeEvents;
    CoreApp::Sleeper sleeper;
};

ProcessEventsHooks& processEventsHooks()
{
    static ProcessEventsHooks hooks;
    return hooks;
}

void sleepFor(std::chrono::milliseconds duration)
{
    CoreApp::Sleeper sleeper;
    {
        ProcessEventsHooks& h = processEventsHooks();
        std::lock_guard<std::mutex> lock(h.mutex);
        sleeper = h.sleeper;
    }
    if (sleeper)
        sleeper(duration);
    else
        std::this_thread::sleep_for(duration);
}

void processEventsOnce()
{
    CoreApp::processTasks();
    CoreApp::NativeEventsStep step;
    {
        ProcessEventsHooks& h = processEventsHooks();
        std::lock_guard<std::mutex> lock(h.mutex);
        step = h.nativeEvents;
    }
    // Called without the lock: the step may run tasks that wait again.
    if (step)
        step();
}

} // namespace

CoreApp::NativeEventsStep CoreApp::setNativeEventsStep(NativeEventsStep step)
{
    ProcessEventsHooks& h = processEventsHooks();
    std::lock_guard<std::mutex> lock(h.mutex);
    std::swap(h.nativeEvents, step);
    return step;
}

CoreApp::Sleeper CoreApp::setSleeper(Sleeper sleeper)
{
    ProcessEventsHooks& h = processEventsHooks();
    std::lock_guard<std::mutex> lock(h.mutex);
    std::swap(h.sleeper, sleeper);
    return sleeper;
}

void CoreApp::repeatProcessEvents(std::chrono::milliseconds duration)
{
    if (!isGuiThread()) {
        if (duration.count() > 0)
            sleepFor(duration);
        return;
    }
    processEventsOnce();
    while (duration.count() > 0) {
        const std::chrono::milliseconds slice = std::min(duration, kProcessEventsSlice);
        sleepFor(slice);
        processEventsOnce();
        duration -= slice;
    }
}

void CoreApp::shot(std::chrono::milliseconds delay, const std::function<void()>& f)
{
    // One shot timer for the whole process: a later request replaces a pending
    // one. The pending shot is cancelled before its function is replaced, so a
    // firing never reads a function being replaced. The function withdraws the
    // timer once it has run, so a shot requested from inside `f` is cancelled
    // as soon as `f` returns.
    static SingleShotTimer shot_timer;
    shot_timer.cancel();
    if (!f)
        return;
    shot_timer.callback = [f] {
        f();
        shot_timer.cancel();
    };
    shot_timer.restart(delay);
}

// ===========================================================================
// End of GUI thread and task queue
// ===========================================================================
