// Waveform and keybank import into a Zodover document, and the importers of
// Zodover-generation and Motif XS-generation files.
#include "instrument/X7_Import.h"

#include "audio/InstrumentFile.h"
#include "core/Archive.h"
#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/HeadlessGuiDriver.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "core/ResourceBuffer.h"
#include "instrument/X7_Document.h"
#include "instrument/Yamaha_XS.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/audio/ImportFixtures.h"
#include "tests/audio/InstrumentFixtures.h"
#include "tests/instrument/YamahaXSFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Builds small instrument files in a temporary folder, imports them, and checks the keybanks, loop
// points, bank places and message boxes that result. Two paths are covered: the importers that
// turn a synthesizer's file into an InstrumentFile, and the document's own import, which reads
// waveforms from a file and then places them in a bank. The helpers here change state shared by
// the process, such as the resource folder and the importer list, and undo it in their
// destructors, so they must live as long as the test that needs them. Content numbers used
// throughout are 0x10001 plus the zero-based place in the user bank.
struct Resources
{
    Resources()
    {
        const char* root = std::getenv("FERROWIN_SOURCE_DIR");
        SetResourceBufferFolder(std::string(root ? root : "") + "/resources");
    }
    ~Resources() { SetResourceBufferFolder(""); }
};

// The document's type is worked out from a file name, so the name only has to end in the right
// extension; no file of that name is opened.
std::unique_ptr<X7_Document> userDoc()
{
    auto doc = std::make_unique<X7_Document>();
    doc->newDocument(XS_Document::TypeOfFilename("a.X7U"));
    return doc;
}

// Installs the Yamaha importers for one test.
struct WithYamahaImporters
{
    // The list is copied in the initializer, before the body installs the importers, so the
    // destructor can restore what was there before. The list is shared by the whole process, and
    // leaving it changed would alter what later tests can open.
    WithYamahaImporters() : saved(InstrumentFile::Importers()) { InstallYamahaImporters(); }
    ~WithYamahaImporters() { InstrumentFile::SetImporters(saved); }
    std::vector<InstrumentFile::ImporterEntry> saved;
};

// A 16-bit mono keybank of n frames.
XS_Keybank* keybank(int frames, XS_Keybank::XS_Format format = XS_Keybank::Default16)
{
    // The pointer is raw because every caller passes it on to a waveform's addKeybank.
    auto* kb = new XS_Keybank();
    // Two bytes for each frame. The pattern i * 7 wraps at 256, so byte 37 is 259 - 256 = 3.
    kb->audio.left.resize(2 * frames);
    for (int i = 0; i < 2 * frames; ++i)
        kb->audio.left[size_t(i)] = static_cast<unsigned char>(i * 7);
    kb->format = format;
    // Must come after the audio is filled in, as the length is taken from it; a caller that
    // changes the audio later has to call it again.
    kb->validateLength();
    return kb;
}

} // namespace

TEST(X7_Import, FormatListsAndTheirOrder)
{
    EXPECT_EQ(MG_Formats(), (qv::vector<std::string>{"Y2U", "Y2L", "X7A", "X7U", "X7L", "X8A", "X8U", "X8L"}));
    EXPECT_EQ(XS_Formats(),
              (qv::vector<std::string>{"X3A", "X3V", "X3W", "X0A", "X0V", "X0W", "X6A", "X6V", "X6W"}));
    // Installing puts both Yamaha lists ahead of the general formats, in the order tested just
    // above. The whole list is compared, so a format added or moved anywhere shows up here.
    WithYamahaImporters importers;
    const qv::vector<std::string> expected{"Y2U", "Y2L", "X7A", "X7U", "X7L", "X8A", "X8U", "X8L", "X3A", "X3V",
                                           "X3W", "X0A", "X0V", "X0W", "X6A", "X6V", "X6W", "sf2", "sfz", "gig",
                                           "akp", "xpm", "wav", "aiff", "aif", "mp3", "mp2", "mp1", "ogg", "flac"};
    EXPECT_EQ(InstrumentFile::SupportedFormats(), expected);
}

