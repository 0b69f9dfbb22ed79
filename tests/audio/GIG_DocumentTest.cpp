/*
 * Builds small DLS collections in memory and checks what GIG_Document::fromBuffer makes of them.
 * The helpers nest as the format does: region and poolWave give chunks, instrument wraps regions
 * with a name, and dls joins the instruments to the wave pool. A region names its audio by an
 * index into that pool, while a loaded Keybank holds an index into file.waves, which can be a
 * shorter list. Pool waves in one test start at different values, so firstValue tells which one a
 * zone plays.
 */
#include "audio/GIG_Document.h"

#include "tests/audio/InstrumentFixtures.h"

#include <gtest/gtest.h>

#include <random>

using fixtures::chunk;
using fixtures::Chunk;
using fixtures::list;

namespace {

// Plain settings that region() turns into chunks. The defaults give a zone over all keys that has
// no loop of its own and links pool wave 0.
struct Region
{
    int lowKey = 0, highKey = 127;
    int unity = 60;
    int loopStart = -1, loopLength = 0;  // no wsmp loop when loopStart < 0
    int table = 0;
    bool link = true;
};

// A pool wave of n frames starting at value `first`, with a "smpl" loop.
Chunk poolWave(int frames, int first, int loopStart = 0, int loopEndInclusive = 0)
{
    std::vector<Chunk> c{fixtures::fmtChunk(), fixtures::dataChunk(frames, first)};
    // The end names the last frame of the loop, and 0 leaves the chunk out.
    if (loopEndInclusive > 0)
        c.push_back(fixtures::smplChunk(60, uint32_t(loopStart), uint32_t(loopEndInclusive)));
    return list("wave", c);
}

Chunk region(const Region& r)
{
    testsupport::Bytes rgnh, wsmp, wlnk;
    // The ranges are 16-bit words in the file, so a test can store a key above 127.
    rgnh.le16(uint16_t(r.lowKey)).le16(uint16_t(r.highKey)).le16(0).le16(127).le16(0).le16(0);
    // The last word is the loop count and has to agree with whether a loop record follows.
    wsmp.le32(20).le16(uint16_t(r.unity)).le16(0).le32(0).le32(0).le32(r.loopStart >= 0 ? 1 : 0);
    // This loop is stored as start and length, unlike the "smpl" loop with its inclusive end.
    if (r.loopStart >= 0)
        wsmp.le32(16).le32(0).le32(uint32_t(r.loopStart)).le32(uint32_t(r.loopLength));
    wlnk.le16(0).le16(0).le32(1).le32(uint32_t(r.table));
    std::vector<Chunk> c{chunk("rgnh", rgnh.data()), chunk("wsmp", wsmp.data())};
    // Without this chunk the region names no wave at all.
    if (r.link)
        c.push_back(chunk("wlnk", wlnk.data()));
    return list("rgn ", c);
}

Chunk instrument(const std::string& name, const std::vector<Region>& regions)
{
    testsupport::Bytes insh;
    insh.le32(uint32_t(regions.size())).le32(0).le32(0);
    std::vector<Chunk> rgns;
    for (const Region& r : regions)
        rgns.push_back(region(r));
    std::vector<uint8_t> inam(name.begin(), name.end());
    // The name is stored with a terminating zero.
    inam.push_back(0);
    return list("ins ", {chunk("insh", insh.data()), list("lrgn", rgns), list("INFO", {chunk("INAM", inam)})});
}

std::vector<uint8_t> dls(const std::vector<Chunk>& pool, const std::vector<Chunk>& instruments)
{
    testsupport::Bytes colh;
    colh.le32(uint32_t(instruments.size()));
    return fixtures::riff("DLS ", {chunk("colh", colh.data()), list("lins", instruments), list("wvpl", pool)});
}

// AudioWave keeps its samples as bytes, low byte first, so a 16-bit value takes two elements. A
// wave with less than one sample gives -1, a value no pool wave here starts with.
int16_t firstValue(const AudioWave& wave)
{
    return wave.left.size() < 2 ? int16_t(-1) : static_cast<int16_t>(wave.left[0] | (wave.left[1] << 8));
}

} // namespace

