// A stereo phaser: six first-order all-pass stages in series with feedback
// from the last stage, swept by a triangle LFO through one S-shaped curve per
// stage, so that the six break frequencies move together but not in lockstep.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "core/LookupTable.h"
#include "dsp/Effect.h"
#include "dsp/Filter.h"
#include "dsp/LFO.h"

class Phaser : public Effect
{
public:
    Phaser();

    // Clears the stages, the feedback and the LFO phase; stop() leaves them.
    void prepareEffect(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize) override;
    // Renders the block's sweep positions, 0 … 1.
    void tickSamples(int count) override;
    void process(int index, double& left, double& right) override;

    // The all-pass parameter k runs from `low` (curve at 0) to `high`.
    void setBreakPoints(double low, double high);

    // The stage curves, shared by every phaser; entry s of phase_tables is
    // the curve of stage s.
    static const qv::lookup_table_t<1024> pht1;
    static const qv::lookup_table_t<1024> pht2;
    static const qv::lookup_table_t<1024> pht3;
    static const qv::lookup_table_t<1024> pht4;
    static const qv::lookup_table_t<1024> pht5;
    static const qv::lookup_table_t<1024> pht6;
    static const std::vector<std::reference_wrapper<const qv::lookup_table_t<1024>>> phase_tables;

    std::array<OnePoleSection, 6> stages; // chain order; coefficients set every sample
    double breakLow = 0.02;
    double breakRange = 0.48 - 0.02;
    double feedback = 0.45;
    LFO lfo;
    std::array<double, 2> feedbackState{}; // last stage's previous output, left and right
};
