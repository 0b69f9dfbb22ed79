#pragma once
// MidiSetupDlg: the modal "MIDI Setup" dialog over the one MIDI device: its
// ports, device number, bulk interval and, where the instrument has them,
// secondary and auxiliary ports and the receive-channel mode. The device is
// logically disconnected while the dialog is open; OK reconnects it shortly
// after the dialog has gone, Cancel at once without re-reading the instrument.
#include "midi/MidiDevice.h"
#include "ui/Dialog.h"

namespace ui {
class ValueCombo;
}

class MidiSetupDlg : public ui::Dialog, public MidiDeviceClient
{
public:
    explicit MidiSetupDlg(MidiDevice* device);

    bool done(int result) override;

    ui::ValueCombo* bulkInterval = nullptr;
    ui::ValueCombo* deviceNumber = nullptr;
    ui::ValueCombo* mainIn = nullptr;
    ui::ValueCombo* mainOut = nullptr;
    ui::ValueCombo* secondaryIn = nullptr;
    ui::ValueCombo* secondaryOut = nullptr;
    ui::ValueCombo* auxIn = nullptr;
    ui::ValueCombo* receiveChannels = nullptr;
    ui::ValueCombo* auxOut = nullptr;
};

namespace librarian {
// Makes MidiApp::midiSetup run this dialog.
void InstallMidiSetup();
} // namespace librarian
