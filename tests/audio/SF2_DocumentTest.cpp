/*
 * Checks the SoundFont reader with files built in memory, so a test knows the records it feeds in.
 * SoundFontBuilder gathers samples and instruments, build writes them out as a RIFF file, and the
 * tests then look at the instruments, keybanks and waves the reader made of it. The frames of a
 * sample encode its number, so a wave can be recognised by its first value. Further tests use cut,
 * foreign and randomly changed bytes. The last one reads an installed SoundFont and counts its
 * looping zones a second time from the reader's raw records.
 */
#include "audio/SF2_Document.h"

#include "tests/audio/InstrumentFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <random>

using fixtures::chunk;
using fixtures::list;

namespace {

// One generator record as it stands in the file. Negative amounts go in as their unsigned 16-bit
// pattern, so -500 is stored as 65036.
struct Gen
{
    uint16_t op;
    uint16_t amount;
};

// Packs a key or velocity range with the lower bound in the low byte: range(64, 127) gives 0x7F40.
// Both bounds must fit in a byte.
constexpr uint16_t range(int lo, int hi)
{
    return static_cast<uint16_t>(lo | (hi << 8));
}

// Builds a SoundFont: instruments of zones of generators, samples of
// distinct 16-bit data (sample i's frames start at value 1000 * (i + 1)).
struct SoundFontBuilder
{
    struct Sample
    {
        std::string name;
        // Frame positions in the data shared by all samples, the loop included. addSample turns
        // its relative loop into these.
        uint32_t start, end, loopStart, loopEnd;
        uint8_t pitch;
    };
    struct Instrument
    {
        std::string name;
        // A zone without generators still takes up a bag record when the file is built.
        std::vector<std::vector<Gen>> zones;
    };

    std::vector<Instrument> instruments;
    std::vector<Sample> samples;
    std::vector<int16_t> data;
    uint8_t major = 2;         // the version in "ifil"
    uint16_t sampleType = 1;   // of every sample header

    // A sample of n frames with its loop given relative to its start.
    int addSample(const std::string& name, int frames, int loopStart, int loopEnd, uint8_t pitch = 60)
    {
        // The sample's number, which generator 53 uses to name it and which the reader keeps as
        // the wave's index.
        const int index = static_cast<int>(samples.size());
        const auto start = static_cast<uint32_t>(data.size());
        for (int i = 0; i < frames; ++i)
            data.push_back(static_cast<int16_t>(1000 * (index + 1) + i));
        // Silence between the samples, so that a second sample after one of 100 frames starts at
        // 146.
        data.insert(data.end(), 46, 0);
        samples.push_back({name, start, start + uint32_t(frames), start + uint32_t(loopStart),
                           start + uint32_t(loopEnd), pitch});
        return index;
    }

    std::vector<uint8_t> build(bool withBags = true) const
    {
        testsupport::Bytes inst, ibag, igen, shdr, smpl;
        // Running counts of the records written so far. A record stores just where its part
        // begins; the next record's start marks the end.
        int bag = 0, gen = 0;
        for (const Instrument& i : instruments) {
            // Written before the zones are counted, so it holds the instrument's first bag.
            // Instruments with 1 and 3 zones get 0 and 1, and the terminal record gets 4. One
            // without zones has the same start as its successor.
            inst.fixed(i.name, 20).le16(uint16_t(bag));
            for (const auto& zone : i.zones) {
                ibag.le16(uint16_t(gen)).le16(0);
                ++bag;
                for (const Gen& g : zone) {
                    igen.le16(g.op).le16(g.amount);
                    ++gen;
                }
            }
        }
        // The terminal records close the last instrument's bags and the last bag's generators,
        // which would otherwise have no end.
        inst.fixed("EOI", 20).le16(uint16_t(bag));
        ibag.le16(uint16_t(gen)).le16(0);
        igen.le16(0).le16(0);
        for (const Sample& s : samples) {
            shdr.fixed(s.name, 20).le32(s.start).le32(s.end).le32(s.loopStart).le32(s.loopEnd).le32(44100);
            shdr.u8(s.pitch).u8(0).le16(0).le16(sampleType);
        }
        // 20 bytes of name and 26 zeros make 46 bytes, the length of the sample records above.
        shdr.fixed("EOS", 20).zeros(26);
        for (int16_t v : data)
            smpl.le16(static_cast<uint16_t>(v));
        std::vector<fixtures::Chunk> pdta{chunk("inst", inst.data())};
        if (withBags)
            pdta.push_back(chunk("ibag", ibag.data()));
        pdta.push_back(chunk("igen", igen.data()));
        // The sample headers come last in the file, so a test that drops the final byte damages
        // the terminal record and no real sample.
        pdta.push_back(chunk("shdr", shdr.data()));
        return fixtures::riff("sfbk", {list("INFO", {chunk("ifil", {major, 0, 1, 0})}),
                                       list("sdta", {chunk("smpl", smpl.data())}), list("pdta", pdta)});
    }
};

// Joins the first two bytes, low byte first. A wave without a whole frame gives -1, which cannot
// be mistaken for a built sample, since those start at 1000 or above.
int16_t firstValue(const AudioWave& wave)
{
    return wave.left.size() < 2 ? int16_t(-1) : static_cast<int16_t>(wave.left[0] | (wave.left[1] << 8));
}

// A function of its own returning void, as ASSERT demands. On failure it returns to the test,
// which goes on.
void load(SF2_Document& doc, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(doc.fromBuffer(bytes));
}

} // namespace

