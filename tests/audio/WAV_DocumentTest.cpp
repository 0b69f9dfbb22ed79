/*
 * Checks how a RIFF/WAVE file becomes 16-bit audio and a key zone, and how both are written back.
 * The reading tests build bytes with WavBuilder, pass them to fromBuffer or fromFile, and look at
 * the audio, the zone, the chunk tree and the status of the WAV_Document. Audio is held as
 * separate byte arrays for left and right, which samples16 turns into numbers. The writing tests
 * go the other way and check what toFile put on disk. Data chunks of over 8 MiB are decoded from
 * the file, so their audio is compared with an in-memory reading.
 */
#include "audio/WAV_Document.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace audiotest;
using testsupport::TempDir;

namespace {

uint32_t le32At(const std::vector<unsigned char>& b, size_t at)
{
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}

std::string idAt(const std::vector<unsigned char>& b, size_t at)
{
    return std::string(b.begin() + long(at), b.begin() + long(at + 4));
}

// The file with its RIFF size field replaced.
std::vector<uint8_t> withRiffSize(std::vector<uint8_t> file, uint32_t size)
{
    for (size_t i = 0; i < 4; ++i)
        file.at(4 + i) = uint8_t(size >> (8 * i));
    return file;
}

// A "data" chunk as a writer into a pipe leaves it: the size field as it
// was written first, then the samples to the end of the file, without a
// pad byte.
std::vector<uint8_t> streamedData(WavBuilder& w, uint32_t size, const std::vector<uint8_t>& samples)
{
    w.raw().text("data").le32(size).raw(samples);
    return w.done();
}

} // namespace

TEST(WAV_Document, ReadsEveryEncoding)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        int channels;
        std::vector<int> left;
        std::vector<int> right;
    };
    // Whatever the encoding, samples come out as 16 bits. 8-bit PCM is unsigned, so 0x00 is (0 -
    // 128) * 256 = -32768 and 0xFF is 127 * 256 = 32512. Wider PCM keeps its top two bytes: FF FF
    // 7F becomes 0x7FFF = 32767. Floats are scaled by 32768, so 0.5 gives 16384, and 1.0 is
    // clamped to 32767. In the last row a frame of 6 bytes for two channels means 3-byte samples,
    // although the format says 20 bits.
    const std::vector<Case> cases = {
        {"pcm8", WavBuilder().fmt(1, 1, 8000, 8).data({0x00, 0xFF, 0x80}).done(), 1, {-32768, 32512, 0}, {}},
        {"pcm16 stereo", WavBuilder().fmt(1, 2, 44100, 16).data(le16s({1, -2, 300, -400})).done(), 2, {1, 300}, {-2, -400}},
        {"pcm24", WavBuilder().fmt(1, 1, 48000, 24).data({0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}).done(), 1, {32767, -32768}, {}},
        {"pcm32", WavBuilder().fmt(1, 1, 48000, 32).data(le16s({0, 0x4000, 0, int16_t(0xC000)})).done(), 1, {16384, -16384}, {}},
        {"float32", WavBuilder().fmt(3, 1, 44100, 32).data({0, 0, 0, 0x3F, 0, 0, 0x80, 0xBF}).done(), 1, {16384, -32768}, {}},
        {"float64", WavBuilder().fmt(3, 1, 44100, 64).data({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}).done(), 1, {32767}, {}},
        {"alaw", WavBuilder().fmt(6, 1, 8000, 8).data({0xD5, 0x55, 0xAA}).done(), 1, {8, -8, 32256}, {}},
        {"ulaw", WavBuilder().fmt(7, 1, 8000, 8).data({0x00, 0x80}).done(), 1, {-32124, 32124}, {}},
        {"extensible pcm", WavBuilder().fmtExtensible(1, 2, 44100, 16).data(le16s({5, 6})).done(), 2, {5}, {6}},
        {"extensible float", WavBuilder().fmtExtensible(3, 1, 44100, 32).data({0, 0, 0, 0x3F}).done(), 1, {16384}, {}},
        {"20 bits in 3 bytes", WavBuilder().fmt(1, 2, 44100, 20, 6).data({0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}).done(), 2, {32767}, {-32768}},
    };
    for (const Case& c : cases) {
        WAV_Document doc;
        ASSERT_TRUE(doc.fromBuffer(c.file)) << c.name << ": " << doc.status;
        EXPECT_EQ(doc.audio.channels, c.channels) << c.name;
        EXPECT_EQ(doc.audio.bits, 16) << c.name;
        EXPECT_EQ(samples16(doc.audio.left), c.left) << c.name;
        EXPECT_EQ(samples16(doc.audio.right), c.right) << c.name;
    }
    WAV_Document doc;
    ASSERT_TRUE(doc.fromBuffer(WavBuilder().fmt(1, 1, 22050, 16).data(le16s({7})).done()));
    EXPECT_EQ(doc.audio.rate, 22050);
}

