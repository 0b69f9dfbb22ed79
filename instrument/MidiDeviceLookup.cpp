/*
 * Answers the instrument model's questions about names and values by passing them to one MIDI
 * device. The two printData and two getPrintedData overloads serve different base interfaces and
 * differ only in argument order and string type, so each pair ends in the same device call. The
 * adapter holds a reference and no state of its own.
 */
#include "instrument/MidiDeviceLookup.h"

#include "midi/DeviceBank.h"
#include "midi/DeviceTable.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"

std::string MidiDeviceLookup::printData(int value, const std::string& table) const
{
    return m_device.printData(value, table);
}

int MidiDeviceLookup::getPrintedData(const std::string& text, const std::string& table) const
{
    return m_device.getPrintedData(text, table);
}

std::string MidiDeviceLookup::tableText(const std::string& table, int position) const
{
    const DeviceTable* t = m_device.createTable(table);
    if (position < 0 || std::size_t(position) >= t->size())
        return {};
    return (*t)[std::size_t(position)].name;
}

bool MidiDeviceLookup::bankProgramName(int bank, int program, std::string& name) const
{
    // Checked before the cast, which would otherwise fold 0x14020 onto bank 0x4020.
    if (bank < 0 || bank > 0xFFFF)
        return false;
    const DeviceBank* b = m_device.getBank(static_cast<uint16_t>(bank));
    if (b == nullptr)
        return false;
    // A known bank still returns true for a program outside its list, with an empty name.
    name = program >= 0 && std::size_t(program) < b->names.size() ? b->names[std::size_t(program)] : std::string();
    return true;
}

std::string MidiDeviceLookup::printPatch(Patch patch) const
{
    return m_device.printPatch(patch);
}

std::string MidiDeviceLookup::printData(std::string_view table, int key) const
{
    return m_device.printData(key, std::string(table));
}

int MidiDeviceLookup::getPrintedData(std::string_view table, std::string_view text) const
{
    return m_device.getPrintedData(std::string(text), std::string(table));
}

std::optional<MidiDeviceLookup> AppDeviceLookup()
{
    MidiApp* app = theMidiApp();
    MidiDevice* device = app ? app->device() : nullptr;
    if (!device)
        return std::nullopt;
    return std::optional<MidiDeviceLookup>(std::in_place, *device);
}
