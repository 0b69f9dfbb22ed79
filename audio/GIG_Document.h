#pragma once
// GIG_Document: reads files of the RIFF form "DLS " (Downloadable Sounds
// level 1 and 2, and GigaSampler files) into Instruments: every region that
// links a pool wave becomes one Keybank; the Keybanks linking one pool wave
// share it in `waves` (a pool wave the WAV reader declines is empty).
// Read: the wave pool ("wvpl"), the instrument list ("lins") with names and
// regions, and per region "rgnh", "wsmp" and "wlnk". Articulations, the pool
// table, GigaSampler extensions and dimension regions are not read.
#include "audio/InstrumentFile.h"
#include "audio/RIFF_Document.h"

class GIG_Document : public RIFF_Document
{
public:
    std::string riffSubFormat() const override { return "DLS "; }
    // Deletes the chunk tree and resets the file.
    void clearDocument() override;
    bool loadDocument(Archive& archive) override;

    InstrumentFile file;
};
