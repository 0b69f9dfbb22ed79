/*
 * Drives stereo blocks through the source and checks what comes out. prepareSource has to come
 * first, as it sizes the rings; each push then fills the buffer that bufferRef returns and hands
 * it to pushBuffer with its rate, which converts it into one ring per channel. getNextBlock adds
 * one whole block from both rings to the caller's buffer, or counts an underrun and takes nothing.
 * The ring is also tested alone, on one thread and between two, because its rule for a full ring
 * decides which frames the source keeps.
 */
#include "audio/BufferingAudioSource.h"

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/AllocationCounter.h"

namespace {

using Rate = IAudioSource::Rate;

TEST(BufferingAudioSource, RingCapacityFollowsTheBlockSize)
{
    BufferingAudioSource s;
    // Each capacity is 64 blocks rounded up to a power of two: 3 * 64 = 192 gives 256, 480 * 64 =
    // 30720 gives 32768. The same source is prepared every time, so the rings must shrink as well
    // as grow.
    const std::pair<int, std::size_t> cases[] = {{512, 32768}, {3, 256}, {1, 64}, {480, 32768}, {1024, 65536}};
    for (auto [block, capacity] : cases) {
        s.prepareSource(Rate(44100.0), block);
        EXPECT_EQ(s.left.capacity(), capacity) << block;
        EXPECT_EQ(s.right.capacity(), capacity) << block;
        EXPECT_EQ(s.right.filled(), 0u);
    }
}

TEST(AudioRing, PushKeepsTheFirstFramesThatFit)
{
    AudioRing ring;
    ring.resize(8);
    std::vector<double> x{1, 2, 3, 4, 5};
    EXPECT_EQ(ring.push(x), 5u);
    EXPECT_EQ(ring.push(x), 3u); // 1, 2, 3 fit; 4, 5 dropped
    EXPECT_EQ(ring.filled(), 8u);
    // Starting from 10 instead of 0 shows that popAdd sums into its target: the first frame
    // becomes 10 + 1 = 11.
    std::vector<double> out(8, 10.0);
    EXPECT_EQ(ring.popAdd(out), 8u);
    EXPECT_EQ(out, (std::vector<double>{11, 12, 13, 14, 15, 11, 12, 13}));
    EXPECT_EQ(ring.filled(), 0u);
    // Positions wrap; indexes keep growing.
    EXPECT_EQ(ring.push(x), 5u);
    std::vector<double> back(5);
    EXPECT_EQ(ring.pop(back), 5u);
    EXPECT_EQ(back, x);
}

// Producer and consumer on two threads (run under ThreadSanitizer): an index
// ramp pushed in random block sizes arrives strictly increasing, with gaps
// only where the ring was full.
TEST(AudioRing, TwoThreadsKeepTheOrder)
{
    AudioRing ring;
    ring.resize(4096);
    constexpr std::uint64_t kTotal = 1'000'000;
    std::atomic<bool> done{false};
    std::vector<std::uint64_t> dropped; // producer's record of what did not fit

    std::thread producer([&] {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> size(1, 700);
        std::vector<double> block;
        std::uint64_t next = 0;
        while (next < kTotal) {
            const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size(rng)), kTotal - next);
            block.resize(n);
            for (std::uint64_t i = 0; i < n; ++i)
                block[i] = static_cast<double>(next + i);
            const std::size_t stored = ring.push(block);
            if (stored < n)
                dropped.push_back(next + stored);
            // The ramp moves on by n even when less was stored, so lost values are not retried and
            // the consumer sees them as a gap.
            next += n;
            if (next % 7 == 0)
                std::this_thread::yield();
        }
        done.store(true, std::memory_order_release);
    });

    std::vector<double> received;
    received.reserve(kTotal);
    std::vector<double> block(512);
    for (;;) {
        // Pairs with the producer's release store: once this reads true no push can follow, so an
        // empty ring after the pop means that all stored values were received.
        const bool finished = done.load(std::memory_order_acquire);
        const std::size_t got = ring.pop(block);
        received.insert(received.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        if (finished && ring.filled() == 0)
            break;
    }
    // The join has to come before dropped is read, since the producer fills that vector without a
    // lock.
    producer.join();

    ASSERT_FALSE(received.empty());
    std::size_t gaps = 0;
    for (std::size_t i = 1; i < received.size(); ++i) {
        ASSERT_LT(received[i - 1], received[i]) << i;
        if (received[i] != received[i - 1] + 1.0) {
            ++gaps;
            // A gap starts where a push found the ring full.
            const auto start = static_cast<std::uint64_t>(received[i - 1]) + 1;
            EXPECT_TRUE(std::find(dropped.begin(), dropped.end(), start) != dropped.end()) << start;
        }
    }
    // Successive pushes into a full ring merge into one gap, and a loss at the very end of the
    // ramp leaves none, so there may be fewer gaps than records.
    EXPECT_LE(gaps, dropped.size());
    if (dropped.empty()) {
        EXPECT_EQ(received.size(), kTotal);
    }
}

// Pushes `frames` frames of a constant at the output rate, after the
// converter has settled, and returns what the rings gained.
struct Fixture
{
    BufferingAudioSource s;
    std::vector<double> l, r;
    Fixture(int block)
    {
        s.prepareSource(Rate(48000.0), block);
    }
    void push(int frames, double v)
    {
        auto in = s.bufferRef(frames);
        for (int i = 0; i < frames; ++i) {
            // The right channel mirrors the left, so the two cancel when a test adds them.
            in.channels[0][i] = v;
            in.channels[1][i] = -v;
        }
        s.pushBuffer(in, Rate(48000.0));
    }
};

