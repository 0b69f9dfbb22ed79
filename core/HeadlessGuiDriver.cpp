/*
 * Drains the GUI task queue on the calling thread; both timed runs go through runUntil, which
 * alternates pump() with sleeping.
 */
#include "core/HeadlessGuiDriver.h"

#include "core/CoreApp.h"

#include <thread>

HeadlessGuiDriver::HeadlessGuiDriver()
{
    CoreApp::markGuiThread();
}

int HeadlessGuiDriver::pump()
{
    return CoreApp::processTasks();
}

void HeadlessGuiDriver::runFor(std::chrono::milliseconds duration)
{
    runUntil([] { return false; }, duration);
    pump();
}

bool HeadlessGuiDriver::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + limit;
    auto next = Clock::now();
    for (;;) {
        pump();
        if (done())
            return true;
        // Advances from the previous due time, not from now, so the time a drain takes does not
        // delay later ticks.
        next += kTickInterval;
        const auto now = Clock::now();
        if (now >= end)
            return false;
        std::this_thread::sleep_until(std::min(next, end));
    }
}