TEST(SF2_DocumentTest, ReadsInstrumentsZonesAndNames)
{
    SoundFontBuilder sf;
    const int left = sf.addSample("Piano C4 L", 100, 10, 90, 62);
    const int right = sf.addSample("Piano C4 R", 100, 10, 90, 62);
    const int str10 = sf.addSample("Str 10", 50, 0, 40);
    const int str9 = sf.addSample("Str 9", 60, 0, 40);
    sf.instruments.push_back({"Str 10", {{{53, uint16_t(str10)}}}});
    // The first zone names no sample, so it is the instrument's global zone and its velocities 64
    // to 127 serve as defaults. The second zone keeps its own upper bound of 100; the third gives
    // no range and takes both bounds. The amounts -500 and 500 for generator 17 are the two ends
    // of the pan, read back as 0.0 and 1.0.
    sf.instruments.push_back({"Grand",
                              {{{44, range(64, 127)}},
                               {{44, range(0, 100)}, {17, uint16_t(-500)}, {58, uint16_t(-1)}, {53, uint16_t(left)}},
                               {{17, 500}, {53, uint16_t(right)}}}});
    sf.instruments.push_back({"Str 9", {{{53, uint16_t(str9)}}}});

    SF2_Document doc;
    load(doc, sf.build());
    const InstrumentFile& file = doc.file;
    ASSERT_EQ(file.instruments.size(), 3u);
    // The expected order compares numbers by value: as plain text, "Str 10" would come before "Str
    // 9". "Grand" is listed under a prefix that its sample names share.
    EXPECT_EQ(file.instruments[0].name, "Piano C: Grand");
    EXPECT_EQ(file.instruments[1].name, "Str 9");
    EXPECT_EQ(file.instruments[2].name, "Str 10");

    // Wave i is sample i, whatever the order of the instruments.
    ASSERT_EQ(file.waves.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(firstValue(file.waves[size_t(i)]), 1000 * (i + 1)) << i;
        EXPECT_EQ(file.waves[size_t(i)].channels, 1);
        EXPECT_EQ(file.waves[size_t(i)].rate, 44100);
    }
    // The wave holds bytes: 100 frames of 16 bits make 200.
    EXPECT_EQ(file.waves[0].left.size(), 200u);

    const auto& grand = file.instruments[0].keybanks;
    ASSERT_EQ(grand.size(), 2u);
    EXPECT_EQ(grand[0].wave, left);
    EXPECT_EQ(grand[0].lowVel, 64);   // the zone's 0 falls back to the global zone
    EXPECT_EQ(grand[0].highVel, 100);
    EXPECT_EQ(grand[0].pan, 0.0);
    EXPECT_EQ(grand[0].rootKey, 62);  // no overriding root key: the recorded pitch
    EXPECT_EQ(grand[0].loopStart, 10);
    EXPECT_EQ(grand[0].loopEnd, 90);
    EXPECT_EQ(grand[0].loopMode, 0);
    EXPECT_EQ(grand[1].wave, right);
    EXPECT_EQ(grand[1].pan, 1.0);
    EXPECT_EQ(grand[1].lowVel, 64);
    EXPECT_EQ(grand[1].highVel, 127);

    ASSERT_EQ(file.instruments[1].keybanks.size(), 1u);
    EXPECT_EQ(file.instruments[1].keybanks[0].wave, str9);
    // The raw record keeps the absolute positions: 100 frames and 46 zeros put the start at 146,
    // and the loop of 10 to 90 at 156 to 236. The keybanks count from the sample's start instead.
    EXPECT_EQ(doc.samples[1].toString(), ">'Piano C4 R' rate=44100 link=0 type=monoSample size=100 pos=146-246 loop=156-236");
    ASSERT_EQ(file.instruments[2].keybanks.size(), 1u);
    EXPECT_EQ(file.instruments[2].keybanks[0].wave, str10);
}

