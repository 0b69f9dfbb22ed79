#include "core/Timer.h"

#include "core/CoreApp.h"
#include "core/Guarded.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The timer service: one thread that sleeps on a condition variable until the
// earliest deadline of a heap of armed timers, then fires that timer. There are
// two services: one on which every repeating timer's callback runs (serialised
// with all the others), and one that hands single shots to the GUI task queue.
// Both are made on the first start of their kind and live until process exit.

namespace {

using Clock = std::chrono::steady_clock;

// How long stop/cancel wait for a firing in progress.
constexpr auto kStopBound = std::chrono::milliseconds(500);

class TimerService;

// What the service knows of one timer; guarded by the service's mutex.
struct TimerEntry
{
    std::chrono::nanoseconds period{0}; // 0: single shot
    bool armed = false;
    std::function<void()> fire;         // called on the service thread, unlocked
};

struct HeapItem
{
    Clock::time_point deadline;
    std::uint64_t sequence;             // keeps equal deadlines in arming order
    TimerEntry* entry;

    bool operator>(const HeapItem& o) const
    {
        return deadline != o.deadline ? deadline > o.deadline : sequence > o.sequence;
    }
};

class TimerService
{
public:
    static TimerService& repeating()
    {
        // Never destroyed: timers with static storage may outlive any ordering.
        static TimerService* service = new TimerService();
        return *service;
    }

    static TimerService& singleShot()
    {
        static TimerService* service = new TimerService();
        return *service;
    }

    void arm(TimerEntry& entry, std::chrono::nanoseconds firstDelay, std::chrono::nanoseconds period)
    {
        const auto deadline = Clock::now() + firstDelay;
        std::lock_guard<std::mutex> lock(mutex_);
        startThreadLocked();
        removeLocked(entry);
        entry.period = period;
        entry.armed = true;
        heap_.push_back({deadline, sequence_++, &entry});
        std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
        wake_.notify_one();
    }

    // Removes `entry` from the schedule, then waits for a firing of it in
    // progress to end: at most `bound`, or without limit when `bound` is empty.
    // Never waits on the service thread itself (the firing is the caller).
    // Returns false when the wait timed out.
    bool disarm(TimerEntry& entry, std::optional<std::chrono::milliseconds> bound)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        removeLocked(entry);
        entry.armed = false;
        if (std::this_thread::get_id() == threadId_)
            return true;
        const auto idle = [this, &entry] { return firing_ != &entry; };
        if (!bound) {
            done_.wait(lock, idle);
            return true;
        }
        return done_.wait_for(lock, *bound, idle);
    }

    bool onServiceThread() const { return std::this_thread::get_id() == threadId_; }

private:
    TimerService() = default;

    void startThreadLocked()
    {
        if (started_)
            return;
        started_ = true;
        std::thread thread([this] { run(); });
        threadId_ = thread.get_id();
        thread.detach();
    }

    void removeLocked(TimerEntry& entry)
    {
        const auto end = std::remove_if(heap_.begin(), heap_.end(),
            [&entry](const HeapItem& item) { return item.entry == &entry; });
        if (end != heap_.end()) {
            heap_.erase(end, heap_.end());
            std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
        }
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (heap_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto now = Clock::now();
            const auto deadline = heap_.front().deadline;
            if (now < deadline) {
                wake_.wait_until(lock, deadline);
                continue;
            }
            std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
            HeapItem item = heap_.back();
            heap_.pop_back();
            TimerEntry* entry = item.entry;
            if (entry->period.count() > 0) {
                // Fixed rate: ticks that could not be delivered in time are
                // merged, as the next deadline is always in the future.
                do
                    item.deadline += entry->period;
                while (item.deadline <= now);
                item.sequence = sequence_++;
                heap_.push_back(item);
                std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
            }
            firing_ = entry;
            lock.unlock();
            qv::guarded("timer callback", [entry] { entry->fire(); });
            lock.lock();
            firing_ = nullptr;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // the service thread sleeps on it
    std::condition_variable done_;  // stoppers wait on it for a firing to end
    std::vector<HeapItem> heap_;
    std::uint64_t sequence_ = 0;
    TimerEntry* firing_ = nullptr;
    bool started_ = false;
    std::thread::id threadId_;
};

} // namespace

// ---------------------------------------------------------------------------
// TimerImpl
// ---------------------------------------------------------------------------

template <bool Repeating>
class TimerImpl
{
public:
    using Owner = std::conditional_t<Repeating, Timer, SingleShotTimer>;

