// The "Audio and MIDI Setup" dialog on the scripted PortAudio backend and
// fake MIDI ports, in real windows under Xvfb: host APIs and devices, the
// settings it returns and the ports it sets, the takeover of the output, the
// test tone as rendered by a test-driven audio thread, and its layout and keys.
#include "audio/AudioOut.h"
#include "core/EnvelopeTables.h"
#include "core/MessageBoxes.h"
#include "editor/AudioMidiSetupDlg.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "tests/audio/FakeAudioBackend.h"
#include "tests/editor/RealWindowFixture.h"
#include "tests/support/FakeMidiBackend.h"
#include "tests/support/FakeMidiDevice.h"
#include "ui/Button.h"
#include "ui/GroupWidget.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/ValueCombo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;
using realwin::pumpFor;
using realwin::pumpUntil;

// Counts the rescans (a terminate followed by an initialise).
class CountingAudioBackend : public testsupport::FakeAudioBackend
{
public:
    // Returns 0, PortAudio's paNoError, so that a rescan counts as successful. The counters are
    // atomic, so they can be read whichever thread makes the calls.
    int initialize() override
    {
        ++initialized;
        return 0;
    }
    int terminate() override
    {
        ++terminated;
        return 0;
    }
    std::atomic<int> initialized{0};
    std::atomic<int> terminated{0};
};

// The source the output had before the dialog.
class SilentSource : public IAudioSource
{
public:
    // Both methods do nothing; the tests identify this source by its address, not by its output.
    void prepareSource(Rate, int) override {}
    void getNextBlock(AudioBufferRef<double>) override {}
};

// The output's source; only while no stream is open.
IAudioSource* currentSource()
{
    // setAudioSource returns the source it replaces, so the current one is read by swapping in
    // null and putting the result back. In between the output has no source, which a running
    // stream must not meet.
    IAudioSource* s = AudioOut::setAudioSource(nullptr);
    AudioOut::setAudioSource(s);
    return s;
}

std::vector<std::string> itemsOf(const ui::ValueCombo& combo)
{
    return {combo.items().begin(), combo.items().end()};
}

// With nothing selected the value is -1 and the tests expect an empty text here.
std::string selectedText(const ui::ValueCombo& combo)
{
    return combo.itemText(combo.value());
}

// Gives each test a fake audio backend with `previous` as the output's source, two MIDI inputs and
// two outputs, and a device set to the "A" ports. Tests compare the output's source with
// `previous` to see whether a dialog has given it back.
class AudioSetupTest : public realwin::RealWindowTest
{
protected:
    void SetUp() override
    {
        RealWindowTest::SetUp();
        // Without an app nothing below is set up, and TearDown tests the same pointer before
        // undoing it.
        if (!app)
            return;
        audio.emplace();
        oldSource = AudioOut::setAudioSource(&previous);
        midi.emplace();
        (*midi)->addSource("In A");
        (*midi)->addSource("In B");
        (*midi)->addDestination("Out A");
        (*midi)->addDestination("Out B");
        // The port lists are built from the backend at this point, so the four ports have to be
        // added first.
        InitMidiPorts();
        device.emplace();
        device->mainInPort().name = "In A";
        device->mainOutPort().name = "Out A";
        client.emplace(&*device);
    }
    void TearDown() override
    {
        if (app) {
            // The stream is closed before its source is swapped. The client holds a pointer to the
            // device and so goes before it, and the fake MIDI backend goes last. Tests that have
            // already reset `audio` are fine, as resetting an empty optional does nothing.
            AudioOut::close();
            AudioOut::setAudioSource(oldSource);
            audio.reset();
            client.reset();
            device.reset();
            midi.reset();
        }
        RealWindowTest::TearDown();
    }

