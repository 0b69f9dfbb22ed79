#pragma once
// Lookup tables and curve makers.
//
// Audio code never evaluates transcendental functions per sample: it reads a
// function sampled once into a table. qv::lookup_table_t<N> holds f sampled at
// N + 1 points on [0, 1] plus one guard point, and the forward differences, so
// a read is one multiply, one truncation and one multiply-add:
//
//     p = x * N;  i = trunc(p);  value = values[i] + (p - i) * delta[i]
//
// The plain table does not clamp: the caller keeps x within [0, 1].
// qv::transform_lookup_table_t maps an input range [min, max] onto a table and
// clamps the position, so inputs outside the range read the end values.
//
// The curve makers build the shaped curves of parameters and envelopes; each
// passes through (0, 0) and (1, 1) and is controlled by a bend b, the value of
// the exponential curve at 0.5.
#include "core/Vector.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

template <std::size_t N>
class lookup_table_t
{
    static_assert(N > 0 && (N & (N - 1)) == 0, "the interval count is a power of two");

public:
    static constexpr std::size_t size = N;

    // Samples f at i / N for i = 0 .. N, in ascending order, calling f exactly
    // N + 1 times; the guard sample N + 1 repeats sample N.
    template <class F>
        requires std::is_invocable_r_v<double, F&, double>
    explicit lookup_table_t(F&& f) : values(N + 2, 0.0), delta(N + 2, 0.0)
    {
        constexpr double step = 1.0 / static_cast<double>(N); // exact: N is a power of two
        for (std::size_t i = 0; i <= N; ++i) values[i] = f(static_cast<double>(i) * step);
        values[N + 1] = values[N];
        for (std::size_t i = 0; i <= N; ++i) delta[i] = values[i + 1] - values[i];
        delta[N + 1] = 0.0;
    }

    // Linear interpolation at x in [0, 1]; x = 1 gives sample N exactly.
    double operator()(double x) const noexcept
    {
        const double p = x * static_cast<double>(N);
        const auto i = static_cast<std::ptrdiff_t>(p); // toward zero
        return values[static_cast<std::size_t>(i)] + (p - static_cast<double>(i)) * delta[static_cast<std::size_t>(i)];
    }

    std::vector<double> values; // N + 2 samples, the last one a guard
    std::vector<double> delta;  // values[i + 1] - values[i]; 0 at N and N + 1
};

template <std::size_t N>
class transform_lookup_table_t
{
public:
    // The table of f over [min, max]: sample i is f(min + (max - min) * i / N).
    template <class F>
        requires std::is_invocable_r_v<double, F&, double>
    transform_lookup_table_t(double lo, double hi, F&& f)
        : min(lo), max(hi), scale(static_cast<double>(N) / (hi - lo)),
          table([lo, hi, &f](double t) { return f(lo + (hi - lo) * t); })
    {
    }

    // Reads at the input value x: the position is limited to [0, N], so values
    // below min read f(min) and values above max read f(max). A NaN reads f(min).
    double operator()(double x) const noexcept
    {
        double p = (x - min) * scale;
        if (!(p >= 0.0)) p = 0.0;
        else if (p > static_cast<double>(N)) p = static_cast<double>(N);
        const auto i = static_cast<std::size_t>(p);
        return table.values[i] + (p - static_cast<double>(i)) * table.delta[i];
    }

    double min;
    double max;
    double scale; // N / (max - min)
    lookup_table_t<N> table;
};

using curve_t = std::function<double(double)>;
using segment_points = qv::vector<std::pair<double, double>>;

// The exponent k of the exponential curve of a bend: 2 ln((1 - b) / b), with
// bends 0 and 1 taken as 2^-23 and 1 - 2^-23, and 0.5 (or NaN) giving 2^-23.
double bend_to_k(double bend);

// E(t) = expm1(k t) / expm1(k): E(0) = 0, E(0.5) = bend, E(1) = 1.
curve_t make_exp_curve(double bend);
// L(t) = ln(expm1(k) t + 1) / k, the inverse of the exponential curve.
curve_t make_log_curve(double bend);
// D(t) = a ((1 + 1/a)^t - 1) with a = 10^(dB / 20).
curve_t make_db_curve(double dB);
// S(t) = E1(E2(t)): the curve of bend2 first, then the curve of bend1.
curve_t make_sigmoid_curve(double bend1, double bend2);

lookup_table_t<1024> make_exp_table(double bend);
lookup_table_t<1024> make_log_table(double bend);
lookup_table_t<1024> make_db_table(double dB);
lookup_table_t<1024> make_sigmoid_table(double bend1, double bend2);
// low + (high - low) * E(t)
lookup_table_t<1024> make_param_table(double bend, double low, double high);
// low + (high - low) * S(t)
lookup_table_t<1024> make_param_sigmoid_table(double bend1, double bend2, double low, double high);

transform_lookup_table_t<1024> make_transform_table(double min, double max, const curve_t& f);
// The curves evaluated at the input value itself, not at a normalised position.
transform_lookup_table_t<1024> make_transform_exp_table(double min, double max, double bend);
transform_lookup_table_t<1024> make_transform_db_table(double min, double max, double dB);
transform_lookup_table_t<1024> make_transform_sigmoid_table(double min, double max, double bend1, double bend2);

// The polyline through (x, y) points in ascending x, sampled on [0, 1]; all
// zero with fewer than two points, 0 past the last point, and the first
// segment extended before the first point.
lookup_table_t<1024> make_segment_table(const segment_points& points);
// The polyline on [0, 1] mirrored to an odd function over [-1, 1].
transform_lookup_table_t<1024> make_segment_table_signed(const segment_points& points);

// Crossfade laws: (gain of the first or dry source, gain of the second or wet
// source) at the position x from the first to the second.
std::pair<double, double> xfade_linear(double x);
// (1, 2x) below 0.5, (2 (1 - x), 1) from 0.5 on; not clamped.
std::pair<double, double> xfade_drywet(double x);
// (cos(pi x / 2), sin(pi x / 2)) read from a sine table; x in [0, 1].
std::pair<double, double> xfade_constant_power(double x);

namespace detail {

// How many of the program-wide shared tables have been built; each is built
// exactly once, before main, so this stays constant afterwards.
inline std::atomic<int> shared_table_builds{0};

// Builds one program-wide shared table. Used as the initialiser of an inline
// variable, so the table is constructed in place (no copy).
template <class Make>
auto build_shared_table(Make&& make)
{
    shared_table_builds.fetch_add(1, std::memory_order_relaxed);
    return make();
}

} // namespace detail

} // namespace qv
