/*
 * Computes a stereo reverb from eight wandering delay lines that feed each other. For each sample
 * process() blends the inputs toward mono, delays them, adds the junction formed from the damping
 * states, and runs each line through its gain and low-pass; even and odd lines are then summed,
 * high-passed and mixed with the dry signal. The damping states are thus the network's feedback
 * path from one sample to the next. prepareEffect() sizes the buffers for the sample rate and has
 * to precede the audio; stop() silences everything but keeps that setup.
 */
#include "dsp/ReverbSC.h"

#include <algorithm>

#include "core/LookupTable.h"

const std::array<SegmentDelay::Params, 8> g_delay_params = {{
    {0.0560770975, 0.001, 0.3225806452, 1},
    {0.0627437642, 0.0011, 0.2857142857, 51},
    {0.0729478458, 0.0017, 0.9009009009, 161},
    {0.0806575964, 0.0006, 0.251698968, 1511},
    {0.0885941043, 0.001, 0.427167877, 1},
    {0.0935827664, 0.0011, 0.5271481286, 18},
    {0.0485941043, 0.0017, 1.1223344557, 191},
    {0.0438321995, 0.0006, 0.3104625893, 1215},
}};

// ---- SegmentDelay

void SegmentDelay::prepareDelay(qv::strong_type<double, qv__strong_Frequency> rate, const Params& params)
{
    const double hz = rate.get();
    seed = params.seed;
    // Rounded to the nearest sample: the first row gives 0.3225806452 × 44100 = 14225.8, so 14226.
    segmentLength = static_cast<std::int32_t>(params.segment * hz + 0.5);
    driftScale = params.variation * hz / segmentLength;
    segmentRemaining = 0;
    // Leaves twice the longest delay the table allows. The size has to be a power of two because
    // positions wrap with & mask.
    const std::int64_t size =
        delay_detail::powerOfTwoSize(static_cast<std::int32_t>((params.delay + params.variation) * hz * 2.0));
    mask = static_cast<std::int32_t>(size - 1);
    buffer.assign(static_cast<std::size_t>(size), 0.0);
    writePos = 0;
    tableDelay = hz * params.delay;
    variationSamples = params.variation * hz;
    readPos = delay_detail::wrapPosition(-tableDelay, static_cast<double>(size));
}

double SegmentDelay::currentDelay() const
{
    const double size = static_cast<double>(mask) + 1.0;
    double d = static_cast<double>(writePos) - readPos;
    // The write position has wrapped and the read position has not: with size 8, write 1 and read
    // 6, the difference −5 becomes a delay of 3.
    if (d < 0.0)
        d += size;
    return d;
}

void SegmentDelay::startSegment(double modDepth)
{
    // The multiplication is done unsigned because signed overflow is undefined. The cast back
    // yields negative seeds too, which gives r both signs.
    seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) * 1103515245u + 12345u);
    segmentRemaining = segmentLength;
    // Seed 1 becomes 1103527590, so r is about 0.514. At 44100 Hz and depth 0.68 the first line
    // then ends its segment 0.514 × 0.68 × 44.1 = 15.4 samples short of its table delay.
    const double r = static_cast<double>(seed) / 2147483647.0;
    // The segment ends on table delay − r × modDepth × variation × rate: the
    // drawn move, plus whatever separates the line from its table delay now.
    readStep = 1.0 + r * modDepth * driftScale + (currentDelay() - tableDelay) / segmentLength;
}

double SegmentDelay::step(double input, double modDepth)
{
    if (segmentRemaining == 0)
        startSegment(modDepth);
    --segmentRemaining;
    const double y = delay_detail::lagrangeRead(buffer.data(), mask, readPos);
    const double size = static_cast<double>(mask) + 1.0;
    readPos += readStep;
    // Keeps readPos in [0, size). One correction is enough while the step stays smaller than the
    // buffer.
    if (readPos >= size)
        readPos -= size;
    else if (readPos < 0.0)
        readPos += size;
    buffer[static_cast<std::size_t>(writePos)] = input;
    writePos = (writePos + 1) & mask;
    return y;
}

void SegmentDelay::stop()
{
    std::fill(buffer.begin(), buffer.end(), 0.0);
    writePos = 0;
    // Forces a new segment, since the old readStep was worked out for the read position that is
    // replaced below.
    segmentRemaining = 0;
    readPos = delay_detail::wrapPosition(-tableDelay, static_cast<double>(mask) + 1.0);
}

