/*
 * Checks how a dump of bulk MIDI messages moves between its forms, which are raw bytes, hex text,
 * plain data bytes, files and archives, and how parameters are read and written inside it. A
 * typical test builds a dump with bulkMessage or threeMessages, sends it through one form and
 * compares the bytes through bytesOf. Reading bytes replaces what a dump held, so several tests
 * load one object more than once to show that nothing old remains.
 */
#include "midi/BulkDump.h"

#include "core/Archive.h"
#include "core/FileAccess.h"
#include "tests/midi/DeviceTestSupport.h"
#include "tests/midi/SysexTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;

std::vector<uint8_t> bytesOf(const BulkDump& dump)
{
    Buffer b;
    dump.toBuffer(b);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// The outer messages carry no data and the middle one carries three bytes. A message has 13 bytes
// around its data, so the dump takes 13 + 16 + 13 = 42 bytes.
BulkDump threeMessages(MidiDevice* device)
{
    BulkDump dump(device);
    dump.push_back(bulkMessage(0x0E0000, {}));
    dump.push_back(bulkMessage(0x300000, {1, 2, 3}));
    dump.push_back(bulkMessage(0x0F0000, {}));
    return dump;
}

} // namespace

TEST(BulkDump, FromBufferKeepsOnlyTerminatedBulkMessages)
{
    TestDevice device;
    const Sysex bulk = bulkMessage(0x300000, {1, 2, 3});
    const Sysex change = hexSysex("F0 43 10 7F 1C 02 30 00 01 05 F7");
    ASSERT_FALSE(change.isValidBulk());

    // The good message sits among a stray 00, the loose bytes F7 12, a complete message that is
    // not bulk, and an F0 43 without its F7. Only the good one may come out.
    std::vector<uint8_t> bytes = {0x00};
    bytes.insert(bytes.end(), bulk.bytes().begin(), bulk.bytes().end());
    bytes.insert(bytes.end(), {0xF7, 0x12});
    bytes.insert(bytes.end(), change.bytes().begin(), change.bytes().end());
    bytes.insert(bytes.end(), {0xF0, 0x43});

    BulkDump dump(&device);
    // This message is there to be replaced: a size of 1 after the read shows that fromBuffer does
    // not append.
    dump.push_back(bulkMessage(0x310000, {9}));
    dump.fromBuffer(bytes);
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(hexOf(dump[0]), hexOf(bulk));

    // Any F0 restarts a message: the bytes before it are dropped.
    std::vector<uint8_t> restarted = {0xF0, 0x43, 0x00};
    restarted.insert(restarted.end(), bulk.bytes().begin(), bulk.bytes().end());
    dump.fromBuffer(restarted);
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(hexOf(dump[0]), hexOf(bulk));

    dump.fromBuffer({});
    EXPECT_TRUE(dump.empty());
}

TEST(BulkDump, HexTextRoundTripsWithOneLinePerMessage)
{
    TestDevice device;
    const BulkDump dump = threeMessages(&device);
    const std::string text = dump.toString(-1);
    // A line break separates messages and does not follow the last one, so three messages have
    // two. It also takes the place of the blank after F7.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.substr(text.size() - 2), "F7");
    EXPECT_EQ(text.find("F7 "), std::string::npos);

    BulkDump back(&device);
    back.fromString(text);
    EXPECT_EQ(bytesOf(back), bytesOf(dump));

    // A limit cuts the text and marks it.
    EXPECT_EQ(dump.toString(3), "F0 43 00...");
}

TEST(BulkDump, HexTokensReadDigitsLeftToRight)
{
    // The bytes of the tokens go through the bulk parser, so they are placed
    // inside one otherwise valid message: "G1" reads 01, "ABC" BC and the
    // empty token between two blanks 00.
    TestDevice device;
    // The text will later give 0xBC where this message has 0x3C. The two differ by 0x80, so the
    // low seven bits of a sum over the data stay the same and the printed checksum still fits.
    const Sysex expected = bulkMessage(0x300000, {0x01, 0x3C, 0x00});
    std::string text = PrintBuffer(expected.bytes());
    // Data bytes at positions 11, 12, 13 of the message.
    const std::size_t start = 11 * 3;
    // A byte prints as two digits and a blank, so byte 11 begins at character 33. The new text
    // ends in a blank and meets the one already before the checksum, which creates the empty
    // token.
    text.replace(start, 8, "G1 ABC ");
    BulkDump dump(&device);
    dump.fromString(text);
    ASSERT_EQ(dump.size(), 1u) << text;
    EXPECT_EQ(dump[0].dataAt(0), 0x01);
    EXPECT_EQ(dump[0].dataAt(1), 0xBC);
    EXPECT_EQ(dump[0].dataAt(2), 0x00);

    // The raw form, where nothing masks: one token per byte.
    BulkDump raw(&device);
    // The count 00 07 matches the seven bytes 02 30 00 00 01 BC 00, so the empty token has to
    // yield a byte of its own.
    raw.fromString("F0 43 00 7F 1C 00 07 02 30 00 00 G1 ABC  00 F7");
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(PrintBuffer(raw[0].bytes()), "F0 43 00 7F 1C 00 07 02 30 00 00 01 BC 00 00 F7");
}