TEST(WAV_Document, RefusesWithItsMessages)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        const char* message;
    };
    // Each row breaks one thing and expects the message for it. 16 bits are fine for PCM but not
    // for float, so the depth is judged together with the format. The extensible row shows that
    // the format inside the extension is the one that counts.
    const std::vector<Case> cases = {
        {"adpcm", WavBuilder().fmt(2, 1, 8000, 4, 1).data({1, 2}).done(), "unsupported WAV format"},
        {"float16", WavBuilder().fmt(3, 1, 8000, 16).data({1, 2}).done(), "invalid float bits"},
        {"no fmt", WavBuilder().data({1, 2}).done(), "No fmt chunk!"},
        {"no data", WavBuilder().fmt(1, 1, 8000, 16).done(), "No data chunk!"},
        {"negative rate", WavBuilder().fmt(1, 1, -44100, 16).data({1, 2}).done(), "invalid sample rate"},
        {"no channels", WavBuilder().fmt(1, 0, 8000, 16, 2).data({1, 2}).done(), "This WAV has no audio channels"},
        {"extensible adpcm", WavBuilder().fmtExtensible(2, 1, 8000, 16).data({1, 2}).done(), "unsupported WAV format"},
    };
    for (const Case& c : cases) {
        WAV_Document doc;
        EXPECT_FALSE(doc.fromBuffer(c.file)) << c.name;
        EXPECT_EQ(doc.status, c.message) << c.name;
    }
    WAV_Document doc;
    auto rifx = WavBuilder().fmt(1, 1, 8000, 16).data({1, 2}).done();
    // RIFX is the big-endian form of RIFF and is not read.
    rifx[3] = 'X';
    EXPECT_FALSE(doc.fromBuffer(rifx));
    auto avi = WavBuilder().fmt(1, 1, 8000, 16).data({1, 2}).done();
    // Offset 8 holds the form type, after the RIFF id and the size: a RIFF file of another kind is
    // refused as well.
    std::memcpy(avi.data() + 8, "AVI ", 4);
    EXPECT_FALSE(doc.fromBuffer(avi));
    EXPECT_EQ(doc.status, "");
}

TEST(WAV_Document, ChunkIdWithZeroByteEndsTheRead)
{
    WavBuilder w;
    w.fmt(1, 1, 8000, 16).data(le16s({1, 2}));
    w.raw().text("ab").u8(0).text("c").le32(4).le32(0);  // not a chunk id
    w.chunk("smpl", std::vector<uint8_t>(36, 0));          // never reached
    WAV_Document doc;
    const auto file = w.done();
    ASSERT_TRUE(doc.fromBuffer(file)) << doc.status;
    ASSERT_EQ(doc.root.children.size(), 2u);
    EXPECT_EQ(doc.root.id, "WAVE");
    EXPECT_EQ(doc.root.children[0]->id, "fmt ");
    EXPECT_EQ(doc.root.children[1]->id, "data");
    EXPECT_EQ(doc.root.getChunk("smpl"), nullptr);
    EXPECT_EQ(samples16(doc.audio.left), (std::vector<int>{1, 2}));

    // Before "data" the same stop leaves the file without audio.
    WavBuilder early;
    early.fmt(1, 1, 8000, 16);
    early.raw().u8(0).text("abc").le32(2);
    early.data({1, 2});
    const auto file2 = early.done();
    // The document is used a second time. The message shows that the "data" chunk of the first
    // file no longer counts.
    EXPECT_FALSE(doc.fromBuffer(file2));
    EXPECT_EQ(doc.status, "No data chunk!");
}

TEST(WAV_Document, OddChunkKeepsItsPadByteAndListsTakeTheirType)
{
    WavBuilder w;
    w.fmt(1, 1, 8000, 16);
    w.chunk("odd ", {0x41, 0x42, 0x43});
    Bytes info;
    // INAM declares five bytes, the name and its closing zero, so a sixth byte pads it to an even
    // length.
    info.text("INFO").text("INAM").le32(5).text("Name").u8(0).u8(0);
    w.chunk("LIST", info.data());
    w.data(le16s({9}));
    const auto file = w.done();
    WAV_Document doc;
    ASSERT_TRUE(doc.fromBuffer(file)) << doc.status;
    const RIFF_Chunk* odd = doc.root.getChunk("odd ");
    ASSERT_NE(odd, nullptr);
    // The chunk declares three bytes; size and data include the pad, body gives the declared
    // three, and text leaves out the zero.
    EXPECT_EQ(odd->size, 4u);
    ASSERT_EQ(odd->data.size(), 4u);
    EXPECT_EQ(odd->data[3], 0);
    EXPECT_EQ(odd->text(), "ABC");
    EXPECT_EQ(odd->body().size(), 3u);
    // A LIST chunk is filed under its type, here INFO, and not under LIST. Its content becomes
    // child chunks instead of data, and getChunk with two ids looks for a child in that list.
    const RIFF_Chunk* list = doc.root.getChunk("INFO");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->data.empty());
    ASSERT_NE(doc.root.getList("INFO"), nullptr);
    EXPECT_EQ(doc.root.getList("INFO")->size(), 1u);
    const RIFF_Chunk* name = doc.root.getChunk("INFO", "INAM");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->parent, list);
    EXPECT_EQ(name->text(), "Name");
    EXPECT_EQ(doc.root.getChunk("INFO", "ICMT"), nullptr);
    EXPECT_EQ(doc.root.getChunk("LIST"), nullptr);
    EXPECT_EQ(samples16(doc.audio.left), (std::vector<int>{9}));
}

