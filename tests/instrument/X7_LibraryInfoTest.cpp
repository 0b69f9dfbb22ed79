// The library-information block: the map of library banks, the records of a
// backup's libraries and the space they declare.
#include "core/Archive.h"
#include "instrument/X7_Document.h"
#include "tests/support/Bytes.h"
#include "tests/support/YsfcWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using testsupport::be32At;

namespace {

using Image = std::vector<unsigned char>;

// Serialises the block alone into a fresh archive and copies the bytes into an Image, so that a
// test can compare them with a hand-made vector or index them by offset.
Image writeBlock(X7_Document& doc)
{
    Archive archive;
    doc.writeLibraryInfo(archive);
    Buffer out;
    archive.toBuffer(out);
    return {out.begin(), out.end()};
}

// A record as the instrument writes it, built by hand.
Image record(const std::string& name, size_t favLength = 640, unsigned char fill = 0)
{
    // The text goes in without a terminator, so the zero byte after it ends the name. With the
    // default 640 favourite bytes a record takes the name length plus 1 plus 1946 bytes: "Lib"
    // gives 1950 and "Strings" 1954, the sizes the backup test expects.
    testsupport::Bytes b;
    b.text(name).u8(0);
    b.be32(uint32_t(favLength));
    // Odd positions take the fill value and even ones stay 0, so with fill 1 favFlags[1] reads
    // back as 1 and a shift by one byte would show.
    for (size_t i = 0; i < favLength; ++i)
        b.u8(static_cast<uint8_t>(i % 2 ? fill : 0));
    b.be32(256).zeros(256).be32(1024).zeros(1024);
    // The two sizes, 0x1000 and 0x2000, are the values the round trip test puts in dataSize and
    // imageSize before it writes.
    b.u8(0xFF).be32(0x1000).be32(0x2000).be32(0).u8(0);
    return b.data();
}

// A map record is ten bytes, five pairs of an index and a bank number, and 0xFF throughout marks a
// library bank that is not there. Eight records make 80 bytes, so the record count follows at
// offset 80.
Image emptyMap(int records = 8)
{
    return Image(size_t(records) * 10, 0xFF);
}

void readBlock(X7_Document& doc, const Image& block, long long* endPos = nullptr)
{
    Archive archive;
    archive.openBufferRead(block);
    // The block length goes in with the archive because a reader that ignores the records still
    // has to know where the block ends.
    doc.readLibraryInfo(archive, static_cast<long long>(block.size()));
    if (endPos)
        *endPos = archive.pos();
}

} // namespace

TEST(X7_LibraryInfo, UserAndLibraryFilesWriteAnEmptyMap)
{
    // Kinds 3 and 7 are left out because they are backups. The others must give 80 bytes of 0xFF
    // and a record count of 0, even though every bank claims to be occupied.
    for (const int kind : {0, 1, 2, 4, 5, 6}) {
        X7_Document doc;
        doc.newDocument(kind);
        doc.bankOccupancy = [](int) { return true; }; // only a backup writes records
        Image expected = emptyMap();
        expected.push_back(0);
        EXPECT_EQ(writeBlock(doc), expected) << kind;
    }
}

TEST(X7_LibraryInfo, BackupWritesMapAndRecordsOfOccupiedBanks)
{
    X7_Document doc;
    doc.newDocument(3);
    ASSERT_EQ(doc.libraryInfos.size(), 8u);
    ASSERT_EQ(doc.libraryNames.size(), 8u);
    // Library banks start at 2, so bank 2 is entry 0 of libraryInfos and libraryNames and bank 4
    // is entry 2. Entry 1 belongs to bank 3, which is not occupied, so its name must not reach the
    // file.
    doc.bankOccupancy = [](int bank) { return bank == 2 || bank == 4; };
    doc.libraryInfos[0]->name = "Lib";
    doc.libraryInfos[2]->name = "Strings";
    doc.libraryInfos[1]->name = "Unused";
    // A whole save names each record after its bank again.
    doc.libraryNames[0] = "Lib";
    doc.libraryNames[2] = "Strings";
    doc.libraryNames[1] = "Unused";

    const Image block = writeBlock(doc);
    // Each pair is the index 0 to 4 followed by the bank number. The record of a bank sits at
    // (bank - 2) * 10, which puts bank 4 at byte 20.
    const Image map2 = {0, 2, 1, 2, 2, 2, 3, 2, 4, 2};
    const Image map4 = {0, 4, 1, 4, 2, 4, 3, 4, 4, 4};
    ASSERT_GE(block.size(), 81u);
    EXPECT_EQ(Image(block.begin(), block.begin() + 10), map2);
    EXPECT_EQ(Image(block.begin() + 10, block.begin() + 20), Image(10, 0xFF));
    EXPECT_EQ(Image(block.begin() + 20, block.begin() + 30), map4);
    EXPECT_EQ(Image(block.begin() + 30, block.begin() + 80), Image(50, 0xFF));
    // After the map come the number of records and then, for each, its bank number and the record
    // itself. The first record starts at 82, so the next bank number stands at 82 + 1950.
    EXPECT_EQ(block[80], 2);
    EXPECT_EQ(block[81], 2);

    Archive one;
    doc.libraryInfos[0]->toArchive(one);
    EXPECT_EQ(one.size(), 1950);
    EXPECT_EQ(block[82 + 1950], 4);
    EXPECT_EQ(block.size(), 82u + 1950u + 1u + 1954u);

    // Back through a whole file.
    Archive file;
    ASSERT_TRUE(doc.storeDocument(file));
    Buffer image;
    file.toBuffer(image);
    // The stored file repeats the length of this block as a big-endian number at offset 48.
    EXPECT_EQ(be32At(Image(image.begin(), image.end()), 48), block.size());
    X7_Document back;
    back.kind = 3;
    Archive in;
    in.openBufferRead(image);
    ASSERT_TRUE(back.loadDocument(in)) << back.status;
    EXPECT_EQ(back.libraryMap, (std::map<int, int>{{2, 2}, {4, 4}}));
    EXPECT_EQ(back.libraryNames[0], "Lib");
    EXPECT_EQ(back.libraryNames[1], "");
    EXPECT_EQ(back.libraryNames[2], "Strings");
    EXPECT_EQ(back.libraryInfos[2]->name, "Strings");
    EXPECT_EQ(back.chunks.size(), 16u);
}

