// Resampler: the hand-over to speexdsp watched through a recording backend,
// a converted sine, block bounds, missing converters, a control thread that
// changes everything while blocks run, and qv::resample.
#include "dsp/Resampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using Hz = qv::strong_type<double, qv__strong_Frequency>;

// One recorded backend call. The fields a to c stay 0 and quality stays -1 where a call does not
// fill them, so a destroy, reset_mem or skip_zeros record carries nothing but its name.
struct Call {
    std::string name;
    std::uint32_t a = 0; // init: channels; process: channel
    std::uint32_t b = 0; // init: input rate; process: input frames
    std::uint32_t c = 0; // init: output rate; process: output room
    int quality = -1;
};

// Forwards every call to the library and writes it down.
class RecordingBackend : public ResamplerBackend {
public:
    SpeexResamplerState_* init(std::uint32_t channels, std::uint32_t inRate, std::uint32_t outRate, int quality,
                               int* err) override
    {
        // The call is written down before it is forwarded, so an init that the library refuses is
        // still counted; NoConverterGivesNoFramesUntilValidRates relies on that.
        calls.push_back({"init", channels, inRate, outRate, quality});
        return ResamplerBackend::init(channels, inRate, outRate, quality, err);
    }
    void destroy(SpeexResamplerState_* st) override
    {
        calls.push_back({"destroy"});
        ResamplerBackend::destroy(st);
    }
    int resetMem(SpeexResamplerState_* st) override
    {
        calls.push_back({"reset_mem"});
        return ResamplerBackend::resetMem(st);
    }
    int skipZeros(SpeexResamplerState_* st) override
    {
        calls.push_back({"skip_zeros"});
        return ResamplerBackend::skipZeros(st);
    }
    int processFloat(SpeexResamplerState_* st, std::uint32_t channel, const float* in, std::uint32_t* inLen,
                     float* out, std::uint32_t* outLen) override
    {
        // The lengths must be copied before forwarding: speexdsp overwrites both with the frames
        // it consumed and produced, and the tests want the values the resampler asked for.
        calls.push_back({"process", channel, *inLen, *outLen});
        return ResamplerBackend::processFloat(st, channel, in, inLen, out, outLen);
    }

    int count(const std::string& name) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.name == name ? 1 : 0;
        return n;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const Call& c : calls)
            list.push_back(c.name);
        return list;
    }
    // Searches from the newest call backwards and gives nullptr when the name was never recorded.
    // The pointer leads into calls, so the next recorded call or a clear() can invalidate it; use
    // it before the resampler runs again.
    const Call* last(const std::string& name) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }

    // Calls in the order they arrived. In the tests the backend is declared before the Resampler
    // that gets its address, so it is destroyed after it and the address stays valid throughout.
    std::vector<Call> calls;
};

// A block of `channels` × `frames` holding a sine of `freq` at `rate`.
AudioBuffer<double> sineBlock(int channels, int frames, double freq = 1000.0, double rate = 44100.0,
                              long start = 0)
{
    // The same sine goes into each channel. The phase comes from start + i, so blocks made with
    // start = 0, 512, 1024 and so on join without a jump.
    AudioBuffer<double> block(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            block.channel(c)[static_cast<std::size_t>(i)] =
                0.5 * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(start + i) / rate);
    return block;
}

TEST(Resampler, QualityNames)
{
    EXPECT_EQ(Resampler::QualityName[0], "Linear");
    EXPECT_EQ(Resampler::QualityName[1], "Fast");
    EXPECT_EQ(Resampler::QualityName[2], "Medium");
    EXPECT_EQ(Resampler::QualityName[3], "High");
    EXPECT_EQ(Resampler::QualityName[4], "Best");
}

TEST(Resampler, QualitiesMapToSpeexQualities)
{
    // Pairs of the quality set and the speexdsp quality expected at init. The values 5 and 7 lie
    // past the five named qualities and are expected to behave like 0 and 1, giving 3.
    const std::pair<int, int> table[] = {{0, 3}, {1, 3}, {5, 3}, {7, 3}, {2, 5}, {3, 8}, {4, 10}};
    for (const auto& [quality, speex] : table) {
        SCOPED_TRACE(quality);
        // A new backend and resampler for each row keep the init count at one per row.
        RecordingBackend backend;
        Resampler r(2, &backend);
        r.setRates(Hz(44100), Hz(48000));
        r.setQuality(static_cast<Resampler::Quality>(quality));
        AudioBuffer<double> block = sineBlock(2, 64);
        r.resample(block);
        ASSERT_EQ(backend.count("init"), 1);
        EXPECT_EQ(backend.last("init")->quality, speex);
        EXPECT_EQ(backend.last("init")->a, 2u);
    }
}

