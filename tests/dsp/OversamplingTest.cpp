// Eight-times oversampling with its latency and dry-path delay.
#include "dsp/Oversampling.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace {

using Over = Oversampling<8, 2, 1024>;

void fill(AudioBuffer<double>& b, double v)
{
    std::fill(b.samples().begin(), b.samples().end(), v);
}

TEST(Oversampling, PreparedShapeAndLatency)
{
    Over o;
    // The delay already has its full length, the third template argument, before anything is
    // prepared.
    EXPECT_EQ(o.delay.size(), 1024);
    o.prepareOversampling(512);
    EXPECT_EQ(o.latency, 10);
    AudioBuffer<double> in(2, 512);
    const AudioBufferRef<double> hi = o.upsample(in.ref());
    // 512 frames times the factor 8. The frames member checked below keeps the count at the
    // original rate.
    EXPECT_EQ(hi.frames, 4096);
    EXPECT_EQ(hi.channelCount, 2u);
    EXPECT_EQ(o.frames, 512);
    const AudioBufferRef<double> lo = o.downsample(hi);
    EXPECT_EQ(lo.frames, 512);
}

// A steady 1.0 reads 1/8 at the high rate and still 1/8 after downsampling, so the round trip as a
// whole scales by 0.125 and a caller has to allow for that gain.
TEST(Oversampling, ConstantSettlesAtAnEighth)
{
    Over o;
    o.prepareOversampling(256);
    AudioBuffer<double> in(2, 256);
    // The first two blocks let the filters settle from silence; the values are checked in the
    // third, at the high rate before downsample runs and then at the original rate.
    for (int block = 0; block < 3; ++block) {
        fill(in, 1.0);
        const AudioBufferRef<double> hi = o.upsample(in.ref());
        if (block == 2) {
            for (int c = 0; c < 2; ++c)
                for (std::size_t i = 0; i < 2048; ++i)
                    ASSERT_NEAR(hi.channel(static_cast<std::size_t>(c))[i], 0.125, 1e-5) << i;
        }
        const AudioBufferRef<double> lo = o.downsample(hi);
        if (block == 2) {
            for (int c = 0; c < 2; ++c)
                for (std::size_t i = 0; i < 256; ++i)
                    ASSERT_NEAR(lo.channel(static_cast<std::size_t>(c))[i], 0.125, 1e-5) << i;
        }
    }
}

TEST(Oversampling, ImpulseComesBackAfterTheLatency)
{
    Over o;
    o.prepareOversampling(64);
    AudioBuffer<double> in(2, 64);
    // Opposite signs on the two channels also reveal a channel that is swapped or copied from the
    // other.
    in.channel(0)[0] = 1.0;
    in.channel(1)[0] = -1.0;
    const AudioBufferRef<double> lo = o.downsample(o.upsample(in.ref()));
    for (int c = 0; c < 2; ++c) {
        const std::span<double> y = lo.channel(static_cast<std::size_t>(c));
        // Compared by magnitude, because the peak on channel 1 is negative. Its index counts
        // frames at the original rate, the unit of latency, and may be off by one frame.
        const auto peak = std::max_element(y.begin(), y.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_NEAR(static_cast<double>(peak - y.begin()), static_cast<double>(o.latency), 1.0);
    }
}

TEST(Oversampling, EmptyBlockWritesNothing)
{
    Over o;
    o.prepareOversampling(32);
    // Marks the internal high-rate storage after preparing, so that a write during the empty block
    // would be visible.
    fill(o.oversampled, 7.0);
    AudioBuffer<double> in(2, 32);
    // A view of zero frames on a buffer that does have room for 32.
    const AudioBufferRef<double> hi = o.upsample(in.ref(0));
    EXPECT_EQ(hi.frames, 0);
    const AudioBufferRef<double> lo = o.downsample(hi);
    EXPECT_EQ(lo.frames, 0);
    for (double v : o.oversampled.samples())
        ASSERT_EQ(v, 7.0);
}

TEST(Oversampling, PreparingAgainClearsTheHistory)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    // Both blocks draw from one generator in turn, so the noise that fills the history differs
    // from the block that is compared.
    AudioBuffer<double> noise(2, 128), block(2, 128);
    for (double& v : noise.samples())
        v = dist(gen);
    for (double& v : block.samples())
        v = dist(gen);

    Over used, fresh;
    used.prepareOversampling(128);
    // Leaves history in the filters, and the channelProcess call below does the same for the dry
    // delay. Without both, the second prepare would have nothing to clear.
    used.downsample(used.upsample(noise.ref()));
    std::vector<double> d(noise.channel(0).begin(), noise.channel(0).end());
    used.delay.channelProcess(0, d, used.latency);
    used.prepareOversampling(128);
    fresh.prepareOversampling(128);

    const AudioBufferRef<double> a = used.downsample(used.upsample(block.ref()));
    std::vector<double> ya(a.channel(0).begin(), a.channel(0).end());
    const AudioBufferRef<double> b = fresh.downsample(fresh.upsample(block.ref()));
    std::vector<double> yb(b.channel(0).begin(), b.channel(0).end());
    // Exact equality is intended: two instances in the same state do the same arithmetic, so any
    // difference means leftover history.
    EXPECT_EQ(ya, yb);
    // The dry delay starts from silence too.
    std::vector<double> dry(128, 1.0);
    // Works in place on a block of ones. The first latency outputs come from before the block, so
    // they are 0 after a clear and old noise otherwise.
    used.delay.channelProcess(0, dry, used.latency);
    for (int i = 0; i < used.latency; ++i)
        EXPECT_EQ(dry[static_cast<std::size_t>(i)], 0.0);
}

} // namespace
