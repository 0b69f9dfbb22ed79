#pragma once

// Runs a clean-up callable when the scope that holds the guard ends, on every
// path out of it (normal end, early return, exception). There is no dismiss:
// the callable always runs, once. A callable that throws ends the process (the
// destructor is noexcept).

#include <type_traits>
#include <utility>

namespace qv {

template <class F>
class scope_guard
{
public:
    explicit scope_guard(F f) noexcept(std::is_nothrow_move_constructible_v<F>) : fn_(std::move(f)) {}
    scope_guard(const scope_guard&) = delete;
    scope_guard& operator=(const scope_guard&) = delete;
    scope_guard(scope_guard&&) = delete;
    scope_guard& operator=(scope_guard&&) = delete;
    ~scope_guard() noexcept { fn_(); }

private:
    F fn_;
};

template <class F>
scope_guard(F) -> scope_guard<F>;

} // namespace qv