TEST(Resampler, UnchangedSettingsCreateNoConverter)
{
    RecordingBackend backend;
    Resampler r(2, &backend);
    AudioBuffer<double> block = sineBlock(2, 64);
    // Setting the value already in force must not count as a change. With no rates set either, the
    // block below yields no frames and the library is not touched.
    r.setQuality(static_cast<Resampler::Quality>(5)); // the starting value
    EXPECT_EQ(r.resample(block).frames, 0);
    EXPECT_EQ(backend.count("init"), 0);
    EXPECT_EQ(backend.count("process"), 0);

    r.setRates(Hz(44100), Hz(48000));
    r.resample(block);
    // The same rates again: the resampler has to compare with what it runs at, or this call would
    // rebuild the converter and lose its filter history in the middle of the sound.
    r.setRates(Hz(44100), Hz(48000));
    r.resample(block);
    r.resample(block);
    EXPECT_EQ(backend.count("init"), 1);
    EXPECT_EQ(backend.count("destroy"), 0);
    // Three blocks ran after the rates were set, with one process call for each of two channels: 3
    // × 2 = 6. The block before setRates added none.
    EXPECT_EQ(backend.count("process"), 6);

    // A real change replaces the converter at the next block: one more init, and one destroy for
    // the old one.
    r.setQuality(Resampler::Best);
    r.resample(block);
    EXPECT_EQ(backend.count("init"), 2);
    EXPECT_EQ(backend.count("destroy"), 1);
}

TEST(Resampler, SkipsZerosOnlyWhenUpsampling)
{
    struct Rates {
        double in, out;
        int skips;
    };
    // Only the row whose output rate is higher expects a skip_zeros call; lowering the rate and
    // keeping it equal both expect none. Equal rates still go through a converter, as the init
    // check shows.
    for (const Rates& rates : {Rates{44100, 48000, 1}, Rates{48000, 44100, 0}, Rates{48000, 48000, 0}}) {
        SCOPED_TRACE(rates.in);
        RecordingBackend backend;
        Resampler r(1, &backend);
        r.setRates(Hz(rates.in), Hz(rates.out));
        AudioBuffer<double> block = sineBlock(1, 32);
        r.resample(block);
        EXPECT_EQ(backend.count("skip_zeros"), rates.skips);
        EXPECT_EQ(backend.names().front(), "init");
    }
}

TEST(Resampler, TruncatesRatesForTheLibraryButNotForTheRatio)
{
    RecordingBackend backend;
    Resampler r(2, &backend);
    // The library takes whole rates, so 44100.7 and 48000.9 reach init as 44100 and 48000, cut and
    // not rounded.
    r.setRates(Hz(44100.7), Hz(48000.9));
    AudioBuffer<double> block = sineBlock(2, 1000);
    r.resample(block);
    const Call* init = backend.last("init");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->b, 44100u);
    EXPECT_EQ(init->c, 48000u);
    // The expected room uses the fractional rates: 1000 × 48000.9 / 44100.7 + 512 is about 1600.4,
    // cut to 1600 frames.
    const auto room = static_cast<std::uint32_t>(1000.0 * (48000.9 / 44100.7) + 512.0);
    EXPECT_EQ(backend.last("process")->c, room);
}

