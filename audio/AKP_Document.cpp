/*
 * Turns each "kgrp" chunk of a RIFF tree into a wave and a Keybank that refers to it by index. The
 * base class builds the tree; the keygroup bodies are then split into sub-chunks here by hand, and
 * the sample named by the first "zone" is looked up in the program's folder. Waves and keybanks
 * are appended in pairs, which keeps the indices right, and the single instrument is added last,
 * even when it has no keybanks.
 */
#include "audio/AKP_Document.h"

#include "audio/Sample.h"
#include "audio/SampleFinder.h"
#include "core/Archive.h"
#include "core/Paths.h"

#include <exception>
#include <optional>
#include <span>

namespace {

// Reads past the end give 0, so a short sub-chunk yields zero keys or velocities instead of
// failing the load.
unsigned char byteAt(std::span<const unsigned char> data, size_t offset)
{
    return offset < data.size() ? data[offset] : 0;
}

} // namespace

void AKP_Document::clearDocument()
{
    RIFF_Document::clearDocument();
    file.reset();
}

bool AKP_Document::storeDocument(Archive&)
{
    return true;
}

bool AKP_Document::loadDocument(Archive& archive)
{
    const std::string path = archive.filename();
    clearDocument();
    if (!RIFF_Document::loadDocument(archive))
        return false;

    Instrument instrument;
    instrument.name = GetNiceFileTitle(path);
    std::string folder;
    // A path that GetParentPath rejects by throwing counts as no folder: keygroups are still
    // imported, but no sample is looked up.
    try {
        folder = path.empty() ? std::string() : GetParentPath(path);
    } catch (const std::exception&) {
    }
    SampleFinder finder;

    for (const RIFF_Chunk* keygroup : root.children) {
        if (keygroup->id != "kgrp")
            continue;
        const std::span<const unsigned char> data = keygroup->body();
        uint8_t lowKey = 0;
        uint8_t highKey = 0;
        std::optional<Sample> sample;
        // Sub-chunks: a 4-byte id, a 32-bit little-endian size (not rounded
        // to even) and the body. "kloc" counts wherever it stands.
        uint64_t pos = 0;
        // The position is 64 bits wide, so adding a 32-bit size cannot wrap; a size reaching past
        // the end simply stops the loop.
        while (pos + 8 <= data.size()) {
            const std::string_view id(reinterpret_cast<const char*>(data.data() + pos), 4);
            const uint64_t size = uint64_t(data[pos + 4]) | uint64_t(data[pos + 5]) << 8 |
                                  uint64_t(data[pos + 6]) << 16 | uint64_t(data[pos + 7]) << 24;
            // Clipped to the bytes present: with 100 bytes of data, a sub-chunk at 60 declaring 50
            // gets 100 - 68 = 32.
            const auto body = data.subspan(static_cast<size_t>(pos + 8),
                                           static_cast<size_t>(std::min<uint64_t>(size, data.size() - (pos + 8))));
            if (id == "kloc") {
                lowKey = byteAt(body, 4);
                highKey = byteAt(body, 5);
            } else if (id == "zone" && !sample) {
                std::string name;
                // The name fills at most bytes 2 to 33, 32 characters, and ends early at 0x00 or
                // 0xFF.
                for (size_t i = 2; i < 34 && i < body.size() && body[i] != 0x00 && body[i] != 0xFF; ++i)
                    name += static_cast<char>(body[i]);
                // Created before the lookup, so a zone whose file is not found still gives a
                // keybank, and later zones are passed over.
                sample.emplace();
                const std::string samplePath = folder.empty() ? std::string()
                                               : finder.find(folder, name + ".wav", SampleFinder::Names::Plain);
                if (!samplePath.empty())
                    sample->fromFile(samplePath);
                // Set after fromFile so that the program's velocities stand, whatever the sample's
                // zone holds by then.
                sample->zone.lowVel = byteAt(body, 34);
                sample->zone.highVel = byteAt(body, 35);
            }
            pos += 8 + size;
        }
        // A keygroup without a zone names no sample: nothing is imported.
        if (!sample)
            continue;
        // The key range is applied only after the whole keygroup is read, because "kloc" may
        // follow "zone".
        Keybank zone = sample->zone;
        zone.lowKey = lowKey;
        zone.highKey = highKey;
        file.waves.push_back(std::move(sample->audio));
        zone.wave = static_cast<int>(file.waves.size() - 1);
        instrument.keybanks.push_back(zone);
    }
    file.instruments.push_back(std::move(instrument));
    return true;
}
