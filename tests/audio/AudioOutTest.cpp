// Audio settings, the PortAudio helpers and the output, on a scripted backend
// and once on the real PortAudio with ALSA's null device.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

#include "audio/AudioOut.h"
#include "audio/IAudioSource.h"
#include "core/CoreApp.h"
#include "tests/audio/FakeAudioBackend.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// An application core over a configuration folder of the test's own.
class ScopedConfig
{
public:
    ScopedConfig()
    {
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // once setenv changes the same variable.
        const char* v = std::getenv("XDG_CONFIG_HOME");
        if (v)
            m_saved = v;
        fs::create_directories(m_dir.file("config"));
        // Every test declares this object before its CoreApp, so the variable already points at
        // the empty folder when the app is constructed, and the app is gone before the old value
        // returns.
        setenv("XDG_CONFIG_HOME", m_dir.file("config").c_str(), 1);
    }
    ~ScopedConfig()
    {
        // An unset variable and an empty one are different states, so the optional records whether
        // there was a value to put back.
        if (m_saved)
            setenv("XDG_CONFIG_HOME", m_saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string configText() const
    {
        for (const auto& e : fs::recursive_directory_iterator(m_dir.path()))
            if (e.path().filename() == "config.txt") {
                std::ifstream in(e.path());
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
        return {};
    }

private:
    // Members are destroyed after the destructor body, so the environment has stopped pointing at
    // this folder by the time it goes.
    testsupport::TempDir m_dir;
    std::optional<std::string> m_saved;
};

// Writes a constant pair of values into every block and counts the blocks.
class ConstSource : public IAudioSource
{
public:
    ConstSource(double l, double r) : left(l), right(r) {}
    // Records what the output announced, for the tests to compare with the rate and block size
    // they expect.
    void prepareSource(Rate rate, int block) override
    {
        preparedRate = rate.get();
        preparedBlock = block;
    }
    void getNextBlock(AudioBufferRef<double> buffer) override
    {
        // Adds to what the buffer holds instead of overwriting it, so the result equals the pair
        // only when the caller hands in a zeroed buffer.
        for (int i = 0; i < buffer.frames; ++i) {
            buffer.channels[0][i] += left;
            buffer.channels[1][i] += right;
        }
        // The load and the store are separate steps, which is enough only while one thread at a
        // time asks for blocks.
        maxFrames = std::max(maxFrames.load(), buffer.frames);
        ++blocks;
    }
    double left, right;
    double preparedRate = 0;
    int preparedBlock = 0;
    // Atomic because, with the real device, the audio callback updates these counters while the
    // test thread polls them.
    std::atomic<int> maxFrames{0};
    std::atomic<long> blocks{0};
};

// Restores the output's source and closes the output after a test.
struct OutputGuard
{
    IAudioSource* previous;
    // setAudioSource hands back the source it replaces, which is kept here for the destructor.
    explicit OutputGuard(IAudioSource* s) : previous(AudioOut::setAudioSource(s)) {}
    ~OutputGuard()
    {
        // Closing comes first, so no running stream can still call the test's source while it is
        // swapped out. The source must be declared before the guard, so that it outlives it.
        AudioOut::close();
        AudioOut::setAudioSource(previous);
    }
};

} // namespace

TEST(AudioSettings, ReadAndWriteThroughTheProfile)
{
    testsupport::FakeAudioBackend fake; // two host APIs
    ScopedConfig config;
    CoreApp app;
    // With two host APIs only 0 and 1 are valid. One value lies below the range, 2 is the first
    // past its end and 5 is well beyond it; each falls back to 0, and the preset 7 shows that the
    // field is really overwritten.
    for (int stored : {-1, 2, 5}) {
        app.writeProfileInt("Audio", "ApiIndex", stored);
        Audio::Settings s;
        s.apiIndex = 7;
        s.fromRegistry();
        EXPECT_EQ(s.apiIndex, 0) << stored;
    }
    app.writeProfileInt("Audio", "ApiIndex", 1);
    app.writeProfileString("Audio", "DeviceName", "USB Out");
    // Any nonzero number reads as true; writing the settings back stores a plain 1, as checked
    // below.
    app.writeProfileInt("Audio", "Exclusive", 7);
    Audio::Settings s;
    s.fromRegistry();
    EXPECT_EQ(s.apiIndex, 1);
    EXPECT_EQ(s.deviceName, "USB Out");
    EXPECT_TRUE(s.exclusive);

    // An empty device name is not written, so the stored "USB Out" survives. The buffer size isn't
    // stored either: reading it yields the fallback -5, a value chosen to be distinguishable from
    // real settings.
    s.deviceName.clear();
    s.bufferSize = 1024;
    s.toRegistry();
    EXPECT_EQ(app.readProfileString("Audio", "DeviceName", ""), "USB Out");
    EXPECT_EQ(app.readProfileInt("Audio", "Exclusive", -5), 1);
    EXPECT_EQ(app.readProfileInt("Audio", "ApiIndex", -5), 1);
    EXPECT_EQ(app.readProfileInt("Audio", "BufferSize", -5), -5);

    Audio::Settings fresh;
    EXPECT_EQ(fresh.apiIndex, 0);
    EXPECT_TRUE(fresh.deviceName.empty());
    EXPECT_FALSE(fresh.exclusive);
}

TEST(AudioSettings, NothingStoredReadsDefaults)
{
    testsupport::FakeAudioBackend fake;
    ScopedConfig config;
    CoreApp app;
    Audio::Settings s;
    s.fromRegistry();
    EXPECT_EQ(s.apiIndex, 0);
    EXPECT_EQ(s.deviceName, "");
    EXPECT_FALSE(s.exclusive);
}

TEST(PortAudioHelpers, ListsAndNames)
{
    testsupport::FakeAudioBackend fake;
    // Appended behind the two APIs the fake starts with, so these get indices 2 and 3.
    fake.apis.push_back({13, "Windows WASAPI", -1, -1});
    fake.apis.push_back({3, "ASIO", -1, -1});
    EXPECT_EQ(Audio::apiCount(), 4);
    EXPECT_EQ(Audio::apiName(0), "ALSA");
    // The "Windows " prefix is dropped from the displayed name.
    EXPECT_EQ(Audio::apiName(2), "WASAPI");
    // With four APIs, index 9 is out of range and yields an empty name instead of failing.
    EXPECT_EQ(Audio::apiName(9), "");
    EXPECT_TRUE(Audio::hasExclusiveCheck(2));
    EXPECT_FALSE(Audio::hasExclusiveCheck(0));
    EXPECT_TRUE(Audio::hasSetup(3));
    EXPECT_FALSE(Audio::hasSetup(2));
    EXPECT_EQ(pa::apiType(1), 7);
    EXPECT_EQ(pa::apiDefaultOutputName(0), "Default");
    // The host API's default device belongs to another host API: no name.
    fake.apis[1].defaultOutput = 0;
    EXPECT_EQ(pa::apiDefaultOutputName(1), "");
    EXPECT_EQ(pa::apiDefaultInputName(0), "");
    // The one-channel device is never listed.
    EXPECT_EQ(AudioOut::outputDevices(0), (qv::vector<std::string>{"Default", "USB Out"}));
    EXPECT_EQ(AudioOut::outputDevices(1), (qv::vector<std::string>{"OSS Out"}));
    EXPECT_TRUE(pa::apiInputDeviceNames(0).empty());
    EXPECT_EQ(AudioOut::defaultOutName(0), "Default");
}

TEST(AudioOutFake, OpensTheRightDeviceOrNone)
{
    struct Case
    {
        int api;
        std::string name;
        bool opens;
        // The device index and rate are compared only when the open succeeds; -1 and 0 merely fill
        // the rows that must fail.
        int device;
        double rate;
    };
    const Case cases[] = {
        {0, "", true, 0, 44100.0},          // the host API's default output
        {0, "USB Out", true, 3, 96000.0},   // by name, its own rate
        {1, "OSS Out", true, 2, 32000.0},   // another host API
        {0, "OSS Out", false, -1, 0},       // name of another host API
        {0, "Gone", false, -1, 0},          // no longer exists
        {0, "Mono Out", false, -1, 0},      // one output channel
        {0, "usb out", false, -1, 0},       // case-sensitive
    };
    // Shared by all cases, so it keeps the numbers of the previous open. The three opening rows
    // use different rates, which proves that the source is prepared anew each time.
    ConstSource src(0, 0);
    OutputGuard guard(&src);
    for (const Case& c : cases) {
        // A new fake per case starts its open counter at zero, which the check for refused devices
        // relies on.
        testsupport::FakeAudioBackend fake;
        Audio::Settings s;
        s.apiIndex = c.api;
        s.deviceName = c.name;
        s.bufferSize = 512;
        EXPECT_EQ(AudioOut::open(s), c.opens) << c.name;
        EXPECT_EQ(AudioOut::isOpen(), c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(fake.lastParams.device, c.device);
            EXPECT_EQ(fake.lastParams.channelCount, 2);
            EXPECT_EQ(fake.lastParams.suggestedLatency, 0.0);
            // Non-interleaved means that the callback receives one float array per channel, not a
            // single mixed one.
            EXPECT_EQ(fake.lastParams.sampleFormat, paFloat32 | paNonInterleaved);
            EXPECT_EQ(fake.lastRate, c.rate);
            EXPECT_EQ(fake.lastFrames, 512u);
            EXPECT_EQ(src.preparedRate, c.rate);
            EXPECT_EQ(src.preparedBlock, 512);
            EXPECT_EQ(AudioOut::sampleRate(), c.rate);
        } else {
            // The device is turned down before the backend is asked to open anything.
            EXPECT_EQ(fake.openCount, 0);
        }
        // Runs before this iteration's fake is destroyed, and also after a refused open, where
        // closing must simply do nothing.
        AudioOut::close();
        EXPECT_FALSE(AudioOut::isOpen());
    }
}

TEST(AudioOutFake, NoDevicesAndFailingCallsLeaveItClosed)
{
    ConstSource src(0, 0);
    OutputGuard guard(&src);
    Audio::Settings s;
    {
        testsupport::FakeAudioBackend fake;
        fake.devices.clear();
        EXPECT_FALSE(AudioOut::open(s));
        EXPECT_FALSE(AudioOut::isOpen());
    }
    {
        testsupport::FakeAudioBackend fake;
        fake.openError = paInvalidDevice;
        EXPECT_FALSE(AudioOut::open(s));
        EXPECT_FALSE(AudioOut::isOpen());
        EXPECT_EQ(fake.openCount, 1); // no host information: no second try
    }
    {
        testsupport::FakeAudioBackend fake;
        fake.startError = paInternalError;
        EXPECT_FALSE(AudioOut::open(s));
        EXPECT_FALSE(AudioOut::isOpen());
        // A stream that opened but could not start is closed again; no "stop" appears, since it
        // never ran.
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"open 0", "start", "close"}));
    }
}