TEST(Resampler, OutputRoomFollowsTheRatio)
{
    struct Case {
        double in, out;
        std::uint32_t room;
    };
    // The room is frames × out / in plus a margin of 512: 1000 × 2 + 512 = 2512 when the rate
    // doubles, 1000 × 0.5 + 512 = 1012 when it halves.
    for (const Case& c : {Case{24000, 48000, 2512}, Case{48000, 24000, 1012}}) {
        SCOPED_TRACE(c.in);
        RecordingBackend backend;
        Resampler r(2, &backend);
        r.setRates(Hz(c.in), Hz(c.out));
        AudioBuffer<double> block = sineBlock(2, 1000);
        const AudioBufferRef<double> out = r.resample(block);
        ASSERT_EQ(backend.count("process"), 2);
        for (const Call& call : backend.calls) {
            if (call.name != "process")
                continue;
            // Both channels must be offered the full 1000 input frames and the same room. If the
            // lengths left over from channel 0 were reused for channel 1, these two checks would
            // fail.
            EXPECT_EQ(call.b, 1000u);
            EXPECT_EQ(call.c, c.room);
        }
        EXPECT_EQ(backend.calls.back().a, 1u); // channels in order, the last one last
        EXPECT_GT(out.frames, 0);
        EXPECT_EQ(out.channelCount, 2u);
    }
}

TEST(Resampler, NoChannelsGivesAnEmptyView)
{
    // The input has two channels, but the count in the returned view follows the resampler, which
    // has none.
    Resampler r(0);
    r.setRates(Hz(44100), Hz(48000));
    AudioBuffer<double> block = sineBlock(2, 100);
    const AudioBufferRef<double> out = r.resample(block);
    EXPECT_EQ(out.channelCount, 0u);
    EXPECT_EQ(out.frames, 0);
}

TEST(Resampler, ResetIsHandledBeforeRecreation)
{
    RecordingBackend backend;
    Resampler r(1, &backend);
    AudioBuffer<double> block = sineBlock(1, 16);
    r.reset(); // no converter yet: nothing to clear
    r.resample(block);
    EXPECT_TRUE(backend.calls.empty());

    r.setRates(Hz(48000), Hz(44100));
    r.resample(block);
    // Drops the init and process calls of the first block, so the list compared below starts at
    // the reset.
    backend.calls.clear();
    r.reset();
    // The reset and the new rates both come before the same block. The reset must reach the old
    // converter first and the replacement follow. 48000 to 22050 lowers the rate, so no skip_zeros
    // appears, and one channel gives one process call.
    r.setRates(Hz(48000), Hz(22050));
    r.resample(block);
    EXPECT_EQ(backend.names(), (std::vector<std::string>{"reset_mem", "destroy", "init", "process"}));

    backend.calls.clear();
    // With unchanged rates a reset clears the existing converter and keeps it: no destroy and no
    // init.
    r.reset();
    r.resample(block);
    EXPECT_EQ(backend.names(), (std::vector<std::string>{"reset_mem", "process"}));
}

TEST(Resampler, ConvertsASineToTheNewRate)
{
    Resampler r(2);
    r.setRates(Hz(44100), Hz(48000));
    // About two seconds in whole blocks: 88200 / 512 is cut to 172 blocks, or 88064 input frames.
    const int blocks = 2 * 44100 / 512;
    std::vector<double> left, right;
    for (int b = 0; b < blocks; ++b) {
        AudioBuffer<double> block = sineBlock(2, 512, 1000.0, 44100.0, static_cast<long>(b) * 512);
        const AudioBufferRef<double> out = r.resample(block);
        left.insert(left.end(), out.channels[0], out.channels[0] + out.frames);
        right.insert(right.end(), out.channels[1], out.channels[1] + out.frames);
    }
    // 88064 × 48000 / 44100 is about 95852 frames. The one percent allowance covers the frames
    // lost or held back by the filter.
    const double expected = blocks * 512.0 * 48000.0 / 44100.0;
    EXPECT_NEAR(static_cast<double>(left.size()), expected, expected * 0.01);
    // Both channels get identical input, so their outputs must match bit for bit; a filter state
    // shared between channels would break this.
    EXPECT_EQ(left, right);

    // Frequency from the rising zero crossings after the first 1000 samples.
    double first = -1.0, lastCrossing = -1.0;
    int crossings = 0;
    for (std::size_t i = 1000; i < left.size(); ++i) {
        if (left[i - 1] < 0.0 && left[i] >= 0.0) {
            // Places the crossing between samples i - 1 and i by a straight line. With -0.01
            // followed by 0.03 the fraction is -0.01 / -0.04 = 0.25, so t = i - 0.75. The
            // conditions above keep the divisor below zero.
            const double t = static_cast<double>(i - 1) + left[i - 1] / (left[i - 1] - left[i]);
            if (first < 0.0)
                first = t;
            lastCrossing = t;
            ++crossings;
        }
    }
    ASSERT_GT(crossings, 1000);
    // n crossings enclose n - 1 periods. Dividing by the time between the first and last crossing
    // averages over nearly two thousand periods at 48 samples each.
    const double freq = (crossings - 1) * 48000.0 / (lastCrossing - first);
    EXPECT_NEAR(freq, 1000.0, 1.0);
    // Amplitude kept.
    double peak = 0.0;
    for (std::size_t i = 1000; i < left.size(); ++i)
        peak = std::max(peak, std::fabs(left[i]));
    // At 48 samples per period a sample lies at most half a step, 3.75 degrees, from the crest, so
    // the largest one is still above 0.498 of the ideal 0.5.
    EXPECT_NEAR(peak, 0.5, 0.01);
}