TEST(X7_Import, MotifXsZoneTable)
{
    struct Case
    {
        int index;          // record byte
        uint8_t value;
        const char* what;
        double expected;
    };
    // Each row changes one byte. Pan maps 1..127 to 0..1 as (value - 1) / 126, so 64 gives 63 /
    // 126 = 0.5, and 0 is held at 0.0. Tuning is centred on 64: coarse 52 gives -12, and fine 96
    // gives 32 / 64 = 0.5. Loop modes 0 and 1 swap, 2 stays, and an unknown 7 falls back to 0.
    const std::vector<Case> cases{
        {15, 0, "loopMode", 1}, {15, 1, "loopMode", 0},    {15, 2, "loopMode", 2},  {15, 7, "loopMode", 0},
        {4, 127, "level", 1.0}, {4, 0, "level", 0.0},      {5, 1, "pan", 0.0},      {5, 64, "pan", 0.5},
        {5, 127, "pan", 1.0},   {5, 0, "pan", 0.0},        {10, 96, "fine", 0.5},   {10, 32, "fine", -0.5},
        {9, 52, "coarse", -12}, {8, 48, "root", 48},       {0, 12, "lowKey", 12},   {1, 100, "highKey", 100},
        {2, 5, "lowVel", 5},    {3, 90, "highVel", 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.value));
        motif_xs::XS_Keybank kb;
        // A record with ordinary values, rebuilt for every row so that one case cannot affect the
        // next.
        kb.bytes = {0, 127, 1, 127, 100, 64, 0, 0, 60, 64, 64, 1, 0, 0, 0, 1, 0, 0, 0, 0};
        kb.bytes[size_t(c.index)] = c.value;
        // Twenty bytes are ten 16-bit frames, which keeps the loop end of 9 within the audio.
        kb.wave.left.resize(20);
        kb.start = 1;
        kb.loopStart = 2;
        kb.loopEnd = 9;
        Keybank zone;
        ASSERT_TRUE(ZoneOfKeybank(kb, zone));
        const std::string w = c.what;
        // The last branch takes any name not listed before it, so a new row with a new field name
        // needs its own branch here or it will be compared with highVel.
        const double got = w == "loopMode" ? zone.loopMode
                           : w == "level"  ? zone.level
                           : w == "pan"    ? zone.pan
                           : w == "fine"   ? zone.fineTune
                           : w == "coarse" ? zone.coarseTune
                           : w == "root"   ? zone.rootKey
                           : w == "lowKey" ? zone.lowKey
                           : w == "highKey" ? zone.highKey
                           : w == "lowVel" ? zone.lowVel
                                           : zone.highVel;
        EXPECT_DOUBLE_EQ(got, c.expected);
        EXPECT_EQ(zone.start, 1);
        EXPECT_EQ(zone.loopStart, 2);
        EXPECT_EQ(zone.loopEnd, 9);
        // The zone alone does not know its sample; the index stays -1 until the importer that
        // collects the waves sets it.
        EXPECT_EQ(zone.wave, -1);
    }

    // Undecodable formats and empty keybanks with the following field set are skipped.
    motif_xs::XS_Keybank kb;
    kb.wave.left.resize(8);
    Keybank zone;
    kb.format = 3;
    EXPECT_FALSE(ZoneOfKeybank(kb, zone));
    // Only the format differs from the refused case above, which shows that it was the format that
    // decided.
    kb.format = 2;
    EXPECT_TRUE(ZoneOfKeybank(kb, zone));
    kb.wave.left.clear();
    // No audio but an end of 5 promises frames that are not there, so the zone is refused. With an
    // end of 0 the keybank is merely empty and is kept.
    kb.end = 5;
    EXPECT_FALSE(ZoneOfKeybank(kb, zone));
    kb.end = 0;
    EXPECT_TRUE(ZoneOfKeybank(kb, zone));
}

TEST(X7_Import, ImportXsReadsAMotifXsFile)
{
    xsfx::Record plain;  // 2 frames, loop mode from byte 15
    plain.bytes[15] = 2;
    plain.bytes[4] = 127;
    plain.loopEnd = 2;
    plain.end = 2;
    xsfx::Record lpc = plain;
    // Byte 14 holds the format, and 3 is the one ZoneOfKeybank refuses.
    lpc.bytes[14] = 3;
    xsfx::Record emptySkipped = plain;
    emptySkipped.end = 5;
    xsfx::Record emptyKept = plain;
    emptyKept.end = 0;
    xsfx::Container c;
    c.version = "1.0.0";
    // Four records go in and two should come out: the first and the last. The two in the middle
    // are each dropped for a different reason.
    const std::vector<xsfx::Record> records{plain, lpc, emptySkipped, emptyKept};
    xsfx::Entry wfm;
    wfm.number = 1;
    wfm.size = 4;
    wfm.name = "Motif Wave";
    wfm.filename = "wave.wfm";
    // Waveform records and audio each have an index chunk and a data chunk. The audio blocks line
    // up with the records by position, so the last two records, which have no audio, still need
    // their empty blocks.
    c.chunks = {{"EWFM", {xsfx::entr(wfm.body("Motif XS"))}},
                {"DWFM", {xsfx::data(xsfx::dwfmBody("Motif XS", records))}},
                {"EWIM", {xsfx::entr(wfm.body("Motif XS"))}},
                {"DWIM", {xsfx::data(xsfx::dwimBody({{1, 2, 3, 4}, {5, 6, 7, 8}, {}, {}}))}}};
    testsupport::TempDir dir;
    const std::string path = dir.write("motif.x0w", c.build());
    {
        // Import_XS reports only true or false. Opening the container directly first shows a badly
        // built fixture with its status text, apart from any fault of the importer.
        motif_xs::X0V_Document probe;
        ASSERT_TRUE(probe.fromFile(path)) << probe.status;
    }
    InstrumentFile file;
    ASSERT_TRUE(Import_XS(file, path));
    ASSERT_EQ(file.instruments.size(), 1u);
    EXPECT_EQ(file.instruments[0].name, "Motif Wave");
    const auto& zones = file.instruments[0].keybanks;
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].loopMode, 2);
    EXPECT_EQ(zones[0].level, 1.0);
    EXPECT_EQ(zones[0].wave, 0);
    // Skipped records leave no gap in the numbering: this zone comes from the fourth record and
    // yet points to wave 1.
    EXPECT_EQ(zones[1].wave, 1);
    ASSERT_EQ(file.waves.size(), 2u);
    EXPECT_EQ(file.waves[0].bits, 16);
    // Four bytes, the two 16-bit frames of the first record.
    EXPECT_EQ(file.waves[0].left.size(), 4u);
    EXPECT_TRUE(file.waves[1].left.empty());

    // The extension decides before anything is read.
    InstrumentFile other;
    // The contents are the same valid file; only the name differs, and that alone makes the
    // importer refuse. The next line tries the reverse with the other importer.
    EXPECT_FALSE(Import_XS(other, dir.write("motif.X7U", c.build())));
    EXPECT_FALSE(Import_MG(other, path));
    EXPECT_TRUE(other.instruments.empty());
}

