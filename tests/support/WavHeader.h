#pragma once
// The 44-byte header of a plain PCM WAV file whose samples the caller writes
// after it, for files made in a test or benchmark run.
#include <cstdint>
#include <ostream>

namespace testsupport {

inline void writeWavHeader(std::ostream& out, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes)
{
    const auto u32 = [&out](uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out.write(b, 4);
    };
    const auto u16 = [&out](uint16_t v) {
        const char b[2] = {char(v), char(v >> 8)};
        out.write(b, 2);
    };
    const uint16_t frameBytes = uint16_t(channels * (bits / 8));
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(channels);
    u32(rate);
    u32(rate * frameBytes);
    u16(frameBytes);
    u16(bits);
    out.write("data", 4);
    u32(dataBytes);
}

} // namespace testsupport
