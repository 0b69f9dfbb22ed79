/*
 * Writes audio and instrument files to a temporary directory, reads them with
 * InstrumentFile::fromFile and checks the instruments, waves and status. Audio readers come first,
 * then installed importers, then the sampler readers; each starts from an empty file and the first
 * to accept ends the search. Zones refer to audio by index into waves, which expectZonesIndexWaves
 * checks. The second argument of fromFile lets a single-cycle wave be spread over the keyboard.
 * Importers are shared state, so tests install them through ScopedImporters. Some tests run
 * oggenc, lame and flac, which must be installed.
 */
#include "audio/InstrumentFile.h"
#include "audio/Sample.h"
#include "core/TextConversions.h"

#include "tests/audio/AudioFixtures.h"
#include "tests/audio/ImportFixtures.h"
#include "tests/audio/InstrumentFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

namespace {

// One cycle of a sine of n frames, 16-bit, mono or stereo (the right channel
// inverted), optionally with a "smpl" loop.
std::vector<uint8_t> cycleWav(int rate, int channels, int frames, int loopStart = -1, int loopEndInclusive = -1)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < frames; ++i) {
        // The peak of 20000 stays within 16 bits, and dividing by the frame count makes the end of
        // the cycle run on into its start.
        const int v = static_cast<int>(std::lround(20000.0 * std::sin(2.0 * M_PI * i / frames)));
        for (int c = 0; c < channels; ++c) {
            const int s = c == 0 ? v : -v;
            // Samples are written low byte first and interleaved, left before right, as WAV data
            // expects.
            data.push_back(static_cast<uint8_t>(s & 0xFF));
            data.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    }
    audiotest::WavBuilder b;
    b.fmt(1, channels, rate, 16).data(data);
    // A negative end leaves the chunk out. The end is inclusive, so a loop over a whole cycle of
    // 300 frames is 0 to 299.
    if (loopEndInclusive >= 0)
        b.smpl(60, {{uint32_t(loopStart), uint32_t(loopEndInclusive)}});
    return b.done();
}

// Every zone of the file plays one of its waves.
void expectZonesIndexWaves(const InstrumentFile& file)
{
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next
    // statement.
    for (const Instrument& instrument : file.instruments)
        for (const Keybank& zone : instrument.keybanks) {
            ASSERT_GE(zone.wave, 0);
            ASSERT_LT(size_t(zone.wave), file.waves.size());
        }
}

// Installs importers for one test and removes them afterwards.
struct ScopedImporters
{
    // The current list is copied into saved before the body replaces it; otherwise there would be
    // nothing to put back.
    explicit ScopedImporters(std::vector<InstrumentFile::ImporterEntry> list) : saved(InstrumentFile::Importers())
    {
        InstrumentFile::SetImporters(std::move(list));
    }
    ~ScopedImporters() { InstrumentFile::SetImporters(saved); }
    // Held by value, so it stays unchanged when the installed list is replaced again during the
    // test.
    std::vector<InstrumentFile::ImporterEntry> saved;
};

} // namespace

TEST(InstrumentFileImportTest, SupportedFormatsListsImportersThenReaders)
{
    // Starts from an empty importer list, so the result holds the built-in formats alone, in their
    // fixed order.
    ScopedImporters none({});
    const qv::vector<std::string> expected{"sf2", "sfz", "gig", "akp", "xpm", "wav", "aiff",
                                           "aif", "mp3", "mp2", "mp1", "ogg", "flac"};
    EXPECT_EQ(InstrumentFile::SupportedFormats(), expected);

    // The functions can be null because this test only lists formats and reads no file. Replacing
    // the list directly is fine here: the object above still puts back the list from before the
    // test.
    InstrumentFile::SetImporters({{nullptr, {"A1", "A2"}}, {nullptr, {"B1"}}});
    const qv::vector<std::string> formats = InstrumentFile::SupportedFormats();
    // Three importer formats go in front of the 13 built-in ones, so "sf2" moves from index 0 to 3
    // and "flac" from 12 to 15.
    ASSERT_EQ(formats.size(), 16u);
    EXPECT_EQ(formats[0], "A1");
    EXPECT_EQ(formats[1], "A2");
    EXPECT_EQ(formats[2], "B1");
    EXPECT_EQ(formats[3], "sf2");
    EXPECT_EQ(formats[15], "flac");
}

