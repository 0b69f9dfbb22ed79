/*
 * Renders modulation a block at a time. Periodic types ramp and wrap a whole buffer of phases,
 * then map it through a shape function; sample-and-hold works sample by sample and repeats its
 * last draw in between. Both leave phase at the next sample, so consecutive blocks join up.
 */
#include "dsp/LFO.h"

#include "dsp/simd.h"
#include "dsp/simd_osc.h"

namespace {

constexpr std::uint32_t kNoiseStart = 555;

// The sample-and-hold generator, shared by every LFO. Kept unsigned so that
// the wrapping multiply is defined; read as signed.
std::uint32_t& noiseState()
{
    static std::uint32_t noise = kNoiseStart;
    return noise;
}

// Indexed by LFO::Type, so the order must follow the enum from Sin to UniSquare.
constexpr simd::osc_function kShapes[] = {
    simd::osc_sin,     simd::osc_tri,    simd::osc_tri_05,       simd::osc_tri_048,    simd::osc_saw,
    simd::osc_square,  simd::osc_uni_saw, simd::osc_uni_saw_rev, simd::osc_uni_square,
};

} // namespace

void LFO::resetNoiseForTest()
{
    noiseState() = kNoiseStart;
}

void LFO::tickSamples(int count)
{
    if (count <= 0)
        return;
    const auto n = static_cast<std::size_t>(count);
    blockSize = count;
    out = {outBuffer.data(), n};
    phases = {phaseBuffer.data(), n};

    if (type >= Sin && type < SampleHold) {
        simd::ramp(phases, phase, step);
        simd::modf(phases);
        kShapes[type](out, phases);
        phase = phases[n - 1] + step;
        if (phase >= 1.0)
            phase -= 1.0;
        return;
    }

    if (type != SampleHold)
        return;

    std::uint32_t& noise = noiseState();
    const bool everySample = noiseAtHighRate && frequency >= noiseFrequency;
    for (std::size_t i = 0; i < n; ++i) {
        // The window is one step wide to catch one sample per period: with startPhase 0 and step
        // 0.25, phases 0, 0.25, 0.5 and 0.75 draw only at 0.
        if (everySample || (phase >= startPhase && phase < startPhase + step)) {
            noise = noise * 1103515245u + 12345u;
            holdValue = static_cast<std::int32_t>(noise) * 4.656612875245797e-10;
        }
        out[i] = holdValue;
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
    }
}