// A saved user file holds exactly the bytes the document stores in memory:
// the keybanks' audio, which the file stream takes from where it lies, comes
// out as copies of it do (many keybanks, mono and stereo, short and long).
TEST(X7_Import, SavedUserFileHoldsTheBytesStoredInMemory)
{
    testsupport::TempDir dir;
    auto doc = userDoc();
    // A fixed seed gives the same sizes and contents on each run, so a failure can be repeated.
    std::mt19937 random(3);
    for (int w = 0; w < 6; ++w) {
        XS_Wave wave(qv::sprintf("Wave %d", w));
        wave.setLocation(1, w, doc->model);
        for (int k = 0; k < 40; ++k) {
            // One keybank in each waveform is far longer than the rest, 300,000 bytes a channel,
            // so that both large and small blocks pass through the stream.
            const int frames = k == 7 ? 150000 : 1 + int(random() % 20000);
            XS_Keybank* kb = keybank(frames);
            // The waveform number shifts which keybanks are stereo. The long one, k = 7, is mono
            // in most waveforms and stereo for w = 2 and w = 5, where k + w is 9 and 12.
            if ((k + w) % 3 == 0) {
                kb->audio.channels = 2;
                kb->audio.right.resize(kb->audio.left.size());
                // Random bytes differ from the left channel's pattern, so channels written in the
                // wrong order would not go unnoticed.
                for (unsigned char& c : kb->audio.right)
                    c = static_cast<unsigned char>(random());
                kb->validateLength();
            }
            wave.addKeybank(kb);
        }
        ASSERT_TRUE(doc->waves.addPatch(wave, doc->model));
    }
    const std::string saved = dir.file("many.X7U");
    ASSERT_TRUE(doc->toFile(saved)) << doc->status;
    Archive inMemory;
    ASSERT_TRUE(doc->storeDocument(inMemory));
    Buffer want;
    inMemory.toBuffer(want);
    const std::vector<uint8_t> got = testsupport::readFile(saved);
    // This has to be fatal: the three-iterator equal below reads as many bytes from want as got
    // holds and would run past the end of a shorter one.
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
}

