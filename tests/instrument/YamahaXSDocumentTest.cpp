// The Motif XS / Motif XF / MOXF container: kinds and versions, the catalogue
// and chunk reader on damaged files, the writer and its fix-ups, the checks
// after saving, and a mutation run over the fixtures.
#include "core/Archive.h"
#include "core/ProgressIndicator.h"
#include "instrument/Yamaha_XS.h"
#include "tests/instrument/YamahaXSFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace motif_xs;
using xsfx::Data;

namespace {

// Filled by captureWarning, which is a free function and has no object to keep messages in.
// WarningCapture empties it on construction but not on destruction, so a test reads it while its
// own capture is alive.
std::vector<std::string> g_warnings;

// Stands in for the document's warning box. It also checks that the title is empty, so a warning
// sent with a title fails the test that raised it.
void captureWarning(std::string_view message, std::string_view title)
{
    EXPECT_TRUE(title.empty());
    g_warnings.emplace_back(message);
}

// Swaps the class-wide warning hook for the lifetime of the object and puts the previous one back,
// even when an ASSERT leaves the test early. Without the restore, later tests would go on writing
// to g_warnings.
class WarningCapture
{
public:
    WarningCapture() : m_previous(X0V_Document::warningBox)
    {
        // Messages left by an earlier test would otherwise show up in comparisons that expect an
        // exact list or an empty one.
        g_warnings.clear();
        X0V_Document::warningBox = &captureWarning;
    }
    ~WarningCapture() { X0V_Document::warningBox = m_previous; }

private:
    X0V_Document::WarningFunction m_previous;
};

// Keeps the order of doc.chunks, since the tests compare order as well as content.
std::vector<std::string> chunkIds(const XS_Document& doc)
{
    std::vector<std::string> ids;
    for (const XS_Chunk* c : doc.chunks)
        ids.push_back(c->id);
    return ids;
}

// A waveform entry body and its image entry body.
xsfx::Entry waveEntry(uint32_t number, const std::string& name, uint32_t size = 4)
{
    xsfx::Entry e;
    e.number = number;
    e.size = size;
    e.name = name;
    e.filename = "wave.wfm";
    return e;
}

// A Motif XS file with one mono waveform of one keybank and two sample bytes.
xsfx::Container oneWaveFile()
{
    xsfx::Record r;
    r.end = 1;
    xsfx::Container c;
    c.version = "1.0.0";
    c.chunks = {{"EWFM", {xsfx::entr(waveEntry(1, "One", 72).body("Motif XS"))}},
                {"DWFM", {xsfx::data(xsfx::dwfmBody("Motif XS", {r}))}},
                {"EWIM", {xsfx::entr(waveEntry(1, "One", 10).body("Motif XS"))}},
                {"DWIM", {xsfx::data(xsfx::dwimBody({{1, 2}}))}}};
    return c;
}

// Builds a 16-bit keybank whose bytes follow from the seed, so different seeds give different
// content. The left channel steps by 3 and the right by 7, which makes swapped channels show up in
// a comparison. Values wrap at 256 through the cast.
std::unique_ptr<XS_Keybank> keybank(int channels, int frames, uint8_t seed)
{
    auto kb = std::make_unique<XS_Keybank>();
    kb->wave.channels = channels;
    kb->wave.bits = 16;
    kb->wave.rate = 44100;
    kb->format = 0;
    for (size_t k = 0; k < kb->bytes.size(); ++k)
        kb->bytes[k] = static_cast<uint8_t>(seed + k);
    // These bytes are set after the pattern fill, which would otherwise overwrite them. Bytes 11
    // and 14 repeat the channel count and the format held in the fields above; a test that changes
    // the format changes byte 14 too.
    kb->bytes[5] = 64;
    kb->bytes[11] = static_cast<uint8_t>(channels);
    kb->bytes[14] = 0;
    kb->params = {1, 2, 3, 4, 5, 6};
    // Two bytes a frame: 50 frames make a buffer of 100 bytes.
    kb->wave.left.resize(2 * frames);
    for (int k = 0; k < 2 * frames; ++k)
        kb->wave.left[size_t(k)] = static_cast<uint8_t>(seed + 3 * k);
    if (channels == 2) {
        kb->wave.right.resize(2 * frames);
        for (int k = 0; k < 2 * frames; ++k)
            kb->wave.right[size_t(k)] = static_cast<uint8_t>(seed + 7 * k);
    }
    // The loop ends exactly at the last frame, so the fix-up that repeats the loop's start behind
    // an early loop end has no frames to fill. Tests of that fix-up lower loopEnd themselves.
    kb->end = static_cast<uint32_t>(frames);
    kb->loopEnd = static_cast<uint32_t>(frames);
    return kb;
}

Data fileBytes(const std::string& path)
{
    return testsupport::readFile(path);
}

} // namespace

// ---- Kinds and versions --------------------------------------------------------------

TEST(MotifXSKinds, ExtensionsVersionsAndModels)
{
    // The lookup ignores case: the lower-case form gives the same kind as the X0V used elsewhere.
    EXPECT_EQ(KindOfExtension("x0v"), 13);
    EXPECT_EQ(KindOfExtension("X6A"), 0);
    EXPECT_EQ(KindOfExtension("X3W"), 6);
    EXPECT_EQ(KindOfExtension("X0G"), 15);
    EXPECT_EQ(KindOfExtension("X7U"), -1);
    // Three bytes long like the known extensions, but the last two form one UTF-8 letter. Such
    // bytes are negative where char is signed, so the case folding has to cope with them.
    EXPECT_EQ(KindOfExtension("x\xC3\xA9"), -1);
    EXPECT_EQ(ModelOfVersion("1.0.0"), "Motif XS");
    EXPECT_EQ(ModelOfVersion("1.0.1"), "Motif XS");
    EXPECT_EQ(ModelOfVersion("1.0.2"), "Motif XF");
    EXPECT_EQ(ModelOfVersion("1.0.3"), "MOXF");
    EXPECT_EQ(ModelOfVersion("1.0.4"), "MOXF");
    EXPECT_EQ(ModelOfVersion("2.0.0"), "Motif Rack XS");
    EXPECT_EQ(ModelOfVersion("3.0.0"), "S90 XS");
    // An unknown version gives an empty model name, not an error; an unknown kind does the same
    // below.
    EXPECT_EQ(ModelOfVersion("9.9.9"), "");
    EXPECT_EQ(ModelOfKind(8), "S90 XS");
    EXPECT_EQ(ModelOfKind(10), "Motif Rack XS");
    EXPECT_EQ(ModelOfKind(16), "");
}