TEST(X7_LibraryInfo, ReadingRecords)
{
    X7_Document doc;
    doc.newDocument(7);
    // Old values are planted here to show that a read clears names and sizes even when it skips
    // the records.
    doc.libraryNames[0] = "Stale";
    doc.libraryInfos[0]->dataSize = 99;

    // R = 0xFF: the rest of the block is skipped and the names stay empty.
    Image skipped = emptyMap();
    // The second byte of a map record decides: anything but 0xFF there makes an entry. The key
    // comes from the position of the record, the value from the byte, hence 2 to 5.
    skipped[1] = 5;
    skipped.push_back(0xFF);
    const Image rec = record("Ignored");
    skipped.push_back(2);
    skipped.insert(skipped.end(), rec.begin(), rec.end());
    long long end = 0;
    readBlock(doc, skipped, &end);
    EXPECT_EQ(end, static_cast<long long>(skipped.size()));
    EXPECT_EQ(doc.libraryNames[0], "");
    EXPECT_EQ(doc.libraryInfos[0]->name, "");
    EXPECT_EQ(doc.libraryInfos[0]->dataSize, 0);
    EXPECT_EQ(doc.libraryMap, (std::map<int, int>{{2, 5}}));

    // A record of bank 12 is read and dropped; the next one still lands.
    Image block = emptyMap();
    block.push_back(2);
    const Image r12 = record("Twelve");
    const Image r3 = record("Three", 640, 1);
    // With eight library banks the valid numbers are 2 to 9. The record of bank 12 must still be
    // parsed to its end, or the reader would not find the bank number of the next one.
    block.push_back(12);
    block.insert(block.end(), r12.begin(), r12.end());
    block.push_back(3);
    block.insert(block.end(), r3.begin(), r3.end());
    readBlock(doc, block, &end);
    EXPECT_EQ(end, static_cast<long long>(block.size()));
    EXPECT_EQ(doc.libraryNames[1], "Three");
    EXPECT_EQ(doc.libraryInfos[1]->favFlags.size(), 640u);
    EXPECT_EQ(doc.libraryInfos[1]->favFlags[1], 1);
    EXPECT_EQ(doc.libraryInfos[1]->dataSize, 0) << "sizes are computed anew, not read";
    for (size_t i = 0; i < doc.libraryNames.size(); ++i)
        if (i != 1) {
            EXPECT_EQ(doc.libraryNames[i], "") << i;
        }
    // The map is replaced by each read, so the entry 2 to 5 of the first block is gone.
    EXPECT_TRUE(doc.libraryMap.empty());

    // A document that is not a backup skips the block.
    X7_Document user;
    user.newDocument(1);
    readBlock(user, block, &end);
    EXPECT_EQ(end, static_cast<long long>(block.size()));
    EXPECT_EQ(user.libraryNames[1], "");
}

