// The generic half of Sysex: layout rules, raw data access, typed parameter
// access and debug texts.
#include "midi/Sysex.h"

#include "SysexTestSupport.h"
#include "core/RichText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A bulk dump at 31 01 00 with the given data bytes (correct checksum).
Sysex bulkAt310100(std::vector<uint8_t> data)
{
    // The data begins at byte 11, followed by the checksum and F7, so n data bytes make a message
    // of n + 13 bytes: four give 17.
    Sysex s;
    s.createBulkDump(0x310100, data);
    return s;
}

uint32_t rgbOf(const Color& c)
{
    return uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | uint32_t(c.blue());
}

} // namespace

TEST(Sysex, MessagesWithoutLayout)
{
    // The last four cases are the valid parameter change used further down with one thing wrong, a
    // different second byte or no closing F7, and the empty message.
    for (const char* text : {"F0 43 10 F7", "F0 7E 7F 06 02 43 00 41 F7", "F0 7F 10 7F 1C 02 31 00 18 02 2C F7",
                             "F0 41 10 7F 1C 02 31 00 18 02 2C F7", "F0 43 10 7F 1C 02 31 00 18 02 2C", ""}) {
        Sysex s = hexSysex(text);
        EXPECT_EQ(s.dataPos(), -1) << text;
        EXPECT_EQ(s.addressPos(), -1) << text;
        EXPECT_EQ(s.address(), -1) << text;
        EXPECT_EQ(s.modelPos(), -1) << text;
        EXPECT_EQ(s.checksumFrom(), -1) << text;
        EXPECT_EQ(s._getParameterData(MidiParam(0x310018, 2, false)), -1) << text;
        EXPECT_EQ(s.printData(-1), "") << text;
        const std::string before = hexOf(s);
        // Without a layout there is no place to write to, so every setter must leave the bytes
        // alone.
        s._setParameterData(MidiParam(0x310018, 2, false), 5);
        s._setParameterString(MidiParam(0x310018, 2, false), "AB");
        s.setDataAt(0, 1);
        s.setAddress(0x123456);
        EXPECT_EQ(hexOf(s), before) << text;
    }
}

TEST(Sysex, NegativeValueWritesNothing)
{
    Sysex s = bulkAt310100(std::vector<uint8_t>(40, 0x11));
    const std::string before = hexOf(s);
    // -1 is also what the getter gives for a parameter that isn't held, so passing such a result
    // on changes nothing.
    s._setParameterData(MidiParam(0x310118, 2, false), -1);
    EXPECT_EQ(hexOf(s), before);
    // Seven bits a byte, high part first: 300 = 2 * 128 + 44, stored as 02 2C at offset 0x18.
    s._setParameterData(MidiParam(0x310118, 2, false), 300);
    EXPECT_EQ(s.dataAt(0x18), 0x02);
    EXPECT_EQ(s.dataAt(0x19), 0x2C);
    EXPECT_EQ(s._getParameterData(MidiParam(0x310118, 2, false)), 300);
    EXPECT_TRUE(bulkChecksumHolds(s));
}

