// The keybank oscillator on waves whose sample value is the frame index, so
// the output shows the read positions.
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <gtest/gtest.h>
#include <vector>

#include "audio/KeybankOsc.h"

namespace {

Wave indexWave(int frames, double rate = 44100.0, int channels = 1)
{
    Wave w;
    w.rate = rate;
    w.channels = channels;
    for (int i = 0; i < frames; ++i) {
        w.left.push_back(i);
        if (channels == 2)
            w.right.push_back(-i);
    }
    return w;
}

struct Block
{
    std::vector<double> pitch, left, right;
    explicit Block(int n, double note) : pitch(n, note), left(n, 99.0), right(n, 99.0) {}
};

bool run(KeybankOsc& osc, Block& b)
{
    return osc.render(b.pitch, b.left, b.right);
}

} // namespace

TEST(KeybankOsc, IncrementsFollowPitchAndRates)
{
    Wave w = indexWave(1000);
    Keybank z;
    z.rootKey = 60;
    KeybankOsc osc;
    osc.setSampleRate(KeybankOsc::Rate(44100.0));
    osc.attach(&w, z);
    osc.keyOn(0);
    Block b(8, 60.0);
    EXPECT_FALSE(run(osc, b));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b.left[i], i);
        EXPECT_EQ(b.right[i], i); // mono copied to the right
    }
    // A 22050 Hz wave an octave up at 44100 Hz: increment 1.0.
    Wave half = indexWave(1000, 22050.0, 2);
    osc.attach(&half, z);
    osc.keyOn(0);
    Block c(8, 72.0);
    run(osc, c);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(c.left[i], i, 1e-9);
        EXPECT_NEAR(c.right[i], -i, 1e-9); // stereo kept apart
    }
    // At the root key the same wave advances half a frame per output frame.
    osc.keyOn(0);
    Block d(4, 60.0);
    run(osc, d);
    EXPECT_NEAR(d.left[1], 0.5, 1e-12);
    EXPECT_NEAR(d.left[3], 1.5, 1e-12);
}

TEST(KeybankOsc, NonLoopingEndInsideABlock)
{
    Wave w = indexWave(1000);
    Keybank z;
    z.rootKey = 60;
    z.start = 90;
    z.loopEnd = 100;
    KeybankOsc osc;
    osc.attach(&w, z);
    osc.keyOn(0);
    Block b(16, 60.0);
    EXPECT_TRUE(run(osc, b));
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(b.left[i], i < 9 ? 90 + i : 99.0, 1e-12) << i;
    for (int i = 10; i < 16; ++i) {
        EXPECT_EQ(b.left[i], 0.0);
        EXPECT_EQ(b.right[i], 0.0);
    }
    Block again(4, 60.0);
    EXPECT_TRUE(run(osc, again));
    for (double v : again.left)
        EXPECT_EQ(v, 0.0);

    // The last frame blends toward silence.
    osc.keyOn(0);
    osc.position = 99.5;
    Block tail(2, 60.0);
    osc.render(tail.pitch, tail.left, tail.right);
    EXPECT_NEAR(tail.left[0], 49.5, 1e-12);
}

TEST(KeybankOsc, LoopEndZeroPlaysToTheWavesEnd)
{
    Wave w = indexWave(50);
    Keybank z;
    z.rootKey = 60;
    KeybankOsc osc;
    osc.attach(&w, z);
    osc.keyOn(0);
    Block b(64, 60.0);
    EXPECT_TRUE(run(osc, b));
    EXPECT_EQ(b.left[48], 48.0);
    EXPECT_EQ(b.left[50], 0.0);
}

TEST(KeybankOsc, ForwardLoopWrapsAndBlendsIntoTheLoopStart)
{
    Wave w = indexWave(1000);
    Keybank z;
    z.rootKey = 60;
    z.loopMode = 1;
    z.start = 190;
    z.loopStart = 100;
    z.loopEnd = 200;
    KeybankOsc osc;
    osc.attach(&w, z);
    osc.keyOn(0);
    Block b(12, 60.0);
    EXPECT_FALSE(run(osc, b));
    EXPECT_EQ(b.left[9], 199.0);
    EXPECT_EQ(b.left[10], 100.0);
    EXPECT_EQ(b.left[11], 101.0);
    osc.position = 199.5;
    Block c(1, 60.0);
    run(osc, c);
    EXPECT_NEAR(c.left[0], (199.0 + 100.0) / 2, 1e-12);
    // Backward and alternating modes play as a forward loop.
    z.loopMode = 3;
    osc.attach(&w, z);
    osc.keyOn(0);
    Block d(12, 60.0);
    run(osc, d);
    EXPECT_EQ(d.left[10], 100.0);
}

