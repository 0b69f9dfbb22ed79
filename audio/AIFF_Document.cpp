/*
 * Walks the chunks of a "FORM" container once, front to back, and decodes the sound only after the
 * walk, because the compression type, sample bytes, markers and loop ids may come in any order.
 * The walk gathers the format and the zone's ranges directly, while sample bytes and marker ids
 * wait in locals until everything is known. The compression type then picks the AudioWave decoder,
 * which narrows the wave, so figures about the file's own layout are taken before it runs.
 */
#include "audio/AIFF_Document.h"

#include "core/Archive.h"
#include "core/FileAccess.h"
#include "core/TextConversions.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <strings.h>
#include <utility>

AIFF_Document::~AIFF_Document() = default;

bool AIFF_Document::checkHeader(const std::string& path) const
{
    // A looser test than loadDocument's, which wants "FORM" at the very start and exactly "AIFF"
    // or "AIFC" as the form type.
    return CheckFileHeader<256>(path, {"FORM", "AIF"});
}

void AIFF_Document::clearDocument()
{
    audio.left.clear();
    audio.right.clear();
    markers.clear();
    zone = Keybank{};
}

bool AIFF_Document::storeDocument(Archive&)
{
    return true;
}

const AIFF_Marker* AIFF_Document::getMarker(uint16_t id) const
{
    // The result points into `markers`, so it holds only until that vector changes, as it does on
    // the next clear or load.
    for (const AIFF_Marker& m : markers)
        if (m.id == id)
            return &m;
    return nullptr;
}