// Separates two ways to fail: a file whose version or extension does not fit leaves the status
// empty, while a damaged header sets "Illegal file".
TEST(MotifXSKinds, LowerCaseExtensionLoadsAndWrongVersionFailsSilently)
{
    testsupport::TempDir dir;
    xsfx::Container c = oneWaveFile();
    c.chunks.push_back({"EVCE", {}});
    c.chunks.push_back({"DVCE", {}});
    {
        X0V_Document doc;
        ASSERT_TRUE(doc.fromFile(dir.write("lower.x0v", c.build())));
        EXPECT_EQ(doc.kind, 13);
        EXPECT_EQ(doc.model, "Motif XS");
        EXPECT_EQ(doc.version, "1.0.0");
    }
    // 1.0.2 belongs to the Motif XF, but the X0V extension asks for a Motif XS file. The container
    // itself is well formed, so the mismatch alone causes the failure.
    c.version = "1.0.2";
    X0V_Document doc;
    EXPECT_FALSE(doc.fromFile(dir.write("xf.X0V", c.build())));
    EXPECT_EQ(doc.status, "");
    X0V_Document unknown;
    EXPECT_FALSE(unknown.fromFile(dir.write("file.bin", oneWaveFile().build())));
    EXPECT_EQ(unknown.status, "");
    X0V_Document header;
    Data bad = oneWaveFile().build();
    // Turns the leading "YAMAHA" into "YAMXHA"; the extension and version stay valid.
    bad[3] = 'X';
    EXPECT_FALSE(header.fromFile(dir.write("bad.X0W", bad)));
    EXPECT_EQ(header.status, "Illegal file");
}

TEST(MotifXSKinds, CheckHeaderLooksAtTheFirst64Bytes)
{
    testsupport::TempDir dir;
    X0V_Document doc;
    EXPECT_TRUE(doc.checkHeader(dir.write("a.X0W", oneWaveFile().build())));
    // 100 zero bytes are more than the 64 that get checked, so the content and not the length
    // causes the refusal.
    EXPECT_FALSE(doc.checkHeader(dir.write("b.X0W", Data(100, 0))));
    // A file that cannot be opened gives false, not an exception.
    EXPECT_FALSE(doc.checkHeader(dir.file("missing.X0W")));
}

// ---- Loading ------------------------------------------------------------------------------

TEST(MotifXSLoad, OneWaveformAndTheChunksOfTheKind)
{
    testsupport::TempDir dir;
    X0V_Document doc;
    // The extra chunk is put first to show that file order is kept. The X0A kind also expects
    // arpeggio and voice chunks, which this file lacks; they are added after the chunks that were
    // read.
    ASSERT_TRUE(doc.fromFile(dir.write("one.X0A", [] {
        xsfx::Container c = oneWaveFile();
        c.chunks.insert(c.chunks.begin(), {"ABCD", {xsfx::data({9, 8, 7})}});
        return c.build();
    }())));
    EXPECT_EQ(chunkIds(doc), (std::vector<std::string>{"ABCD", "EWFM", "DWFM", "EWIM", "DWIM", "EARP", "DARP",
                                                       "EVCE", "DVCE"}));
    // Items of unknown chunks keep their bytes; the item chunks keep none.
    ASSERT_EQ(doc.chunks[0]->items.size(), 1u);
    EXPECT_EQ(Data(doc.chunks[0]->items[0]->begin(), doc.chunks[0]->items[0]->end()), (Data{9, 8, 7}));
    for (size_t c = 1; c < doc.chunks.size(); ++c)
        EXPECT_TRUE(doc.chunks[c]->items.empty());
    const XS_Wave* w = doc.waves.find(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->name(), "One");
    ASSERT_EQ(w->dwfim.keybanks.size(), 1u);
    EXPECT_EQ(Data(w->dwfim.keybanks[0]->wave.left.begin(), w->dwfim.keybanks[0]->wave.left.end()), (Data{1, 2}));
    // Equals the two sample bytes of the file's single waveform.
    EXPECT_EQ(doc.estimatedSize(), 2u);
}

