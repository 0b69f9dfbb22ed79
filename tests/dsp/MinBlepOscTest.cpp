#include "dsp/MinBlepOsc.h"

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kernel = minblep::Tovan<64, 64>;

TEST(MinBlepOsc, StepTableIsFilledOnceForAllOscillators)
{
    EXPECT_EQ(Kernel::fills(), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            MinBlepSawOsc saw;
            MinBlepPulseOsc pulse;
            saw.setFrequency(1000.0);
            for (int i = 0; i < 200; ++i)
                pulse.tick(nullptr), saw.tick(nullptr);
        });
    for (auto& t : threads)
        t.join();
    MinBlepSawOsc more[3];
    (void)more;
    EXPECT_EQ(Kernel::fills(), 1);
    ASSERT_EQ(Kernel::blep.size(), 4097u);
    EXPECT_LT(std::fabs(Kernel::blep.front()), 1e-3);
    EXPECT_EQ(Kernel::blep.back(), 1.0);
    // The step rises within the first few frames and rings out towards 1.
    EXPECT_LT(Kernel::blep[64 * 2], 0.1);
    EXPECT_NEAR(Kernel::blep[64 * 8], 1.0, 0.1);
    for (std::size_t i = 64 * 32; i < Kernel::blep.size(); ++i)
        ASSERT_NEAR(Kernel::blep[i], 1.0, i < 64 * 56 ? 0.005 : 1e-4) << i;
}

// The correction starts at the event (minimum phase): the sawtooth is
// untouched before its wrap and has fallen a few frames after it.
TEST(MinBlepOsc, SawFallsRightAfterTheWrap)
{
    MinBlepSawOsc osc;
    osc.setSampleRate(48000.0);
    osc.setFrequency(480.0); // a hundred frames a cycle
    std::vector<double> out;
    std::vector<double> naive;
    int wrap = -1;
    for (int i = 0; i < 260; ++i) {
        const double before = osc.phase;
        out.push_back(osc.tick(nullptr));
        naive.push_back(osc.naive(osc.phase));
        if (osc.phase < before && wrap < 0)
            wrap = i;
    }
    ASSERT_GT(wrap, 0);
    for (int i = 0; i < wrap; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], naive[static_cast<std::size_t>(i)]) << i;
    EXPECT_GT(out[static_cast<std::size_t>(wrap)], 0.9); // the step has barely begun
    EXPECT_LT(out[static_cast<std::size_t>(wrap + 6)], -0.5);
    for (double v : out)
        EXPECT_TRUE(std::isfinite(v));
}

// reset() drops pending corrections and sets the remembered width; the phase
// runs on.
TEST(MinBlepOsc, ResetClearsCorrectionsOnly)
{
    MinBlepPulseOsc osc;
    osc.setSampleRate(48000.0);
    osc.setFrequency(3000.0);
    for (int i = 0; i < 37; ++i)
        osc.tick(nullptr);
    const double phase = osc.phase;
    osc.prevWidth = 0.2;
    osc.reset();
    EXPECT_EQ(osc.phase, phase);
    EXPECT_EQ(osc.prevWidth, 0.5);
    for (double c : osc.corrections)
        EXPECT_EQ(c, 0.0);
}

} // namespace
