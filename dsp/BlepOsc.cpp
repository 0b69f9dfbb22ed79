/*
 * Builds the band-limited step and ramp tables and runs the per-sample tick shared by the
 * triangle, saw and pulse oscillators. A tick finds the wraps, slope breaks, pulse edges and sync
 * restarts inside the sample and adds their corrections to the circular buffer. It then delays the
 * naive value and returns it with the correction now due. A sync master must be ticked before its
 * slaves, which read its phase after the step.
 */
#include "dsp/BlepOsc.h"

#include <cmath>
#include <type_traits>

#include "dsp/WindowFunctions.h"

namespace blep {

// Integrates the windowed sinc once for the step and again for the ramp. Scaling and mirroring
// come last: the ramp needs the unmirrored step, and mirroring overwrites the end value r[n] that
// rampScale reads.
std::pair<table, table> GenerateBLEP(int length, int oversampling)
{
    const int n = length * oversampling;
    const auto size = static_cast<std::size_t>(n) + 1;
    table s(size, 0.0);
    table r(size, 0.0);
    const auto f = qv::windowed_sinc(qv::nuttall_window, static_cast<double>(length));
    const double dn = static_cast<double>(n);

    // The step by the midpoint rule, the ramp by the trapezoid rule over the
    // step as computed.
    for (std::size_t i = 1; i < size; ++i)
        s[i] = s[i - 1] + f((static_cast<double>(i) - 0.5) / dn) / dn;
    for (std::size_t i = 1; i < size; ++i)
        r[i] = r[i - 1] + (s[i - 1] + s[i]) / 2.0 / dn;

    const auto h = static_cast<std::size_t>((n + 1) / 2);
    const double stepScale = 0.5 / s[h];
    const double rampScale = 1.0 / r[static_cast<std::size_t>(n)];
    for (std::size_t i = 0; i < size; ++i) {
        s[i] *= stepScale;
        r[i] *= rampScale;
    }

    // The upper half mirrors the lower one.
    for (std::size_t k = h + 1; k < size; ++k) {
        s[k] = s[static_cast<std::size_t>(n) - k];
        r[k] = r[static_cast<std::size_t>(n) - k];
    }
    return {std::move(s), std::move(r)};
}

} // namespace blep

// The pulse levels are 2 apart and average zero over a period: width 0.25 gives 1.5 for a quarter
// and −0.5 for the rest.
template <VAOscType Type, class Kernel>
double BlepOsc<Type, Kernel>::naive(double p) const
{
    if constexpr (Type == VAOscType::Triangle)
        return 1.0 - 2.0 * std::fabs(2.0 * p - 1.0);
    else if constexpr (Type == VAOscType::Saw)
        return 2.0 * p - 1.0;
    else
        return p < width ? 2.0 - 2.0 * width : -2.0 * width;
}