TEST(InstrumentFileImportTest, WavBecomesOneInstrumentNamedAfterTheFile)
{
    testsupport::TempDir dir;
    InstrumentFile file;
    file.fromFile(dir.write("My_Pad.wav", fixtures::wav(100)), false);
    ASSERT_EQ(file.instruments.size(), 1u);
    ASSERT_EQ(file.waves.size(), 1u);
    const Instrument& instrument = file.instruments[0];
    // The instrument name is the file name without its extension, with the underscore turned into
    // a space.
    EXPECT_EQ(instrument.name, "My Pad");
    ASSERT_EQ(instrument.keybanks.size(), 1u);
    const Keybank& zone = instrument.keybanks[0];
    EXPECT_EQ(zone.wave, 0);
    EXPECT_EQ(zone.lowKey, 0);
    EXPECT_EQ(zone.highKey, 127);
    EXPECT_EQ(zone.lowVel, 0);
    EXPECT_EQ(zone.highVel, 127);
    EXPECT_EQ(zone.rootKey, 60);
    // Wave data is held as bytes: 100 mono frames of 16 bits take 200.
    EXPECT_EQ(file.waves[0].left.size(), 200u);

    // The "smpl" chunk gives the root key; a second read replaces the first.
    audiotest::WavBuilder b;
    // A root key without any loop; the empty list gives a "smpl" chunk that carries only the key.
    b.fmt(1, 1, 44100, 16).data(std::vector<uint8_t>(200, 1)).smpl(48, {});
    file.fromFile(dir.write("Rooted.wav", b.done()), false);
    ASSERT_EQ(file.instruments.size(), 1u);
    EXPECT_EQ(file.instruments[0].name, "Rooted");
    EXPECT_EQ(file.instruments[0].keybanks.at(0).rootKey, 48);
    EXPECT_EQ(file.waves.size(), 1u);
}

TEST(InstrumentFileImportTest, ContentAndExtensionDecideTheReader)
{
    testsupport::TempDir dir;
    InstrumentFile file;

    // A RIFF file named .sf2 without "sfbk" is no SoundFont, nor anything else.
    file.fromFile(dir.write("fake.sf2", fixtures::riff("abcd", {fixtures::chunk("junk", {1, 2, 3, 4})})), false);
    EXPECT_TRUE(file.instruments.empty());
    EXPECT_TRUE(file.waves.empty());

    // DLS bytes named .sf2 go to the DLS reader.
    file.fromFile(dir.write("really_dls.sf2", importfixtures::dls()), false);
    ASSERT_EQ(file.instruments.size(), 1u);
    EXPECT_EQ(file.instruments[0].name, "Dls");
    expectZonesIndexWaves(file);

    // A SoundFont is read whatever its name.
    file.fromFile(dir.write("three.bin", importfixtures::soundFont(3)), false);
    ASSERT_EQ(file.instruments.size(), 3u);
    // Looks for the name inside the instrument name, so text around it is allowed.
    EXPECT_NE(file.instruments[2].name.find("Inst2"), std::string::npos);
    expectZonesIndexWaves(file);

    // Text and a missing file leave the file empty.
    file.fromFile(dir.write("notes.txt", "hello"), false);
    EXPECT_TRUE(file.instruments.empty());
    // A path that does not exist is no error for the caller: the read returns and leaves an empty
    // file.
    file.fromFile(dir.file("missing.wav"), false);
    EXPECT_TRUE(file.instruments.empty());
    EXPECT_TRUE(file.waves.empty());

    // SFZ and XML programs are recognised by their extension only.
    file.fromFile(dir.write("prog.sfz.txt", "<region> sample=x.wav\n"), false);
    EXPECT_TRUE(file.instruments.empty());
}

