#pragma once
// AIFF_Document: reads AIFF and AIFF-C files into an AudioWave and a Keybank
// zone - the audio from "COMM" and "SSND", root key, key and velocity range
// and sustain loop from "INST" with the loop points taken from the "MARK"
// markers, and the play start from a marker named "start". It writes nothing.
#include "audio/AudioWave.h"
#include "audio/Keybank.h"
#include "core/Document.h"

#include <cstdint>
#include <string>
#include <vector>

struct AIFF_Marker
{
    uint16_t id = 0;
    uint32_t position = 0;  // a sample-frame index
    std::string name;
};

class AIFF_Document : public Document
{
public:
    AIFF_Document() = default;
    ~AIFF_Document() override;

    // "FORM" and "AIF" within the first 256 bytes (AIFF and AIFF-C).
    bool checkHeader(const std::string& path) const override;
    // Empties the audio's channel data and the markers, resets the zone.
    void clearDocument() override;
    // Decodes uncompressed, "sowt", "fl32" and "fl64" data; any other
    // compression type, or a "COMM" chunk the decoders cannot take (no
    // channel, no byte per sample, integers wider than 32 bits, a rate that
    // is not a positive int), declines the file. Sample data cut short by
    // the end of the file give the frames there are, and `status` then says
    // how many of how many the file announced; it says too how many channels
    // beyond the second were left out.
    bool loadDocument(Archive& archive) override;
    bool storeDocument(Archive& archive) override;

    // The first marker with the id, or null.
    const AIFF_Marker* getMarker(uint16_t id) const;

    AudioWave audio;
    Keybank zone;
    std::vector<AIFF_Marker> markers;
};