template <class Osc, VAOscType Type>
double VAOsc<Osc, Type>::tick(const Osc* master)
{
    Osc& o = static_cast<Osc&>(*this);
    auto& buf = o.buffer;
    const double p = o.phase;
    const double inc = o.step;
    const double n = p + inc;

    // A sync event in this sample: tau is the time from it to the end of the
    // sample, q this oscillator's phase at it.
    bool sync = false;
    double tau = 0.0;
    double q = 0.0;
    // The master has already stepped, so a crossing leaves its phase less than one step past
    // startPhase: with step 0.01 and a phase 0.0025 beyond, tau = 0.25 and q = p + 0.75 × inc.
    if (master != nullptr && master->startPhase <= master->phase &&
        master->phase < master->startPhase + master->step) {
        sync = true;
        tau = (master->phase - master->startPhase) * master->invStep;
        q = p + (1.0 - tau) * inc;
    }

    double next = 0.0;
    if constexpr (Type == VAOscType::Saw) {
        if (!sync) {
            next = n;
            if (n >= 1.0) {
                buf.applyBLEP(-2.0, (n - 1.0) * o.invStep);
                next = n - 1.0;
            }
        } else {
            // This wrap precedes the restart, so its fraction is the time from wrap to restart
            // plus tau.
            if (q >= 1.0)
                buf.applyBLEP(-2.0, (q - 1.0) * o.invStep + tau);
            const double v = q >= 1.0 ? q - 1.0 : q;
            buf.applyBLEP(-2.0 * v, tau);
            next = inc * tau;
        }
    } else if constexpr (Type == VAOscType::Triangle) {
        // The slope turns between 4 and −4 per period, a change of 8 × inc per sample; a ramp
        // table unit covers 16 samples of slope change, hence 16 × 8 = 128.
        const double amount = 128.0 * inc;
        if (!sync) {
            if (p < 0.5 && 0.5 <= n)
                buf.applyBLAMP(-amount, (n - 0.5) * o.invStep);
            next = n;
            if (n >= 1.0) {
                buf.applyBLAMP(amount, (n - 1.0) * o.invStep);
                next = n - 1.0;
            }
        } else {
            if (p < 0.5 && 0.5 <= q)
                buf.applyBLAMP(-amount, (n - 0.5) * o.invStep);
            if (q >= 1.0)
                buf.applyBLAMP(amount, (q - 1.0) * o.invStep + tau);
            const double v = q >= 1.0 ? q - 1.0 : q;
            buf.applyBLEP(-1.0 - (1.0 - 2.0 * std::fabs(2.0 * v - 1.0)), tau);
            next = inc * tau;
        }
    } else {
        const double w = o.width;
        const double wPrev = o.prevWidth;
        if (w <= 0.0) {
            // A width of 0 is silence: no edges to correct.
            if (sync)
                next = inc * tau;
            else
                next = n >= 1.0 ? n - 1.0 : n;
        } else {
            // The falling edge is timed against a width that moves linearly
            // from the previous width to the current one within the sample.
            const double edgeSpan = inc + wPrev - w;
            if (!sync) {
                if (wPrev > p && n >= w)
                    buf.applyBLEP(-2.0, (n - w) / edgeSpan);
                next = n;
                if (n >= 1.0) {
                    buf.applyBLEP(2.0, (n - 1.0) * o.invStep);
                    // A pulse narrower than the step rises and falls in one sample: p = 0.98, inc
                    // = 0.05 and a steady width of 0.01 give fractions 0.6 and 0.4.
                    if (n - 1.0 >= w)
                        buf.applyBLEP(-2.0, (n - 1.0 - w) / edgeSpan);
                    next = n - 1.0;
                }
            } else {
                if (wPrev > p && q >= w)
                    buf.applyBLEP(-2.0, (n - w) / edgeSpan);
                if (q >= 1.0)
                    buf.applyBLEP(2.0, (q - 1.0) * o.invStep + tau);
                const double v = q >= 1.0 ? q - 1.0 : q;
                buf.applyBLEP((2.0 - 2.0 * w) - o.naive(v), tau);
                next = inc * tau;
                if (next >= w)
                    buf.applyBLEP(-2.0, (next - w) / edgeSpan);
            }
        }
    }

    o.phase = next;
    o.prevWidth = o.width;

    // The naive waveform, read 15 ticks late.
    o.delay[static_cast<std::size_t>(o.delayWriteIndex)] = o.naive(next);
    o.delayWriteIndex = (o.delayWriteIndex + 1) & o.delayMask;
    // In a ring of 16 the mask cancels the −16, so this reads the oldest slot, the one the next
    // tick overwrites.
    const double d = o.delay[static_cast<std::size_t>((o.delayWriteIndex - 16) & o.delayMask)];

    // Read-out: clear the current slot, advance, read.
    buf.corrections[static_cast<std::size_t>(buf.position)] = 0.0;
    using Buf = std::remove_reference_t<decltype(buf)>;
    // Advancing before the read makes position + 16, the centre of a correction added in this
    // tick, come up 15 ticks later, together with the delayed naive sample.
    buf.position = (buf.position + 1) & (Buf::length - 1);
    return d + buf.corrections[static_cast<std::size_t>(buf.position)];
}

template struct VAOsc<TriangleOsc, VAOscType::Triangle>;
template struct VAOsc<SawOsc, VAOscType::Saw>;
template struct VAOsc<PulseOsc, VAOscType::Pulse>;
template struct BlepOsc<VAOscType::Triangle, Tovan32>;
template struct BlepOsc<VAOscType::Saw, Tovan32>;
template struct BlepOsc<VAOscType::Pulse, Tovan32>;