TEST(BulkDump, DumpInfoListsTenOfARunThenTotals)
{
    TestDevice device;
    BulkDump dump(&device);
    for (int k = 1; k <= 12; ++k)
        dump.push_back(bulkMessage(0x300000 | uint32_t(k) << 8, {uint8_t(k), 0}));
    std::string expected;
    for (int k = 0; k < 10; ++k)
        expected += PrintBufferWithLimit(dump[std::size_t(k)].bytes(), 24) + "\n";
    // The dots replace two messages of the run, but the totals still count them: 12 messages of 13
    // + 2 bytes make 180, and 12 times 2 data bytes make 24.
    expected += "...\n\ntotal size: 180, data size: 24\n";
    EXPECT_EQ(dump.dumpInfo(), expected);

    // A message that does not continue the run is always listed.
    BulkDump broken(&device);
    // The last address jumps from 0x300B00 to 0x302800, so the run ends after eleven messages.
    for (int k = 1; k <= 12; ++k)
        broken.push_back(bulkMessage(0x300000 | uint32_t(k == 12 ? 40 : k) << 8, {0}));
    const std::string info = broken.dumpInfo();
    EXPECT_NE(info.find(PrintBufferWithLimit(broken[11].bytes(), 24)), std::string::npos);
    EXPECT_EQ(BulkDump(&device).dumpInfo(), "\ntotal size: 0, data size: 0\n");
}

TEST(BulkDump, CopiesWholeDumpsAndParts)
{
    TestDevice device;
    const BulkDump other = threeMessages(&device);
    BulkDump dump(&device);
    // The arguments are a first index and a count. A start past the end gives an empty dump, and
    // -3 with 99 is cut to the three messages that exist.
    dump.copyDumpPart(other, 1, 1);
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(hexOf(dump[0]), hexOf(other[1]));
    dump.copyDumpPart(other, 5, 2);
    EXPECT_TRUE(dump.empty());
    dump.copyDumpPart(other, -3, 99);
    EXPECT_EQ(dump.size(), 3u);

    // Non-bulk messages do not survive the byte form.
    BulkDump mixed = threeMessages(&device);
    mixed.push_back(hexSysex("F0 43 10 7F 1C 02 30 00 01 05 F7"));
    dump.copyBulkDump(mixed);
    EXPECT_EQ(bytesOf(dump), bytesOf(other));

    const std::vector<uint8_t> before = bytesOf(dump);
    // Here source and target are the same object, so clearing the target first would lose the
    // content. The part form leaves the dump whole too, and does not cut it down to message 1.
    dump.copyBulkDump(dump);
    dump.copyDumpPart(dump, 1, 1);
    EXPECT_EQ(bytesOf(dump), before);
}

TEST(BulkDump, ParametersWithoutAddressReadNothingAndWriteNothing)
{
    TestDevice device;
    BulkDump dump(&device);
    dump.push_back(bulkMessage(0x300000, std::vector<uint8_t>(16, 5)));
    const std::vector<uint8_t> before = bytesOf(dump);
    const MidiParam none = BulkDump::noParam();
    EXPECT_EQ(dump.getParameterData(none), -1);
    EXPECT_EQ(dump.getParameterPatch(none), Patch());
    EXPECT_EQ(dump.getParameterString(none), "");
    dump.setParameterData(none, 1);
    dump.setParameterPatch(none, Patch(1, 2, 3));
    dump.setParameterString(none, "x");
    EXPECT_EQ(bytesOf(dump), before);
}

TEST(BulkDump, ParameterReadsTakeTheFirstMessageHoldingIt)
{
    TestDevice device;
    BulkDump dump(&device);
    // The first message is too short to hold the patch at 0x20.
    dump.push_back(bulkMessage(0x300000, std::vector<uint8_t>(16, 0)));
    // Offsets count from the message address, so this message covers 0x300000 to 0x30002F and
    // holds the three patch bytes. The first one ends at 0x30000F and has to be passed over.
    std::vector<uint8_t> data(0x30, 0);
    data[0x20] = 0x3F;
    data[0x21] = 0x01;
    data[0x22] = 0x05;
    dump.push_back(bulkMessage(0x300000, data));
    const MidiParam patchParam(0x300020, 1, false);
    EXPECT_EQ(dump.getParameterPatch(patchParam), Patch(0x3F, 0x01, 0x05));
    EXPECT_EQ(dump.getParameterData(patchParam), 0x3F);

    // Writes reach every message that holds the parameter.
    const MidiParam first(0x300002, 1, false);
    dump.setParameterData(first, 0x55);
    for (const Sysex& message : dump) {
        EXPECT_EQ(message.dataAt(2), 0x55);
        EXPECT_TRUE(bulkChecksumHolds(message));
    }
    const MidiParam name(0x300004, 4, false);
    // The field has four bytes and the text two. Reading must give just the two, with nothing from
    // the unused rest.
    dump.setParameterString(name, "Ab");
    EXPECT_EQ(dump.getParameterString(name), "Ab");
    EXPECT_TRUE(bulkChecksumHolds(dump[0]));
}