// Each case damages one thing in a fresh copy of the good file, so a failure points at one check.
// The expected status is compared too, also for the case that loads.
TEST(MotifXSLoad, BadFiles)
{
    testsupport::TempDir dir;
    struct Case {
        const char* what;
        xsfx::Container file;
        bool ok;
        const char* status;
    };
    std::vector<Case> cases;
    {
        xsfx::Container c = oneWaveFile();
        c.chunks[0].items[0][3] = 0;   // "Ent" + 0x00
        cases.push_back({"three-letter tag", c, false, "Illegal file"});
    }
    {
        xsfx::Container c = oneWaveFile();
        c.chunks[0].items[0][0] = 'X';   // "Xntr"
        cases.push_back({"other tag", c, false, "Illegal file"});
    }
    {
        xsfx::Container c = oneWaveFile();
        // The single record is mono and needs one image, but two are supplied. Together with the
        // next case this pins the rule that the image count must match the keybanks exactly.
        c.chunks[3].items[0] = xsfx::data(xsfx::dwimBody({{1, 2}, {3, 4}}));
        cases.push_back({"image count above the keybanks' needs", c, false, "Illegal file"});
    }
    {
        xsfx::Container c = oneWaveFile();
        c.chunks[3].items[0] = xsfx::data(xsfx::dwimBody({}));
        cases.push_back({"image count below the keybanks' needs", c, false, "Illegal file"});
    }
    {
        xsfx::Container c = oneWaveFile();
        Data body = xsfx::dwfmBody("Motif XS", {xsfx::Record{}});
        // The count leads the body with its low byte first, so changing this one byte turns 1 into
        // 255.
        body[0] = 0xFF;   // 255 records in a body of one
        c.chunks[1].items[0] = xsfx::data(body);
        cases.push_back({"record count beyond the body", c, false, "Illegal file"});
    }
    {
        xsfx::Container c = oneWaveFile();
        // One and a half catalogue entries of 8 bytes.
        c.catalogueSize = 12;
        cases.push_back({"catalogue size not a multiple of 8", c, false, "Illegal file"});
    }
    {
        xsfx::Container c = oneWaveFile();
        // This value is a multiple of 8, so the previous check lets it through and the bound
        // against the file's length has to catch it.
        c.catalogueSize = 0xFFFFFFF0;
        cases.push_back({"catalogue past the file", c, false, "Illegal file"});
    }
    {
        xsfx::Container c = oneWaveFile();
        c.chunks[3].items.clear();
        // DWIM is the last chunk, so the reader runs out of data while it still expects 1000
        // items. This is accepted as the end of the file, unlike the damage above.
        c.chunks[3].count = 1000;
        cases.push_back({"data ends inside a chunk", c, true, ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X0V_Document doc;
        EXPECT_EQ(doc.fromFile(dir.write("case.X0W", c.file.build())), c.ok);
        EXPECT_EQ(doc.status, c.status);
        if (!c.ok) {
            // A failed load must not leave a half-filled document behind: chunks and waveforms
            // read before the damage was met are dropped again.
            EXPECT_TRUE(doc.chunks.empty());
            EXPECT_TRUE(doc.waves.withData().empty());
        }
    }
}

// The header states over 500 million catalogue entries in a file of 100 bytes. The reader has to
// stop at the file's end instead of working through the stated size.
TEST(MotifXSLoad, HugeCatalogueInASmallFileEnds)
{
    testsupport::TempDir dir;
    testsupport::Bytes b;
    b.fixed("YAMAHA-YSFC", 16).fixed("1.0.0", 16).be32(0xFFFFFFF0);
    // The two 16-byte texts and the size field take 36 bytes, so 64 zeros follow.
    b.zeros(100 - b.size());
    X0V_Document doc;
    EXPECT_FALSE(doc.fromFile(dir.write("huge.X0W", b.data())));
    EXPECT_EQ(doc.status, "Illegal file");
}

// At least one catalogue entry is read even when the size field says there is none.
TEST(MotifXSLoad, CatalogueOfSizeZeroStillNamesOneChunk)
{
    testsupport::TempDir dir;
    xsfx::Container c;
    c.version = "1.0.0";
    c.catalogueSize = 0;
    c.chunks = {{"ZZZZ", {xsfx::data({5})}}};
    c.catalogue = {"ZZZZ"};
    X0V_Document doc;
    // The catalogue's one entry is read, then the chunk at the same place is
    // read from after it.
    Data bytes = c.build();
    ASSERT_TRUE(doc.fromFile(dir.write("zero.X0E", bytes)));
    EXPECT_EQ(chunkIds(doc), std::vector<std::string>{"ZZZZ"});
}

TEST(MotifXSLoad, ChunkNamedTwiceIsReadOnce)
{
    testsupport::TempDir dir;
    xsfx::Container c = oneWaveFile();
    // Sets the catalogue by hand, with five entries for the four chunks. If the repeated id
    // counted as a chunk of its own, each later id would be matched with the chunk before its own.
    c.catalogue = {"EWFM", "EWFM", "DWFM", "EWIM", "DWIM"};
    // The second catalogue entry names no second chunk: the chunks are read
    // in the order of the distinct ids.
    X0V_Document doc;
    ASSERT_TRUE(doc.fromFile(dir.write("twice.X0W", c.build())));
    EXPECT_EQ(chunkIds(doc), (std::vector<std::string>{"EWFM", "DWFM", "EWIM", "DWIM"}));
    const XS_Wave* w = doc.waves.find(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->dwfim.keybanks.size(), 1u);
}

// A stated count of 50 with two real items is tolerated when four bytes of 0x00 or of 0xFF stand
// where the next tag would be. Both fillers end the item list early.
TEST(MotifXSLoad, CountBeyondTheItemsEndsAtAnEmptyTag)
{
    testsupport::TempDir dir;
    for (const uint8_t end : {uint8_t(0x00), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(end));
        xsfx::Container c = oneWaveFile();
        // The entry states 72 bytes, the size for one record, while its data item further down
        // holds two. The load does not depend on the two agreeing.
        c.chunks[0].items.push_back(xsfx::entr(waveEntry(2, "Two", 72).body("Motif XS")));
        c.chunks[0].count = 50;
        c.chunks[0].tail = Data(4, end);
        // Where the tag stood, the next chunk follows: its id is not compared.
        c.chunks[1].items.push_back(xsfx::data(xsfx::dwfmBody("Motif XS", {xsfx::Record{}, xsfx::Record{}})));
        // One image for each of the second waveform's two mono records. They are a single byte
        // long, which is why the last check expects a size of 1.
        c.chunks[3].items.push_back(xsfx::data(xsfx::dwimBody({{7}, {8}})));
        X0V_Document doc;
        ASSERT_TRUE(doc.fromFile(dir.write("count.X0W", c.build()))) << doc.status;
        ASSERT_NE(doc.waves.find(2), nullptr);
        EXPECT_EQ(doc.waves.find(2)->dwfim.keybanks.size(), 2u);
        ASSERT_EQ(doc.waves.find(2)->dwfim.keybanks.size(), 2u);
        EXPECT_EQ(doc.waves.find(2)->dwfim.keybanks[1]->wave.left.size(), 1u);
    }
}

// There is one voice entry but two data items. The body of the spare one spells "Entr", so a
// reader that searched for the next tag instead of skipping by length would take it for an entry
// and lose its place.
TEST(MotifXSLoad, VoiceDataWithoutAVoiceIsSkippedByItsLength)
{
    testsupport::TempDir dir;
    xsfx::Entry voice;
    // The low byte is the index within the bank and the rest is the bank: 0x3F0801 is index 1 of
    // bank 0x3F08, as checked below.
    voice.number = 0x3F0801;
    voice.size = 3;
    voice.name = "Voice";
    xsfx::Container c = oneWaveFile();
    c.version = "1.0.0";
    // Both chunks are inserted at the front, data first, so that EVCE ends up before DVCE in the
    // file.
    c.chunks.insert(c.chunks.begin(), {"DVCE", {xsfx::data({1, 2, 3}), xsfx::data({'E', 'n', 't', 'r'})}});
    c.chunks.insert(c.chunks.begin(), {"EVCE", {xsfx::entr(voice.body("Motif XS"))}});
    X0V_Document doc;
    ASSERT_TRUE(doc.fromFile(dir.write("v.X0V", c.build()))) << doc.status;
    const XS_Voice* v = doc.voices.find(0x3F0801);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Data(v->data.begin(), v->data.end()), (Data{1, 2, 3}));
    EXPECT_EQ(v->entry.index, 1);
    ASSERT_EQ(doc.voices.banks.size(), 1u);
    EXPECT_EQ(doc.voices.banks[0]->bank, 0x3F08);
    ASSERT_NE(doc.waves.find(1), nullptr);
    EXPECT_EQ(doc.waves.find(1)->dwfim.keybanks.size(), 1u);
}

// For the MOXF the chunks themselves stay in the list, but neither an arpeggio nor the raw items
// are kept.
TEST(MotifXSLoad, MoxfArpeggioItemsAreDropped)
{
    testsupport::TempDir dir;
    xsfx::Entry arp;
    arp.number = 1;
    arp.size = 3;
    arp.name = "0:Arp";
    xsfx::Container c;
    c.version = "1.0.3";
    c.chunks = {{"EARP", {xsfx::entr(arp.body("MOXF"))}}, {"DARP", {xsfx::data({1, 2, 3})}}};
    X0V_Document doc;
    ASSERT_TRUE(doc.fromFile(dir.write("a.X6G", c.build())));
    EXPECT_EQ(doc.arps.size(), 0u);
    EXPECT_EQ(chunkIds(doc), (std::vector<std::string>{"EARP", "DARP"}));
    EXPECT_TRUE(doc.chunks[0]->items.empty());
    EXPECT_TRUE(doc.chunks[1]->items.empty());
}

// ---- New documents and saving ----------------------------------------------------------

TEST(MotifXSNew, MotifXfWaveFileSlots)
{
    X0V_Document doc;
    // An X3W file has waveform chunks alone, yet the document gets slots for arpeggios and voices
    // as well. The slots exist from the start and have names, but none counts as holding data.
    doc.newDocument(KindOfExtension("X3W"));
    EXPECT_EQ(doc.model, "Motif XF");
    EXPECT_EQ(doc.version, "1.0.2");
    EXPECT_EQ(chunkIds(doc), (std::vector<std::string>{"EWFM", "DWFM", "EWIM", "DWIM"}));
    EXPECT_EQ(doc.arps.size(), 256u);
    ASSERT_EQ(doc.waves.banks.size(), 3u);
    // Bank number and slot count. The sum, 128 + 2048 + 2048 = 4224, is the number of the last
    // waveform looked up below.
    const std::array<std::pair<int, size_t>, 3> waveBanks{{{1, 128}, {2, 2048}, {3, 2048}}};
    for (size_t b = 0; b < 3; ++b) {
        EXPECT_EQ(doc.waves.banks[b]->bank, waveBanks[b].first);
        EXPECT_EQ(doc.waves.banks[b]->items.size(), waveBanks[b].second);
    }
    ASSERT_EQ(doc.voices.banks.size(), 5u);
    for (size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(doc.voices.banks[b]->bank, 0x3F08 + int(b));
        EXPECT_EQ(doc.voices.banks[b]->items.size(), 128u);
    }
    EXPECT_EQ(doc.voices.banks[4]->bank, 0x3F28);
    EXPECT_EQ(doc.voices.banks[4]->items.size(), 32u);
    // Default names are built from the slot number: four decimal digits for waveforms, three for
    // arpeggios, and the full number in hexadecimal for voices.
    EXPECT_EQ(doc.waves.find(4224)->wim.filename, "4224-Waveform.wim");
    EXPECT_EQ(doc.arps.find(7)->entry.filename, "007-Arpeggio.arp");
    EXPECT_EQ(doc.voices.find(0x3F2805)->entry.filename, "3F2805-Voice.vce");
    EXPECT_TRUE(doc.waves.withData().empty());
    EXPECT_TRUE(doc.arps.withData().empty());
    EXPECT_TRUE(doc.voices.withData().empty());

    X0V_Document moxf;
    moxf.newDocument(KindOfExtension("X6A"));
    EXPECT_EQ(moxf.waves.size(), 2048u);
    EXPECT_NE(moxf.voices.find(0x3F0900), nullptr);
    // Three banks of 128 and one of 32 make 416, one bank of 128 fewer than the Motif XF document
    // above.
    EXPECT_EQ(moxf.voices.size(), 3u * 128 + 32);
}

TEST(MotifXSSave, StereoKeybankRoundTrip)
{
    testsupport::TempDir dir;
    X0V_Document doc;
    doc.newDocument(KindOfExtension("X3W"));
    XS_Wave* w = doc.waves.find(5);
    ASSERT_NE(w, nullptr);
    // The slot already exists but is empty; init makes it a waveform with data, so that it is
    // saved.
    w->init();
    w->setName("Strings");
    w->dwfim.pitch_offset = -3;
    w->dwfim.keybanks.push_back(keybank(2, 50, 11));
    w->dwfim.keybanks[0]->loopStart = 10;
    const std::string path = dir.file("strings.X3W");
    ASSERT_TRUE(doc.toFile(path)) << doc.status;

    X0V_Document back;
    ASSERT_TRUE(back.fromFile(path)) << back.status;
    EXPECT_EQ(back.model, "Motif XF");
    ASSERT_EQ(back.waves.withData().size(), 1u);
    const XS_Wave* r = back.waves.find(5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name(), "Strings");
    EXPECT_EQ(r->dwfim.pitch_offset, -3);
    EXPECT_EQ(r->wfm.filename, "0005-Waveform.wfm");
    ASSERT_EQ(r->dwfim.keybanks.size(), 1u);
    // The source document is compared after the save, not before: toFile writes the addresses and
    // image numbers it assigns back into these keybanks, so both sides should hold the same
    // values.
    const XS_Keybank& a = *w->dwfim.keybanks[0];
    const XS_Keybank& b = *r->dwfim.keybanks[0];
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.params, b.params);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(b.wave.channels, 2);
    EXPECT_EQ(b.wave.bits, 16);
    EXPECT_EQ(b.wave.rate, 44100);
    // Pointers to members let one loop compare fields of the same type without naming each one
    // twice.
    for (auto field : {&XS_Keybank::start, &XS_Keybank::loopStart, &XS_Keybank::loopEnd, &XS_Keybank::end,
                       &XS_Keybank::leftAddress, &XS_Keybank::rightAddress, &XS_Keybank::leftNumber,
                       &XS_Keybank::rightNumber})
        EXPECT_EQ(a.*field, b.*field);
    EXPECT_EQ(b.end, 50u);
    EXPECT_EQ(b.loopStart, 10u);
    EXPECT_EQ(a.wave.left, b.wave.left);
    EXPECT_EQ(a.wave.right, b.wave.right);

    // Saving what was read gives the same bytes again.
    const std::string again = dir.file("again.X3W");
    ASSERT_TRUE(back.toFile(again));
    // Also shows that the fix-ups settle: applied to data they have already treated, they change
    // nothing.
    EXPECT_EQ(fileBytes(path), fileBytes(again));
}