    explicit TimerImpl(Owner* o) : owner(o)
    {
        if constexpr (Repeating) {
            entry.fire = [this] { owner->callback(); };
        } else {
            entry.fire = [this] { OnTimer(owner, alive); };
        }
    }

    ~TimerImpl()
    {
        // Also after a stop whose wait timed out: the owner must not be
        // destroyed under a callback that is still running.
        if (armedOnce)
            service().disarm(entry, std::nullopt);
        running.store(false, std::memory_order_release);
        // Shots already handed to the GUI queue see the timer gone.
        alive.reset();
    }

    void start(std::chrono::milliseconds period)
    {
        stop();
        if (!owner->callback) {
            assert(!"a timer without a callback must not be started");
            return;
        }
        const std::chrono::nanoseconds p = std::max(period, std::chrono::milliseconds(0));
        // Marked running before it is armed: a first tick may come (and stop
        // the timer from its callback) before arm() has returned.
        armedOnce = true;
        running.store(true, std::memory_order_release);
        source.store(true, std::memory_order_release);
        service().arm(entry, p, Repeating ? std::max(p, std::chrono::nanoseconds(1)) : std::chrono::nanoseconds(0));
    }

    void stop()
    {
        if (source.exchange(false, std::memory_order_acq_rel))
            service().disarm(entry, kStopBound);
        running.store(false, std::memory_order_release);
    }

    // Firing of a single shot, on the single-shot service thread: hand a copy
    // of the callback to the GUI thread, which runs it unless the timer has
    // been destroyed by then.
    static void OnTimer(SingleShotTimer* o, const std::shared_ptr<int>& token)
    {
        std::weak_ptr<int> weak = token;
        CoreApp::post([fn = o->callback, weak = std::move(weak)] {
            if (!weak.expired() && fn)
                fn();
        });
    }

    Owner* owner;
    std::atomic<bool> running{false};
    std::atomic<bool> source{false}; // armed with the service
    bool armedOnce = false;          // the service has seen this timer

private:
    static TimerService& service()
    {
        return Repeating ? TimerService::repeating() : TimerService::singleShot();
    }

    TimerEntry entry;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

template class TimerImpl<true>;
template class TimerImpl<false>;

// ---------------------------------------------------------------------------
// Timer
// ---------------------------------------------------------------------------

Timer::Timer() : impl(std::make_unique<TimerImpl<true>>(this)) {}

Timer::~Timer()
{
    // Waits for a callback in progress to return (not from that callback's own
    // thread), so that the owner is never destroyed under it.
    impl.reset();
}

void Timer::start(std::chrono::milliseconds period) { impl->start(period); }

void Timer::stop() { impl->stop(); }

bool Timer::isRunning() const { return impl->running.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------
// SingleShotTimer
// ---------------------------------------------------------------------------

SingleShotTimer::SingleShotTimer() : impl(std::make_unique<TimerImpl<false>>(this)) {}

SingleShotTimer::~SingleShotTimer() { impl.reset(); }

void SingleShotTimer::restart(std::chrono::milliseconds delay) { impl->start(delay); }

void SingleShotTimer::cancel() { impl->stop(); }

bool SingleShotTimer::isRunning() const { return impl->running.load(std::memory_order_acquire); }