TEST(Resampler, OversizedBlocksStayInsideTheBuffers)
{
    struct Case {
        double in, out;
        int frames;
    };
    // Ideal output counts are 32768, 36750 and 120000 frames. The rows combine large inputs with a
    // steep ratio, so that the limit on output frames is tried from both sides.
    for (const Case& c : {Case{24000, 48000, 16384}, Case{48000, 44100, 40000}, Case{8000, 192000, 5000}}) {
        SCOPED_TRACE(c.frames);
        Resampler r(2);
        r.setRates(Hz(c.in), Hz(c.out));
        AudioBuffer<double> block = sineBlock(2, c.frames);
        const AudioBufferRef<double> out = r.resample(block);
        EXPECT_GT(out.frames, 0);
        EXPECT_LE(out.frames, Resampler::kBufferFrames);
        // The lower bound is the smaller of the buffer size and the ideal count, less 1024 frames
        // for filter start-up. It shows that a long block is converted as far as there is room,
        // not dropped.
        EXPECT_GE(out.frames, std::min(Resampler::kBufferFrames - 1024, static_cast<int>(c.frames * c.out / c.in) - 1024));
        // The next block continues normally.
        AudioBuffer<double> small = sineBlock(2, 512);
        EXPECT_GT(r.resample(small).frames, 0);
    }
}

TEST(Resampler, NoConverterGivesNoFramesUntilValidRates)
{
    RecordingBackend backend;
    Resampler r(2, &backend);
    AudioBuffer<double> block = sineBlock(2, 512);
    EXPECT_EQ(r.resample(block).frames, 0); // before any setRates

    r.setRates(Hz(0.5), Hz(48000)); // 0 Hz after truncation: refused by the library
    AudioBufferRef<double> out = r.resample(block);
    EXPECT_EQ(out.frames, 0);
    // A failed conversion keeps the channel count in its view; only the frame count tells the
    // caller that there is nothing to read.
    EXPECT_EQ(out.channelCount, 2u);
    EXPECT_EQ(r.resample(block).frames, 0);
    EXPECT_EQ(backend.count("process"), 0);
    // Two blocks ran at the refused rates but init was called once: the failure is remembered and
    // not retried per block until the settings change.
    EXPECT_EQ(backend.count("init"), 1);

    // NaN, a negative rate and 1e12, which is above the 4294967295 a std::uint32_t can hold, have
    // no defined conversion to that type. They must lead to zero frames like any other refused
    // rate.
    for (const double bad : {std::nan(""), -44100.0, 1e12}) {
        r.setRates(Hz(bad), Hz(48000));
        EXPECT_EQ(r.resample(block).frames, 0) << bad;
    }

    // Valid rates bring the converter back on the same object, so a refusal is not permanent.
    r.setRates(Hz(44100), Hz(48000));
    EXPECT_GT(r.resample(block).frames, 0);
}

TEST(Resampler, InputWithTooFewChannelsGivesNoFrames)
{
    Resampler r(2);
    r.setRates(Hz(44100), Hz(48000));
    // One input channel for a resampler of two: there is nothing to read for channel 1, so no
    // frames come out. The stereo block after it must convert normally.
    AudioBuffer<double> mono = sineBlock(1, 512);
    EXPECT_EQ(r.resample(mono).frames, 0);
    AudioBuffer<double> stereo = sineBlock(2, 512);
    EXPECT_GT(r.resample(stereo).frames, 0);
}