// A MOXF waveform the program writes reads back: 76-byte big-endian records
// and 8- and 16-bit images (format codes 0 to 2) with big-endian samples.
TEST(MotifXSSave, MoxfKeybanksReadBack)
{
    testsupport::TempDir dir;
    X0V_Document doc;
    doc.newDocument(KindOfExtension("X6W"));
    ASSERT_EQ(doc.model, "MOXF");
    XS_Wave* w = doc.waves.find(5);
    ASSERT_NE(w, nullptr);
    w->init();
    w->setName("Moxf Pad");
    w->dwfim.pitch_offset = -3;
    w->dwfim.keybanks.push_back(keybank(2, 50, 11));   // format 0, 16 bits
    w->dwfim.keybanks[0]->loopStart = 10;
    auto eight = keybank(1, 10, 30);                   // format 2, 8 bits
    eight->format = 2;
    eight->bytes[14] = 2;
    eight->wave.bits = 8;
    // The helper made 10 frames of two bytes. Read as 8-bit samples, the same 20 bytes are 20
    // frames, so the end and the loop end have to double.
    eight->end = eight->loopEnd = 20;
    w->dwfim.keybanks.push_back(std::move(eight));
    auto kept = keybank(1, 8, 70);                     // format 5: bytes as stored
    // Byte 14 has to follow the format, as in the 8-bit case. The bit depth stays at the helper's
    // 16.
    kept->format = 5;
    kept->bytes[14] = 5;
    w->dwfim.keybanks.push_back(std::move(kept));
    const std::string path = dir.file("pad.X6W");
    ASSERT_TRUE(doc.toFile(path)) << doc.status;
    // 4 bytes of count and three records of 76 bytes make 232. A Motif XS record takes 68.
    EXPECT_EQ(w->wfm.volatile_data_size, 4u + 3 * 76);

    const Data bytes = fileBytes(path);
    auto contains = [&bytes](const Data& part) {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    };
    // The first image goes out with its samples big-endian.
    const Buffer& left0 = w->dwfim.keybanks[0]->wave.left;
    Data swapped(left0.begin(), left0.end());
    for (size_t k = 0; k + 1 < swapped.size(); k += 2)
        std::swap(swapped[k], swapped[k + 1]);
    EXPECT_TRUE(contains(swapped));
    EXPECT_FALSE(contains(Data(left0.begin(), left0.end())));

    X0V_Document back;
    ASSERT_TRUE(back.fromFile(path)) << back.status;
    const XS_Wave* r = back.waves.find(5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name(), "Moxf Pad");
    EXPECT_EQ(r->dwfim.pitch_offset, -3);
    ASSERT_EQ(r->dwfim.keybanks.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const XS_Keybank& a = *w->dwfim.keybanks[k];
        const XS_Keybank& b = *r->dwfim.keybanks[k];
        EXPECT_EQ(a.bytes, b.bytes);
        EXPECT_EQ(a.params, b.params);
        EXPECT_EQ(a.format, b.format);
        EXPECT_EQ(a.wave.channels, b.wave.channels);
        EXPECT_EQ(a.wave.bits, b.wave.bits);
        EXPECT_EQ(b.wave.rate, 44100);
        for (auto field : {&XS_Keybank::start, &XS_Keybank::loopStart, &XS_Keybank::loopEnd, &XS_Keybank::end,
                           &XS_Keybank::leftAddress, &XS_Keybank::rightAddress, &XS_Keybank::leftNumber,
                           &XS_Keybank::rightNumber})
            EXPECT_EQ(a.*field, b.*field);
        // The MOXF leaves image numbers at 0, where the Motif XS counts them up from 1.
        EXPECT_EQ(b.leftNumber, 0u);
        EXPECT_EQ(a.wave.left, b.wave.left);
        EXPECT_EQ(a.wave.right, b.wave.right);
    }
    EXPECT_EQ(r->dwfim.keybanks[0]->loopStart, 10u);

    // Saving what was read gives the same bytes again.
    const std::string again = dir.file("again.X6W");
    ASSERT_TRUE(back.toFile(again));
    EXPECT_EQ(fileBytes(path), fileBytes(again));
}

