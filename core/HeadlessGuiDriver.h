#pragma once

// A stand-in for the platform backend's GUI loop, for tests and headless runs:
// it marks the thread that constructs it as the GUI thread and drains the GUI
// task queue the way the backend's repeating 16 ms timer does.

#include <chrono>
#include <functional>

class HeadlessGuiDriver
{
public:
    static constexpr std::chrono::milliseconds kTickInterval{16};

    // Marks the calling thread as the GUI thread.
    HeadlessGuiDriver();
    HeadlessGuiDriver(const HeadlessGuiDriver&) = delete;
    HeadlessGuiDriver& operator=(const HeadlessGuiDriver&) = delete;

    // One drain of the GUI task queue; returns the number of tasks run.
    int pump();

    // Drains once per tick until `duration` has passed (a final drain at the
    // end).
    void runFor(std::chrono::milliseconds duration);

    // Drains once per tick until `done()` holds after a drain or `limit` has
    // passed; returns the last value of `done()`.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
};