TEST(X7_Import, ImportMgSkipsCompressedKeybanksAndPostsNothing)
{
    Resources resources;
    CoreApp app;
    testsupport::TempDir dir;
    auto doc = userDoc();
    {
        XS_Wave first("First Wave");
        first.setLocation(1, 0, doc->model);
        // The compressed keybank comes first, so dropping it has to shift the one behind it to the
        // front.
        first.addKeybank(keybank(100, XS_Keybank::LPC));
        first.addKeybank(keybank(64));
        ASSERT_TRUE(doc->waves.addPatch(first, doc->model));
        XS_Wave second("Second Wave");
        second.setLocation(1, 1, doc->model);
        second.addKeybank(keybank(32));
        ASSERT_TRUE(doc->waves.addPatch(second, doc->model));
    }
    const std::string saved = dir.file("user.X7U");
    ASSERT_TRUE(doc->toFile(saved)) << doc->status;
    // Saving may leave tasks in the queue. They are run off here so that the count taken after the
    // import can only be the import's own.
    CoreApp::runPendingTasks();
    // The format list is in capitals; a lower-case extension must be recognised all the same.
    const std::string lower = dir.file("user.x7u");
    std::filesystem::copy_file(saved, lower);

    InstrumentFile file;
    // Loaded on a worker, as the waveform import does.
    ASSERT_TRUE(std::async(std::launch::async, [&] { return Import_MG(file, lower); }).get());
    // Nothing was waiting for the GUI thread, so the load on the worker posted no task to it.
    EXPECT_EQ(CoreApp::processTasks(), 0);
    ASSERT_EQ(file.instruments.size(), 2u);
    EXPECT_EQ(file.instruments[0].name, "First Wave");
    EXPECT_EQ(file.instruments[0].keybanks.size(), 1u);
    EXPECT_EQ(file.instruments[1].name, "Second Wave");
    EXPECT_EQ(file.instruments[1].keybanks.size(), 1u);
    ASSERT_EQ(file.waves.size(), 2u);
    // 64 frames of 2 bytes: this is the plain keybank, not the compressed one of 100 frames.
    EXPECT_EQ(file.waves[0].left.size(), 128u);
    EXPECT_EQ(file.instruments[1].keybanks[0].wave, 1);

    // Through the dispatch, and not for the X7B kind.
    WithYamahaImporters importers;
    InstrumentFile dispatched;
    dispatched.fromFile(lower, false);
    EXPECT_EQ(dispatched.instruments.size(), 2u);
    // The same bytes under an extension that is in neither format list: both importers refuse it,
    // and the dispatch ends with nothing loaded.
    const std::string x7b = dir.file("user.X7B");
    std::filesystem::copy_file(saved, x7b);
    InstrumentFile none;
    EXPECT_FALSE(Import_MG(none, x7b));
    EXPECT_FALSE(Import_XS(none, x7b));
    none.fromFile(x7b, false);
    EXPECT_TRUE(none.instruments.empty());
    EXPECT_TRUE(none.waves.empty());
}

TEST(X7_Import, BankFullTable)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("three.sf2", importfixtures::soundFont(3));
    struct Case
    {
        int place;
        int count;
        std::vector<int> contents;
        bool bankFull;
        // Compared only when a box is expected; in rows without text the value is a filler.
        qv::MessageBoxKind kind;
        std::string text;  // empty: no box
    };
    const std::string shown = GetCompactPath(path);
    // The bank has 1024 places, the last being 1023 with number 0x10400. Three waveforms from 1021
    // fill it exactly, and that does not count as full. From 1022 the third has no place, which is
    // a warning. From 1024 none fits, which is an error.
    const std::vector<Case> cases{
        {1021, 3, {0x103FE, 0x103FF, 0x10400}, false, qv::MessageBoxKind::Error, ""},
        {1022, 2, {0x103FF, 0x10400}, true, qv::MessageBoxKind::Warning,
         "Not all waveforms could be imported from\n\n  " + shown + "\n\nBank USER is full!"},
        {1024, 0, {}, true, qv::MessageBoxKind::Error,
         "Error importing instrument file\n\n  " + shown + "\n\nBank USER is full!"},
        {0, 3, {0x10001, 0x10002, 0x10003}, false, qv::MessageBoxKind::Error, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        qv::ScopedRecordingMessageBoxes boxes;
        auto doc = userDoc();
        bool bankFull = false;
        EXPECT_EQ(doc->importWaveform(1, c.place, path, false, nullptr, bankFull), c.count);
        EXPECT_EQ(bankFull, c.bankFull);
        // Each row starts from an empty document, so this also shows that nothing was stored
        // outside the places counted.
        EXPECT_EQ(doc->waves.nonEmptyCount(), c.count);
        for (size_t k = 0; k < c.contents.size(); ++k) {
            const XS_Wave* w = doc->waves.findPatch(c.contents[k], doc->model);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->hasData());
            EXPECT_NE(w->name().find("Inst" + std::to_string(k)), std::string::npos) << w->name();
            EXPECT_EQ(w->data.keybanks.size(), 1u);
        }
        const auto seen = boxes.boxes();
        if (c.text.empty()) {
            EXPECT_TRUE(seen.empty());
        } else {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].kind, c.kind);
            EXPECT_EQ(seen[0].text, c.text);
            EXPECT_EQ(seen[0].title, "");
        }
    }
}

