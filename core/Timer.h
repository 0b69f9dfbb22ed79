#pragma once

// Timers.
//
// `Timer` calls its `callback` every period on the shared timer thread: the
// callbacks of all repeating timers run there one at a time, never on the GUI
// thread. A callback that touches UI or document state posts that work to the
// GUI thread (CoreApp::post) or emits a signal.
//
// `SingleShotTimer` fires once after a delay and runs its `callback` on the GUI
// thread through the GUI task queue. It stays "running" from `restart` until
// `cancel`, also after the shot has fired. A shot already handed to the GUI
// queue still runs after `cancel`, but not after the timer is destroyed.
//
// start/restart/stop/cancel and the destructors belong to the GUI thread.

#include "core/LeakDetector.h"

#include <chrono>
#include <functional>
#include <memory>

template <bool Repeating>
class TimerImpl;

class Timer : public LeakDetector<Timer>
{
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // (Re)arms: first call one period from now, then every period. With an
    // empty `callback` nothing is armed.
    void start(std::chrono::milliseconds period);

    // Disarms and waits (at most 500 ms) for a callback in progress to return.
    // Called from inside the callback it returns at once.
    void stop();

    bool isRunning() const;

    std::function<void()> callback;

private:
    std::unique_ptr<TimerImpl<true>> impl;
};

class SingleShotTimer : public LeakDetector<SingleShotTimer>
{
public:
    SingleShotTimer();
    ~SingleShotTimer();
    SingleShotTimer(const SingleShotTimer&) = delete;
    SingleShotTimer& operator=(const SingleShotTimer&) = delete;

    // Cancels a pending shot and arms a new one `delay` from now. With an
    // empty `callback` nothing is armed.
    void restart(std::chrono::milliseconds delay);

    // Disarms: no shot after this returns, unless one was already handed to
    // the GUI task queue.
    void cancel();

    bool isRunning() const;

    std::function<void()> callback;

private:
    std::unique_ptr<TimerImpl<false>> impl;
};