TEST(InstrumentFileImportTest, ImportersRunAfterAudioAndBeforeSamplers)
{
    // The lambdas below must not capture, since unary plus turns them into plain function
    // pointers, so they record their calls in a static. It outlives the test, hence the clear()
    // for repeated runs.
    static std::vector<std::string> calls;
    calls.clear();
    // Leaves an instrument behind while declining, so that accept can check that the next reader
    // does not see it.
    auto declineButLeaveJunk = [](InstrumentFile& f, const std::string&) {
        calls.push_back("first");
        f.instruments.push_back(Instrument{"junk", {}});
        return false;
    };
    auto accept = [](InstrumentFile& f, const std::string&) {
        calls.push_back("second");
        EXPECT_TRUE(f.instruments.empty()) << "each reader starts from an empty file";
        f.instruments.push_back(Instrument{"Yamaha", {}});
        return true;
    };
    // The formats "X1" and "X2" match neither file read below, yet both importers are called for
    // b.sf2: the format list does not choose which files an importer is offered.
    ScopedImporters importers({{+declineButLeaveJunk, {"X1"}}, {+accept, {"X2"}}});
    testsupport::TempDir dir;
    InstrumentFile file;

    // Audio files never reach the importers.
    file.fromFile(dir.write("a.wav", fixtures::wav(10)), false);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(file.instruments.at(0).name, "a");

    // The first importer that accepts ends the search, before the SoundFont reader.
    file.fromFile(dir.write("b.sf2", importfixtures::soundFont(2)), false);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    // One instrument and not the two of the SoundFont, so the built-in reader neither ran
    // afterwards nor added to the result.
    ASSERT_EQ(file.instruments.size(), 1u);
    EXPECT_EQ(file.instruments[0].name, "Yamaha");
}

TEST(InstrumentFileImportTest, DecliningImporterLeavesNothingBehind)
{
    // Here no later reader accepts the file, so the junk instrument and wave have to be removed
    // after the last importer as well.
    auto declineButLeaveJunk = [](InstrumentFile& f, const std::string&) {
        f.instruments.push_back(Instrument{"junk", {Keybank{}}});
        f.waves.emplace_back();
        return false;
    };
    ScopedImporters importers({{+declineButLeaveJunk, {"X1"}}});
    testsupport::TempDir dir;
    InstrumentFile file;
    file.fromFile(dir.write("c.bin", "nothing to read"), false);
    EXPECT_TRUE(file.instruments.empty());
    EXPECT_TRUE(file.waves.empty());
}

TEST(InstrumentFileImportTest, SingleCycleSpreadsTenBandLimitedKeybanks)
{
    // Expected values for one sample rate; the lists run parallel to the ten keybanks.
    struct Case
    {
        int rate;
        std::vector<int> lows, highs, roots;
        double fineTune;
    };
    // Cycle lengths in frames. The first two zones both use 2048; from there each zone halves the
    // length, which raises the pitch by an octave.
    const std::vector<int> sizes{2048, 2048, 1024, 512, 256, 128, 64, 32, 16, 8};
    // At 44100 Hz a cycle of 2048 frames sounds at 44100 / 2048 = 21.53 Hz, which is note 16.766.
    // The root is the nearest note, 17, and fineTune is 17 - 16.766 = 0.234. At 48000 Hz the note
    // is 18.233, so the root is 18 and the tuning negative. Each halving adds 12 to the root, up
    // to 17 + 8 * 12 = 113 for 8 frames. The key ranges join without gaps and the last one is cut
    // off at 127.
    const std::vector<Case> cases{
        {44100,
         {0, 22, 34, 46, 58, 70, 82, 94, 106, 118},
         {21, 33, 45, 57, 69, 81, 93, 105, 117, 127},
         {17, 17, 29, 41, 53, 65, 77, 89, 101, 113},
         0.2344},
        {48000,
         {0, 24, 36, 48, 60, 72, 84, 96, 108, 120},
         {23, 35, 47, 59, 71, 83, 95, 107, 119, 127},
         {18, 18, 30, 42, 54, 66, 78, 90, 102, 114},
         -0.2326},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        InstrumentFile file;
        // The 600 frames of the source match none of the sizes, so each zone holds a resampled
        // cycle.
        file.fromFile(dir.write("Cycle.wav", cycleWav(c.rate, 1, 600)), true);
        ASSERT_EQ(file.instruments.size(), 1u);
        EXPECT_EQ(file.instruments[0].name, "Cycle");
        const auto& keybanks = file.instruments[0].keybanks;
        ASSERT_EQ(keybanks.size(), 10u);
        ASSERT_EQ(file.waves.size(), 10u);
        for (size_t i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            const Keybank& k = keybanks[i];
            EXPECT_EQ(k.wave, int(i));
            EXPECT_EQ(k.lowKey, c.lows[i]);
            EXPECT_EQ(k.highKey, c.highs[i]);
            EXPECT_EQ(k.rootKey, c.roots[i]);
            EXPECT_EQ(k.loopMode, 1);
            EXPECT_EQ(k.start, 0);
            EXPECT_EQ(k.loopStart, 0);
            // The loop covers the whole cycle, with an end one past its last frame.
            EXPECT_EQ(k.loopEnd, sizes[i]);
            // All ten zones share the same tuning, because halving the cycle shifts the pitch by
            // whole octaves only.
            EXPECT_NEAR(k.fineTune, c.fineTune, 1e-4);
            EXPECT_EQ(k.level, 1.0);
            EXPECT_EQ(k.pan, 0.5);
            const AudioWave& w = file.waves[i];
            EXPECT_EQ(w.rate, c.rate);
            EXPECT_EQ(w.channels, 1);
            EXPECT_EQ(w.bits, 16);
            EXPECT_EQ(w.left.size(), size_t(sizes[i]) * 2);
            EXPECT_TRUE(w.right.empty());
        }
        // The band-limited cycle is not silent.
        int peak = 0;
        for (size_t i = 0; i < 2048; ++i)
            peak = std::max(peak, std::abs(audiotest::s16(file.waves[0].left, i)));
        // Half of the source's peak of 20000, which leaves room for the change that resampling and
        // band limiting make.
        EXPECT_GT(peak, 10000);
    }
}