// Zones sharing a sample: the last one takes the decoded audio instead of a
// copy, so every earlier one must already hold its own intact copy, and the
// waveforms stored in the bank hold the keybanks the import made.
TEST(X7_Import, InstrumentsSharingASampleEachGetItsAudio)
{
    // 64 frames end on a multiple of 16; 70 frames get 10 frames of silence
    // before them (copies of a shared sample and the last, moved one alike).
    for (const int frames : {64, 70}) {
        SCOPED_TRACE(frames);
        testsupport::TempDir dir;
        // Five instruments over two samples, taken in turn: 0, 2 and 4 use the first, 1 and 3 the
        // second. Instruments 4 and 3 are therefore the last users of their samples.
        const std::string path = dir.write("shared.sf2", importfixtures::soundFont(5, frames, 2));
        qv::ScopedRecordingMessageBoxes boxes;
        auto doc = userDoc();
        bool bankFull = false;
        ASSERT_EQ(doc->importWaveform(1, 0, path, false, nullptr, bankFull), 5);
        // The outer modulo turns a pad of 16 into 0. For 70 frames, 70 % 16 = 6 gives 10; for 64
        // the inner result is 16 and the pad is 0.
        const size_t pad = size_t((16 - frames % 16) % 16);
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            const XS_Wave* w = doc->waves.findPatch(0x10001 + k, doc->model);
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w->data.keybanks.size(), 1u);
            const XS_Keybank& kb = *w->data.keybanks[0];
            const Buffer& left = kb.audio.left;
            ASSERT_EQ(left.size(), 2 * (pad + size_t(frames)));
            // The start point skips the silence, so playback begins at the sample's first real
            // frame.
            EXPECT_EQ(kb.start_point, pad);
            for (size_t i = 0; i < 2 * pad; ++i)
                ASSERT_EQ(left[i], 0) << "byte " << i;
            for (int f = 0; f < frames; ++f) {
                // The samples start at 1000 and 2000 and rise by one a frame. The largest value is
                // 2069, so the two bytes can be joined low byte first without minding the sign.
                const int want = 1000 * (k % 2 + 1) + f;
                const size_t at = 2 * (pad + size_t(f));
                ASSERT_EQ(left[at] | (left[at + 1] << 8), want) << "frame " << f;
            }
        }
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

TEST(X7_Import, OccupiedSlotIsOverwrittenAndUnreadableFileGivesNothing)
{
    testsupport::TempDir dir;
    qv::ScopedRecordingMessageBoxes boxes;
    auto doc = userDoc();
    XS_Wave old("Old");
    old.setLocation(1, 5, doc->model);
    // Two keybanks in the old waveform: a result of one shows that the import replaced it and did
    // not add to it.
    old.addKeybank(keybank(16));
    old.addKeybank(keybank(16));
    ASSERT_TRUE(doc->waves.addPatch(old, doc->model));
    bool bankFull = false;
    EXPECT_EQ(doc->importWaveform(1, 5, dir.write("New_One.wav", fixtures::wav(50)), false, nullptr, bankFull), 1);
    const XS_Wave* w = doc->waves.findPatch(0x10006, doc->model);
    ASSERT_NE(w, nullptr);
    // The name comes from the file's, without its extension and with the underscore turned into a
    // space.
    EXPECT_EQ(w->name(), "New One");
    EXPECT_EQ(w->data.keybanks.size(), 1u);
    EXPECT_EQ(doc->waves.nonEmptyCount(), 1);

    // An unreadable file is told apart from a full bank: the count is 0, bankFull stays false, and
    // this call itself shows no box.
    EXPECT_EQ(doc->importWaveform(1, 6, dir.write("junk.bin", "not audio"), false, nullptr, bankFull), 0);
    EXPECT_FALSE(bankFull);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(X7_Import, WavLoopAndChannels)
{
    testsupport::TempDir dir;
    qv::ScopedRecordingMessageBoxes boxes;
    auto doc = userDoc();
    bool bankFull = false;

    // A loop from 100 to 1000 (end exclusive; stored inclusive in "smpl").
    ASSERT_EQ(doc->importWaveform(1, 0, dir.write("loop.wav", fixtures::wav(1200, 1, 100, 999)), false, nullptr,
                                  bankFull),
              1);
    const XS_Wave* looped = doc->waves.findPatch(0x10001, doc->model);
    ASSERT_NE(looped, nullptr);
    ASSERT_EQ(looped->data.keybanks.size(), 1u);
    const XS_Keybank* kb = looped->data.keybanks[0];
    EXPECT_EQ(kb->play_mode, 0);
    // Audio is cut off at the loop end and padded in front so that the end falls on a multiple of
    // 16. The end is 1000 and 1000 % 16 = 8, so 8 frames go before it: the start is 8, the loop
    // 100 + 8 = 108, and the end 1008 = 63 * 16.
    EXPECT_EQ(kb->start_point, 8u);
    EXPECT_EQ(kb->loop_point, 108u);
    EXPECT_EQ(kb->end_point, 1008u);

    audiotest::WavBuilder stereo;
    // 400 bytes are 100 stereo frames of 4 bytes each.
    stereo.fmt(1, 2, 44100, 16).data(std::vector<uint8_t>(400, 3));
    ASSERT_EQ(doc->importWaveform(1, 1, dir.write("stereo.wav", stereo.done()), false, nullptr, bankFull), 1);
    const XS_Wave* two = doc->waves.findPatch(0x10002, doc->model);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->data.keybanks.size(), 1u);
    EXPECT_EQ(two->data.keybanks[0]->audio.channels, 2);
    EXPECT_EQ(looped->data.keybanks[0]->audio.channels, 1);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(X7_Import, ImportKeybank)
{
    testsupport::TempDir dir;
    qv::ScopedRecordingMessageBoxes boxes;
    auto doc = userDoc();
    XS_Wave wave("Target");
    wave.addKeybank(keybank(16));

    XS_Keybank* added = doc->importKeybank(&wave, dir.write("Take.wav", fixtures::wav(300)));
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(wave.data.keybanks.size(), 2u);
    // The returned pointer is the very keybank the waveform now holds at its end, not a second
    // copy, so the caller must not delete it.
    EXPECT_EQ(wave.data.keybanks[1], added);
    EXPECT_TRUE(boxes.boxes().empty());

    // A file that is there but no audio is unsupported; one that is not
    // there, or cannot be opened, says so as File > Open does.
    const std::string text = dir.write("notes.txt", "just some text");
    const std::string missing = dir.file("Missing.wav");
    // A folder with an audio extension exists, so it passes the test for a file that is not there
    // and fails only when it is opened.
    std::filesystem::create_directory(dir.file("Folder.wav"));
    const struct
    {
        std::string path;
        std::string box;
    } failures[] = {
        {text, "Unsupported audio file\n\n" + GetCompactPath(text)},
        {missing, "File not found!\n\n" + GetCompactPath(missing)},
        {dir.file("Folder.wav"), "Cannot open file\n\n" + GetCompactPath(dir.file("Folder.wav")) + "\n\nIt is a folder"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.path);
        // Boxes pile up in the recorder, so they are cleared for each case to let the count of one
        // mean this case alone.
        boxes.clear();
        EXPECT_EQ(doc->importKeybank(&wave, failure.path), nullptr);
        // A failed import leaves the waveform as it was, with the two keybanks from before.
        EXPECT_EQ(wave.data.keybanks.size(), 2u);
        const auto seen = boxes.boxes();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, qv::MessageBoxKind::Error);
        EXPECT_EQ(seen[0].text, failure.box);
        EXPECT_EQ(seen[0].title, "");
    }
}