TEST(Sysex, TextsAreSevenBitAndFitTheirField)
{
    Sysex s = bulkAt310100(std::vector<uint8_t>(32, 0x00));
    // The field covers data bytes 4 to 11, and byte 12 is the first one that must stay untouched.
    const MidiParam name(0x310104, 8, false);
    EXPECT_EQ(s._getParameterString(name), ""); // a field of 0x00 bytes

    // The literal is split because a hex escape would take the A as a further digit. The two bytes
    // of the alpha become a single question mark, and blanks fill the rest of the field.
    s._setParameterString(name, "\xCE\xB1" "A"); // Greek alpha, then A
    EXPECT_EQ(s.readDataText(4, 8), "?A");
    EXPECT_EQ(s.dataAt(4 + 2), ' ');
    EXPECT_EQ(s.dataAt(4 + 7), ' ');
    EXPECT_EQ(s.dataAt(4 + 8), 0x00);
    EXPECT_TRUE(bulkChecksumHolds(s));

    s._setParameterString(name, "Piano");
    EXPECT_EQ(s._getParameterString(name), "Piano"); // trailing blanks removed

    s._setParameterString(name, "A very long name");
    EXPECT_EQ(s._getParameterString(name), "A very l");
    EXPECT_EQ(s.dataAt(12), 0x00); // nothing past the field

    s._setParameterString(name, "Ab\x80xyz"); // a stray continuation byte ends the text
    EXPECT_EQ(s._getParameterString(name), "Ab");
    // Each sequence counts as one character, whatever its length in bytes.
    s._setParameterString(name, "\xF0\x9F\x8E\xB9X\xE2\x82\xAC"); // four- and three-byte sequences
    EXPECT_EQ(s._getParameterString(name), "?X?");
    s._setParameterString(name, "\xE2\x82"); // cut short at the end of the text
    EXPECT_EQ(s._getParameterString(name), "?");

    // Of eight bytes from offset 30 only two lie within the 32 data bytes.
    s.writeDataText("xyz", 30, 8, '-'); // the field is cut at the end of the data
    EXPECT_EQ(s.readDataText(30, 8), "xy");
    // A length of -1 reads to the end of the data.
    EXPECT_EQ(s.readDataText(30, -1), "xy");
    EXPECT_EQ(s.readDataText(32, 1), "");
    EXPECT_EQ(s.readDataText(-1, 4), "");
    EXPECT_TRUE(bulkChecksumHolds(s));

    Sysex t = bulkAt310100(std::vector<uint8_t>(8, 'Q'));
    t.setDataAt(3, 0xFF & 0x7F);
    EXPECT_EQ(t.readDataText(0, -1), "QQQ\x7FQQQQ");
    // A 00 byte ends the text, so the 51 after it isn't read.
    EXPECT_EQ(hexSysex("F0 43 10 7F 1C 02 31 00 18 50 00 51 F7").readDataText(0, -1), "P");
}

TEST(Sysex, Patches)
{
    Sysex s = bulkAt310100({0x00, 0x05, 0x00, 0x3F, 0x00, 0x00});
    MidiParam p(0x310101, 1, false);
    // In reverse order the program comes first and the MSB last: 05 00 3F from offset 1 reads as
    // program 5, LSB 0, MSB 3F.
    p.reverse = true;
    Patch patch = s._getParameterPatch(p);
    EXPECT_EQ(patch.msb(), 0x3F);
    EXPECT_EQ(patch.lsb(), 0);
    EXPECT_EQ(patch.program(), 5);

    p.reverse = false;
    // The same three bytes in normal order: MSB 05, LSB 00, program 3F.
    EXPECT_EQ(s._getParameterPatch(p).value, 0x05003Fu);
    s._setParameterPatch(p, Patch(1, 2, 3));
    EXPECT_EQ(s.dataAt(1), 1);
    EXPECT_EQ(s.dataAt(2), 2);
    EXPECT_EQ(s.dataAt(3), 3);
    EXPECT_TRUE(bulkChecksumHolds(s));
}

TEST(Sysex, PatchValuesPastTheData)
{
    Sysex s = bulkAt310100({0x01, 0x02, 0x03, 0x04, 0x05});
    MidiParam wide(0x310100, 2, false);
    // Two-byte values: MSB 01 02 = 0x82, LSB 03 04 = 0x184 (low 8 bits 0x84); the
    // program would reach past the data and reads 0xFF.
    EXPECT_EQ(s._getParameterPatch(wide).value, 0x8284FFu);
    // Offset 5 is just past the five data bytes, so not even the first value can be read, and the
    // write below does nothing.
    EXPECT_EQ(s._getParameterPatch(MidiParam(0x310105, 1, false)).value, Patch::none);
    const std::string before = hexOf(s);
    s._setParameterPatch(MidiParam(0x310105, 1, false), Patch(1, 2, 3));
    EXPECT_EQ(hexOf(s), before);
    // The values go out as 00 01 and 00 02. The program would need offsets 4 and 5, so it is left
    // out whole and byte 4 keeps its 05.
    s._setParameterPatch(wide, Patch(1, 2, 3)); // writes the two values that fit
    EXPECT_EQ(s.dataAt(1), 1);
    EXPECT_EQ(s.dataAt(3), 2);
    EXPECT_EQ(s.dataAt(4), 0x05);
}

