#include "midi/MidiValue.h"

namespace {

// Unsigned arithmetic so that an overlong span wraps instead of overflowing.
int readDigits(std::span<const uint8_t> bytes, unsigned shift)
{
    uint32_t value = 0;
    for (const uint8_t b : bytes)
        value = (value << shift) + b;
    return static_cast<int>(value);
}

void writeDigits(std::span<uint8_t> bytes, int value, unsigned shift, int mask)
{
    for (size_t i = bytes.size(); i-- > 0;) {
        bytes[i] = static_cast<uint8_t>(value & mask);
        value >>= shift; // arithmetic: a negative value keeps its sign
    }
}

} // namespace

int ReadMidiValue(std::span<const uint8_t> bytes)
{
    return readDigits(bytes, 7);
}

void WriteMidiValue(std::span<uint8_t> bytes, int value)
{
    writeDigits(bytes, value, 7, 0x7F);
}

int ReadMidiValueNibbles(std::span<const uint8_t> bytes)
{
    return readDigits(bytes, 4);
}

void WriteMidiValueNibbles(std::span<uint8_t> bytes, int value)
{
    writeDigits(bytes, value, 4, 0x0F);
}

int MidiTimer()
{
    return 2;
}
