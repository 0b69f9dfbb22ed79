// The performance data record: item layout, the Zodover M layout, block sizes
// per version, bank placement and the bounds of the reader on damaged items.
#include "instrument/XS_DPFM.h"

#include "core/Archive.h"
#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::Bytes;

namespace {

using ByteVec = std::vector<unsigned char>;

// Bytes count up from the tag, so block(0xF0, 6) is F0 to F5. Different tags make a block that
// lands in the wrong field show up in a comparison.
Buffer block(unsigned char tag, size_t n)
{
    Buffer b;
    for (size_t i = 0; i < n; ++i)
        b.push_back(static_cast<unsigned char>(tag + i));
    return b;
}

// A model whose layout is not written yields an empty vector, which the Zodover M test relies on.
ByteVec write(const XS_DPFM& d, const std::string& model)
{
    Archive ar;
    d.toArchive(model, ar);
    Buffer out;
    ar.toBuffer(out);
    return ByteVec(out.begin(), out.end());
}

// The record starts out default constructed, so fields the reader does not reach keep their
// defaults. endPos, when given, receives the position where reading stopped.
XS_DPFM read(const ByteVec& bytes, const std::string& model, long long* endPos = nullptr)
{
    Archive ar;
    ar.openBufferRead(bytes);
    XS_DPFM d;
    d.fromArchive(model, ar);
    if (endPos)
        *endPos = ar.pos();
    return d;
}

// A block is stored as a 4-byte big-endian length and then its bytes; an empty one is just four
// zero bytes. Returns b so that calls can be chained.
Bytes& putBlock(Bytes& b, const Buffer& block)
{
    b.be32(static_cast<uint32_t>(block.size()));
    for (unsigned char c : block)
        b.u8(c);
    return b;
}

// 16 parts; part 3 is FM-X with 8 further blocks, every other part AWM2
// with 4 elements.
XS_DPFM sixteenParts()
{
    // commonExt2, commonExt4 and mseqSuperKnobExt stay empty on purpose of the layout check: they
    // must still appear as zero lengths. The four per-part lists each get one entry per part and
    // have to stay equally long.
    XS_DPFM d;
    d.common = block(1, 12);
    d.commonExt1 = block(2, 3);
    d.commonExt3 = block(3, 5);
    for (int p = 0; p < 16; ++p) {
        d.parts.push_back(block(static_cast<unsigned char>(0x10 + p), 7));
        XS_DPFM::PartData pd;
        if (p == 3) {
            pd.type = 2;
            pd.fm = block(0xF0, 6);
            for (int k = 0; k < 8; ++k)
                pd.fmBlocks.push_back(block(static_cast<unsigned char>(0xA0 + k), 2));
        } else {
            // Gives types 0 and 1 in turn, and both carry elements; part 3 is the only one of type
            // 2.
            pd.type = p % 2;
            for (int e = 0; e < 4; ++e)
                pd.elements.push_back(block(static_cast<unsigned char>(0x40 + e), 5));
        }
        d.partData.push_back(pd);
        d.mseqParts.push_back(block(static_cast<unsigned char>(0x60 + p), 3));
        d.arpParts.push_back(block(static_cast<unsigned char>(0x80 + p), 4));
    }
    d.adPart = block(5, 9);
    d.partsExt = block(6, 1);
    d.mseqSuperKnob = block(7, 4);
    d.mseqAudio = block(8, 4);
    d.mseqExt = block(9, 2);
    return d;
}

} // namespace

