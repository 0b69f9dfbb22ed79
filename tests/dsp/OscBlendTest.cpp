// The waveform blends and their crossfade curves.
#include "dsp/OscBlend.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// The ends must be exact, not merely close, because the blends rely on them to reproduce a single
// waveform bit for bit at the ends of the range.
TEST(XfadeCurves, EveryCurveRunsFromZeroToOne)
{
    const xfade_curves::table* tables[] = {
        &osc::xfade_table,        &lfo_lo::xfade1_table1, &lfo_lo::xfade1_table2, &lfo_lo::xfade2_table1,
        &lfo_lo::xfade2_table2,   &lfo_hi::xfade1_table1, &lfo_hi::xfade1_table2, &lfo_hi::xfade2_table1,
        &lfo_hi::xfade2_table2,
    };
    for (const auto* t : tables) {
        EXPECT_EQ(t->values[0], 0.0);
        EXPECT_EQ(t->values[1024], 1.0);
    }
    EXPECT_EQ(osc::xfade.first, &osc::xfade_table);
    EXPECT_EQ(osc::xfade.second, &osc::xfade_table);
    // The curve bends well below a straight line, which would give 0.5 here.
    EXPECT_NEAR(osc::xfade_table(0.5), 0.27, 1e-6);
    // The crossfade gives A at 0, B at 1 and A + B at the middle.
    EXPECT_EQ(xfade_curves::crossfade(lfo_hi::xfade1, 0.3, 0.6, 0.0), 0.3);
    EXPECT_EQ(xfade_curves::crossfade(lfo_hi::xfade1, 0.3, 0.6, 1.0), 0.6);
    EXPECT_EQ(xfade_curves::crossfade(lfo_hi::xfade1, 0.3, 0.6, 0.5), 0.3 + 0.6);
}

// Expected triangle: 0.75 at phase 0, down through 0 at a quarter cycle to -0.75 at the half, then
// back up.
double lfoTri(double p)
{
    return -0.75 * (1.0 - 2.0 * std::fabs(2.0 * p - 1.0));
}
// Expected sawtooth, falling from 0.9 towards -1.1. The offset of -0.1 takes it past -1 near the
// end of the cycle, which is one reason mixes are clamped.
double lfoSaw(double p)
{
    return (1.0 - 2.0 * p) - 0.1;
}

TEST(LfoBlend, PureShapesAndTheirMixes)
{
    const double phases[] = {0.0, 0.1, 0.3, 0.5, 0.7, 0.95};
    for (double p : phases) {
        LfoBlend lfo;
        lfo.width = 0.5;
        lfo.phase = p;
        lfo.blend = 0.25;
        // A blend of 0.25 is halfway from triangle to sawtooth, where the crossfade is the plain
        // sum. At phase 0 that is 0.75 + 0.9 = 1.65, clamped to 1.
        EXPECT_EQ(lfo.tick_hi(), std::clamp(lfoTri(p) + lfoSaw(p), -1.0, 1.0)) << p;
        EXPECT_EQ(lfo.phase, p + lfo.step);

        // Each tick advances the phase, so it is put back before the next shape is read at the
        // same point.
        lfo.phase = p;
        lfo.blend = 1.0;
        // At the top of the range the low version gives a square of 0 and 1, while the high
        // version gives -0.53 and 0.47.
        EXPECT_EQ(lfo.tick_lo(), p < 0.5 ? 0.0 : 1.0);
        lfo.phase = p;
        EXPECT_EQ(lfo.tick_hi(), p < 0.5 ? -0.53 : 0.47);

        lfo.phase = p;
        lfo.blend = 125.0 / 127.0;
        EXPECT_EQ(lfo.tick_lo(), p < 0.5 ? 0.0 : 1.0);

        lfo.phase = p;
        lfo.blend = 124.0 / 127.0;
        // The sawtooth-to-square mix spans 61/127 above 0.5 and so ends at 124.5/127. At 124/127
        // it is still a mix, with u about 0.992, whereas 125/127 above is already the pure 0 and 1
        // square.
        const double u = (124.0 / 127.0 - 0.5) / 0.4803149606299213;
        const double sq = p < 0.5 ? -0.53 : 0.47;
        EXPECT_EQ(lfo.tick_lo(), std::clamp(xfade_curves::crossfade(lfo_lo::xfade2, lfoSaw(p), sq, u), -1.0, 1.0));
        EXPECT_LT(u, 1.0);

        for (double x : {0.0, 0.5}) {
            lfo.blend = x;
            lfo.phase = p;
            EXPECT_EQ(lfo.tick_lo(), x == 0.0 ? lfoTri(p) : lfoSaw(p));
            lfo.phase = p;
            EXPECT_EQ(lfo.tick_hi(), x == 0.0 ? lfoTri(p) : lfoSaw(p));
        }
    }
}

