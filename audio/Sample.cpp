/*
 * Loads an audio file by offering it to one reader after another until one accepts it, and saves a
 * sample through the WAV writer. The WAV and AIFF readers fill a document of their own, whose
 * audio and zone are taken over only on success, while the MP3, Ogg Vorbis and FLAC readers are
 * handed the sample's audio directly. They share `status`: the first reason for a refusal is kept
 * while later readers still get their turn. Two helpers at the end turn the text values of a map
 * into notes and numbers.
 */
#include "audio/Sample.h"

#include "audio/AIFF_Document.h"
#include "audio/WAV_Document.h"
#include "audio/wave_ex.h"
#include "core/NoteNames.h"
#include "core/Paths.h"
#include "core/TextConversions.h"

#include <algorithm>
#include <strings.h>

template <class Doc>
bool Sample::importDoc(const std::string& path)
{
    Doc doc;
    // A failed header test leaves `status` alone, so a file of another format gets no reason from
    // this reader.
    if (!doc.checkHeader(path))
        return false;
    if (!doc.fromFile(path)) {
        if (status.empty())
            status = doc.status;
        return false;
    }
    audio = std::move(doc.audio);
    zone = doc.zone;
    // What a damaged file left out, or nothing.
    status = std::move(doc.status);
    return true;
}

// The template's body is in this source file, so other files can link only the types instantiated
// here; a further document type needs its own line.
template bool Sample::importDoc<WAV_Document>(const std::string& path);
template bool Sample::importDoc<AIFF_Document>(const std::string& path);

bool Sample::fromFile(const std::string& path)
{
    audio.left.clear();
    audio.right.clear();
    zone = Keybank{};
    status.clear();
    if (importDoc<WAV_Document>(path) || importDoc<AIFF_Document>(path))
        return true;
    // A WAV file may carry MPEG audio: a refusal of the WAV reader says
    // nothing of a file the MP3 reader reads.
    if (wave_ex_read_mp3(path, audio)) {
        status.clear();
        return true;
    }
    // Each says what it left out of a damaged file, or why a file of its
    // format cannot be read.
    for (const auto read : {&wave_ex_read_ogg, &wave_ex_read_flac}) {
        // A fresh string for each reader: on success it replaces the reason an earlier reader
        // left, on failure it counts only if there is none yet.
        std::string why;
        if (read(path, audio, &why)) {
            status = std::move(why);
            return true;
        }
        if (status.empty())
            status = std::move(why);
    }
    return false;
}

const qv::vector<std::string>& Sample::SupportedFormats()
{
    static const qv::vector<std::string> formats{"wav", "aiff", "aif", "mp3", "mp2", "mp1", "ogg", "flac"};
    return formats;
}

bool Sample::toFile(const std::string& path) &&
{
    // "take.WAV" keeps its name, "take.aif" becomes "take.aif.wav".
    std::string target = path;
    if (strcasecmp(GetFileExtension(path).c_str(), "wav") != 0)
        target += ".wav";
    WAV_Document doc;
    doc.audio = std::move(audio);
    doc.zone = zone;
    status.clear();
    if (doc.toFile(target))
        return true;
    status = doc.status;
    return false;
}

bool readNote(const std::map<std::string, std::string>& values, const std::string& key, uint8_t& note)
{
    const auto it = values.find(key);
    if (it == values.end())
        return false;
    const std::string& text = it->second;
    // all_of is true for an empty text, so the test for empty keeps "" from being read as the
    // number 0.
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        unsigned value = 0;
        // Reducing at each digit gives the same result as reducing at the end and cannot overflow,
        // however long the text: "300" goes 3, 30, then 300 & 0xFF = 44.
        for (char c : text)
            value = (value * 10 + unsigned(c - '0')) & 0xFF;
        note = static_cast<uint8_t>(value);
    } else if (const int parsed = ParseNote(text); parsed >= 0) {
        note = static_cast<uint8_t>(parsed);
    }
    return true;
}

bool readDouble(const std::map<std::string, std::string>& values, const std::string& key, double& value)
{
    const auto it = values.find(key);
    if (it == values.end())
        return false;
    value = qv::stod(it->second, value);
    return true;
}
