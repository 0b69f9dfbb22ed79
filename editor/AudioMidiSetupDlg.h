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
#include "midi/MidiClient.h"
#include "ui/Dialog.h"

#include <string>

class IAudioSource;

namespace ui {
class Button;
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
    // Plays the test tone on the chosen device (blocks the caller for the
    // length of the held note).
    void test();

    std::string initialDeviceName;
    OscillatorSource testVoice;
    IAudioSource* previousSource = nullptr;
    ui::ValueCombo* apiCombo = nullptr;
    ui::ValueCombo* deviceCombo = nullptr;
    ui::Button* testButton = nullptr;
    ui::ValueCombo* midiInCombo = nullptr;
    ui::ValueCombo* midiOutCombo = nullptr;

private:
    void restoreOutput();

    bool m_restored = false;
};