// Checks the numbers the writer assigns in memory first, then finds the same numbers in the bytes
// of the file, and last reads the file back.
TEST(MotifXSSave, ContainerLayoutAndRunningNumbers)
{
    testsupport::TempDir dir;
    X0V_Document doc;
    doc.newDocument(KindOfExtension("X0W"));
    XS_Wave* first = doc.waves.find(1);
    first->init();
    first->dwfim.keybanks.push_back(keybank(2, 10, 1));
    first->dwfim.keybanks.push_back(keybank(1, 5, 2));
    XS_Wave* second = doc.waves.find(3);
    second->init();
    second->wim.filename = "noimage";
    // This waveform has references and no keybanks. Its waveform item is then just the 4-byte
    // count, and its image item holds 4 bytes plus three numbers of 4 bytes, 16 in all.
    second->dwfim.references = {4, 5, 6};
    const std::string path = dir.file("layout.X0W");
    ASSERT_TRUE(doc.toFile(path));

    const XS_Keybank& k0 = *first->dwfim.keybanks[0];
    const XS_Keybank& k1 = *first->dwfim.keybanks[1];
    // Addresses count frames, not bytes, and include the image's own length: 10 frames left give
    // base + 10, 10 frames right base + 20, and the next keybank's 5 mono frames base + 25. Image
    // numbers run on across keybanks in the same order.
    EXPECT_EQ(k0.leftNumber, 1u);
    EXPECT_EQ(k0.leftAddress, 0xC0000010u + 10);
    EXPECT_EQ(k0.rightAddress, 0xC0000010u + 20);
    EXPECT_EQ(k0.rightNumber, 2u);
    EXPECT_EQ(k1.leftNumber, 3u);
    EXPECT_EQ(k1.leftAddress, 0xC0000010u + 25);
    // A mono keybank has no right image; all bits set marks the missing address and number.
    EXPECT_EQ(k1.rightAddress, 0xFFFFFFFFu);
    EXPECT_EQ(k1.rightNumber, 0xFFFFFFFFu);

    EXPECT_EQ(first->wfm.volatile_data_size, 4u + 2 * 68);
    // Offsets count from the start of the chunk, whose header takes 12 bytes: id, size and item
    // count.
    EXPECT_EQ(first->wfm.volatile_data_offset, 12u);
    EXPECT_EQ(second->wfm.volatile_data_size, 4u);
    // An item is an 8-byte head, tag and length, followed by its body. After a first body of 140
    // bytes the second item starts at 12 + 8 + 140 = 160.
    EXPECT_EQ(second->wfm.volatile_data_offset, 12u + 4 + 2 * 68 + 8);
    // 4 bytes of count, then a 4-byte length before each image: 24 and 24 for the stereo pair of
    // 20 bytes each, 14 for the mono image, 66 together.
    EXPECT_EQ(first->wim.volatile_data_size, 4u + (20 + 4) + (20 + 4) + (10 + 4));
    EXPECT_EQ(first->wim.volatile_data_offset, 12u);
    EXPECT_EQ(second->wim.volatile_data_size, 4u + 3 * 4);
    EXPECT_EQ(second->wim.volatile_data_offset, 12u + first->wim.volatile_data_size + 8);

    // The sizes and offsets describe the file: each data item sits at its
    // entry's offset from the start of its chunk.
    const Data bytes = fileBytes(path);
    // The 64-byte header and four catalogue entries must be present before they are read by index.
    ASSERT_GE(bytes.size(), 64u + 32);
    // The casts come before the shifts because a byte is promoted to a signed int, where moving a
    // high bit up by 24 would reach the sign bit.
    auto be32 = [&bytes](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 11), "YAMAHA-YSFC");
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 21), "1.0.0");
    // The catalogue's size in bytes, four entries of 8. The rest of the header, from byte 36 to
    // 63, is filled with 0xFF.
    EXPECT_EQ(be32(32), 32u);
    EXPECT_EQ(bytes[36], 0xFF);
    EXPECT_EQ(bytes[63], 0xFF);
    const std::array<const char*, 4> ids{"EWFM", "DWFM", "EWIM", "DWIM"};
    for (size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(std::string(bytes.begin() + 64 + 8 * long(c), bytes.begin() + 68 + 8 * long(c)), ids[c]);
        // A catalogue entry is a 4-byte id and a 4-byte offset from the start of the file. For the
        // second chunk the offset is at 68 + 8 = 76.
        const uint32_t at = be32(68 + 8 * c);
        ASSERT_LT(at + 12, bytes.size());
        EXPECT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 4), ids[c]);
        EXPECT_EQ(be32(at + 8), 2u);
        // Sizes and offsets in the entries describe data items, so just the two D chunks are
        // followed: the wfm entries lead into DWFM, the wim entries into DWIM.
        if (ids[c][0] == 'D') {
            const XS_Entry& e1 = c == 1 ? first->wfm : first->wim;
            const XS_Entry& e2 = c == 1 ? second->wfm : second->wim;
            for (const XS_Entry* e : {&e1, &e2}) {
                EXPECT_EQ(std::string(bytes.begin() + at + e->volatile_data_offset,
                                      bytes.begin() + at + e->volatile_data_offset + 4),
                          "Data");
                EXPECT_EQ(be32(at + e->volatile_data_offset + 4), e->volatile_data_size);
            }
        }
    }
    X0V_Document back;
    ASSERT_TRUE(back.fromFile(path));
    EXPECT_EQ(back.waves.find(3)->dwfim.references, (std::vector<int32_t>{4, 5, 6}));
}