// Builds the expected item by hand, independently of the writer, so a change in field order fails
// here even if reader and writer still agree with each other. The payload comes to 1230 bytes.
TEST(XS_DPFM, SixteenPartsWriteTheirToneDataInOrder)
{
    const XS_DPFM d = sixteenParts();
    const ByteVec bytes = write(d, "Zodover3");

    Bytes expect;
    const size_t size = expect.openSize(4, true);
    for (const Buffer* b : {&d.common, &d.commonExt1, &d.commonExt2, &d.commonExt3, &d.commonExt4})
        putBlock(expect, *b);
    expect.be32(16);
    for (const auto& b : d.parts)
        putBlock(expect, b);
    putBlock(expect, d.adPart);
    putBlock(expect, d.partsExt);
    // Tone data follows only after all part blocks, adPart and partsExt; it is not interleaved
    // with the part blocks.
    for (const auto& pd : d.partData) {
        expect.be32(static_cast<uint32_t>(pd.type));
        if (pd.type == 2) {
            // The count covers only the further blocks. The fm block stands between the count and
            // those blocks and is not included in it.
            expect.be32(8);
            putBlock(expect, pd.fm);
            for (const auto& b : pd.fmBlocks)
                putBlock(expect, b);
        } else {
            expect.be32(4);
            for (const auto& b : pd.elements)
                putBlock(expect, b);
        }
    }
    putBlock(expect, d.mseqSuperKnob);
    putBlock(expect, d.mseqSuperKnobExt);
    for (const auto& b : d.mseqParts)
        putBlock(expect, b);
    putBlock(expect, d.mseqAudio);
    putBlock(expect, d.mseqExt);
    for (const auto& b : d.arpParts)
        putBlock(expect, b);
    expect.closeSize(size);

    EXPECT_EQ(bytes, expect.data());
    // The size field leaves out its own 4 bytes, and writing stores the value in the record.
    EXPECT_EQ(d.size, static_cast<int>(bytes.size()) - 4);

    // Read back: the same record, written again byte for byte.
    long long end = 0;
    const XS_DPFM back = read(bytes, "Zodover3", &end);
    EXPECT_EQ(end, static_cast<long long>(bytes.size()));
    EXPECT_EQ(back, d);
    EXPECT_EQ(write(back, "Zodover3"), bytes);
    EXPECT_TRUE(back.partData[3].isFMX());
    EXPECT_TRUE(back.partData[0].isAWM2());
}

// With a count of 0 the six single blocks follow the count directly, because the part, tone data,
// mseq and arp lists take up no bytes.
TEST(XS_DPFM, PartCountZeroReadsOnlyTheSingleBlocks)
{
    Bytes b;
    const size_t size = b.openSize(4, true);
    // Tags run 0, 16, 32 up to 160 over both loops, and the lengths here grow from 1 to 5, so each
    // expected field can be told from its neighbours.
    for (int i = 0; i < 5; ++i)
        putBlock(b, block(static_cast<unsigned char>(i * 16), size_t(i + 1)));
    b.be32(0);
    for (int i = 5; i < 11; ++i)
        putBlock(b, block(static_cast<unsigned char>(i * 16), 2));
    b.closeSize(size);

    const XS_DPFM d = read(b.data(), "MODX2");
    EXPECT_EQ(d.common, block(0, 1));
    EXPECT_EQ(d.commonExt4, block(64, 5));
    EXPECT_EQ(d.adPart, block(80, 2));
    EXPECT_EQ(d.partsExt, block(96, 2));
    EXPECT_EQ(d.mseqSuperKnob, block(112, 2));
    EXPECT_EQ(d.mseqSuperKnobExt, block(128, 2));
    EXPECT_EQ(d.mseqAudio, block(144, 2));
    EXPECT_EQ(d.mseqExt, block(160, 2));
    EXPECT_TRUE(d.parts.empty());
    EXPECT_TRUE(d.partData.empty());
    EXPECT_TRUE(d.mseqParts.empty());
    EXPECT_TRUE(d.arpParts.empty());
}

TEST(XS_DPFM, PartWithoutToneDataStoresOnlyItsType)
{
    XS_DPFM d;
    d.parts.push_back(block(0, 2));
    XS_DPFM::PartData pd;
    pd.type = 3;
    // The element is there to be dropped: if the writer stored it, the bytes after the type word
    // would change.
    pd.elements.push_back(block(1, 3)); // not written for this type
    d.partData.push_back(pd);
    d.mseqParts.push_back(Buffer());
    d.arpParts.push_back(Buffer());
    const ByteVec bytes = write(d, "Zodover2");
    // size, 5 empty blocks, count, part block, adPart, partsExt, type word,
    // knob blocks, 1 mseq part, audio, ext, 1 arp part
    const size_t typeAt = 4 + 5 * 4 + 4 + (4 + 2) + 4 + 4;
    ASSERT_EQ(bytes.size(), typeAt + 4 + 4 * 6);
    // The four zeros after type 3 are the length of the empty mseqSuperKnob block. A stored
    // element count would show as 0, 0, 0, 1 instead.
    EXPECT_EQ(ByteVec(bytes.begin() + typeAt, bytes.begin() + typeAt + 8), (ByteVec{0, 0, 0, 3, 0, 0, 0, 0}));
    const XS_DPFM back = read(bytes, "Zodover2");
    EXPECT_EQ(back.partData[0].type, 3);
    EXPECT_TRUE(back.partData[0].elements.empty());
}

