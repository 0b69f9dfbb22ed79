#pragma once
// WAV_Document: reads and writes WAV files - the audio into an AudioWave, the
// sampler chunks "smpl" and "inst" into a Keybank zone. It is the one writer
// of audio files: every export of a keybank or sample goes through it.
#include "audio/AudioWave.h"
#include "audio/Keybank.h"
#include "audio/RIFF_Document.h"

#include <cstdint>

class WAV_Document : public RIFF_Document
{
public:
    std::string riffSubFormat() const override { return "WAVE"; }
    // The "data" chunk of a long file is decoded from the file a block at a
    // time.
    std::string_view chunkLeftInFile() const override;
    // The "data" chunk of a file written into a pipe may carry a placeholder
    // size (0xFFFFFFFF; 0x80000000 or 0x7FFFF000 beyond the end of the file;
    // or 0 with the audio after it): it then holds the rest of the file,
    // read whole and without a warning.
    std::string_view chunkToFileEnd() const override;

    // Deletes the chunk tree and zeroes the "smpl" header; the audio and the
    // zone keep their values.
    void clearDocument() override;
    bool loadDocument(Archive& archive) override;
    // Writes "fmt ", "data", "smpl" and "inst"; the fine tune of the zone is
    // brought into [-0.5, 0.5] first, moving the root key with it.
    bool storeDocument(Archive& archive) override;

    // Interprets the children "fmt ", "data", "smpl" and "inst" of parent.
    // Public for readers that find wave data inside their own chunk tree.
    // A "data" chunk cut short by the end of the file gives the frames there
    // are, and `status` then says how many of how many it announced; it says
    // too how many channels beyond the second were left out.
    bool readWAV(const RIFF_Chunk& parent);

    AudioWave audio;
    Keybank zone;

    // The "smpl" header, read and written as found.
    uint32_t manufacturer = 0;
    uint32_t product = 0;
    uint32_t samplePeriod = 0;
    uint32_t pitchFraction = 0;
    uint32_t smpteFormat = 0;
    uint32_t smpteOffset = 0;
    uint32_t samplerData = 0;

private:
    void clearSmplHeader();
    // The stream of the load in progress, for the chunk left in the file.
    Archive* m_source = nullptr;
};