TEST(KeybankOsc, KeyOnFractions)
{
    Wave w = indexWave(3000);
    KeybankOsc osc;
    Keybank z;
    z.loopStart = 1000;
    z.loopEnd = 2000;
    osc.attach(&w, z);
    osc.keyOn(0.5);
    EXPECT_EQ(osc.position.load(), 500.0);
    z.loopStart = 0;
    z.loopEnd = 0;
    osc.attach(&w, z);
    osc.keyOn(0.5);
    EXPECT_EQ(osc.position.load(), 1500.0);
    z.start = 100;
    osc.attach(&w, z);
    osc.keyOn(0);
    EXPECT_EQ(osc.position.load(), 100.0);
}

TEST(KeybankOsc, PendingJumps)
{
    Wave w = indexWave(1000);
    Keybank z;
    z.rootKey = 60;
    z.loopMode = 1;
    z.start = 10;
    z.loopStart = 100;
    z.loopEnd = 200;
    KeybankOsc osc;
    osc.attach(&w, z);
    osc.keyOn(0);
    struct Case
    {
        uint64_t request;
        double first;
    };
    const Case cases[] = {
        {KeybankOsc::kJumpRequest | 150, 150.0},
        {KeybankOsc::kJumpRequest | 5, -1},   // before the start: discarded
        {KeybankOsc::kJumpRequest | 300, -1}, // beyond the loop end: discarded
        {150, -1},                            // no request bit
    };
    for (const Case& c : cases) {
        osc.position = 20.0;
        osc.pendingPosition = c.request;
        Block b(2, 60.0);
        run(osc, b);
        EXPECT_EQ(b.left[0], c.first < 0 ? 20.0 : c.first) << c.request;
        EXPECT_EQ(osc.pendingPosition.load(), 0u);
    }
}

TEST(KeybankOsc, BrokenZonesAreClampedAndEveryBlockEnds)
{
    struct Case
    {
        int frames, start, loopStart, loopEnd, mode;
    };
    const Case cases[] = {
        {100, 0, 80, 20, 1},       // inverted loop
        {100, 0, 50, 50, 1},       // empty loop
        {100, 0, 150, 400, 1},     // loop beyond the wave
        {100, 500, 0, 0, 0},       // start beyond the wave
        {100, -20, -5, 1000, 0},   // negative points, end beyond the wave
        {0, 0, 0, 10, 1},          // empty wave
        {100, 0, 90, 1000000, 1},  // loop end far beyond
    };
    for (const Case& c : cases) {
        Wave w = indexWave(c.frames);
        Keybank z;
        z.rootKey = 60;
        z.start = c.start;
        z.loopStart = c.loopStart;
        z.loopEnd = c.loopEnd;
        z.loopMode = static_cast<uint8_t>(c.mode);
        KeybankOsc osc;
        osc.attach(&w, z);
        EXPECT_LE(osc.zone.loopEnd, c.frames);
        EXPECT_LE(osc.zone.start, c.frames);
        osc.keyOn(0);
        for (int k = 0; k < 20; ++k) {
            Block b(64, 96.0); // fast: 3 octaves up
            run(osc, b);
            for (double v : b.left)
                ASSERT_TRUE(v >= 0.0 && v < std::max(c.frames, 1)) << c.loopStart << " " << c.loopEnd;
        }
        osc.keyOn(0.7);
        Block b(64, 60.0);
        run(osc, b);
    }
}

// A wave with a rate no reader should pass on (negative or zero) or a step
// that runs backwards or is not a number: every read stays inside the wave.
TEST(KeybankOsc, BackwardAndInvalidStepsStayInsideTheWave)
{
    for (const int loopMode : {0, 1}) {
        Wave w = indexWave(64, -44100.0);
        Keybank z;
        z.rootKey = 60;
        z.start = 5;
        z.loopMode = loopMode;
        z.loopStart = 2;
        z.loopEnd = 40;
        KeybankOsc osc;
        osc.setSampleRate(KeybankOsc::Rate(44100.0));
        osc.attach(&w, z);
        EXPECT_GE(osc.step, 0.0) << loopMode;
        osc.keyOn(0);
        Block b(256, 60.0);
        run(osc, b);
        for (double x : b.left)
            EXPECT_TRUE(x >= 0.0 && x < 64.0) << loopMode;

        // Steps handed straight to the loops.
        for (const double s : {-1.5, -1000.0, std::nan(""), 1e300}) {
            osc.position = 5.0;
            std::vector<double> steps(64, s), left(64, 99.0), right(64, 99.0);
            if (loopMode)
                osc.renderLooping(steps, left, right);
            else
                osc.renderNoLooping(steps, left, right);
            for (double x : left)
                EXPECT_TRUE(x >= 0.0 && x < 64.0) << loopMode << " step " << s;
        }
    }
}

