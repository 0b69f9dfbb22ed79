// The keybank oscillator on waves whose sample value is the frame index, so
// the output shows the read positions.
#include <cmath>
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