TEST(InstrumentFileImportTest, SingleCycleStereoAndDisqualifiedZones)
{
    testsupport::TempDir dir;
    InstrumentFile file;

    // Stereo input qualifies too, and both channels are kept at equal length.
    file.fromFile(dir.write("Stereo.wav", cycleWav(44100, 2, 300)), true);
    ASSERT_EQ(file.instruments.size(), 1u);
    ASSERT_EQ(file.instruments[0].keybanks.size(), 10u);
    for (const AudioWave& w : file.waves) {
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.left.size(), w.right.size());
        EXPECT_FALSE(w.right.empty());
    }

    // A loop over the whole cycle qualifies (the stored end is inclusive).
    file.fromFile(dir.write("Looped.wav", cycleWav(44100, 1, 300, 0, 299)), true);
    EXPECT_EQ(file.instruments.at(0).keybanks.size(), 10u);

    // A loop that starts inside the cycle gives one ordinary keybank.
    file.fromFile(dir.write("Inner.wav", cycleWav(44100, 1, 300, 10, 299)), true);
    ASSERT_EQ(file.instruments.at(0).keybanks.size(), 1u);
    EXPECT_EQ(file.instruments[0].keybanks[0].loopStart, 10);
    EXPECT_EQ(file.waves.size(), 1u);

    // A loop that ends before the last frame gives one ordinary keybank.
    file.fromFile(dir.write("Short.wav", cycleWav(44100, 1, 300, 0, 100)), true);
    EXPECT_EQ(file.instruments.at(0).keybanks.size(), 1u);

    // A rate whose 2048-point cycle sounds below note 0 does not qualify.
    file.fromFile(dir.write("Slow.wav", cycleWav(8000, 1, 300)), true);
    // 8000 / 2048 = 3.9 Hz, while note 0 is about 8.2 Hz. The file has no "smpl" chunk, so the one
    // keybank does not loop.
    ASSERT_EQ(file.instruments.at(0).keybanks.size(), 1u);
    EXPECT_EQ(file.instruments[0].keybanks[0].loopMode, 0);
}