TEST(WAV_Document, ChunkRunningPastTheEndKeepsTheBytesThatExist)
{
    auto file = WavBuilder().fmt(1, 1, 8000, 16).data(le16s({1, 2, 3})).done();
    file.resize(file.size() - 2);  // the declared six bytes lose their last two
    WAV_Document doc;
    // A chunk that is too short is not an error: four bytes remain, which make two whole 16-bit
    // samples.
    ASSERT_TRUE(doc.fromBuffer(file)) << doc.status;
    EXPECT_EQ(samples16(doc.audio.left), (std::vector<int>{1, 2}));
}

// A writer that cannot seek back (a recorder or an encoder writing into a
// pipe) leaves the sizes it would fill in at the end as placeholders:
// 0xFFFFFFFF, 0x80000000 or 0x7FFFF000 where the file holds less, or 0 with
// the audio after it. Such a "data" chunk holds the rest of the file, which
// reads whole and without a warning. A "data" chunk of size 0 followed by a
// chunk is empty, and a size larger than the file that is no placeholder
// still says the file ends early.
TEST(WAV_Document, PlaceholderSizesOfAStreamedFileReadToItsEnd)
{
    const std::vector<uint8_t> mono16 = le16s({1, -2, 3, -4, 5});
    const std::vector<uint8_t> stereo16 = le16s({1, -1, 2, -2, 3, -3});
    // Three 24-bit samples, nine bytes: an odd length that a streamed file leaves without a pad
    // byte. Their top two bytes are 0x0001, 0x7FFF and 0x8000, hence 1, 32767 and -32768.
    const std::vector<uint8_t> mono24 = {0x00, 0x01, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    const std::vector<uint8_t> stereo24 = {0x00, 0x01, 0x00, 0x00, 0xFE, 0xFF, 0x00, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    Bytes info;
    info.text("INFO").text("INAM").le32(4).text("Take");
    auto w = [] { return WavBuilder(); };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        int channels;
        std::vector<int> left;
        std::vector<int> right;
        const char* chunk;  // that the tree holds besides "fmt " and "data", or null
        std::string status;
    };
    // A size of 0 is decided by what follows it. LIST or smpl makes a chunk, so the data is empty;
    // the row that starts from silence has zero bytes there, which cannot be a chunk id, so they
    // are audio. For an ordinary size the status counts frames as declared bytes over frame size:
    // 4000 / 2 = 2,000, of which 5 are there. 0x80000002 shows that placeholders are matched
    // exactly and not as a range.
    const std::vector<Case> cases = {
        {"mono 16", withRiffSize(streamedData(w().fmt(1, 1, 8000, 16), 0xFFFFFFFF, mono16), 0xFFFFFFFF), 1,
         {1, -2, 3, -4, 5}, {}, nullptr, ""},
        {"stereo 16", withRiffSize(streamedData(w().fmt(1, 2, 44100, 16), 0xFFFFFFFF, stereo16), 0xFFFFFFFF), 2,
         {1, 2, 3}, {-1, -2, -3}, nullptr, ""},
        {"mono 24, odd length", withRiffSize(streamedData(w().fmt(1, 1, 48000, 24), 0xFFFFFFFF, mono24), 0xFFFFFFFF),
         1, {1, 32767, -32768}, {}, nullptr, ""},
        {"stereo 24 after LIST and smpl",
         withRiffSize(streamedData(w().fmt(1, 2, 48000, 24).chunk("LIST", info.data()).smpl(61, {}), 0xFFFFFFFF,
                                   stereo24),
                      0xFFFFFFFF),
         2, {1, 32767}, {-2, -32768}, "INFO", ""},
        {"data size alone", streamedData(w().fmt(1, 1, 8000, 16), 0xFFFFFFFF, mono16), 1, {1, -2, 3, -4, 5}, {},
         nullptr, ""},
        {"RIFF size alone", withRiffSize(w().fmt(1, 1, 8000, 16).data(mono16).smpl(61, {}).done(), 0xFFFFFFFF), 1,
         {1, -2, 3, -4, 5}, {}, "smpl", ""},
        {"data size 0, mono 16", withRiffSize(streamedData(w().fmt(1, 1, 8000, 16), 0, mono16), 0), 1,
         {1, -2, 3, -4, 5}, {}, nullptr, ""},
        {"data size 0, stereo 16 from silence", streamedData(w().fmt(1, 2, 44100, 16), 0, le16s({0, 0, 7, -7})), 2,
         {0, 7}, {0, -7}, nullptr, ""},
        {"data size 0 followed by LIST", w().fmt(1, 1, 8000, 16).data({}).chunk("LIST", info.data()).done(), 1, {},
         {}, "INFO", ""},
        {"data size 0 followed by smpl", w().fmt(1, 1, 8000, 16).data({}).smpl(61, {}).done(), 1, {}, {}, "smpl", ""},
        // Two other writers' placeholders, each with the RIFF size it leaves
        // (the "data" size and the 36 bytes before the audio).
        {"data size 0x80000000", withRiffSize(streamedData(w().fmt(1, 1, 8000, 16), 0x80000000, mono16), 0x80000024),
         1, {1, -2, 3, -4, 5}, {}, nullptr, ""},
        {"data size 0x7FFFF000", withRiffSize(streamedData(w().fmt(1, 2, 44100, 16), 0x7FFFF000, stereo16), 0x7FFFF024),
         2, {1, 2, 3}, {-1, -2, -3}, nullptr, ""},
        {"data size 0x7FFFF000 after LIST, odd length",
         streamedData(w().fmt(1, 1, 48000, 24).chunk("LIST", info.data()), 0x7FFFF000, mono24), 1, {1, 32767, -32768},
         {}, "INFO", ""},
        {"size beyond the file", streamedData(w().fmt(1, 1, 8000, 16), 0xFFFFFFF0, mono16), 1, {1, -2, 3, -4, 5}, {},
         nullptr, "The file ends early: 5 of 2,147,483,640 frames could be read"},
        {"plain size beyond the file", streamedData(w().fmt(1, 1, 8000, 16), 4000, mono16), 1, {1, -2, 3, -4, 5}, {},
         nullptr, "The file ends early: 5 of 2,000 frames could be read"},
        {"size one above a placeholder", streamedData(w().fmt(1, 1, 8000, 16), 0x80000002, mono16), 1,
         {1, -2, 3, -4, 5}, {}, nullptr, "The file ends early: 5 of 1,073,741,825 frames could be read"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WAV_Document doc;
        ASSERT_TRUE(doc.fromFile(dir.write("streamed.wav", c.file))) << doc.status;
        EXPECT_EQ(doc.audio.channels, c.channels);
        EXPECT_EQ(samples16(doc.audio.left), c.left);
        EXPECT_EQ(samples16(doc.audio.right), c.right);
        EXPECT_EQ(doc.status, c.status);
        EXPECT_EQ(doc.endsEarly(), !c.status.empty());
        if (c.chunk) {
            EXPECT_NE(doc.root.getChunk(c.chunk), nullptr);
        }
        // Asks the tree and not c.chunk, because the row with both LIST and smpl names just INFO.
        // Where there is no smpl, the root key must stay at Keybank's default.
        EXPECT_EQ(doc.zone.rootKey, doc.root.getChunk("smpl") ? 61 : Keybank{}.rootKey);
    }

    // A long one is decoded from the file a block at a time: all of it.
    std::vector<uint8_t> samples((size_t(8) << 20) + 12344);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7 + i / 256);
    const std::string path = dir.write(
        "long.wav", withRiffSize(streamedData(w().fmt(1, 2, 44100, 16), 0xFFFFFFFF, samples), 0xFFFFFFFF));
    WAV_Document whole, streamed;
    ASSERT_TRUE(whole.fromBuffer(w().fmt(1, 2, 44100, 16).data(samples).done())) << whole.status;
    ASSERT_TRUE(streamed.fromFile(path)) << streamed.status;
    const RIFF_Chunk* data = streamed.root.getChunk("data");
    ASSERT_NE(data, nullptr);
    // fileAt is not negative when the samples were decoded from disk. This proves that the long
    // path ran; without it the comparison below could pass on two in-memory readings.
    EXPECT_GE(data->fileAt, 0) << "decoded from the file";
    EXPECT_EQ(streamed.status, "");
    EXPECT_EQ(streamed.audio.left.size(), samples.size() / 2);
    EXPECT_TRUE(streamed.audio.left == whole.audio.left);
    EXPECT_TRUE(streamed.audio.right == whole.audio.right);
}

// Channels beyond the second are dropped, and the status says so, after
// what a cut file left out; a long file decoded from the file says the same.
TEST(WAV_Document, ChannelsBeyondTheSecondAreSaidToBeLeftOut)
{
    // Two frames of six channels: the first pair of each, 1, 2 and 7, 8, is what remains.
    const std::vector<uint8_t> six16 = le16s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    auto w = [] { return WavBuilder(); };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<int> left;
        std::vector<int> right;
        std::string status;
    };
    // The cut row declares 48 bytes, 48 / 12 = 4 frames, and holds 24, so 2 can be read; both
    // remarks are then joined with a semicolon, the early end first. One dropped channel takes
    // "was", several take "were".
    const std::vector<Case> cases = {
        {"6 channels", w().fmt(1, 6, 44100, 16).data(six16).done(), {1, 7}, {2, 8}, "4 of 6 channels were left out"},
        {"3 channels of 24 bits",
         w().fmt(1, 3, 48000, 24).data({0x00, 0x01, 0x00, 0x00, 0xFE, 0xFF, 0x00, 0x7F, 0x00}).done(), {1}, {-2},
         "1 of 3 channels was left out"},
        {"4 channels of floats", w().fmt(3, 4, 44100, 32).data({0, 0, 0, 0x3F, 0, 0, 0x80, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0}).done(),
         {16384}, {-32768}, "2 of 4 channels were left out"},
        {"6 channels, extensible", w().fmtExtensible(1, 6, 44100, 16).data(six16).done(), {1, 7}, {2, 8},
         "4 of 6 channels were left out"},
        {"6 channels, cut", streamedData(w().fmt(1, 6, 44100, 16), 48, six16), {1, 7}, {2, 8},
         "The file ends early: 2 of 4 frames could be read; 4 of 6 channels were left out"},
        {"6 channels, streamed", streamedData(w().fmt(1, 6, 44100, 16), 0xFFFFFFFF, six16), {1, 7}, {2, 8},
         "4 of 6 channels were left out"},
        {"stereo", w().fmt(1, 2, 44100, 16).data(le16s({1, 2})).done(), {1}, {2}, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WAV_Document doc;
        ASSERT_TRUE(doc.fromFile(dir.write("channels.wav", c.file))) << doc.status;
        EXPECT_EQ(doc.audio.channels, 2);
        EXPECT_EQ(samples16(doc.audio.left), c.left);
        EXPECT_EQ(samples16(doc.audio.right), c.right);
        EXPECT_EQ(doc.status, c.status);
    }

    // A long one is decoded from the file a block at a time.
    const size_t frames = (size_t(8) << 20) / 12 + 1000;
    std::vector<uint8_t> samples(12 * frames);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 13 + i / 512);
    const std::vector<uint8_t> file = w().fmt(1, 6, 44100, 16).data(samples).done();
    WAV_Document inMemory, fromFile;
    ASSERT_TRUE(inMemory.fromBuffer(file)) << inMemory.status;
    ASSERT_TRUE(fromFile.fromFile(dir.write("long.wav", file))) << fromFile.status;
    const RIFF_Chunk* data = fromFile.root.getChunk("data");
    ASSERT_NE(data, nullptr);
    EXPECT_GE(data->fileAt, 0) << "decoded from the file";
    EXPECT_EQ(fromFile.status, "4 of 6 channels were left out");
    EXPECT_EQ(inMemory.status, fromFile.status);
    EXPECT_EQ(fromFile.audio.left.size(), 2 * frames);
    EXPECT_TRUE(fromFile.audio.left == inMemory.audio.left);
    EXPECT_TRUE(fromFile.audio.right == inMemory.audio.right);
}

