// The item clipboards: file layout, round trips per kind, the life cycle of
// the temporary files and hostile counts.
#include "instrument/XS_Clipboard.h"

#include "core/ResourceBuffer.h"
#include "instrument/X7_Document.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Items are built in memory, copied to clipboard files in a private temporary folder, loaded back
// and compared with their source, or the files' bytes are read directly. Both message hooks of the
// documents write into g_boxes, so a test can check what the user would be told; it is cleared
// just before the step being watched. Small builders supply keybanks, performances and a document
// holding one item of each kind. The last test drives a table of copy, paste and check callbacks
// through a sound, a damaged and a fresh document, with one set of clipboards carried across all
// three.
std::vector<std::pair<std::string, std::string>> g_boxes;

void captureBox(std::string_view message, std::string_view title)
{
    // The views are valid only during the call, so both texts are copied into strings that outlive
    // it.
    g_boxes.emplace_back(std::string(message), std::string(title));
}

// Every test gets its own temporary folder (TMPDIR), the performance
// templates and a captured message box.
class Clipboard : public ::testing::Test
{
protected:
    // Everything replaced here is process-wide, so the old values are kept for TearDown to put
    // back; otherwise the next test would inherit a deleted folder and the capturing hook.
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        m_hadTmp = old != nullptr;
        // The text is copied before setenv runs, because setenv may invalidate the pointer that
        // getenv returned.
        if (old)
            m_oldTmp = old;
        setenv("TMPDIR", tmp.path().c_str(), 1);
        const char* root = std::getenv("FERROWIN_SOURCE_DIR");
        // With the variable set to "/src" the templates are looked up in "/src/resources"; when it
        // is unset an empty folder name is passed.
        SetResourceBufferFolder(root ? std::string(root) + "/resources" : std::string());
        g_boxes.clear();
        m_previous = std::exchange(Document::errorBox, &captureBox);
        // Errors and warnings go to the same list, so a test that expects one box counts both
        // sorts together.
        m_previousWarning = std::exchange(X7_Document::warningBox, &captureBox);
    }
    void TearDown() override
    {
        Document::errorBox = m_previous;
        X7_Document::warningBox = m_previousWarning;
        SetResourceBufferFolder("");
        // The flag tells an unset TMPDIR from one that was set to an empty text; the saved string
        // alone could not.
        if (m_hadTmp)
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // The search is recursive, so it finds clipboard files in a subfolder of the temporary folder
    // too. It gives bare names, which is enough for counting them.
    std::vector<std::string> xiFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
            if (e.path().filename().string().rfind("xi_", 0) == 0)
                names.push_back(e.path().filename().string());
        return names;
    }

    // As a member it is destroyed after TearDown has run, so the folder still exists while the
    // environment is being restored.
    testsupport::TempDir tmp;

private:
    Document::ErrorBoxFunction m_previous = nullptr;
    X7_Document::WarningFunction m_previousWarning = nullptr;
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

Buffer fileBytes(const std::string& path)
{
    const auto bytes = testsupport::readFile(path);
    return Buffer(bytes.begin(), bytes.end());
}

// The running number of a clipboard file "xi_<n>.tmp".
int fileNumber(const std::string& path)
{
    const std::string name = fs::path(path).filename().string();
    // Seven characters are not digits: "xi_" in front and ".tmp" behind. For "xi_12.tmp", nine
    // long, two characters from position 3 give 12. A name without digits there makes stoi throw,
    // which fails the test.
    return std::stoi(name.substr(3, name.size() - 7));
}

// Reads four bytes, highest first, so {0, 0, 0, 64} gives 64. Nothing checks the range: the caller
// must know that at + 3 lies inside the buffer.
unsigned be32(const Buffer& b, size_t at)
{
    // Each shifted byte is made unsigned first; a byte of 0x80 or more shifted by 24 would not fit
    // in a signed int.
    return (unsigned(b[at]) << 24) | (unsigned(b[at + 1]) << 16) | (unsigned(b[at + 2]) << 8) | b[at + 3];
}

// The caller owns the result and must give it to a waveform or a smart pointer. The right channel
// is filled with tag + 1, so that exchanged or doubled channels show up in a comparison; a mono
// keybank leaves it empty.
XS_Keybank* keybank(bool stereo, int frames, unsigned char tag)
{
    auto* k = new XS_Keybank;
    k->audio.channels = stereo ? 2 : 1;
    // A frame takes two bytes per channel: 32 frames make a buffer of 64 bytes.
    k->audio.left = Buffer(size_t(frames) * 2, tag);
    if (stereo)
        k->audio.right = Buffer(size_t(frames) * 2, static_cast<unsigned char>(tag + 1));
    k->note_lo = 10;
    k->note_hi = 90;
    k->end_point = uint32_t(frames);
    // The size covers both channels: 32 frames are 128 bytes in stereo and 64 in mono.
    k->sample_size = uint32_t(frames) * (stereo ? 4 : 2);
    return k;
}