TEST(InstrumentFileImportTest, MutatedFilesKeepZonesWithinWaves)
{
    testsupport::TempDir dir;
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds{
        {"m.wav", fixtures::wav(64, 1, 4, 40)},
        {"m.sf2", importfixtures::soundFont(3, 16)},
        {"m.gig", importfixtures::dls(16)},
        {"m.wav", cycleWav(44100, 2, 100)},
    };
    // A fixed seed repeats the same damaged files on each run.
    std::mt19937 random(21);
    int round = 0;
    for (const auto& [name, bytes] : seeds) {
        for (int i = 0; i < 40; ++i) {
            // The running number comes first, so no two files share a path although two seeds have
            // the same name, and the extension that guides the readers stays at the end.
            const std::string path = dir.write(std::to_string(round++) + name, fixtures::mutate(bytes, random, 1 + i % 6));
            InstrumentFile file;
            // Even rounds ask for the single-cycle spread and odd ones do not, so both paths see
            // damaged input.
            file.fromFile(path, i % 2 == 0);
            // Holds for files that give nothing as well, since there are then no zones to check.
            expectZonesIndexWaves(file);
        }
    }
}

TEST(InstrumentFileImportTest, OggIsFoundByContentAndMp3ByExtension)
{
    testsupport::TempDir dir;
    const std::string wav = dir.write("source.wav", cycleWav(44100, 1, 4410));
    const std::string ogg = dir.file("fake_ogg.wav");
    // The output is a true Ogg stream under a .wav name, so only its content can lead to the right
    // reader.
    ASSERT_EQ(audiotest::runTool({"oggenc", "-Q", "-o", ogg, wav}), 0);
    const std::string mp3 = dir.file("real.mp3");
    ASSERT_EQ(audiotest::runTool({"lame", "--quiet", "-b", "128", wav, mp3}), 0);

    InstrumentFile file;
    file.fromFile(ogg, false);
    ASSERT_EQ(file.instruments.size(), 1u);
    EXPECT_EQ(file.instruments[0].name, "fake ogg");
    ASSERT_EQ(file.waves.size(), 1u);
    // Vorbis changes the sample values but keeps the length: 4410 frames of two bytes each.
    EXPECT_EQ(file.waves[0].left.size(), 4410u * 2);

    file.fromFile(mp3, false);
    EXPECT_EQ(file.instruments.size(), 1u);
    // The same MP3 bytes that were just read are refused under a .wav name, because MP3 is found
    // by its extension alone.
    std::filesystem::copy_file(mp3, dir.file("mp3_named.wav"));
    file.fromFile(dir.file("mp3_named.wav"), false);
    EXPECT_TRUE(file.instruments.empty());
    EXPECT_TRUE(file.waves.empty());
}

// A file is read by what it is, not by another format's signature found in
// its payload: the Ogg or FLAC stream that a SoundFont or a DLS collection
// carries as sample data, or an Ogg or FLAC file named .mp3.
TEST(InstrumentFileImportTest, AFormatFoundInsideAnotherFileDoesNotTakeIt)
{
    testsupport::TempDir dir;
    const std::string wav = dir.write("source.wav", cycleWav(44100, 1, 4410));
    ASSERT_EQ(audiotest::runTool({"oggenc", "-Q", "-o", dir.file("source.ogg"), wav}), 0);
    ASSERT_EQ(audiotest::runTool({"flac", "--silent", "-f", "-o", dir.file("source.flac"), wav}), 0);
    // The encoded streams are read back as raw bytes, to be planted as payload or written under
    // another name.
    const std::vector<uint8_t> ogg = testsupport::readFile(dir.file("source.ogg"));
    const std::vector<uint8_t> flac = testsupport::readFile(dir.file("source.flac"));

    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
        size_t instruments;
        size_t frames;  // of wave 0
        std::string status;
    };
    // The .sf3 case has version 3 and is refused with a reason. In the .sf2 cases the stream
    // follows the samples, outside any sample header, so wave 0 keeps its 64 frames. In the DLS
    // cases the stream is the wave's data and is taken as plain 16-bit samples, which gives size /
    // 2 frames. The last two show content winning over an .mp3 name, with all 4410 frames decoded.
    const Case cases[] = {
        {"General.sf3", importfixtures::soundFont(2, 64, 0, ogg, 3), 0, 0,
         "This is a SoundFont 3 file (compressed samples); only SoundFont 2 files can be read"},
        {"Ogg inside.sf2", importfixtures::soundFont(2, 64, 0, ogg), 2, 64, ""},
        {"Flac inside.sf2", importfixtures::soundFont(2, 64, 0, flac), 2, 64, ""},
        {"Ogg inside.dls", importfixtures::dls(0, ogg), 1, ogg.size() / 2, ""},
        {"Flac inside.gig", importfixtures::dls(0, flac), 1, flac.size() / 2, ""},
        {"Ogg named.mp3", ogg, 1, 4410, ""},
        {"Flac named.mp3", flac, 1, 4410, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstrumentFile file;
        file.fromFile(dir.write(c.name, c.bytes), false);
        EXPECT_EQ(file.instruments.size(), c.instruments);
        // The refused file has no wave 0 to look at.
        if (c.instruments > 0) {
            ASSERT_FALSE(file.waves.empty());
            EXPECT_EQ(file.waves[0].left.size() / 2, c.frames);
        }
        EXPECT_EQ(file.status, c.status);
    }
}