TEST(X7_LibraryInfo, LibraryMapOfBothSizes)
{
    X7_Document doc;
    doc.newDocument(3);
    Image bytes = emptyMap(8);
    bytes[1] = 2;
    // Byte 71 is the second byte of record 7, which stands for bank 9. In the 16-record map below,
    // byte 151 belongs to record 15 and so to bank 17.
    bytes[71] = 9;
    EXPECT_EQ(doc.readLibraryMap(bytes), (std::map<int, int>{{2, 2}, {9, 9}}));
    EXPECT_EQ(doc.readLibraryMap(Image(11, 0)), (std::map<int, int>{{2, 0}})) << "a short map reads what it holds";

    X7_Document m;
    m.newDocument(8);
    EXPECT_EQ(m.libraryBankCount(), 16);
    EXPECT_EQ(m.libraryInfos.size(), 16u);
    Image wide = emptyMap(16);
    wide[151] = 17;
    EXPECT_EQ(m.readLibraryMap(wide), (std::map<int, int>{{17, 17}}));
    EXPECT_EQ(doc.readLibraryMap(wide), (std::map<int, int>{})) << "8 records for the other models";
}

// The space is the total rounded down to a multiple of 4096 plus one more 4096, so an exact
// multiple also grows: 4096 gives 8192, and 100000 gives 25 * 4096 = 102400. Only the low 32 bits
// of the total count, so 2^32 + 5 is treated as 5.
TEST(X7_LibraryInfo, LibrarySpace)
{
    const std::vector<std::pair<uint64_t, int32_t>> cases = {
        {0, 4096}, {1, 4096}, {4095, 4096}, {4096, 8192}, {8192, 12288}, {100000, 102400},
        {(uint64_t(1) << 32) + 5, 4096},
    };
    for (const auto& [total, space] : cases)
        EXPECT_EQ(X7_Document::LibrarySpace(total), space) << total;
}

TEST(X7_LibraryInfo, RecordRoundTripKeepsBlockLengths)
{
    const Image shortFav = record("Short", 100, 1);
    X7_Document::LibraryInfo info("Zodover3");
    Archive in;
    in.openBufferRead(shortFav);
    info.fromArchive(in);
    EXPECT_EQ(in.pos(), static_cast<long long>(shortFav.size()));
    EXPECT_EQ(info.name, "Short");
    ASSERT_EQ(info.favFlags.size(), 100u);

    Archive out;
    // Reading a record does not take over its sizes, so they are set by hand to the values in the
    // input before the bytes can match.
    info.dataSize = 0x1000;
    info.imageSize = 0x2000;
    info.toArchive(out);
    Buffer written;
    out.toBuffer(written);
    EXPECT_EQ(Image(written.begin(), written.end()), shortFav);

    X7_Document::LibraryInfo fresh("MODX2");
    EXPECT_EQ(fresh.favFlags.size(), 640u);
    EXPECT_EQ(fresh.data256.size(), 256u);
    EXPECT_EQ(fresh.data1024.size(), 1024u);
    EXPECT_EQ(fresh.name, "");
    EXPECT_EQ(fresh.dataSize, 0);
    EXPECT_EQ(fresh.imageSize, 0);
}

// Filling the records before a store never writes favourite marks past a
// shorter block read from a file.
TEST(X7_LibraryInfo, FillingTheRecords)
{
    X7_Document doc;
    doc.newDocument(3);
    doc.bankOccupancy = [](int bank) { return bank == 2; };
    doc.libraryInfos[0]->favFlags.resize(100, 0);
    doc.libraryInfos[1]->name = "Old";

    bool array[640] = {};
    // The marks sit on both sides of the shortened block: 99 is its last place, 100 the first one
    // outside, 639 the last of a full block.
    array[0] = array[99] = array[100] = array[639] = true;

    doc.fillLibraryInfo(2, "Library2", 100000, 8192, array);
    const auto& a = *doc.libraryInfos[0];
    EXPECT_EQ(a.name, "Library2");
    EXPECT_EQ(a.dataSize, 102400);
    EXPECT_EQ(a.imageSize, 12288);
    ASSERT_EQ(a.favFlags.size(), 100u);
    EXPECT_EQ(a.favFlags[0], 1);
    EXPECT_EQ(a.favFlags[99], 1);
    EXPECT_EQ(a.favFlags[1], 0);

    // Bank 3 is not occupied, so its old name is cleared, while sizes and favourite marks are
    // still filled in. A total of 0 declares 4096.
    doc.fillLibraryInfo(3, "Library3", 0, 0, array);
    const auto& b = *doc.libraryInfos[1];
    EXPECT_EQ(b.name, "") << "an empty bank has no name";
    EXPECT_EQ(b.dataSize, 4096);
    ASSERT_EQ(b.favFlags.size(), 640u);
    EXPECT_EQ(b.favFlags[639], 1);
    EXPECT_EQ(b.favFlags[100], 1);

    // Banks 1 and 10 would be entries -1 and 8 of eight, so both calls have to return without
    // touching a record.
    doc.fillLibraryInfo(1, "None", 0, 0, array); // not a library bank
    doc.fillLibraryInfo(10, "None", 0, 0, array);
}