TEST(LfoBlend, PhaseWrapsOnce)
{
    LfoBlend lfo;
    lfo.step = 0.3;
    lfo.phase = 0.8;
    lfo.tick_lo();
    // 0.8 + 0.3 = 1.1 wraps to 0.1: the overshoot is kept, since restarting at 0 would pull the
    // frequency off.
    EXPECT_NEAR(lfo.phase, 0.1, 1e-15);
}

// The blend against three free oscillators ticked alongside.
struct Reference
{
    Reference()
    {
        tri.setFrequency(700.0);
        saw.setFrequency(700.0);
        pulse.setFrequency(700.0);
        pulse.width = 0.3;
    }
    TriangleOsc tri;
    SawOsc saw;
    PulseOsc pulse;
};

// Must match the settings in Reference, or the exact comparisons below fail.
void setUp(OscBlend& b)
{
    b.osc1.setFrequency(700.0);
    b.osc2.setFrequency(700.0);
    b.osc3.setFrequency(700.0);
    b.osc3.width = 0.3;
}

TEST(OscBlend, EndsAndMiddleAreThePureOscillators)
{
    struct Case {
        double blend;
        double triGain, sawGain, pulseGain;
    };
    // Blends outside 0 to 1 act like the nearer end, and NaN acts like 1. The triangle and
    // sawtooth gains serve as flags for the branches below; 0.667 is the level of the pulse.
    for (const Case c : {Case{0.0, 1.0, 0.0, 0.0}, Case{0.5, 0.0, 1.0, 0.0}, Case{1.0, 0.0, 0.0, 0.667},
                         Case{0.75, 0.0, 1.0, 0.667}, Case{-1.0, 1.0, 0.0, 0.0}, Case{2.0, 0.0, 0.0, 0.667},
                         Case{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0, 0.667}}) {
        OscBlend blend;
        setUp(blend);
        blend.blend = c.blend;
        Reference ref;
        for (int i = 0; i < 500; ++i) {
            // All three references run on every sample, heard or not, so their phases stay in step
            // with the oscillators inside the blend.
            const double a = ref.tri.tick(nullptr);
            const double b = ref.saw.tick(nullptr);
            const double p = 0.667 * ref.pulse.tick(nullptr);
            double expected = 0.0;
            if (c.triGain != 0.0)
                expected = a;
            else if (c.sawGain != 0.0 && c.pulseGain != 0.0)
                expected = b + p;
            else if (c.sawGain != 0.0)
                expected = b;
            else
                expected = p;
            ASSERT_EQ(blend.tick(nullptr), expected) << c.blend << " at " << i;
        }
    }
}

TEST(OscBlend, SyncedBlendFollowsItsPartner)
{
    OscBlend master, slave;
    setUp(master);
    master.osc1.setFrequency(300.0);
    master.osc2.setFrequency(300.0);
    master.osc3.setFrequency(300.0);
    setUp(slave);
    slave.blend = 0.3;

    Reference masterRef, slaveRef;
    masterRef.tri.setFrequency(300.0);
    masterRef.saw.setFrequency(300.0);
    masterRef.pulse.setFrequency(300.0);

    for (int i = 0; i < 2000; ++i) {
        // The partner ticks first, so the slave reads its state for the current sample. The
        // references keep the same order.
        master.tick(nullptr);
        const double y = slave.tick(&master);
        masterRef.tri.tick(nullptr);
        masterRef.saw.tick(nullptr);
        masterRef.pulse.tick(nullptr);
        // Each waveform syncs to its own counterpart in the partner, not to the partner's mixed
        // output.
        const double a = slaveRef.tri.tick(&masterRef.tri);
        const double b = slaveRef.saw.tick(&masterRef.saw);
        slaveRef.pulse.tick(&masterRef.pulse);
        // A blend of 0.3 lies in the triangle-to-sawtooth half, at 0.3 / 0.5 = 0.6 of the way.
        ASSERT_EQ(y, xfade_curves::crossfade(osc::xfade, a, b, 0.6)) << i;
    }
    // The pulse is silent at this blend but must have run and synced all the same, so that it
    // comes in at the right phase when the blend moves up.
    EXPECT_EQ(slave.osc3.phase, slaveRef.pulse.phase);
}

} // namespace
