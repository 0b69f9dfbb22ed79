/*
 * Checks how AIFF_Document decodes AIFF and AIFF-C bytes into 16-bit left and right samples,
 * markers, a key zone and a status text. Files are built in memory with AiffBuilder, and the
 * helpers below supply the bodies of "MARK" and "INST" chunks. The bytes go through fromBuffer and
 * the tests then look at the document's fields; the header test alone uses files on disk. The
 * marker and instrument helpers belong together, since an instrument names its loop ends by marker
 * id.
 */
#include "audio/AIFF_Document.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

// The rate as a ten-byte big-endian extended float; RatesAsExtendedFloats compares it with
// float80(44100.0).
const std::vector<uint8_t> k44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

// The length byte and the name together must fill an even number of bytes, or the next record
// would start one byte off. "ab" takes 1 + 2 bytes and gets a zero byte, "abc" takes 1 + 3 and
// gets none, and an empty name gets one.
std::vector<uint8_t> marker(int id, uint32_t position, std::string_view name)
{
    Bytes b;
    b.be16(uint16_t(id)).be32(position).u8(uint8_t(name.size())).text(name);
    if (name.size() % 2 == 0) b.u8(0);
    return b.data();
}

std::vector<uint8_t> markChunk(const std::vector<std::vector<uint8_t>>& markers)
{
    Bytes b;
    b.be16(uint16_t(markers.size()));
    for (const auto& m : markers) b.raw(m);
    return b.data();
}

// begin and end are marker ids, not frame positions. The last three fields are the release loop,
// left at zero, so the sustain loop is the only one described.
std::vector<uint8_t> instChunk(int base, int lowNote, int highNote, int lowVel, int highVel, int sustainMode, int begin,
                               int end)
{
    Bytes b;
    b.u8(uint8_t(base)).u8(0).u8(uint8_t(lowNote)).u8(uint8_t(highNote)).u8(uint8_t(lowVel)).u8(uint8_t(highVel));
    b.be16(0).be16(uint16_t(sustainMode)).be16(uint16_t(begin)).be16(uint16_t(end));
    b.be16(0).be16(0).be16(0);
    return b.data();
}

} // namespace

TEST(AIFF_Document, DecodesEveryEncoding)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        int channels;
        std::vector<int> left;
        std::vector<int> right;
    };
    // Expected values are on the 16-bit scale. Floats are multiplied by 32768, so 0x3F000000 (0.5)
    // gives 16384. Depths below 16 bits are left-justified: the 8-bit 0x7F gives 127 * 256 = 32512
    // and the 12-bit 0x7FF0 gives 32752. Deeper samples keep their top two bytes, so 0x7FFFF0
    // gives 0x7FFF. "sowt" stores the low byte first.
    const std::vector<Case> cases = {
        {"fl32", AiffBuilder("AIFC").comm(1, 2, 32, k44100, "fl32").ssnd({0x3F, 0, 0, 0, 0xBF, 0x80, 0, 0}).done(), 1,
         {16384, -32768}, {}},
        {"fl64", AiffBuilder("AIFC").comm(1, 1, 64, k44100, "fl64").ssnd({0xBF, 0xE0, 0, 0, 0, 0, 0, 0}).done(), 1,
         {-16384}, {}},
        {"NONE 16 stereo", AiffBuilder("AIFC").comm(2, 1, 16, k44100, "NONE").ssnd({0x12, 0x34, 0x80, 0x00}).done(),
         2, {0x1234}, {-32768}},
        {"sowt", AiffBuilder("AIFC").comm(1, 2, 16, k44100, "sowt").ssnd({0x34, 0x12, 0xFF, 0xFF}).done(), 1,
         {0x1234, -1}, {}},
        {"8 bit", AiffBuilder().comm(1, 2, 8, k44100).ssnd({0x80, 0x7F}).done(), 1, {-32768, 32512}, {}},
        {"12 bit", AiffBuilder().comm(1, 2, 12, k44100).ssnd({0x7F, 0xF0, 0x80, 0x00}).done(), 1, {32752, -32768}, {}},
        {"20 bit", AiffBuilder().comm(1, 1, 20, k44100).ssnd({0x7F, 0xFF, 0xF0}).done(), 1, {32767}, {}},
        {"24 bit", AiffBuilder().comm(1, 1, 24, k44100).ssnd({0x80, 0x00, 0x00}).done(), 1, {-32768}, {}},
        {"offset", AiffBuilder().comm(1, 1, 16, k44100).ssnd({0x01, 0x02}, 4).done(), 1, {0x0102}, {}},
    };
    for (const Case& c : cases) {
        AIFF_Document doc;
        ASSERT_TRUE(doc.fromBuffer(c.file)) << c.name;
        EXPECT_EQ(doc.audio.rate, 44100) << c.name;
        EXPECT_EQ(doc.audio.channels, c.channels) << c.name;
        EXPECT_EQ(doc.audio.bits, 16) << c.name;
        EXPECT_EQ(samples16(doc.audio.left), c.left) << c.name;
        EXPECT_EQ(samples16(doc.audio.right), c.right) << c.name;
    }
}

