#pragma once
// InstrumentFile: the common result of every reader of multi-sample material
// (SoundFont 2, SFZ, GigaSampler/DLS, Akai and XML programs, single audio
// files): the audio of the samples and, per instrument, the zones that map
// them onto keys and velocities. Every zone's wave indexes `waves`; several
// zones, also of different instruments, may share one wave.
#include "audio/AudioWave.h"
#include "audio/Keybank.h"

#include <string>
#include <vector>

struct Instrument
{
    std::string name;                // becomes the waveform name on import
    std::vector<Keybank> keybanks;   // the zones, in reader order
};

class InstrumentFile
{
public:
    InstrumentFile() = default;
    InstrumentFile(InstrumentFile&& other) noexcept;
    // Releases the current lists and takes over those of the source, which is
    // left empty.
    InstrumentFile& operator=(InstrumentFile&& other) noexcept;
    InstrumentFile(const InstrumentFile&) = delete;
    InstrumentFile& operator=(const InstrumentFile&) = delete;

    // Empties both lists.
    void reset();
    // Orders the instruments by name in ascending natural order (case
    // ignored, runs of digits by value, empty names last); equal names keep
    // their order. Safe on any thread.
    void sort();

    std::vector<AudioWave> waves;
    std::vector<Instrument> instruments;
};
