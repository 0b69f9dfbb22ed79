// The instrument's system-exclusive formats: builders, layout, checksum,
// parameter positions, model and monitor texts.
#include "midi/Sysex.h"

#include "SysexTestSupport.h"
#include "core/RichText.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(ZodoverSysex, BulkDumpBuilder)
{
    Sysex header;
    header.createBulkDump(0x0E2500, {});
    // The byte count 00 04 covers the model and the three address bytes. The checksum brings their
    // sum to a multiple of 128: 02 + 0E + 25 = 35 in hex, and 80 - 35 = 4B.
    EXPECT_EQ(hexOf(header), "F0 43 00 7F 1C 00 04 02 0E 25 00 4B F7");
    EXPECT_TRUE(header.isValidBulk());
    EXPECT_FALSE(header.isLastOfBulk());
    EXPECT_EQ(header.dataSize(), 0);
    EXPECT_EQ(header.model(), "Zodover");

    Sysex footer;
    footer.createBulkDump(0x0F2500, {});
    EXPECT_TRUE(footer.isValidBulk());
    EXPECT_TRUE(footer.isLastOfBulk());

    Sysex data;
    data.createBulkDump(0x310000, std::vector<uint8_t>(200, 0x01));
    // 11 bytes of frame in front, 200 of data, then the checksum and F7. The count includes model
    // and address, so it is 204 = 1 * 128 + 76, stored as 01 4C.
    EXPECT_EQ(data.size(), 213);
    EXPECT_EQ(data.byteAt(5), 0x01);
    EXPECT_EQ(data.byteAt(6), 0x4C);
    EXPECT_EQ(data.dataPos(), 11);
    EXPECT_EQ(data.dataSize(), 200);
    EXPECT_EQ(data.checksumFrom(), 7);
    EXPECT_TRUE(data.isValidBulk());
    EXPECT_TRUE(bulkChecksumHolds(data));

    Sysex empty;
    empty.createBulkDump(0x310000, {}); // no data and no header address
    EXPECT_FALSE(empty.isValidBulk());

    Sysex tooLong;
    // Two bytes of seven bits reach 16383. With the four bytes of model and address, 16379 data
    // bytes just fit and 16380 do not; the builder then leaves the message empty.
    tooLong.createBulkDump(0x310000, std::vector<uint8_t>(16380, 0)); // the byte count cannot say it
    EXPECT_TRUE(tooLong.empty());
    tooLong.createBulkDump(0x310000, std::vector<uint8_t>(16379, 0));
    EXPECT_EQ(tooLong.dataSize(), 16379);
    EXPECT_TRUE(tooLong.isValidBulk());
}

TEST(ZodoverSysex, RequestAndChangeBuilders)
{
    Sysex s;
    // A short address such as 0x2500 gets 0E in front, the first byte of a dump header, while
    // 0x312500 already has a first byte and keeps it.
    s.createBulkRequest(0x2500);
    EXPECT_EQ(hexOf(s), "F0 43 20 7F 1C 02 0E 25 00 F7");
    EXPECT_EQ(s.address(), 0x0E2500);
    s.createBulkRequest(0x312500);
    EXPECT_EQ(hexOf(s), "F0 43 20 7F 1C 02 31 25 00 F7");
    EXPECT_EQ(s.dataPos(), -1);

    const MidiParam p(0x310018, 2, false);
    // Seven bits go into each byte: 300 = 2 * 128 + 44, sent as 02 2C.
    s.createParamChange(p, 300);
    EXPECT_EQ(hexOf(s), "F0 43 10 7F 1C 02 31 00 18 02 2C F7");
    EXPECT_EQ(s.getParameterData(p), 300);
    // With the third argument true the value is split into four-bit halves, so 0x2C is sent as 02
    // 0C.
    const MidiParam n(0x310018, 2, true);
    s.createParamChange(n, 0x2C);
    EXPECT_EQ(hexOf(s), "F0 43 10 7F 1C 02 31 00 18 02 0C F7");
    EXPECT_EQ(s.getParameterData(n), 0x2C);
    s.createParamRequest(p);
    EXPECT_EQ(hexOf(s), "F0 43 30 7F 1C 02 31 00 18 F7");

    // The offset is added when the message is built and when it is read: 0x310010 + 8 is sent as
    // 0x310018, so a parameter without the offset no longer matches.
    MidiParam offset(0x310010, 1, false);
    offset.addressOffset = 8;
    s.createParamChange(offset, 5);
    EXPECT_EQ(hexOf(s), "F0 43 10 7F 1C 02 31 00 18 05 F7");
    EXPECT_EQ(s.getParameterData(offset), 5);
    EXPECT_EQ(s.getParameterData(MidiParam(0x310010, 1, false)), -1);
}

