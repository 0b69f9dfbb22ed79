// The amplitude envelope: stage timing, retrigger from the current level, the
// key and pedal rules and the 24 ms sustain ramp.
#include "dsp/ADSR.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioOut.h"
#include "core/EnvelopeTables.h"

namespace {

// Each call returns a fresh envelope, so tests share no state. The three tables are passed by
// reference and the envelope keeps pointing at them, so they have to outlive it.
ADSR makeEnvelope()
{
    return ADSR(p6::aeg_atk_curve, p6::aeg_dec_curve, p6::aeg_rel_curve);
}

TEST(ADSR, ConstructionDefaults)
{
    const ADSR env = makeEnvelope();
    EXPECT_EQ(env.state, ADSR::Idle);
    EXPECT_EQ(env.sampleRate, 22050.0);
    EXPECT_EQ(env.attack.from, 0.0);
    EXPECT_EQ(env.attack.to, 1.0);
    EXPECT_EQ(env.attack.step, 1.0);
    EXPECT_EQ(env.decay.from, 1.0);
    EXPECT_EQ(env.decay.to, 1.0);
    // A step is the reciprocal of the stage length in samples: 1 / 22050 is one second at the
    // default rate, and 1 / 441 for the release is 20 ms. The attack's step of 1 is that of a
    // stage no longer than one sample.
    EXPECT_EQ(env.decay.step, 1.0 / 22050.0);
    EXPECT_EQ(env.release.from, 1.0);
    EXPECT_EQ(env.release.to, 0.0);
    EXPECT_EQ(env.release.step, 1.0 / 441.0);
    // Comparing addresses rather than values shows that the envelope refers to the shared table
    // and holds no copy of it.
    EXPECT_EQ(&env.attack.curve.get(), &p6::aeg_atk_curve);
    EXPECT_EQ(&env.release.curve.get(), &p6::aeg_rel_curve);
}

TEST(ADSR, NewEnvelopeTicksZeroAndStaysIdle)
{
    ADSR env = makeEnvelope();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(env.tick(), 0.0);
    EXPECT_EQ(env.state, ADSR::Idle);
}

// A tick returns the level at the current phase and then advances. With a step of 1 the first tick
// gives 0 and leaves the phase at 1, still in Attack; the second gives the end value and enters
// Decay with the phase back at 0.
TEST(ADSR, DefaultAttackTakesTwoTicksThenTheDecayRuns)
{
    ADSR env = makeEnvelope();
    env.setSampleRate(1000.0);
    env.setDecayTime(0.1); // 100 samples
    env.decay.to = 0.25;
    env.keyOn(1.0);
    EXPECT_EQ(env.state, ADSR::Attack);
    EXPECT_EQ(env.tick(), 0.0);
    EXPECT_EQ(env.state, ADSR::Attack);
    EXPECT_EQ(env.tick(), 1.0);
    EXPECT_EQ(env.state, ADSR::Decay);
    EXPECT_EQ(env.phase, 0.0);
    // The first decay tick returns the start of the decay, then it falls.
    EXPECT_EQ(env.tick(), 1.0);
    // Starts at 1 because the first decay tick was already taken above. The limit of 1000 keeps a
    // decay that never ends from hanging the test.
    int ticks = 1;
    double last = 1.0;
    while (env.state == ADSR::Decay && ticks < 1000) {
        const double v = env.tick();
        EXPECT_LE(v, last);
        last = v;
        ++ticks;
    }
    EXPECT_EQ(env.state, ADSR::Sustain);
    EXPECT_EQ(last, 0.25);
    // The phases 0, 0.01 and so on up to 0.99 take 100 ticks, and one more returns the end level.
    // The tolerance of 1 covers rounding in the summed phase, which may reach 1 an addition early
    // or late.
    EXPECT_NEAR(ticks, 101, 1); // about 1 / decay.step samples
    EXPECT_EQ(env.tick(), 0.25);
}

TEST(ADSR, StageStepRule)
{
    ADSR env = makeEnvelope();
    env.setSampleRate(44100.0);
    struct Case {
        double samples;
        double step;
    };
    // Lengths of one sample or less all give a step of 1, so zero seconds causes no division by
    // zero; above that the step is 1 / samples, for example 0.5 for two. The comparison allows for
    // rounding in samples / 44100 * 44100.
    for (const Case c : {Case{0.0, 1.0}, Case{0.5, 1.0}, Case{1.0, 1.0}, Case{2.0, 0.5}, Case{441.0, 1.0 / 441.0}}) {
        env.setDecayTime(c.samples / 44100.0);
        EXPECT_DOUBLE_EQ(env.decay.step, c.step) << c.samples;
    }
    // A one-sample stage: the stage value once, then its end.
    env.setAttackTime(1.0 / 44100.0);
    env.keyOn(1.0);
    EXPECT_EQ(env.tick(), 0.0);
    EXPECT_EQ(env.tick(), 1.0);
    EXPECT_EQ(env.state, ADSR::Decay);
    // setSampleRate recomputes every stage from its seconds.
    env.setReleaseTime(0.5);
    // The release of 0.5 s becomes 500 samples at 1000 Hz. The attack of 1 / 44100 s is now about
    // 0.02 samples, so its step stays at 1.
    env.setSampleRate(1000.0);
    EXPECT_DOUBLE_EQ(env.release.step, 1.0 / 500.0);
    EXPECT_EQ(env.attack.step, 1.0);
}

TEST(ADSR, RetriggerDuringReleaseContinuesFromTheLevel)
{
    ADSR env = makeEnvelope();
    env.setSampleRate(44100.0);
    env.setAttackTime(0.5);
    // State and level are set by hand to stand for a release caught halfway, without ticking one
    // there.
    env.state = ADSR::Release;
    env.level = 0.5;
    env.keyOn(1.0);
    EXPECT_EQ(env.state, ADSR::Attack);
    EXPECT_TRUE(env.keyDown);
    const auto& values = p6::aeg_atk_curve.values;
    // keyOn places the phase on a table point, a multiple of 1 / 1024, so this product is exact
    // and the cast cannot land on the neighbouring index.
    const std::size_t i = static_cast<std::size_t>(env.phase * 1024.0);
    EXPECT_EQ(env.phase, static_cast<double>(i) / 1024.0);
    // These bounds come before the table reads because values[i - 1] needs an index above 0.
    ASSERT_GT(i, 0u);
    ASSERT_LT(i, 1024u);
    // Point i is the first one at or above the old level. The attack runs from 0 to 1, so table
    // values can be compared with levels directly.
    EXPECT_GE(values[i], 0.5);
    EXPECT_LT(values[i - 1], 0.5);
    const double next = env.tick();
    EXPECT_GE(next, 0.5);
    EXPECT_LE(next - 0.5, values[i] - values[i - 1]); // within one table step, no jump to 0
}

TEST(ADSR, RetriggerAboveTheCurveOrWithAFlatAttackEndsTheAttack)
{
    ADSR env = makeEnvelope();
    env.setSampleRate(44100.0);
    env.setAttackTime(0.5);
    // No point of the curve reaches 1.5, so the search ends at phase 1, and the next tick returns
    // attack.to and leaves the stage.
    env.level = 1.5;
    env.keyOn(1.0);
    EXPECT_EQ(env.phase, 1.0);
    EXPECT_EQ(env.tick(), 1.0);
    EXPECT_EQ(env.state, ADSR::Decay);

    // attack.from and attack.to within 2^-22: the search is for 1, which
    // this curve first reaches at its last point.
    ADSR flat = makeEnvelope();
    // The span is 2^-23, below the 2^-22 limit. Scaling level 0 by so small a span would give a
    // huge negative target, which the first point already meets, so phase 1 rather than 0 shows
    // that the flat case was taken.
    flat.attack.from = 1.0 - 0x1p-23;
    flat.level = 0.0;
    flat.keyOn(1.0);
    EXPECT_EQ(flat.phase, 1.0);
    flat.tick();
    EXPECT_EQ(flat.state, ADSR::Decay);
}

TEST(ADSR, KeyOnTakesTheReleaseStartFromTheSustainLevel)
{
    ADSR env = makeEnvelope();
    // decay.to is written directly, so the 0.3 found in release.from can come only from keyOn; the
    // default there is 1. The 0.5 given to keyOn does not affect it.
    env.decay.to = 0.3;
    env.keyOn(0.5);
    EXPECT_EQ(env.release.from, 0.3);
}

TEST(ADSR, KeyOffInIdleOrReleaseOnlyClearsKeyDown)
{
    for (ADSR::State state : {ADSR::Idle, ADSR::Release}) {
        ADSR env = makeEnvelope();
        env.state = state;
        env.keyDown = true;
        // These values differ from the defaults and from each other, so a restarted release would
        // show: the phase would drop to 0 and release.from would become 0.4. A second keyOff must
        // not begin the tail again.
        env.level = 0.4;
        env.phase = 0.3;
        env.release.from = 0.9;
        env.keyOff(0.0);
        EXPECT_FALSE(env.keyDown);
        EXPECT_EQ(env.state, state);
        EXPECT_EQ(env.phase, 0.3);
        EXPECT_EQ(env.release.from, 0.9);
        EXPECT_EQ(env.level, 0.4);
    }
}

TEST(ADSR, KeyOffStartsTheReleaseFromTheLevel)
{
    ADSR env = makeEnvelope();
    env.setSampleRate(1000.0);
    env.setAttackTime(0.01);
    env.keyOn(1.0);
    // Five ticks of a ten-sample attack leave the envelope partway up, so the release has to start
    // from a level that is neither 0 nor the peak.
    for (int i = 0; i < 5; ++i)
        env.tick();
    const double level = env.level;
    env.keyOff(0.0);
    EXPECT_EQ(env.state, ADSR::Release);
    EXPECT_EQ(env.release.from, level);
    EXPECT_EQ(env.phase, 0.0);
    EXPECT_EQ(env.tick(), level); // the release starts where the attack was
    int ticks = 0;
    while (env.state != ADSR::Idle && ticks < 100000) {
        env.tick();
        ++ticks;
    }
    EXPECT_EQ(env.state, ADSR::Idle);
    EXPECT_EQ(env.level, 0.0);
}

TEST(ADSR, PedalHoldsTheStageAndPedalOffReleasesFromThatLevel)
{
    ADSR env = makeEnvelope();
    env.setSampleRate(1000.0);
    env.setDecayTime(0.5);
    env.decay.to = 0.2;
    env.keyOn(1.0);
    env.pedalOn();
    // Two ticks use up the default one-sample attack, so the key is released in Decay.
    env.tick();
    env.tick();
    env.keyOff(0.0);
    EXPECT_FALSE(env.keyDown);
    EXPECT_EQ(env.state, ADSR::Decay);
    // The pedal puts off the release but does not freeze the envelope: it goes on through 50 of
    // the 500 decay samples.
    for (int i = 0; i < 50; ++i)
        env.tick();
    EXPECT_EQ(env.state, ADSR::Decay);
    const double level = env.level;
    // With the key already up, lifting the pedal performs the release that keyOff put off, from
    // the level reached by now and not from the one at keyOff.
    env.pedalOff();
    EXPECT_EQ(env.state, ADSR::Release);
    EXPECT_EQ(env.release.from, level);
    EXPECT_EQ(env.phase, 0.0);

    // With the key still down, pedalOff changes only the flag.
    ADSR held = makeEnvelope();
    held.keyOn(1.0);
    held.tick();
    held.pedalOn();
    held.pedalOff();
    EXPECT_FALSE(held.pedalDown);
    EXPECT_EQ(held.state, ADSR::Attack);
}

TEST(ADSR, SustainAtOrAboveTheLevelEndsTheDecay)
{
    ADSR env = makeEnvelope();
    env.setSampleRate(1000.0);
    env.setDecayTime(1.0);
    env.decay.to = 0.0;
    env.keyOn(1.0);
    while (env.state != ADSR::Decay)
        env.tick();
    // 300 of 1000 decay samples, so the level is well inside the fall; the two assertions below
    // make sure of it before it is used as the new sustain level.
    for (int i = 0; i < 300; ++i)
        env.tick();
    const double level = env.level;
    ASSERT_LT(level, 1.0);
    ASSERT_GT(level, 0.0);
    // A sustain level equal to the current one counts as reached, as there is nothing left to
    // fall, so Sustain begins at once and holds exactly this level.
    env.setSustainLevel(level, false);
    EXPECT_EQ(env.state, ADSR::Sustain);
    EXPECT_EQ(env.level, level);
    EXPECT_EQ(env.tick(), level);

    // Below the level the decay goes on towards the new sustain level.
    ADSR lower = makeEnvelope();
    lower.setDecayTime(1.0);
    lower.keyOn(1.0);
    lower.tick();
    lower.tick();
    // After two ticks the level is still 1, above 0.5, so the stage does not change. Both the
    // decay's target and the release's start move to the new value.
    lower.updateSustainLevel(0.5);
    EXPECT_EQ(lower.state, ADSR::Decay);
    EXPECT_EQ(lower.decay.to, 0.5);
    EXPECT_EQ(lower.release.from, 0.5);
    EXPECT_EQ(lower.sustainLevel, 0.0); // updateSustainLevel leaves it
}

TEST(ADSR, SustainRampOverTwentyFourMilliseconds)
{
    const AudioOut::ScopedOpenForTest open(true);
    struct Case {
        double rate;
        int samples;
    };
    // 24 ms is 1058.4 samples at 44100 Hz and 529.2 at 22050 Hz; the fraction is dropped.
    for (const Case c : {Case{44100.0, 1058}, Case{22050.0, 529}}) {
        SCOPED_TRACE(c.rate);
        ADSR env = makeEnvelope();
        env.setSampleRate(c.rate);
        env.setDecayTime(0.001);
        env.keyOn(1.0);
        while (env.state != ADSR::Sustain)
            env.tick();
        env.setSustainLevel(0.6, false);
        const double x = 0.35;
        env.setSustainLevel(x, true);
        EXPECT_EQ(env.rampRemaining, c.samples);
        EXPECT_EQ(env.decay.to, 0.6); // nothing moves before the ticks
        const double step = (x - 0.6) / c.samples;
        EXPECT_EQ(env.sustainStep, step);
        double expected = 0.6;
        for (int i = 1; i <= c.samples; ++i) {
            const double v = env.tick();
            // The expected value is built by the same repeated additions, since i * step could
            // differ in the last bits. The final sample is set to x itself because the summed
            // steps may miss it slightly.
            expected = i == c.samples ? x : expected + step;
            ASSERT_EQ(env.decay.to, expected) << i;
            ASSERT_EQ(v, expected) << i;
        }
        EXPECT_EQ(env.decay.to, x); // the last one bit for bit
        EXPECT_EQ(env.sustainLevel, x);
        EXPECT_EQ(env.rampRemaining, 0);
        EXPECT_EQ(env.tick(), x);
    }
}

TEST(ADSR, FirstRampStartsFromZero)
{
    const AudioOut::ScopedOpenForTest open(true);
    ADSR env = makeEnvelope();
    env.setSampleRate(44100.0);
    // The ramp starts from sustainLevel, which is still 0, and not from decay.to. No key was
    // pressed, so the tick below also shows that the ramp advances in Idle.
    env.setSustainLevel(0.5, true);
    EXPECT_EQ(env.sustainStep, 0.5 / 1058);
    env.tick();
    EXPECT_EQ(env.decay.to, 0.5 / 1058); // decay.to was 1, the ramp runs from 0
}

TEST(ADSR, SustainAppliedAtOnceWhenClosedOrNotRamped)
{
    for (bool openOutput : {false, true}) {
        const AudioOut::ScopedOpenForTest open(openOutput);
        ADSR env = makeEnvelope();
        env.setSampleRate(44100.0);
        env.setDecayTime(0.0);
        env.keyOn(1.0);
        while (env.state != ADSR::Sustain)
            env.tick();
        // The two passes cover both ways to skip the ramp: one asked for while the output is
        // closed, and none asked for while it is open.
        env.setSustainLevel(0.42, !openOutput); // ramp asked only while closed
        EXPECT_EQ(env.rampRemaining, 0);
        EXPECT_EQ(env.sustainLevel, 0.42);
        EXPECT_EQ(env.decay.to, 0.42);
        EXPECT_EQ(env.tick(), 0.42);
    }
}

TEST(ADSR, RampDuringReleaseChangesOnlyTheSustain)
{
    const AudioOut::ScopedOpenForTest open(true);
    ADSR reference = makeEnvelope();
    ADSR env = makeEnvelope();
    for (ADSR* e : {&reference, &env}) {
        e->setSampleRate(44100.0);
        // 0.05 s is 2205 samples, so the 1058-sample ramp ends while the release is still running.
        e->setReleaseTime(0.05);
        e->keyOn(1.0);
        for (int i = 0; i < 10; ++i)
            e->tick();
        e->keyOff(0.0);
        e->tick();
    }
    const double releaseFrom = env.release.from;
    env.setSustainLevel(0.1, true);
    for (int i = 0; i < 1058; ++i)
        ASSERT_EQ(env.tick(), reference.tick()) << i;
    EXPECT_EQ(env.decay.to, 0.1);
    // Moving release.from during a release would rescale the tail and make the output jump, so
    // here the ramp leaves it alone.
    EXPECT_EQ(env.release.from, releaseFrom);
    EXPECT_EQ(env.state, ADSR::Release);
}

// Rendering a block gives the levels of as many single ticks, through every
// stage, a sustain ramp and a release, for blocks of uneven lengths; with a
// decay between two equal levels too.
TEST(ADSR, BlockMatchesSingleTicks)
{
    const AudioOut::ScopedOpenForTest open(true);
    for (const double sustain : {0.6, 1.0, 0.0}) {
        SCOPED_TRACE(sustain);
        ADSR a = makeEnvelope(), b = makeEnvelope();
        for (ADSR* e : {&a, &b}) {
            e->setSampleRate(44100.0);
            e->setAttackTime(0.01);
            e->setDecayTime(0.05);
            e->setSustainLevel(sustain, false);
            e->setReleaseTime(0.03);
        }
        std::vector<double> block(1000);
        auto step = [&](int n) {
            // The block version runs on one envelope and single ticks on its twin. State, phase
            // and level are compared after each block as well, so a difference not yet audible is
            // caught.
            a.tickBlock(block.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(block[static_cast<std::size_t>(i)], b.tick()) << i;
            ASSERT_EQ(a.state, b.state);
            ASSERT_EQ(a.phase, b.phase);
            ASSERT_EQ(a.level, b.level);
        };
        step(7);
        a.keyOn(1.0);
        b.keyOn(1.0);
        // 3996 samples against 441 of attack and 2205 of decay: both stage changes fall inside a
        // block, and the last blocks are pure sustain.
        for (int k = 0; k < 12; ++k)
            step(333);
        a.setSustainLevel(0.2, true);
        b.setSustainLevel(0.2, true);
        // The ramp's 1058 samples run past this block and end 58 samples into the next, so its
        // remaining count has to carry over between calls.
        step(1000);
        step(1000);
        a.keyOff(0.5);
        b.keyOff(0.5);
        // 2560 samples cover the 1323 of the release, which ends inside the third block; the rest
        // is Idle.
        for (int k = 0; k < 5; ++k)
            step(512);
        EXPECT_EQ(a.state, ADSR::Idle);
    }
}

// Advancing a phase by runs gives the phase and count of the plain loop of
// additions, for phases from zero up, steps that are exact, that round, that
// lie halfway between two doubles, that are too small to move the phase and
// that are large.
TEST(ADSR, AdvancePhaseMatchesRepeatedAdditions)
{
    // The phase is tested before each addition, so it may finish above 1, and a start at or above
    // 1, such as 1.5, gives a count of 0.
    auto plain = [](double& p, double step, int count) {
        int done = 0;
        for (; done < count && p < 1.0; ++done)
            p += step;
        return done;
    };
    // Doubles in [0.5, 1) lie 2^-53 apart. From 0.75, a step of 0x1.8p-53 is one and a half
    // spacings and ties to even, moving two at a time; 0x1p-54 is half a spacing and ties back to
    // 0.75, so the phase never moves.
    std::vector<std::pair<double, double>> cases = {
        {0.0, 1.0 / 970200.0}, {0.0, 1.0 / 441.0}, {0.3, 0.1}, {0.5, 0x1p-40}, {0.75, 0x1.8p-53},
        {0.75, 0x1p-54}, {0.25, 0x1.8p-55}, {0.9, 0x1p-60}, {1e-6, 1e-7}, {0.0, 0.25}, {0.999999, 1e-7},
        {0.0, 3.0}, {1.5, 0.1}};
    unsigned seed = 1;
    for (int k = 0; k < 300; ++k) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same cases on each run. The top
        // 24 bits make a start in [0, 1), and the step's exponent runs from -8 down to -47.
        seed = seed * 1664525u + 1013904223u;
        const double p = (seed >> 8) / 16777216.0;
        seed = seed * 1664525u + 1013904223u;
        const double step = std::ldexp(1.0 + (seed >> 8) / 16777216.0, -8 - int(seed % 40));
        cases.emplace_back(p, step);
    }
    for (const auto& [start, step] : cases) {
        for (const int count : {1, 7, 512, 100000}) {
            double a = start, b = start;
            const int fast = ADSR::advancePhase(a, step, count);
            const int slow = plain(b, step, count);
            ASSERT_EQ(fast, slow) << start << " " << step << " " << count;
            // Equality is exact because block rendering has to match single ticks bit for bit; a
            // last-bit difference could move a stage's end by one sample.
            ASSERT_EQ(a, b) << start << " " << step << " " << count;
        }
    }
}

} // namespace