TEST(WAV_Document, SamplerChunks)
{
    const auto file = WavBuilder()
                          .fmt(1, 1, 44100, 16)
                          .data(le16s({1, 2}))
                          .smpl(50, {{100, 199}, {5, 6}})
                          .inst(62, -25, 10, 90, 5, 100)
                          .done();
    WAV_Document doc;
    ASSERT_TRUE(doc.fromBuffer(file)) << doc.status;
    EXPECT_EQ(doc.manufacturer, 1u);
    EXPECT_EQ(doc.product, 2u);
    EXPECT_EQ(doc.samplePeriod, 3u);
    EXPECT_EQ(doc.pitchFraction, 4u);
    EXPECT_EQ(doc.smpteFormat, 5u);
    EXPECT_EQ(doc.smpteOffset, 6u);
    EXPECT_EQ(doc.samplerData, 7u);
    // The file has a second loop, {5, 6}, but the zone takes the first. The end in the file is the
    // last frame of the loop, 199, while loopEnd is one past it, 200.
    EXPECT_EQ(doc.zone.loopMode, 1);
    EXPECT_EQ(doc.zone.loopStart, 100);
    EXPECT_EQ(doc.zone.loopEnd, 200);
    EXPECT_EQ(doc.zone.rootKey, 62);  // "inst" wins over "smpl"
    EXPECT_DOUBLE_EQ(doc.zone.fineTune, -0.25);
    EXPECT_EQ(doc.zone.lowKey, 10);
    EXPECT_EQ(doc.zone.highKey, 90);
    EXPECT_EQ(doc.zone.lowVel, 5);
    EXPECT_EQ(doc.zone.highVel, 100);

    // Without "inst" the root key comes from "smpl", and the key range stays at its default. An
    // empty loop list gives loopMode 0.
    WAV_Document smplOnly;
    ASSERT_TRUE(smplOnly.fromBuffer(WavBuilder().fmt(1, 1, 44100, 16).data(le16s({1})).smpl(48, {}).done()));
    EXPECT_EQ(smplOnly.zone.rootKey, 48);
    EXPECT_EQ(smplOnly.zone.loopMode, 0);
    EXPECT_EQ(smplOnly.zone.highKey, 127);
}