    // The main window's command around the dialog: stop, run, take the
    // settings and reopen the MIDI ports on OK, reopen the output always.
    int runSetupCommand(const std::function<void(AudioMidiSetupDlg&)>& act)
    {
        int result = 0;
        {
            // The inner scope destroys the dialog before the output is reopened below, so the
            // stream cannot start while the dialog still owns the source.
            AudioMidiSetupDlg dlg(appSettings, &*client);
            bool acted = false;
            result = realwin::runModal(dlg, [&] {
                // The callback runs repeatedly while the dialog is modal; `acted` makes `act` run
                // once, on the first call that finds the window mapped.
                if (acted || !realwin::isMapped(dlg))
                    return;
                acted = true;
                act(dlg);
            });
            if (result == ui::ResultOK) {
                // The settings are read from the dialog while it still exists, and after a cancel
                // neither they nor the open MIDI ports are touched.
                appSettings = dlg.currentSettings();
                client->device()->openPorts();
            }
        }
        AudioOut::open(appSettings);
        return result;
    }

    std::optional<CountingAudioBackend> audio;
    SilentSource previous;
    IAudioSource* oldSource = nullptr;
    std::optional<testsupport::ScopedMidiBackend<testsupport::FakeMidiBackend>> midi;
    std::optional<testsupport::FakeMidiDevice> device;
    std::optional<MidiDeviceClient> client;
    qv::ScopedRecordingMessageBoxes boxes;
    Audio::Settings appSettings{0, "USB Out", 256, true};
};