bool AIFF_Document::loadDocument(Archive& ar)
{
    clearDocument();
    if (ar.readText(4) != "FORM")
        return false;
    // The declared form size is read past and not used; the walk is bounded by the archive's own
    // size.
    ar.readValue_BE(4);
    const std::string form(ar.readText(4));
    if (form != "AIFF" && form != "AIFC")
        return false;

    std::string compression;  // empty for plain AIFF
    std::span<const unsigned char> sound;
    uint32_t frames = 0;          // the frame count of "COMM"
    long long soundDeclared = 0;  // the sample bytes "SSND" declares
    bool soundCut = false;        // the file ends inside them
    int sustainMode = 0;
    unsigned beginId = 0, endId = 0;
    uint32_t start = 0;  // the position of the last marker named "start"

    while (ar.pos() < ar.size()) {
        const std::string id(ar.readText(4));
        // A chunk header with nothing behind it ends the walk without failing the load, so the
        // chunks read so far still count.
        if (ar.pos() >= ar.size())
            break;
        const unsigned size = ar.readValue_BE(4);
        if (ar.pos() >= ar.size())
            break;
        const bool cut = static_cast<long long>(size) > ar.size() - ar.pos();
        // The body, cut at the end of the file; each chunk is parsed within
        // its own body.
        Archive body;
        body.openBufferRead(ar.readData(size));

        if (id == "COMM") {
            const int channels = static_cast<int>(body.readValue_BE(2));
            frames = body.readValue_BE(4);
            const int bits = static_cast<int>(body.readValue_BE(2));
            const double rate = body.readFloat80();
            // The fixed fields take 2 + 4 + 2 + 10 = 18 bytes, so only a longer body holds a
            // compression type.
            if (body.size() > 18)
                compression = std::string(body.readText(4));
            // The upper bound is 2^31: the rate is cast to int below, and a larger value would not
            // fit.
            if (channels < 1 || bits < 1 || !std::isfinite(rate) || rate < 1.0 || rate >= 2147483648.0)
                return false;
            audio.channels = channels;
            audio.bits = bits;
            audio.rate = static_cast<int>(rate);
        } else if (id == "SSND") {
            const long long offset = body.readValue_BE(4);
            body.readValue_BE(4); // block size
            // A size below offset + 8 holds no data.
            const long long length = static_cast<long long>(size) - offset - 8;
            body.seek(body.pos() + offset);
            sound = length > 0 ? body.readData(length) : std::span<const unsigned char>();
            soundDeclared = std::max(length, 0LL);
            soundCut = cut && static_cast<long long>(sound.size()) < soundDeclared;
        } else if (id == "MARK") {
            const unsigned count = body.readValue_BE(2);
            // The body's end limits the loop too, so a count larger than the chunk can hold adds
            // no markers beyond the data.
            for (unsigned i = 0; i < count && body.pos() < body.size(); ++i) {
                AIFF_Marker m;
                m.id = static_cast<uint16_t>(body.readValue_BE(2));
                m.position = body.readValue_BE(4);
                m.name = body.read_pstring();
                if (strcasecmp(m.name.c_str(), "start") == 0)
                    start = m.position;
                markers.push_back(std::move(m));
            }
        } else if (id == "INST") {
            // The fields are read by position, so the unused ones must still be read to keep the
            // later ones in place.
            zone.rootKey = body.readBYTE();
            body.readBYTE(); // detune
            zone.lowKey = body.readBYTE();
            zone.highKey = body.readBYTE();
            zone.lowVel = body.readBYTE();
            zone.highVel = body.readBYTE();
            body.readValue_BE(2); // gain
            sustainMode = static_cast<int>(body.readValue_BE(2));
            beginId = body.readValue_BE(2);
            endId = body.readValue_BE(2);
            // Sustain modes 0, 1 and 2 become zone loop modes 0, 1 and 3; any other value leaves
            // the zone's mode as it was.
            static constexpr uint8_t kLoopModes[] = {0, 1, 3};
            if (sustainMode >= 0 && sustainMode <= 2)
                zone.loopMode = kLoopModes[sustainMode];
        }
        // Chunks start at even offsets. An odd-sized body is followed by a byte its size does not
        // count, and without this step the next id would be read one byte off.
        ar.readPad(2);
    }

    // Resolved after the walk, since "MARK" may follow "INST". An id without a marker leaves that
    // loop point at the zone's default.
    if (sustainMode != 0) {
        if (const AIFF_Marker* m = getMarker(static_cast<uint16_t>(beginId)))
            zone.loopStart = static_cast<int>(m->position);
        if (const AIFF_Marker* m = getMarker(static_cast<uint16_t>(endId)))
            zone.loopEnd = static_cast<int>(m->position);
    }
    zone.start = static_cast<int>(start);

    // The bytes of one frame in the file, counted before the decoders change
    // the width.
    const int pointBytes = compression == "fl32" ? 4 : compression == "fl64" ? 8 : (audio.bits + 7) / 8;
    // A 12-bit stereo file has 2 bytes per point and so 4 per frame. The floor of 1 keeps the
    // division below from dividing by zero.
    const long long frameBytes = std::max(1LL, static_cast<long long>(pointBytes) * audio.channels);
    // Kept now because decoding reduces audio.channels to at most two.
    const int fileChannels = audio.channels;
    if (compression == "fl32") {
        audio.bits = 32;
        audio.fromFloat32_BE(sound);
    } else if (compression == "fl64") {
        audio.bits = 64;
        audio.fromFloat64_BE(sound);
    } else if (compression.empty() || compression == "NONE" || compression == "sowt") {
        // Each sample point fills the fewest bytes that hold it, left-justified.
        audio.bits = (audio.bits + 7) / 8 * 8;
        if (audio.bits > 32)
            return false;
        if (compression == "sowt") {
            audio.fromIntxx_LE(sound);
        } else {
            audio.fromIntxx_BE(sound);
        }
    } else {
        return false;
    }
    // Cut short: what there is plays, and the user hears what is missing.
    if (soundCut) {
        // Without a frame count the declared bytes stand in: 4000 bytes at 4 per frame announce
        // 1000 frames.
        const long long announced = frames > 0 ? frames : soundDeclared / frameBytes;
        status = PrintPartRead("The file ends early", static_cast<long long>(audio.left.size() / 2), announced, "frame");
    }
    // Appends to the cut-short message when there is one: six channels give "4 of 6 channels were
    // left out" after a "; ".
    status = withChannelsLeftOut(std::move(status), fileChannels);
    return true;
}