// A performance of the user bank made from the template, with two parts.
XS_Perf& makePerf(X7_Document& doc, int slot, const std::string& name)
{
    XS_Perf& perf = *doc.perfs[0]->items[size_t(slot)];
    perf.initAWM2(doc.version);
    // Parts are described by four parallel lists, so the second part is appended to each of them
    // as a copy of the first. Leaving one out would make the lists differ in length.
    perf.data.parts.push_back(perf.data.parts[0]);
    perf.data.partData.push_back(perf.data.partData[0]);
    perf.data.mseqParts.push_back(perf.data.mseqParts[0]);
    perf.data.arpParts.push_back(perf.data.arpParts[0]);
    perf.setName(name, doc.model);
    return perf;
}

// The performance record as the clipboard writes it.
Buffer record(const XS_Perf& perf)
{
    Archive out;
    // The layout is fixed whatever model the performance belongs to, so a MODX2 performance and
    // its copy read from a clipboard can be compared byte by byte.
    perf.data.toArchive("Zodover3", out);
    Buffer bytes;
    out.toBuffer(bytes);
    return bytes;
}

// Compares the audio and a selection of the record's fields. The checks are non-fatal, so one run
// reports every field that differs.
void expectKeybanksEqual(const XS_Keybank& a, const XS_Keybank& b)
{
    EXPECT_EQ(a.audio.channels, b.audio.channels);
    EXPECT_EQ(a.audio.left, b.audio.left);
    EXPECT_EQ(a.audio.right, b.audio.right);
    EXPECT_EQ(a.note_lo, b.note_lo);
    EXPECT_EQ(a.note_hi, b.note_hi);
    EXPECT_EQ(a.end_point, b.end_point);
    EXPECT_EQ(a.format, b.format);
}

// The store order is left out on purpose: it does not survive a round trip, as the MODX2 test
// shows, and comparing it would fail on a correct copy.
void expectEntriesEqual(const XS_Entry& a, const XS_Entry& b)
{
    EXPECT_EQ(a.content_number, b.content_number);
    EXPECT_EQ(a.content_name, b.content_name);
    EXPECT_EQ(a.flag1, b.flag1);
    EXPECT_EQ(a.attr_flag, b.attr_flag);
    EXPECT_EQ(a.references, b.references);
}

} // namespace