// When a loop ends before the last frame, saving fills the frames behind it with the frames from
// the loop's start, in both channels. The test also covers an end of 0, which is taken from the
// sample length, and positions beyond the data.
TEST(MotifXSSave, LoopEndingOneFrameEarlyRepeatsItsFirstFrame)
{
    testsupport::TempDir dir;
    X0V_Document doc;
    doc.newDocument(KindOfExtension("X0W"));
    XS_Wave* w = doc.waves.find(2);
    w->init();
    auto kb = keybank(2, 10, 40);
    kb->end = 0;
    kb->loopStart = 3;
    kb->loopEnd = 9;
    w->dwfim.keybanks.push_back(std::move(kb));
    auto two = keybank(1, 10, 90);
    two->loopStart = 1;
    two->loopEnd = 8;
    w->dwfim.keybanks.push_back(std::move(two));
    // Every position lies beyond the 10 frames present; saving pulls them back to 10.
    auto wide = keybank(1, 10, 20);
    wide->start = 20;
    wide->loopStart = 30;
    wide->loopEnd = 40;
    w->dwfim.keybanks.push_back(std::move(wide));
    // Copies are needed because saving changes the sample buffers in place.
    const Data left0(w->dwfim.keybanks[0]->wave.left.begin(), w->dwfim.keybanks[0]->wave.left.end());
    const Data right0(w->dwfim.keybanks[0]->wave.right.begin(), w->dwfim.keybanks[0]->wave.right.end());
    const Data left1(w->dwfim.keybanks[1]->wave.left.begin(), w->dwfim.keybanks[1]->wave.left.end());
    ASSERT_TRUE(doc.toFile(dir.file("loop.X0W")));

    const XS_Keybank& k0 = *w->dwfim.keybanks[0];
    EXPECT_EQ(k0.end, 10u);
    Data expectedLeft = left0;
    // The loop ends at 9 of 10 frames, so one frame is filled: loop start 3 is byte 6, and frame 9
    // is byte 18.
    std::copy_n(left0.begin() + 6, 2, expectedLeft.begin() + 18);
    Data expectedRight = right0;
    std::copy_n(right0.begin() + 6, 2, expectedRight.begin() + 18);
    EXPECT_EQ(Data(k0.wave.left.begin(), k0.wave.left.end()), expectedLeft);
    EXPECT_EQ(Data(k0.wave.right.begin(), k0.wave.right.end()), expectedRight);

    const XS_Keybank& k1 = *w->dwfim.keybanks[1];
    Data expected1 = left1;
    // Two frames are missing here, so 4 bytes go from loop start 1 (byte 2) to frame 8 (byte 16).
    std::copy_n(left1.begin() + 2, 4, expected1.begin() + 16);
    EXPECT_EQ(Data(k1.wave.left.begin(), k1.wave.left.end()), expected1);

    const XS_Keybank& k2 = *w->dwfim.keybanks[2];
    EXPECT_EQ(k2.start, 10u);
    EXPECT_EQ(k2.loopStart, 10u);
    EXPECT_EQ(k2.loopEnd, 10u);
}

TEST(MotifXSSave, VoicesAndArpeggiosGetOffsetsAndNames)
{
    testsupport::TempDir dir;
    WarningCapture capture;
    X0V_Document doc;
    doc.newDocument(KindOfExtension("X0A"));
    XS_Voice* v = doc.voices.find(0x3F0802);
    v->data.assign(40, 0);
    // The name is 14 characters at offset 4, padded with spaces. The content name drops the
    // padding, while name() on the reloaded voice still has it.
    std::memcpy(v->data.data() + 4, "Bright Piano  ", 14);
    // Two pairs of category bytes. Read as 16 * first + second they give 18 and 3, the numbers in
    // front of the content name.
    v->data[32] = 1;
    v->data[33] = 2;
    v->data[34] = 0;
    v->data[35] = 3;
    XS_Voice* drum = doc.voices.find(0x3F2800);
    drum->data.assign(10, 1);
    XS_Arp* arp = doc.arps.find(4);
    // A nonzero size gives the slot data to save. The checks below compare with the field after
    // the save and not with this 1, so they hold when saving works out the real length.
    arp->dataSize = 1;
    arp->setName("Up");
    const std::string path = dir.file("all.X0A");
    ASSERT_TRUE(doc.toFile(path));
    EXPECT_TRUE(g_warnings.empty());
    EXPECT_EQ(v->entry.content_name, "18:3:Bright Piano");
    EXPECT_EQ(v->entry.volatile_data_offset, 12u);
    EXPECT_EQ(v->entry.volatile_data_size, 40u);
    // Follows the first voice in the same chunk: 12 for the chunk header, 40 bytes of data and 8
    // for the item head. The arpeggio below starts at 12 again because it is in a chunk of its
    // own.
    EXPECT_EQ(drum->entry.volatile_data_offset, 12u + 40 + 8);
    EXPECT_EQ(arp->entry.volatile_data_offset, 12u);
    EXPECT_EQ(arp->entry.volatile_data_size, static_cast<uint32_t>(arp->dataSize));

    X0V_Document back;
    ASSERT_TRUE(back.fromFile(path)) << back.status;
    const XS_Voice* rv = back.voices.find(0x3F0802);
    ASSERT_NE(rv, nullptr);
    EXPECT_EQ(rv->data, v->data);
    EXPECT_EQ(rv->name(), "Bright Piano  ");
    ASSERT_NE(back.voices.find(0x3F2800), nullptr);
    EXPECT_EQ(back.voices.find(0x3F2800)->data, drum->data);
    const XS_Arp* ra = back.arps.find(4);
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(ra->name(), "Up");
    EXPECT_EQ(ra->phraseName, "Up");
    EXPECT_EQ(ra->dataSize, arp->dataSize);
}

