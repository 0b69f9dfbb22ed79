/*
 * Checks that a sampler program in a RIFF "APRG" form becomes one instrument with a keybank for
 * each keygroup that has a zone. The helpers build the file from the inside out: key and zone
 * bodies, a keygroup around them, then the program. fromFile looks for samples by zone name beside
 * the program, so the tests write the audio files first; fromBuffer is given bytes alone and
 * serves for the damaged programs.
 */
#include "audio/AKP_Document.h"

#include "tests/audio/InstrumentFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <random>

using fixtures::chunk;
using fixtures::Chunk;

namespace {

void sub(testsupport::Bytes& out, const char* id, const std::vector<uint8_t>& body)
{
    out.text(id).le32(uint32_t(body.size())).raw(body);
}

// The reader takes the keys from offsets 4 and 5; the zeros around them only hold the layout.
std::vector<uint8_t> kloc(int low, int high)
{
    testsupport::Bytes b;
    b.zeros(4).u8(uint8_t(low)).u8(uint8_t(high)).zeros(10);
    return b.data();
}

// The name fills 32 bytes from offset 2, which puts the velocities at offsets 34 and 35.
std::vector<uint8_t> zone(const std::string& name, int lowVel, int highVel)
{
    testsupport::Bytes b;
    b.zeros(2).fixed(name, 32).u8(uint8_t(lowVel)).u8(uint8_t(highVel)).zeros(12);
    return b.data();
}

// Each keygroup also gets a second zone. The tests expect one keybank per keygroup, with the
// sample and velocities of the first zone, so "SECOND" must leave no trace.
Chunk keygroup(int low, int high, const std::string& name, int lowVel = 0, int highVel = 127)
{
    testsupport::Bytes b;
    sub(b, "kloc", kloc(low, high));
    sub(b, "env ", std::vector<uint8_t>(18, 7));
    sub(b, "zone", zone(name, lowVel, highVel));
    sub(b, "zone", zone("SECOND", 1, 2));
    return chunk("kgrp", b.data());
}

std::vector<uint8_t> program(const std::vector<Chunk>& keygroups)
{
    std::vector<Chunk> chunks{chunk("prg ", std::vector<uint8_t>(6, 1))};
    chunks.insert(chunks.end(), keygroups.begin(), keygroups.end());
    return fixtures::riff("APRG", chunks);
}

} // namespace

TEST(AKP_DocumentTest, KeygroupsReadTheirSamples)
{
    testsupport::TempDir dir;
    // Sampler disks store upper-case names.
    dir.write("BASS C1.WAV", fixtures::wav(10));
    dir.write("BASS C2.WAV", fixtures::wav(20));
    AKP_Document doc;
    ASSERT_TRUE(doc.fromFile(dir.write("Bass.akp", program({keygroup(36, 47, "BASS C1"), keygroup(48, 59, "BASS C2", 5, 100)}))));
    const InstrumentFile& file = doc.file;
    ASSERT_EQ(file.instruments.size(), 1u);
    EXPECT_EQ(file.instruments[0].name, "Bass");
    const auto& k = file.instruments[0].keybanks;
    ASSERT_EQ(k.size(), 2u);
    ASSERT_EQ(file.waves.size(), 2u);
    EXPECT_EQ(k[0].wave, 0);
    EXPECT_EQ(k[1].wave, 1);
    // left holds the bytes of 16-bit samples, so 10 frames count as 20.
    EXPECT_EQ(file.waves[0].left.size(), 20u);
    EXPECT_EQ(file.waves[1].left.size(), 40u);
    EXPECT_EQ(k[0].lowKey, 36);
    EXPECT_EQ(k[0].highKey, 47);
    EXPECT_EQ(k[0].lowVel, 0);
    EXPECT_EQ(k[0].highVel, 127);
    EXPECT_EQ(k[1].lowKey, 48);
    EXPECT_EQ(k[1].highKey, 59);
    EXPECT_EQ(k[1].lowVel, 5);
    EXPECT_EQ(k[1].highVel, 100);
}

TEST(AKP_DocumentTest, NamesAndOddKeygroups)
{
    testsupport::TempDir dir;
    dir.write("KICK.wav", fixtures::wav(10));
    dir.write("SNARE.wav", fixtures::wav(30));

    // A name ends at its first zero byte.
    testsupport::Bytes named;
    sub(named, "kloc", kloc(1, 2));
    std::vector<uint8_t> z = zone("KICK", 0, 127);
    // "KICK" takes offsets 2 to 5 and its zero is at 6, so the X at 7 lies behind the end of the
    // name. Were it read as part of the name, KICK.wav would not be found.
    z[2 + 5] = 'X';
    sub(named, "zone", z);

    // No zone: nothing. kloc after the zone: still its keys.
    testsupport::Bytes zoneless;
    sub(zoneless, "kloc", kloc(3, 4));
    testsupport::Bytes late;
    sub(late, "zone", zone("SNARE", 0, 127));
    sub(late, "kloc", kloc(60, 61));

    AKP_Document doc;
    ASSERT_TRUE(doc.fromFile(dir.write("kit.akp", program({chunk("kgrp", named.data()), chunk("kgrp", zoneless.data()),
                                                          chunk("kgrp", late.data()), keygroup(9, 9, "../KICK"),
                                                          keygroup(8, 8, "MISSING")}))));
    const auto& k = doc.file.instruments.at(0).keybanks;
    // Five keygroups give four keybanks: the one without a zone adds neither a keybank nor a wave,
    // so "SNARE" gets index 1.
    ASSERT_EQ(k.size(), 4u);
    ASSERT_EQ(doc.file.waves.size(), 4u);
    EXPECT_EQ(doc.file.waves[0].left.size(), 20u);
    EXPECT_EQ(k[0].lowKey, 1);
    EXPECT_EQ(k[1].wave, 1);
    EXPECT_EQ(doc.file.waves[1].left.size(), 60u);
    EXPECT_EQ(k[1].lowKey, 60);
    EXPECT_EQ(k[1].highKey, 61);
    // A name holding a separator, and a missing file: keybanks without audio.
    EXPECT_EQ(k[2].wave, 2);
    EXPECT_TRUE(doc.file.waves[2].left.empty());
    EXPECT_EQ(k[3].wave, 3);
    EXPECT_TRUE(doc.file.waves[3].left.empty());

    EXPECT_FALSE(doc.fromBuffer(fixtures::riff("WAVE", {})));
}

TEST(AKP_DocumentTest, MutatedFilesLoadSafely)
{
    testsupport::Bytes shortZone;
    // Three bytes end inside the name field, so the program holds a truncated zone even before it
    // is mutated.
    sub(shortZone, "zone", {0, 0, 'A'});
    const std::vector<uint8_t> original =
        program({keygroup(36, 47, "BASS C1"), chunk("kgrp", shortZone.data()), keygroup(48, 59, "BASS C2")});
    // The fixed seed makes the 2000 variants repeatable. A variant may be declined, but one that
    // loads must have each keybank point at an existing wave.
    std::mt19937 random(144);
    for (int i = 0; i < 2000; ++i) {
        const auto bytes = fixtures::mutate(original, random, 1 + i % 8);
        AKP_Document doc;
        if (!doc.fromBuffer(bytes))
            continue;
        for (const Instrument& instrument : doc.file.instruments)
            for (const Keybank& k : instrument.keybanks)
                ASSERT_TRUE(k.wave >= 0 && size_t(k.wave) < doc.file.waves.size());
    }
}
