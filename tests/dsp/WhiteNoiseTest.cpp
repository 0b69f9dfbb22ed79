/*
 * Checks the noise generator against known states and samples, then checks that filling a block
 * matches ticking sample by sample.
 */
#include "dsp/WhiteNoise.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(WhiteNoise, FirstStatesAndSamplesFromZero)
{
    WhiteNoise noise;
    // Each sample is its state read as a signed 32-bit number over 2^31: 0x3039 is 12345, giving
    // 0.000005749; 0xD3DC167E is negative, giving -0.3448.
    const std::uint32_t states[] = {0x00003039u, 0xD3DC167Eu, 0xA70427DFu};
    const double samples[] = {0.000005749, -0.344845952, -0.695185677};
    for (int i = 0; i < 3; ++i) {
        const double s = noise.tick();
        EXPECT_EQ(noise.state, states[i]) << i;
        EXPECT_NEAR(s, samples[i], 1e-9) << i;
    }
}

TEST(WhiteNoise, BlockEqualsTicksAndStaysInRange)
{
    WhiteNoise a;
    WhiteNoise b;
    std::vector<double> block(4096);
    a.process(block);
    double lo = 0.0;
    double hi = 0.0;
    for (double v : block) {
        EXPECT_EQ(v, b.tick());
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, -1.0000000005);
    EXPECT_LE(hi, 1.0);
    EXPECT_LT(lo, -0.9);
    EXPECT_GT(hi, 0.9);
}

} // namespace