TEST(BulkDump, DataBufferRoundTripsAndStopsAtAShortBuffer)
{
    TestDevice device;
    BulkDump dump(&device);
    dump.push_back(bulkMessage(0x0E0000, {}));
    dump.push_back(bulkMessage(0x300000, std::vector<uint8_t>(8, 1)));
    dump.push_back(bulkMessage(0x300100, std::vector<uint8_t>(12, 2)));
    Buffer data;
    dump.toDataBuffer(data);
    ASSERT_EQ(data.size(), 20u);
    EXPECT_EQ(dump.dataSize(), 20);

    std::vector<uint8_t> fresh(20);
    for (std::size_t k = 0; k < fresh.size(); ++k)
        fresh[k] = uint8_t(0x80 | k); // masked to 7 bits on the way in
    // The bytes are dealt out in message order: the empty message takes none, the next gets 0 to 7
    // and the last 8 to 19.
    dump.fromDataBuffer(fresh);
    dump.toDataBuffer(data);
    for (std::size_t k = 0; k < data.size(); ++k)
        EXPECT_EQ(data[k], k);

    // Ten bytes short: the second message is filled partly, nothing is read
    // past the buffer.
    BulkDump other(&device);
    other.copyBulkDump(dump);
    const std::vector<uint8_t> shortBuffer(10, 0x33);
    // The block is exactly ten bytes long, so a memory checker can report a read past its end.
    // Eight bytes fill one message and two reach the next, whose other ten keep their old values.
    auto heap = std::make_unique<uint8_t[]>(shortBuffer.size());
    std::copy(shortBuffer.begin(), shortBuffer.end(), heap.get());
    other.fromDataBuffer(std::span<const uint8_t>(heap.get(), shortBuffer.size()));
    other.toDataBuffer(data);
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_EQ(data[k], 0x33);
    for (std::size_t k = 10; k < 20; ++k)
        EXPECT_EQ(data[k], k);
    for (const Sysex& message : other)
        EXPECT_TRUE(bulkChecksumHolds(message));
}

TEST(BulkDump, FileFormsReportFailures)
{
    TempDir dir;
    TestDevice device;
    const BulkDump dump = threeMessages(&device);
    const std::string path = dir.file("dump.syx");
    ASSERT_TRUE(dump.toFile(path));
    EXPECT_EQ(testsupport::readFile(path), bytesOf(dump));

    BulkDump back(&device);
    ASSERT_TRUE(back.fromFile(path));
    EXPECT_EQ(bytesOf(back), bytesOf(dump));

    EXPECT_FALSE(dump.toFile(dir.file("missing/dump.syx")));
    // A failed read also clears the dump, which held three messages until now.
    EXPECT_FALSE(back.fromFile(dir.file("missing.syx")));
    EXPECT_TRUE(back.empty());
}

TEST(BulkDump, ArchiveFormIsCountAndBytes)
{
    TestDevice device;
    const BulkDump dump = threeMessages(&device);
    Archive out;
    dump.toArchive(out);
    Buffer written;
    out.toBuffer(written);
    const std::vector<uint8_t> raw = bytesOf(dump);
    // The count is four little-endian bytes and gives bytes, not messages: 42 is written as 2A 00
    // 00 00, and the whole takes 46.
    ASSERT_EQ(written.size(), raw.size() + 4);
    EXPECT_EQ(ReadValue_LE(std::span<const uint8_t>(written.data(), 4)), raw.size());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), written.begin() + 4));

    BulkDump back(&device);
    Archive in;
    in.openBufferRead(written);
    back.fromArchive(in);
    EXPECT_EQ(bytesOf(back), raw);

    // An empty buffer leaves the dump as it was.
    const uint8_t zero[4] = {0, 0, 0, 0};
    in.openBufferRead(zero);
    back.fromArchive(in);
    EXPECT_EQ(bytesOf(back), raw);
}

TEST(BulkDump, RequestsAndSendsWithoutAddressFail)
{
    TestDevice device;
    BulkDump dump = threeMessages(&device);
    // A negative address means there is none. The refused request must leave the three messages in
    // place.
    EXPECT_FALSE(dump.receiveFrom(-1));
    EXPECT_FALSE(dump.transmitTo(-1));
    EXPECT_EQ(dump.size(), 3u);
    // Without a device even a real address fails, so the pointer has to be checked before it is
    // used.
    BulkDump orphan(nullptr);
    EXPECT_FALSE(orphan.receiveFrom(0x300000));
    EXPECT_FALSE(orphan.transmit());
}