// Two performances share one waveform, and one of them also uses a curve. The test checks which
// items are gathered, the files written for them, and that loading restores the same contents.
TEST_F(Clipboard, PerformancesTakeWhatTheyUse)
{
    X7_Document doc;
    doc.newDocument(1);
    const std::string& m = doc.model;
    XS_Perf& p0 = makePerf(doc, 0, "First");
    XS_Perf& p1 = makePerf(doc, 1, "Second");
    for (int w = 1; w <= 3; ++w)
        doc.waves[0]->items[size_t(w - 1)]->init(m); // numbers count from 1
    // Four elements name three different waveforms, since 0x10001 is used by both performances.
    // The expected count of 3 therefore shows that a shared waveform is written once.
    p0.setElementWaveform(0, 0, 0x10001, m);
    p0.setElementWaveform(1, 0, 0x10002, m);
    p1.setElementWaveform(0, 0, 0x10003, m);
    p1.setElementWaveform(1, 0, 0x10001, m);
    // No call ties this item to a performance; it sits in slot 1, as the second performance does.
    // It is the only one given data here, hence the single morph expected below.
    XS_Morph& morph = *doc.morphs[0]->items[1];
    morph.data = Buffer({1, 2, 3});
    morph.data2 = Buffer({4});
    doc.curves[0]->items[4]->setName("Curve");
    doc.curves[0]->items[4]->data = Buffer(10, 7);
    // Curve numbers count from 0, unlike those of waveforms: 0x10004 is the curve in slot 4 filled
    // above, while a waveform with that number would be in slot 3.
    p1.setPartCtrlSetCurve(0, 0, 0x10004, m);
    ASSERT_EQ(doc.perfsCurves({&p0, &p1}).size(), 1u);

    X7_PerfClipboard clip;
    ASSERT_TRUE(clip.copyPerfs({&p0, &p1}, doc));
    EXPECT_EQ(clip.count, 2);
    EXPECT_EQ(clip.waves.count, 3);
    EXPECT_EQ(clip.morphs.count, 1);
    EXPECT_EQ(clip.arps.count, 0);
    EXPECT_EQ(clip.curves.count, 1);
    EXPECT_TRUE(clip.items.empty()); // only the files stay
    // One file per kind, five in all. The arpeggios get theirs although none is used, and it holds
    // nothing but a count of zero in four bytes.
    EXPECT_EQ(xiFiles().size(), 5u);
    EXPECT_EQ(fileBytes(clip.arps.archive.tempFileName()), Buffer({0, 0, 0, 0}));
    // Written in the order performances, waveforms, morphs, arpeggios, curves.
    const std::vector<int> numbers = {fileNumber(clip.archive.tempFileName()),
                                      fileNumber(clip.waves.archive.tempFileName()),
                                      fileNumber(clip.morphs.archive.tempFileName()),
                                      fileNumber(clip.arps.archive.tempFileName()),
                                      fileNumber(clip.curves.archive.tempFileName())};
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    const Buffer perfFile = fileBytes(clip.archive.tempFileName());
    EXPECT_EQ(be32(perfFile, 0), 2u);
    // The length of 9 is given explicitly so that the closing zero byte takes part in the
    // comparison; a string made from the literal alone would stop before it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&perfFile[4]), 9), std::string("Zodover3\0", 9));
    struct stat st{};
    ASSERT_EQ(::stat(clip.archive.tempFileName().c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: 0600 lets the owner read and
    // write and gives nobody else access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    p0.morphReset = true;
    ASSERT_TRUE(clip.loadAll());
    EXPECT_EQ(clip.version, "4.0.5");
    ASSERT_EQ(clip.items.size(), 2u);
    // The loaded objects are separate ones, so they are compared through their serialised records
    // rather than by address.
    EXPECT_EQ(record(*clip.items[0]), record(p0));
    EXPECT_EQ(record(*clip.items[1]), record(p1));
    expectEntriesEqual(clip.items[0]->entry, p0.entry);
    EXPECT_FALSE(clip.items[0]->morphReset); // never part of the file
    ASSERT_EQ(clip.waves.items.size(), 3u);
    ASSERT_EQ(clip.morphs.items.size(), 1u);
    EXPECT_EQ(clip.morphs.items[0]->data, morph.data);
    EXPECT_EQ(clip.morphs.items[0]->data2, morph.data2);
    expectEntriesEqual(clip.morphs.items[0]->entry2, morph.entry2);
    ASSERT_EQ(clip.curves.items.size(), 1u);
    EXPECT_EQ(clip.curves.items[0]->data, doc.curves[0]->items[4]->data);
    EXPECT_EQ(clip.curves.items[0]->name(), "Curve");
    clip.freeItems();
    EXPECT_TRUE(clip.items.empty());
    EXPECT_TRUE(clip.waves.items.empty());
    EXPECT_EQ(xiFiles().size(), 5u); // the files stay for the next paste
}

// The expected file is put together by hand, a count followed by the performance's own record in
// the Zodover3 layout, and must match the written file byte for byte.
TEST_F(Clipboard, ModxPerformanceIsWrittenInTheZodover3Layout)
{
    X7_Document doc;
    doc.newDocument(5);
    // Without a model other than Zodover3 the test would prove nothing, as the document's own
    // layout and the clipboard's would be the same.
    ASSERT_EQ(doc.model, "MODX2");
    XS_Perf& p = makePerf(doc, 3, "Modx");
    // A value other than the default makes the later check for 0 meaningful: 77 goes into the file
    // but is not taken over on loading.
    p.entry.store_order = 77;
    XS_ItemClipboard<XS_Perf> clip;
    ASSERT_TRUE(clip.toClipboard(doc.version, {&p}));

    Archive expected;
    // The count of items comes first, as a big-endian number of four bytes, here 1.
    expected.writeValue_BE(1, 4);
    p.toClipboard("Zodover3", expected);
    Buffer want;
    expected.toBuffer(want);
    EXPECT_EQ(fileBytes(clip.archive.tempFileName()), want);

    ASSERT_TRUE(clip.loadItems());
    ASSERT_EQ(clip.items.size(), 1u);
    EXPECT_EQ(clip.version, "5.0.1");
    EXPECT_EQ(record(*clip.items[0]), record(p));
    // The store order is written, and given anew at every store of a file.
    EXPECT_EQ(clip.items[0]->entry.store_order, 0);
    expectEntriesEqual(clip.items[0]->entry, p.entry);
}

// Checks the layout by arithmetic before the round trip: a count, the layout name, one 64-byte
// record per channel, then one block per channel made of a length and its samples.
TEST_F(Clipboard, KeybankRecordsAndRoundTrip)
{
    struct Case
    {
        bool stereo;
        size_t records;
    };
    for (const Case c : {Case{true, 2}, Case{false, 1}}) {
        SCOPED_TRACE(c.stereo ? "stereo" : "mono");
        std::unique_ptr<XS_Keybank> k(keybank(c.stereo, 32, 5));
        XS_ItemClipboard<XS_Keybank> clip;
        ASSERT_TRUE(clip.toClipboard("MODX2", {k.get()}));
        const Buffer file = fileBytes(clip.archive.tempFileName());
        // Bytes of samples per channel, 32 frames of two bytes. That it equals the record size of
        // 64 is a coincidence of the chosen frame count; changing the frames changes only this
        // number.
        const size_t data = 64;
        // Stereo gives 4 + 9 + 128 + 136 = 277 bytes, mono 4 + 9 + 64 + 68 = 145.
        ASSERT_EQ(file.size(), 4 + 9 + 64 * c.records + (4 + data) * c.records);
        EXPECT_EQ(be32(file, 0), 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[4]), 9), std::string("Zodover3\0", 9));
        // Offset of the first sample block, after the 13 bytes of count and name and the records:
        // 141 in stereo, 77 in mono. The second stereo block follows at 141 + 4 + 64 = 209.
        const size_t blocks = 13 + 64 * c.records;
        EXPECT_EQ(be32(file, blocks), data);
        if (c.stereo) {
            EXPECT_EQ(be32(file, blocks + 4 + data), data);
        }

        ASSERT_TRUE(clip.loadItems());
        ASSERT_EQ(clip.items.size(), 1u);
        EXPECT_EQ(clip.version, "MODX2"); // in memory, never in the file
        expectKeybanksEqual(*clip.items[0], *k);
    }
}