TEST(WAV_Document, LoopCountIsBoundedByTheChunk)
{
    // The count field claims 0xFFFFFFFF loops while the chunk holds one. The reader must go by the
    // chunk's real length, or it would run past the data.
    const auto file =
        WavBuilder().fmt(1, 1, 44100, 16).data(le16s({1, 2})).smpl(60, {{10, 19}}, 0xFFFFFFFF).done();
    WAV_Document doc;
    ASSERT_TRUE(doc.fromBuffer(file)) << doc.status;
    EXPECT_EQ(doc.zone.loopMode, 1);
    EXPECT_EQ(doc.zone.loopStart, 10);
    EXPECT_EQ(doc.zone.loopEnd, 20);
}

TEST(WAV_Document, WritesTheSamplerLayout)
{
    TempDir dir;
    WAV_Document doc;
    doc.audio.left.assign({1, 0, 2, 0});
    ASSERT_TRUE(doc.toFile(dir.file("plain.wav"))) << doc.status;
    const auto plain = testsupport::readFile(dir.file("plain.wav"));
    // 12 bytes of RIFF header, 8 + 16 for "fmt ", 8 + 4 for "data", 8 + 36 for "smpl" and 8 + 7 +
    // 1 for "inst" with its pad make 108. The RIFF size leaves out the first 8 bytes, so it is
    // 100.
    ASSERT_EQ(plain.size(), 108u);
    EXPECT_EQ(idAt(plain, 0), "RIFF");
    EXPECT_EQ(le32At(plain, 4), 100u);
    EXPECT_EQ(idAt(plain, 8), "WAVE");
    EXPECT_EQ(idAt(plain, 12), "fmt ");
    EXPECT_EQ(le32At(plain, 16), 16u);
    EXPECT_EQ(le32At(plain, 24), 44100u);
    EXPECT_EQ(le32At(plain, 28), 88200u);
    EXPECT_EQ(idAt(plain, 36), "data");
    EXPECT_EQ(le32At(plain, 40), 4u);
    EXPECT_EQ(idAt(plain, 48), "smpl");
    EXPECT_EQ(le32At(plain, 52), 36u);
    // The content of "smpl" starts at 48 + 8 = 56; the root key is 12 bytes in and the loop count
    // 28.
    EXPECT_EQ(le32At(plain, 56 + 12), 60u);  // root key
    EXPECT_EQ(le32At(plain, 56 + 28), 0u);   // no loop
    EXPECT_EQ(idAt(plain, 92), "inst");
    EXPECT_EQ(le32At(plain, 96), 7u);
    // Root key, fine tune, gain, low and high key, low and high velocity, then the pad byte, which
    // the size of 7 does not count.
    EXPECT_EQ(std::vector<unsigned char>(plain.begin() + 100, plain.end()),
              (std::vector<unsigned char>{60, 0, 0, 0, 127, 0, 127, 0}));

    doc.zone.loopMode = 3;
    doc.zone.loopStart = 100;
    doc.zone.loopEnd = 200;
    ASSERT_TRUE(doc.toFile(dir.file("loop.wav")));
    const auto loop = testsupport::readFile(dir.file("loop.wav"));
    // One loop record adds 24 bytes to the file, to the RIFF size and to "smpl" (36 + 24 = 60),
    // and moves "inst" from 92 to 116.
    ASSERT_EQ(loop.size(), 132u);
    EXPECT_EQ(le32At(loop, 4), 124u);
    EXPECT_EQ(le32At(loop, 52), 60u);
    EXPECT_EQ(le32At(loop, 56 + 28), 1u);
    EXPECT_EQ(le32At(loop, 56 + 36 + 4), 0u);  // type forward, whatever the mode
    EXPECT_EQ(le32At(loop, 56 + 36 + 8), 100u);
    // loopEnd 200 is one past the loop, but the file holds its last frame: 199.
    EXPECT_EQ(le32At(loop, 56 + 36 + 12), 199u);
    EXPECT_EQ(idAt(loop, 116), "inst");
}

