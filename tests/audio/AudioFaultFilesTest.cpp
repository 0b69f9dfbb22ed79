// Damaged and hostile audio files: every reader declines them or keeps the
// bytes that exist, without a division by zero, an allocation sized from an
// unchecked header field, or unbounded recursion. Run under ASan and UBSan.
#include "audio/Sample.h"
#include "audio/WAV_Document.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

using namespace audiotest;
using testsupport::TempDir;

namespace {

// Sample rate 44100 as the ten-byte extended float that "COMM" takes.
const std::vector<uint8_t> k44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

// `depth` lists, each the only content of the one around it.
std::vector<uint8_t> nestedLists(int depth)
{
    // Each list takes 12 bytes for id, size and type. Its size counts its own type and all the
    // lists inside it, so a depth of 3 writes 28, 16 and 4. Working the sizes out up front lets a
    // plain loop build any depth.
    Bytes b;
    for (int i = 0; i < depth; ++i)
        b.text("LIST").le32(uint32_t(4 + 12 * (depth - 1 - i))).text("nest");
    return b.data();
}

// Overwrites in place and never lengthens the file. at() throws past the end, so a wrong offset
// fails the test instead of writing out of bounds.
std::vector<uint8_t> withBytes(std::vector<uint8_t> file, size_t at, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t v : bytes) file.at(at++) = v;
    return file;
}

// size is the length to keep. Without the minimum, resize would pad a shorter file with zeros.
std::vector<uint8_t> cut(std::vector<uint8_t> file, size_t size)
{
    file.resize(std::min(size, file.size()));
    return file;
}

struct FaultCase
{
    std::string name;
    std::vector<uint8_t> file;
    // Zero is not the same as none: such a file loads but yields no sample.
    std::optional<size_t> samples;  // none: declined; else left-channel samples kept
};

// Loads each case through Sample::fromFile from a file named after the case, so the name also sets
// the extension. A declined file is checked no further.
void runCases(const std::vector<FaultCase>& cases)
{
    TempDir dir;
    for (const FaultCase& c : cases) {
        const std::string path = dir.write(c.name, c.file);
        Sample s;
        const bool ok = s.fromFile(path);
        EXPECT_EQ(ok, c.samples.has_value()) << c.name;
        if (ok && c.samples) {
            // left holds bytes, two for each 16-bit sample.
            EXPECT_EQ(s.audio.left.size() / 2, *c.samples) << c.name;
        }
        if (ok) {
            EXPECT_LE(s.audio.channels, 2) << c.name;
            // Mono audio can leave right empty, so equal sizes are required for stereo alone.
            if (s.audio.channels == 2) {
                EXPECT_EQ(s.audio.left.size(), s.audio.right.size()) << c.name;
            }
        }
    }
}

} // namespace