// ---- ReverbSC

namespace {

// The highest damping cutoff, as a fraction of the sample rate. Nearer the
// half rate the damping low-pass passes the top of the band undamped and its
// state, which the junction feeds back into every line, resonates there: the
// network then grows without bound (from about 0.32 on). The cutoffs reach
// 0.252 of the rate at 44100 Hz, so only lower rates are limited.
constexpr double kMaxDampingFrequency = 0.3;

} // namespace

// Has to follow every change of cutoff or sample rate. Only the coefficient is limited;
// filter.cutoff keeps the requested value, so a later, higher rate gets it in full. At 32000 Hz
// the last line's 11125 Hz would be 0.348 of the rate and is held at 0.3.
void ReverbSC::updateDamping()
{
    for (auto& filter : lineFilters) {
        const double f = filter_detail::normalizedFrequency(filter.cutoff, filter.invSampleRate);
        filter.kernel.update(std::min(f, kMaxDampingFrequency));
    }
}

ReverbSC::ReverbSC()
{
    setCutoff(qv::strong_type<double, qv__strong_Frequency>(8500.0));
    highPass.kernel.rule = OnePoleSection::Rule::DCBlock;
    highPass.setCutoff(200.0);
    preDelayLines.initLines(1);
}

void ReverbSC::setCutoff(qv::strong_type<double, qv__strong_Frequency> cutoff)
{
    for (std::size_t n = 0; n < lineFilters.size(); ++n)
        lineFilters[n].setCutoff(cutoff.get() * (1.0 + 0.04411 * static_cast<double>(n)));
    updateDamping();
}

void ReverbSC::prepareEffect(qv::strong_type<double, qv__strong_Frequency> rate, int)
{
    sampleRate = rate.get();
    for (std::size_t n = 0; n < lines.size(); ++n) {
        lines[n].prepareDelay(rate, g_delay_params[n]);
        lineFilters[n].prepare(sampleRate);
    }
    updateDamping();
    highPass.prepare(sampleRate);
    // Room for 0.2 s, about 8820 samples at 44100 Hz; the default pre-delay of 0.025 s uses 1102.5
    // of them.
    preDelayLines.initLines(static_cast<std::int32_t>(0.2 * sampleRate));
    preDelay.setSampleRate(sampleRate);
}

void ReverbSC::stop()
{
    for (std::size_t n = 0; n < lines.size(); ++n) {
        lines[n].stop();
        lineFilters[n].kernel.clear();
    }
    highPass.kernel.clear();
    preDelayLines.clear();
}

void ReverbSC::process(int, double& left, double& right)
{
    const auto [dry, wet] = qv::xfade_drywet(mix.current);

    double in[2] = {0.0, 0.0};
    // At zero wet the pre-delay stands still and the lines get neither input nor junction, yet
    // they keep running below on their own states.
    if (wet > 0.0) {
        const double mid = (left + right) * 0.5;
        // With monoAmount 0.85, a left input of 1 and a right input of 0 become 0.575 and 0.425.
        const double aL = (mid - left) * monoAmount + left;
        const double aR = (mid - right) * monoAmount + right;
        const double pL = preDelayLines[0].step(aL, preDelay.samples);
        const double pR = preDelayLines[1].step(aR, preDelay.samples);
        double states = 0.0;
        for (const auto& filter : lineFilters)
            states += filter.kernel.state[0];
        // If all eight states equal s, this is 0.95 × 0.25 × 8s = 1.9s, and each line receives
        // 0.9s once its own state is subtracted. The sum is taken before any filter ticks, so
        // every line sees the same set of states.
        const double junction = junctionGain * 0.25 * states;
        in[0] = pL + junction;
        in[1] = pR + junction;
    }

    double acc[2] = {0.0, 0.0};
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::size_t side = n & 1;
        auto& damping = lineFilters[n];
        const double s = damping.kernel.state[0];
        const double y = lines[n].step(in[side] - s, modDepth) * feedback;
        acc[side] += damping.kernel.tick(y);
    }

    double hL = acc[0];
    double hR = acc[1];
    highPass.kernel.tick(hL, hR);
    const double k = level * 0.35 * wet;
    left = left * dry + hL * k;
    right = right * dry + hR * k;
}