// A SoundFont cut short by one byte (its terminal sample record is damaged)
// still gives the instruments whose records are whole.
TEST(SF2_DocumentTest, FileCutByOneByteKeepsItsWholeInstruments)
{
    SoundFontBuilder sf;
    const int a = sf.addSample("A", 40, 0, 30);
    const int b = sf.addSample("B", 50, 0, 30);
    sf.instruments.push_back({"First", {{{53, uint16_t(a)}}}});
    sf.instruments.push_back({"Second", {{{53, uint16_t(b)}}}});
    std::vector<uint8_t> bytes = sf.build();
    SF2_Document whole;
    load(whole, bytes);
    ASSERT_EQ(whole.file.instruments.size(), 2u);
    // The sizes stored in the file still include the lost byte, so the reader has to hold to the
    // bytes it really has.
    bytes.pop_back();
    SF2_Document cut;
    load(cut, bytes);
    // The first instrument and its sample are whole (the damaged record is
    // the last one the file holds).
    const auto first = std::find_if(cut.file.instruments.begin(), cut.file.instruments.end(),
                                    [](const Instrument& i) { return i.name == "First"; });
    ASSERT_NE(first, cut.file.instruments.end());
    ASSERT_EQ(first->keybanks.size(), 1u);
    const Keybank& k = first->keybanks[0];
    // Checked before the index is used; a bad one would end the test here instead of reading past
    // the waves.
    ASSERT_TRUE(k.wave >= 0 && size_t(k.wave) < cut.file.waves.size());
    EXPECT_EQ(firstValue(cut.file.waves[size_t(k.wave)]), 1000);
    EXPECT_EQ(cut.file.waves[size_t(k.wave)].left.size(), 80u);
}

TEST(SF2_DocumentTest, TerminalRecordOnlyGivesNoInstruments)
{
    SoundFontBuilder sf;
    sf.addSample("Lonely", 10, 0, 5);
    SF2_Document doc;
    load(doc, sf.build());
    // The instrument list holds nothing but its terminal record, which must not turn into an
    // instrument. The unused sample still becomes a wave.
    EXPECT_TRUE(doc.file.instruments.empty());
    EXPECT_EQ(doc.file.waves.size(), 1u);
}

TEST(SF2_DocumentTest, GeneratorTable)
{
    // A zone's generators and the loop expected from them. Generator 3 moves the loop end by
    // single frames, 90 - 10 = 80, and generator 50 by steps of 32768, which gives 32858 although
    // the sample has 100 frames. For generator 54 the amounts 1 and 3 loop, while 0 and 2 do not;
    // if it occurs twice, the first one counts.
    struct Case
    {
        std::vector<Gen> gens;
        int loopEnd;
        int loopMode;
    };
    // The sample loops from 10 to 90 of its own frames.
    const Case cases[] = {
        {{}, 90, 0},
        {{{1, 100}, {12, 1}}, 90, 0},          // the sample's end is not the loop's
        {{{3, uint16_t(-10)}}, 80, 0},
        {{{50, 1}}, 90 + 32768, 0},
        {{{54, 1}}, 90, 1},
        {{{54, 3}}, 90, 1},
        {{{54, 2}}, 90, 0},
        {{{54, 0}}, 90, 0},
        {{{54, 1}, {54, 0}}, 90, 1},
    };
    for (const Case& c : cases) {
        SoundFontBuilder sf;
        // Pushes the tested sample to frame 66, so its loop stands at 76 to 156 in the file. A
        // reader that forgot to subtract the start would fail all rows.
        sf.addSample("Pad", 20, 0, 5);
        const int s = sf.addSample("Pad", 100, 10, 90);
        std::vector<Gen> gens = c.gens;
        gens.push_back({53, uint16_t(s)});
        sf.instruments.push_back({"Pad", {gens}});
        SF2_Document doc;
        load(doc, sf.build());
        ASSERT_EQ(doc.file.instruments.size(), 1u);
        ASSERT_EQ(doc.file.instruments[0].keybanks.size(), 1u);
        const Keybank& k = doc.file.instruments[0].keybanks[0];
        EXPECT_EQ(k.loopEnd, c.loopEnd) << c.gens.size();
        EXPECT_EQ(k.loopMode, c.loopMode) << c.gens.size();
        EXPECT_EQ(k.loopStart, 10);
    }
}

