/*
 * Checks the conversion between note numbers 0 to 127 and their names, the mapping of computer
 * keys to notes, and VarPointer, which reads and writes an integer through a raw pointer and a
 * byte width. For parsing, key lookup and VarPointer reads, -1 is the answer when there is no
 * valid result.
 */
#include "core/NoteNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(NoteNames, Tables)
{
    // The octave is n / 12 - 2 and the remainder picks the letter: 69 is 5 * 12 + 9, which gives A
    // and octave 3.
    EXPECT_EQ(NOTENAMES[0], "C-2");
    EXPECT_EQ(NOTENAMES[12], "C-1");
    EXPECT_EQ(NOTENAMES[24], "C0");
    EXPECT_EQ(NOTENAMES[59], "B2");
    EXPECT_EQ(NOTENAMES[60], "C3");
    EXPECT_EQ(NOTENAMES[69], "A3");
    EXPECT_EQ(NOTENAMES[127], "G8");
    EXPECT_EQ(NOTENAMES2[1], "Db-2");
    EXPECT_EQ(NOTENAMES2[70], "Bb3");
    EXPECT_EQ(NOTENAMES2[60], "C3");
}

TEST(NoteNames, PrintAndParseRoundTrip)
{
    for (int n = 0; n < 128; ++n) {
        EXPECT_EQ(PrintNote(n), NOTENAMES[static_cast<std::size_t>(n)]);
        EXPECT_EQ(ParseNote(PrintNote(n)), n) << n;
        EXPECT_EQ(ParseNote(NOTENAMES2[static_cast<std::size_t>(n)]), n) << n;
    }
    EXPECT_EQ(PrintNote(0), "C-2");
    EXPECT_EQ(PrintNote(60), "C3");
    EXPECT_EQ(PrintNote(127), "G8");
    EXPECT_EQ(PrintNote(128), "");
    EXPECT_EQ(PrintNote(-1), "");
}

TEST(NoteNames, ParseCases)
{
    struct Row
    {
        std::string text;
        int note;
    };
    // Whitespace is dropped and the letter may have either case, but a flat needs a small b, so
    // DB3 fails. The accidental may cross an octave: Cb3 is 60 - 1 = 59. The range is checked
    // after it is applied: G8 is 127, so G#8 would be 128 and fails.
    const Row rows[] = {
        {" c 3 ", 60}, {"C3", 60},    {"c3", 60},    {"\tC\n3\r", 60}, {"Db3", 61}, {"db3", 61},  {"C#3", 61},
        {"c#3", 61},   {"DB3", -1},   {"A-1", 21},   {"H3", -1},       {"", -1},    {"   ", -1},  {"Cb-2", -1},
        {"B#8", -1},   {"E#-2", 5},   {"Fb3", 64},   {"E#3", 65},      {"Cb3", 59}, {"B#2", 60},  {"cb3", 59},
        {"Cb", -1},    {"C", -1},     {"C3x", -1},   {"G#8", -1},      {"Cb9", -1},
    };
    for (const Row& r : rows) EXPECT_EQ(ParseNote(r.text), r.note) << '"' << r.text << '"';
}

TEST(NoteNames, ParseHighBytes)
{
    EXPECT_EQ(ParseNote("\xC3\xA9" "3"), -1); // first byte 0xC3 is a negative char
    EXPECT_EQ(ParseNote("\xFF"), -1);
    EXPECT_EQ(ParseNote(std::string("\x80", 1)), -1);
}

TEST(NoteNames, Dump)
{
    EXPECT_EQ(DumpNote(61), "C#3 (61)");
    EXPECT_EQ(DumpNote(60), "C3 (60)");
    EXPECT_EQ(DumpNote(0), "C-2 (0)");
    EXPECT_EQ(DumpNote(200), "### 200");
    EXPECT_EQ(DumpNote(-1), "### -1");
    EXPECT_EQ(DumpNote(128), "### 128");
}

TEST(NoteNames, KeyToNote)
{
    const std::string keys = "ZSXDCVGBHNJM,L.;/Q2W3E4RT6Y7UI9O0P-[]";
    ASSERT_EQ(keys.size(), 37u);
    // A key's place in the string is its distance from note 36: T is at place 24, giving 60. The
    // string's order is thus part of what is tested.
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(KeyToNote(keys[i]), 36 + static_cast<int>(i)) << keys[i];
    EXPECT_EQ(KeyToNote('T'), 60);
    EXPECT_EQ(KeyToNote(']'), 72);
    EXPECT_EQ(KeyToNote('t'), -1);
    EXPECT_EQ(KeyToNote('A'), -1);
    EXPECT_EQ(KeyToNote('1'), -1);
    EXPECT_EQ(KeyToNote(0), -1);
    EXPECT_EQ(KeyToNote(-1), -1);
    // The whole int must be compared; cut down to a char, this value would pass for 'T'.
    EXPECT_EQ(KeyToNote(0x10000 + 'T'), -1);
}

TEST(VarPointer, ReadsAndWritesByWidth)
{
    std::uint8_t byte = 200;
    VarPointer p1{&byte, 1};
    EXPECT_EQ(int(p1), 200);
    // Only the low byte is stored: 300 - 256 = 44.
    p1 = 300;
    EXPECT_EQ(byte, 44);
    EXPECT_EQ(int(p1), 44);

    std::uint16_t word = 7;
    VarPointer p2{&word, 2};
    p2 = -1;
    // Two-byte values read back unsigned, so -1 returns as 65535; the four-byte case below keeps
    // its sign.
    EXPECT_EQ(int(p2), 65535);
    p2 = 0x12345;
    EXPECT_EQ(word, 0x2345);

    // Width -1 acts just like width 4.
    for (int width : {4, -1}) {
        std::int32_t value = 0;
        VarPointer p4{&value, width};
        p4 = -123456;
        EXPECT_EQ(value, -123456);
        EXPECT_EQ(int(p4), -123456);
    }

    // An unaligned 16-bit variable inside a byte record.
    unsigned char record[5] = {1, 2, 3, 4, 5};
    VarPointer odd{record + 1, 2};
    odd = 0xBEEF;
    EXPECT_EQ(int(odd), 0xBEEF);
    // The neighbours on both sides must survive, as only bytes 1 and 2 belong to the variable.
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[3], 4);

    std::int32_t untouched = 9;
    VarPointer other{&untouched, 3};
    // An unsupported width reads as -1 and ignores writes. A four-byte variable may really hold
    // -1, so that result alone does not prove an error.
    EXPECT_EQ(int(other), -1);
    other = 5;
    EXPECT_EQ(untouched, 9);

    VarPointer none;
    EXPECT_EQ(int(none), -1);
    none = 5; // ignored
    EXPECT_EQ(none.pointer, nullptr);
    // A valid width does not help a null pointer: the read still gives -1, and the write below
    // must not touch memory.
    VarPointer nullWide{nullptr, 4};
    EXPECT_EQ(int(nullWide), -1);
    nullWide = 5;
}

} // namespace
