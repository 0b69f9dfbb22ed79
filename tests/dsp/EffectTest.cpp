// The per-sample effect base: the mix and parameter ramps, the order of the
// hooks, and the blocks it hands to them.
#include "dsp/Effect.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioOut.h"

namespace {

using Hz = qv::strong_type<double, qv__strong_Frequency>;

// Records every hook call; process() writes the mix it sees into the left
// sample.
class RecordingEffect : public Effect
{
public:
    // The size of params sets which indices setParam accepts; with the default of 0 there are
    // none.
    explicit RecordingEffect(int paramCount = 0) { params.resize(static_cast<std::size_t>(paramCount)); }

    // Writes the mix with opposite signs, so a test can tell the two channels apart, and keeps the
    // value each sample saw.
    void process(int index, double& left, double& right) override
    {
        log.push_back("process " + std::to_string(index));
        mixSeen.push_back(mix.current);
        left = mix.current;
        right = -mix.current;
    }
    void tickSamples(int count) override { log.push_back("tick " + std::to_string(count)); }
    void updateParam(int index, double value) override
    {
        log.push_back("update " + std::to_string(index));
        updates.push_back({index, value});
    }

    std::vector<std::string> log;
    std::vector<double> mixSeen;
    std::vector<std::pair<int, double>> updates;
};

struct Block {
    AudioBuffer<double> buffer;
    explicit Block(int frames) : buffer(2, frames) {}
};

// Uses a new two-channel buffer per call and hands it over whole, so one run means one
// processBuffer call and one tick entry.
void run(RecordingEffect& fx, int frames)
{
    Block block(frames);
    fx.processBuffer(block.buffer.ref());
}

TEST(Effect, DefaultsAndPrepareStoresTheRate)
{
    RecordingEffect fx;
    EXPECT_EQ(fx.sampleRate, 22050.0);
    EXPECT_EQ(fx.mix.current, 0.0);
    // Current and target agree and nothing remains, so a new effect has no ramp running.
    EXPECT_EQ(fx.mix.target, 0.0);
    EXPECT_EQ(fx.mix.remaining, 0);
    fx.prepareEffect(Hz(48000.0), 256);
    EXPECT_EQ(fx.sampleRate, 48000.0);
}

TEST(Effect, MixTakenAtOnceWhileTheOutputIsClosed)
{
    const AudioOut::ScopedOpenForTest closed(false);
    RecordingEffect fx;
    fx.prepareEffect(Hz(44100.0), 8);
    fx.setMix(0.7);
    run(fx, 1);
    ASSERT_EQ(fx.mixSeen.size(), 1u);
    // The very first sample already has the full value; no step towards it is seen.
    EXPECT_EQ(fx.mixSeen[0], 0.7);
}

TEST(Effect, MixRampsOver1058SamplesAt44100)
{
    const AudioOut::ScopedOpenForTest open(true);
    RecordingEffect fx;
    fx.prepareEffect(Hz(44100.0), 2048);
    fx.setMix(0.7);
    EXPECT_EQ(fx.mix.current, 0.0); // nothing moves before the samples
    run(fx, 2000);
    ASSERT_EQ(fx.mixSeen.size(), 2000u);
    // 44100 · 0.024 = 1058.4, cut to 1058 samples. The mix is ticked before process, so the first
    // sample sees one step and not 0.
    EXPECT_EQ(fx.mixSeen[0], 0.7 / 1058);
    EXPECT_NE(fx.mixSeen[1056], 0.7); // sample 1057
    EXPECT_EQ(fx.mixSeen[1057], 0.7); // sample 1058 is exactly the target
    // The ramp rises strictly over samples 1 to 1057, and from sample 1058 on it stays put without
    // overshoot.
    for (std::size_t i = 1; i < 1057; ++i)
        ASSERT_GT(fx.mixSeen[i], fx.mixSeen[i - 1]) << i;
    for (std::size_t i = 1058; i < 2000; ++i)
        ASSERT_EQ(fx.mixSeen[i], 0.7) << i;
}

TEST(Effect, NewMixDuringARampStartsFromTheCurrentValue)
{
    const AudioOut::ScopedOpenForTest open(true);
    RecordingEffect fx;
    fx.prepareEffect(Hz(44100.0), 512);
    fx.setMix(1.0);
    run(fx, 100);
    // About 100/1058, roughly 0.095, as the ramp to 1.0 has just begun.
    const double current = fx.mix.current;
    fx.setMix(0.0);
    // The new ramp has the full 1058 samples, not the 958 left of the old one. Its step is worked
    // out from the value reached, so the mix turns round without a jump.
    EXPECT_EQ(fx.mix.remaining, 1058);
    EXPECT_EQ(fx.mix.step, (0.0 - current) / 1058);
    EXPECT_EQ(fx.mix.current, current);
}

TEST(Effect, RateTooLowForARampTakesTheValueAtOnce)
{
    const AudioOut::ScopedOpenForTest open(true);
    RecordingEffect fx(1);
    fx.prepareEffect(Hz(40.0), 8); // int(40 × 0.024) = 0
    fx.setMix(0.3);
    EXPECT_EQ(fx.mix.current, 0.3);
    EXPECT_EQ(fx.mix.remaining, 0);
    fx.setParam(0, 0.8);
    // With no ramp to carry the value, updateParam must be called straight from setParam, although
    // the output is open.
    ASSERT_EQ(fx.updates.size(), 1u);
    EXPECT_EQ(fx.updates[0], std::make_pair(0, 0.8));
}

TEST(Effect, SetParamOutsideTheParametersChangesNothing)
{
    // Both states are tried because setParam either applies the value at once or starts a ramp,
    // and neither way may touch an index out of range.
    for (bool openOutput : {false, true}) {
        const AudioOut::ScopedOpenForTest open(openOutput);
        RecordingEffect fx(2);
        // The nearest indices on either side of the valid 0 and 1.
        fx.setParam(-1, 0.5);
        fx.setParam(2, 0.5);
        EXPECT_TRUE(fx.log.empty());
        for (const auto& p : fx.params) {
            EXPECT_EQ(p.current, 0.0);
            EXPECT_EQ(p.target, 0.0);
            EXPECT_EQ(p.remaining, 0);
        }
    }
}

TEST(Effect, SetParamWhileClosedUpdatesAtOnce)
{
    const AudioOut::ScopedOpenForTest closed(false);
    RecordingEffect fx(2);
    fx.setParam(1, 0.25);
    EXPECT_EQ(fx.params[1].current, 0.25);
    ASSERT_EQ(fx.updates.size(), 1u);
    EXPECT_EQ(fx.updates[0], std::make_pair(1, 0.25));
    // A parameter at rest is not reported per sample, so the count stays at the one update from
    // setParam.
    run(fx, 3); // no running ramp: no further updates
    EXPECT_EQ(fx.updates.size(), 1u);
}

TEST(Effect, EmptyBlockOnlyTicksTheBlock)
{
    const AudioOut::ScopedOpenForTest open(true);
    RecordingEffect fx(1);
    fx.prepareEffect(Hz(44100.0), 8);
    fx.setMix(1.0);
    fx.setParam(0, 1.0);
    // Clears the log so that it holds just the calls made by the block itself.
    fx.log.clear();
    AudioBufferRef<double> empty; // no channels at all
    fx.processBuffer(empty);
    // The tick hook still runs, with a count of 0, but no update or process follows.
    EXPECT_EQ(fx.log, std::vector<std::string>{"tick 0"});
    // Ramps move with samples, so an empty block leaves both at their full length.
    EXPECT_EQ(fx.mix.remaining, 1058);
    EXPECT_EQ(fx.params[0].remaining, 1058);
}

TEST(Effect, PerSampleOrderIsMixThenRunningParametersThenProcess)
{
    const AudioOut::ScopedOpenForTest open(true);
    RecordingEffect fx(3);
    fx.prepareEffect(Hz(100.0), 8); // ramps of int(100 × 0.024) = 2 samples
    // Parameter 1 is left alone on purpose: having no running ramp, it must not appear among the
    // updates.
    fx.setParam(0, 1.0);
    fx.setParam(2, -1.0);
    fx.setMix(0.5);
    fx.log.clear();
    run(fx, 3);
    // The tick comes once, ahead of the samples, with the block's length. Both ramps end at the
    // second sample, so the third has a process call and no updates.
    const std::vector<std::string> expected = {"tick 3",   "update 0", "update 2",  "process 0",
                                               "update 0", "update 2", "process 1", "process 2"};
    EXPECT_EQ(fx.log, expected);
    // Two-sample ramps to 1 and −1 move by half at each update, the last landing on the target.
    const std::vector<std::pair<int, double>> values = {{0, 0.5}, {2, -0.5}, {0, 1.0}, {2, -1.0}};
    EXPECT_EQ(fx.updates, values);
    // The mix was ticked before each process call.
    EXPECT_EQ(fx.mixSeen, (std::vector<double>{0.25, 0.5, 0.5}));
}

TEST(Effect, ProcessWritesBothChannelsInPlaceAndLeavesOthers)
{
    const AudioOut::ScopedOpenForTest closed(false);
    RecordingEffect fx;
    fx.setMix(0.5);
    AudioBuffer<double> buffer(3, 4);
    // A marker in the third channel; it must survive, and the zeros around it too.
    buffer.channel(2)[1] = 9.0;
    fx.processBuffer(buffer.ref());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buffer.channel(0)[static_cast<std::size_t>(i)], 0.5);
        EXPECT_EQ(buffer.channel(1)[static_cast<std::size_t>(i)], -0.5);
    }
    EXPECT_EQ(buffer.channel(2)[1], 9.0);
    EXPECT_EQ(buffer.channel(2)[0], 0.0);
}

TEST(SmoothedValue, LastTickLandsOnTheTarget)
{
    qv::smoothed_value<double> v;
    v.current = 0.1;
    // False means that a ramp has started; the true further down means that the value was taken at
    // once.
    EXPECT_FALSE(v.retarget(0.9, 7));
    // Six of the seven steps. The seventh must give exactly 0.9, which adding up rounded steps of
    // 0.8/7 would not guarantee, and further ticks hold it.
    for (int i = 0; i < 6; ++i)
        v.tick();
    EXPECT_NE(v.current, 0.9);
    EXPECT_EQ(v.tick(), 0.9);
    EXPECT_EQ(v.tick(), 0.9);
    EXPECT_TRUE(v.retarget(0.2, 0));
    EXPECT_EQ(v.current, 0.2);
}

} // namespace