TEST_F(AudioSetupTest, HostApisAndTheDeviceChoice)
{
    struct Case
    {
        const char* what;
        int apis;
        int defaultOutput; // of host API 0
        int apiIndex;
        const char* stored;
        std::vector<std::string> apiItems; // empty: no host API combo
        std::vector<std::string> devices;
        int apiChosen;
        std::string chosen;
    };
    const std::vector<std::string> alsa{"Default", "USB Out"};
    // The rows walk the fallbacks. A stored name that is not found gives way to the host API's
    // default device, and without a default nothing is selected. Host API index 7 is out of range
    // with two APIs, so API 0 is used, but the stored name is still looked up there and "USB Out"
    // is found.
    const std::vector<Case> cases{
        {"stored device", 2, 0, 0, "USB Out", {"ALSA", "OSS"}, alsa, 0, "USB Out"},
        {"stored device gone", 2, 0, 0, "Gone", {"ALSA", "OSS"}, alsa, 0, "Default"},
        {"second host API", 2, 0, 1, "", {"ALSA", "OSS"}, {"OSS Out"}, 1, "OSS Out"},
        {"stored host API gone", 2, 0, 7, "USB Out", {"ALSA", "OSS"}, alsa, 0, "USB Out"},
        {"one host API", 1, 0, 0, "USB Out", {}, alsa, 0, "USB Out"},
        {"no default either", 1, -1, 0, "Gone", {}, alsa, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The shrunken list stays for the rows that follow, so those with one host API have to
        // come last: growing it again would add blank entries instead of the OSS one.
        audio->apis.resize(std::size_t(c.apis));
        audio->apis[0].defaultOutput = c.defaultOutput;
        AudioMidiSetupDlg dlg(Audio::Settings{c.apiIndex, c.stored, 512, false}, &*client);
        ASSERT_EQ(dlg.apiCombo != nullptr, !c.apiItems.empty());
        if (dlg.apiCombo) {
            EXPECT_EQ(itemsOf(*dlg.apiCombo), c.apiItems);
            EXPECT_EQ(dlg.apiCombo->value(), c.apiChosen);
        }
        EXPECT_EQ(itemsOf(*dlg.deviceCombo), c.devices);
        EXPECT_EQ(selectedText(*dlg.deviceCombo), c.chosen);
        const Audio::Settings s = dlg.currentSettings();
        EXPECT_EQ(s.apiIndex, c.apiChosen);
        EXPECT_EQ(s.deviceName, c.chosen);
        EXPECT_EQ(s.bufferSize, 512);
        EXPECT_FALSE(s.exclusive);
        // An empty name has to come from no selection (-1), not from an item without text.
        if (c.chosen.empty()) {
            EXPECT_EQ(dlg.deviceCombo->value(), -1);
        }
    }
}

TEST_F(AudioSetupTest, ChangingTheHostApiRefillsTheDevices)
{
    AudioMidiSetupDlg dlg(Audio::Settings{0, "USB Out", 512, false}, &*client);
    ASSERT_NE(dlg.apiCombo, nullptr);
    // Setting the value through the combo has to refill the device list as a user's choice would;
    // "USB Out" does not exist on this API, so its own device is chosen.
    dlg.apiCombo->setValue(1, {});
    EXPECT_EQ(itemsOf(*dlg.deviceCombo), (std::vector<std::string>{"OSS Out"}));
    EXPECT_EQ(dlg.currentSettings().apiIndex, 1);
    EXPECT_EQ(dlg.currentSettings().deviceName, "OSS Out");
    // Back on the first host API the stored name is found again.
    dlg.apiCombo->setValue(0, {});
    EXPECT_EQ(dlg.currentSettings().deviceName, "USB Out");
}

TEST_F(AudioSetupTest, MidiCombosListThePortsRescannedAndSelectTheDevicePorts)
{
    // A port plugged in after the lists were built appears.
    (*midi)->addSource("In C");
    // A port name that is not in the list leaves the combo without a selection, but its text still
    // names the port, so the user can see what the device is set to.
    device->mainOutPort().name = "Out Gone";
    AudioMidiSetupDlg dlg(appSettings, &*client);
    EXPECT_EQ(itemsOf(*dlg.midiInCombo), (std::vector<std::string>{"(none)", "In A", "In B", "In C"}));
    EXPECT_EQ(selectedText(*dlg.midiInCombo), "In A");
    EXPECT_EQ(itemsOf(*dlg.midiOutCombo), (std::vector<std::string>{"(none)", "Out A", "Out B"}));
    EXPECT_EQ(dlg.midiOutCombo->value(), -1);
    EXPECT_EQ(dlg.midiOutCombo->text(), "Out Gone (not present)");
}

TEST_F(AudioSetupTest, OkAndCancelThroughTheMainWindowCommand)
{
    struct Case
    {
        int ending;
        std::string device;
        int buffer;
        bool exclusive;
        std::string in, out;
        int openedDevice; // index in the fake's device table
    };
    const std::vector<Case> cases{
        {ui::ResultOK, "Default", 512, false, "In B", "Out A", 0},
        {ui::ResultCancel, "USB Out", 256, true, "In A", "Out A", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        // The OK case changes the settings and the input port, so both are put back before each
        // case; otherwise the cancel case would start from "Default" and "In B".
        appSettings = {0, "USB Out", 256, true};
        device->mainInPort().name = "In A";
        device->mainOutPort().name = "Out A";
        audio->calls.clear();
        const int result = runSetupCommand([&](AudioMidiSetupDlg& dlg) {
            dlg.deviceCombo->selectText("Default", {});
            dlg.midiInCombo->selectText("In B", {});
            dlg.midiOutCombo->setValue(-1, {}); // nothing chosen: the port stays
            dlg.endDialog(c.ending);
        });
        EXPECT_EQ(result, c.ending);
        EXPECT_EQ(appSettings.apiIndex, 0);
        EXPECT_EQ(appSettings.deviceName, c.device);
        EXPECT_EQ(appSettings.bufferSize, c.buffer);
        EXPECT_EQ(appSettings.exclusive, c.exclusive);
        EXPECT_EQ(device->mainInPort().name, c.in);
        EXPECT_EQ(device->mainOutPort().name, c.out);
        // The output was reopened afterwards with the settings in force.
        ASSERT_FALSE(audio->calls.empty());
        EXPECT_EQ(audio->calls.end()[-2], "open " + std::to_string(c.openedDevice));
        EXPECT_TRUE(AudioOut::isOpen());
        // The stream has to be closed before currentSource() may swap the source.
        AudioOut::close();
        EXPECT_EQ(currentSource(), &previous);
    }
}

TEST_F(AudioSetupTest, TheDialogTakesTheOutputOverAndGivesItBack)
{
    // The first two endings go through endDialog, which has to give the output back itself, before
    // the dialog is destroyed. The third ends with endModal, which leaves that work to the
    // destructor.
    enum Ending { Ok, Cancel, DestroyedWhileTesting };
    for (Ending ending : {Ok, Cancel, DestroyedWhileTesting}) {
        SCOPED_TRACE(int(ending));
        ASSERT_TRUE(AudioOut::open(appSettings));
        audio->calls.clear();
        // Constructing the dialog has to stop and close the open stream, rescan the devices once
        // and install its own test voice. The rescan count is compared with its value just before,
        // since earlier rounds have raised it.
        const int rescans = audio->initialized;
        auto dlg = std::make_unique<AudioMidiSetupDlg>(Audio::Settings{0, "Default", 512, false}, &*client);
        EXPECT_FALSE(AudioOut::isOpen());
        EXPECT_EQ(audio->calls, (std::vector<std::string>{"stop", "close"}));
        EXPECT_EQ(audio->initialized, rescans + 1);
        EXPECT_GE(audio->terminated, 1);
        EXPECT_EQ(currentSource(), &dlg->testVoice);

        if (ending == DestroyedWhileTesting) {
            // The audio thread renders the voice while the dialog goes
            // without ever being asked (a plain endModal).
            audio->startThread(64);
            dlg->testButton->clicked();
            EXPECT_TRUE(AudioOut::isOpen());
            dlg->endModal(ui::ResultCancel);
            dlg.reset();
            // A stream left running would render the freed voice now.
            std::this_thread::sleep_for(20ms);
            audio->stopThread();
        } else {
            dlg->endDialog(ending == Ok ? ui::ResultOK : ui::ResultCancel);
            EXPECT_FALSE(AudioOut::isOpen());
            EXPECT_EQ(currentSource(), &previous);
            dlg.reset();
        }
        // Whichever way the dialog ended, the output is now closed and back on the old source;
        // reopening it is left to the caller.
        EXPECT_FALSE(AudioOut::isOpen());
        EXPECT_EQ(currentSource(), &previous);
    }
}

// Pumps the fake stream on a thread of its own, recording the left channel:
// blocks until `hold` blocks with sound have been rendered, then waits for
// resume(), then renders until the voice has stopped and a few blocks more.
class ToneRecorder
{
public:
    static constexpr unsigned long Frames = 512;

    // Rendering starts at once on the new thread, so the recorder has to exist before the Test
    // click to catch the tone from its first block, and both references must outlive it.
    ToneRecorder(testsupport::FakeAudioBackend& backend, const SynthVoice& voice, int hold)
        : m_thread([this, &backend, &voice, hold] { run(backend, voice, hold); })
    {
    }
    ~ToneRecorder() { finish(); }

    // Returns false if the hold phase has not ended within 10 s. Once it returns true, `pausedAt`
    // is final and nothing is rendered until resume(), because the thread sets `m_paused` after
    // both the last append and `pausedAt`.
    bool waitPaused()
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!m_paused && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        return m_paused;
    }
    void resume() { m_resume = true; }
    // Sets `m_resume` before joining, or a paused thread would hold up the join until its own
    // deadline. A second call, such as the destructor's, finds nothing to join.
    void finish()
    {
        m_resume = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    // Filled by the recording thread without a lock, so it may be read only after finish() has
    // joined that thread.
    std::vector<float> left;
    std::size_t pausedAt = 0;

private:
    void run(testsupport::FakeAudioBackend& backend, const SynthVoice& voice, int hold)
    {
        // One deadline covers all three loops, so a tone that never starts or never ends cannot
        // hang the test.
        const auto end = std::chrono::steady_clock::now() + 10s;
        std::vector<float> block;
        int sounding = 0;
        while (sounding < hold && std::chrono::steady_clock::now() < end) {
            // While there is nothing to pump, for instance before the click opens the stream, the
            // thread yields and tries again.
            if (!backend.pump(Frames, &block)) {
                std::this_thread::yield();
                continue;
            }
            const bool sound = std::any_of(block.begin(), block.end(), [](float v) { return v != 0.0f; });
            // Silent blocks before the tone are dropped, so `left` starts with the first block
            // that sounds. From then on each block counts, silent or not.
            if (sound || sounding > 0) {
                ++sounding;
                left.insert(left.end(), block.begin(), block.end());
            }
        }
        pausedAt = left.size();
        m_paused = true;
        while (!m_resume && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        int after = 0;
        // Counts blocks after which the voice is no longer playing. The block in which it stops
        // can be the first, so at least three fully silent blocks follow it, which the test's
        // check for more than 3 * Frames trailing samples relies on.
        while (after < 4 && std::chrono::steady_clock::now() < end) {
            if (!backend.pump(Frames, &block)) {
                std::this_thread::yield();
                continue;
            }
            left.insert(left.end(), block.begin(), block.end());
            if (!voice.playing.load())
                ++after;
        }
    }

    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_resume{false};
    // Declared last: members are constructed in order, so the flags and buffers exist before the
    // thread starts to use them.
    std::thread m_thread;
};

TEST_F(AudioSetupTest, TestPlaysA440HzToneThatReleasesAfterTheWait)
{
    AudioMidiSetupDlg dlg(Audio::Settings{0, "Default", 512, false}, &*client);
    const int opens = audio->openCount;
    // Declared after the dialog, so it is destroyed first and joins its thread before the voice
    // goes, even when an assertion leaves the test early. The hold of 100 blocks is 51200 samples,
    // about 1.16 s at 44.1 kHz.
    ToneRecorder recorder(*audio, dlg.testVoice, 100);

    dlg.testButton->clicked();
    // The call returns with the key held: a timer of the window lifts it.
    EXPECT_TRUE(dlg.testVoice.keyDown.load());
    EXPECT_FALSE(dlg.testButton->isEnabled());
    EXPECT_EQ(audio->openCount, opens + 1);
    EXPECT_TRUE(boxes.boxes().empty());
    const double rate = AudioOut::sampleRate();
    EXPECT_EQ(rate, 44100.0);
    ASSERT_TRUE(recorder.waitPaused());
    // The key is lifted by a window timer, so the event loop has to run here. The recorder is
    // paused meanwhile, so the release cannot start rendering, and `pausedAt` marks exactly where
    // it begins.
    ASSERT_TRUE(pumpUntil([&] { return !dlg.testVoice.keyDown.load(); }, 10s));

    // The key is up but the release has not rendered yet: a click now is
    // ignored.
    EXPECT_TRUE(dlg.testVoice.playing.load());
    const auto calls = audio->calls;
    // Neither a new stream nor any other backend call may result while the voice still plays.
    dlg.testButton->clicked();
    EXPECT_EQ(audio->calls, calls);
    EXPECT_EQ(audio->openCount, opens + 1);

    recorder.resume();
    recorder.finish();
    EXPECT_FALSE(dlg.testVoice.playing.load());
    const std::vector<float>& x = recorder.left;
    const std::size_t releaseAt = recorder.pausedAt;
    ASSERT_GT(x.size(), releaseAt);

    // Held: a sine of 440 Hz at velocity 0.8 after the 0.3 s attack.
    const auto attackEnd = std::size_t(0.3 * rate) + 64;
    // The attack ends near sample 13294 (0.3 * 44100 + 64) and the hold at 51200; this makes sure
    // that enough steady tone lies between them to measure.
    ASSERT_LT(attackEnd + 4096, releaseAt);
    std::vector<double> crossings;
    float peak = 0.0f;
    for (std::size_t i = attackEnd; i + 1 < releaseAt; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
        // Finds rising zero crossings and places them between samples by linear interpolation:
        // from -0.01 to 0.03 the crossing lies a quarter of a sample after i.
        if (x[i] < 0.0f && x[i + 1] >= 0.0f)
            crossings.push_back(double(i) + double(x[i]) / double(x[i] - x[i + 1]));
    }
    ASSERT_GT(crossings.size(), 100u);
    // n crossings enclose n - 1 periods. Averaging over the whole held part, some 378 periods,
    // makes the 0.1 % tolerance of 0.44 Hz workable.
    const double hz = double(crossings.size() - 1) * rate / (crossings.back() - crossings.front());
    EXPECT_NEAR(hz, 440.0, 0.44);
    const double level = 0.8 * 0.2 * p6::aeg_level(1.0);
    EXPECT_NEAR(peak, level, 0.01 * level);
    float lastPeak = 0.0f;
    // The last 1024 held samples span about ten periods of 100 samples, enough to catch a peak; it
    // has to match the level, so the tone does not decay while the key is down.
    for (std::size_t i = releaseAt - 1024; i < releaseAt; ++i)
        lastPeak = std::max(lastPeak, std::fabs(x[i]));
    EXPECT_NEAR(lastPeak, level, 0.01 * level);

    // Released: silent within 0.3 s and silent from then on.
    std::size_t last = releaseAt;
    for (std::size_t i = releaseAt; i < x.size(); ++i)
        if (x[i] != 0.0f)
            last = i;
    // The last non-zero sample has to lie between 11025 and 13231 samples after the key went up.
    // The lower bound catches a tone that is cut off instead of faded.
    EXPECT_GT(double(last - releaseAt), 0.25 * rate);
    EXPECT_LE(double(last - releaseAt), 0.3 * rate + 1);
    EXPECT_GT(x.size() - last, 3 * ToneRecorder::Frames);

    // The stream stays open until the dialog ends.
    EXPECT_TRUE(AudioOut::isOpen());
}

TEST_F(AudioSetupTest, ADeviceThatFailsToOpenShowsAnError)
{
    AudioMidiSetupDlg dlg(Audio::Settings{0, "Default", 512, false}, &*client);
    // Set after construction, since the dialog opens the device when Test is clicked. The failure
    // has to show exactly one error box and leave the voice stopped, or later clicks would be
    // ignored as if a tone were playing.
    audio->openError = paInvalidDevice;
    dlg.testButton->clicked();
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, qv::MessageBoxKind::Error);
    EXPECT_EQ(shown[0].text, "Error opening device!");
    EXPECT_FALSE(AudioOut::isOpen());
    EXPECT_FALSE(dlg.testVoice.playing.load());
}

TEST_F(AudioSetupTest, TestToneOnTheAlsaNullDeviceThroughPortAudio)
{
    // With the fake gone the calls reach the real library, which then has to be initialised here
    // and shut down at the end.
    audio.reset(); // PortAudio itself from here on
    Audio::init();
    {
        // An empty stored name matches no device, so the default output is expected. The block
        // destroys the dialog, and with it the stream, before the checks and the shutdown below.
        AudioMidiSetupDlg dlg(Audio::Settings{0, "", 512, false}, &*client);
        const int api = dlg.currentSettings().apiIndex;
        ASSERT_FALSE(dlg.deviceCombo->items().empty()) << "no output device; is ALSA_CONFIG_PATH set?";
        EXPECT_EQ(dlg.currentSettings().deviceName, AudioOut::defaultOutName(api));
        dlg.testButton->clicked();
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_TRUE(AudioOut::isOpen());
        // The release ends on PortAudio's own audio thread.
        EXPECT_TRUE(pumpUntil([&] { return !dlg.testVoice.playing.load(); }, 5s));
    }
    EXPECT_FALSE(AudioOut::isOpen());
    EXPECT_EQ(currentSource(), &previous);
    Audio::shutdown();
}

// The labels of the dialog's layout that show a text, in order, with their
// tops.
std::vector<std::pair<std::string, float>> labelsOf(const ui::Window& w)
{
    std::vector<std::pair<std::string, float>> out;
    w.windowLayout()->visitWidgets([&](ui::AnyWidget any) {
        if (auto* label = dynamic_cast<ui::Label*>(any.widget()); label && !label->text().empty())
            out.emplace_back(label->text(), label->rect().y);
    });
    return out;
}

// Returns the last group widget in the layout, or null when there is none.
ui::GroupWidget* groupOf(const ui::Window& w)
{
    ui::GroupWidget* group = nullptr;
    w.windowLayout()->visitWidgets([&](ui::AnyWidget any) {
        if (auto* g = dynamic_cast<ui::GroupWidget*>(any.widget()))
            group = g;
    });
    return group;
}

// Test clicked in the real window, on the ALSA null device: the dialog
// says the tone is playing, with the button off, until the tone has ended;
// then the button alone again.
TEST_F(AudioSetupTest, TestClickedShowsTheToneIsPlayingUntilItEnds)
{
    audio.reset(); // PortAudio itself from here on
    Audio::init();
    {
        AudioMidiSetupDlg dlg(Audio::Settings{0, "", 512, false}, &*client);
        ASSERT_FALSE(dlg.deviceCombo->items().empty()) << "no output device; is ALSA_CONFIG_PATH set?";
        // Reads the label text in the layout, which tells what the dialog means to show; the pixel
        // count below tells whether it was really painted.
        auto saysPlaying = [&] {
            for (const auto& [text, top] : labelsOf(dlg))
                if (text == "Playing test tone...")
                    return true;
            return false;
        };
        // Dark (text) pixels left of the Test button, where the state shows.
        auto inkBesideTheButton = [&] {
            // A failed grab returns -1, which fails both the check for 0 before the tone and the
            // one for more than 20 during it.
            GdkPixbuf* shot = realwin::grab(dlg);
            if (!shot)
                return -1;
            const ui::Rect b = dlg.testButton->rect();
            int ink = 0;
            for (int y = int(b.y); y < int(b.y + b.height); ++y)
                for (int x = int(b.x) - 200; x < int(b.x) - 4; ++x) {
                    const auto p = realwin::pixelOf(shot, x, y);
                    // Counts a pixel as dark when its channels average below 110: (100, 100, 100)
                    // sums to 300, under the limit of 330, while (120, 120, 120) does not count.
                    ink += p[0] + p[1] + p[2] < 3 * 110 ? 1 : 0;
                }
            if (ink > 0)
                realwin::saveShot(shot, "test-tone-playing");
            g_object_unref(shot);
            return ink;
        };
        // Each tick of the modal loop moves at most one stage on: 0 clicks the button, 1 waits for
        // the playing state, 2 gives it time to paint and counts its pixels, 3 waits for the idle
        // state and ends the dialog.
        int stage = 0;
        int waited = 10; // ticks for the first paint after mapping
        bool clicked = false, playing = false, ended = false;
        int inkBefore = -1, inkPlaying = -1;
        realwin::runModal(dlg, [&] {
            // The countdown comes last in the condition, so it runs only while the window is
            // mapped: ten mapped ticks pass and the next one acts.
            if (stage == 0 && realwin::isMapped(dlg) && waited-- <= 0) {
                EXPECT_FALSE(saysPlaying());
                inkBefore = inkBesideTheButton();
                // xdotool moves the pointer in screen coordinates, so the button's own rectangle
                // is converted first and its centre is clicked.
                const ui::Rect r = dlg.testButton->toScreen(
                    ui::Rect{0, 0, dlg.testButton->rect().width, dlg.testButton->rect().height});
                clicked = realwin::xdotool({"mousemove", std::to_string(int(r.x + r.width / 2)),
                                            std::to_string(int(r.y + r.height / 2)), "click", "1"});
                stage = 1;
            } else if (stage == 1 && saysPlaying() && !dlg.testButton->isEnabled()) {
                playing = true;
                waited = 5; // ticks for the paint of the state
                stage = 2;
            } else if (stage == 2 && waited-- <= 0) {
                // If the tone has already ended, `inkPlaying` stays -1 and the test fails rather
                // than measuring the idle dialog.
                if (saysPlaying())
                    inkPlaying = inkBesideTheButton();
                stage = 3;
            } else if (stage == 3 && !saysPlaying() && dlg.testButton->isEnabled()) {
                // Read at the moment the dialog looks idle again: the voice must have stopped by
                // then, so the state may not clear early.
                ended = !dlg.testVoice.playing.load();
                dlg.endDialog(ui::ResultCancel);
            }
        });
        EXPECT_TRUE(clicked);
        EXPECT_TRUE(playing) << "no sign that the tone played";
        EXPECT_EQ(inkBefore, 0);
        EXPECT_GT(inkPlaying, 20) << "the state is not drawn";
        EXPECT_TRUE(ended) << "the playing state outlived the tone, or never ended";
        EXPECT_TRUE(boxes.boxes().empty());
    }
    EXPECT_FALSE(AudioOut::isOpen());
    EXPECT_EQ(currentSource(), &previous);
    Audio::shutdown();
}

TEST_F(AudioSetupTest, RealWindowLayoutAndKeys)
{
    struct Case
    {
        const char* key;
        int result;
    };
    for (const Case& c : {Case{"Escape", ui::ResultCancel}, Case{"Return", ui::ResultOK}}) {
        SCOPED_TRACE(c.key);
        AudioMidiSetupDlg dlg(appSettings, &*client);
        int stage = 0;
        int waited = 10; // ticks for the first paint after mapping
        // Geometry is copied out while the dialog is shown and compared after runModal has
        // returned.
        std::vector<std::pair<std::string, float>> labels;
        ui::Rect groupRect{}, ok{}, cancel{};
        bool resizable = true;
        const int result = realwin::runModal(dlg, [&] {
            GtkWidget* top = realwin::toplevelOf(dlg);
            if (stage == 0 && realwin::isMapped(dlg) && waited-- <= 0) {
                labels = labelsOf(dlg);
                if (ui::GroupWidget* g = groupOf(dlg))
                    groupRect = g->rect();
                ok = dlg.getButton(ui::ResultOK)->rect();
                cancel = dlg.getButton(ui::ResultCancel)->rect();
                resizable = gtk_window_get_resizable(GTK_WINDOW(top));
                if (std::string(c.key) == "Escape")
                    if (GdkPixbuf* shot = realwin::grab(dlg)) {
                        realwin::saveShot(shot, "audio-midi-setup");
                        g_object_unref(shot);
                    }
                stage = 1;
            }
            // Runs in the same tick as stage 0, whose countdown has already passed zero. Focus is
            // then requested again every 26 ticks until GTK reports the window active, because a
            // key sent earlier could miss it.
            if (stage == 1 && waited-- <= 0) {
                // xdotool chains the commands: "%1" is the first window that the search found.
                realwin::xdotool({"search", "--name", "^Audio and MIDI Setup$", "windowfocus", "--sync", "%1"});
                waited = 25;
                if (gtk_window_is_active(GTK_WINDOW(top)))
                    stage = 2;
            }
            if (stage == 2) {
                // The key is sent once; stage 3 does nothing but wait for the dialog to close on
                // its own.
                realwin::xdotool({"key", c.key});
                stage = 3;
            }
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dlg.windowTitle(), "Audio and MIDI Setup");
        const float s = dlg.scaleUIX();
        // Widths are cut to whole pixels: at a scale of 1.5, 425 becomes 637, not 637.5.
        EXPECT_EQ(groupRect.width, std::trunc(425 * s));
        std::vector<std::string> texts;
        for (const auto& [text, top] : labels)
            texts.push_back(text);
        EXPECT_EQ(texts, (std::vector<std::string>{"Port Settings", "Audio Engine", "Audio Output", "MIDI Input",
                                                   "MIDI Output"}));
        // Strictly growing tops show that the labels stand below one another in this order and
        // that no two share a row.
        for (std::size_t i = 1; i < labels.size(); ++i)
            EXPECT_LT(labels[i - 1].second, labels[i].second) << labels[i].first;
        EXPECT_GE(ok.y, groupRect.y + groupRect.height);
        EXPECT_GE(cancel.y, groupRect.y + groupRect.height);
        EXPECT_FALSE(resizable);
        // Ending by key has to give the output back just as the buttons do, while the dialog
        // object still exists.
        EXPECT_FALSE(AudioOut::isOpen());
        EXPECT_EQ(currentSource(), &previous);
    }
}

} // namespace
