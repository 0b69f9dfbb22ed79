/*
 * Turns bend and decibel settings into curve functions and samples them into tables, so the costly
 * maths runs when a table is built and not when it is read. A bend becomes an exponent in
 * bend_to_k, a curve maker captures it by value, and a table maker passes the curve to a table's
 * constructor. Point lists reach a table through polyline instead. The crossfades return gain
 * pairs, the constant-power one from a shared sine table.
 */
#include "core/LookupTable.h"

#include <cmath>
#include <numbers>

namespace qv {

namespace {

constexpr double kEpsilon = 0x1p-23; // single-precision epsilon

// Quarter sine for the constant-power crossfade: sin(pi/2 * t), exactly 1 at
// the end. Built during the static initialisation of this module.
const lookup_table_t<4096> sin_pi_2_table([](double t) {
    return t >= 1.0 ? 1.0 : std::sin(std::numbers::pi / 2.0 * t);
});

// k must not be 0, which would make this 0 / 0; bend_to_k returns 2^-23 for the middle bend for
// that reason.
double exp_curve(double k, double t)
{
    return std::expm1(k * t) / std::expm1(k);
}

// The polyline value at x: the first point j (from the second on) with
// x <= x_j closes the segment that x is read on; 0 when no point does (and
// so for fewer than two points).
double polyline(const segment_points& points, double x)
{
    for (std::size_t j = 1; j < points.size(); ++j) {
        const auto& [x1, y1] = points[j];
        // Later points that share an x form a step: with (0, 0), (0.5, 1), (0.5, 0), (1, 0), x =
        // 0.5 stops at the second point and reads 1, and a larger x passes over the zero-width
        // segment.
        if (x <= x1) {
            const auto& [x0, y0] = points[j - 1];
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        }
    }
    return 0.0;
}

} // namespace

double bend_to_k(double b)
{
    if (b < 0.5) {
        if (b == 0.0) b = kEpsilon;
        // The root equals 1 - 2b here. For b = 0.25 it is 0.5, so k = 2 ln(1.5 / 0.5) = 2 ln 3,
        // about 2.197.
        return 2.0 * std::log((1.0 + std::sqrt(1.0 - 4.0 * b * (1.0 - b))) / (2.0 * b));
    }
    if (b > 0.5) {
        if (b == 1.0) b = 1.0 - kEpsilon;
        // The root is now 2b - 1, so it is subtracted to reach the same (1 - b) / b: b = 0.75
        // gives 2 ln(0.5 / 1.5), about -2.197. A bend of exactly 1 would take the logarithm of 0.
        return 2.0 * std::log((1.0 - std::sqrt(1.0 - 4.0 * b * (1.0 - b))) / (2.0 * b));
    }
    return kEpsilon;
}

curve_t make_exp_curve(double bend)
{
    const double k = bend_to_k(bend);
    return [k](double t) { return exp_curve(k, t); };
}

curve_t make_log_curve(double bend)
{
    const double k = bend_to_k(bend);
    return [k](double t) { return std::log(std::expm1(k) * t + 1.0) / k; };
}

curve_t make_db_curve(double dB)
{
    const double a = std::pow(10.0, dB / 20.0);
    // At 0 dB a is 1, so the midpoint is sqrt(2) - 1, about 0.414.
    return [a](double t) { return std::exp(std::log(1.0 / a + 1.0) * t) * a - a; };
}

curve_t make_sigmoid_curve(double bend1, double bend2)
{
    const double k1 = bend_to_k(bend1);
    const double k2 = bend_to_k(bend2);
    return [k1, k2](double t) { return exp_curve(k1, exp_curve(k2, t)); };
}

lookup_table_t<1024> make_exp_table(double bend)
{
    return lookup_table_t<1024>(make_exp_curve(bend));
}

lookup_table_t<1024> make_log_table(double bend)
{
    return lookup_table_t<1024>(make_log_curve(bend));
}

lookup_table_t<1024> make_db_table(double dB)
{
    return lookup_table_t<1024>(make_db_curve(dB));
}

lookup_table_t<1024> make_sigmoid_table(double bend1, double bend2)
{
    return lookup_table_t<1024>(make_sigmoid_curve(bend1, bend2));
}

lookup_table_t<1024> make_param_table(double bend, double low, double high)
{
    const curve_t e = make_exp_curve(bend);
    // Capturing by reference is enough because the constructor samples at once and keeps no
    // function.
    return lookup_table_t<1024>([&](double t) { return low + (high - low) * e(t); });
}

lookup_table_t<1024> make_param_sigmoid_table(double bend1, double bend2, double low, double high)
{
    const curve_t s = make_sigmoid_curve(bend1, bend2);
    return lookup_table_t<1024>([&](double t) { return low + (high - low) * s(t); });
}

transform_lookup_table_t<1024> make_transform_table(double min, double max, const curve_t& f)
{
    return transform_lookup_table_t<1024>(min, max, f);
}

transform_lookup_table_t<1024> make_transform_exp_table(double min, double max, double bend)
{
    return make_transform_table(min, max, make_exp_curve(bend));
}

transform_lookup_table_t<1024> make_transform_db_table(double min, double max, double dB)
{
    return make_transform_table(min, max, make_db_curve(dB));
}

transform_lookup_table_t<1024> make_transform_sigmoid_table(double min, double max, double bend1, double bend2)
{
    return make_transform_table(min, max, make_sigmoid_curve(bend1, bend2));
}

lookup_table_t<1024> make_segment_table(const segment_points& points)
{
    return lookup_table_t<1024>([&points](double x) { return polyline(points, x); });
}

transform_lookup_table_t<1024> make_segment_table_signed(const segment_points& points)
{
    return transform_lookup_table_t<1024>(-1.0, 1.0, [&points](double x) {
        // Zero takes the first branch, so a polyline that does not start at y = 0 changes sign
        // abruptly just below it.
        return x >= 0.0 ? polyline(points, x) : -polyline(points, -x);
    });
}

std::pair<double, double> xfade_linear(double x)
{
    return {1.0 - x, x};
}

std::pair<double, double> xfade_drywet(double x)
{
    if (x < 0.5) return {1.0, 2.0 * x};
    return {2.0 * (1.0 - x), 1.0};
}

std::pair<double, double> xfade_constant_power(double x)
{
    // At x = 0.5 both gains are about 0.707, so their squares add up to 1.
    return {sin_pi_2_table(1.0 - x), sin_pi_2_table(x)};
}

} // namespace qv
