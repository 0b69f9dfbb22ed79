#include "audio/WAV_Document.h"

#include <climits>

#include "core/Archive.h"
#include "core/HeapPolicy.h"
#include "core/RunBoth.h"
#include "core/TextConversions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <utility>

namespace {

enum : unsigned {
    kFormatPCM = 1,
    kFormatFloat = 3,
    kFormatALaw = 6,
    kFormatULaw = 7,
    kFormatExtensible = 0xFFFE,
};

// Reads fields of a chunk body; a field the body is too short for is absent
// and leaves its target as it was.
class FieldReader
{
public:
    explicit FieldReader(std::span<const unsigned char> bytes) { archive.openBufferRead(bytes); }

    bool has(int n) const { return archive.size() - archive.pos() >= n; }
    template <class T>
    bool u32(T& target)
    {
        if (!has(4)) return false;
        target = static_cast<T>(archive.readValue_LE(4));
        return true;
    }
    template <class T>
    bool u8(T& target)
    {
        if (!has(1)) return false;
        target = static_cast<T>(archive.readBYTE());
        return true;
    }
    void skip(int n) { archive.seek(archive.pos() + n); }

    Archive archive;
};

// Decodes the sample bytes of a "data" chunk into the audio, whose channels
// and bits are those of the "fmt " chunk. An error text for a format that is
// not decoded (the audio then unchanged); null otherwise.
const char* decodeSamples(AudioWave& audio, unsigned format, std::span<const unsigned char> samples)
{
    const int B = audio.bits / 8;
    switch (format) {
    case kFormatPCM:
        // Widths the integer decoder cannot take are not decoded.
        if (B < 1 || B > 4)
            return "unsupported WAV format";
        if (B == 1) {
            // Unsigned in the file, signed in memory.
            Buffer bytes(samples.begin(), samples.end());
            for (unsigned char& b : bytes)
                b = static_cast<unsigned char>(b - 128);
            audio.fromIntxx_LE(bytes);
        } else {
            audio.fromIntxx_LE(samples);
        }
        return nullptr;
    case kFormatFloat:
        if (audio.bits == 32)
            audio.fromFloat32_LE(samples);
        else if (audio.bits == 64)
            audio.fromFloat64_LE(samples);
        else
            return "invalid float bits";
        return nullptr;
    case kFormatALaw:
    case kFormatULaw:
        if (B < 1)
            return "unsupported WAV format";
        if (format == kFormatALaw)
            audio.fromALaw(samples);
        else
            audio.fromULaw(samples);
        return nullptr;
    default:
        return "unsupported WAV format";
    }
}

// 16-bit stereo samples of `length` bytes at `at` in the source, split into
// the channels: both are made their full length, then each part of the
// frames is read a block at a time and split into its place. For a long
// file, the channels are cleared and the halves read at once by two threads
// (reading from the page cache and splitting take as long as the rest of an
// import together).
void splitStereo16FromFile(AudioWave& audio, const Archive& source, long long at, long long length)
{
    static constexpr size_t kBlockFrames = size_t(64) << 10; // 256 KB of the file
    const size_t frames = static_cast<size_t>(length / 4);
    const bool twoThreads = length >= (8LL << 20);
    for (Buffer* channel : {&audio.left, &audio.right}) {
        channel->clear();
        channel->reserve(static_cast<long long>(2 * frames) + AudioWave::kSpare);
        qv::map_pages_for_write(channel->data(), channel->capacity());
    }
    const std::unique_ptr<unsigned char[]> stages(new unsigned char[8 * kBlockFrames]);
    // Within the capacity reserved: no allocation.
    auto make = [frames](Buffer& channel) { channel.resize(static_cast<long long>(2 * frames)); };
    qv::run_both(twoThreads, [&] { make(audio.left); }, [&] { make(audio.right); });
    auto read = [&audio, &source, at](size_t first, size_t last, unsigned char* stage) {
        for (size_t f = first; f < last;) {
            const size_t n = std::min(kBlockFrames, last - f);
            source.readAt(at + static_cast<long long>(4 * f), stage, 4 * n);
            audio.splitStereo16At({stage, 4 * n}, 2 * f);
            f += n;
        }
    };
    const size_t half = frames / 2;
    qv::run_both(
        twoThreads, [&] { read(0, half, stages.get()); },
        [&] { read(half, frames, stages.get() + 4 * kBlockFrames); });
}

// decodeSamples of the `length` sample bytes at `at` in the source, read and
// decoded a block of whole frames at a time and appended to the channels:
// the same audio, without the file's bytes all in memory at once (a long
// file's data would otherwise take as much memory again as its audio).
const char* decodeFromFile(AudioWave& audio, unsigned format, const Archive& source, long long at, long long length)
{
    if (format == kFormatPCM && audio.bits == 16 && audio.channels == 2) {
        splitStereo16FromFile(audio, source, at, length);
        return nullptr;
    }
    constexpr size_t kBlock = size_t(256) << 10;
    const size_t stride = static_cast<size_t>(std::max(audio.bits / 8, 1)) * static_cast<size_t>(audio.channels);
    const size_t block = std::max(stride, kBlock / stride * stride);
    const std::unique_ptr<unsigned char[]> stage(new unsigned char[block]);
    AudioWave piece;
    int channels = audio.channels, bits = audio.bits;
    for (long long done = 0;;) {
        const size_t n = static_cast<size_t>(std::min<long long>(static_cast<long long>(block), length - done));
        source.readAt(at + done, stage.get(), n);
        // 16-bit samples are split into the channels as they are (what
        // fromIntxx_LE does with them); the others are decoded into a piece
        // of audio that is appended.
        const bool split = format == kFormatPCM && audio.bits == 16;
        if (!split || done == 0) {
            piece.channels = audio.channels;
            piece.bits = audio.bits;
            if (const char* error = decodeSamples(piece, format, {stage.get(), n}))
                return error;
        }
        if (done == 0) {
            // Every decoder gives two bytes a sample of each channel kept.
            const long long frames = length / static_cast<long long>(stride);
            audio.left.clear();
            audio.right.clear();
            audio.left.reserve(2 * frames + AudioWave::kSpare);
            qv::map_pages_for_write(audio.left.data(), audio.left.capacity());
            if (!piece.right.empty()) {
                audio.right.reserve(2 * frames + AudioWave::kSpare);
                qv::map_pages_for_write(audio.right.data(), audio.right.capacity());
            }
        }
        if (split) {
            audio.appendInterleaved({stage.get(), n}, audio.channels);
        } else {
            audio.left.insert(audio.left.end(), piece.left.begin(), piece.left.end());
            audio.right.insert(audio.right.end(), piece.right.begin(), piece.right.end());
        }
        channels = piece.channels;
        bits = piece.bits;
        done += static_cast<long long>(n);
        if (done >= length)
            break;
    }
    audio.channels = channels;
    audio.bits = bits;
    return nullptr;
}

// The id, without its blanks, of a chunk among the children whose size
// runs over a chunk `id` that follows it: the id stands inside its bytes.
// Empty when there is none.
std::string chunkRunningOver(const RIFF_Chunk& parent, std::string_view id)
{
    for (const RIFF_Chunk* c : parent.children) {
        const std::string_view bytes(reinterpret_cast<const char*>(c->data.data()), c->data.size());
        if (c->children.empty() && bytes.find(id) != std::string_view::npos) {
            std::string name = c->id;
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            return name;
        }
    }
    return {};
}

// Why the chunk `id` is missing: a chunk before it claims its bytes, the
// file ends early, or it is not there (`missing`).
std::string whyMissing(const RIFF_Document& doc, const RIFF_Chunk& parent, std::string_view id, const char* what,
                       const char* missing)
{
    const std::string over = chunkRunningOver(parent, id);
    if (!over.empty())
        return "The file is damaged: the size of its \"" + over + "\" chunk runs over its " + what;
    return doc.endsEarly() ? "The file ends early" : missing;
}

} // namespace

