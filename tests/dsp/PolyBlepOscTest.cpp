#include "dsp/PolyBlepOsc.h"

#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The output equals the naive wave one frame late, except at the two frames
// around each edge (the frames before and after the event).
template <VAOscType Type>
void checkOneFrameLate(double freq, double width)
{
    PolyBlepOsc<Type> osc; // the reference's step and naive shape
    osc.setSampleRate(48000.0);
    osc.setFrequency(freq);
    osc.width = width;

    const int frames = 2000;
    std::vector<double> naive(frames);
    std::set<int> edges; // frames k whose step from k − 1 holds an event
    double p = 0.0;
    for (int k = 0; k < frames; ++k) {
        const double before = p;
        const double n = p + osc.step;
        p = n >= 1.0 ? n - 1.0 : n;
        naive[static_cast<std::size_t>(k)] = osc.naive(p);
        const double edge = Type == VAOscType::Saw ? 2.0 : (Type == VAOscType::Triangle ? 0.5 : width);
        if (n >= 1.0 || (before < edge && n >= edge) || (n >= 1.0 && p >= edge))
            edges.insert(k);
    }
    int compared = 0;
    PolyBlepOsc<Type> again;
    again.setSampleRate(48000.0);
    again.setFrequency(freq);
    again.width = width;
    again.prevWidth = width;
    double first = again.tick(nullptr);
    EXPECT_EQ(first, 0.0); // nothing was held before the first frame
    for (int k = 0; k + 1 < frames; ++k) {
        const double out = again.tick(nullptr); // frame k
        if (edges.count(k) || edges.count(k + 1))
            continue;
        ASSERT_EQ(out, naive[static_cast<std::size_t>(k)]) << "frame " << k;
        ++compared;
    }
    EXPECT_GT(compared, frames / 2);
    EXPECT_FALSE(edges.empty());
}

TEST(PolyBlepOsc, SawIsTheNaiveWaveOneFrameLate)
{
    checkOneFrameLate<VAOscType::Saw>(1234.5, 0.5);
}

TEST(PolyBlepOsc, TriangleIsTheNaiveWaveOneFrameLate)
{
    checkOneFrameLate<VAOscType::Triangle>(987.0, 0.5);
}

TEST(PolyBlepOsc, PulseIsTheNaiveWaveOneFrameLate)
{
    checkOneFrameLate<VAOscType::Pulse>(1234.5, 0.5);
    checkOneFrameLate<VAOscType::Pulse>(700.0, 0.3);
}

// At an edge the two corrected frames bracket the jump: a sawtooth wrapping
// exactly on a frame (event fraction 0) puts the midpoint of the jump there.
TEST(PolyBlepOsc, EdgeOnAFrameGivesTheMidpoint)
{
    PolyBlepSawOsc osc;
    osc.setSampleRate(8.0);
    osc.setFrequency(1.0); // step 1/8, exact in binary
    std::vector<double> out(17);
    for (double& v : out)
        v = osc.tick(nullptr);
    // Frame 7 (phase 0 after the wrap) is returned by tick 8.
    EXPECT_DOUBLE_EQ(out[8], -1.0 + 1.0); // naive −1 plus half the jump of −2 undone
    EXPECT_DOUBLE_EQ(out[7], 2.0 * 0.875 - 1.0); // the frame before: u = 0, untouched
}

// reset() drops the pending correction; the phase runs on.
TEST(PolyBlepOsc, ResetKeepsThePhase)
{
    PolyBlepPulseOsc osc;
    osc.setSampleRate(48000.0);
    osc.setFrequency(2000.0);
    for (int i = 0; i < 12; ++i)
        osc.tick(nullptr);
    const double phase = osc.phase;
    osc.pending = 0.3;
    osc.prevWidth = 0.1;
    osc.reset();
    EXPECT_EQ(osc.phase, phase);
    EXPECT_EQ(osc.pending, 0.0);
    EXPECT_EQ(osc.prevWidth, 0.5);
}

} // namespace
