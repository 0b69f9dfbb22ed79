/*
 * Loads and saves whole files through Sample and checks the audio, zone and status it is left
 * with. fromFile tries readers until one accepts the file, and toFile writes a WAV that can be
 * loaded back. Several tests reuse one Sample to show that nothing from an earlier load or failure
 * stays. The last test covers readNote and readDouble, which take values from a string map.
 */
#include "audio/AIFF_Document.h"
#include "audio/Sample.h"
#include "audio/WAV_Document.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using namespace audiotest;
using testsupport::TempDir;

namespace {

// Lists the values a load must restore when the file has no sampler data; callers put other values
// in the zone first.
void expectDefaultZone(const Keybank& z)
{
    EXPECT_EQ(z.wave, -1);
    EXPECT_EQ(z.rootKey, 60);
    EXPECT_EQ(z.lowKey, 0);
    EXPECT_EQ(z.highKey, 127);
    EXPECT_EQ(z.lowVel, 0);
    EXPECT_EQ(z.highVel, 127);
    EXPECT_EQ(z.loopMode, 0);
    EXPECT_EQ(z.loopStart, 0);
    EXPECT_EQ(z.loopEnd, 0);
    EXPECT_EQ(z.level, 1.0);
    EXPECT_EQ(z.pan, 0.5);
    EXPECT_EQ(z.fineTune, 0.0);
}

const std::vector<uint8_t> k44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

} // namespace

TEST(Sample, WavWithoutSamplerChunksHasTheDefaultZone)
{
    TempDir dir;
    Sample s;
    s.zone.rootKey = 10;
    s.zone.loopMode = 1;
    ASSERT_TRUE(s.fromFile(dir.write("a.wav", WavBuilder().fmt(1, 2, 22050, 16).data(le16s({1, 2})).done())));
    expectDefaultZone(s.zone);
    EXPECT_EQ(s.audio.rate, 22050);
    EXPECT_EQ(s.audio.channels, 2);
    // The two values are one stereo frame, so left gets only the first.
    EXPECT_EQ(samples16(s.audio.left), (std::vector<int>{1}));
}

TEST(Sample, CompressedFileAfterLoopedWavStartsFromTheDefaults)
{
    TempDir dir;
    const std::string wav = dir.write(
        "loop.wav", WavBuilder().fmt(1, 1, 44100, 16).data(le16s({1, 2, 3})).smpl(40, {{0, 1}}).inst(40, 5, 1, 2, 3, 4).done());
    Bytes sine;
    for (int i = 0; i < 4410; ++i) sine.le16(uint16_t(int16_t(10000 * std::sin(i * 0.142))));
    const std::string source = dir.write("sine.wav", WavBuilder().fmt(1, 1, 44100, 16).data(sine.data()).done());
    // Needs the lame program; without it the test fails here.
    ASSERT_EQ(runTool({"lame", "--quiet", source, dir.file("sine.mp3")}), 0);

    Sample s;
    ASSERT_TRUE(s.fromFile(wav));
    EXPECT_EQ(s.zone.rootKey, 40);
    EXPECT_EQ(s.zone.loopMode, 1);
    ASSERT_TRUE(s.fromFile(dir.file("sine.mp3")));
    expectDefaultZone(s.zone);
    EXPECT_EQ(s.audio.bits, 16);
    // MP3 frames hold 1152 samples, and 4410 is no multiple of that, so the encoder's padding must
    // have been trimmed.
    EXPECT_EQ(s.audio.left.size() / 2, 4410u);
}

TEST(Sample, AifcPassesTheAiffHeaderTest)
{
    TempDir dir;
    const auto aifc = AiffBuilder("AIFC").comm(1, 1, 16, k44100, "NONE").ssnd({0x01, 0x02}).done();
    Sample s;
    ASSERT_TRUE(s.importDoc<AIFF_Document>(dir.write("a.aifc", aifc)));
    // AIFF data is big-endian: bytes 01 02 are the sample 0x0102.
    EXPECT_EQ(samples16(s.audio.left), (std::vector<int>{0x0102}));
    EXPECT_FALSE(s.importDoc<WAV_Document>(dir.file("a.aifc")));
    ASSERT_TRUE(s.fromFile(dir.file("a.aifc")));
}

