#include "dsp/SimdFunctionOsc.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dsp/OscMeasure.h"

namespace {

// The phases of a block are phase + i × step reduced to their fraction, and
// the next block continues one step after the last phase.
TEST(SimdFunctionOsc, BlocksFollowTheRunningPhase)
{
    SimdFunctionOsc osc(simd::osc_uni_saw, 1000.0);
    osc.setSampleRate(3000.0); // step 1/3
    osc.startPhase = 0.5;
    osc.setBlockSize(4);
    std::vector<double> a(4);
    osc.process(a);
    const double third = 1000.0 / 3000.0;
    double p = 0.5;
    for (double v : a) {
        EXPECT_NEAR(v, p, 1e-12);
        p += third;
        if (p >= 1.0)
            p -= 1.0;
    }
    EXPECT_NEAR(osc.phase, p, 1e-12);
    EXPECT_LT(osc.phase, 1.0);
    std::vector<double> b(3);
    osc.process(b);
    for (double v : b) {
        EXPECT_NEAR(v, p, 1e-12);
        p += third;
        if (p >= 1.0)
            p -= 1.0;
    }
}

// A sine at 1 kHz over one second at 48 kHz in blocks of 512 (the last one
// short): frequency from the zero crossings, samples against sin(2πp).
TEST(SimdFunctionOsc, SineFrequencyAcrossBlocks)
{
    SimdFunctionOsc osc(simd::osc_sin, 1000.0);
    osc.setSampleRate(48000.0);
    osc.setBlockSize(512);
    std::vector<double> out(48000);
    for (std::size_t at = 0; at < out.size(); at += 512)
        osc.process(std::span<double>(out).subspan(at, std::min<std::size_t>(512, out.size() - at)));
    EXPECT_NEAR(osctest::zeroCrossingFrequency(out, 48000.0), 1000.0, 1.0);
    for (std::size_t i = 0; i < out.size(); i += 997)
        EXPECT_NEAR(out[i], std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0), 1e-6);
}

// A block longer than the prepared size is rendered in pieces, not past the
// phase array.
TEST(SimdFunctionOsc, LongBlockIsRenderedInPieces)
{
    SimdFunctionOsc a(simd::osc_saw, 440.0);
    SimdFunctionOsc b(simd::osc_saw, 440.0);
    a.setSampleRate(44100.0);
    b.setSampleRate(44100.0);
    a.setBlockSize(16);
    b.setBlockSize(100);
    std::vector<double> x(100);
    std::vector<double> y(100);
    a.process(x);
    b.process(y);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], y[i], 1e-9) << i;
}

} // namespace