TEST(ZodoverSysex, Layout)
{
    // A position of -1 means the message has no such field; the two sizes are 0 in that case.
    struct Row
    {
        const char* bytes;
        int modelPos, addressPos, addressSize, dataPos, dataSize, checksumFrom;
    };
    // A bulk dump carries two bytes of count before the model, so its model sits at 7 instead of
    // 5. A parameter change cut off after its address still has a data position with size 0,
    // whereas requests have none.
    const Row rows[] = {
        {"F0 43 00 7F 1C 00 05 02 31 01 00 11 5B F7", 7, 8, 3, 11, 1, 7},
        {"F0 43 00 7F 1C 00 06 02 31 01 00 11 5B F7", -1, -1, 0, -1, 0, -1}, // wrong byte count
        {"F0 43 00 7F 1C 00 02 02 31 01 F7", -1, -1, 0, -1, 0, -1},          // too short for an address
        {"F0 43 00 7F 1C F7", -1, -1, 0, -1, 0, -1},                         // too short for the byte count
        {"F0 43 00 7F 1C 00 F7", -1, -1, 0, -1, 0, -1},
        {"F0 43 1F 7F 1C 07 31 00 18 02 2C F7", 5, 6, 3, 9, 2, -1},
        {"F0 43 10 7F 1C 02 31 00 18 F7", 5, 6, 3, 9, 0, -1},
        {"F0 43 10 7F 1C 02 31 00 F7", -1, -1, 0, -1, 0, -1},
        {"F0 43 20 7F 1C 02 0E 25 00 F7", 5, 6, 3, -1, 0, -1},
        {"F0 43 30 7F 1C 02 31 00 18 F7", 5, 6, 3, -1, 0, -1},
        {"F0 43 40 7F 1C 02 31 00 18 F7", -1, -1, 0, -1, 0, -1},
        {"F0 43 10 7F 1D 02 31 00 18 02 2C F7", -1, -1, 0, -1, 0, -1},
    };
    for (const Row& r : rows) {
        const Sysex s = hexSysex(r.bytes);
        EXPECT_EQ(s.modelPos(), r.modelPos) << r.bytes;
        EXPECT_EQ(s.addressPos(), r.addressPos) << r.bytes;
        EXPECT_EQ(s.addressSize(), r.addressSize) << r.bytes;
        EXPECT_EQ(s.dataPos(), r.dataPos) << r.bytes;
        EXPECT_EQ(s.dataSize(), r.dataSize) << r.bytes;
        EXPECT_EQ(s.checksumFrom(), r.checksumFrom) << r.bytes;
    }
}

TEST(ZodoverSysex, ParameterPositions)
{
    Sysex bulk;
    bulk.createBulkDump(0x310100, std::vector<uint8_t>(40, 0));
    // Offset 0x18 is 24, inside the 40 bytes of data; with the 20 bytes used further down it lies
    // past the end.
    EXPECT_EQ(bulk.getParameterPos(MidiParam(0x310118, 1, false)), 0x18);
    EXPECT_EQ(bulk.getParameterPos(MidiParam(0x310218, 1, false)), -1);
    EXPECT_EQ(bulk.getParameterPos(MidiParam(-1, 1, false)), -1);
    bulk.createBulkDump(0x310100, std::vector<uint8_t>(20, 0));
    EXPECT_EQ(bulk.getParameterPos(MidiParam(0x310118, 1, false)), -1);

    Sysex change;
    change.createParamChange(MidiParam(0x310118, 1, false), 0);
    EXPECT_EQ(change.getParameterPos(MidiParam(0x310118, 1, false)), 0);
    // The address is one past the single data byte of the change, so there is nothing to read.
    EXPECT_EQ(change.getParameterPos(MidiParam(0x310119, 1, false)), -1);
    EXPECT_EQ(change.getParameterPos(MidiParam(0x310118, 2, false)), -1); // the value would reach the F7

    Sysex request;
    request.createParamRequest(MidiParam(0x310118, 1, false));
    EXPECT_EQ(request.getParameterPos(MidiParam(0x310118, 1, false)), -1);
}

