// The band-limited step oscillators and their correction kernels.
#include "dsp/BlepOsc.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kernel = blep::Tovan<32, 64>;

// A fresh process (each test runs in its own): the first oscillator made
// finds both kernels filled.
TEST(BlepOsc, FirstOscillatorFindsTheKernelsFilled)
{
    SawOsc osc;
    // 32 samples at 64 points each give 2048 intervals, and one more point closes the last of
    // them, so an interpolating read at index 2047 still finds its neighbour.
    ASSERT_EQ(Kernel::blep.size(), 2049u);
    ASSERT_EQ(Kernel::blamp.size(), 2049u);
    EXPECT_EQ(Kernel::blep[1024], 0.5);
    osc.setSampleRate(48000.0);
    osc.setFrequency(1000.0);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(std::isfinite(osc.tick(nullptr)));
}

// Four threads making their first oscillators at once fill the kernels once
// (run under ThreadSanitizer to see that it is race-free).
TEST(BlepOsc, ConcurrentFirstOscillatorsFillTheKernelsOnce)
{
    std::vector<std::thread> threads;
    std::vector<double> sums(4, 0.0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &sums] {
            TriangleOsc tri;
            SawOsc saw;
            PulseOsc pulse;
            double s = 0.0;
            for (int i = 0; i < 1000; ++i)
                s += tri.tick(nullptr) + saw.tick(nullptr) + pulse.tick(nullptr);
            sums[static_cast<std::size_t>(t)] = s;
        });
    }
    for (auto& th : threads)
        th.join();
    // Equal starting states give bit-equal sums, so a thread that ticked with a half-filled kernel
    // can show up here as a different sum.
    for (double s : sums)
        EXPECT_EQ(s, sums[0]);
    EXPECT_EQ(Kernel::blep.size(), 2049u);
}

TEST(BlepKernels, ShapeAndSymmetry)
{
    const auto [s, r] = blep::GenerateBLEP(32, 64);
    ASSERT_EQ(s.size(), 2049u);
    ASSERT_EQ(r.size(), 2049u);
    EXPECT_EQ(s[0], 0.0);
    // The table holds the residual as an even function, 0.5 at the centre. The sign change across
    // the step comes from Buffer, which negates the second half when it applies it.
    EXPECT_EQ(s[1024], 0.5);
    EXPECT_EQ(s[2048], 0.0);
    for (std::size_t k = 0; k <= 2048; ++k) {
        EXPECT_EQ(s[k], s[2048 - k]) << k;
        EXPECT_EQ(r[k], r[2048 - k]) << k;
    }
    EXPECT_NEAR(s[960], -0.0872, 1e-4);
    const auto peak = std::max_element(r.begin(), r.end());
    EXPECT_EQ(peak - r.begin(), 1024);
    EXPECT_NEAR(*peak, 0.00636, 1e-5);
    // The shared kernels are these tables.
    SawOsc osc;
    EXPECT_TRUE(std::equal(s.begin(), s.end(), Kernel::blep.begin()));
    EXPECT_TRUE(std::equal(r.begin(), r.end(), Kernel::blamp.begin()));
}

TEST(BlepBuffer, FractionSelectsTablePoints)
{
    SawOsc osc; // fills the kernels
    const auto& k = Kernel::blep;

    // Fraction 0 falls on table points, so no interpolation enters and equality is exact. The taps
    // are 64 points apart: indices 0 to 960, then 1024 to 1984 with their sign turned.
    blep::Buffer<Kernel> atZero;
    atZero.applyBLEP(1.0, 0.0);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(atZero.corrections[i], k[64 * i]);
        EXPECT_EQ(atZero.corrections[16 + i], -k[1024 + 64 * i]);
    }

    blep::Buffer<Kernel> late;
    late.position = 5;
    late.applyBLEP(1.0, 0.999);
    // 0.999 * 64 = 63.936, so each tap lies between points 63 and 64 of its sample with weight
    // 0.936. From position 5 the taps wrap round the ring: the last one lands at (21 + 15) % 32 =
    // 4 and reads up to index 1025 + 1023 = 2048, the end of the table.
    const double t = 0.999 * 64.0 - 63.0;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t a = 64 * i + 63;
        EXPECT_DOUBLE_EQ(late.corrections[(5 + i) % 32], k[a] + t * (k[a + 1] - k[a]));
        EXPECT_DOUBLE_EQ(late.corrections[(21 + i) % 32], -(k[1024 + a] + t * (k[1025 + a] - k[1024 + a])));
    }

    blep::Buffer<Kernel> ramp;
    ramp.applyBLAMP(2.0, 0.0);
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(ramp.corrections[i], 2.0 * Kernel::blamp[64 * i]);
}