// A WAV that a writer into a pipe left with placeholder sizes imports whole,
// as a waveform and as a keybank, with no warning. A file cut short, or with
// channels beyond the second, imports what was kept, and both roads say what
// was left out.
TEST(X7_Import, AudioFilesImportWholeOrSayWhatWasLeftOut)
{
    testsupport::TempDir dir;
    qv::ScopedRecordingMessageBoxes boxes;
    const std::vector<uint8_t> wav = fixtures::wav(1000);
    // In the plain 44-byte header the RIFF size is at offset 4 and the data size at offset 40.
    // Only these fields change; the 1000 frames behind them stay whole.
    auto streamed = [&wav](uint32_t riffSize, uint32_t dataSize) {
        return fixtures::withLE32(fixtures::withLE32(wav, 4, riffSize), 40, dataSize);
    };
    // Six channels of 2 bytes make 12 bytes a frame. The first 6000 bytes also serve as 1000
    // frames of three channels.
    std::vector<uint8_t> samples(12 * 1000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7);
    const std::vector<uint8_t> six = audiotest::WavBuilder().fmt(1, 6, 44100, 16).data(samples).done();
    const std::vector<uint8_t> k44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    // Six channels as FLAC and three as Ogg Vorbis, encoded from WAV files.
    const std::string three = dir.write(
        "three.wav", audiotest::WavBuilder().fmt(1, 3, 44100, 16).data({samples.begin(), samples.begin() + 6000}).done());
    // The test needs the flac and oggenc command line tools; a result other than 0 ends it here,
    // before the cases look for the encoded files.
    ASSERT_EQ(audiotest::runTool({"flac", "--silent", "-f", "--channel-map=none", "-o", dir.file("Six.flac"),
                                  dir.write("six.wav", six)}),
              0);
    ASSERT_EQ(audiotest::runTool({"oggenc", "-Q", "-o", dir.file("Three.ogg"), three}), 0);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;  // none: the file is there already
        uint32_t frames;
        int channels;
        std::string loss;  // "" for none
    };
    // The streamed pairs keep the RIFF size 0x24 = 36 above the data size, or set both to the same
    // filler, and count as placeholders. "Unsized" changes the data size alone, so it is taken at
    // its word: 0xFFFFFFF0 bytes / 2 = 2,147,483,640 frames, of which 1,000 are there. "Six cut"
    // claims 12 * 2000 bytes and holds half of them.
    const std::vector<Case> cases = {
        {"Streamed.wav", streamed(0xFFFFFFFF, 0xFFFFFFFF), 1000, 1, ""},
        {"Streamed 0.wav", streamed(0, 0), 1000, 1, ""},
        {"Streamed 2 GB.wav", streamed(0x80000024, 0x80000000), 1000, 1, ""},
        {"Streamed 2 GB less 4 KB.wav", streamed(0x7FFFF024, 0x7FFFF000), 1000, 1, ""},
        {"Unsized.wav", fixtures::withLE32(wav, 40, 0xFFFFFFF0), 1000, 1,
         "The file ends early: 1,000 of 2,147,483,640 frames could be read"},
        {"Six.wav", six, 1000, 2, "4 of 6 channels were left out"},
        {"Six cut.wav", fixtures::withLE32(six, 40, 12 * 2000), 1000, 2,
         "The file ends early: 1,000 of 2,000 frames could be read; 4 of 6 channels were left out"},
        {"Six.aif", audiotest::AiffBuilder().comm(6, 1000, 16, k44100).ssnd(samples).done(), 1000, 2,
         "4 of 6 channels were left out"},
        {"Six.flac", {}, 1000, 2, "4 of 6 channels were left out"},
        {"Three.ogg", {}, 1000, 2, "1 of 3 channels was left out"},
    };
    // The one box of a road: a warning of the text, or none for "".
    auto expectBox = [&boxes](const char* road, const std::string& text) {
        const auto seen = boxes.boxes();
        // Cleared once the list has been taken, so the second road of a case starts with no boxes
        // from the first.
        boxes.clear();
        if (text.empty()) {
            // The text of each unwanted box is reported, which tells more than a wrong count
            // would.
            for (const auto& box : seen)
                ADD_FAILURE() << road << ": " << box.text;
            return;
        }
        // A fatal failure inside the lambda leaves only the lambda; the test goes on with the
        // checks after the call.
        ASSERT_EQ(seen.size(), 1u) << road;
        EXPECT_EQ(seen[0].kind, qv::MessageBoxKind::Warning) << road;
        EXPECT_EQ(seen[0].text, text) << road;
    };
    auto doc = userDoc();
    int place = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.bytes.empty() ? dir.file(c.name) : dir.write(c.name, c.bytes);
        bool bankFull = false;
        const int count = doc->importWaveform(1, place, path, false, nullptr, bankFull);
        // Both roads imported the audio: the warning says what of it was
        // left out, not that a waveform was.
        const std::string loss = c.loss.empty() ? ""
                                                : "Not all of the audio could be imported from\n\n  " +
                                                      GetCompactPath(path) + "\n\n" + c.loss + "!";
        expectBox("waveform import", loss);
        ASSERT_EQ(count, 1);
        // The place moves on once for each case, so every file gets its own slot and no import
        // overwrites an earlier one.
        const XS_Wave* imported = doc->waves.findPatch(0x10001 + place++, doc->model);
        ASSERT_NE(imported, nullptr);
        ASSERT_EQ(imported->data.keybanks.size(), 1u);
        const XS_Keybank* kb = imported->data.keybanks[0];
        // The difference leaves out the silence in front: 1000 frames are padded by 8, yet the
        // span from start to end is still 1000.
        EXPECT_EQ(kb->end_point - kb->start_point, c.frames);
        EXPECT_EQ(kb->audio.channels, c.channels);

        // A fresh waveform takes the same file by the other road, which must give the same audio
        // and word for word the same warning.
        XS_Wave wave("Target");
        const XS_Keybank* added = doc->importKeybank(&wave, path);
        expectBox("keybank import", loss);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->end_point - added->start_point, c.frames);
        EXPECT_EQ(added->audio.channels, c.channels);
    }
}

