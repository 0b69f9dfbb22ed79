// The reverb of the preview synthesizer: an eight-line feedback delay network.
#pragma once

#include <array>
#include <cstdint>

#include "core/StrongType.h"
#include "dsp/DelayLine.h"
#include "dsp/Effect.h"
#include "dsp/Filter.h"
#include "dsp/SampleTime.h"

// One line of the network. Its read position moves at a speed chosen at random
// once per segment, so that its delay wanders around the table delay: at each
// segment start a draw r in −1 .. 1 sets the delay the segment ends on to
// table delay − r × depth × variation (in samples), which keeps the wander
// within the table delay ± that depth however long the line runs.
struct SegmentDelay
{
    // One row of the line table.
    struct Params
    {
        double delay;       // seconds
        double variation;   // seconds one segment can move the delay, before the depth
        double segment;     // seconds per segment
        std::int32_t seed;  // the line's generator start value
    };

    void prepareDelay(qv::strong_type<double, qv__strong_Frequency> rate, const Params& params);

    // One sample: starts a segment when due, reads at readPos, advances it and
    // writes `input`. Returns the delayed signal.
    double step(double input, double modDepth);

    // Silences the line and puts it back to its table delay; the generator runs
    // on.
    void stop();

    // The distance from the read position to the write position, in samples.
    double currentDelay() const;

    double readStep = 1.0;              // read advance per sample in this segment
    std::int32_t segmentRemaining = 0;  // 0: a segment starts at the next sample
    double driftScale = 0.0;            // variation × rate / segmentLength
    std::int32_t segmentLength = 1;     // samples per segment
    std::int32_t writePos = 0;
    std::int32_t mask = 0;              // size − 1
    delay_detail::Buffer buffer = delay_detail::Buffer(1, 0.0);
    double readPos = 0.0;               // in [0, size)
    std::int32_t seed = 555;
    double tableDelay = 0.0;            // table delay × rate, samples
    double variationSamples = 0.0;      // variation × rate

private:
    void startSegment(double modDepth);
};

// The line table: delays 2473, 2767, 3217, 3557, 3907, 4127, 2143 and 1933
// samples at 44100 Hz.
extern const std::array<SegmentDelay::Params, 8> g_delay_params;

// A stereo pre-delay feeds the lines; they share one scattering junction (the
// scaled sum of the eight damping states added to every line's input, the
// line's own state subtracted); even lines feed the left output, odd lines the
// right. Each line's output is scaled by the feedback gain and damped by its
// own one-pole low-pass. A DC-blocking high-pass at 200 Hz follows.
class ReverbSC : public Effect
{
public:
    ReverbSC();

    void stop() override;
    void prepareEffect(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize) override;
    void process(int index, double& left, double& right) override;

    // Damping cutoffs fc × (1 + 0.04411 n) for line n; each filter's
    // coefficient is computed for at most 0.3 × the sample rate, which keeps
    // the network stable at low rates.
    void setCutoff(qv::strong_type<double, qv__strong_Frequency> cutoff);

    double level = 0.8;
    double junctionGain = 0.95;
    double modDepth = 0.68;
    double feedback = 0.91;
    double monoAmount = 0.85; // 0: channels as they are, 1: both mono
    std::array<SegmentDelay, 8> lines;
    std::array<Filter<VAOnePoleT<VAOneType::LowPass, 1>>, 8> lineFilters;
    Filter<OnePoleSection> highPass;
    DelayLines<InterpolationType::Lagrange, 2> preDelayLines;
    SampleTime preDelay{0.025};

private:
    void updateDamping();
};