// Fractions outside [0, 1) are limited to it before the table is read.
TEST(BlepBuffer, FractionsOutsideTheRangeAreLimited)
{
    SawOsc osc;
    // Largest double below 1. Times 64 it still truncates to 63, whereas a fraction of exactly 1
    // would give 64 and make the last tap read index 2049, one past the end.
    const double belowOne = std::nextafter(1.0, 0.0);
    struct Case {
        double fraction;
        double limited;
    };
    for (const Case c : {Case{1.0, belowOne}, Case{1.5, belowOne}, Case{-0.25, 0.0},
                         Case{std::numeric_limits<double>::infinity(), belowOne},
                         Case{std::numeric_limits<double>::quiet_NaN(), 0.0}}) {
        blep::Buffer<Kernel> a, b;
        a.applyBLEP(1.0, c.fraction);
        a.applyBLAMP(1.0, c.fraction);
        b.applyBLEP(1.0, c.limited);
        b.applyBLAMP(1.0, c.limited);
        for (std::size_t i = 0; i < 32; ++i)
            EXPECT_EQ(a.corrections[i], b.corrections[i]) << c.fraction;
    }
}

// The buffer state a single correction leaves after the tick's read-out.
template <class Apply>
blep::Buffer<Kernel> expectedAfterTick(int position, Apply apply)
{
    blep::Buffer<Kernel> ref;
    ref.position = position;
    // Applied at the position before the tick, because the tick adds its correction first, then
    // reads and clears that entry and moves on. Once cleared, the entry can take corrections for
    // the sample 32 ticks later.
    apply(ref);
    ref.corrections[static_cast<std::size_t>(position)] = 0.0;
    ref.position = (position + 1) % 32;
    return ref;
}

void expectSameBuffer(const blep::Buffer<Kernel>& a, const blep::Buffer<Kernel>& b)
{
    EXPECT_EQ(a.position, b.position);
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_NEAR(a.corrections[i], b.corrections[i], 1e-12) << i;
}

TEST(BlepOsc, FreeSawWrapsWithAStepAtTheRightFraction)
{
    SawOsc osc;
    // step and invStep are set by hand and have to stay reciprocals, since the fraction is a phase
    // distance times invStep. Here 0.95 + 0.1 wraps to 0.05, so 0.05 * 10 = 0.5 samples have
    // passed since the saw dropped from 1 to -1, a step of -2.
    osc.step = 0.1;
    osc.invStep = 10.0;
    osc.phase = 0.95;
    osc.buffer.position = 7;
    osc.tick(nullptr);
    EXPECT_NEAR(osc.phase, 0.05, 1e-15);
    expectSameBuffer(osc.buffer, expectedAfterTick(7, [](auto& b) { b.applyBLEP(-2.0, 0.5); }));
}

TEST(BlepOsc, SyncRestartsTheSlaveAtTheMastersEvent)
{
    // The master crossed its start phase 0.25 samples before the end of the
    // sample.
    SawOsc master;
    master.startPhase = 0.0;
    master.step = 0.1;
    master.invStep = 10.0;
    // This is the phase the master has after its own tick, so a master has to be ticked before its
    // slave. (0.025 - 0) * 10 = 0.25 samples have passed since the crossing.
    master.phase = 0.025;

    SawOsc slave;
    slave.step = 0.02;
    slave.invStep = 50.0;
    slave.phase = 0.4;
    slave.tick(&master);
    EXPECT_NEAR(slave.phase, 0.25 * 0.02, 1e-15);
    // The slave runs 0.75 samples to phase 0.415, then restarts at 0 and runs the other 0.25 to
    // 0.005. Its saw falls from 2 * 0.415 - 1 to -1, a step of -2 * 0.415.
    const double v = 0.4 + 0.75 * 0.02;
    expectSameBuffer(slave.buffer, expectedAfterTick(0, [v](auto& b) { b.applyBLEP(-2.0 * v, 0.25); }));

    // A master outside its start window leaves the slave free.
    master.phase = 0.5;
    const double before = slave.phase;
    slave.tick(&master);
    EXPECT_NEAR(slave.phase, before + 0.02, 1e-15);
}

TEST(BlepOsc, ResetGivesSilenceForFifteenTicks)
{
    SawOsc osc;
    osc.setSampleRate(48000.0);
    osc.setFrequency(3000.0);
    for (int i = 0; i < 40; ++i)
        osc.tick(nullptr);
    // reset clears the delayed signal but keeps the phase, so the first sample afterwards comes
    // from 0.1 plus one step of 48 / 48000.
    osc.phase = 0.1;
    osc.setFrequency(48.0); // no wrap in the next ticks
    osc.reset();
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(osc.tick(nullptr), 0.0) << i;
    // The 16th tick reads the first naive sample written after the reset.
    EXPECT_NEAR(osc.tick(nullptr), 2.0 * (0.1 + 0.001) - 1.0, 1e-12);
}