TEST(ZodoverSysex, ModelsAndDeviceNumber)
{
    EXPECT_EQ(hexSysex("F0 43 10 7F 1C 07 31 00 18 02 2C F7").model(), "MODX");
    EXPECT_EQ(hexSysex("F0 43 10 7F 1C 0D 31 00 18 02 2C F7").model(), "Zodover M");
    EXPECT_EQ(hexSysex("F0 43 10 7F 1C 05 31 00 18 02 2C F7").model(), "");
    // Reading a value does not depend on which model sent the message.
    EXPECT_EQ(hexSysex("F0 43 10 7F 1C 07 31 00 18 02 2C F7").getParameterData(MidiParam(0x310018, 2, false)), 300);

    Sysex s = hexSysex("F0 43 10 7F 1C 02 31 00 18 02 2C F7");
    s.setDeviceId(5);
    EXPECT_EQ(s.byteAt(2), 0x15);
    s.setDeviceId(0x7F); // only the device number bits change
    EXPECT_EQ(s.byteAt(2), 0x1F);
    // The second byte is 41 instead of 43, so this is not one of these messages and the device
    // number is left alone.
    Sysex other = hexSysex("F0 41 10 7F 1C 02 31 00 18 02 2C F7");
    other.setDeviceId(5);
    EXPECT_EQ(other.byteAt(2), 0x10);
}

TEST(ZodoverSysex, WrongByteCountKeepsItsChecksum)
{
    // The count says 6 but five bytes stand between it and the checksum. The message then has no
    // known layout, so it has no parameter positions and neither call below may change a byte.
    Sysex s = hexSysex("F0 43 00 7F 1C 00 06 02 31 01 00 11 22 F7");
    EXPECT_EQ(s.model(), "");
    EXPECT_FALSE(s.isValidBulk());
    EXPECT_FALSE(s.isLastOfBulk());
    EXPECT_EQ(s.getParameterPos(MidiParam(0x310100, 1, false)), -1);
    s.updateChecksum();
    s.setDataAt(0, 5);
    EXPECT_EQ(s.byteAt(12), 0x22);
    EXPECT_EQ(s.byteAt(11), 0x11);
}

TEST(ZodoverSysex, RightChecksumIsNotRewritten)
{
    Sysex s = hexSysex("F0 43 00 7F 1C 00 04 02 0E 25 00 4B F7");
    s.updateChecksum();
    EXPECT_EQ(hexOf(s), "F0 43 00 7F 1C 00 04 02 0E 25 00 4B F7");
    Sysex wrong = hexSysex("F0 43 00 7F 1C 00 04 02 0E 25 00 00 F7");
    EXPECT_EQ(wrong.byteAt(11), 0x00); // analysis does not touch it
    wrong.updateChecksum();
    EXPECT_EQ(wrong.byteAt(11), 0x4B);
}