TEST(SF2_DocumentTest, BadIndicesAreSkipped)
{
    {
        SoundFontBuilder sf;
        for (int i = 0; i < 3; ++i)
            sf.addSample("S", 10, 0, 5);
        // The first zone names sample 999 of three and is dropped alone; the second still gives
        // its keybank.
        sf.instruments.push_back({"Bad", {{{53, 999}}, {{53, 2}}}});
        SF2_Document doc;
        load(doc, sf.build());
        ASSERT_EQ(doc.file.instruments.size(), 1u);
        ASSERT_EQ(doc.file.instruments[0].keybanks.size(), 1u);
        EXPECT_EQ(doc.file.instruments[0].keybanks[0].wave, 2);
    }
    {
        // Generators, but no bag records to own them.
        SoundFontBuilder sf;
        sf.addSample("S", 10, 0, 5);
        sf.instruments.push_back({"NoBags", {{{53, 0}, {43, range(1, 2)}}}});
        SF2_Document doc;
        load(doc, sf.build(false));
        ASSERT_EQ(doc.file.instruments.size(), 1u);
        EXPECT_TRUE(doc.file.instruments[0].keybanks.empty());
    }
    {
        // Headers near 2^31 frames: their byte range lies beyond the data.
        SoundFontBuilder sf;
        sf.addSample("Huge", 10, 0, 5);
        // In bytes the sample runs from 0xFFFFFFE0 to 0x100000020. Worked out in 32 bits the end
        // would wrap to 0x20, inside the data, so the reader needs wider numbers here.
        sf.samples[0].start = 0x7FFFFFF0u;
        sf.samples[0].end = 0x80000010u;
        sf.instruments.push_back({"Huge", {{{53, 0}}}});
        SF2_Document doc;
        load(doc, sf.build());
        // The wave stays in the list without data, which keeps the wave and sample numbers equal.
        ASSERT_EQ(doc.file.waves.size(), 1u);
        EXPECT_TRUE(doc.file.waves[0].left.empty());
        ASSERT_EQ(doc.file.instruments[0].keybanks.size(), 1u);
        EXPECT_EQ(doc.file.instruments[0].keybanks[0].wave, 0);
    }
}

TEST(SF2_DocumentTest, EmptyInstrumentsAndZonesKeepOwnership)
{
    // An instrument without bags between two others, and an empty bag,
    // do not shift the zones of the instruments that follow.
    SoundFontBuilder sf;
    sf.addSample("A", 10, 0, 5);
    sf.addSample("B", 10, 0, 5);
    sf.instruments.push_back({"Alpha", {{{53, 0}}}});
    sf.instruments.push_back({"Empty", {}});
    // The first bags are 0 for Alpha and 1 for both Empty and Beta, with 3 as the end. Equal
    // starts leave Empty without zones, and Beta's own first zone is the one without generators.
    sf.instruments.push_back({"Beta", {{}, {{43, range(10, 20)}, {53, 1}}}});
    SF2_Document doc;
    load(doc, sf.build());
    ASSERT_EQ(doc.file.instruments.size(), 3u);
    EXPECT_EQ(doc.file.instruments[0].name, "Alpha");
    EXPECT_EQ(doc.file.instruments[1].name, "Beta");
    EXPECT_EQ(doc.file.instruments[2].name, "Empty");
    EXPECT_TRUE(doc.file.instruments[2].keybanks.empty());
    ASSERT_EQ(doc.file.instruments[1].keybanks.size(), 1u);
    EXPECT_EQ(doc.file.instruments[1].keybanks[0].wave, 1);
    EXPECT_EQ(doc.file.instruments[1].keybanks[0].lowKey, 10);
    EXPECT_EQ(doc.file.instruments[1].keybanks[0].highKey, 20);
}

TEST(SF2_DocumentTest, NotASoundFont)
{
    SF2_Document doc;
    EXPECT_FALSE(doc.fromBuffer(fixtures::riff("WAVE", {})));
    // The form type alone decides: an "sfbk" file without any content is accepted and gives no
    // instruments.
    EXPECT_TRUE(doc.fromBuffer(fixtures::riff("sfbk", {})));
    EXPECT_TRUE(doc.file.instruments.empty());
}

