#pragma once
// The device's user names of performances, waveforms, arpeggios and curves,
// filled from a Zodover file: the free functions that write or clear the
// device's name tables, and the interactive import of the names of a user or
// backup file.
//
// Kinds (ResetNames and the import's choice): 0 performances, 1 waveforms,
// 2 arpeggios, 3 curves. Bank numbers: 1 the user bank, 2-9 the library
// slots 1-8.
#include "core/Vector.h"

#include <string>
#include <string_view>
#include <vector>

class MidiDevice;

// The file is asked for through MidiDevice::promptFileOpen.
struct ImportNamesPrompts
{
    // The tick prompt: (icon, items, title, label, ticked by default, key) ->
    // the indices ticked in ascending order, empty when cancelled.
    using PromptItemsFunction = std::vector<int> (*)(const std::string& icon, const std::vector<std::string>& items,
                                                     std::string_view title, const std::string& label,
                                                     bool ticked, const std::string& key);
    // Installed by the application; the default cancels.
    static PromptItemsFunction promptItems;
};

// Entry i of the user (bank 1) or library (2-9) waveform list takes names[i]
// within both sizes; then the list's user file is written. Other banks: nothing.
void SetWaveNames(MidiDevice* device, int bank, const qv::vector<std::string>& names);
void SetCurveNames(MidiDevice* device, int bank, const qv::vector<std::string>& names);
// Positions 0x2800 + i (bank 1) or 0x2700 + 0x100 x bank + i (banks 2-9) of
// "ARPType" take names[i]; the table's user file is written in every case.
void SetArpNames(MidiDevice* device, int bank, const qv::vector<std::string>& names);
// Clears the user names of each kind listed (with the libraries' too when
// asked); the user arpeggios without libraries become "USER 1" ... "USER 256".
void ResetNames(MidiDevice* device, bool withLibraries, const qv::vector<int>& kinds);
// Asks for a user or backup file and the kinds to take, then stores their
// names in the device; true when the file was read and a kind chosen.
bool ImportNames(MidiDevice* device);