std::string_view WAV_Document::chunkLeftInFile() const
{
    return "data";
}

std::string_view WAV_Document::chunkToFileEnd() const
{
    return "data";
}

void WAV_Document::clearSmplHeader()
{
    manufacturer = product = samplePeriod = pitchFraction = smpteFormat = smpteOffset = samplerData = 0;
}

void WAV_Document::clearDocument()
{
    RIFF_Document::clearDocument();
    clearSmplHeader();
}

bool WAV_Document::loadDocument(Archive& archive)
{
    clearDocument();
    if (!RIFF_Document::loadDocument(archive))
        return false;
    m_source = &archive;
    const bool read = readWAV(root);
    m_source = nullptr;
    return read;
}

bool WAV_Document::readWAV(const RIFF_Chunk& parent)
{
    clearSmplHeader();

    // A chunk whose size is damaged, or that runs past the end of the file,
    // can hide the ones after it.
    const RIFF_Chunk* fmt = parent.getChunk("fmt ");
    if (!fmt) {
        status = whyMissing(*this, parent, "fmt ", "format description", "No fmt chunk!");
        return false;
    }
    Archive in;
    in.openBufferRead(fmt->data);
    unsigned format = in.readValue_LE(2);
    audio.channels = static_cast<int>(in.readValue_LE(2));
    const unsigned rate = in.readValue_LE(4);
    in.readValue_LE(4); // byte rate
    const int blockAlign = static_cast<int>(in.readValue_LE(2));
    audio.bits = static_cast<int>(in.readValue_LE(2));

    if (audio.channels == 0) {
        status = "This WAV has no audio channels";
        return false;
    }
    // The field is signed in the format: zero, negative or past what it holds
    // is no rate a sample can be played at.
    if (rate == 0 || rate > static_cast<unsigned>(INT_MAX)) {
        status = "invalid sample rate";
        return false;
    }
    audio.rate = static_cast<int>(rate);
    if (audio.bits % 8 != 0)
        audio.bits = (blockAlign / audio.channels) * 8;

    if (format == kFormatExtensible) {
        in.readValue_LE(2); // extension size
        in.readValue_LE(2); // valid bits
        in.readValue_LE(4); // channel mask
        format = in.readValue_LE(4);
    }

    const RIFF_Chunk* data = parent.getChunk("data");
    if (!data) {
        status = whyMissing(*this, parent, "data", "audio data", "No data chunk!");
        return false;
    }

    // The frames the chunk announces and the file's channels, counted
    // before the decoders change the width and keep two channels.
    const int fileChannels = audio.channels;
    const long long frameBytes = static_cast<long long>(std::max(audio.bits / 8, 1)) * audio.channels;
    const long long announced = (static_cast<long long>(data->size) - (data->padded ? 1 : 0)) / frameBytes;
    const char* error = nullptr;
    if (data->fileAt >= 0 && m_source)
        error = decodeFromFile(audio, format, *m_source, data->fileAt, data->bodyLength());
    else
        error = decodeSamples(audio, format, data->body()); // without the pad byte of an odd chunk
    if (error) {
        status = error;
        return false;
    }
    // Cut short: what there is plays, and the user hears what is missing.
    if (data->cut)
        status = PrintPartRead("The file ends early",
                               static_cast<long long>(audio.left.size()) / std::max(audio.bits / 8, 1), announced,
                               "frame");
    status = withChannelsLeftOut(std::move(status), fileChannels);

    if (const RIFF_Chunk* smpl = parent.getChunk("smpl")) {
        FieldReader r(smpl->data);
        uint32_t loops = 0;
        r.u32(manufacturer);
        r.u32(product);
        r.u32(samplePeriod);
        r.u8(zone.rootKey);
        r.skip(3);
        r.u32(pitchFraction);
        r.u32(smpteFormat);
        r.u32(smpteOffset);
        if (r.u32(loops))
            zone.loopMode = loops != 0 ? 1 : 0;
        r.u32(samplerData);
        if (loops > 0) {
            // Only the first loop is used; every loop plays forward. The
            // other records are not read.
            uint32_t start = 0, end = 0;
            r.skip(8); // cue id, type
            if (r.u32(start))
                zone.loopStart = static_cast<int>(start);
            if (r.u32(end))
                zone.loopEnd = static_cast<int>(static_cast<int64_t>(end) + 1);
        }
    }

    if (const RIFF_Chunk* inst = parent.getChunk("inst")) {
        FieldReader r(inst->data);
        uint8_t fine = 0;
        r.u8(zone.rootKey);
        if (r.u8(fine))
            zone.fineTune = static_cast<int8_t>(fine) / 100.0;
        r.skip(1); // gain
        r.u8(zone.lowKey);
        r.u8(zone.highKey);
        r.u8(zone.lowVel);
        r.u8(zone.highVel);
    }
    return true;
}