TEST(AIFF_Document, RatesAsExtendedFloats)
{
    for (double rate : {44100.0, 8000.0, 96000.0, 22050.0, 1.0}) {
        AIFF_Document doc;
        ASSERT_TRUE(doc.fromBuffer(AiffBuilder().comm(1, 1, 16, float80(rate)).ssnd({0, 1}).done())) << rate;
        EXPECT_EQ(doc.audio.rate, int(rate));
    }
    EXPECT_EQ(float80(44100.0), k44100);
}

TEST(AIFF_Document, InstrumentAndMarkers)
{
    // The names have even, odd and zero lengths, so a misread padding byte would spoil the records
    // after it. Positions are kept as written: 1000 and 5000 stand although "SSND" holds two
    // frames.
    const auto file = AiffBuilder()
                          .comm(1, 10000, 16, k44100)
                          .chunk("MARK", markChunk({marker(1, 1000, "ab"), marker(2, 5000, "abc"),
                                                    marker(3, 200, "START"), marker(4, 7, "")}))
                          .chunk("INST", instChunk(48, 36, 60, 1, 100, 2, 1, 2))
                          .ssnd({0, 1, 0, 2})
                          .done();
    AIFF_Document doc;
    ASSERT_TRUE(doc.fromBuffer(file));
    ASSERT_EQ(doc.markers.size(), 4u);
    EXPECT_EQ(doc.markers[0].name, "ab");
    EXPECT_EQ(doc.markers[1].name, "abc");
    EXPECT_EQ(doc.markers[1].position, 5000u);
    EXPECT_EQ(doc.markers[2].name, "START");
    EXPECT_EQ(doc.markers[3].id, 4);
    EXPECT_EQ(doc.markers[3].position, 7u);
    // The lookup goes by id, not by index: id 2 is the marker at 5000, while index 2 is "START" at
    // 200. An id that no marker has yields null.
    ASSERT_NE(doc.getMarker(2), nullptr);
    EXPECT_EQ(doc.getMarker(2)->position, 5000u);
    EXPECT_EQ(doc.getMarker(9), nullptr);

    EXPECT_EQ(doc.zone.rootKey, 48);
    EXPECT_EQ(doc.zone.lowKey, 36);
    EXPECT_EQ(doc.zone.highKey, 60);
    EXPECT_EQ(doc.zone.lowVel, 1);
    EXPECT_EQ(doc.zone.highVel, 100);
    // Sustain mode 2 becomes loop mode 3. The loop ends come from markers 1 and 2, which the
    // instrument names; the start comes from the marker called "START", which the instrument does
    // not refer to.
    EXPECT_EQ(doc.zone.loopMode, 3);
    EXPECT_EQ(doc.zone.loopStart, 1000);
    EXPECT_EQ(doc.zone.loopEnd, 5000);
    EXPECT_EQ(doc.zone.start, 200);
    EXPECT_EQ(samples16(doc.audio.left), (std::vector<int>{1, 2}));
}