TEST(GIG_DocumentTest, RegionsShareTheirPoolWaves)
{
    Region a, b;
    b.table = 1;
    b.highKey = 300;
    b.loopStart = 4;
    b.loopLength = 6;
    GIG_Document doc;
    // Four regions in two instruments link two pool waves, so two waves must come out and not
    // four. The second instrument lists its regions the other way round, which turns the indices
    // into 1, 0.
    ASSERT_TRUE(doc.fromBuffer(dls({poolWave(20, 100, 2, 9), poolWave(30, 200)},
                                   {instrument("One", {a, b}), instrument("Two", {b, a})})));
    const InstrumentFile& file = doc.file;
    ASSERT_EQ(file.waves.size(), 2u);
    ASSERT_EQ(file.instruments.size(), 2u);
    EXPECT_EQ(file.instruments[0].name, "One");
    EXPECT_EQ(file.instruments[1].name, "Two");
    const auto& one = file.instruments[0].keybanks;
    const auto& two = file.instruments[1].keybanks;
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(one[0].wave, 0);
    EXPECT_EQ(one[1].wave, 1);
    EXPECT_EQ(two[0].wave, 1);
    EXPECT_EQ(two[1].wave, 0);
    EXPECT_EQ(firstValue(file.waves[0]), 100);
    EXPECT_EQ(firstValue(file.waves[1]), 200);

    // A high key of 300 keeps its low byte; the region's own loop.
    EXPECT_EQ(one[1].highKey, 44);
    EXPECT_EQ(one[1].loopMode, 1);
    EXPECT_EQ(one[1].loopStart, 4);
    // Start 4 plus length 6: loopEnd is one past the last frame of the loop.
    EXPECT_EQ(one[1].loopEnd, 10);
    // Without a wsmp loop, the loop of the wave's "smpl" chunk.
    EXPECT_EQ(one[0].loopMode, 1);
    EXPECT_EQ(one[0].loopStart, 2);
    // The inclusive end 9 of the "smpl" chunk becomes 10.
    EXPECT_EQ(one[0].loopEnd, 10);
    EXPECT_EQ(one[0].rootKey, 60);
}

// A small file whose regions all link one large wave holds that wave once.
TEST(GIG_DocumentTest, ManyRegionsOnOneWaveHoldItOnce)
{
    const int frames = 512 * 1024; // 1 MB of 16-bit mono
    std::vector<Region> regions(100);
    for (int i = 0; i < 100; ++i)
        regions[size_t(i)].lowKey = regions[size_t(i)].highKey = i;
    GIG_Document doc;
    ASSERT_TRUE(doc.fromBuffer(dls({poolWave(frames, 100)}, {instrument("Hundred", regions)})));
    const auto& k = doc.file.instruments.at(0).keybanks;
    ASSERT_EQ(k.size(), 100u);
    size_t bytes = 0;
    for (const AudioWave& w : doc.file.waves)
        bytes += w.left.size() + w.right.size();
    // One copy takes 1 MB and a copy per region would take 100 MB, so the limit of 4 MB tells the
    // two apart.
    EXPECT_LE(bytes, size_t(4) << 20);
    for (const Keybank& z : k) {
        ASSERT_TRUE(z.wave >= 0 && size_t(z.wave) < doc.file.waves.size());
        EXPECT_EQ(doc.file.waves[size_t(z.wave)].left.size(), size_t(frames) * 2);
    }
}