TEST(X7_Import, BoxOfAWorkerImportIsShownOnTheGuiThread)
{
    CoreApp app;
    HeadlessGuiDriver driver;
    testsupport::TempDir dir;
    const std::string path = dir.write("three.sf2", importfixtures::soundFont(3));
    qv::ScopedRecordingMessageBoxes boxes;
    auto doc = userDoc();
    bool bankFull = false;
    // The worker runs into the full bank at place 1022, so it has to report a warning from a
    // thread that is not the GUI's.
    auto work = app.pool.submit_task([&] { return doc->importWaveform(1, 1022, path, false, nullptr, bankFull); });
    // This thread keeps the GUI loop turning while it waits, as the box has to be shown here.
    // Blocking in get() instead would leave nobody to show it. The limit of 60 seconds turns a
    // hang into a failure.
    ASSERT_TRUE(driver.runUntil([&] { return work.wait_for(0s) == std::future_status::ready; }, 60s));
    EXPECT_EQ(work.get(), 2);
    EXPECT_TRUE(bankFull);
    const auto seen = boxes.boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, qv::MessageBoxKind::Warning);
    EXPECT_TRUE(seen[0].guiThread);
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
}

TEST(X7_Import, MutatedYamahaFilesKeepZonesWithinWaves)
{
    Resources resources;
    testsupport::TempDir dir;
    auto doc = userDoc();
    XS_Wave wave("Mutant");
    wave.setLocation(1, 0, doc->model);
    // One plain and one compressed keybank, so the mutated files start from a seed that takes both
    // the kept and the skipped way through the importer.
    wave.addKeybank(keybank(40));
    wave.addKeybank(keybank(24, XS_Keybank::LPC));
    ASSERT_TRUE(doc->waves.addPatch(wave, doc->model));
    const std::string saved = dir.file("seed.X7U");
    ASSERT_TRUE(doc->toFile(saved)) << doc->status;
    const std::vector<uint8_t> x7u = testsupport::readFile(saved);

    xsfx::Record record;
    record.loopEnd = 2;
    record.end = 2;
    xsfx::Entry wfm;
    wfm.number = 1;
    wfm.size = 4;
    wfm.name = "Motif";
    wfm.filename = "wave.wfm";
    xsfx::Container motif;
    motif.version = "1.0.0";
    motif.chunks = {{"EWFM", {xsfx::entr(wfm.body("Motif XS"))}},
                    {"DWFM", {xsfx::data(xsfx::dwfmBody("Motif XS", {record, record}))}},
                    {"EWIM", {xsfx::entr(wfm.body("Motif XS"))}},
                    {"DWIM", {xsfx::data(xsfx::dwimBody({{1, 2, 3, 4}, {5, 6, 7, 8}}))}}};

    WithYamahaImporters importers;
    std::mt19937 random(5181);
    // Counts across both formats, so no two mutated files share a number and none is overwritten.
    int round = 0;
    // Both importers face 70 files each, with 1 to 8 passed to mutate as i goes round. The fixed
    // seed makes a failing file come out the same on the next run.
    for (const auto& [ext, bytes] : {std::pair<std::string, std::vector<uint8_t>>{"X7U", x7u}, {"X0W", motif.build()}}) {
        for (int i = 0; i < 70; ++i) {
            const std::string path =
                dir.write(std::to_string(round++) + "." + ext, fixtures::mutate(bytes, random, 1 + i % 8));
            InstrumentFile file;
            // Whether the file loads is left open, since a damaged one may well give nothing. The
            // rule checked is that whatever zones do come out point to a wave that exists.
            file.fromFile(path, false);
            for (const Instrument& instrument : file.instruments)
                for (const Keybank& zone : instrument.keybanks) {
                    // A zone starts out with wave -1, so this also catches one that was passed on
                    // without its sample being set. It comes before the cast below, which would
                    // turn -1 into a huge number.
                    ASSERT_GE(zone.wave, 0);
                    ASSERT_LT(size_t(zone.wave), file.waves.size());
                }
        }
    }
}