TEST(AIFF_Document, SustainModes)
{
    struct Case { int mode; int loopMode; bool points; };
    // Mode 0 leaves the loop points at 0 although the instrument names both markers. Mode 7 also
    // gives loop mode 0, but its points are still resolved to 3 and 9.
    for (auto [mode, loopMode, points] : {Case{0, 0, false}, Case{1, 1, true}, Case{2, 3, true}, Case{7, 0, true}}) {
        const auto file = AiffBuilder()
                              .comm(1, 10, 16, k44100)
                              .chunk("MARK", markChunk({marker(1, 3, "a"), marker(2, 9, "b")}))
                              .chunk("INST", instChunk(60, 0, 127, 0, 127, mode, 1, 2))
                              .done();
        AIFF_Document doc;
        ASSERT_TRUE(doc.fromBuffer(file));
        EXPECT_EQ(doc.zone.loopMode, loopMode) << mode;
        EXPECT_EQ(doc.zone.loopStart, points ? 3 : 0) << mode;
        EXPECT_EQ(doc.zone.loopEnd, points ? 9 : 0) << mode;
        EXPECT_TRUE(doc.audio.left.empty());  // no "SSND": no audio
    }
}

TEST(AIFF_Document, DefaultsAndSkippedChunks)
{
    AiffBuilder b;
    // The empty chunk checks that a size of zero does not stop the walk to "SSND". Without a
    // "COMM" the rate, channel count and sample width must come from defaults, so the bytes 00 05
    // read as one sample of 5.
    b.chunk("ID3 ", {1, 2, 3}).chunk("APPL", {});
    b.ssnd({0x00, 0x05});
    AIFF_Document doc;
    ASSERT_TRUE(doc.fromBuffer(b.done()));
    EXPECT_EQ(doc.audio.rate, 44100);
    EXPECT_EQ(doc.audio.channels, 1);
    EXPECT_EQ(samples16(doc.audio.left), (std::vector<int>{5}));
    EXPECT_EQ(doc.zone.start, 0);

    AIFF_Document other;
    // Container id and form type must both fit; each buffer has one of them wrong.
    EXPECT_FALSE(other.fromBuffer(std::vector<uint8_t>{'F', 'O', 'R', 'M', 0, 0, 0, 4, '8', 'S', 'V', 'X'}));
    EXPECT_FALSE(other.fromBuffer(std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'A', 'I', 'F', 'F'}));
}

TEST(AIFF_Document, DeclinesWhatItCannotDecode)
{
    std::vector<uint8_t> infinite(10, 0);
    infinite[0] = 0x7F;
    infinite[1] = 0xFF;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
    };
    // Each file carries sound bytes, so the refusal has to come from "COMM". The 40-bit case even
    // has all five bytes of its one sample, and 2^40 is a finite rate but too large for a 32-bit
    // int.
    const std::vector<Case> cases = {
        {"ima4", AiffBuilder("AIFC").comm(1, 1, 16, k44100, "ima4").ssnd({1, 2, 3, 4}).done()},
        {"no channels", AiffBuilder().comm(0, 1, 16, k44100).ssnd({1, 2}).done()},
        {"no bits", AiffBuilder().comm(1, 1, 0, k44100).ssnd({1, 2}).done()},
        {"40 bits", AiffBuilder().comm(1, 1, 40, k44100).ssnd({1, 2, 3, 4, 5}).done()},
        {"rate 0", AiffBuilder().comm(1, 1, 16, float80(0)).ssnd({1, 2}).done()},
        {"rate 0.5", AiffBuilder().comm(1, 1, 16, float80(0.5)).ssnd({1, 2}).done()},
        {"rate 2^40", AiffBuilder().comm(1, 1, 16, float80(1099511627776.0)).ssnd({1, 2}).done()},
        {"rate infinite", AiffBuilder().comm(1, 1, 16, infinite).ssnd({1, 2}).done()},
    };
    for (const Case& c : cases) {
        AIFF_Document doc;
        EXPECT_FALSE(doc.fromBuffer(c.file)) << c.name;
    }
}