// A damaged or cut file gives what can be read of it, and its status says
// what was left out; one that gives nothing says what is wrong with it.
TEST(InstrumentFileImportTest, DamagedFilesSayWhatWasLeftOut)
{
    testsupport::TempDir dir;
    // Takes its bytes by value, so the source vector stays whole for the next case. Sizes passed
    // here are below the full size, as a larger one would pad with zeros.
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // WavBuilder puts the RIFF size at offset 4, the "fmt " size at 16 and
    // the "data" size at 40.
    const std::vector<uint8_t> wav = audiotest::WavBuilder().fmt(1, 1, 8000, 16).data(std::vector<uint8_t>(2000, 1)).done();
    // Long enough that the false format size 0xFFFF = 65535 used below still ends inside the file,
    // but far into the audio data.
    const std::vector<uint8_t> silence =
        audiotest::WavBuilder().fmt(1, 1, 8000, 16).data(std::vector<uint8_t>(80000, 0)).done();
    // FORM, "COMM" of 18 bytes and the "SSND" header take 54 bytes.
    const std::vector<uint8_t> k44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    // 4000 bytes make the 2000 announced frames; the rate goes in as the ten-byte extended float
    // that AIFF uses.
    const std::vector<uint8_t> aiff =
        audiotest::AiffBuilder().comm(1, 2000, 16, k44100).ssnd(std::vector<uint8_t>(4000, 1)).done();
    // 50 instruments over 50 samples; the sample headers come last, 46
    // bytes each.
    const std::vector<uint8_t> sf2 = importfixtures::soundFont(50);

    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
        size_t instruments;  // that give keybanks
        std::string status;
    };
    // Each WAV holds 1000 frames of two bytes. A data size of 4000 therefore announces 2000, and
    // 0xFFFFFFF0 announces 2,147,483,640. In the two streamed 2 GB cases the RIFF size is the data
    // size plus the 36 header bytes (0x24). Cut.sf2 loses 1000 of the 51 * 46 = 2346 bytes of
    // sample headers; the 1346 left hold 29 whole ones, hence 29 instruments. Start.sf2 ends
    // inside the sample data, before the instrument tables.
    const Case cases[] = {
        {"Twice.wav", fixtures::withLE32(wav, 40, 4000), 1, "The file ends early: 1,000 of 2,000 frames could be read"},
        {"Unsized.wav", fixtures::withLE32(wav, 40, 0xFFFFFFF0), 1,
         "The file ends early: 1,000 of 2,147,483,640 frames could be read"},
        // The placeholder sizes of a file written into a pipe: all of it
        // was read, and nothing was left out.
        {"Streamed.wav", fixtures::withLE32(fixtures::withLE32(wav, 4, 0xFFFFFFFF), 40, 0xFFFFFFFF), 1, ""},
        {"Streamed RIFF.wav", fixtures::withLE32(wav, 4, 0xFFFFFFFF), 1, ""},
        {"Streamed 2 GB.wav", fixtures::withLE32(fixtures::withLE32(wav, 4, 0x80000024), 40, 0x80000000), 1, ""},
        {"Streamed 2 GB less 4 KB.wav", fixtures::withLE32(fixtures::withLE32(wav, 4, 0x7FFFF024), 40, 0x7FFFF000), 1,
         ""},
        {"Half.aif", cut(aiff, 54 + 2000), 1, "The file ends early: 1,000 of 2,000 frames could be read"},
        {"Cut.sf2", cut(sf2, sf2.size() - 1000), 29, "The file ends early: 29 of 50 instruments could be read"},
        {"Start.sf2", cut(sf2, sf2.size() * 6 / 10), 0, "The file ends early: none of its instruments could be read"},
        {"Format size.wav", fixtures::withLE32(silence, 16, 0xFFFF), 0,
         "The file is damaged: the size of its \"fmt\" chunk runs over its audio data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstrumentFile file;
        file.fromFile(dir.write(c.name, c.bytes), false);
        // Counts only instruments with a zone, so one that lost its samples does not count as
        // read.
        EXPECT_EQ(size_t(std::count_if(file.instruments.begin(), file.instruments.end(),
                                       [](const Instrument& i) { return !i.keybanks.empty(); })),
                  c.instruments);
        expectZonesIndexWaves(file);
        EXPECT_EQ(file.status, c.status);
    }

    // Half a FLAC stream: what was decoded of how much the stream announces.
    testsupport::Bytes tone;
    // One second of a steady tone, long enough that half of the encoded stream still decodes to
    // some audio.
    for (int i = 0; i < 44100; ++i)
        tone.le16(uint16_t(int16_t(9000 * std::sin(i * 0.03))));
    const std::string source = dir.write("tone.wav", audiotest::WavBuilder().fmt(1, 1, 44100, 16).data(tone.data()).done());
    ASSERT_EQ(audiotest::runTool({"flac", "--silent", "-f", "-o", dir.file("tone.flac"), source}), 0);
    ASSERT_EQ(audiotest::runTool({"oggenc", "-Q", "-o", dir.file("tone.ogg"), source}), 0);
    const std::vector<uint8_t> flac = testsupport::readFile(dir.file("tone.flac"));
    const std::vector<uint8_t> ogg = testsupport::readFile(dir.file("tone.ogg"));
    InstrumentFile file;
    file.fromFile(dir.write("Half.flac", cut(flac, flac.size() / 2)), false);
    ASSERT_EQ(file.instruments.size(), 1u);
    // How much half a stream yields depends on the encoder, so the test checks only that it is
    // some but not all, and builds the expected status from the decoded count.
    const size_t frames = file.waves.at(0).left.size() / 2;
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, 44100u);
    EXPECT_EQ(file.status, "The file is damaged or cut short: " + PrintIntWithCommas((long long)frames) +
                               " of 44,100 frames could be read");

    // Cut before any audio: the stream information alone, half the Vorbis
    // headers (they take most of a second of Vorbis).
    const Case nothing[] = {
        {"Header.flac", cut(flac, 42), 0, "The file is damaged: no audio could be decoded"},
        {"Header.ogg", cut(ogg, ogg.size() / 2), 0, "The file is damaged: its Vorbis stream cannot be read"},
    };
    for (const Case& c : nothing) {
        SCOPED_TRACE(c.name);
        // Reads into the object that still holds the half FLAC file, so an empty result also shows
        // that a failed read clears the earlier one.
        file.fromFile(dir.write(c.name, c.bytes), false);
        EXPECT_TRUE(file.instruments.empty());
        EXPECT_EQ(file.status, c.status);
    }
}

// A file that no reader takes is named for what it is not, after its name.
TEST(InstrumentFileImportTest, AFileNoReaderTakesIsNamedAfterItsExtension)
{
    testsupport::TempDir dir;
    // The seed is fixed, so the noise is the same on each run and cannot by chance begin like a
    // known format in just some of them.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(4096);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    // The reason follows the extension, and "Noise.AIF" shows that its case does not matter. An
    // extension outside the known formats gets the general sentence.
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"Noise.wav", "This is not a WAV file"},
        {"Noise.AIF", "This is not an AIFF file"},
        {"Noise.flac", "This is not a FLAC file"},
        {"Noise.sf2", "This is not a SoundFont 2 file"},
        {"Noise.bin", "This is not an audio or instrument file the program reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, noise);
        InstrumentFile file;
        file.fromFile(path, false);
        EXPECT_TRUE(file.instruments.empty());
        // A file that no reader takes leaves the status empty, unlike a damaged one. The caller
        // has to ask NotReadable for the reason, which needs only the path.
        EXPECT_EQ(file.status, "");
        EXPECT_EQ(InstrumentFile::NotReadable(path), c.reason);
    }
}