TEST(BufferingAudioSource, UnderrunAddsNothingAndCounts)
{
    Fixture f(64);
    AudioBuffer<double> out(2, 64);
    for (double& x : out.samples())
        x = 0.25; // a source before this one in the mixer
    f.s.getNextBlock(out.ref());
    EXPECT_EQ(f.s.underruns, 1);
    for (double x : out.samples())
        EXPECT_EQ(x, 0.25);
    // Thirty frames cannot fill a block of 64, so the next call must raise the count again and
    // leave the rings as they were.
    f.push(30, 0.5);
    const std::size_t held = f.s.right.filled();
    ASSERT_LT(held, 64u);
    f.s.getNextBlock(out.ref());
    EXPECT_EQ(f.s.underruns, 2);
    EXPECT_EQ(f.s.right.filled(), held); // nothing consumed
    f.push(4000, 0.5);
    const std::size_t before = f.s.right.filled();
    ASSERT_GE(before, 64u);
    f.s.getNextBlock(out.ref());
    // One full block sets the count back to zero, so it measures underruns in a row, not in total.
    EXPECT_EQ(f.s.underruns, 0);
    EXPECT_EQ(f.s.right.filled(), before - 64);
    EXPECT_EQ(f.s.left.filled(), before - 64);
    // Added on top of what the buffer held: the channels carry ±x over 0.25.
    bool changed = false;
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(out.channel(0)[i] + out.channel(1)[i], 0.5, 1e-9) << i;
        // The sum of 0.5 would also hold if nothing had been added, so at least one sample has to
        // differ from 0.25.
        changed = changed || out.channel(0)[i] != 0.25;
    }
    EXPECT_TRUE(changed);
}

TEST(BufferingAudioSource, PushLargerThanTheFreeSpaceKeepsTheFirstFrames)
{
    Fixture f(3); // 256 frames per ring
    f.push(1000, 0.5);
    EXPECT_EQ(f.s.left.filled(), 256u);
    EXPECT_EQ(f.s.right.filled(), 256u);
    AudioBuffer<double> out(2, 3);
    f.s.getNextBlock(out.ref());
    EXPECT_EQ(f.s.right.filled(), 253u);
    f.s.reset();
    EXPECT_EQ(f.s.right.filled(), 0u);
}

// A 1 kHz sine at 48 kHz pushed in blocks of 480 into a source playing at
// 44.1 kHz in blocks of 512: after the converter's delay the output is
// 1000 Hz and keeps the input's level.
TEST(BufferingAudioSource, ResamplesToTheOutputRate)
{
    BufferingAudioSource s;
    s.prepareSource(Rate(44100.0), 512);
    std::vector<double> outL;
    std::vector<double> outR;
    AudioBuffer<double> block(2, 512);
    const double amp = 0.5;
    long n = 0;
    while (outL.size() < 44100 * 2) {
        // 480 frames at 48 kHz become about 441 at 44.1 kHz, less than one block of 512. The inner
        // loop therefore waits for a full block, which keeps the underrun count at 0.
        auto in = s.bufferRef(480);
        for (int i = 0; i < 480; ++i, ++n) {
            const double v = amp * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(n) / 48000.0);
            in.channels[0][i] = v;
            in.channels[1][i] = v;
        }
        s.pushBuffer(in, Rate(48000.0));
        while (s.right.filled() >= 512) {
            for (double& x : block.samples())
                x = 0.0;
            s.getNextBlock(block.ref());
            outL.insert(outL.end(), block.channel(0).begin(), block.channel(0).end());
            outR.insert(outR.end(), block.channel(1).begin(), block.channel(1).end());
        }
    }
    EXPECT_EQ(s.underruns, 0);
    // One second after half a second of settling.
    const std::span<const double> second(outL.data() + 22050, 44100);
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < second.size(); ++i)
        if (second[i - 1] < 0.0 && second[i] >= 0.0) {
            // Linear interpolation between the two samples around the crossing: -0.02 followed by
            // 0.06 puts it at i - 1 + 0.25.
            const double t = static_cast<double>(i - 1) + second[i - 1] / (second[i - 1] - second[i]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    ASSERT_GT(crossings, 900);
    // The first and last of N crossings enclose N - 1 periods, hence the minus one.
    const double freq = (crossings - 1) * 44100.0 / (last - first);
    EXPECT_NEAR(freq, 1000.0, 1.0);
    double sum = 0.0;
    for (double x : second)
        sum += x * x;
    const double rms = std::sqrt(sum / static_cast<double>(second.size()));
    EXPECT_NEAR(20.0 * std::log10(rms / (amp / std::sqrt(2.0))), 0.0, 0.1);
    for (std::size_t i = 0; i < outL.size(); ++i)
        ASSERT_EQ(outL[i], outR[i]);
}

TEST(BufferingAudioSource, PushAndBlocksAllocateNothingAfterTheFirstPush)
{
    if (!testsupport::allocationHooksInstalled())
        GTEST_SKIP() << "allocation hooks need the sanitizer build";
    BufferingAudioSource s;
    s.prepareSource(Rate(44100.0), 512);
    AudioBuffer<double> block(2, 512);
    auto push = [&s] {
        auto in = s.bufferRef(480);
        for (int i = 0; i < 480; ++i)
            in.channels[0][i] = in.channels[1][i] = 0.1 * std::sin(0.1 * i);
        s.pushBuffer(in, Rate(48000.0));
    };
    push();
    // 200 rounds bring in about 88200 frames but ask for 102400, so the count covers both blocks
    // that are served and calls that run short.
    const int count = testsupport::countAllocations([&] {
        for (int i = 0; i < 200; ++i) {
            push();
            s.getNextBlock(block.ref());
        }
    });
    EXPECT_EQ(count, 0);
}

} // namespace
