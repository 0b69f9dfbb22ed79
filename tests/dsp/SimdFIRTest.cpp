// Block FIR filters, polyphase banks and the block delay line.
#include "dsp/SimdFIR.h"

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/WindowFunctions.h"

namespace {

std::vector<double> randomSignal(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = dist(gen);
    return x;
}

// Runs x through channel ch in blocks whose lengths cycle through `sizes`.
std::vector<double> filterInBlocks(SimdFIR<2>& f, int ch, const std::vector<double>& x, std::vector<std::size_t> sizes)
{
    // The filter keeps its history between calls, so the blocks join into one continuous signal. A
    // filter passed in a second time on the same channel would start from the end of the first
    // run.
    std::vector<double> y(x.size());
    std::size_t pos = 0;
    for (std::size_t k = 0; pos < x.size(); ++k) {
        // The last block is cut to what is left. The list must not be empty, and a size of 0 makes
        // no progress, so a list of zeros would not end.
        const std::size_t n = std::min(sizes[k % sizes.size()], x.size() - pos);
        f.channelProcess(ch, std::span<double>(y).subspan(pos, n), std::span<const double>(x).subspan(pos, n));
        pos += n;
    }
    return y;
}

TEST(SimdFIR, ConstantPassesAtUnityAfterTheKernelLength)
{
    SimdFIR<2> f;
    f.setLowPass(81, 0.0625);
    ASSERT_EQ(f.kernel.size(), 81u);
    const std::vector<double> ones(400, 1.0);
    const std::vector<double> y = filterInBlocks(f, 0, ones, {400});
    // Until the history is full, a constant 1 gives the sum of the coefficients reached so far.
    // From sample 80 on all 81 take part and the sum is 1.
    double running = 0.0;
    for (std::size_t i = 0; i < 80; ++i) {
        running += f.kernel[i];
        EXPECT_NEAR(y[i], running, 1e-15) << i;
    }
    for (std::size_t i = 80; i < y.size(); ++i)
        EXPECT_NEAR(y[i], 1.0, 1e-12) << i;
}

TEST(SimdFIR, BlockSplitsGiveTheSameOutput)
{
    const std::vector<double> x = randomSignal(5000, 7);
    SimdFIR<2> whole;
    whole.setLowPass(81, 0.0625);
    const std::vector<double> ref = filterInBlocks(whole, 0, x, {x.size()});

    // Direct evaluation of the definition.
    for (std::size_t i : {0ul, 5ul, 80ul, 2500ul, 4999ul}) {
        double acc = 0.0;
        for (std::size_t j = 0; j < 81 && j <= i; ++j)
            acc += whole.kernel[j] * x[i - j];
        EXPECT_NEAR(ref[i], acc, 1e-14) << i;
    }

    // Block lengths below and above the 81 coefficients. With blocks of 1, 3, 7 or 64 the history
    // reaches back over more than one block.
    for (const auto& sizes : std::vector<std::vector<std::size_t>>{{1}, {7}, {64}, {512}, {3}, {1, 7, 64, 512, 3}}) {
        SimdFIR<2> f;
        f.setLowPass(81, 0.0625);
        // Runs on channel 1 while the reference came from channel 0, so both channels must also
        // filter alike.
        const std::vector<double> y = filterInBlocks(f, 1, x, sizes);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], ref[i], 1e-15) << sizes.size() << " " << sizes[0] << " at " << i;
    }
}

TEST(SimdFIR, ChannelsKeepSeparateHistories)
{
    const std::vector<double> a = randomSignal(1000, 1);
    const std::vector<double> b = randomSignal(1000, 2);
    SimdFIR<2> both, onlyA, onlyB;
    for (auto* f : {&both, &onlyA, &onlyB})
        f->setLowPass(41, 0.1);
    std::vector<double> ya(1000), yb(1000);
    // The two channels take turns within one filter, so a shared history would mix a into b. The
    // reference filters use the same blocks of 100, which allows an exact comparison.
    for (std::size_t pos = 0; pos < 1000; pos += 100) {
        both.channelProcess(0, std::span<double>(ya).subspan(pos, 100), std::span<const double>(a).subspan(pos, 100));
        both.channelProcess(1, std::span<double>(yb).subspan(pos, 100), std::span<const double>(b).subspan(pos, 100));
    }
    EXPECT_EQ(ya, filterInBlocks(onlyA, 0, a, {100}));
    EXPECT_EQ(yb, filterInBlocks(onlyB, 1, b, {100}));

    // setLowPass clears the histories.
    both.setLowPass(41, 0.1);
    std::vector<double> again(100);
    // Without the clearing, the end of the earlier signal would still be heard in the first 40
    // samples.
    both.channelProcess(0, again, std::span<const double>(a).first(100));
    EXPECT_TRUE(std::equal(again.begin(), again.end(), ya.begin()));
}