// ---- Element references and checks ------------------------------------------------------

TEST(MotifXSValidate, ElementsOfMissingWaveformsAreSwitchedOff)
{
    WarningCapture capture;
    X0V_Document doc;
    doc.newDocument(KindOfExtension("X0V"));
    doc.waves.find(3)->init();
    XS_Voice* v = doc.voices.find(0x3F0800);
    v->data.assign(700, 0);
    // The element count is at 404, its low byte at 407. Elements start at 408 and take 144 bytes,
    // so the second is at 552. Within an element, byte 4 is the switch and byte 140 the low byte
    // of the waveform number.
    v->data[404 + 3] = 2;   // two elements
    v->data[408 + 4] = 1;
    v->data[408 + 5] = 1;
    v->data[408 + 140] = 7;   // no such waveform with data
    v->data[552 + 4] = 1;
    v->data[552 + 5] = 1;
    v->data[552 + 140] = 3;
    v->entry.rel_filenames = {"0007-Waveform.wfm", "0003-Waveform.wfm"};
    XS_Voice* small = doc.voices.find(0x3F0801);
    small->data.assign(600, 0);
    // The first element ends at 552 and a second would need data up to 696, past the 600 bytes
    // here. The stated count must not lead the check beyond the buffer.
    small->data[404 + 3] = 8;   // eight stated, one inside the data
    small->data[408 + 4] = 1;
    small->data[408 + 5] = 1;
    small->data[408 + 140] = 9;
    const Buffer before = small->data;
    doc.validateFile();
    EXPECT_EQ(v->data[408 + 4], 0);
    EXPECT_EQ(v->data[552 + 4], 1);
    EXPECT_EQ(v->entry.rel_filenames, std::vector<std::string>{"0003-Waveform.wfm"});
    ASSERT_EQ(small->data.size(), 600u);
    for (size_t k = 0; k < 600; ++k) {
        // The switch at 412 is the single byte that may change; the waveform number and the wrong
        // count stay as they were.
        if (k != 408 + 4) {
            EXPECT_EQ(small->data[k], before[k]) << k;
        }
    }
    EXPECT_EQ(small->data[408 + 4], 0);
    EXPECT_TRUE(small->entry.rel_filenames.empty());
    EXPECT_EQ(g_warnings, std::vector<std::string>{"Removed invalid waveform indexes!"});

    g_warnings.clear();
    // With the elements off there is nothing left to remove, so a second pass has to be silent.
    doc.validateFile();
    EXPECT_TRUE(g_warnings.empty());
}

// The limits depend on the model: 600 keybanks pass in a Motif XS file and exceed the user bank's
// 512 in a Motif XF file.
TEST(MotifXSInvariants, KeybankLimits)
{
    WarningCapture capture;
    auto fill = [](X0V_Document& doc, uint32_t number, int keybanks) {
        XS_Wave* w = doc.waves.find(number);
        w->init();
        w->setName("Big");
        for (int k = 0; k < keybanks; ++k)
            w->dwfim.keybanks.push_back(std::make_unique<XS_Keybank>());
    };
    X0V_Document xs;
    xs.newDocument(KindOfExtension("X0W"));
    for (uint32_t n : {1u, 2u, 3u})
        fill(xs, n, 200);
    xs.checkFileInvariants();
    EXPECT_TRUE(g_warnings.empty());

    X0V_Document xf;
    xf.newDocument(KindOfExtension("X3W"));
    for (uint32_t n : {1u, 2u, 3u})
        fill(xf, n, 200);
    xf.checkFileInvariants();
    EXPECT_EQ(g_warnings, std::vector<std::string>{"Keybank limit exceeded!\r\nUser Bank can contain up to 512 "
                                                   "Keybanks.\r\nCurrently it contains 600 Keybanks."});

    g_warnings.clear();
    X0V_Document one;
    one.newDocument(KindOfExtension("X3W"));
    // Slot 2180 is the fourth of bank FL2, which starts after 128 + 2048 = 2176 slots, hence
    // "FL2:4". 257 is one above the limit for a waveform.
    fill(one, 2180, 257);
    // 33 waveforms of 250 stay below the limit of 256 each, so they add no warning of their own,
    // but with the 257 above they bring the bank to 8507, over 8192.
    for (uint32_t n = 2200; n < 2233; ++n)
        fill(one, n, 250);
    one.checkFileInvariants();
    EXPECT_EQ(g_warnings,
              (std::vector<std::string>{"Keybank limit exceeded!\r\nA Waveform can contain up to 256 Keybanks.\r\n"
                                        "Waveform \"FL2:4:Big\" contains 257 Keybanks.",
                                        "Keybank limit exceeded!\r\nFlash Banks can contain up to 8192 Keybanks.\r\n"
                                        "Bank FL2 currently contains 8507 Keybanks."}));
}

// ---- Symbols --------------------------------------------------------------------------------

TEST(MotifXSSymbols, NoClassOutsideTheNamespace)
{
    // The library this test binary was linked with.
    const std::filesystem::path library = FERROWIN_INSTRUMENT_LIBRARY;
    ASSERT_TRUE(std::filesystem::exists(library)) << library;
    const std::string command = "nm -C " + library.string() + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string member;
    int seen = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // For an archive, nm prints the object file's name and a colon before its symbols. It is
        // remembered so that symbols of other object files can be passed over.
        if (!text.empty() && text.back() == ':') {
            member = text;
            continue;
        }
        if (member.rfind("Yamaha_XS", 0) != 0)
            continue;
        ++seen;
        // Every class name in a symbol stands after a scope (the namespace,
        // or its class for constructors and destructors), never on its own.
        for (size_t at = text.find("XS_"); at != std::string::npos; at = text.find("XS_", at + 3)) {
            const char before = at > 0 ? text[at - 1] : ' ';
            const bool scoped = before == ':' || before == '~';
            // A letter, digit or underscore in front means that "XS_" is the middle of a longer
            // name and not the start of a class name.
            const bool part = std::isalnum(static_cast<unsigned char>(before)) || before == '_';
            EXPECT_TRUE(scoped || part) << member << " " << text;
        }
        EXPECT_EQ(text.find(" XS_"), std::string::npos) << text;
    }
    ::pclose(pipe);
    // If nm is missing or no object file matches, the loop checks nothing; this keeps the test
    // from passing in that case.
    EXPECT_GT(seen, 0);
}