TEST(WAV_Document, FineTuneMovesTheRootKey)
{
    struct Case { double fine; int root; int writtenRoot; int writtenCents; double keptFine; };
    // Beyond half a semitone the root key moves by one and the rest changes sign, which keeps the
    // pitch: -60 - 0.7 equals -61 + 0.3. Exactly 0.5 stays where it is. At key 127 or 0 there is
    // no neighbour to move to, so the full 70 cents are written. Half cents are rounded away from
    // zero in the file, 12.5 to 13, but the document keeps 0.125.
    const Case cases[] = {
        {-0.7, 60, 61, 30, 0.3},   {0.7, 60, 59, -30, -0.3}, {0.5, 60, 60, 50, 0.5},
        {-0.5, 60, 60, -50, -0.5}, {0.125, 60, 60, 13, 0.125}, {-0.125, 60, 60, -13, -0.125},
        {-0.7, 127, 127, -70, -0.7}, {0.7, 0, 0, 70, 0.7},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WAV_Document doc;
        doc.audio.left.assign({0, 0});
        doc.zone.rootKey = uint8_t(c.root);
        doc.zone.fineTune = c.fine;
        ASSERT_TRUE(doc.toFile(dir.file("fine.wav")));
        const auto bytes = testsupport::readFile(dir.file("fine.wav"));
        // With one sample, "inst" starts at 12 + 24 + 10 + 44 = 90, so its root key byte is at 98
        // and the signed cents at 99.
        ASSERT_EQ(idAt(bytes, 90), "inst");
        EXPECT_EQ(bytes.at(98), c.writtenRoot) << c.fine << " at " << c.root;
        EXPECT_EQ(int8_t(bytes.at(99)), c.writtenCents) << c.fine << " at " << c.root;
        // toFile stores the moved root key and fine tune back into the zone, so saving can change
        // the document.
        EXPECT_EQ(doc.zone.rootKey, c.writtenRoot);
        EXPECT_NEAR(doc.zone.fineTune, c.keptFine, 1e-12);
    }
}