// Run under ThreadSanitizer as well: a control thread changes rates, quality
// and resets while the blocks run.
TEST(Resampler, ControlThreadChangesWhileBlocksRun)
{
    Resampler r(2);
    r.setRates(Hz(44100), Hz(48000));
    std::atomic<bool> done{false};
    // The thread works on r and done by reference, so it has to be joined before they go out of
    // scope.
    std::thread control([&] {
        const double rates[][2] = {{44100, 48000}, {48000, 44100}, {22050, 44100}, {48000, 48000}};
        const Resampler::Quality qualities[] = {Resampler::Linear, Resampler::Fast, Resampler::Medium,
                                                static_cast<Resampler::Quality>(5)};
        unsigned i = 0;
        while (!done.load()) {
            // The rates change on each turn, a reset comes every third and a quality every
            // seventh. The steps drift against each other, and the whole pattern repeats after 84
            // turns, so resets meet many combinations of rates and quality.
            r.setRates(Hz(rates[i % 4][0]), Hz(rates[i % 4][1]));
            if (i % 3 == 0)
                r.reset();
            if (i % 7 == 0)
                r.setQuality(qualities[(i / 7) % 4]);
            ++i;
            std::this_thread::yield();
        }
    });
    AudioBuffer<double> block = sineBlock(2, 512);
    long total = 0;
    for (int b = 0; b < 10000; ++b) {
        // Blocks run on this thread alone; the control thread calls only setters and reset().
        // Frame counts vary with the timing, so the checks are limited to the upper bound and some
        // output in total.
        const AudioBufferRef<double> out = r.resample(block);
        ASSERT_LE(out.frames, Resampler::kBufferFrames);
        total += out.frames;
    }
    done.store(true);
    control.join();
    EXPECT_GT(total, 0);
}

TEST(LinearResample, Cases)
{
    using V = std::vector<double>;
    struct Case {
        V src;
        std::size_t n;
        V want;
    };
    // The step is src.size() / n and values past the end count as 0. For {1, 1} into 4 the
    // positions are 0, 0.5, 1 and 1.5; the last lies halfway between 1 and the 0 beyond the end,
    // giving 0.5.
    const Case cases[] = {
        {{0.25, -1.5, 3.0, 7.125}, 4, {0.25, -1.5, 3.0, 7.125}},
        {{1, 1}, 4, {1, 1, 1, 0.5}},
        {{0, 1, 2, 3}, 2, {0, 2}},
        {{}, 3, {0, 0, 0}},
        {{2}, 2, {2, 1}},
    };
    for (const Case& c : cases) {
        // Filled with 9 so that an element left unwritten shows up, most of all for the empty
        // source, which must produce zeros.
        V dst(c.n, 9.0);
        qv::resample(dst, c.src);
        EXPECT_EQ(dst, c.want);
    }
    // An empty destination must be accepted; the step would otherwise divide by a length of zero.
    V untouched;
    qv::resample(untouched, V{1, 2});
    EXPECT_TRUE(untouched.empty());
}

TEST(LinearResample, PositionIsAccumulated)
{
    // A step of 3/7 accumulated by addition: the fractions follow the sums,
    // which differ from i × step in the last bits.
    const std::vector<double> src{0, 1, 2};
    std::vector<double> dst(7);
    qv::resample(dst, src);
    double position = 0.0;
    for (std::size_t i = 0; i < dst.size(); ++i) {
        const auto k = static_cast<int>(position);
        const double a = src[static_cast<std::size_t>(k)];
        // Past the last source sample the neighbour is 0. At i = 6 the position is about 2.571, so
        // the value is 2 + (0 - 2) × 0.571, or about 0.857.
        const double b = k + 1 < 3 ? src[static_cast<std::size_t>(k) + 1] : 0.0;
        // Compared exactly, so the library has to use this form of the interpolation and the same
        // running sum; rewriting either can change the last bits.
        EXPECT_EQ(dst[i], a + (b - a) * (position - k)) << i;
        position += 3.0 / 7.0;
    }
}

} // namespace
