#include "dsp/PolyBlepOsc.h"

#include <cmath>

namespace {

double limitFraction(double fraction)
{
    constexpr double belowOne = 0x1.fffffffffffffp-1;
    if (!(fraction >= 0.0))
        return 0.0;
    return fraction > belowOne ? belowOne : fraction;
}

} // namespace

template <VAOscType Type>
double PolyBlepOsc<Type>::naive(double p) const
{
    if constexpr (Type == VAOscType::Triangle)
        return 1.0 - 2.0 * std::fabs(2.0 * p - 1.0);
    else if constexpr (Type == VAOscType::Saw)
        return 2.0 * p - 1.0;
    else
        return p < width ? 2.0 - 2.0 * width : -2.0 * width;
}

// The band-limited step rises over the two frames around the event; with u
// the time from the event to the current frame, the frame before it lies
// u − 1 from the event and gets (u²/2)·A, the current frame −((1 − u)²/2)·A.
template <VAOscType Type>
void PolyBlepOsc<Type>::blep(double amplitude, double fraction, double& current)
{
    const double u = limitFraction(fraction);
    const double v = 1.0 - u;
    pending += amplitude * 0.5 * u * u;
    current -= amplitude * 0.5 * v * v;
}

// The integral of the step's residual: u³/6 before, (1 − u)³/6 after.
template <VAOscType Type>
void PolyBlepOsc<Type>::blamp(double amplitude, double fraction, double& current)
{
    const double u = limitFraction(fraction);
    const double v = 1.0 - u;
    pending += amplitude * u * u * u / 6.0;
    current += amplitude * v * v * v / 6.0;
}

template <VAOscType Type>
double PolyBlepOsc<Type>::next()
{
    const double p = phase;
    const double inc = step;
    const double n = p + inc;
    const double np = n >= 1.0 ? n - 1.0 : n;
    double current = 0.0;

    if constexpr (Type == VAOscType::Saw) {
        if (n >= 1.0)
            blep(-2.0, np * invStep, current);
    } else if constexpr (Type == VAOscType::Triangle) {
        // The slope falls by 8 × step per frame at the peak and rises by as
        // much at the wrap.
        const double amount = 8.0 * inc;
        if (p < 0.5 && 0.5 <= n)
            blamp(-amount, (n - 0.5) * invStep, current);
        if (n >= 1.0)
            blamp(amount, np * invStep, current);
    } else {
        const double w = width;
        const double wPrev = prevWidth;
        if (w > 0.0) {
            const double edgeSpan = inc + wPrev - w;
            if (wPrev > p && n >= w)
                blep(-2.0, (n - w) / edgeSpan, current);
            if (n >= 1.0) {
                blep(2.0, np * invStep, current);
                if (np >= w)
                    blep(-2.0, (np - w) / edgeSpan, current);
            }
        }
    }
    phase = np;
    prevWidth = width;

    const double out = held + pending;
    held = naive(np);
    pending = current;
    return out;
}

template struct PolyBlepOsc<VAOscType::Triangle>;
template struct PolyBlepOsc<VAOscType::Saw>;
template struct PolyBlepOsc<VAOscType::Pulse>;

template <>
double VAOsc<PolyBlepTriangleOsc, VAOscType::Triangle>::tick(const PolyBlepTriangleOsc*)
{
    return static_cast<PolyBlepTriangleOsc&>(*this).next();
}

template <>
double VAOsc<PolyBlepSawOsc, VAOscType::Saw>::tick(const PolyBlepSawOsc*)
{
    return static_cast<PolyBlepSawOsc&>(*this).next();
}

template <>
double VAOsc<PolyBlepPulseOsc, VAOscType::Pulse>::tick(const PolyBlepPulseOsc*)
{
    return static_cast<PolyBlepPulseOsc&>(*this).next();
}