// ---- Mutations --------------------------------------------------------------------------------

TEST(MotifXSFuzz, MutatedFixturesAlwaysLoadOrFail)
{
    testsupport::TempDir dir;
    WarningCapture capture;
    std::vector<std::pair<std::string, Data>> seeds;
    seeds.emplace_back("a.X0W", oneWaveFile().build());
    {
        X0V_Document doc;
        doc.newDocument(KindOfExtension("X3A"));
        XS_Wave* w = doc.waves.find(130);
        w->init();
        w->dwfim.keybanks.push_back(keybank(2, 6, 3));
        XS_Voice* v = doc.voices.find(0x3F0800);
        v->data.assign(600, 0);
        // Two elements are stated, but 600 bytes hold just the first in full, so this seed already
        // has a count that goes past its data.
        v->data[404 + 3] = 2;
        v->data[408 + 4] = 1;
        v->data[408 + 5] = 2;
        XS_Arp* arp = doc.arps.find(1);
        arp->dataSize = 1;
        arp->setName("Up");
        arp->tracks.resize(1);
        // A note-on for key 60 at velocity 100, then a track name and the end-of-track event of a
        // standard MIDI track, to give the mutations event data to hit.
        arp->tracks[0].events = {{0, 0x91, 0, {60, 100, 0}, 96}, {96, 0xFF, 0x03, {'T'}, 0}, {96, 0xFF, 0x2F, {}, 0}};
        arp->phrases.resize(1);
        const std::string path = dir.file("b.X3A");
        ASSERT_TRUE(doc.toFile(path));
        seeds.emplace_back("b.X3A", fileBytes(path));
    }
    {
        xsfx::Entry entry;
        entry.size = 80;
        entry.number = 9;
        xsfx::Record r;
        // Two channels, matching the two images in the last chunk.
        r.bytes[11] = 2;
        xsfx::Container c;
        c.version = "1.0.3";
        c.chunks = {{"EWFM", {xsfx::entr(entry.body("MOXF"))}},
                    {"DWFM", {xsfx::data(xsfx::dwfmBody("MOXF", {r}))}},
                    {"EWIM", {xsfx::entr(entry.body("MOXF"))}},
                    {"DWIM", {xsfx::data(xsfx::dwimBody({{1, 2, 3, 4}, {5, 6}}))}}};
        seeds.emplace_back("c.X6W", c.build());
    }

    // A fixed seed makes the test repeat the same mutations, so a failing run can be found again.
    std::mt19937 rng(20240611);
    int loaded = 0;
    for (int run = 0; run < 5000; ++run) {
        const auto& [name, seed] = seeds[size_t(run) % seeds.size()];
        Data bytes = seed;
        const int edits = 1 + int(rng() % 4);
        // The truncating edit can leave no bytes at all; a further edit would then divide by zero
        // when it picks a position.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = rng() % bytes.size();
            switch (rng() % 5) {
            case 0:
                bytes[at] = static_cast<uint8_t>(rng());
                break;
            case 1:
                bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 2:   // a large 32-bit field
                // The first byte is at least 0x40, so a big-endian size or count hit here becomes
                // 0x40000000 or more. Near the end of the file fewer than four bytes are written.
                for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k)
                    bytes[at + k] = (k == 0) ? static_cast<uint8_t>(0x40 + rng() % 0xC0) : static_cast<uint8_t>(rng());
                break;
            case 3:
                bytes.resize(at);
                break;
            default:
                // Moves everything behind it by 1 to 8 bytes, so stored offsets no longer fit. The
                // fillers 0x00 and 0xFF are also the values that end an item list early.
                bytes.insert(bytes.begin() + long(at), size_t(1 + rng() % 8), static_cast<uint8_t>(rng() % 2 ? 0 : 0xFF));
                break;
            }
        }
        X0V_Document doc;
        // The name keeps the seed's extension, because the extension decides which kind the loader
        // expects.
        if (doc.fromFile(dir.write(name, bytes))) {
            ++loaded;
            // A load that succeeds may still hold odd values. These calls use the counts and
            // numbers taken from the file, so a bad one that got through would show here.
            for (const XS_Wave* w : doc.waves.withData())
                (void)w->info();
            doc.voices.forEach([](XS_Voice& v) {
                for (int e = 0; e < v.elementCount(); ++e)
                    (void)v.elementWaveform(e);
            });
            doc.validateFile();
        }
    }
    // Without one successful load the calls above would never have been tested.
    EXPECT_GT(loaded, 0);
}

// ---- Progress and catalogue-only loads -------------------------------------------------------

TEST(MotifXSLoad, ImageChunkReportsProgressOrIsSkipped)
{
    struct Recorder : ProgressIndicator {
        std::vector<std::pair<int, int>> reports;
        void reportProgress(int position, int total) override { reports.emplace_back(position, total); }
    } recorder;
    testsupport::TempDir dir;
    const std::string path = dir.write("p.X0W", oneWaveFile().build());
    X0V_Document doc;
    doc.progress = &recorder;
    ASSERT_TRUE(doc.fromFile(path));
    // One report for the one image, 1 of 1, and then 0 of 0 at the end.
    EXPECT_EQ(recorder.reports, (std::vector<std::pair<int, int>>{{1, 1}, {0, 0}}));

    X0V_Document catalogueOnly;
    // Has to be set before loading. The keybanks are still built from their records, but their
    // sample buffers stay empty.
    catalogueOnly.skipSampleImages = true;
    xsfx::Container c = oneWaveFile();
    std::swap(c.chunks[2], c.chunks[3]);   // the images before their entries
    // A second image entry has no waveform with data to go to: skipped.
    c.chunks[3].items.push_back(xsfx::entr(waveEntry(1, "One", 10).body("Motif XS")));
    ASSERT_TRUE(catalogueOnly.fromFile(dir.write("skip.X0W", c.build()))) << catalogueOnly.status;
    const XS_Wave* w = catalogueOnly.waves.find(1);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->dwfim.keybanks.size(), 1u);
    EXPECT_TRUE(w->dwfim.keybanks[0]->wave.left.empty());
    // The size comes from the image's entry and is known even though the image was skipped.
    EXPECT_EQ(w->wim.volatile_data_size, 10u);
}