// Waveform, arpeggio and live set go through a clipboard of their own in turn. Each clipboard
// lives in an inner scope, so it is gone before the next kind is tried.
TEST_F(Clipboard, RoundTripPerKind)
{
    X7_Document doc;
    doc.newDocument(1);
    const std::string& m = doc.model;

    XS_Wave& wave = *doc.waves[0]->items[0];
    wave.init(m);
    wave.setName("Piano");
    wave.addKeybank(keybank(true, 16, 1));
    // A stereo and a mono keybank of different lengths and tags are mixed, so that blocks read in
    // the wrong order or given to the wrong keybank are noticed.
    wave.addKeybank(keybank(false, 48, 9));
    {
        XS_ItemClipboard<XS_Wave> clip;
        ASSERT_TRUE(clip.toClipboard(doc.version, {&wave}));
        ASSERT_TRUE(clip.loadItems());
        ASSERT_EQ(clip.items.size(), 1u);
        const XS_Wave& back = *clip.items[0];
        EXPECT_EQ(back.name(), "Piano");
        expectEntriesEqual(back.waveEntry, wave.waveEntry);
        expectEntriesEqual(back.imageEntry, wave.imageEntry);
        ASSERT_EQ(back.data.keybanks.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
            expectKeybanksEqual(*back.data.keybanks[i], *wave.data.keybanks[i]);
    }

    XS_Arp& arp = *doc.arps[0]->items[7];
    arp.setName("12:Bass Line");
    arp.data = Buffer(120, 3);
    {
        XS_ItemClipboard<XS_Arp> clip;
        ASSERT_TRUE(clip.toClipboard(doc.version, {&arp}));
        ASSERT_TRUE(clip.loadItems());
        ASSERT_EQ(clip.items.size(), 1u);
        expectEntriesEqual(clip.items[0]->entry, arp.entry);
        EXPECT_EQ(clip.items[0]->data, arp.data);
    }

    XS_Live& live = *doc.lives[0]->items[2];
    live.setName("Gig");
    live.data.size = 1;
    live.data.pages[3].name = "Page 4";
    // The parts combine to 0x402009, a value wider than 16 bits, so a slot number cut short in the
    // file would not compare equal.
    live.data.pages[3].slots[5].perf = (0x4020 << 8) | 9;
    live.data.pages[3].slots[5].used = true;
    live.data.pages[3].slots[5].name = "Slot";
    {
        XS_ItemClipboard<XS_Live> clip;
        ASSERT_TRUE(clip.toClipboard(doc.version, {&live}));
        ASSERT_TRUE(clip.loadItems());
        ASSERT_EQ(clip.items.size(), 1u);
        expectEntriesEqual(clip.items[0]->entry, live.entry);
        EXPECT_EQ(clip.items[0]->data.name, live.data.name);
        EXPECT_EQ(clip.items[0]->data.pages, live.data.pages);
    }
}

TEST_F(Clipboard, LiveSetsTakeTheirPerformances)
{
    X7_Document doc;
    doc.newDocument(1);
    XS_Perf& p = makePerf(doc, 1, "Used");
    XS_Live& live = *doc.lives[0]->items[0];
    live.setName("Set");
    live.data.size = 1;
    live.data.pages[0].slots[0].perf = int(p.patch(doc.model).value);
    X7_LiveClipboard clip;
    ASSERT_TRUE(clip.copyLives({&live}, doc));
    EXPECT_EQ(clip.count, 1);
    EXPECT_EQ(clip.perfs.count, 1);
    // The live set file comes on top of the five that copying performances produces.
    EXPECT_EQ(xiFiles().size(), 6u);
}

TEST_F(Clipboard, SecondCopyReplacesTheFirstFile)
{
    XS_Arp arp;
    arp.setName("A");
    arp.data = Buffer({1});
    XS_ItemClipboard<XS_Arp> clip;
    ASSERT_TRUE(clip.toClipboard("4.0.5", {&arp}));
    const std::string first = clip.archive.tempFileName();
    ASSERT_TRUE(fs::exists(first));
    // The same item may be listed twice; it is written twice and counted as 2, without any merging
    // of duplicates.
    ASSERT_TRUE(clip.toClipboard("4.0.5", {&arp, &arp}));
    const std::string second = clip.archive.tempFileName();
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    // Numbers run on from one copy to the next, so this holds only while no other clipboard is
    // written between the two copies.
    EXPECT_EQ(fileNumber(second), fileNumber(first) + 1);
    EXPECT_EQ(clip.count, 2);

    // Two pastes of one copy: two independent sets.
    ASSERT_TRUE(clip.loadItems());
    // Moving the items out gives this set its own owner, so the second load cannot free or reuse
    // them.
    qv::ptr_vector<XS_Arp> firstSet(std::move(clip.items));
    ASSERT_TRUE(clip.loadItems());
    ASSERT_EQ(firstSet.size(), 2u);
    ASSERT_EQ(clip.items.size(), 2u);
    EXPECT_NE(firstSet[0], clip.items[0]);
    // The first set's byte changes from 1 to 9 while the second keeps 1, which shows that the sets
    // share no buffer.
    firstSet[0]->data[0] = 9;
    EXPECT_EQ(clip.items[0]->data[0], 1);
}

TEST_F(Clipboard, PlantedLinkIsNeitherFollowedNorTruncated)
{
    XS_Arp arp;
    arp.data = Buffer({1});
    // A first copy is made only to learn the folder and the current running number, from which the
    // names of the coming files can be worked out.
    XS_ItemClipboard<XS_Arp> probe;
    ASSERT_TRUE(probe.toClipboard("4.0.5", {&arp}));
    const fs::path folder = fs::path(probe.archive.tempFileName()).parent_path();
    const int n = fileNumber(probe.archive.tempFileName());
    const std::string victim = tmp.write("victim.bin", std::vector<unsigned char>{1, 2, 3});
    // The next three names are taken by links to the victim file. With a probe numbered 5 these
    // are 6, 7 and 8, so stepping over a single taken name is not enough if the old links are left
    // in place.
    for (int k = 1; k <= 3; ++k)
        fs::create_symlink(victim, folder / ("xi_" + std::to_string(n + k) + ".tmp"));

    XS_ItemClipboard<XS_Arp> clip;
    ASSERT_TRUE(clip.toClipboard("4.0.5", {&arp}));
    EXPECT_FALSE(fs::is_symlink(clip.archive.tempFileName()));
    // The original three bytes must still be there: opening through a link for writing would have
    // emptied or overwritten them.
    EXPECT_EQ(testsupport::readFile(victim), (std::vector<unsigned char>{1, 2, 3}));
    ASSERT_TRUE(clip.loadItems());
    EXPECT_EQ(clip.items.size(), 1u);
}

TEST_F(Clipboard, EmptyClipboardPastesNothing)
{
    XS_ItemClipboard<XS_Curve> clip;
    // Loading before any copy reports failure and must not create a file as a side effect.
    EXPECT_FALSE(clip.loadItems());
    EXPECT_TRUE(xiFiles().empty());
    // Copying an empty list succeeds with a count of 0, yet loading it afterwards returns false,
    // just as with no copy at all.
    EXPECT_TRUE(clip.toClipboard("4.0.5", {}));
    EXPECT_EQ(clip.count, 0);
    EXPECT_FALSE(clip.loadItems());
    EXPECT_TRUE(clip.items.empty());
}

TEST_F(Clipboard, HostileCounts)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        bool ok;
    };
    // The count claims 2147483647 items while only eight bytes follow it.
    std::vector<unsigned char> huge12 = {0x7F, 0xFF, 0xFF, 0xFF, 'Z', 'o', 'd', 'o', 'v', 'e', 'r', 0};
    // The top bit is set, so read as a signed 32-bit number the count is negative.
    std::vector<unsigned char> negative = {0x80, 0, 0, 0, 1, 2, 3};
    std::vector<unsigned char> zero = {0, 0, 0, 0};
    for (const auto& bytes : {huge12, negative, zero}) {
        XS_ItemsDoc<XS_Arp> arps;
        Archive ar;
        ar.openBufferRead(bytes);
        // A count that cannot be met is not an error: loading returns true and leaves the list
        // empty.
        EXPECT_TRUE(arps.loadDocument(ar));
        EXPECT_TRUE(arps.items.empty());
        XS_ItemsDoc<XS_Keybank> keybanks;
        // The same archive is opened again, so that the second kind reads from the first byte and
        // not from where the first one stopped.
        ar.openBufferRead(bytes);
        EXPECT_TRUE(keybanks.loadDocument(ar));
        EXPECT_TRUE(keybanks.items.empty());
    }
    // A count far beyond two real records stops at the end of the data.
    XS_Curve curve;
    curve.setName("C");
    curve.data = Buffer(4, 1);
    XS_ItemsDoc<XS_Curve> doc;
    doc.initialize("4.0.5", {&curve, &curve});
    Archive out;
    doc.storeDocument(out);
    Buffer bytes;
    out.toBuffer(bytes);
    // Only the count is changed, from 2 to 0x7FFFFFFF; both records behind it stay intact. Loading
    // must keep those two and end quietly where the data ends, without a message box.
    bytes[0] = 0x7F;
    bytes[1] = bytes[2] = bytes[3] = 0xFF;
    Archive in;
    in.openBufferRead(bytes);
    EXPECT_TRUE(doc.loadDocument(in));
    EXPECT_EQ(doc.items.size(), 2u);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(Clipboard, ChildThatCopiesLeavesNoFile)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // It must be static: std::exit destroys static objects but not the locals of this
        // function, and it is the clipboard's destructor that has to remove the file. The
        // fixture's temporary folder is not destroyed in the child either, so the parent can still
        // look into it.
        static XS_ItemClipboard<XS_Arp> clip;
        XS_Arp arp;
        arp.data = Buffer({1});
        clip.toClipboard("4.0.5", {&arp});
        // Code 2 reports that no file was made. Without it a failed copy would look just like a
        // file that was cleaned up.
        std::exit(clip.archive.tempFileName().empty() ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child inherited TMPDIR, so its file would have been in the folder searched here.
    EXPECT_TRUE(xiFiles().empty());
}

