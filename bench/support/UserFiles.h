// User files the benchmarks make with the program's own import and save.
#pragma once

#include "bench/support/AudioPeers.h"
#include "instrument/X7_Document.h"

#include <map>
#include <string>
#include <utility>

namespace benchsupport {

// A file of the kind its name tells, holding `waves` waveforms, each the
// audio file imported; true when saved.
inline bool makeFile(const std::string& audio, const std::string& path, int waves)
{
    X7_Document doc;
    doc.newDocument(XS_Document::TypeOfFilename(path));
    bool full = false;
    for (int i = 0; i < waves; ++i)
        if (doc.importWaveform(1, i, audio, false, nullptr, full) != 1)
            return false;
    return doc.toFile(path);
}

// "user" and "backup": a user file and a backup of two waveforms of one
// second each, made by the program's own import and save; empty where that
// failed.
inline const std::map<std::string, std::string>& smallFiles()
{
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> f;
        const std::string dir = scratchFolder();
        const std::string wav = dir + "/second.wav";
        if (!benchsupport::makeNoiseAndTone(wav, "16", "1"))
            return f;
        for (const auto& [name, file] : {std::pair{"user", "small.X7U"}, std::pair{"backup", "small.X7A"}}) {
            const std::string path = dir + "/" + file;
            if (makeFile(wav, path, 2))
                f[name] = path;
        }
        return f;
    }();
    return files;
}

} // namespace benchsupport