TEST(AudioOutFake, HostInformationIsDroppedForASecondTry)
{
    testsupport::FakeAudioBackend fake;
    fake.failWithHostInfo = true;
    // Only the non-null address matters here, as it makes the first attempt carry host
    // information.
    int hostInfo = 0;
    PaStreamParameters params{};
    params.device = 0;
    params.channelCount = 2;
    params.hostApiSpecificStreamInfo = &hostInfo;
    pa::Stream stream;
    EXPECT_TRUE(stream.open(pa::Stream::Output, qv::strong_type<double, qv__strong_Frequency>(44100.0), 256, &params,
                            &AudioOut::callback, nullptr));
    EXPECT_EQ(fake.openCount, 2);
    // The retry clears the pointer in the caller's own structure, so the caller can see that the
    // information was dropped.
    EXPECT_EQ(params.hostApiSpecificStreamInfo, nullptr);
    EXPECT_TRUE(stream.isOpen());
    stream.close();
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"open 0", "open 0", "start", "stop", "close"}));
}

TEST(AudioOutFake, CallbackClampsAndConvertsWhateverTheFrameCount)
{
    testsupport::FakeAudioBackend fake;
    // Both values lie outside the range -1 to 1, one on each side, so every output sample must
    // come out at a limit.
    ConstSource src(1.5, -3.0);
    OutputGuard guard(&src);
    Audio::Settings s;
    s.bufferSize = 64;
    ASSERT_TRUE(AudioOut::open(s));
    // A full block, a shorter one and one larger than the prepared 64 frames. The 200 frames need
    // at least four requests to the source, such as 64 + 64 + 64 + 8, and the checks below would
    // show a gap between them.
    for (unsigned long frames : {64ul, 10ul, 200ul}) {
        std::vector<float> left, right;
        ASSERT_TRUE(fake.pump(frames, &left, &right));
        ASSERT_EQ(left.size(), frames);
        for (unsigned long i = 0; i < frames; ++i) {
            ASSERT_EQ(left[i], 1.0f) << frames << " " << i;
            ASSERT_EQ(right[i], -1.0f) << frames << " " << i;
        }
    }
    // Never more frames than the buffer the source was prepared for.
    EXPECT_EQ(src.maxFrames.load(), 64);
}