// SoundFont 3 keeps its samples compressed: known by its version or by the
// compression bit of its sample types, it is refused with a reason rather
// than read as noise.
TEST(SF2_DocumentTest, SoundFont3IsRefused)
{
    const struct
    {
        const char* name;
        uint8_t major;
        // 0x11 is the type 1 of the other rows with the compression bit 0x10 added, so this row is
        // refused by its samples while its version still says 2.
        uint16_t sampleType;
        bool read;
    } cases[] = {
        {"SoundFont 2", 2, 1, true},
        {"version 3", 3, 1, false},
        {"compressed samples", 2, 0x11, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundFontBuilder sf;
        const int sample = sf.addSample("Piano", 32, 0, 32);
        sf.instruments.push_back({"Grand", {{{53, uint16_t(sample)}}}});
        sf.major = c.major;
        sf.sampleType = c.sampleType;
        SF2_Document doc;
        EXPECT_EQ(doc.fromBuffer(sf.build()), c.read);
        EXPECT_EQ(doc.file.instruments.size(), c.read ? 1u : 0u);
        EXPECT_EQ(doc.status, c.read ? "" : "This is a SoundFont 3 file (compressed samples); only SoundFont 2 files can be read");
    }
}

TEST(SF2_DocumentTest, MutatedFilesLoadSafely)
{
    SoundFontBuilder sf;
    sf.addSample("Piano C4 L", 30, 2, 20);
    sf.addSample("Piano C4 R", 30, 2, 20);
    sf.instruments.push_back({"Grand", {{{44, range(64, 127)}}, {{17, 500}, {53, 0}}, {{53, 1}, {54, 1}}}});
    sf.instruments.push_back({"Other", {{{4, 3}, {45, 2}, {53, 1}}}});
    const std::vector<uint8_t> original = sf.build();
    // The fixed seed gives the same random numbers on every run, so a failure can be repeated.
    std::mt19937 random(18);
    for (int i = 0; i < 2000; ++i) {
        const auto bytes = fixtures::mutate(original, random, 1 + i % 8);
        SF2_Document doc;
        // Refusing a damaged file is a right answer. One that is accepted must keep the rule
        // checked below, that a keybank's wave is a valid index into the waves.
        if (!doc.fromBuffer(bytes))
            continue;
        for (const Instrument& instrument : doc.file.instruments)
            for (const Keybank& k : instrument.keybanks)
                ASSERT_TRUE(k.wave >= 0 && size_t(k.wave) < doc.file.waves.size());
    }
}

TEST(SF2_DocumentTest, GeneralMidiSoundFont)
{
    const std::string path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    SF2_Document doc;
    ASSERT_TRUE(doc.fromFile(path));
    EXPECT_EQ(doc.file.instruments.size(), 210u);
    EXPECT_EQ(doc.file.waves.size(), 520u);
    size_t looping = 0;
    size_t zones = 0;
    for (const Instrument& instrument : doc.file.instruments)
        for (const Keybank& k : instrument.keybanks) {
            ASSERT_TRUE(k.wave >= 0 && size_t(k.wave) < doc.file.waves.size());
            looping += k.loopMode == 1;
            ++zones;
        }
    // Every zone that names a sample with sampleModes 1 or 3, in its own
    // generators or its instrument's global zone, loops; no other does.
    std::vector<int> modeOfBag(doc.bags.size(), -1);
    // Marks the bags that name a sample. In modeOfBag, -1 stands for a bag without generator 54,
    // as 0 is a real amount.
    std::vector<bool> sampled(doc.bags.size(), false);
    for (const SF2_Gen& g : doc.generators) {
        if (g.op == 54)
            modeOfBag[size_t(g.bag)] = g.amount;
        if (g.op == 53)
            sampled[size_t(g.bag)] = true;
    }
    // A bag without a sample acts as its instrument's global zone, and a looping mode there holds
    // for all of that instrument's sampled bags.
    std::vector<bool> globalLoop(doc.instruments.size(), false);
    for (size_t b = 0; b < doc.bags.size(); ++b)
        if (!sampled[b] && (modeOfBag[b] == 1 || modeOfBag[b] == 3))
            globalLoop[size_t(doc.bags[b].instrument)] = true;
    size_t expected = 0, modes3 = 0;
    for (size_t b = 0; b < doc.bags.size(); ++b) {
        // Bags without a sample give no keybank, and a bag whose instrument number lies beyond the
        // list has no owner to be counted under.
        if (!sampled[b] || size_t(doc.bags[b].instrument) >= doc.instruments.size())
            continue;
        modes3 += modeOfBag[b] == 3;
        // The global zone's loop counts even where a bag has mode 0 itself, just as a lower
        // velocity of 0 gives way to the global one.
        expected += modeOfBag[b] == 1 || modeOfBag[b] == 3 || globalLoop[size_t(doc.bags[b].instrument)];
    }
    // Keeps the comparison from being empty: the file must really contain mode 3, and below, zones
    // that do not loop.
    EXPECT_GT(modes3, 0u);
    EXPECT_EQ(looping, expected);
    EXPECT_GT(zones, looping);
}
