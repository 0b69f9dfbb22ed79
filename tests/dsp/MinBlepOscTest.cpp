#include "dsp/MinBlepOsc.h"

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
    // The step rises to about 1 within the first frames and keeps near it.
    EXPECT_NEAR(Kernel::blep[64 * 8], 1.0, 0.1);
    for (std::size_t i = 64 * 16; i < Kernel::blep.size(); ++i)
        ASSERT_NEAR(Kernel::blep[i], 1.0, 0.01) << i;
}

// A jump of the naive wave shows at once: the sawtooth falls in the frame in
// which its phase wraps.
TEST(MinBlepOsc, SawFallsInTheFrameOfTheWrap)
{
    MinBlepSawOsc osc;
    osc.setSampleRate(48000.0);
    osc.setFrequency(4800.0); // ten frames a cycle
    osc.phase = 0.05;
    std::vector<double> out(40);
    for (double& v : out)
        v = osc.tick(nullptr);
    // The phase wraps on tick 9 (0.05 + 10 × 0.1 ≥ 1).
    EXPECT_GT(out[8], 0.5);
    EXPECT_LT(out[9], -0.3);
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