TEST(UpsamplerFIR, BranchesAreThePolyphaseSplit)
{
    UpsamplerFIR<2> up(8);
    ASSERT_EQ(up.phases.size(), 8u);
    // The prototype that the factor of 8 is expected to build; branch p takes its coefficients p,
    // p + 8, p + 16 and so on.
    const fir::kernel h = fir::make_lp(81, 0.0625);
    for (std::size_t p = 0; p < 8; ++p) {
        ASSERT_EQ(up.phases[p].kernel.size(), 11u);
        // 81 = 8 × 10 + 1, so branch 0 alone has 11 real coefficients, the last being h[80]. The
        // other branches are padded with a zero to the same length.
        for (std::size_t k = 0; k < 11; ++k)
            EXPECT_EQ(up.phases[p].kernel[k], p + 8 * k < 81 ? h[p + 8 * k] : 0.0);
        const double sum = std::accumulate(up.phases[p].kernel.begin(), up.phases[p].kernel.end(), 0.0);
        // The prototype sums to 1 and splits into 8 branches of nearly equal sum, hence 1 / 8
        // each.
        EXPECT_NEAR(sum, 0.125, 1e-3);
    }
    DownsamplerFIR<2> down(8);
    EXPECT_EQ(down.factor, 8);
    EXPECT_TRUE(std::equal(h.begin(), h.end(), down.fir.kernel.begin(), down.fir.kernel.end()));
}

std::vector<double> ramp(std::size_t n, double start)
{
    std::vector<double> x(n);
    std::iota(x.begin(), x.end(), start);
    return x;
}

TEST(BlockDelayLine, DelaysAcrossBlocks)
{
    BlockDelayLine<2> line;
    line.init(1024);
    ASSERT_EQ(line.size(), 1024);
    std::vector<double> first = ramp(256, 1.0);    // 1 … 256
    std::vector<double> second = ramp(256, 257.0); // 257 … 512
    // The block is delayed in place: its first ten samples become the silence the ring starts
    // with, and its last ten wait in the ring for the next call.
    line.channelProcess(0, first, 10);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(first[i], 0.0);
    for (std::size_t i = 10; i < 256; ++i)
        EXPECT_EQ(first[i], static_cast<double>(i - 9));
    // The second block begins with those held samples: second[0] is 257 - 10 = 247.
    line.channelProcess(0, second, 10);
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ(second[i], static_cast<double>(257 + i - 10)) << i;

    // d = 300 > 256: the whole block comes from the ring.
    std::vector<double> third = ramp(256, 513.0);
    // The output runs from 213 to 468, values sent with the two earlier blocks, so nothing of the
    // current block may show up yet.
    line.channelProcess(0, third, 300);
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ(third[i], static_cast<double>(513 + i - 300)) << i;

    // Channel 1 has a ring of its own.
    std::vector<double> other = ramp(16, 1000.0);
    line.channelProcess(1, other, 4);
    EXPECT_EQ(other[3], 0.0);
    EXPECT_EQ(other[4], 1000.0);
}

TEST(BlockDelayLine, WrapsAroundTheRing)
{
    BlockDelayLine<2> line;
    line.init(64);
    std::vector<double> all;
    std::vector<double> out;
    double next = 1.0;
    for (int block = 0; block < 20; ++block) {
        // The lengths cycle through 7, 18, 29, 40 and 51, both shorter and longer than the delay
        // of 37. The 20 blocks make 580 samples and pass the end of the 64-sample ring nine times.
        std::vector<double> x = ramp(static_cast<std::size_t>(7 + block % 5 * 11), next);
        next += static_cast<double>(x.size());
        // Saved before channelProcess, which overwrites x with the delayed signal.
        all.insert(all.end(), x.begin(), x.end());
        line.channelProcess(0, x, 37);
        out.insert(out.end(), x.begin(), x.end());
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], i < 37 ? 0.0 : all[i - 37]) << i;
}

TEST(BlockDelayLine, ZeroDelayTouchesNothing)
{
    BlockDelayLine<2> line;
    line.init(1024);
    std::vector<double> a = ramp(100, 1.0);
    line.channelProcess(0, a, 5);
    // The write position after the first block; a delay of 0 must leave it where it is.
    const int pos = line.state[0].pos;
    std::vector<double> b = ramp(100, 500.0);
    const std::vector<double> original = b;
    line.channelProcess(0, b, 0);
    EXPECT_EQ(b, original);
    EXPECT_EQ(line.state[0].pos, pos);
    // The block sent with d = 0 never entered the ring.
    std::vector<double> c(5, -1.0);
    line.channelProcess(0, c, 5);
    // The last five samples of a come back, as if b had not been sent. Had b been stored, these
    // would be 595 to 599.
    EXPECT_EQ(c, (std::vector<double>{96, 97, 98, 99, 100}));
}

TEST(BlockDelayLine, RingSizes)
{
    struct Case {
        int n;
        int size;
    };
    // Sizes are rounded up to a power of two so that size - 1 works as a mask. A request for 1
    // gives a ring of one sample and a mask of 0.
    for (const Case c : {Case{1024, 1024}, Case{1000, 1024}, Case{1025, 2048}, Case{1, 1}, Case{2, 2}, Case{3, 4}}) {
        BlockDelayLine<2> line;
        line.init(c.n);
        EXPECT_EQ(line.size(), c.size) << c.n;
        EXPECT_EQ(line.mask, c.size - 1);
        EXPECT_EQ(line.state[1].buffer.size(), static_cast<std::size_t>(c.size));
        EXPECT_EQ(line.scratch.size(), static_cast<std::size_t>(c.size));
    }
}

} // namespace