// The expected counts follow from the bytes present, not from the sizes in the headers. The plain
// WAV holds four samples; without its last 3 bytes 5 remain, which is two samples and an odd byte.
// With 65535 channels of 16 bits, four bytes are less than one frame, hence 0. In the AIFF cases
// the form header takes 12 bytes and "COMM" 26, so "SSND" starts at 38, with its size field at 42
// and its offset field at 46.
TEST(AudioFaultFiles, RiffAndAiffFiles)
{
    const auto wav = WavBuilder().fmt(1, 1, 8000, 16).data(le16s({1, 2, 3, 4})).done();
    // The "data" size field sits at offset 40 of a file from WavBuilder.
    std::vector<FaultCase> cases = {
        {"empty.wav", {}, std::nullopt},
        {"one.wav", {'R'}, std::nullopt},
        {"riff.wav", {'R', 'I', 'F', 'F'}, std::nullopt},
        {"form.aif", {'F', 'O', 'R', 'M'}, std::nullopt},
        {"channels0.wav", WavBuilder().fmt(1, 0, 8000, 16, 2).data({1, 2}).done(), std::nullopt},
        {"bits0.wav", WavBuilder().fmt(1, 1, 8000, 0, 0).data({1, 2}).done(), std::nullopt},
        {"bits20align0.wav", WavBuilder().fmt(1, 2, 8000, 20, 0).data({1, 2, 3, 4}).done(), std::nullopt},
        {"bits7.wav", WavBuilder().fmt(1, 1, 8000, 7, 0).data({1, 2}).done(), std::nullopt},
        {"bits40.wav", WavBuilder().fmt(1, 1, 8000, 40).data({1, 2, 3, 4, 5}).done(), std::nullopt},
        {"alaw-bits0.wav", WavBuilder().fmt(6, 1, 8000, 0, 0).data({1, 2}).done(), std::nullopt},
        {"float-bits0.wav", WavBuilder().fmt(3, 1, 8000, 0, 0).data({1, 2}).done(), std::nullopt},
        // A rate the oscillator cannot step with: negative, zero, or past
        // what the signed field holds.
        {"rate-negative.wav", WavBuilder().fmt(1, 1, -44100, 16).data(le16s({1, 2})).done(), std::nullopt},
        {"rate-zero.wav", WavBuilder().fmt(1, 1, 0, 16).data(le16s({1, 2})).done(), std::nullopt},
        {"rate-2g.wav",
         WavBuilder().chunk("fmt ", Bytes().le16(1).le16(1).le32(0x80000000u).le32(0).le16(2).le16(16).data())
             .data(le16s({1, 2})).done(),
         std::nullopt},
        {"channels65535.wav", WavBuilder().fmt(1, 65535, 8000, 16, 2).data({1, 2, 3, 4}).done(), 0},
        {"huge-data-size.wav", withBytes(wav, 40, {0xFF, 0xFF, 0xFF, 0xFF}), 4},
        {"odd-huge-data-size.wav", withBytes(wav, 40, {0xFE, 0xFF, 0xFF, 0x7F}), 4},
        {"cut-data.wav", cut(wav, wav.size() - 3), 2},
        {"loops-ffffffff.wav",
         WavBuilder().fmt(1, 1, 8000, 16).data(le16s({1, 2})).smpl(60, {{0, 1}}, 0xFFFFFFFF).done(), 2},
        {"loops-without-records.wav",
         WavBuilder().fmt(1, 1, 8000, 16).data(le16s({1, 2})).smpl(60, {}, 0xFFFFFFFF).done(), 2},
        {"short-smpl-inst.wav",
         WavBuilder().fmt(1, 1, 8000, 16).data(le16s({1})).chunk("smpl", {1, 2, 3}).chunk("inst", {64}).done(), 1},
        {"short-fmt.wav", WavBuilder().chunk("fmt ", {1, 0}).data({1, 2}).done(), std::nullopt},
        {"aiff-channels0.aif", AiffBuilder().comm(0, 1, 16, k44100).ssnd({1, 2}).done(), std::nullopt},
        {"aiff-bits0.aif", AiffBuilder().comm(1, 1, 0, k44100).ssnd({1, 2}).done(), std::nullopt},
        {"aiff-bits64.aif", AiffBuilder().comm(1, 1, 64, k44100).ssnd(std::vector<uint8_t>(8, 1)).done(), std::nullopt},
        {"aiff-rate-nan.aif", AiffBuilder().comm(1, 1, 16, {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}).ssnd({1, 2}).done(),
         std::nullopt},
        {"aiff-rate-negative.aif", AiffBuilder().comm(1, 1, 16, {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}).done(),
         std::nullopt},
        {"aiff-short-comm.aif", AiffBuilder().chunk("COMM", {0, 1}).ssnd({1, 2}).done(), std::nullopt},
        {"aiff-ssnd-offset.aif", withBytes(AiffBuilder().comm(1, 1, 16, k44100).ssnd({1, 2}).done(), 46, {0xFF, 0xFF, 0xFF, 0xFF}), 0},
        {"aiff-ssnd-huge.aif", withBytes(AiffBuilder().comm(1, 1, 16, k44100).ssnd({1, 2, 3, 4}).done(), 42, {0xFF, 0xFF, 0xFF, 0xFF}), 2},
        {"aiff-mark-count.aif",
         AiffBuilder().comm(1, 1, 16, k44100).chunk("MARK", {0xFF, 0xFF, 0, 1, 0, 0, 0, 5, 1, 'a'}).ssnd({1, 2}).done(), 1},
        {"aiff-inst-short.aif", AiffBuilder().comm(1, 1, 16, k44100).chunk("INST", {1, 2}).ssnd({1, 2}).done(), 1},
    };

    // 100,000 nested lists after the audio: the audio stays.
    WavBuilder deep;
    deep.fmt(1, 1, 8000, 16).data(le16s({5, 6}));
    // A parser that recursed once per list without a limit could exhaust its stack at this depth.
    deep.raw().raw(nestedLists(100000));
    cases.push_back({"nested-after.wav", deep.done(), 2});
    // The same before "data": nothing is read past them.
    WavBuilder deepFirst;
    deepFirst.fmt(1, 1, 8000, 16);
    deepFirst.raw().raw(nestedLists(100000));
    deepFirst.data(le16s({5, 6}));
    // The reader never reaches "data", so the file is declined rather than loaded with 0 samples.
    cases.push_back({"nested-before.wav", deepFirst.done(), std::nullopt});
    // Lists as deep as allowed are read.
    WavBuilder allowed;
    allowed.fmt(1, 1, 8000, 16).data(le16s({5, 6}));
    allowed.raw().raw(nestedLists(RIFF_Chunk::kMaxDepth));
    cases.push_back({"nested-allowed.wav", allowed.done(), 2});
    runCases(cases);

    // Loading alone does not show that the deepest list was kept, so the levels are counted. Each
    // getChunk goes one list down and gives null below the innermost, which is empty; a limit off
    // by one would change the count.
    WAV_Document doc;
    ASSERT_TRUE(doc.fromBuffer(allowed.done()));
    const RIFF_Chunk* c = doc.root.getChunk("nest");
    int depth = 0;
    for (; c; c = c->getChunk("nest")) ++depth;
    EXPECT_EQ(depth, RIFF_Chunk::kMaxDepth);
}