namespace {

// A user file of a performance "Grand" that plays a waveform of one keybank
// and uses an arpeggio, a curve and Smart Morph data, and a live set "Gig"
// that calls it up.
void fillOneOfEach(X7_Document& doc)
{
    const std::string& m = doc.model;
    XS_Perf& perf = makePerf(doc, 0, "Grand");
    XS_Wave& wave = *doc.waves[0]->items[0];
    wave.setName("Sine");
    wave.addKeybank(keybank(false, 64, 7));
    // The links are made with the items' own numbers, so they hold whatever number the first slot
    // of a kind has.
    perf.setElementWaveform(0, 0, wave.contentNumber(), m);
    XS_Arp& arp = *doc.arps[0]->items[0];
    arp.setName("Groove");
    arp.data = Buffer(12, 3);
    perf.setUserArpId(0, 0, arp.contentNumber(), m);
    XS_Curve& curve = *doc.curves[0]->items[0];
    curve.setName("Bend");
    curve.data = Buffer(8, 5);
    perf.setPartCtrlSetCurve(0, 0, curve.contentNumber(), m);
    XS_Morph& morph = *doc.morphs[0]->items[0];
    morph.data = Buffer({1, 2, 3});
    morph.data2 = Buffer({4, 5});
    perf.morphReset = false; // its Smart Morph data is written
    XS_Live& live = *doc.lives[0]->items[0];
    live.initLiveSet(0, 8);
    live.setName("Gig");
    live.data.pages[0].slots[0].used = true;
    live.data.pages[0].slots[0].perf = int(perf.patch(m).value);
}

Buffer storedFile(X7_Document& doc)
{
    Archive out;
    // A fatal assertion cannot be used in a function that returns a value, so a failed store is
    // recorded and the bytes are returned all the same.
    EXPECT_TRUE(doc.storeDocument(out));
    Buffer bytes;
    out.toBuffer(bytes);
    return bytes;
}

// Leaves the verdict to the caller, who also has to prepare the document with newDocument or
// clearDocument beforehand.
bool loadFile(X7_Document& doc, const Buffer& file)
{
    Archive in;
    in.openBufferRead(file);
    return doc.loadDocument(in);
}

// The list only borrows the pointers: the owning list must stay alive and unchanged until the list
// has been used.
template <class T>
qv::vector<T*> listOf(const qv::ptr_vector<T>& items)
{
    qv::vector<T*> list;
    for (T* item : items)
        list.push_back(item);
    return list;
}

// One clipboard for each way of copying. A fresh set is made for every table row, so nothing held
// by one row can satisfy the checks of another.
struct Clipboards
{
    X7_PerfClipboard perfs;
    X7_LiveClipboard lives;
    XS_ItemClipboard<XS_Wave> waves;
    XS_ItemClipboard<XS_Keybank> keybanks;
    XS_ItemClipboard<XS_Arp> arps;
    XS_ItemClipboard<XS_Curve> curves;
};

// One kind of copy: how the main window copies the first item of the kind,
// how the list pastes it into the first slot (or the first waveform), and
// whether a document holds there what the sound file gave.
struct CopyKind
{
    // Returns false when the copy is refused.
    std::function<bool(X7_Document&, Clipboards&)> copy;
    // Returns nothing, which lets the callbacks use fatal assertions; such a failure leaves only
    // the callback, not the test that called it.
    std::function<void(X7_Document&, Clipboards&)> paste;
    // Looks at the first slot alone, so it suits the source, a pasted document and a reopened one
    // alike.
    std::function<bool(const X7_Document&)> holdsTheSoundItem;
};

const CopyKind kPerformance{
    [](X7_Document& d, Clipboards& c) { return c.perfs.copyPerfs({d.perfs[0]->items[0]}, d); },
    [](X7_Document& d, Clipboards& c) { d.pastePerfs(d.perfs[0], 0, c.perfs); },
    [](const X7_Document& d) {
        const XS_Perf& perf = *d.perfs[0]->items[0];
        // Two parts are expected because makePerf adds one to the template's; a bare template
        // would not pass.
        return !perf.dataMissing() && perf.partCount() == 2 && perf.name() == "Grand";
    }};
const CopyKind kLiveSet{
    [](X7_Document& d, Clipboards& c) { return c.lives.copyLives({d.lives[0]->items[0]}, d); },
    [](X7_Document& d, Clipboards& c) { d.pasteLives(d.lives[0], 0, c.lives); },
    [](const X7_Document& d) {
        const XS_Live& live = *d.lives[0]->items[0];
        // The performance is checked as well, because pasting a live set has to bring along what
        // its slots call up.
        return live.name() == "Gig" && live.usedPageCount() == 1 && d.perfs[0]->items[0]->name() == "Grand";
    }};
const CopyKind kWaveform{
    [](X7_Document& d, Clipboards& c) { return c.waves.toClipboard(d.version, {d.waves[0]->items[0]}); },
    [](X7_Document& d, Clipboards& c) {
        ASSERT_TRUE(c.waves.loadItems());
        d.pasteWaves(d.waves[0], 0, listOf(c.waves.items));
        // Cleared only after the paste, since the list handed over borrows the loaded items. The
        // pasted waveform keeps its own copies of the keybanks.
        c.waves.clearDocument();
    },
    [](const X7_Document& d) {
        const XS_Wave& wave = *d.waves[0]->items[0];
        return wave.name() == "Sine" && wave.data.keybanks.size() == 1 &&
               wave.data.keybanks[0]->sampleLength() == 64;
    }};
const CopyKind kKeybank{
    [](X7_Document& d, Clipboards& c) {
        return c.keybanks.toClipboard(d.version, listOf(d.waves[0]->items[0]->data.keybanks));
    },
    [](X7_Document& d, Clipboards& c) {
        ASSERT_TRUE(c.keybanks.loadItems());
        d.waves[0]->items[0]->pasteKeybanks(0, listOf(c.keybanks.items), &d);
        c.keybanks.clearDocument();
    },
    [](const X7_Document& d) {
        // The waveform's name is not compared: only the keybank travels, into a blank waveform of
        // the target document.
        const XS_Wave& wave = *d.waves[0]->items[0];
        return wave.data.keybanks.size() == 1 && wave.data.keybanks[0]->sampleLength() == 64;
    }};
const CopyKind kArpeggio{
    [](X7_Document& d, Clipboards& c) { return c.arps.toClipboard(d.version, {d.arps[0]->items[0]}); },
    [](X7_Document& d, Clipboards& c) {
        ASSERT_TRUE(c.arps.loadItems());
        d.pasteArps(d.arps[0], 0, listOf(c.arps.items));
        c.arps.clearDocument();
    },
    [](const X7_Document& d) { return d.arps[0]->items[0]->data == Buffer(12, 3); }};
const CopyKind kCurve{
    [](X7_Document& d, Clipboards& c) { return c.curves.toClipboard(d.version, {d.curves[0]->items[0]}); },
    [](X7_Document& d, Clipboards& c) {
        ASSERT_TRUE(c.curves.loadItems());
        d.pasteCurves(d.curves[0], 0, listOf(c.curves.items));
        c.curves.clearDocument();
    },
    [](const X7_Document& d) { return d.curves[0]->items[0]->data == Buffer(8, 5); }};

} // namespace