// The halves of the import: reading leaves the document alone, placing
// stores from the place on, stops at the bank's end and keeps the waveforms
// it could not place; a file that gives nothing reads no waveform and no
// reason.
TEST(X7_Import, ReadThenPlace)
{
    testsupport::TempDir dir;
    const std::string sf2 = dir.write("three.sf2", importfixtures::soundFont(3));
    const std::string junk = dir.write("junk.wav", "RIFF not really");
    qv::ScopedRecordingMessageBoxes boxes;
    auto doc = userDoc();

    // Reading is static and needs no document, which is what lets it be done apart from the
    // placing.
    X7_Document::ReadWaveforms none = X7_Document::readWaveforms(junk, false);
    EXPECT_TRUE(none.waves.empty());
    EXPECT_TRUE(none.reason.empty());

    X7_Document::ReadWaveforms read = X7_Document::readWaveforms(sf2, false);
    ASSERT_EQ(read.waves.size(), 3u);
    EXPECT_TRUE(read.reason.empty());
    EXPECT_EQ(doc->waves.nonEmptyCount(), 0);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NE(read.waves[k]->name().find("Inst" + std::to_string(k)), std::string::npos);
        EXPECT_EQ(read.waves[k]->data.keybanks.size(), 1u);
        // A content number is given only when a waveform is placed; until then it stays 0.
        EXPECT_EQ(read.waves[k]->contentNumber(), 0);
    }

    bool bankFull = false;
    // Places 1022 and 1023 are the last two, so two of the three waveforms move into the document
    // and out of read.
    EXPECT_EQ(doc->placeWaveforms(1, 1022, sf2, read, bankFull), 2);
    EXPECT_TRUE(bankFull);
    EXPECT_EQ(doc->waves.nonEmptyCount(), 2);
    ASSERT_NE(doc->waves.findPatch(0x103FF, doc->model), nullptr);
    EXPECT_EQ(doc->waves.findPatch(0x103FF, doc->model)->data.keybanks.size(), 1u);
    // The one left over is still the caller's, with its keybank.
    ASSERT_EQ(read.waves.size(), 1u);
    EXPECT_NE(read.waves[0]->name().find("Inst2"), std::string::npos);
    EXPECT_EQ(read.waves[0]->data.keybanks.size(), 1u);
    const auto seen = boxes.boxes();
    // The recorder has run since the start of the test, so a single box also proves that reading
    // the junk file and the sound font showed none.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, qv::MessageBoxKind::Warning);
    EXPECT_EQ(seen[0].text,
              "Not all waveforms could be imported from\n\n  " + GetCompactPath(sf2) + "\n\nBank USER is full!");
}
