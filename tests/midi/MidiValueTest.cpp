/*
 * Checks how integers are split into MIDI data bytes and read back, either seven bits or four bits
 * per byte, with the high digit first. The span's length sets the number of digits, so larger
 * values lose their high part.
 */
#include "midi/MidiValue.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST(MidiValue, WriteAndReadTable)
{
    struct Row
    {
        int value;
        bool nibbles;
        std::vector<uint8_t> bytes;
        int readBack;
    };
    // 300 is 2 * 128 + 44, hence 02 2C. Negative values fill each digit: -1 reads back as 16383
    // from two seven-bit bytes, but as 0xFF from two nibbles.
    const Row rows[] = {
        {300, false, {0x02, 0x2C}, 300},
        {0x1234, true, {0x01, 0x02, 0x03, 0x04}, 0x1234},
        {-1, false, {0x7F, 0x7F}, 16383},
        {20000, false, {0x1C, 0x20}, 20000 % 16384}, // the high digit is dropped
        {5, false, {0x00, 0x00, 0x05}, 5},
        {-1, true, {0x0F, 0x0F}, 0xFF},
        {127, false, {0x7F}, 127},
    };
    for (const Row& r : rows) {
        // The 0xAA filler exposes a byte left unwritten, such as the leading zeros of 5.
        std::vector<uint8_t> out(r.bytes.size(), 0xAA);
        if (r.nibbles)
            WriteMidiValueNibbles(out, r.value);
        else
            WriteMidiValue(out, r.value);
        EXPECT_EQ(out, r.bytes) << r.value;
        EXPECT_EQ(r.nibbles ? ReadMidiValueNibbles(out) : ReadMidiValue(out), r.readBack) << r.value;
    }
}

TEST(MidiValue, EmptySpanReadsZeroAndWritesNothing)
{
    // The spans are empty but point at real bytes, so a stray write would show.
    std::array<uint8_t, 2> guard{0x11, 0x22};
    WriteMidiValue(std::span<uint8_t>(guard.data(), 0), 300);
    WriteMidiValueNibbles(std::span<uint8_t>(guard.data(), 0), 300);
    EXPECT_EQ(guard[0], 0x11);
    EXPECT_EQ(guard[1], 0x22);
    EXPECT_EQ(ReadMidiValue({}), 0);
    EXPECT_EQ(ReadMidiValueNibbles({}), 0);
}

TEST(MidiValue, ReadDoesNotMaskBytes)
{
    const std::array<uint8_t, 2> bytes{0x01, 0x80};
    // 0x80 is added whole, giving 1 * 128 + 128 = 256; masking it to seven bits would give 128.
    EXPECT_EQ(ReadMidiValue(bytes), 128 + 0x80);
}

TEST(MidiValue, WireValueAndTimer)
{
    EXPECT_EQ(MidiValueToByte(MidiValue(1.0)), 127);
    // A value on the 0 to 1 scale maps to 0 to 127, and 64/127 must come back as exactly 64.
    EXPECT_EQ(MidiValueToByte(MidiValue(64.0 / 127.0)), 64);
    EXPECT_EQ(MidiValueToByte(MidiValue(0.0)), 0);
    EXPECT_EQ(MidiTimer(), 2);
}