TEST(AudioOutFake, OpeningAgainClosesTheRunningStreamFirst)
{
    testsupport::FakeAudioBackend fake;
    ConstSource src(0, 0);
    OutputGuard guard(&src);
    Audio::Settings s;
    ASSERT_TRUE(AudioOut::open(s));
    s.deviceName = "USB Out";
    ASSERT_TRUE(AudioOut::open(s));
    // The first stream is stopped and closed before the second device is opened, so the two never
    // overlap.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"open 0", "start", "stop", "close", "open 3", "start"}));
    // A failed open after a running one leaves the output closed.
    s.deviceName = "Gone";
    EXPECT_FALSE(AudioOut::open(s));
    EXPECT_FALSE(AudioOut::isOpen());
    EXPECT_FALSE(fake.pump(16));
}

TEST(AudioOutReal, NullDeviceRunsAndStopsOnClose)
{
    Audio::init();
    ConstSource src(0.25, -0.25);
    {
        // The inner scope makes the guard close the output and restore the source before
        // Audio::shutdown runs.
        OutputGuard guard(&src);
        Audio::Settings s;
        s.bufferSize = 512;
        ASSERT_TRUE(AudioOut::open(s)) << "no default ALSA output";
        EXPECT_TRUE(AudioOut::isOpen());
        EXPECT_TRUE(AudioIsRunning());
        // Twenty blocks of 512 frames last about 0.23 seconds at 44100 Hz, so two seconds leave
        // ample room on a busy machine while still ending a stream that never calls back.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (src.blocks.load() < 20 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(src.blocks.load(), 20);
        EXPECT_LE(src.maxFrames.load(), 512);
        AudioOut::close();
        EXPECT_FALSE(AudioOut::isOpen());
        // Read only after the close has returned. The pause is longer than one block, about 12 ms
        // at 44100 Hz, so a stream still running would raise the count.
        const long after = src.blocks.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(src.blocks.load(), after);
    }
    Audio::shutdown();
}
