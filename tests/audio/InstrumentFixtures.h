#pragma once
// Fixture builders for the instrument reader tests: RIFF chunk trees, small
// WAV files and random byte mutations.
#include "tests/support/Bytes.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fixtures {

struct Chunk
{
    std::string id;               // chunk id, or the list type of a list
    std::vector<uint8_t> data;
    std::vector<Chunk> children;
    bool list = false;
};

inline Chunk chunk(std::string id, std::vector<uint8_t> data)
{
    return Chunk{std::move(id), std::move(data), {}, false};
}

inline Chunk list(std::string type, std::vector<Chunk> children)
{
    return Chunk{std::move(type), {}, std::move(children), true};
}

inline void put(testsupport::Bytes& out, const Chunk& c)
{
    if (c.list) {
        out.text("LIST");
        const size_t mark = out.openSize(4, false);
        out.text(c.id);
        for (const Chunk& child : c.children)
            put(out, child);
        out.closeSize(mark);
    } else {
        out.text(c.id);
        out.le32(static_cast<uint32_t>(c.data.size()));
        out.raw(c.data);
        if (c.data.size() & 1)
            out.u8(0);
    }
}

// A RIFF file of the form type with the top-level chunks.
inline std::vector<uint8_t> riff(const std::string& form, const std::vector<Chunk>& children)
{
    testsupport::Bytes out;
    out.text("RIFF");
    const size_t mark = out.openSize(4, false);
    out.text(form);
    for (const Chunk& c : children)
        put(out, c);
    out.closeSize(mark);
    return out.data();
}

// "fmt " of mono 16-bit PCM at the rate.
inline Chunk fmtChunk(int rate = 44100)
{
    testsupport::Bytes b;
    b.le16(1).le16(1).le32(uint32_t(rate)).le32(uint32_t(rate * 2)).le16(2).le16(16);
    return chunk("fmt ", b.data());
}

// "data" of n 16-bit frames whose values are first, first + 1, ...
inline Chunk dataChunk(int frames, int first = 1)
{
    testsupport::Bytes b;
    for (int i = 0; i < frames; ++i)
        b.le16(static_cast<uint16_t>(first + i));
    return chunk("data", b.data());
}

// "smpl" with root key and one forward loop (end inclusive, as stored).
inline Chunk smplChunk(int root, uint32_t loopStart, uint32_t loopEndInclusive)
{
    testsupport::Bytes b;
    b.le32(0).le32(0).le32(22675).le32(uint32_t(root)).le32(0).le32(0).le32(0).le32(1).le32(0);
    b.le32(0).le32(0).le32(loopStart).le32(loopEndInclusive).le32(0).le32(0);
    return chunk("smpl", b.data());
}

// A mono 16-bit WAV file of n frames, with a "smpl" loop when loopEnd > 0.
inline std::vector<uint8_t> wav(int frames, int first = 1, uint32_t loopStart = 0, uint32_t loopEndInclusive = 0)
{
    std::vector<Chunk> chunks{fmtChunk(), dataChunk(frames, first)};
    if (loopEndInclusive > 0)
        chunks.push_back(smplChunk(60, loopStart, loopEndInclusive));
    return riff("WAVE", chunks);
}

// The bytes with a 32-bit little-endian value written at `at`: a size field
// of a built file changed (in a file from wav(), "fmt " has its size at 16
// and "data" at 40).
inline std::vector<uint8_t> withLE32(std::vector<uint8_t> bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

// The bytes with `count` random bytes replaced (a fixed seed per run).
inline std::vector<uint8_t> mutate(std::vector<uint8_t> bytes, std::mt19937& random, int count)
{
    if (bytes.empty())
        return bytes;
    std::uniform_int_distribution<size_t> position(0, bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int i = 0; i < count; ++i)
        bytes[position(random)] = static_cast<uint8_t>(value(random));
    return bytes;
}

} // namespace fixtures