// A file one of whose data chunks cannot be found (one byte of its catalogue
// id changed) keeps the items that lost their data, without it. A copy of
// such an item, or of a performance or live set that uses one, has nothing
// to carry but a name: it is refused, the user is told why, and the
// clipboard keeps what it held. A new document given that earlier copy
// holds it whole and never tells of damage, neither when its snapshot is
// read back (undo) nor when its file is opened again.
// A waveform whose sample data holds buffers that no keybank record takes
// lost some of its records, though others were found: it is not copied, and
// nothing judges or merges it.
TEST_F(Clipboard, AWaveformThatLostSomeOfItsRecordsIsNotCopied)
{
    X7_Document doc;
    doc.newDocument(1);
    fillOneOfEach(doc);
    XS_Wave* wave = doc.waves[0]->items[0];
    ASSERT_FALSE(wave->data.keybanks.empty());
    // The keybank made by fillOneOfEach is still there, so it is the leftover buffer alone that
    // makes the waveform count as missing data.
    wave->data.unclaimedImages = Buffer(16, 1);
    wave->data.unclaimedImageCount = 1;
    EXPECT_TRUE(wave->dataMissing());
    g_boxes.clear();
    EXPECT_TRUE(XS_CopyRefused(qv::vector<XS_Wave*>{wave}));
    // Comparing the complete list proves both the wording and that exactly one box appeared.
    EXPECT_EQ(g_boxes, (std::vector<std::pair<std::string, std::string>>{
                           {"The waveforms were not copied: 1 of 1 have lost their keybanks", "Copy Waveforms"}}));
}