// Channels beyond the second are dropped, and the status says so, after
// what a cut file left out.
TEST(AIFF_Document, ChannelsBeyondTheSecondAreSaidToBeLeftOut)
{
    auto be16s = [](int first, int count) {
        Bytes b;
        for (int i = 0; i < count; ++i)
            b.be16(uint16_t(first + i));
        return b.data();
    };
    // Drops bytes from the end but leaves the sizes in the headers alone, so they promise more
    // than the file holds.
    auto cut = [](std::vector<uint8_t> file, size_t bytes) {
        file.resize(file.size() - bytes);
        return file;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<int> left;
        std::vector<int> right;
        std::string status;
    };
    // Samples are interleaved: values 1 to 12 in six channels make the frames 1-6 and 7-12, so
    // left is {1, 7} and right is {2, 8}. In the cut case four frames take 4 * 6 * 2 = 48 bytes,
    // and losing 24 leaves two.
    const std::vector<Case> cases = {
        {"6 channels", AiffBuilder().comm(6, 2, 16, k44100).ssnd(be16s(1, 12)).done(), {1, 7}, {2, 8},
         "4 of 6 channels were left out"},
        {"3 channels of floats",
         AiffBuilder("AIFC").comm(3, 1, 32, k44100, "fl32").ssnd({0x3F, 0, 0, 0, 0xBF, 0x80, 0, 0, 0, 0, 0, 0}).done(),
         {16384}, {-32768}, "1 of 3 channels was left out"},
        {"6 channels, cut", cut(AiffBuilder().comm(6, 4, 16, k44100).ssnd(be16s(1, 24)).done(), 24), {1, 7}, {2, 8},
         "The file ends early: 2 of 4 frames could be read; 4 of 6 channels were left out"},
        {"stereo", AiffBuilder().comm(2, 1, 16, k44100).ssnd(be16s(1, 2)).done(), {1}, {2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIFF_Document doc;
        ASSERT_TRUE(doc.fromBuffer(c.file));
        EXPECT_EQ(doc.audio.channels, 2);
        EXPECT_EQ(samples16(doc.audio.left), c.left);
        EXPECT_EQ(samples16(doc.audio.right), c.right);
        EXPECT_EQ(doc.status, c.status);
    }
}

TEST(AIFF_Document, ShortSoundChunkHoldsNoData)
{
    Bytes ssnd;
    ssnd.be32(100).be32(0).raw({1, 2, 3, 4});  // offset 100 in a 12-byte chunk
    const auto file = AiffBuilder().comm(1, 2, 16, k44100).chunk("SSND", ssnd.data()).done();
    AIFF_Document doc;
    // An offset past the end of the chunk costs the audio, not the document: loading still
    // succeeds.
    ASSERT_TRUE(doc.fromBuffer(file));
    EXPECT_TRUE(doc.audio.left.empty());
}

TEST(AIFF_Document, HeaderTestPassesAiffAndAifc)
{
    testsupport::TempDir dir;
    AIFF_Document doc;
    // No frames and no "SSND" are present, so checkHeader must pass a file without any audio.
    EXPECT_TRUE(doc.checkHeader(dir.write("a.aif", AiffBuilder().comm(1, 0, 16, k44100).done())));
    EXPECT_TRUE(doc.checkHeader(dir.write("c.aifc", AiffBuilder("AIFC").comm(1, 0, 16, k44100, "NONE").done())));
    EXPECT_FALSE(doc.checkHeader(dir.write("w.wav", WavBuilder().fmt(1, 1, 8000, 16).data({0, 0}).done())));
}
