/*
 * Lets the user choose the audio output device and the MIDI ports, and try the device with a test
 * tone. The constructor takes the output over, remembering the previous source, and
 * restoreOutput() puts that source back when the dialog ends. Choosing a host API refills the
 * device list, and currentSettings() turns the two choices into the settings the test opens.
 * During a test one timer releases the key, then a second polls the voice's playing flag until the
 * sound has ended.
 */
#include "editor/AudioMidiSetupDlg.h"

#include "audio/AudioOut.h"
#include "core/MessageBoxes.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "ui/Button.h"
#include "ui/GroupWidget.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/ValueCombo.h"

#include <chrono>

namespace {

// How long the test tone holds its key before the release.
constexpr auto TestNoteLength = std::chrono::milliseconds(700);
// How often the playing state looks whether the release has ended.
constexpr auto TestWatchPeriod = std::chrono::milliseconds(50);
constexpr int TestNote = 69;
constexpr double TestVelocity = 0.8;

// Gives the index of the first match, or -1 when the text is absent, which onApiChanged() takes as
// the cue to try the default device.
int indexOf(const qv::vector<std::string>& items, const std::string& text)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == text)
            return int(i);
    return -1;
}

} // namespace

AudioMidiSetupDlg::AudioMidiSetupDlg(const Audio::Settings& settings, IMidiDeviceClient* client)
    : ui::Dialog("Audio and MIDI Setup", nullptr), MidiDeviceClient(client ? client->device() : nullptr),
      initialDeviceName(settings.deviceName)
{
    // The test voice: a sine with a 0.3 s attack and release, its increments
    // computed for the rate it has now (the output prepares it again).
    testVoice.note = 0;
    testVoice.velocity = MidiValue(TestVelocity);
    testVoice.envelope.setAttackTime(0.3);
    testVoice.envelope.setReleaseTime(0.3);
    testVoice.setSine();

    // Take the output over; devices plugged in since start-up appear.
    AudioOut::close();
    Audio::rescan();
    previousSource = AudioOut::setAudioSource(&testVoice);

    // With a single host API there is no engine combo; the code below tests the pointer and uses
    // index 0 instead.
    if (Audio::apiCount() > 1)
        apiCombo = new ui::ValueCombo(*this, false);
    deviceCombo = new ui::ValueCombo(*this, false);
    testButton = new ui::Button("Test", *this);
    connect(testButton->clicked, [this] { test(); });
    testState = new ui::Label(*this);
    // noteOff() only starts the release, so the watch timer takes over here: 700 ms of hold and a
    // 0.3 s release make about one second of tone.
    m_testRelease.callback = [this] {
        testVoice.noteOff(MidiValue(0.5));
        m_testWatch.restart(TestWatchPeriod);
    };
    // The timer re-arms itself while the voice sounds, so the button comes back at the first look
    // after the flag clears.
    m_testWatch.callback = [this] {
        if (testVoice.playing.load(std::memory_order_acquire))
            m_testWatch.restart(TestWatchPeriod);
        else
            showTestPlaying(false);
    };
    midiInCombo = new ui::ValueCombo(*this, false);
    midiOutCombo = new ui::ValueCombo(*this, false);

    auto* layout = new ui::VLayout(*this, 12);
    layout->setMargins(12, 12, 12, 12);
    auto* group = new ui::GroupWidget("Port Settings", "midi.png", 0, *this);
    ui::VLayout* rows = group->contents();
    if (apiCombo) {
        rows->addVerticalLabel("Audio &Engine", *this);
        rows->addRowWithWidth(apiCombo, 130);
    }
    rows->addVerticalLabel("&Audio Output", *this);
    rows->addRow(deviceCombo);
    rows->addSpacer(*this, 4);
    const int buttonHeight = ui::Scaler::getMetric(5) - 2;
    auto* testRow = new ui::HLayout(*this, 4);
    testRow->addExpanded(testState, 1);
    testRow->addFixedWithSize(testButton, 74, buttonHeight);
    rows->addFixed(testRow, buttonHeight);
    rows->addVerticalLabel("MIDI &Input", *this);
    rows->addRow(midiInCombo);
    rows->addVerticalLabel("MIDI &Output", *this);
    rows->addRow(midiOutCombo);
    layout->addRowWithWidth(group, 425);
    addButtons(layout, ui::ResultOK | ui::ResultCancel);
    setWindowLayout(layout);
    setClientSizeFixed();

    if (apiCombo) {
        qv::vector<std::string> names;
        const int count = Audio::apiCount();
        for (int i = 0; i < count; ++i)
            names << Audio::apiName(i);
        apiCombo->setItems(std::move(names));
        // Connected before the value is set below, because the device list is filled only by
        // onApiChanged().
        connect(apiCombo->indexChanged, [this](int api) { onApiChanged(api); });
        // A stored host API that is gone falls back to the first one.
        const int api = settings.apiIndex >= 0 && settings.apiIndex < count ? settings.apiIndex : 0;
        apiCombo->setValue(api, {});
    } else {
        onApiChanged(0);
    }

    InitMidiPorts();
    // Without a client there is no MIDI device, and both this step and the matching one in done()
    // are skipped.
    if (MidiDevice* d = device()) {
        InitMidiPortCombo(*midiInCombo, d->mainInPort());
        InitMidiPortCombo(*midiOutCombo, d->mainOutPort());
    }
}

