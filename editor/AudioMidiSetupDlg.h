#pragma once
// AudioMidiSetupDlg: the modal "Audio and MIDI Setup" dialog. The user picks
// the audio host API and output device and the instrument's MIDI input and
// output ports, and can check the audio choice with a test tone. While the
// dialog exists the program's output is closed and its source is the
// dialog's own test voice; when the dialog ends (or is destroyed without
// ending) the output is closed again and the previous source comes back, so
// that the caller reopens the output with the chosen settings.
#include "audio/Audio.h"
#include "audio/OscillatorSource.h"
#include "core/Timer.h"
#include "midi/MidiClient.h"
#include "ui/Dialog.h"

#include <string>

class IAudioSource;

namespace ui {
class Button;
class Label;
class ValueCombo;
} // namespace ui

class AudioMidiSetupDlg : public ui::Dialog, public MidiDeviceClient
{
public:
    // Takes over the output (closes it, rescans the devices, installs the
    // test voice) and builds the dialog; the caller runs it modally.
    AudioMidiSetupDlg(const Audio::Settings& settings, IMidiDeviceClient* client);
    // Gives the output back if done() has not.
    ~AudioMidiSetupDlg() override;

    // The chosen host API (0 without a choice) and device (empty for none);
    // a buffer of 512 frames, never exclusive.
    Audio::Settings currentSettings() const;
    // OK applies the MIDI choices to the device's ports; every end closes
    // the output and gives it back its previous source.
    bool done(int result) override;

    // Lists the host API's output devices and selects the initial device,
    // else the API's default output, else nothing.
    void onApiChanged(int hostApi);
    // Plays the test tone on the chosen device: the key is held for 700 ms
    // and released by a timer, so the window stays responsive. From the
    // start of the tone until its release has ended the dialog says
    // "Playing test tone..." beside the Test button, which is off meanwhile.
    void test();

    std::string initialDeviceName;
    OscillatorSource testVoice;
    IAudioSource* previousSource = nullptr;
    ui::ValueCombo* apiCombo = nullptr;
    ui::ValueCombo* deviceCombo = nullptr;
    ui::Button* testButton = nullptr;
    // Beside the Test button: what the test is doing.
    ui::Label* testState = nullptr;
    ui::ValueCombo* midiInCombo = nullptr;
    ui::ValueCombo* midiOutCombo = nullptr;

private:
    void restoreOutput();
    void showTestPlaying(bool playing);

    bool m_restored = false;
    // Lifts the test key; then ends the playing state once the voice is
    // silent.
    SingleShotTimer m_testRelease;
    SingleShotTimer m_testWatch;
};
