/*
 * Computes the reverb frame by frame. process() glides bandwidth, damping, pre-delay and decay
 * towards their targets, filters the input and sends it both to the early reflections and, through
 * pre-delay and diffusers, into the two tank halves. Each half is fed the other's output of the
 * previous frame, held in leftReturn and rightReturn. clear() turns sample rate and size into
 * lengths and tap offsets, on which process() then relies; pre-delay length, tank diffusion and
 * filter coefficients are refreshed while running.
 */
#include "dsp/MVerb.h"

#include <algorithm>
#include <cmath>

namespace mverb {

int clampLength(double samples)
{
    // Written as a negation so that NaN also gives 0 and never reaches the cast.
    if (!(samples > 0.0))
        return 0;
    if (samples >= kMaxLength)
        return kMaxLength;
    return static_cast<int>(samples);
}

void Storage::clear()
{
    std::fill(data.get(), data.get() + kMaxLength, 0.0);
}

} // namespace mverb

void SvfFilter::updateCoefficient()
{
    // The rate is four times the sample rate because tick() iterates four times; 9300 Hz at a rate
    // of 176400 gives f of about 0.33.
    f = 2.0 * std::sin(3.141592653589793 * frequency / rate);
}

MVerb::MVerb()
{
    // Starting at the targets leaves the first block nothing to glide while the parameters are
    // unchanged. The filter frequencies must be set before clear(), which derives the coefficients
    // from them.
    bandwidthHz = bandwidth * 18400.0 + 100.0;
    dampingHz = damping * 18400.0 + 100.0;
    preDelaySamples = (sampleRate / 1000.0) * (preDelay * 200.0);
    decayGain = 0.7995 * decay + 0.005;
    for (SvfFilter& filter : inputFilters)
        filter.frequency = bandwidthHz;
    for (SvfFilter& filter : tankFilters)
        filter.frequency = dampingHz;
    clear();
}

void MVerb::clear()
{
    using mverb::clampLength;
    const double r = sampleRate;
    const double s = size;
    // Taps are not clamped, so they rely on the limit for sampleRate × size: at 640000 the longest
    // line, 0.15, just reaches kMaxLength, and the furthest tap, 0.121, lands near 77440.
    const auto tap = [r, s](double c) { return static_cast<int>(c * r * s); };
    const auto earlyTap = [r](double c) { return static_cast<int>(c * r); };

    filterUpdateCounter = 0;
    for (auto* filters : {&inputFilters, &tankFilters}) {
        for (SvfFilter& filter : *filters) {
            filter.rate = 4.0 * r;
            filter.updateCoefficient();
            filter.clear();
        }
    }

    preDelayLine.samples.clear();
    preDelayLine.taps[0] = 0;

    constexpr double diffuserLengths[4] = {0.0048, 0.0036, 0.0127, 0.0093};
    constexpr double diffuserCoefficients[4] = {0.75, 0.75, 0.625, 0.625};
    for (std::size_t i = 0; i < 4; ++i) {
        FixedAllpass<1>& a = inputDiffusers[i];
        a.samples.clear();
        a.taps[0] = 0;
        a.length = clampLength(diffuserLengths[i] * r);
        a.coefficient = diffuserCoefficients[i];
    }

    constexpr double allpassLengths[4] = {0.020, 0.060, 0.030, 0.089};
    const double allpassCoefficients[4] = {diffusion1, diffusion2, diffusion1, diffusion2};
    const std::array<int, 4> allpassTaps[4] = {
        {0, 0, 0, 0},
        {0, tap(0.006), tap(0.041), 0},
        {0, 0, 0, 0},
        {0, tap(0.031), tap(0.011), 0},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        FixedAllpass<4>& a = tankAllpasses[i];
        a.samples.clear();
        a.length = clampLength(allpassLengths[i] * r * s);
        a.coefficient = allpassCoefficients[i];
        a.taps = allpassTaps[i];
    }

    constexpr double delayLengths[4] = {0.15, 0.12, 0.14, 0.11};
    // A tap that starts c ahead of the write head reads a sample length − c old: at size 1, offset
    // 0.067 in the 0.15 s line is heard after about 0.083 s.
    const std::array<int, 4> delayTaps[4] = {
        {0, tap(0.067), tap(0.011), tap(0.121)},
        {0, tap(0.036), tap(0.089), 0},
        {0, tap(0.0089), tap(0.099), 0},
        {0, tap(0.067), tap(0.0041), 0},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        FixedDelay<4>& d = tankDelays[i];
        d.samples.clear();
        d.length = clampLength(delayLengths[i] * r * s);
        d.taps = delayTaps[i];
    }

    earlyReflections[0].samples.clear();
    earlyReflections[0].length = clampLength(0.089 * r);
    earlyReflections[0].taps = {0,
                                earlyTap(0.0199),
                                earlyTap(0.0219),
                                earlyTap(0.0354),
                                earlyTap(0.0389),
                                earlyTap(0.0414),
                                earlyTap(0.0692),
                                0};
    earlyReflections[1].samples.clear();
    earlyReflections[1].length = clampLength(0.069 * r);
    earlyReflections[1].taps = {0,
                                earlyTap(0.0099),
                                earlyTap(0.011),
                                earlyTap(0.0182),
                                earlyTap(0.0189),
                                earlyTap(0.0213),
                                earlyTap(0.0431),
                                0};
}

