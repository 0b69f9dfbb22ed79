#pragma once
// MidiDeviceLookup: the MIDI device's description as the instrument file
// model asks for it - value tables by name, bank program names, program
// texts of locations and the category tables of the Motif XS import.
#include "instrument/XS_DeviceLookup.h"
#include "instrument/XS_PatchPrinter.h"
#include "instrument/Yamaha_XS.h"

#include <optional>

class MidiDevice;

class MidiDeviceLookup : public XS_DeviceLookup, public XS_PatchPrinter, public motif_xs::DeviceTables
{
public:
    // The device must outlive the adapter. Tables are made on first use, so
    // use it on the GUI thread, like the device's tables.
    explicit MidiDeviceLookup(MidiDevice& device) : m_device(device) {}

    std::string printData(int value, const std::string& table) const override;
    int getPrintedData(const std::string& text, const std::string& table) const override;
    std::string tableText(const std::string& table, int position) const override;
    bool bankProgramName(int bank, int program, std::string& name) const override;
    std::string printPatch(Patch patch) const override;
    std::string printData(std::string_view table, int key) const override;
    int getPrintedData(std::string_view table, std::string_view text) const override;

private:
    MidiDevice& m_device;
};

// The lookup of the application's device (theMidiApp()), when there is one.
std::optional<MidiDeviceLookup> AppDeviceLookup();