// A block whose step holds still is read in runs between wraps; it must give
// the very samples and end position of the same frames rendered one at a
// time (where every position is the previous one plus the step). The cases
// cover wraps of short and long loops, loops at a wave's end, positions
// below 1 after a wrap to frame 0, runs across powers of two, a step halfway
// between two spacings of the position (the rounding then depends on the
// position), a step too small to move, long steps, one-shots that end
// within a block, stereo, and blocks whose steps change within the block.
TEST(KeybankOsc, HeldStepBlocksReadTheFramesOfOneFrameAtATime)
{
    struct Case
    {
        int frames, channels, loopMode, loopStart, loopEnd;
        double start, step;
    };
    const double tie = 0.75 + 0x1p-43; // halfway between spacings in [1024, 2048)
    const Case cases[] = {
        {1051, 1, 1, 987, 1047, 0.0, 0.0884},       // a low note on a loop at the wave's end
        {826, 2, 1, 792, 822, 0.0, 0.7071},         // stereo, a loop of 30 frames
        {506, 1, 1, 489, 502, 480.0, 1.1224},       // a loop of 13 frames
        {70000, 1, 1, 0, 70000, 1000.0, 1.37},      // across 1024, 2048, ... and back below 1
        {5000, 1, 1, 0, 3000, 1030.0, tie},         // a tie: frame by frame
        {5000, 2, 1, 100, 4000, 200.0, 1e-15},      // a step that rounds to nothing
        {5000, 1, 1, 100, 4000, 200.0, 2.9},        // steps longer than the vector window
        {3000, 2, 0, 0, 0, 17.0, 0.913},            // a stereo one-shot that ends
        {3000, 1, 0, 0, 2500, 0.0, 1.5},            // a one-shot ending at its loop end
        {44100, 1, 1, 0, 44100, 0.5, 1.0},          // whole-frame steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frames " << c.frames << " step " << c.step);
        Wave w;
        w.rate = 44100.0;
        w.channels = c.channels;
        for (int i = 0; i < c.frames; ++i) {
            w.left.push_back(std::sin(0.37 * i) + 0.001 * i);
            if (c.channels == 2)
                w.right.push_back(std::cos(0.11 * i));
        }
        Keybank z;
        z.loopMode = static_cast<uint8_t>(c.loopMode);
        z.loopStart = c.loopStart;
        z.loopEnd = c.loopEnd;
        KeybankOsc blocks, frames;
        blocks.attach(&w, z);
        frames.attach(&w, z);
        blocks.position = c.start;
        frames.position = c.start;
        auto render = [&](KeybankOsc& osc, std::span<const double> steps, std::span<double> l, std::span<double> r) {
            if (c.loopMode)
                osc.renderLooping(steps, l, r);
            else
                osc.renderNoLooping(steps, l, r);
        };
        constexpr int n = 512;
        for (int b = 0; b < 8; ++b) {
            // Held steps, then one that changes within the block, then held again.
            std::vector<double> steps(n, b < 4 ? c.step : c.step * 0.75);
            if (b == 5)
                for (int i = 0; i < n; ++i)
                    steps[static_cast<std::size_t>(i)] = c.step * (1.0 + 0.0003 * i);
            std::vector<double> l(n, 99.0), r(n, 99.0), l1(n, 99.0), r1(n, 99.0);
            render(blocks, steps, l, r);
            for (std::size_t i = 0; i < n; ++i)
                render(frames, std::span(steps).subspan(i, 1), std::span(l1).subspan(i, 1),
                       std::span(r1).subspan(i, 1));
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(l[i]), std::bit_cast<std::uint64_t>(l1[i])) << b << " " << i;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(r[i]), std::bit_cast<std::uint64_t>(r1[i])) << b << " " << i;
            }
            ASSERT_EQ(std::bit_cast<std::uint64_t>(blocks.position.load()),
                      std::bit_cast<std::uint64_t>(frames.position.load()))
                << b;
        }
    }
}

