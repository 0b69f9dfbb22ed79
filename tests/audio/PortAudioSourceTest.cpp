/*
 * Runs the input source against a scripted PortAudio. FakeInput installs itself as the backend,
 * answers from its lists, logs the stream calls and keeps the callback handed to openStream. pump
 * runs that callback on the test's own thread, so the samples have passed the converter and
 * reached the left and right rings when it returns; getNextBlock then draws them out in blocks.
 * The tests declare the fake before the source, so the source is destroyed while its backend still
 * exists.
 */
#include "audio/PortAudioSource.h"
#include "audio/portaudio_p.h"

#include <cmath>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A scripted PortAudio with input devices; the test runs the callback itself.
class FakeInput : public pa::Backend
{
public:
    // The last number of an entry is its default input, as an index into the devices: 1 is "Mic"
    // and 3 is "OSS In".
    std::vector<pa::HostApi> apis{{8, "ALSA", 0, 1}, {7, "OSS", 3, 3}};
    // A device's index is its place in this list. The number after the host API counts the input
    // channels, and a device with 0 there must not be offered or opened.
    std::vector<pa::Device> devices{
        {"Out Only", 0, 0, 2, 44100.0},
        {"Mic", 0, 1, 0, 48000.0},
        {"Line", 0, 2, 2, 44100.0},
        {"OSS In", 1, 2, 0, 32000.0},
        {"Line", 0, 2, 0, 96000.0}, // same name later: the first one wins
    };
    std::vector<std::string> calls;
    PaStreamParameters lastInput{};
    double lastRate = 0;
    // Any value but 0 makes openStream fail after it has logged the call, with no callback kept.
    int openError = 0;
    PaStreamCallback* cb = nullptr;
    void* user = nullptr;
    bool running = false;
    pa::Backend* previous = nullptr;

    // Keeps the backend it replaces, so the destructor can put it back for the tests that follow.
    FakeInput() { previous = pa::setBackend(this); }
    ~FakeInput() override { pa::setBackend(previous); }

    int initialize() override { return 0; }
    int terminate() override { return 0; }
    int hostApiCount() override { return static_cast<int>(apis.size()); }
    bool hostApiInfo(int i, pa::HostApi& out) override
    {
        if (i < 0 || i >= hostApiCount())
            return false;
        out = apis[static_cast<std::size_t>(i)];
        return true;
    }
    int deviceCount() override { return static_cast<int>(devices.size()); }
    bool deviceInfo(int i, pa::Device& out) override
    {
        if (i < 0 || i >= deviceCount())
            return false;
        out = devices[static_cast<std::size_t>(i)];
        return true;
    }
    int openStream(PaStream** s, const PaStreamParameters* in, const PaStreamParameters* out, double rate,
                   unsigned long, PaStreamCallback* callback, void* u) override
    {
        EXPECT_EQ(out, nullptr);
        EXPECT_NE(in, nullptr);
        // Copied, because the caller's structure need not outlive the call.
        lastInput = *in;
        lastRate = rate;
        calls.push_back("open " + std::to_string(in->device));
        if (openError)
            return openError;
        // Kept for pump. The stream handle below is the fake's own address: it is not null, and
        // the other methods ignore it.
        cb = callback;
        user = u;
        *s = reinterpret_cast<PaStream*>(this);
        return 0;
    }
    int startStream(PaStream*) override
    {
        calls.push_back("start");
        running = true;
        return 0;
    }
    int stopStream(PaStream*) override
    {
        calls.push_back("stop");
        running = false;
        return 0;
    }
    int closeStream(PaStream*) override
    {
        calls.push_back("close");
        // Makes a pump after closing fail its assertion instead of calling into a stream that is
        // gone.
        cb = nullptr;
        return 0;
    }

    // One input callback with the given channels.
    void pump(std::vector<std::vector<float>>& channels)
    {
        // A failed ASSERT returns from pump alone; the calling test goes on.
        ASSERT_TRUE(running && cb);
        std::vector<const float*> ptrs;
        for (auto& c : channels)
            ptrs.push_back(c.data());
        // The frame count comes from the first channel, so there must be at least one and all must
        // be equally long.
        cb(ptrs.data(), nullptr, channels[0].size(), nullptr, 0, user);
    }
};

Audio::Settings settings(int api, const std::string& name)
{
    Audio::Settings s;
    s.apiIndex = api;
    s.deviceName = name;
    s.bufferSize = 256;
    return s;
}

TEST(PortAudioSource, ListsInputDevices)
{
    FakeInput fake;
    PortAudioSource src;
    const auto names = src.getSources(0);
    // "Out Only" has no input and "OSS In" belongs to the other host API. The second "Line" is
    // listed too, although choosing by name reaches the first.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), (std::vector<std::string>{"Mic", "Line", "Line"}));
    EXPECT_EQ(src.defaultInName(0), "Mic");
}

