/*
 * For each block, tickSamples() turns the LFO output into sweep positions held in lfo.out;
 * process() then reads one position per sample, sets the coefficients of all six stages from it
 * and passes both channels through the chain. The last stage's output is kept as feedback for the
 * next sample, so samples must be processed in order.
 */
#include "dsp/Phaser.h"

#include <cstddef>

#include "dsp/simd.h"

const qv::lookup_table_t<1024> Phaser::pht1 = qv::make_sigmoid_table(0.75, 0.071);
const qv::lookup_table_t<1024> Phaser::pht2 = qv::make_sigmoid_table(0.82, 0.083);
const qv::lookup_table_t<1024> Phaser::pht3 = qv::make_sigmoid_table(0.78, 0.069);
const qv::lookup_table_t<1024> Phaser::pht4 = qv::make_sigmoid_table(0.63, 0.052);
const qv::lookup_table_t<1024> Phaser::pht5 = qv::make_sigmoid_table(0.74, 0.067);
const qv::lookup_table_t<1024> Phaser::pht6 = qv::make_sigmoid_table(0.77, 0.075);
const std::vector<std::reference_wrapper<const qv::lookup_table_t<1024>>> Phaser::phase_tables{
    std::cref(pht1), std::cref(pht2), std::cref(pht3), std::cref(pht4), std::cref(pht5), std::cref(pht6)};

Phaser::Phaser()
{
    lfo.type = LFO::Tri;
    lfo.setFrequency(0.2);
    lfo.startPhase = 0.0;
    setBreakPoints(0.02, 0.48);
}

void Phaser::setBreakPoints(double low, double high)
{
    breakLow = low;
    breakRange = high - low;
}

void Phaser::prepareEffect(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize)
{
    sampleRate = rate.get();
    for (OnePoleSection& stage : stages)
        stage.clear();
    feedbackState = {0.0, 0.0};
    lfo.prepare(sampleRate, blockSize);
}

void Phaser::tickSamples(int count)
{
    if (count <= 0)
        return;
    lfo.tickSamples(count);
    const std::span<double> sweep = lfo.out.first(static_cast<std::size_t>(count));
    // Adds 1 and halves: an LFO value of -1 becomes 0, 0 becomes 0.5 and 1 stays 1.
    simd::copy_add_mul(sweep, std::span<const double>(sweep), 1.0, 0.5);
}

void Phaser::process(int index, double& left, double& right)
{
    const double p = lfo.out[static_cast<std::size_t>(index)];
    // The six tables have the same size, so one index and fraction serve all stages.
    const double x = p * 1024.0;
    const auto j = static_cast<std::size_t>(x);
    const double r = x - static_cast<double>(j);
    for (std::size_t s = 0; s < stages.size(); ++s) {
        const qv::lookup_table_t<1024>& curve = phase_tables[s];
        const double c = curve.values[j] + r * curve.delta[j];
        // With the default break points a curve value of 0.5 gives 0.02 + 0.46 × 0.5 = 0.25.
        stages[s].setAllPass(breakLow + breakRange * c);
    }

    double uL = left + feedback * feedbackState[0];
    double uR = right + feedback * feedbackState[1];
    for (OnePoleSection& stage : stages)
        stage.tick(uL, uR);
    // Stored before the dry/wet mix, so the mix setting does not alter the feedback.
    feedbackState = {uL, uR};

    const auto [dry, wet] = qv::xfade_drywet(mix.current);
    left = left * dry + uL * wet;
    right = right * dry + uR * wet;
}
