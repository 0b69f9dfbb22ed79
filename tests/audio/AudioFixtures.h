#pragma once
// Helpers of the audio-file tests: builders of WAV and AIFF files, sample
// readers and the spawning of the command-line encoders (no shell).
#include "audio/AudioWave.h"
#include "tests/support/Bytes.h"

#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace audiotest {

using testsupport::Bytes;

// Sample i of a 16-bit little-endian channel buffer.
inline int s16(const Buffer& b, size_t i)
{
    return static_cast<int16_t>(uint16_t(b.at(2 * i) | (b.at(2 * i + 1) << 8)));
}

inline std::vector<int> samples16(const Buffer& b)
{
    std::vector<int> out;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        out.push_back(s16(b, i / 2));
    return out;
}

inline std::vector<uint8_t> le16s(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.le16(static_cast<uint16_t>(v));
    return b.data();
}

// A RIFF/WAVE file built chunk by chunk; odd chunks get their pad byte.
class WavBuilder
{
public:
    WavBuilder()
    {
        b.text("RIFF");
        riff = b.openSize(4, false);
        b.text("WAVE");
    }
    WavBuilder& fmt(int format, int channels, int rate, int bits, int blockAlign = -1)
    {
        if (blockAlign < 0) blockAlign = channels * (bits / 8);
        Bytes f;
        f.le16(uint16_t(format)).le16(uint16_t(channels)).le32(uint32_t(rate));
        f.le32(uint32_t(rate * blockAlign)).le16(uint16_t(blockAlign)).le16(uint16_t(bits));
        return chunk("fmt ", f.data());
    }
    // An extensible "fmt " whose sub-format GUID starts with `subFormat`.
    WavBuilder& fmtExtensible(int subFormat, int channels, int rate, int bits)
    {
        const int blockAlign = channels * (bits / 8);
        Bytes f;
        f.le16(0xFFFE).le16(uint16_t(channels)).le32(uint32_t(rate));
        f.le32(uint32_t(rate * blockAlign)).le16(uint16_t(blockAlign)).le16(uint16_t(bits));
        f.le16(22).le16(uint16_t(bits)).le32(3).le32(uint32_t(subFormat));
        f.raw({0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
        return chunk("fmt ", f.data());
    }
    WavBuilder& chunk(std::string_view id, const std::vector<uint8_t>& body)
    {
        b.text(id).le32(uint32_t(body.size())).raw(body);
        if (body.size() % 2) b.u8(0);
        return *this;
    }
    WavBuilder& data(const std::vector<uint8_t>& body) { return chunk("data", body); }
    // A "smpl" chunk with root key and optional loops (start, inclusive end).
    WavBuilder& smpl(int root, const std::vector<std::pair<uint32_t, uint32_t>>& loops, uint32_t declaredLoops = ~0u)
    {
        Bytes s;
        s.le32(1).le32(2).le32(3).le32(uint32_t(root)).le32(4).le32(5).le32(6);
        s.le32(declaredLoops == ~0u ? uint32_t(loops.size()) : declaredLoops).le32(7);
        for (auto [start, end] : loops)
            s.le32(0).le32(0).le32(start).le32(end).le32(0).le32(0);
        return chunk("smpl", s.data());
    }
    WavBuilder& inst(int root, int fine, int lowKey, int highKey, int lowVel, int highVel)
    {
        return chunk("inst", {uint8_t(root), uint8_t(int8_t(fine)), 0, uint8_t(lowKey), uint8_t(highKey),
                              uint8_t(lowVel), uint8_t(highVel)});
    }
    Bytes& raw() { return b; }
    std::vector<uint8_t> done()
    {
        b.closeSize(riff);
        return b.data();
    }

private:
    Bytes b;
    size_t riff = 0;
};

// The IEEE 754 80-bit extended form of a positive integer rate.
inline std::vector<uint8_t> float80(double x)
{
    std::vector<uint8_t> out(10, 0);
    if (x <= 0) return out;
    int e = 0;
    double m = std::frexp(x, &e);  // x = m * 2^e, 0.5 <= m < 1
    const uint64_t mant = static_cast<uint64_t>(std::ldexp(m, 64));
    const int biased = e - 1 + 16383;
    out[0] = uint8_t(biased >> 8);
    out[1] = uint8_t(biased);
    for (int i = 0; i < 8; ++i)
        out[size_t(2 + i)] = uint8_t(mant >> (56 - 8 * i));
    return out;
}

// A FORM/AIFF or FORM/AIFC file built chunk by chunk (big-endian).
class AiffBuilder
{
public:
    explicit AiffBuilder(std::string_view form = "AIFF")
    {
        b.text("FORM");
        size = b.openSize(4, true);
        b.text(form);
    }
    AiffBuilder& comm(int channels, uint32_t frames, int bits, const std::vector<uint8_t>& rate80,
                      std::string_view compression = {})
    {
        Bytes c;
        c.be16(uint16_t(channels)).be32(frames).be16(uint16_t(bits)).raw(rate80);
        if (!compression.empty()) c.text(compression).u8(0).u8(0);  // empty Pascal name + pad
        return chunk("COMM", c.data());
    }
    AiffBuilder& ssnd(const std::vector<uint8_t>& samples, uint32_t offset = 0)
    {
        Bytes s;
        s.be32(offset).be32(0).zeros(offset).raw(samples);
        return chunk("SSND", s.data());
    }
    AiffBuilder& chunk(std::string_view id, const std::vector<uint8_t>& body)
    {
        b.text(id).be32(uint32_t(body.size())).raw(body);
        if (body.size() % 2) b.u8(0);
        return *this;
    }
    Bytes& raw() { return b; }
    std::vector<uint8_t> done()
    {
        b.closeSize(size);
        return b.data();
    }

private:
    Bytes b;
    size_t size = 0;
};

// Runs a program found on PATH with the argument vector, its output
// discarded; returns its exit status, or -1 when it could not run.
inline int runTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace audiotest