TEST(Sysex, ParametersReachingPastTheDataAreNotHeld)
{
    // A received bulk dump whose data ends inside a 4-byte parameter.
    Sysex s = bulkAt310100(std::vector<uint8_t>(20, 0x01));
    // Offset 18 with four bytes needs 18 to 21, but the data ends at 19. The parameter at offset
    // 16 ends exactly there and is held.
    const MidiParam p(0x310112, 4, false);
    EXPECT_EQ(s.getParameterPos(p), -1);
    EXPECT_EQ(s._getParameterData(p), -1);
    const std::string before = hexOf(s);
    s._setParameterData(p, 0x1234);
    EXPECT_EQ(hexOf(s), before);
    EXPECT_EQ(s.getParameterPos(MidiParam(0x310110, 4, false)), 0x10);
}

TEST(Sysex, CopiesBetweenMessages)
{
    const Sysex other = bulkAt310100({1, 2, 3, 4, 5, 6, 7, 8});
    // A bulk dump whose checksum byte is wrong: nothing at all happens.
    Sysex s = hexSysex("F0 43 00 7F 1C 00 0A 02 31 01 00 00 00 00 00 00 00 00 F7");
    ASSERT_EQ(s.dataSize(), 6);
    const std::string before = hexOf(s);
    // The end of the range is exclusive, so 2 to 2 is empty, and an empty copy doesn't even
    // recompute the checksum.
    s.copyDataFromSysex(other, 2, 2, 0);
    EXPECT_EQ(hexOf(s), before);

    // -1 stands for the end of the source. A byte lands at its source index plus the last
    // argument, so only the first two of the eight fit, at 4 and 5. This time the checksum is put
    // right.
    s.copyDataFromSysex(other, 0, -1, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.dataAt(i), 0);
    EXPECT_EQ(s.dataAt(4), 1);
    EXPECT_EQ(s.dataAt(5), 2);
    EXPECT_EQ(s.size(), 19);
    EXPECT_EQ(s.byteAt(18), 0xF7);
    EXPECT_TRUE(bulkChecksumHolds(s));

    // Source bytes 6 and 7 move down by six to 0 and 1.
    s.copyDataFromSysex(other, 6, 100, -6); // clamped to other's data
    EXPECT_EQ(s.dataAt(0), 7);
    EXPECT_EQ(s.dataAt(1), 8);
    // The start is raised to 0 but the shift stays 3, so the first source byte lands at 3.
    s.copyDataFromSysex(other, -5, 3, 3);
    EXPECT_EQ(s.dataAt(3), 1);
    EXPECT_EQ(s.dataAt(5), 3);

    s.copySysexData(other); // the first six of other's eight bytes
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.dataAt(i), i + 1);
    EXPECT_TRUE(bulkChecksumHolds(s));
}

TEST(Sysex, RawDataStaysInsideTheData)
{
    Sysex s = bulkAt310100({1, 2, 3, 4});
    EXPECT_EQ(s.dataAt(-1), 0);
    EXPECT_EQ(s.dataAt(4), 0);
    EXPECT_EQ(s.dataAt(1000), 0);
    const std::string before = hexOf(s);
    s.setDataAt(4, 9);
    s.setDataAt(-1, 9);
    s.setSysexByte(100, 9);
    s.setSysexByte(-1, 9);
    EXPECT_EQ(hexOf(s), before);

    // Data bytes keep seven bits, so FF is stored as 7F.
    s.setDataAt(0, 0xFF);
    EXPECT_EQ(s.dataAt(0), 0x7F);
    // The third byte would fall on offset 4, past the data, and is dropped.
    s.copyDataFromBuffer(2, std::vector<uint8_t>{0x81, 0x82, 0x83});
    EXPECT_EQ(s.dataAt(2), 0x01);
    EXPECT_EQ(s.dataAt(3), 0x02);
    // The first byte lies before the data and is skipped; the second keeps its place at offset 0.
    s.copyDataFromBuffer(-1, std::vector<uint8_t>{0x10, 0x11});
    EXPECT_EQ(s.dataAt(0), 0x11);
    EXPECT_EQ(s.size(), 17);
    EXPECT_EQ(s.byteAt(16), 0xF7);
    EXPECT_TRUE(bulkChecksumHolds(s));

    // The filler AA shows that the part of the array beyond the data is set to zero, not left
    // alone.
    std::vector<uint8_t> out(4, 0xAA);
    s.copyDataToBuffer(2, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x01, 0x02, 0x00, 0x00}));

    Buffer b;
    s.toDataBuffer(b);
    EXPECT_EQ(b.size(), 4u);
    // The buffer is resized on every call, never appended to, and a limit beyond the data gives
    // just the data.
    s.toDataBuffer(b, 2);
    EXPECT_EQ(b.size(), 2u);
    s.toDataBuffer(b, 100);
    EXPECT_EQ(b.size(), 4u);
    hexSysex("F0 43 10 F7").toDataBuffer(b);
    EXPECT_TRUE(b.empty());

    // Six bytes into four places: the surplus is dropped, and neither the length nor the end byte
    // changes.
    s.fromDataBuffer(std::vector<uint8_t>{0x85, 6, 7, 8, 9, 10});
    EXPECT_EQ(s.dataAt(0), 5);
    EXPECT_EQ(s.dataAt(3), 8);
    EXPECT_EQ(s.byteAt(16), 0xF7);
    EXPECT_TRUE(bulkChecksumHolds(s));
}

