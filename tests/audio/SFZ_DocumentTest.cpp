/*
 * Checks how SFZ text becomes an InstrumentFile. The tests write small .sfz files and waves into a
 * temporary folder, run SFZ_Document::fromFile on them and compare the instruments, keybanks and
 * waves left in doc.file. Samples and includes are looked up on disk, so they have to be written
 * before the read. Tables pin opcode values, note names and sample paths; the other tests cover
 * text layout, nested includes and refused files.
 */
#include "audio/SFZ_Document.h"

#include "tests/audio/InstrumentFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Writes the SFZ text beside a.wav (100 frames, "smpl" loop 10..49) and
// reads it.
InstrumentFile readSfz(testsupport::TempDir& dir, const std::string& text, const std::string& name = "test.sfz")
{
    if (!fs::exists(dir.file("a.wav")))
        dir.write("a.wav", fixtures::wav(100, 1, 10, 49));
    SFZ_Document doc;
    // EXPECT rather than ASSERT, because the bare return in ASSERT does not compile in a function
    // that returns a value.
    EXPECT_TRUE(doc.fromFile(dir.write(name, text)));
    return std::move(doc.file);
}

// Returns a reference into the caller's file, so the callers keep the result of readSfz in a named
// variable for as long as they use the keybank.
const Keybank& onlyKeybank(const InstrumentFile& file)
{
    // EXPECT does not stop the test, so the failure path needs a valid object to refer to instead
    // of indexing an empty vector.
    static const Keybank none;
    EXPECT_EQ(file.instruments.size(), 1u);
    if (file.instruments.size() != 1 || file.instruments[0].keybanks.size() != 1) {
        ADD_FAILURE() << "expected one keybank";
        return none;
    }
    return file.instruments[0].keybanks[0];
}

} // namespace

// A region takes an opcode it lacks from the nearest enclosing header: with global lovel=3 and
// master lovel=2 it gets 2. Numbers wrap at 256, so lovel=300 is 300 - 256 = 44, while 12x is no
// number and leaves the default.
TEST(SFZ_DocumentTest, OpcodeTable)
{
    struct Case
    {
        const char* text;
        // loopMode is 0 for no loop, 1 forward, 2 backward, 3 alternate. loopEnd is one past the
        // last looped frame, so loop_end=70 becomes 71; 2147483647 stays, since adding one would
        // overflow an int.
        int root, low, high, lowVel, loopMode, loopStart, loopEnd;
        // level is a linear gain: volume=-6 gives 10^(-6/20), about 0.501, and takes precedence
        // over the amplitude=50 beside it. fine is in semitones, so tune=-10 cents is -0.1.
        double level, fine;
    };
    // a.wav loops from 10 to 50 (forward; frame 49 is its last) and keeps
    // root 60. SFZ's end and loop_end name the last frame, as "smpl" does.
    const Case cases[] = {
        {"<region> lokey=60 hikey=72 pitch_keycenter=64 sample=a.wav", 64, 60, 72, 0, 1, 10, 50, 1.0, 0},
        {"<group> lovel=64\n<region> sample=a.wav lovel=1", 60, 0, 127, 1, 1, 10, 50, 1.0, 0},
        {"<group> lovel=64\n<region> sample=a.wav", 60, 0, 127, 64, 1, 10, 50, 1.0, 0},
        {"<region> sample=a.wav volume=-6 amplitude=50", 60, 0, 127, 0, 1, 10, 50, std::pow(10.0, -0.3), 0},
        {"<region> sample=a.wav amplitude=50", 60, 0, 127, 0, 1, 10, 50, 0.5, 0},
        {"<region> sample=a.wav tune=+10", 60, 0, 127, 0, 1, 10, 50, 1.0, 0},
        {"<region> sample=a.wav tune=-10", 60, 0, 127, 0, 1, 10, 50, 1.0, -0.1},
        {"<region> sample=a.wav loop_mode=loop_continuous loop_type=alternate", 60, 0, 127, 0, 3, 10, 50, 1.0, 0},
        {"<region> sample=a.wav loopmode=loop_sustain loop_type=backward", 60, 0, 127, 0, 2, 10, 50, 1.0, 0},
        {"<region> sample=a.wav loop_mode=one_shot", 60, 0, 127, 0, 0, 10, 50, 1.0, 0},
        {"<region> sample=a.wav end=80 loop_end=70 loopstart=5", 60, 0, 127, 0, 1, 5, 71, 1.0, 0},
        {"<region> sample=a.wav end=80", 60, 0, 127, 0, 1, 10, 81, 1.0, 0},
        {"<region> sample=a.wav loop_start=9 loop_end=5631", 60, 0, 127, 0, 1, 9, 5632, 1.0, 0},
        {"<region> sample=a.wav loop_end=2147483647", 60, 0, 127, 0, 1, 10, 2147483647, 1.0, 0},
        {"<global> lovel=3\n<master> lovel=2\n<group> hikey=50\n<region> sample=a.wav", 60, 0, 50, 2, 1, 10, 50, 1.0, 0},
        {"<region> sample=a.wav key=c4", 60, 60, 60, 0, 1, 10, 50, 1.0, 0},
        {"<region> sample=a.wav lovel=300", 60, 0, 127, 44, 1, 10, 50, 1.0, 0},
        {"<region> sample=a.wav lovel=12x", 60, 0, 127, 0, 1, 10, 50, 1.0, 0},
        // A repeated opcode keeps its first value.
        {"<region> sample=a.wav lovel=5 lovel=9", 60, 0, 127, 5, 1, 10, 50, 1.0, 0},
        // Control opcodes other than default_path are not read.
        {"<control> lovel=9 set_cc1=64\n<region> sample=a.wav", 60, 0, 127, 0, 1, 10, 50, 1.0, 0},
        // A header completes the region before it.
        {"<region> sample=a.wav <region> lovel=7", 60, 0, 127, 0, 1, 10, 50, 1.0, 0},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const InstrumentFile file = readSfz(dir, c.text);
        const Keybank& k = onlyKeybank(file);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(k.wave, 0);
        EXPECT_EQ(k.rootKey, c.root);
        EXPECT_EQ(k.lowKey, c.low);
        EXPECT_EQ(k.highKey, c.high);
        EXPECT_EQ(k.lowVel, c.lowVel);
        EXPECT_EQ(k.loopMode, c.loopMode);
        EXPECT_EQ(k.loopStart, c.loopStart);
        EXPECT_EQ(k.loopEnd, c.loopEnd);
        EXPECT_NEAR(k.level, c.level, 1e-12);
        EXPECT_NEAR(k.fineTune, c.fine, 1e-12);
    }
}