// A pool wave its reader declines (here a negative rate) gives its regions no
// audio to play.
TEST(GIG_DocumentTest, DeclinedPoolWaveIsEmpty)
{
    const Chunk bad = list("wave", {fixtures::fmtChunk(-44100), fixtures::dataChunk(10, 100)});
    Region a;
    GIG_Document doc;
    // The document still loads. The loop below also holds when no wave is stored at all.
    ASSERT_TRUE(doc.fromBuffer(dls({bad}, {instrument("Bad", {a})})));
    for (const AudioWave& w : doc.file.waves)
        EXPECT_TRUE(w.left.empty());
}

TEST(GIG_DocumentTest, AllZeroTableIndices)
{
    const std::vector<Chunk> pool{poolWave(10, 100), poolWave(10, 200), poolWave(10, 300)};
    {
        GIG_Document doc;
        // As many regions as pool waves, all with index 0: the index is not taken literally, and
        // region i plays pool wave i.
        ASSERT_TRUE(doc.fromBuffer(dls(pool, {instrument("Split", {Region{}, Region{}, Region{}})})));
        const auto& k = doc.file.instruments.at(0).keybanks;
        ASSERT_EQ(k.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(firstValue(doc.file.waves[size_t(k[size_t(i)].wave)]), 100 * (i + 1));
    }
    {
        GIG_Document doc;
        // Two regions for three pool waves: the counts differ, so index 0 holds for both and they
        // play the same wave.
        ASSERT_TRUE(doc.fromBuffer(dls(pool, {instrument("Layer", {Region{}, Region{}})})));
        const auto& k = doc.file.instruments.at(0).keybanks;
        ASSERT_EQ(k.size(), 2u);
        for (const Keybank& z : k)
            EXPECT_EQ(firstValue(doc.file.waves[size_t(z.wave)]), 100);
    }
}

TEST(GIG_DocumentTest, BadLinksDropTheirRegion)
{
    Region bad, unlinked, good;
    bad.table = 7;
    unlinked.link = false;
    good.table = 1;
    good.lowKey = 5;
    GIG_Document doc;
    // Index 7 lies outside the pool of two waves and the second region has no link. Both are
    // dropped without failing the load, and low key 5 identifies the region that is left.
    ASSERT_TRUE(doc.fromBuffer(dls({poolWave(10, 100), poolWave(10, 200)}, {instrument("I", {bad, unlinked, good})})));
    const auto& k = doc.file.instruments.at(0).keybanks;
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].lowKey, 5);
    // No remaining region uses pool wave 0, so it is not stored, and an index into waves need not
    // equal the pool index.
    ASSERT_EQ(doc.file.waves.size(), 1u);
    EXPECT_EQ(firstValue(doc.file.waves[0]), 200);

    GIG_Document empty;
    // A DLS form without any chunks loads as an empty document, while another form type is
    // refused.
    EXPECT_TRUE(empty.fromBuffer(fixtures::riff("DLS ", {})));
    EXPECT_TRUE(empty.file.instruments.empty());
    EXPECT_FALSE(empty.fromBuffer(fixtures::riff("sfbk", {})));
}

TEST(GIG_DocumentTest, MutatedFilesLoadSafely)
{
    Region a, b, c;
    b.table = 1;
    b.loopStart = 2;
    b.loopLength = 3;
    c.link = false;
    const std::vector<uint8_t> original =
        dls({poolWave(16, 100, 1, 5), poolWave(12, 200)}, {instrument("One", {a, b}), instrument("Two", {b, c, a})});
    // The fixed seed gives the same 2000 files on each run, so a failure can be repeated.
    std::mt19937 random(1918);
    for (int i = 0; i < 2000; ++i) {
        const auto bytes = fixtures::mutate(original, random, 1 + i % 8);
        GIG_Document doc;
        // Refusing a damaged file is a valid result; a file that loads must keep the wave index of
        // each zone in range.
        if (!doc.fromBuffer(bytes))
            continue;
        for (const Instrument& instrument : doc.file.instruments)
            for (const Keybank& k : instrument.keybanks)
                ASSERT_TRUE(k.wave >= 0 && size_t(k.wave) < doc.file.waves.size());
    }
}