// Each row copies from the sound document, tries again from a damaged one with the same
// clipboards, then pastes into a fresh document. What arrives must come from the first copy,
// because the second was refused.
TEST_F(Clipboard, ItemsThatLostTheirDataAreNotCopied)
{
    X7_Document sound;
    sound.newDocument(1);
    fillOneOfEach(sound);
    {
        XS_Perf* perf = sound.perfs[0]->items[0];
        // The messages below say "1 of 1", which holds only if every link made by fillOneOfEach
        // leads to exactly one item. Checking that first separates a broken setup from a wrong
        // message.
        ASSERT_EQ(sound.perfsWaves({perf}).size(), 1u);
        ASSERT_EQ(sound.perfsArps({perf}).size(), 1u);
        ASSERT_EQ(sound.perfsCurves({perf}).size(), 1u);
        ASSERT_EQ(sound.livesPerfs({sound.lives[0]->items[0]}).size(), 1u);
    }
    // Stored once and damaged anew for each row, so the rows differ only in the chunk that cannot
    // be found.
    const Buffer file = storedFile(sound);

    struct Case
    {
        const char* id; // the data chunk that is not found
        const CopyKind& kind;
        const char* message;
        const char* title;
    };
    // The same lost chunk is tried with an item copied directly and with one that reaches it
    // through its uses: a live set is refused for a curve used by the performance it calls up.
    // Lost keybanks and lost sample data have different wording, so they get separate rows.
    const Case cases[] = {
        {"DPFM", kPerformance, "The performances were not copied: 1 of 1 have lost their data", "Copy Performances"},
        {"DPFM", kLiveSet, "The live sets were not copied: 1 of 1 performances they use have lost their data",
         "Copy Live Sets"},
        {"DLST", kLiveSet, "The live sets were not copied: 1 of 1 have lost their data", "Copy Live Sets"},
        {"DARP", kArpeggio, "The arpeggios were not copied: 1 of 1 have lost their data", "Copy Arpeggios"},
        {"DARP", kPerformance, "The performances were not copied: 1 of 1 arpeggios they use have lost their data",
         "Copy Performances"},
        {"DCRV", kCurve, "The curves were not copied: 1 of 1 have lost their data", "Copy Curves"},
        {"DCRV", kLiveSet, "The live sets were not copied: 1 of 1 curves they use have lost their data",
         "Copy Live Sets"},
        {"DSOM", kPerformance,
         "The performances were not copied: 1 of 1 Smart Morph items they use have lost their data",
         "Copy Performances"},
        {"DSPG", kLiveSet, "The live sets were not copied: 1 of 1 Smart Morph items they use have lost their data",
         "Copy Live Sets"},
        {"DWIM", kWaveform, "The waveforms were not copied: 1 of 1 have lost the sample data of their keybanks",
         "Copy Waveforms"},
        {"DWIM", kKeybank, "The keybanks were not copied: 1 of 1 have lost their sample data", "Copy Keybanks"},
        {"DWIM", kPerformance,
         "The performances were not copied: 1 of 1 waveforms they use have lost the sample data of their keybanks",
         "Copy Performances"},
        {"DWFM", kWaveform, "The waveforms were not copied: 1 of 1 have lost their keybanks", "Copy Waveforms"},
        {"DWFM", kLiveSet, "The live sets were not copied: 1 of 1 waveforms they use have lost their keybanks",
         "Copy Live Sets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + ": " + c.message);
        Clipboards clipboards;
        g_boxes.clear();
        // This copy must succeed without a message, as it is what the clipboards have to keep
        // after the refusal.
        ASSERT_TRUE(c.kind.copy(sound, clipboards));
        ASSERT_TRUE(g_boxes.empty());

        X7_Document damaged;
        damaged.newDocument(1);
        ASSERT_TRUE(loadFile(damaged, testsupport::withChunkIdsDamaged(file, {c.id})));
        ASSERT_EQ(g_boxes.size(), 1u);
        // The space after the 1 matters: a message about 10 or more items would not match. Opening
        // the damaged file is expected to warn once, and that box is cleared before the copy is
        // tried.
        ASSERT_EQ(g_boxes[0].first.rfind("The file is damaged: 1 ", 0), 0u) << g_boxes[0].first;
        g_boxes.clear();
        EXPECT_FALSE(c.kind.copy(damaged, clipboards));
        EXPECT_EQ(g_boxes, (std::vector<std::pair<std::string, std::string>>{{c.message, c.title}}));

        g_boxes.clear();
        X7_Document fresh;
        fresh.newDocument(1);
        // A refusal that had already emptied or partly replaced the clipboard would show here as a
        // missing or incomplete item.
        c.kind.paste(fresh, clipboards);
        EXPECT_TRUE(c.kind.holdsTheSoundItem(fresh));
        const Buffer saved = storedFile(fresh);
        // The document is emptied before its own bytes are read back, so the check cannot be met
        // by items left from the paste.
        fresh.clearDocument();
        ASSERT_TRUE(loadFile(fresh, saved)); // as an undo does
        EXPECT_TRUE(c.kind.holdsTheSoundItem(fresh));
        X7_Document reopened;
        reopened.newDocument(1);
        ASSERT_TRUE(loadFile(reopened, saved));
        EXPECT_TRUE(c.kind.holdsTheSoundItem(reopened));
        // The list has stayed uncleared since before the paste, so this covers the paste and both
        // loads. The first entry is read only when the check fails, that is, when there is one.
        EXPECT_TRUE(g_boxes.empty()) << g_boxes[0].first;
    }
}
