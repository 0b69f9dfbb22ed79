#pragma once
// Runs code at a boundary no exception may cross: a toolkit callback called
// from C, a posted GUI task, a timer's callback. A failure is written to the
// error stream as "<where> failed: <message>", once per place and message
// (a paint that fails fails again on every repaint), and the caller goes on
// with the value it gave for failure.
#include <exception>
#include <type_traits>
#include <utility>

namespace qv {

// Writes the failure of `where` to the error stream unless the same place
// already reported the same message; `what` null for an exception that is
// not a std::exception. Any thread.
void reportFailure(const char* where, const char* what) noexcept;

// The number of failures reported so far (each counted, also those not
// written again).
unsigned long failureCount() noexcept;

// Runs `body`; true when it returned normally.
template <class F>
bool guarded(const char* where, F&& body) noexcept
{
    try {
        std::forward<F>(body)();
        return true;
    } catch (const std::exception& e) {
        reportFailure(where, e.what());
    } catch (...) {
        reportFailure(where, nullptr);
    }
    return false;
}

// Runs `body` and returns its result, or `failed` when it threw.
template <class R, class F>
R guarded(const char* where, R failed, F&& body) noexcept
{
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        reportFailure(where, e.what());
    } catch (...) {
        reportFailure(where, nullptr);
    }
    return failed;
}

} // namespace qv