TEST(ZodoverSysex, ChecksumHoldsAfterEveryWrite)
{
    // The fixed seed gives the same numbers on each run, though the compiler may choose the order
    // in which the arguments of one call draw them.
    std::mt19937 rng(20);
    auto below = [&rng](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 1000; ++round) {
        std::vector<uint8_t> payload(std::size_t(below(300)));
        // Values above 0x7F are included on purpose of the range: the checksum must still hold for
        // whatever the builder makes of them.
        for (auto& b : payload)
            b = uint8_t(below(256));
        Sysex s;
        s.createBulkDump(0x310000 | uint32_t(below(0x80)) << 8, payload);
        ASSERT_TRUE(bulkChecksumHolds(s));
        const uint32_t base = uint32_t(s.address());
        for (int w = 0; w < 8; ++w) {
            // The position may lie beyond the payload, which has 0 to 299 bytes, and the size may
            // be 0, so writes that do not fit are part of the mix.
            MidiParam p(int32_t(base + uint32_t(below(256))), uint8_t(below(4)), below(2) == 1);
            switch (below(7)) {
            case 0: s.setDataAt(below(320), uint8_t(below(256))); break;
            case 1: s.setParameterData(p, below(100000)); break;
            case 2: s.setParameterString(p, "Name\xCE\xB1"); break;
            case 3: s.setParameterPatch(p, Patch(uint32_t(rng()) & 0xFFFFFF)); break;
            case 4: s.copyDataFromBuffer(below(300), std::vector<uint8_t>(std::size_t(below(20)), 0x9F)); break;
            case 5: s.setAddress(base ^ uint32_t(below(0x100))); break;
            // The length runs from -1 to 8, so the negative case is covered too.
            default: s.writeDataText("text", below(300), below(10) - 1, '*'); break;
            }
            // Testing after each write, and not once a round, lets the message name the round and
            // the write that broke the checksum.
            ASSERT_TRUE(bulkChecksumHolds(s)) << round << "/" << w;
        }
    }
}

TEST(ZodoverSysex, AnalysisTexts)
{
    // The model name is set flush right in ten columns, so "Zodover" gets three spaces and
    // "Zodover M" one; an unknown model leaves the column blank.
    EXPECT_EQ(hexSysex("F0 43 10 7F 1C 02 31 00 18 02 2C F7").printAnalysis(),
              "   Zodover Parameter Change: 0x310018 02 2C");
    EXPECT_EQ(hexSysex("F0 43 10 F7").printAnalysis(), "F0 43 10 F7");
    // The checksum is not printed as data, so just the 11 remains.
    EXPECT_EQ(hexSysex("F0 43 00 7F 1C 00 05 02 31 01 00 11 5B F7").printAnalysis(),
              "   Zodover Bulk Dump: 0x310100 11");
    EXPECT_EQ(hexSysex("F0 43 20 7F 1C 0D 0E 25 00 F7").printAnalysis(), " Zodover M Bulk Request: 0x0E2500");
    EXPECT_EQ(hexSysex("F0 43 30 7F 1C 05 31 00 18 F7").printAnalysis(), "           Parameter Request: 0x310018");
    // With no layout the address is -1, which prints as 0xFFFFFFFF, and the data is empty.
    EXPECT_EQ(hexSysex("F0 43 00 7F 1C 00 06 02 31 01 00 11 5B F7").printAnalysis(),
              "           Bulk Dump: 0xFFFFFFFF ");
    EXPECT_EQ(hexSysex("F0 43 50 7F 1C 02 F7").printAnalysis(), "F0 43 50 7F 1C 02 F7");
}

TEST(ZodoverSysex, MonitorColours)
{
    // The result has one entry for each byte of the message, 12 here and 11 in the last line.
    EXPECT_EQ(hexSysex("F0 43 10 7F 1C 02 31 00 18 02 2C F7").printColored().size(), 12u);
    // An empty result covers messages without a value to show (a bulk dump, a request, a change
    // without data) and certain parameters, among them 0x090000 and 0x090001.
    for (const char* text : {"F0 43 10 7F 1C 02 00 00 14 01 F7", "F0 43 10 7F 1C 02 00 00 15 01 F7",
                             "F0 43 10 7F 1C 02 00 00 17 01 F7", "F0 43 10 7F 1C 02 00 00 19 01 F7",
                             "F0 43 10 7F 1C 02 09 00 00 01 F7", "F0 43 10 7F 1C 02 09 00 01 01 F7",
                             "F0 43 00 7F 1C 00 05 02 31 01 00 11 5B F7", "F0 43 10 7F 1C 02 31 00 18 F7",
                             "F0 43 30 7F 1C 02 31 00 18 F7", "F0 43 10 F7"})
        EXPECT_TRUE(hexSysex(text).printColored().empty()) << text;
    // 0x000016 lies between addresses that give an empty result, so those are single addresses and
    // not a range.
    EXPECT_EQ(hexSysex("F0 43 10 7F 1C 02 00 00 16 01 F7").printColored().size(), 11u);
}
