#pragma once
// SF2_Document: reads a SoundFont 2 file (RIFF form "sfbk") at the instrument
// level: every sample header becomes one mono wave (wave i is sample i),
// every instrument one Instrument, every instrument zone that names a sample
// one Keybank. Presets, modulators and 24-bit sample extensions are not read;
// linked stereo samples stay two mono waves with their own pans.
#include "audio/AudioWave.h"
#include "audio/InstrumentFile.h"
#include "audio/RIFF_Document.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One zone as read; also an instrument's global defaults. A value counts as
// set when it differs from its reset value (pan 0.5, root key -1, else 0).
struct SF2_Keybank
{
    int sample = -1;        // index into the sample headers; -1: global zone
    double pan = 0.5;
    int rootKey = -1;       // overriding root key; -1 not set
    int coarseTune = 0;
    double fineTune = 0.0;  // semitones
    int lowVel = 0;
    int highVel = 127;
    int lowKey = 0;
    int highKey = 127;
    bool loop = false;
    // Frame offsets, accumulated in 64 bits so that no generator list can
    // overflow them.
    int64_t startOffset = 0;
    int64_t loopStartOffset = 0;
    int64_t loopEndOffset = 0;
};

struct SF2_Instrument
{
    std::string name;
    int firstBag = 0;
    SF2_Keybank defaults;
    std::vector<SF2_Keybank> zones;
};

struct SF2_Bag
{
    uint16_t generator = 0;
    uint16_t modulator = 0;  // kept, not used
    int instrument = 0;
};

struct SF2_Gen
{
    uint16_t op = 0;
    uint16_t amount = 0;
    int bag = 0;
};

struct SF2_Sample
{
    std::string name;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint8_t pitch = 60;         // recorded pitch
    int8_t correction = 0;      // kept, not used
    uint16_t link = 0;          // kept, not used
    uint16_t type = 0;          // kept, not used
    AudioWave audio;            // 1 channel, 16 bits
    int index = 0;

    // A diagnostic line for the header.
    std::string toString() const;
};

class SF2_Document : public RIFF_Document
{
public:
    std::string riffSubFormat() const override { return "sfbk"; }
    // Deletes the chunk tree, resets the file and empties the record lists.
    void clearDocument() override;
    bool loadDocument(Archive& archive) override;

    InstrumentFile file;
    std::span<const unsigned char> sampleData;  // valid during the load only
    std::vector<SF2_Instrument> instruments;
    std::vector<SF2_Bag> bags;
    std::vector<SF2_Gen> generators;
    std::vector<SF2_Sample> samples;

private:
    void readRecords();
    void readZones();
    void buildInstruments();
    // For a file that ends early: how many of the instruments it announces
    // could be read, in the status.
    void noteWhatEndsEarly();
};
