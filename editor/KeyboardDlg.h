#pragma once
// KeyboardDlg: the modeless "MIDI Keyboard" window. Its keyboard (mouse or
// computer keys) plays notes on the MIDI device, lights the keys of the notes
// sent to or received from the device, and, with the recorder, records what
// is played into a one-track phrase that loops back. The phrase is kept as a
// standard MIDI file in the configuration folder.
#include "core/Timer.h"
#include "midi/MIDI_Document.h"
#include "midi/MidiClient.h"
#include "midi/MidiValue.h"
#include "ui/Dialog.h"

#include <memory>
#include <string>
#include <utility>

class PianoCtrl;
namespace ui {
class Button;
class Label;
} // namespace ui

class KeyboardDlg : public ui::Dialog, public MidiClient, public MidiDeviceClient
{
public:
    KeyboardDlg(MidiDevice* device, WindowId parent, bool withRecorder);
    // Stops the phrase and saves it (with the recorder).
    ~KeyboardDlg() override;

    void onKeyDown(const KeyEvent& e) override;
    void onKeyUp(const KeyEvent& e) override;
    bool onCloseWindow() override;
    void onIdle() override;
    void draw(ui::Painter& painter, ui::Rect rect) override;

    void onSend(MidiOutPort& port, MidiMessage message) override;
    void onReceive(MidiInPort& port, MidiMessage message) override;
    bool canSend(MidiOutPort& port, Patch& patch, int channel, SendMethod method) override;
    void onSend(MidiOutPort& port, Patch patch, int channel) override;
    void onReceive(MidiInPort& port, Patch patch, int channel) override;

    void sendNote(bool on, int key, MidiValue velocity);
    void record();
    void play();
    void stop();
    void playStart();
    void recStart();
    void recStop();
    void setTempo(int bpm);
    bool isSessionActive() const;
    // A computer key: presses its note (velocity 0.8), or Space / "*".
    void onKeyPress(int ch);
    void updateNotes(MidiMessage message);
    // The owner window hands the device's traffic to the dialog itself from
    // now on: the dialog stops hearing it through the application's panels.
    void takeTrafficFromOwner();
    // "<config folder>/<application name>.mid"; empty without an application.
    std::string recFileName() const;

    bool recordArmed = false;
    bool playing = false;
    ui::Button* recordButton = nullptr;
    ui::Button* playButton = nullptr;
    ui::Label* label = nullptr;
    PianoCtrl* keyboard = nullptr;
    MIDI_Document phrase;

private:
    class Listener;
    // A sent or received short message: lights keys, starts and feeds a recording.
    void takeMessage(MidiMessage message);
    void patchChanged();

    bool m_withRecorder;
    std::unique_ptr<Listener> m_listener;
    SingleShotTimer m_startTimer;
};

// Closes the held dialog when it is shown; otherwise builds a new one with
// the arguments (deleting the old) and shows it modeless.
template <class Dlg, class... Args>
void ToggleModeless(std::unique_ptr<Dlg>& holder, Args&&... args)
{
    if (holder && holder->isWindowVisible()) {
        holder.reset();
        return;
    }
    holder.reset();
    holder = std::make_unique<Dlg>(std::forward<Args>(args)...);
    holder->showModeless();
}