TEST(PortAudioSource, ChoosesTheDevice)
{
    struct Case
    {
        int api;
        std::string name;
        bool ok;
        int device;
        int channels;
        double rate;
    };
    const Case cases[] = {
        {0, "", true, 1, 1, 48000.0},        // the host API's default input
        {0, "Line", true, 2, 2, 44100.0},    // the first exact name
        {0, "Out Only", false, -1, 0, 0.0},  // no input channel
        {0, "line", false, -1, 0, 0.0},      // names compare exactly
        {0, "OSS In", false, -1, 0, 0.0},    // another host API's device
        {1, "OSS In", true, 3, 2, 32000.0},
    };
    for (const Case& c : cases) {
        // A new fake per row starts with an empty log, on which the check for refused rows relies.
        FakeInput fake;
        PortAudioSource src;
        EXPECT_EQ(src.start(settings(c.api, c.name)), c.ok) << c.name;
        EXPECT_EQ(src.isStarted(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(fake.lastInput.device, c.device) << c.name;
            EXPECT_EQ(fake.lastInput.channelCount, c.channels) << c.name;
            EXPECT_EQ(fake.lastRate, c.rate) << c.name;
            EXPECT_EQ(src.inputRate, c.rate);
            EXPECT_EQ(src.inputBlockSize, 256);
        } else {
            // A name that finds no device must be turned down before any stream is opened.
            EXPECT_TRUE(fake.calls.empty()) << c.name;
        }
        src.stop();
    }
}

TEST(PortAudioSource, NoDevicesOrRefusedStreamGiveFalse)
{
    FakeInput fake;
    PortAudioSource src;
    fake.openError = paInvalidDevice;
    EXPECT_FALSE(src.start(settings(0, "Mic")));
    EXPECT_FALSE(src.isStarted());
    // Cleared, so the second refusal can come from nothing but the empty list. The host API still
    // names device 1 as its default, which no longer exists.
    fake.openError = 0;
    fake.devices.clear();
    EXPECT_FALSE(src.start(settings(0, "Mic")));
}

TEST(PortAudioSource, SecondStartClosesTheFirstStream)
{
    FakeInput fake;
    PortAudioSource src;
    ASSERT_TRUE(src.start(settings(0, "Mic")));
    ASSERT_TRUE(src.start(settings(0, "Line")));
    // The old stream is stopped and closed before the new one opens, so two streams do not exist
    // at once.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"open 1", "start", "stop", "close", "open 2", "start"}));
    src.stop();
    EXPECT_EQ(fake.calls.back(), "close");
    EXPECT_FALSE(src.isStarted());
}

TEST(PortAudioSource, MonoInputFillsBothChannels)
{
    FakeInput fake;
    PortAudioSource src;
    src.prepareSource(IAudioSource::Rate(48000.0), 64);
    ASSERT_TRUE(src.start(settings(0, "Mic"))); // one channel at 48 kHz
    std::vector<std::vector<float>> in(1, std::vector<float>(2048));
    for (std::size_t i = 0; i < in[0].size(); ++i)
        in[0][i] = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(i)));
    fake.pump(in);
    // The loop below draws 16 * 64 = 1024 frames, so at least that many of the 2048 pushed must
    // have left the converter.
    ASSERT_GE(src.right.filled(), 1024u);
    AudioBuffer<double> out(2, 64);
    double energy = 0.0;
    for (int b = 0; b < 16; ++b) {
        for (double& x : out.samples())
            x = 0.0;
        src.getNextBlock(out.ref());
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(out.channel(0)[i], out.channel(1)[i]);
            energy += out.channel(0)[i] * out.channel(0)[i];
        }
    }
    // A sine of amplitude 0.5 has a mean square of 0.125, so 1024 frames hold about 128. The low
    // bound leaves room for the converter's delay and still rules out silence.
    EXPECT_GT(energy, 1.0);
    src.stop();
    // Stopping empties the rings, so a later start does not begin with old input.
    EXPECT_EQ(src.right.filled(), 0u);
}

TEST(PortAudioSource, StereoInputKeepsItsChannels)
{
    FakeInput fake;
    PortAudioSource src;
    src.prepareSource(IAudioSource::Rate(44100.0), 32);
    ASSERT_TRUE(src.start(settings(0, "Line"))); // two channels at 44.1 kHz
    // Constant inputs of opposite sign: exchanged channels would show as a wrong sign, mixed ones
    // as a value near zero.
    std::vector<std::vector<float>> in(2, std::vector<float>(1024, 0.25f));
    for (float& x : in[1])
        x = -0.25f;
    fake.pump(in);
    AudioBuffer<double> out(2, 32);
    // These 640 frames carry the converter past its onset. Together with the block measured below,
    // 672 of the 1024 frames pushed are needed.
    for (int b = 0; b < 20; ++b)
        src.getNextBlock(out.ref());
    for (double& x : out.samples())
        x = 0.0;
    src.getNextBlock(out.ref());
    EXPECT_NEAR(out.channel(0)[31], 0.25, 1e-3);
    EXPECT_NEAR(out.channel(1)[31], -0.25, 1e-3);
    src.stop();
}

// A callback longer than the staging block is converted in pieces, each of
// which the converter takes whole.
TEST(PortAudioSource, LongCallbackIsPushedInPieces)
{
    FakeInput fake;
    PortAudioSource src;
    src.prepareSource(IAudioSource::Rate(96000.0), 1024); // rings of 65536 frames
    ASSERT_TRUE(src.start(settings(0, "Mic")));            // 48 kHz: twice as many frames out
    std::vector<std::vector<float>> in(1, std::vector<float>(40000, 0.5f));
    fake.pump(in);
    // 80000 frames after conversion, less the converter's delay; the rings
    // keep the first 65536.
    EXPECT_EQ(src.right.filled(), 65536u);
    // Equal counts show that the overflow cut both channels at the same frame, so they stay in
    // step.
    EXPECT_EQ(src.left.filled(), 65536u);
    src.stop();
}

} // namespace
