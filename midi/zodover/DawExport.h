#pragma once
// Patch-name lists of the device's banks for sequencers: a Cakewalk
// instrument definition (.ins), a Cubase patch script (.txt), and a MIDNAM
// document (.midnam) with its device-type file (.middev) for Digital
// Performer. The banks are the device description's "VOICES" list; the names
// come from the caller (element i names program i; "(empty)" and "---" are
// written as the device's program text).
#include "core/Vector.h"

#include <functional>
#include <string>
#include <string_view>

class DeviceBank;
class MidiDevice;
struct WindowId__;

using PatchNameProvider = std::function<qv::vector<std::string>(const DeviceBank*)>;

struct DawExport
{
    // The save prompt: (filter, title, proposed file name, dialog id,
    // parent) -> the chosen path, empty when cancelled. Installed by the
    // application; the default cancels.
    using PromptFileSaveFunction = std::string (*)(const std::string& filter, std::string_view title,
                                                   const std::string& fileName, const std::string& dialogId,
                                                   WindowId__* parent);
    static PromptFileSaveFunction promptFileSave;
};

// Ask for a file and write the list; a file that cannot be written shows
// "Cannot save file" with its path and why. An empty title exports under the
// device's model name ("MIDI Device" without one). Each returns the paths of
// the files it wrote, for the caller's summary (none when cancelled).
qv::vector<std::string> exportSonar(MidiDevice* device, PatchNameProvider names, std::string title);
qv::vector<std::string> exportCubase(MidiDevice* device, PatchNameProvider names, std::string title);
// The MIDNAM document, then "<manufacturer>.middev" in its folder (also when
// the document could not be written).
qv::vector<std::string> exportDP(MidiDevice* device, PatchNameProvider names, std::string title);

// Write one file whole; false when it cannot be written (an old file then
// stays as it was). Texts in the two XML files are escaped.
bool generateInsFile(MidiDevice* device, const std::string& path, const PatchNameProvider& names,
                     const std::string& title);
bool generatePatchScriptFile(MidiDevice* device, const std::string& path, const PatchNameProvider& names,
                             const std::string& title);
bool generateMidnamFile(MidiDevice* device, const std::string& path, const PatchNameProvider& names,
                        const std::string& title);
bool generateMiddevFile(MidiDevice* device, const std::string& path, const std::string& title);