TEST(SFZ_DocumentTest, NoteNamesUseTheSfzNumbering)
{
    struct Case
    {
        const char* value;
        int note;
    };
    // The note is (octave + 1) * 12 + semitone, so g9 is 10 * 12 + 7 = 127. c10 would be 132,
    // above the MIDI range, and gives 255, as does text that is no note. The plain number 300
    // wraps to 44 instead.
    const Case cases[] = {{"c4", 60}, {"C4", 60},  {"c#4", 61}, {"db4", 61}, {"c-1", 0},   {"g9", 127},
                          {"60", 60}, {"300", 44}, {"b3", 59},  {"x4", 255}, {"c10", 255}, {"", 255}};
    for (const Case& c : cases)
        EXPECT_EQ(SFZ_Document::parseNote(c.value), c.note) << c.value;
}

TEST(SFZ_DocumentTest, CommentsBlanksAndNames)
{
    testsupport::TempDir dir;
    dir.write("My Piano.wav", fixtures::wav(20));
    // The sample name contains a blank, so its value cannot end at the first blank; it runs up to
    // the comment.
    const InstrumentFile file = readSfz(dir, "<region> sample=My Piano.wav // comment\n", "Grand_Piano.sfz");
    ASSERT_EQ(file.instruments.size(), 1u);
    EXPECT_EQ(file.instruments[0].name, "Grand Piano");
    ASSERT_EQ(file.instruments[0].keybanks.size(), 1u);
    ASSERT_EQ(file.waves.size(), 1u);
    // left holds bytes, two per 16-bit frame.
    EXPECT_EQ(file.waves[0].left.size(), 40u);
}

TEST(SFZ_DocumentTest, FileAsToolsWriteIt)
{
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "Samples" / "piano");
    dir.write("Samples/piano/a4.wav", fixtures::wav(30));
    // Starts with a UTF-8 byte order mark, ends lines with CR LF and separates opcodes by tabs.
    // default_path and sample join to Samples\Piano\A4.wav, which must find Samples/piano/a4.wav
    // despite backslashes and case.
    const std::string text = "\xEF\xBB\xBF<control>\r\ndefault_path=Samples\\\r\n\r\n<group>\tlovel=10\r\n"
                             "<region>\tsample=Piano\\A4.wav\tkey=a4\r\n";
    const InstrumentFile file = readSfz(dir, text);
    const Keybank& k = onlyKeybank(file);
    EXPECT_EQ(k.rootKey, 69);
    EXPECT_EQ(k.lowVel, 10);
    ASSERT_EQ(file.waves.size(), 1u);
    EXPECT_EQ(file.waves[0].left.size(), 60u);
}

