#pragma once
// Helpers of the system-exclusive tests: messages from hexadecimal text and
// their bytes back as text.
#include "core/BufferT.h"
#include "midi/Sysex.h"

#include <string>

inline Sysex hexSysex(const char* text)
{
    const Buffer b = Buffer::fromString(text);
    return Sysex(std::span<const uint8_t>(b.data(), b.size()));
}

inline std::string hexOf(const Sysex& s)
{
    return PrintBuffer(s.bytes());
}

// Bytes 7 ... length - 2 of a bulk dump (model byte to checksum) sum to a
// multiple of 128.
inline bool bulkChecksumHolds(const Sysex& s)
{
    unsigned sum = 0;
    for (int i = 7; i <= s.size() - 2; ++i)
        sum += s.byteAt(i);
    return sum % 128 == 0;
}