void MVerb::process(double* in, double* out, int frames, qv::smoothed_value<double>& wet)
{
    if (frames <= 0)
        return;

    // The smoothed values move half-way to their targets over each block.
    const double span = 2.0 * frames;
    const double bandwidthInc = ((bandwidth * 18400.0 + 100.0) - bandwidthHz) / span;
    const double dampingInc = ((damping * 18400.0 + 100.0) - dampingHz) / span;
    const double preDelayInc = ((sampleRate / 1000.0) * (preDelay * 200.0) - preDelaySamples) / span;
    // When decay goes from 0.5 to 1, the gain climbs from 0.40475 to 0.604625 in the first block
    // and 0.7045625 in the second, so the glide is paced by blocks, not by time.
    const double decayInc = ((0.7995 * decay + 0.005) - decayGain) / span;

    const auto& D = tankDelays;
    const auto& A = tankAllpasses;
    const auto& E = earlyReflections;

    for (int i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written, since out may be in.
        const double L = in[2 * i];
        const double R = in[2 * i + 1];

        const double g = wet.tick();
        bandwidthHz += bandwidthInc;
        dampingHz += dampingInc;
        preDelaySamples += preDelayInc;
        decayGain += decayInc;

        // With the default interval, the first refresh after clear() falls on frame 9 and later
        // ones every 8 frames, which spares the other frames a sine per filter.
        if (filterUpdateCounter < filterUpdateInterval) {
            ++filterUpdateCounter;
        } else {
            for (SvfFilter& filter : inputFilters) {
                filter.frequency = bandwidthHz;
                filter.updateCoefficient();
            }
            for (SvfFilter& filter : tankFilters) {
                filter.frequency = dampingHz;
                filter.updateCoefficient();
            }
            filterUpdateCounter = 1;
        }

        // A length of 0 still delays by one sample: the head wraps to 0 each frame and reads what
        // the frame before wrote.
        preDelayLine.length = mverb::clampLength(preDelaySamples);

        // The default decay gain, 0.40475, would give 0.55475 and is held at 0.5; gains below 0.1
        // rest on the floor of 0.25.
        diffusion2 = decayGain + 0.15;
        if (diffusion2 > 0.5)
            diffusion2 = 0.5;
        if (diffusion2 < 0.25)
            diffusion2 = 0.25;
        tankAllpasses[1].coefficient = diffusion2;
        tankAllpasses[3].coefficient = diffusion2;
        tankAllpasses[0].coefficient = diffusion1;
        tankAllpasses[2].coefficient = diffusion1;

        // A silent wet level writes zeros, emptying the reverb as the heads
        // move on.
        const bool gated = g == 0.0;
        const double bL = inputFilters[0].tick(gated ? 0.0 : L);
        const double bR = inputFilters[1].tick(gated ? 0.0 : R);

        const double e0 = earlyReflections[0].process(0.5 * bL + 0.3 * bR, gated);
        const double e1 = earlyReflections[1].process(0.3 * bL + 0.5 * bR, gated);

        double s = preDelayLine.process((bL + bR) * 0.5, gated);
        for (FixedAllpass<1>& diffuser : inputDiffusers)
            s = diffuser.process(s, gated);

        // Both returns are stored only after both halves have run. Storing leftReturn earlier
        // would feed the right half a value one frame newer than the left half gets.
        double lt = tankAllpasses[0].process(s + rightReturn, gated);
        lt = tankDelays[0].process(lt, gated);
        lt = tankFilters[0].tick(lt);
        lt = tankAllpasses[1].process(lt, gated);
        lt = tankDelays[1].process(lt, gated);

        double rt = tankAllpasses[2].process(s + leftReturn, gated);
        rt = tankDelays[2].process(rt, gated);
        rt = tankFilters[1].tick(rt);
        rt = tankAllpasses[3].process(rt, gated);
        rt = tankDelays[3].process(rt, gated);

        leftReturn = decayGain * lt;
        rightReturn = decayGain * rt;

        // Read once all tank lines have advanced, so both channels tap the same moment. Left
        // subtracts the left half's taps, and right subtracts the right half's.
        const double lateL = 0.6 * D[2].tap(1) + 0.6 * D[2].tap(2) - 0.6 * A[3].tap(1) + 0.6 * D[3].tap(1) -
                             0.6 * D[0].tap(1) - 0.6 * A[1].tap(1) - 0.6 * D[1].tap(1);
        const double lateR = 0.6 * D[0].tap(3) + 0.6 * D[0].tap(2) - 0.6 * A[1].tap(2) + 0.6 * D[1].tap(2) -
                             0.6 * D[2].tap(3) - 0.6 * A[3].tap(2) - 0.6 * D[3].tap(2);

        // Tap 7 starts at 0 and so travels with the write head, reading the oldest sample, the one
        // process() returns next frame.
        const double earlyL = e0 + 0.6 * E[0].tap(2) + 0.4 * E[0].tap(3) + 0.3 * E[0].tap(4) + 0.3 * E[0].tap(5) +
                              0.1 * E[0].tap(6) + 0.1 * E[0].tap(7) + (0.4 * bL + 0.2 * bR) * 0.5;
        const double earlyR = e1 + 0.6 * E[1].tap(2) + 0.4 * E[1].tap(3) + 0.3 * E[1].tap(4) + 0.3 * E[1].tap(5) +
                              0.1 * E[1].tap(6) + 0.1 * E[1].tap(7) + (0.2 * bL + 0.4 * bR) * 0.5;

        out[2 * i] = L + g * (lateMix * lateL + (1.0 - lateMix) * earlyL);
        out[2 * i + 1] = R + g * (lateMix * lateR + (1.0 - lateMix) * earlyR);
    }
}
