#pragma once
// AKP_Document: reads an Akai sampler program (RIFF form "APRG", ".akp")
// into one Instrument named after the file: each keygroup ("kgrp") with a
// "zone" becomes one Keybank over the keygroup's "kloc" key range and the
// velocities of its first zone, playing the sample that zone names, read from
// "<name>.wav" beside the program. Tuning, level, pan, envelopes, filters and
// further zones are not read; loop and root key come from the sample file.
#include "audio/InstrumentFile.h"
#include "audio/RIFF_Document.h"

class AKP_Document : public RIFF_Document
{
public:
    std::string riffSubFormat() const override { return "APRG"; }
    // Deletes the chunk tree and resets the file.
    void clearDocument() override;
    bool loadDocument(Archive& archive) override;
    // Writes nothing.
    bool storeDocument(Archive& archive) override;

    InstrumentFile file;
};
