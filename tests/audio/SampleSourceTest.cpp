// The wave editor's preview voice driven block by block, as the mixer drives
// it on the audio thread.
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "audio/AudioOut.h"
#include "audio/SampleSource.h"
#include "dsp/AudioBuffer.h"
#include "tests/support/AllocationCounter.h"

namespace {

constexpr int kBlock = 64;

// A voice at 44100 Hz output over a wave of `frames` frames at 44100 Hz
// (one frame per output frame), its zone start 0, loop `loop`, end `end`,
// started as the editor starts it.
struct Voice
{
    SampleSource s;
    AudioBuffer<double> out{2, kBlock};

    Voice(int frames, bool looping, int loop, int end, double value = -1.0)
    {
        s.wave.rate = 44100.0;
        s.wave.channels = 1;
        for (int i = 0; i < frames; ++i)
            s.wave.left.push_back(value >= 0 ? value : std::sin(i * 0.05));
        s.osc.zone.loopMode = looping ? 1 : 0;
        s.attachWave();
        s.prepareSource(SampleSource::Rate(44100.0), kBlock);
        s.setStart(0);
        s.setLoop(loop);
        s.setEnd(end);
        s.note = s.osc.zone.rootKey;
        s.velocity = MidiValue(0.8);
        s.onNoteOn(s.velocity);
        s.keyDown.store(true);
        s.playing.store(true);
    }
    // One block of n frames on a cleared buffer.
    void block(int n = kBlock)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                out.channelPointers()[c][i] = 0.0;
        s.getNextBlock(AudioBufferRef<double>(out, n));
    }
    double left(int i) const { return out.channelPointers()[0][i]; }
};

} // namespace

TEST(SampleSource, NonLoopingZoneEndsInTheBlockThatReachesItsEnd)
{
    Voice v(1000, false, 0, 1000);
    int blocks = 0;
    while (v.s.playing.load() && blocks < 100) {
        v.block();
        ++blocks;
    }
    // Frames 960..1023 make the 16th block.
    EXPECT_EQ(blocks, 16);
    EXPECT_FALSE(v.s.keyDown.load());
    EXPECT_FALSE(v.s.playing.load());
    EXPECT_FALSE(v.s.stopRequest.load());
}

TEST(SampleSource, LoopingZonePlaysOn)
{
    Voice v(1000, true, 200, 1000);
    for (int i = 0; i < 100; ++i)
        v.block();
    EXPECT_TRUE(v.s.playing.load());
    EXPECT_TRUE(v.s.keyDown.load());
    const double p = v.s.position();
    EXPECT_GE(p, 200.0);
    EXPECT_LT(p, 1000.0);
}

TEST(SampleSource, StopRequestFadesTheBlockToSilenceAndEndsTheVoice)
{
    // Rows: block size; the last frame of the stopping block is exactly 0
    // (a one-frame block is multiplied by 0, never divided by zero).
    for (int n : {64, 2, 1}) {
        SCOPED_TRACE(n);
        Voice v(5000, true, 0, 5000, 0.5);
        for (int i = 0; i < 20; ++i)
            v.block();
        v.block(n);
        EXPECT_GT(v.left(0), 0.0);
        v.s.stopRequest.store(true);
        v.block(n);
        EXPECT_FALSE(std::isnan(v.left(n - 1)));
        EXPECT_EQ(v.left(n - 1), 0.0);
        if (n > 2) {
            EXPECT_GT(v.left(0), 0.0);
        }
        EXPECT_FALSE(v.s.playing.load());
        EXPECT_FALSE(v.s.keyDown.load());
        EXPECT_FALSE(v.s.stopRequest.load());
    }
}

TEST(SampleSource, OutputRateBeforePreparingIs22050)
{
    SampleSource s;
    EXPECT_EQ(s.osc.outputPeriod, 1.0 / 22050.0);
    EXPECT_EQ(s.osc.step, 0.0);
    s.prepareSource(SampleSource::Rate(48000.0), 32);
    EXPECT_EQ(s.osc.outputPeriod, 1.0 / 48000.0);
    EXPECT_EQ(s.buffers.allocated, 32);
}

TEST(SampleSource, SeekIsTakenOnlyInsideStartToEnd)
{
    AudioOut::ScopedOpenForTest open(true);
    struct Row
    {
        int frame;
        bool taken;
    };
    for (Row row : {Row{50, false}, Row{100, true}, Row{300, true}, Row{399, true}, Row{401, false}}) {
        SCOPED_TRACE(row.frame);
        Voice v(1000, true, 200, 400);
        v.s.setStart(100);
        v.block(1);
        const double before = v.s.position();
        v.s.seek(row.frame);
        v.block(1);
        const double expected = row.taken ? row.frame + 1.0 : before + 1.0;
        EXPECT_NEAR(v.s.position(), expected, 1e-9);
        EXPECT_EQ(v.s.seekRequest.load(), 0u);
    }
}

TEST(SampleSource, PointSettersKeepTheOrder)
{
    SampleSource s;
    s.setLoop(300);
    EXPECT_EQ(s.endRef.load(), 300);
    s.setEnd(100);
    EXPECT_EQ(s.loopRef.load(), 100);
    s.setStart(150);
    EXPECT_EQ(s.loopRef.load(), 150);
    EXPECT_EQ(s.endRef.load(), 150);
}

// GUI-thread writes of points and seeks while another thread renders: no
// lock, no allocation on the rendering side (ThreadSanitizer runs this).
TEST(SampleSource, ThreadsGuiWritesWhileRendering)
{
    AudioOut::ScopedOpenForTest open(true);
    Voice v(4000, true, 100, 4000);
    std::atomic<bool> done{false};
    std::atomic<int> allocations{0};
    std::atomic<int> blocks{0};
    const bool counting = testsupport::allocationHooksInstalled();
    std::thread audio([&] {
        while (!done.load()) {
            allocations += counting ? testsupport::countAllocations([&] { v.block(); }) : (v.block(), 0);
            ++blocks;
            if (!v.s.playing.load()) {
                v.s.keyDown.store(true);
                v.s.playing.store(true);
            }
        }
    });
    for (int i = 0; i < 100000; ++i) {
        const int f = i % 4000;
        switch (i % 4) {
        case 0: v.s.setStart(f / 4); break;
        case 1: v.s.setLoop(f / 2); break;
        case 2: v.s.setEnd(f); break;
        default: v.s.seek(f); break;
        }
    }
    while (blocks.load() < 10)
        std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_EQ(allocations.load(), 0);
    if (!counting)
        GTEST_LOG_(INFO) << "allocation hooks unavailable: allocations not counted";
}