TEST(SFZ_DocumentTest, SamplePathTable)
{
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "Programs");
    fs::create_directories(dir.path() / "Samples");
    fs::create_directories(dir.path() / "Programs" / "x.wav");
    dir.write("Samples/a.wav", fixtures::wav(10));
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that skipped
    // the type check would hang here.
    ASSERT_EQ(::mkfifo(dir.file("Programs/fifo.wav").c_str(), 0600), 0);

    struct Case
    {
        std::string sample;
        size_t keybanks;
    };
    // Paths start from Programs, the folder of p.sfz. The length 18 keeps the NUL and the x after
    // it; cut at the NUL, the path would name the real a.wav and give one keybank.
    const Case cases[] = {
        {"../Samples/a.wav", 1},
        {"..\\Samples\\A.WAV", 1},
        {"fifo.wav", 0},
        {"/dev/zero", 0},
        {std::string("../Samples/a.wav\0x", 18), 0},
        {"x.wav", 0},
        {"missing.wav", 0},
    };
    for (const Case& c : cases) {
        SFZ_Document doc;
        ASSERT_TRUE(doc.fromFile(dir.write("Programs/p.sfz", "<region> sample=" + c.sample + "\n")));
        ASSERT_EQ(doc.file.instruments.size(), 1u);
        EXPECT_EQ(doc.file.instruments[0].keybanks.size(), c.keybanks) << c.sample;
        EXPECT_EQ(doc.file.waves.size(), c.keybanks) << c.sample;
    }
}

TEST(SFZ_DocumentTest, Includes)
{
    testsupport::TempDir dir;
    dir.write("a.wav", fixtures::wav(10));
    {
        // A file that includes itself, and a loop a -> b -> a, end.
        dir.write("self.sfz", "#include \"self.sfz\"\n<region> sample=a.wav\n");
        SFZ_Document doc;
        ASSERT_TRUE(doc.fromFile(dir.file("self.sfz")));
        // The inner include is skipped, but the rest of the file is still read, so the region
        // counts once.
        EXPECT_EQ(doc.file.instruments[0].keybanks.size(), 1u);

        dir.write("loop_a.sfz", "<region> sample=a.wav\n#include \"loop_b.sfz\"\n");
        dir.write("loop_b.sfz", "<region> sample=a.wav lovel=2\n#include \"loop_a.sfz\"\n");
        SFZ_Document loop;
        ASSERT_TRUE(loop.fromFile(dir.file("loop_a.sfz")));
        EXPECT_EQ(loop.file.instruments[0].keybanks.size(), 2u);
    }
    {
        // A chain of 20 files, each with one region: 16 nested levels are read.
        for (int i = 0; i < 20; ++i)
            dir.write("chain" + std::to_string(i) + ".sfz",
                      "<region> sample=a.wav\n#include \"chain" + std::to_string(i + 1) + ".sfz\"\n");
        SFZ_Document doc;
        ASSERT_TRUE(doc.fromFile(dir.file("chain0.sfz")));
        // chain0 plus 16 included files give 17 regions, fewer than the 20 files, so the depth
        // limit ends the chain and not the missing chain20.sfz.
        EXPECT_EQ(doc.file.instruments[0].keybanks.size(), size_t(1 + SFZ_Document::kMaxIncludeDepth));
    }
    {
        // Included opcodes join the header being read.
        dir.write("common.sfzh", "lovel=33\n");
        SFZ_Document doc;
        ASSERT_TRUE(doc.fromFile(dir.write("inc.sfz", "<group>\n#include \"common.sfzh\"\n<region> sample=a.wav\n")));
        ASSERT_EQ(doc.file.instruments[0].keybanks.size(), 1u);
        EXPECT_EQ(doc.file.instruments[0].keybanks[0].lowVel, 33);
    }
}

TEST(SFZ_DocumentTest, RefusedFiles)
{
    testsupport::TempDir dir;
    SFZ_Document doc;
    EXPECT_FALSE(doc.fromFile(dir.write("x.txt", "<region> sample=a.wav")));
    EXPECT_FALSE(doc.fromFile(dir.write("empty.sfz", "")));
    EXPECT_FALSE(doc.fromFile(dir.file("missing.sfz")));
    // Regions without sample, or whose sample has no audio, are dropped.
    dir.write("bad.wav", "not audio");
    EXPECT_TRUE(doc.fromFile(dir.write("none.sfz", "<region> lokey=1\n<region> sample=bad.wav\n")));
    // A file without playable regions still loads, as one empty instrument.
    ASSERT_EQ(doc.file.instruments.size(), 1u);
    EXPECT_TRUE(doc.file.instruments[0].keybanks.empty());
    EXPECT_TRUE(doc.file.waves.empty());
}
