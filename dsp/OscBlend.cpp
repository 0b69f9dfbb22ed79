/*
 * Builds the crossfade tables and mixes three waveforms by one blend value, taken from separate
 * band-limited oscillators (OscBlend) or computed from one shared phase (LfoBlend). The blend
 * range splits at 0.5: the lower half goes from triangle to saw, the upper half from saw to square
 * or pulse, and each half is stretched to 0..1 for crossfade(). Pure shapes bypass the tables. The
 * LFO forms take their output from the current phase and advance it afterwards.
 */
#include "dsp/OscBlend.h"

#include <algorithm>
#include <cmath>

// The crossfade curves, built during the static initialisation of this unit
// in this order and destroyed at exit.
namespace osc {
const xfade_curves::table xfade_table = qv::make_exp_table(0.27);
const xfade_curves::pair xfade{&xfade_table, &xfade_table};
} // namespace osc

namespace lfo_lo {
const xfade_curves::table xfade1_table1 = qv::make_exp_table(0.5);
const xfade_curves::table xfade1_table2 = qv::make_sigmoid_table(0.805, 0.354);
const xfade_curves::table xfade2_table1 = qv::make_exp_table(0.5);
const xfade_curves::table xfade2_table2 = qv::make_sigmoid_table(0.012, 0.96);
const xfade_curves::pair xfade1{&xfade1_table1, &xfade1_table2};
const xfade_curves::pair xfade2{&xfade2_table1, &xfade2_table2};
} // namespace lfo_lo

namespace lfo_hi {
const xfade_curves::table xfade1_table1 = qv::make_sigmoid_table(0.025, 0.956);
const xfade_curves::table xfade1_table2 = qv::make_sigmoid_table(0.805, 0.354);
const xfade_curves::table xfade2_table1 = qv::make_exp_table(0.5);
const xfade_curves::table xfade2_table2 = qv::make_sigmoid_table(0.006, 0.95);
const xfade_curves::pair xfade1{&xfade1_table1, &xfade1_table2};
const xfade_curves::pair xfade2{&xfade2_table1, &xfade2_table2};
} // namespace lfo_hi

namespace xfade_curves {

namespace {

double curve(const table& t, double v)
{
    // The negated test also catches NaN, which fails every comparison and would otherwise reach
    // the integer conversion.
    if (!(v >= 0.0))
        v = 0.0;
    else if (v > 1.0)
        v = 1.0;
    const double x = v * 1024.0;
    const auto i = static_cast<std::size_t>(x);
    // v = 0.3 gives x = 307.2, so the result is entry 307 plus 0.2 of its delta.
    return t.values[i] + (x - static_cast<double>(i)) * t.delta[i];
}

} // namespace

double crossfade(const pair& curves, double a, double b, double u)
{
    // At u = 0.25, a stays at full level and b is scaled by the first table at 0.5; at u = 0.75, b
    // is at full level and a is scaled by the second table at 0.5.
    if (u < 0.5)
        return a + b * curve(*curves.first, 2.0 * u);
    return a * curve(*curves.second, 2.0 * (1.0 - u)) + b;
}

} // namespace xfade_curves

double OscBlend::tick(OscBlend* sync)
{
    const double a = osc1.tick(sync != nullptr ? &sync->osc1 : nullptr);
    const double b = osc2.tick(sync != nullptr ? &sync->osc2 : nullptr);
    double c = osc3.tick(sync != nullptr ? &sync->osc3 : nullptr);
    const double x = blend;
    if (x == 0.0)
        return a;
    if (x == 0.5)
        return b;
    // Scaled before the test for 1.0, so the pure pulse and the mixed one have the same level.
    c = 0.667 * c;
    if (x == 1.0)
        return c;
    if (x < 0.5)
        return xfade_curves::crossfade(osc::xfade, a, b, 2.0 * x);
    return xfade_curves::crossfade(osc::xfade, b, c, 2.0 * (x - 0.5));
}

namespace {

struct LfoShapes
{
    double tri;
    double saw;
    double square;
};

LfoShapes shapes(double p, double w)
{
    // At p = 0 the triangle is 0.75 and the saw 0.9; at p = 0.5 they are -0.75 and -0.1. The saw
    // nears -1.1 at the end of the cycle.
    return {-0.75 * (1.0 - 2.0 * std::fabs(2.0 * p - 1.0)), (1.0 - 2.0 * p) - 0.1, p < w ? -0.53 : 0.47};
}

double advance(double phase, double step)
{
    phase += step;
    // One subtraction is enough as long as step is at most 1.
    if (phase >= 1.0)
        phase -= 1.0;
    return phase;
}

} // namespace

double LfoBlend::tick_lo()
{
    constexpr double kSquareFrom = 0.9803149606299213; // 124.5 / 127
    // Dividing by this span brings the crossfade position to 1 exactly where the plain square
    // takes over.
    constexpr double kSpan = 0.4803149606299213;       // 124.5 / 127 − 0.5
    const LfoShapes s = shapes(phase, width);
    const double x = blend;
    double y = 0.0;
    if (x == 0.0)
        y = s.tri;
    else if (x == 0.5)
        y = s.saw;
    else if (x < 0.5)
        y = std::clamp(xfade_curves::crossfade(lfo_lo::xfade1, s.tri, s.saw, 2.0 * x), -1.0, 1.0);
    else if (x > kSquareFrom)
        y = phase < width ? 0.0 : 1.0;
    else
        y = std::clamp(xfade_curves::crossfade(lfo_lo::xfade2, s.saw, s.square, (x - 0.5) / kSpan), -1.0, 1.0);
    phase = advance(phase, step);
    return y;
}

double LfoBlend::tick_hi()
{
    const LfoShapes s = shapes(phase, width);
    const double x = blend;
    double y = 0.0;
    if (x == 0.0)
        y = s.tri;
    else if (x == 0.5)
        y = s.saw;
    else if (x == 1.0)
        y = s.square;
    else if (x < 0.5)
        y = std::clamp(xfade_curves::crossfade(lfo_hi::xfade1, s.tri, s.saw, 2.0 * x), -1.0, 1.0);
    else
        y = std::clamp(xfade_curves::crossfade(lfo_hi::xfade2, s.saw, s.square, 2.0 * (x - 0.5)), -1.0, 1.0);
    phase = advance(phase, step);
    return y;
}