TEST(XS_DPFM, ZodoverMLayout)
{
    XS_DPFM d = sixteenParts();
    const int before = d.size;
    // This layout is read but not written: no bytes come out, not even a length word, and size
    // keeps its earlier value.
    EXPECT_TRUE(write(d, "ZodoverM2").empty());
    EXPECT_EQ(d.size, before);

    Bytes b;
    const size_t size = b.openSize(4, true);
    putBlock(b, block(1, 3));
    putBlock(b, block(2, 4));
    putBlock(b, block(3, 2));
    // With the three blocks taking 7 + 8 + 6 = 21 bytes, the payload is 32 and the reader must end
    // at 36, even though it stops parsing at 25.
    b.zeros(11); // the rest of the item is not read
    b.closeSize(size);
    b.text("next");
    long long end = 0;
    const XS_DPFM m = read(b.data(), "ZodoverM1", &end);
    EXPECT_EQ(m.common, block(1, 3));
    EXPECT_EQ(m.mData1, block(2, 4));
    EXPECT_EQ(m.mData2, block(3, 2));
    EXPECT_TRUE(m.parts.empty());
    EXPECT_EQ(end, static_cast<long long>(b.size()) - 4);
}

TEST(XS_DPFM, BlockSizesByVersion)
{
    struct Row
    {
        const char* version;
        int common, part, elem, fm, ad, live;
    };
    // The live column equals the inner length of a default live set, 21 + 16 * (21 + 16 * slot
    // size), with slots of 27 or 286 bytes. A version without an entry, such as 4.0.3, gives 0 for
    // each size.
    const Row rows[] = {
        {"4.0.4", 432, 754, 146, 67, 142, 7269}, {"4.0.5", 512, 762, 149, 70, 142, 73573},
        {"5.0.0", 432, 755, 146, 67, 143, 7269}, {"5.0.1", 512, 763, 149, 70, 143, 73573},
        {"4.0.3", 0, 0, 0, 0, 0, 0},             {"", 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        EXPECT_EQ(FILE_PERF_COMMON_SIZE(r.version), r.common);
        EXPECT_EQ(FILE_PERF_PART_SIZE(r.version), r.part);
        EXPECT_EQ(FILE_PERF_ELEM_SIZE(r.version), r.elem);
        EXPECT_EQ(FILE_PERF_FM_SIZE(r.version), r.fm);
        EXPECT_EQ(FILE_PERF_AD_SIZE(r.version), r.ad);
        EXPECT_EQ(FILE_LIVE_BANK_SIZE(r.version), r.live);
    }
}

// The first bank is wider than the later ones: the second starts 8 above it, while the result for
// 0x402E puts the third at 0x402D, only 5 further on.
TEST(XS_DPFM, BankPlacement)
{
    const qv::vector<int> z = perf_banks_start("Zodover3");
    ASSERT_EQ(z.size(), 9u);
    EXPECT_EQ(z[0], 0x4020);
    EXPECT_EQ(z[1], 0x4028);
    EXPECT_EQ(z[8], 0x404B);
    const qv::vector<int> m = perf_banks_start("ZodoverM2");
    ASSERT_EQ(m.size(), 17u);
    EXPECT_EQ(m[0], 0x4200);
    EXPECT_EQ(m[16], 0x4253);

    struct Row
    {
        int bank;
        const char* model;
        // First the offset inside the bank, then the bank number counted from 1. A bank number of
        // 0 means no match, while an offset of 0 is valid, as 0x4020 giving {0, 1} shows.
        std::pair<int, int> result;
    };
    // 0x402E is 1 past 0x402D, the start of bank 3. 0x4026 falls in the gap before 0x4028, 0x404F
    // is the last value of bank 9, and 0x4050 is already outside. 0x4022 matches nothing on
    // ZodoverM1, whose banks start at 0x4200.
    const Row rows[] = {
        {0x4022, "Zodover3", {2, 1}}, {0x402E, "Zodover3", {1, 3}},  {0x4026, "Zodover3", {0, 0}},
        {0x404F, "Zodover3", {4, 9}}, {0x4050, "Zodover3", {0, 0}},  {0x401F, "MODX2", {0, 0}},
        {0x4020, "MODX1", {0, 1}},    {0x4209, "ZodoverM1", {1, 2}}, {0x4257, "ZodoverM3", {4, 17}},
        {0x4022, "ZodoverM1", {0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bank);
        EXPECT_EQ(perf_bank_to_file_bank(r.bank, r.model), r.result);
    }
}

// Damaged items: counts and lengths from the data never reach past the item.
TEST(XS_DPFM, DamagedItemsStayInsideTheItem)
{
    struct Case
    {
        const char* what;
        ByteVec bytes;
        size_t parts;
    };
    std::vector<Case> cases;
    {
        // 2^31 - 1 parts in a 100-byte item.
        Bytes b;
        const size_t s = b.openSize(4, true);
        // The 20 zeros are the five empty common blocks. After the count, 76 bytes remain, enough
        // for 76 / 4 = 19 empty part blocks, which is why 19 parts are expected.
        b.zeros(20).be32(0x7FFFFFFF).zeros(76);
        b.closeSize(s);
        b.text("NEXT");
        cases.push_back({"huge part count", b.data(), 19});
    }
    {
        // One part whose element count is 2^31 - 1.
        Bytes b;
        const size_t s = b.openSize(4, true);
        // In order: five empty blocks, one part, its empty block, empty adPart and partsExt, type
        // 0, then the element count. The 60 bytes left hold at most 15 length words.
        b.zeros(20).be32(1).be32(0).zeros(8).be32(0).be32(0x7FFFFFFF).zeros(60);
        b.closeSize(s);
        b.text("NEXT");
        cases.push_back({"huge element count", b.data(), 1});
    }
    {
        // A negative part count.
        Bytes b;
        const size_t s = b.openSize(4, true);
        // 0x80000000 is the lowest 32-bit signed value and must act like a count of 0. The 24
        // zeros then supply the six single blocks that follow.
        b.zeros(20).be32(0x80000000).zeros(24);
        b.closeSize(s);
        b.text("NEXT");
        cases.push_back({"negative part count", b.data(), 0});
    }
    {
        // A block length far beyond the item, the item's data continuing.
        Bytes b;
        const size_t s = b.openSize(4, true);
        // The length is -16 as a signed value and over 4 billion as an unsigned one. Neither
        // reading may carry the reader into NEXT, and no part count is left to read.
        b.be32(0xFFFFFFF0).zeros(10);
        b.closeSize(s);
        b.text("NEXT");
        cases.push_back({"long block", b.data(), 0});
    }
    {
        // An FM-X part claiming 2^31 - 1 further blocks.
        Bytes b;
        const size_t s = b.openSize(4, true);
        // Same lead-in as the element case, but type 2 leads to the fm block and its further
        // blocks. The 40 bytes hold at most 10 length words, the first of them for the fm block.
        b.zeros(20).be32(1).be32(0).zeros(8).be32(2).be32(0x7FFFFFFF).zeros(40);
        b.closeSize(s);
        b.text("NEXT");
        cases.push_back({"huge FM-X count", b.data(), 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long long end = 0;
        const XS_DPFM d = read(c.bytes, "Zodover3", &end);
        // The 4 bytes left over are the NEXT marker, which a reader following the damaged counts
        // would have consumed.
        EXPECT_EQ(end, static_cast<long long>(c.bytes.size()) - 4) << "reader stops at the item's end";
        EXPECT_EQ(d.parts.size(), c.parts);
        // The per-part lists must match the parts even where the data ran out before their own
        // blocks, as in the first case, where the part blocks use up the whole item.
        EXPECT_EQ(d.partData.size(), d.parts.size());
        EXPECT_EQ(d.mseqParts.size(), d.parts.size());
        EXPECT_EQ(d.arpParts.size(), d.parts.size());
        for (const auto& pd : d.partData) {
            EXPECT_LE(pd.elements.size(), 25u);
            EXPECT_LE(pd.fmBlocks.size(), 25u);
        }
        // Whatever was read writes back without trouble.
        EXPECT_FALSE(write(d, "Zodover3").empty());
    }

    // An item whose size field claims more than the data holds.
    Bytes b;
    // Only 11 bytes exist in total: the size word, a length of 3 and the text. Reading has to end
    // with the data, not at the claimed size.
    b.be32(1000000).be32(3).text("abc");
    long long end = 0;
    const XS_DPFM d = read(b.data(), "Zodover3", &end);
    EXPECT_EQ(d.common, Buffer({'a', 'b', 'c'}));
    EXPECT_EQ(end, static_cast<long long>(b.size()));
    // The size field is kept as it was read and is not corrected to the bytes found.
    EXPECT_EQ(d.size, 1000000);
}