bool WAV_Document::storeDocument(Archive& ar)
{
    const int B = audio.bits / 8;
    Buffer samples = audio.toInterleaved();
    if (audio.bits == 8)
        for (unsigned char& b : samples)
            b = static_cast<unsigned char>(b + 128);

    ar.writeText("RIFF", 4);
    ar.willPutSize();
    ar.writeText("WAVE", 4);

    ar.writeText("fmt ", 4);
    ar.writeValue_LE(16, 4);
    ar.writeValue_LE(kFormatPCM, 2);
    ar.writeValue_LE(static_cast<unsigned>(audio.channels), 2);
    ar.writeValue_LE(static_cast<unsigned>(audio.rate), 4);
    // The byte rate of a damaged keybank's rate may not fit the field: it
    // keeps its low 32 bits.
    ar.writeValue_LE(static_cast<unsigned>(static_cast<uint64_t>(audio.channels) * static_cast<uint32_t>(audio.rate)
                                           * static_cast<uint64_t>(B)),
                     4);
    ar.writeValue_LE(static_cast<unsigned>(audio.channels * B) & 0xFFFF, 2);
    ar.writeValue_LE(static_cast<unsigned>(audio.bits), 2);

    ar.writeText("data", 4);
    ar.writeValue_LE(static_cast<unsigned>(samples.size()), 4);
    ar.writeData(samples);
    ar.writePad(2);

    const bool looped = zone.loopMode != 0;
    ar.writeText("smpl", 4);
    ar.willPutSize();
    ar.writeValue_LE(manufacturer, 4);
    ar.writeValue_LE(product, 4);
    ar.writeValue_LE(samplePeriod, 4);
    ar.writeValue_LE(zone.rootKey, 4);
    ar.writeValue_LE(pitchFraction, 4);
    ar.writeValue_LE(smpteFormat, 4);
    ar.writeValue_LE(smpteOffset, 4);
    ar.writeValue_LE(looped ? 1 : 0, 4);
    ar.writeValue_LE(samplerData, 4);
    if (looped) {
        ar.writeValue_LE(0, 4); // cue id
        ar.writeValue_LE(0, 4); // type: forward, whatever the mode
        ar.writeValue_LE(static_cast<unsigned>(zone.loopStart), 4);
        ar.writeValue_LE(static_cast<unsigned>(zone.loopEnd - 1), 4);
        ar.writeValue_LE(0, 4); // fraction
        ar.writeValue_LE(0, 4); // play count
    }
    ar.putSizeBE(false);
    ar.writePad(2);

    // One step into [-0.5, 0.5], moving the root key with it while the key
    // stays a MIDI note.
    if (zone.fineTune < -0.5 && zone.rootKey < 127) {
        zone.fineTune += 1.0;
        zone.rootKey = static_cast<uint8_t>(zone.rootKey + 1);
    } else if (zone.fineTune > 0.5 && zone.rootKey > 0) {
        zone.fineTune -= 1.0;
        zone.rootKey = static_cast<uint8_t>(zone.rootKey - 1);
    }
    const double cents = std::isnan(zone.fineTune) ? 0.0 : std::clamp(std::round(zone.fineTune * 100.0), -128.0, 127.0);

    ar.writeText("inst", 4);
    ar.willPutSize();
    ar.writeBYTE(zone.rootKey);
    ar.writeBYTE(static_cast<unsigned char>(static_cast<int>(cents)));
    ar.writeBYTE(0); // gain
    ar.writeBYTE(zone.lowKey);
    ar.writeBYTE(zone.highKey);
    ar.writeBYTE(zone.lowVel);
    ar.writeBYTE(zone.highVel);
    ar.putSizeBE(false);
    ar.writePad(2);

    ar.putSizeBE(false);
    return true;
}