TEST(Sample, FileThatPassesTheWavTestButIsNoWavGoesToTheNextReader)
{
    TempDir dir;
    // An AIFF file whose first bytes mention both "RIFF" and "WAVE".
    const auto aiff = AiffBuilder().chunk("NAME", {'R', 'I', 'F', 'F', 'W', 'A', 'V', 'E'}).comm(1, 1, 16, k44100)
                          .ssnd({0x00, 0x07}).done();
    Sample s;
    ASSERT_TRUE(s.fromFile(dir.write("odd.wav", aiff)));
    // The value 7 can only come from the AIFF reader, although the name and the first bytes both
    // suggest WAV.
    EXPECT_EQ(samples16(s.audio.left), (std::vector<int>{7}));

    // A WAV of an encoding nobody reads is refused by every reader.
    Sample adpcm;
    EXPECT_FALSE(adpcm.fromFile(dir.write("adpcm.wav", WavBuilder().fmt(2, 1, 8000, 4, 1).data({1, 2}).done())));
    EXPECT_FALSE(adpcm.fromFile(dir.write("text.txt", std::string_view("hello"))));
    EXPECT_FALSE(adpcm.fromFile(dir.file("missing.wav")));
    EXPECT_TRUE(adpcm.audio.left.empty());
}

TEST(Sample, SupportedFormats)
{
    // Compares the order as well as the names.
    EXPECT_EQ(Sample::SupportedFormats(),
              (qv::vector<std::string>{"wav", "aiff", "aif", "mp3", "mp2", "mp1", "ogg", "flac"}));
}

TEST(Sample, ToFileNamesAndResult)
{
    TempDir dir;
    auto make = [] {
        Sample s;
        // Little-endian bytes for the two 16-bit samples 1 and 2.
        s.audio.left.assign({1, 0, 2, 0});
        s.zone.rootKey = 50;
        return s;
    };
    ASSERT_TRUE(make().toFile(dir.file("x.WAV")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("x.WAV")));
    ASSERT_TRUE(make().toFile(dir.file("x.aif")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.aif")));
    // An extension other than wav gets .wav appended, so the file never holds WAV data under an
    // .aif name. The case of x.WAV does not matter.
    EXPECT_TRUE(std::filesystem::exists(dir.file("x.aif.wav")));

    Sample back;
    ASSERT_TRUE(back.fromFile(dir.file("x.aif.wav")));
    EXPECT_EQ(samples16(back.audio.left), (std::vector<int>{1, 2}));
    // 50 differs from the default root of 60, so it must have come from the file.
    EXPECT_EQ(back.zone.rootKey, 50);

    // Targets that cannot be written, and why the sample says it failed: a
    // read-only folder (unless the test runs with rights that ignore
    // permissions), a folder that is a file, a missing folder.
    const std::string locked = dir.file("locked");
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    std::vector<std::pair<std::string, std::string>> targets = {
        {dir.write("plain", std::string_view("x")) + "/y.wav", "The folder does not exist"},
        {dir.file("none/y.wav"), "The folder does not exist"}};
    if (::access(locked.c_str(), W_OK) != 0)
        targets.push_back({locked + "/y.wav", "No permission to write there"});
    for (const auto& [target, why] : targets) {
        Sample sample = make();
        EXPECT_FALSE(std::move(sample).toFile(target)) << target;
        // std::move is only a cast, so sample still exists here; toFile has to leave the reason in
        // it when it fails.
        EXPECT_EQ(sample.status, why) << target;
    }
    ::chmod(locked.c_str(), 0755);

    // A write that works leaves no old reason behind.
    Sample again = make();
    EXPECT_FALSE(std::move(again).toFile(dir.file("none/z.wav")));
    // The failed call may have used up the audio, so it is filled again before the second try.
    again.audio.left.assign({1, 0});
    EXPECT_TRUE(std::move(again).toFile(dir.file("z.wav")));
    EXPECT_EQ(again.status, "");
}

TEST(Sample, ReadNoteAndReadDouble)
{
    // Here C3 is 60, one octave number below the c4 of SFZ_Document::parseNote. 316 wraps to 316 -
    // 256 = 60.
    const std::map<std::string, std::string> values = {
        {"a", "60"}, {"b", "C3"}, {"c", "316"}, {"d", "c#3"}, {"e", "nonsense"}, {"f", "-1.5e1"}, {"g", "abc"}};
    struct Case { const char* key; int expected; };
    for (auto [key, expected] : {Case{"a", 60}, Case{"b", 60}, Case{"c", 60}, Case{"d", 61}, Case{"e", 99}}) {
        uint8_t note = 99;
        // The result only says that the key exists: "nonsense" returns true too, but leaves note
        // at 99.
        EXPECT_TRUE(readNote(values, key, note)) << key;
        EXPECT_EQ(note, expected) << key;
    }
    uint8_t note = 7;
    EXPECT_FALSE(readNote(values, "missing", note));
    EXPECT_EQ(note, 7);

    double d = 2.0;
    EXPECT_TRUE(readDouble(values, "f", d));
    EXPECT_EQ(d, -15.0);
    EXPECT_TRUE(readDouble(values, "a", d));
    EXPECT_EQ(d, 60.0);
    // "abc" is no number, so d keeps the 60 from the call before, though the result is still true.
    EXPECT_TRUE(readDouble(values, "g", d));
    EXPECT_EQ(d, 60.0);
    EXPECT_FALSE(readDouble(values, "missing", d));
}