// Damages real encoder output, so the flac and oggenc tools must be installed: the test stops at
// once if either fails to run.
TEST(AudioFaultFiles, DamagedCompressedFiles)
{
    TempDir dir;
    Bytes sine;
    for (int i = 0; i < 20000; ++i) {
        // Peaks at 12000, well within 16 bits. The step through int16_t keeps the bit pattern of
        // negative values; converting a negative double straight to an unsigned type is undefined.
        const auto v = uint16_t(int16_t(12000 * std::sin(i * 0.05)));
        sine.le16(v).le16(v);
    }
    const std::string wav = dir.write("src.wav", WavBuilder().fmt(1, 2, 44100, 16).data(sine.data()).done());
    ASSERT_EQ(runTool({"flac", "--silent", "-f", "-o", dir.file("src.flac"), wav}), 0);
    ASSERT_EQ(runTool({"oggenc", "-Q", "-o", dir.file("src.ogg"), wav}), 0);
    const auto flac = testsupport::readFile(dir.file("src.flac"));
    const auto ogg = testsupport::readFile(dir.file("src.ogg"));
    // cut() and scrambled() change nothing past the end of a file, so a very small one would pass
    // through undamaged.
    ASSERT_GT(flac.size(), 1000u);
    ASSERT_GT(ogg.size(), 1000u);

    auto scrambled = [](std::vector<uint8_t> file, size_t from) {
        // Changes every seventh byte from `from` on and leaves the headers before it intact. v *
        // 31 + 17 differs from v by 30 * v + 17, which is odd and so never a multiple of 256: each
        // byte touched does change, as 0 becomes 17.
        for (size_t i = from; i < file.size(); i += 7) file[i] = uint8_t(file[i] * 31 + 17);
        return file;
    };
    // With mayLoad set, both outcomes pass; without it the file must be declined. Whatever loads
    // must have two channels of equal length and no more than the 20000 frames of the source.
    auto expectNoCrash = [&](const std::string& name, const std::vector<uint8_t>& bytes, bool mayLoad) {
        Sample s;
        const bool ok = s.fromFile(dir.write(name, bytes));
        if (!mayLoad) {
            EXPECT_FALSE(ok) << name;
        }
        if (ok) {
            EXPECT_LE(s.audio.channels, 2) << name;
            EXPECT_EQ(s.audio.left.size(), s.audio.right.size()) << name;
            EXPECT_LE(s.audio.left.size() / 2, 20000u) << name;
        }
    };
    // The undamaged file must load, or a decoder that refused everything would pass the FLAC cases
    // below.
    ASSERT_TRUE(Sample().fromFile(dir.file("src.flac")));
    expectNoCrash("half.flac", cut(flac, flac.size() / 2), true);
    // 42 bytes are the "fLaC" marker (4), a block header (4) and the stream info (34): the format
    // is known, but no audio frame follows.
    expectNoCrash("header.flac", cut(flac, 42), true);
    expectNoCrash("scrambled.flac", scrambled(flac, 100), true);
    expectNoCrash("magic.flac", {'f', 'L', 'a', 'C', 0, 0, 0, 0}, false);
    expectNoCrash("garbage.flac", withBytes(std::vector<uint8_t>(5000, 0xFF), 0, {'f', 'L', 'a', 'C'}), false);
    expectNoCrash("half.ogg", cut(ogg, ogg.size() / 2), true);
    // 200 bytes end within the Vorbis headers, and no audio can be decoded without all of them.
    expectNoCrash("header.ogg", cut(ogg, 200), false);
    expectNoCrash("scrambled.ogg", scrambled(ogg, 4000), true);
    expectNoCrash("garbage.ogg", withBytes(std::vector<uint8_t>(5000, 0x00), 0, {'O', 'g', 'g', 'S'}), false);
    expectNoCrash("garbage.mp3", std::vector<uint8_t>(5000, 0x55), true);
    // Intact FLAC data under an MP3 name, so content and extension disagree; either outcome is
    // accepted.
    expectNoCrash("flac-named.mp3", flac, true);
}
