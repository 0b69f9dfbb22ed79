#pragma once
// Sample: one audio file as the program sees it - its audio and the zone the
// file itself may carry (WAV "smpl"/"inst", AIFF markers and "INST").
// fromFile is the single entry for reading any supported audio file; toFile
// writes a sample as WAV.
#include "audio/AudioWave.h"
#include "audio/Keybank.h"
#include "core/Vector.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class Sample
{
public:
    AudioWave audio;
    Keybank zone;  // its wave index stays -1
    // Why the last fromFile failed, when a reader took the file for its own
    // and refused it ("This WAV has no audio channels"), or, when it read a
    // damaged or cut file, what it could not read of it ("The file ends
    // early: 1,000 of 2,000 frames could be read"), and the channels beyond
    // the second that it left out ("4 of 6 channels were left out"), or why
    // the last toFile failed ("The folder does not exist", "The disk is
    // full"); "" otherwise.
    std::string status;

    // Empties the audio's channel data, resets the zone, then tries the WAV,
    // AIFF, MP3, Ogg Vorbis and FLAC readers in turn; false when none
    // accepts the file.
    bool fromFile(const std::string& path);

    // Reads the file with one document type only (WAV_Document or
    // AIFF_Document): its header test, then its load. On success the
    // document's audio and zone replace the sample's.
    template <class Doc>
    bool importDoc(const std::string& path);

    // The extensions fromFile reads: wav, aiff, aif, mp3, mp2, mp1, ogg, flac.
    static const qv::vector<std::string>& SupportedFormats();

    // Writes the sample as a WAV file; ".wav" is appended unless the path
    // already ends in it (any case). The audio is moved into the writer, so
    // the sample is given up. False, with why in `status`, when the file
    // could not be written.
    bool toFile(const std::string& path) &&;
};

// The note of a key: a value of decimal digits only is a number (modulo 256),
// any other a note name ("C3" is 60). True when the key is present; a value
// that is neither leaves the note as it was.
bool readNote(const std::map<std::string, std::string>& values, const std::string& key, uint8_t& note);
// The decimal number of a key; true when the key is present. A value that is
// not a number leaves the target as it was.
bool readDouble(const std::map<std::string, std::string>& values, const std::string& key, double& value);