AudioMidiSetupDlg::~AudioMidiSetupDlg()
{
    // After done(), restoreOutput() returns before its own cancels, so the timers, whose callbacks
    // use this dialog, are stopped here as well.
    m_testRelease.cancel();
    m_testWatch.cancel();
    // A dialog ended without done() (endModal) must not leave the output
    // rendering the test voice, which dies with the dialog.
    restoreOutput();
}

// Runs its work once, though done() and the destructor both call it: a second pass would close an
// output opened again in between. The output is closed before the source is swapped.
void AudioMidiSetupDlg::restoreOutput()
{
    if (m_restored)
        return;
    m_restored = true;
    m_testRelease.cancel();
    m_testWatch.cancel();
    AudioOut::close();
    AudioOut::setAudioSource(previousSource);
}

// Buffer size and sharing mode are fixed here, not taken from the settings given to the
// constructor.
Audio::Settings AudioMidiSetupDlg::currentSettings() const
{
    Audio::Settings s;
    s.apiIndex = apiCombo ? apiCombo->value() : 0;
    s.deviceName = deviceCombo->itemText(deviceCombo->value());
    s.bufferSize = 512;
    s.exclusive = false;
    return s;
}

// The port choices are applied on OK only, while the output is restored for every result.
bool AudioMidiSetupDlg::done(int result)
{
    if (result == ui::ResultOK) {
        if (MidiDevice* d = device()) {
            ValidateMidiPortCombo(*midiInCombo, d->mainInPort());
            ValidateMidiPortCombo(*midiOutCombo, d->mainOutPort());
        }
    }
    restoreOutput();
    return true;
}

void AudioMidiSetupDlg::onApiChanged(int hostApi)
{
    qv::vector<std::string> names = AudioOut::outputDevices(hostApi);
    // Searched before the names are moved into the combo. The stored device is preferred each
    // time, so leaving an API and returning selects it again, not a device picked meanwhile.
    int pick = indexOf(names, initialDeviceName);
    if (pick < 0)
        pick = indexOf(names, AudioOut::defaultOutName(hostApi));
    deviceCombo->setItems(std::move(names));
    deviceCombo->setValue(pick, {});
}

void AudioMidiSetupDlg::test()
{
    // Still sounding, its release included: the click is ignored.
    if (testVoice.playing.load(std::memory_order_acquire))
        return;
    if (!AudioOut::open(currentSettings())) {
        qv::error("Error opening device!", {});
        return;
    }
    // The note starts only after the open has succeeded; a failed open leaves the button enabled
    // for another try.
    testVoice.noteOn(TestNote, MidiValue(TestVelocity));
    showTestPlaying(true);
    m_testRelease.restart(TestNoteLength);
}

void AudioMidiSetupDlg::showTestPlaying(bool playing)
{
    testState->setText(playing ? "Playing test tone..." : "");
    testButton->setEnabled(!playing);
}