TEST(Sysex, AddressWritesEightBitsAndUpdatesTheChecksum)
{
    Sysex s = bulkAt310100({1, 2});
    // The middle byte 8B keeps its top bit, unlike a data byte, which would be cut to seven bits.
    s.setAddress(0x0A8B0C);
    EXPECT_EQ(s.address(), 0x0A8B0C);
    EXPECT_EQ(s.byteAt(9), 0x8B);
    EXPECT_TRUE(bulkChecksumHolds(s));
}

TEST(Sysex, ConstructionAndCopies)
{
    ShortBuffer buffer;
    for (const uint8_t b : {0xF0, 0x43, 0x10, 0x7F, 0x1C, 0x02, 0x31, 0x00, 0x18, 0x02, 0x2C, 0xF7})
        buffer.push_back(b);
    Sysex s(std::move(buffer));
    // The constructor takes the contents over and leaves the source buffer empty.
    EXPECT_TRUE(buffer.empty());
    // A parameter change has no byte count and no checksum, so its data begins at byte 9 and ends
    // just before F7.
    EXPECT_EQ(s.dataPos(), 9);
    EXPECT_EQ(s.dataSize(), 2);

    Sysex copy = Sysex::createCopy(s);
    EXPECT_EQ(hexOf(copy), hexOf(s));
    EXPECT_EQ(copy.dataPos(), 9);

    Sysex t = hexSysex("F0 43 10 F7");
    t.copySysex(s);
    EXPECT_EQ(t.address(), 0x310018);
    // Neither a null source nor the message itself changes anything.
    t.copySysex(nullptr);
    t.copySysex(&t);
    EXPECT_EQ(t.address(), 0x310018);
    t.copySysex(hexSysex("F0 43 10 F7"));
    EXPECT_EQ(t.address(), -1); // the layout follows the bytes
}

TEST(Sysex, DebugTexts)
{
    const Sysex s = hexSysex("F0 43 10 7F 1C 02 31 00 18 02 2C F7");
    EXPECT_EQ(s.printData(-1), "02 2C");
    EXPECT_EQ(s.printData(1), "02...");
    EXPECT_EQ(s._printAnalysis(), "00310018 : 02 2C");
    // Without a layout the address is -1, printed as eight hex digits, and there is no data to
    // follow.
    EXPECT_EQ(hexSysex("F0 43 10 F7")._printAnalysis(), "FFFFFFFF : ");

    const RichText text = s._printColored();
    // One piece of text for each byte; a different number must stop the test before the loop
    // indexes the text.
    ASSERT_EQ(text.size(), 12u);
    const uint32_t grey = 0x888888, green = 0x20A020, brown = 0xB85020, blue = 0x0000E8;
    // Byte 2 is green, the address (6 to 8) brown, the data (9 and 10) blue, and the rest grey.
    const uint32_t expected[12] = {grey, grey, green, grey, grey, grey, brown, brown, brown, blue, blue, grey};
    for (std::size_t i = 0; i < 12; ++i) {
        ASSERT_TRUE(text[i].color);
        EXPECT_EQ(rgbOf(text[i].color()), expected[i]) << i;
        EXPECT_EQ(text[i].color().alpha(), 255);
        EXPECT_EQ(text[i].text, PrintBuffer(s.bytes().subspan(i, 1)) + " ");
        EXPECT_FALSE(text[i].bold);
    }
}