TEST(WAV_Document, EightBitIsUnsignedInTheFile)
{
    TempDir dir;
    WAV_Document doc;
    doc.audio.bits = 8;
    // In memory the 8-bit samples are signed, -128, 127 and 0; the file wants them 128 higher,
    // which gives 0x00, 0xFF and 0x80.
    doc.audio.left.assign({0x80, 0x7F, 0x00});
    ASSERT_TRUE(doc.toFile(dir.file("eight.wav")));
    const auto bytes = testsupport::readFile(dir.file("eight.wav"));
    EXPECT_EQ(le32At(bytes, 40), 3u);
    EXPECT_EQ(bytes.at(44), 0x00);
    EXPECT_EQ(bytes.at(45), 0xFF);
    EXPECT_EQ(bytes.at(46), 0x80);
    EXPECT_EQ(bytes.at(47), 0x00);  // pad after the odd "data"
    EXPECT_EQ(idAt(bytes, 48), "smpl");
}

TEST(WAV_Document, WriteThenReadKeepsAudioAndZone)
{
    TempDir dir;
    WAV_Document out;
    out.audio.channels = 2;
    out.audio.rate = 32000;
    out.audio.left.assign({1, 0, 2, 0, 3, 0});
    out.audio.right.assign({4, 0, 5, 0, 0xFF, 0xFF});
    out.zone.rootKey = 72;
    out.zone.lowKey = 3;
    out.zone.highKey = 99;
    out.zone.lowVel = 11;
    out.zone.highVel = 111;
    // Mode 1 survives, unlike mode 3: the file's loop type is written as forward whatever the
    // mode, and reads back as 1.
    out.zone.loopMode = 1;
    out.zone.loopStart = 1;
    out.zone.loopEnd = 3;
    // Twelve whole cents, so nothing is lost to rounding; 0.125 would come back as 0.13.
    out.zone.fineTune = 0.12;
    ASSERT_TRUE(out.toFile(dir.file("round.wav")));

    WAV_Document in;
    ASSERT_TRUE(in.fromFile(dir.file("round.wav"))) << in.status;
    EXPECT_EQ(in.audio.rate, 32000);
    EXPECT_EQ(in.audio.channels, 2);
    EXPECT_EQ(in.audio.bits, 16);
    EXPECT_EQ(samples16(in.audio.left), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(samples16(in.audio.right), (std::vector<int>{4, 5, -1}));
    EXPECT_EQ(in.zone.rootKey, 72);
    EXPECT_EQ(in.zone.lowKey, 3);
    EXPECT_EQ(in.zone.highKey, 99);
    EXPECT_EQ(in.zone.lowVel, 11);
    EXPECT_EQ(in.zone.highVel, 111);
    EXPECT_EQ(in.zone.loopMode, 1);
    EXPECT_EQ(in.zone.loopStart, 1);
    EXPECT_EQ(in.zone.loopEnd, 3);
    EXPECT_DOUBLE_EQ(in.zone.fineTune, 0.12);
}

TEST(WAV_Document, HeaderTest)
{
    TempDir dir;
    WAV_Document doc;
    EXPECT_TRUE(doc.checkHeader(dir.write("a.wav", WavBuilder().fmt(1, 1, 8000, 16).data({0, 0}).done())));
    EXPECT_FALSE(doc.checkHeader(dir.write("b.wav", std::string_view("RIFF....AVI "))));
    EXPECT_FALSE(doc.checkHeader(dir.file("missing.wav")));
}

// A long file's samples are decoded from the file a block at a time; the
// audio must be the one a whole read of the same bytes gives, whatever the
// frame size (blocks end on whole frames), the pad byte, a data chunk cut
// short by the file's end, and the chunks that follow.
TEST(WAV_Document, LongFileDecodesAsTheSameBytesInMemory)
{
    struct Case
    {
        const char* name;
        int format, channels, bits, blockAlign;
        size_t dataBytes; // declared
        size_t cut;       // bytes cut off the file's end
    };
    // 8,400,953 bytes, an odd number. At 6 bytes a frame, as with three channels of 16 bits, 5
    // bytes are left over at the end, and both readings have to treat them alike.
    constexpr size_t kLong = (size_t(8) << 20) + 12345; // past the length read on demand
    const std::vector<Case> cases = {
        {"pcm8 mono, odd", 1, 1, 8, -1, kLong, 0},
        {"pcm16 mono, odd", 1, 1, 16, -1, kLong + 1, 0},
        {"pcm16 stereo", 1, 2, 16, -1, kLong + 2, 0},
        {"pcm16 three channels", 1, 3, 16, -1, kLong, 0},
        {"pcm24 stereo", 1, 2, 24, -1, kLong + 5, 0},
        {"pcm24 three channels", 1, 3, 24, -1, kLong, 0},
        {"20 bits in 3 bytes", 1, 2, 20, 6, kLong, 0},
        {"pcm32 mono", 1, 1, 32, -1, kLong + 2, 0},
        {"float32 stereo", 3, 2, 32, -1, kLong, 0},
        {"float64 mono", 3, 1, 64, -1, kLong, 0},
        {"alaw", 6, 1, 8, -1, kLong, 0},
        {"ulaw stereo", 7, 2, 8, -1, kLong, 0},
        {"pcm16 stereo cut short", 1, 2, 16, -1, kLong, 1001},
    };
    TempDir dir;
    // A fixed start value gives the same bytes on each run, so a failure can be repeated.
    uint32_t noise = 99;
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.dataBytes);
        for (uint8_t& b : data) {
            noise = noise * 1664525u + 1013904223u;
            // The high byte, because the low bits of such a generator repeat after few steps.
            b = uint8_t(noise >> 24);
        }
        std::vector<uint8_t> file =
            WavBuilder().fmt(c.format, c.channels, 44100, c.bits, c.blockAlign).data(data).smpl(61, {{10, 20}}).done();
        // In the cut row 1001 bytes take away the "smpl" chunk at the end and, with it, the last
        // part of the audio; the other rows lose nothing.
        file.resize(file.size() - c.cut);
        const std::string path = dir.write("long.wav", file);

        WAV_Document inMemory, fromFile;
        ASSERT_TRUE(inMemory.fromBuffer(file)) << c.name << ": " << inMemory.status;
        ASSERT_TRUE(fromFile.fromFile(path)) << c.name << ": " << fromFile.status;
        const RIFF_Chunk* dataChunk = fromFile.root.getChunk("data");
        ASSERT_NE(dataChunk, nullptr) << c.name;
        EXPECT_GE(dataChunk->fileAt, 0) << c.name << ": decoded from the file";
        EXPECT_EQ(fromFile.audio.channels, inMemory.audio.channels) << c.name;
        EXPECT_EQ(fromFile.audio.bits, inMemory.audio.bits) << c.name;
        EXPECT_EQ(fromFile.audio.rate, inMemory.audio.rate) << c.name;
        // Guards against two readings that agree because both came out empty or far too short.
        EXPECT_GT(fromFile.audio.left.size(), size_t(1) << 20) << c.name;
        EXPECT_TRUE(fromFile.audio.left == inMemory.audio.left) << c.name;
        EXPECT_TRUE(fromFile.audio.right == inMemory.audio.right) << c.name;
        // "smpl" lies behind the long data chunk, so 61 shows that the reader stepped over the
        // samples and went on. In the cut row "smpl" is gone, and the two readings must just
        // agree.
        EXPECT_EQ(fromFile.zone.rootKey, c.cut ? inMemory.zone.rootKey : 61) << c.name;
        EXPECT_EQ(fromFile.zone.rootKey, inMemory.zone.rootKey) << c.name;
    }
}

// A long file's data chunk in a format that is not decoded is refused with
// the message a short one gets.
TEST(WAV_Document, LongFileOfAnUndecodedFormatIsRefused)
{
    TempDir dir;
    // 10 bytes more than 8 MiB, so the chunk is long enough to be left on disk. What the bytes
    // hold does not matter, since format 2 is refused before any sample is used.
    const std::vector<uint8_t> data((size_t(8) << 20) + 10, 0x11);
    const std::string path = dir.write("adpcm.wav", WavBuilder().fmt(2, 1, 44100, 4, 1).data(data).done());
    WAV_Document doc;
    EXPECT_FALSE(doc.fromFile(path));
    EXPECT_EQ(doc.status, "unsupported WAV format");
}