TEST(BlepOsc, PulseOfWidthZeroIsSilent)
{
    PulseOsc osc;
    osc.setSampleRate(48000.0);
    osc.setFrequency(5000.0);
    osc.width = 0.0;
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(osc.tick(nullptr), 0.0);
    for (double c : osc.buffer.corrections)
        EXPECT_EQ(c, 0.0);
}

TEST(BlepOsc, PulseTimesItsFallingEdgeAgainstAMovingWidth)
{
    PulseOsc osc;
    osc.step = 0.1;
    osc.invStep = 10.0;
    osc.phase = 0.35;
    osc.prevWidth = 0.5;
    osc.width = 0.4; // the edge moved from 0.5 to 0.4 within the sample
    osc.tick(nullptr);
    // Phase and edge move towards each other: the phase gains 0.1 while the edge loses 0.1,
    // closing the gap of 0.15 at 0.2 per sample. They meet after 0.75 samples, so 0.05 / 0.2 =
    // 0.25 samples remain.
    const double fraction = (0.45 - 0.4) / (0.1 + 0.5 - 0.4);
    expectSameBuffer(osc.buffer, expectedAfterTick(0, [fraction](auto& b) { b.applyBLEP(-2.0, fraction); }));
    EXPECT_EQ(osc.prevWidth, 0.4);
}

// The magnitude in dB of x at the frequency f (cycles per sample) through a
// Hann window, relative to a full-scale sinusoid.
double levelDb(const std::vector<double>& x, double f)
{
    const std::size_t n = x.size();
    std::complex<double> acc = 0.0;
    double wsum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        const double ph = -2.0 * std::numbers::pi * f * static_cast<double>(i);
        acc += w * x[i] * std::complex<double>(std::cos(ph), std::sin(ph));
        wsum += w;
    }
    // A sinusoid of amplitude 1 gives |acc| of about wsum / 2, hence the factor 2 for 0 dB. The
    // 1e-300 keeps the logarithm finite for silence.
    return 20.0 * std::log10(2.0 * std::abs(acc) / wsum + 1e-300);
}

TEST(BlepOsc, SawAliasingIsFarBelowTheNaiveSaw)
{
    constexpr std::size_t kSamples = 32768;
    SawOsc osc;
    osc.setSampleRate(48000.0);
    osc.setFrequency(1234.5);
    std::vector<double> blep(kSamples), naive(kSamples);
    double p = 0.0;
    for (std::size_t i = 0; i < 64; ++i)
        osc.tick(nullptr); // past the start-up transient
    p = osc.phase;
    for (std::size_t i = 0; i < kSamples; ++i) {
        blep[i] = osc.tick(nullptr);
        naive[i] = 2.0 * p - 1.0;
        p += osc.step;
        if (p >= 1.0)
            p -= 1.0;
    }
    double mean = 0.0;
    for (double v : blep)
        mean += v;
    mean /= static_cast<double>(kSamples);
    EXPECT_LT(std::fabs(mean), 1e-3);

    // Harmonics 25, 30 and 35 folded at the sample rate: 48000 - 25 * 1234.5 = 17137.5. Each lies
    // 145.5 Hz from the nearest true harmonic, far outside the window's main lobe at 1.46 Hz per
    // bin.
    for (const double hz : {17137.5, 10965.0, 4792.5}) {
        const double a = levelDb(blep, hz / 48000.0);
        const double b = levelDb(naive, hz / 48000.0);
        EXPECT_LT(a, b - 80.0) << hz << " Hz: " << a << " dB against " << b << " dB";
    }
}

// Random steps, widths and hard sync keep every table read inside the kernels
// and every output finite.
template <class Osc>
void stress(unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> stepDist(1e-6, 0.45);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Osc master, slave;
    bool finite = true;
    for (int i = 0; i < 1000000; ++i) {
        // The periods 97, 13 and 3 share no factor, so step changes, width changes and sync meet
        // in every combination.
        if (i % 97 == 0) {
            master.step = stepDist(gen);
            master.invStep = 1.0 / master.step;
            master.startPhase = unit(gen) * 0.5;
            slave.step = stepDist(gen);
            slave.invStep = 1.0 / slave.step;
        }
        if (i % 13 == 0) {
            master.width = unit(gen);
            slave.width = unit(gen) < 0.1 ? 0.0 : unit(gen);
        }
        master.tick(nullptr);
        const double y = slave.tick(i % 3 == 0 ? nullptr : &master);
        finite = finite && std::isfinite(y);
        // ASSERT returns from stress, not from the test that called it, so the remaining
        // oscillator types still run.
        ASSERT_GE(slave.phase, 0.0);
        ASSERT_LT(slave.phase, 1.0);
    }
    EXPECT_TRUE(finite);
}

TEST(BlepOsc, RandomStepsWidthsAndSyncStayFinite)
{
    stress<TriangleOsc>(1);
    stress<SawOsc>(2);
    stress<PulseOsc>(3);
}

} // namespace
