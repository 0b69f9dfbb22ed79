// The document view's file operations on a document: the duplicate waveform
// grouping, the removal of unused and duplicate waveforms (which never takes
// a waveform away from a performance), the catalogue and the summary line.
#include "app/DuplicateWaveDlg.h"
#include "app/XViewFileOps.h"
#include "core/FileAccess.h"
#include "core/StringUtils.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace perftest;

namespace {

class FileOperations : public ::testing::Test
{
protected:
    void SetUp() override { doc.newDocument(3); } // a Zodover3 backup: user bank and libraries

    DuplicateItems<WaveItem> groups()
    {
        Duplicates<WaveItem> table;
        FindDuplicateWaves(doc, table);
        DuplicateItems<WaveItem> items;
        table.calculate(items, nullptr);
        return items;
    }

    ResourceFolder resources;
    ScriptedBoxes boxes;
    X7_Document doc;
};

// The members of each group, as sets of {wave, ticked} in group order.
std::vector<std::vector<std::pair<const XS_Wave*, bool>>> byGroup(const DuplicateItems<WaveItem>& items)
{
    std::vector<std::vector<std::pair<const XS_Wave*, bool>>> out;
    int current = 0;
    for (const auto& item : items) {
        if (item.group != current) {
            out.emplace_back();
            current = item.group;
        }
        out.back().emplace_back(item.item.wave, item.selected);
    }
    return out;
}

} // namespace

TEST_F(FileOperations, DuplicatesAreEqualNamesWithEqualKeybankCountsLargestKept)
{
    struct Case
    {
        const char* what;
        int keybanksA, framesA, keybanksB, framesB;
        bool grouped;
    };
    const Case cases[] = {
        {"3 and 3 keybanks, the library one larger", 3, 4, 3, 8, true},
        {"3 and 4 keybanks", 3, 4, 4, 4, false},
        {"equal counts, other samples", 2, 4, 2, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc.newDocument(3);
        XS_Wave* user = fillWave(waveAt(doc, 1, 0), "Piano", c.keybanksA, c.framesA, 1);
        XS_Wave* library = fillWave(waveAt(doc, 2, 4), "Piano", c.keybanksB, c.framesB, 2);
        fillWave(waveAt(doc, 1, 1), "Strings", 1);
        const auto found = byGroup(groups());
        if (!c.grouped) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        ASSERT_EQ(found[0].size(), 2u);
        const XS_Wave* larger = c.framesB > c.framesA ? library : user;
        const XS_Wave* smaller = larger == user ? library : user;
        EXPECT_EQ(found[0][0], std::make_pair(larger, false));
        EXPECT_EQ(found[0][1], std::make_pair(smaller, true));
    }
}

TEST_F(FileOperations, RemoveUnusedCountsUnusedAndIdenticalDuplicatesAndKeepsEveryPerformanceSound)
{
    // Two unused waveforms; "Pad" in USER:1 and an identical copy in USER:3
    // that a performance plays; "Bass" twice with other samples, the copy
    // played.
    fillWave(waveAt(doc, 1, 0), "Pad", 2, 8, 5);
    fillWave(waveAt(doc, 1, 2), "Pad", 2, 8, 5);
    fillWave(waveAt(doc, 1, 4), "Unused A");
    fillWave(waveAt(doc, 1, 5), "Unused B");
    fillWave(waveAt(doc, 1, 6), "Bass", 1, 16, 1);
    fillWave(waveAt(doc, 1, 7), "Bass", 1, 8, 2);
    XS_Perf* padUser = makePerf(doc, 1, 0, "Pad Perf", {0x10003});
    XS_Perf* bassUser = makePerf(doc, 1, 1, "Bass Perf", {0x10007, 0x10008});

    EXPECT_EQ(RemoveDuplicateAndUnusedWaves(doc), 3);
    // The identical copy is gone and its performance plays the kept one.
    EXPECT_FALSE(waveAt(doc, 1, 2)->hasData());
    EXPECT_EQ(padUser->waveforms(doc.model), (qv::vector<int>{0x10001}));
    EXPECT_TRUE(waveAt(doc, 1, 0)->hasData());
    EXPECT_FALSE(waveAt(doc, 1, 4)->hasData());
    EXPECT_FALSE(waveAt(doc, 1, 5)->hasData());
    // The differing duplicate stays, with its performance.
    EXPECT_TRUE(waveAt(doc, 1, 6)->hasData());
    EXPECT_TRUE(waveAt(doc, 1, 7)->hasData());
    EXPECT_EQ(bassUser->waveforms(doc.model), (qv::vector<int>{0x10007, 0x10008}));

    // Every performance reference still names a waveform with data.
    for (const XS_Perf* perf : {padUser, bassUser})
        for (const int id : perf->waveforms(doc.model))
            EXPECT_TRUE(doc.waves.findPatch(id, doc.model)->hasData()) << std::hex << id;

    // Nothing left to remove.
    EXPECT_EQ(RemoveDuplicateAndUnusedWaves(doc), 0);
}

TEST_F(FileOperations, AnUnusedLaterDuplicateCountsOnce)
{
    fillWave(waveAt(doc, 1, 0), "Pad", 1, 8, 5);
    fillWave(waveAt(doc, 1, 1), "Pad", 1, 8, 5);
    makePerf(doc, 1, 0, "Pad Perf", {0x10001});
    EXPECT_EQ(RemoveDuplicateAndUnusedWaves(doc), 1);
    EXPECT_TRUE(waveAt(doc, 1, 0)->hasData());
    EXPECT_FALSE(waveAt(doc, 1, 1)->hasData());
}

TEST_F(FileOperations, DialogDeletionHandsPerformancesToAnIdenticalKeptMember)
{
    // Group "Pad": kept USER:1, ticked identical USER:2 (played). Group
    // "Lead": kept USER:3, ticked USER:4 with other samples (played).
    fillWave(waveAt(doc, 1, 0), "Pad", 1, 8, 5);
    fillWave(waveAt(doc, 1, 1), "Pad", 1, 8, 5);
    fillWave(waveAt(doc, 1, 2), "Lead", 1, 16, 1);
    fillWave(waveAt(doc, 1, 3), "Lead", 1, 8, 2);
    XS_Perf* pad = makePerf(doc, 1, 0, "Pad Perf", {0x10002});
    XS_Perf* lead = makePerf(doc, 1, 1, "Lead Perf", {0x10004});
    DuplicateItems<WaveItem> items = groups();
    ASSERT_EQ(items.selectedItems().size(), 2u);

    const qv::vector<int> taken = RemapIdenticalDuplicates(doc, items, items.selectedItems(), false);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(items[static_cast<std::size_t>(taken[0])].item.wave, waveAt(doc, 1, 1));
    EXPECT_EQ(pad->waveforms(doc.model), (qv::vector<int>{0x10001}));
    EXPECT_EQ(lead->waveforms(doc.model), (qv::vector<int>{0x10004}));
}

namespace {

// The warnings of the document loads, as the windows show them.
struct LoadWarnings
{
    LoadWarnings() : previous(X7_Document::warningBox)
    {
        told().clear();
        X7_Document::warningBox = [](std::string_view message, std::string_view) { told().emplace_back(message); };
    }
    ~LoadWarnings() { X7_Document::warningBox = previous; }
    static std::vector<std::string>& told()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    X7_Document::WarningFunction previous;
};

// The slot numbers of the waveforms with data, in bank order.
std::vector<int> wavesWithData(const X7_Document& doc)
{
    std::vector<int> ids;
    for (const XS_Bank<XS_Wave>* bank : doc.waves)
        for (const XS_Wave* wave : bank->filled())
            ids.push_back(wave->contentNumber());
    return ids;
}

// Per performance with data (in bank order) the waveforms it plays.
std::vector<std::vector<int>> playedWaves(const X7_Document& doc)
{
    std::vector<std::vector<int>> played;
    for (const XS_Bank<XS_Perf>* bank : doc.perfs)
        for (const XS_Perf* perf : bank->filled())
            if (!perf->dataMissing()) {
                const qv::vector<int> ids = perf->waveforms(doc.model);
                played.emplace_back(ids.begin(), ids.end());
            }
    return played;
}

} // namespace

namespace {

// Pad played by Grand, an unused Spare.
void padAndSpare(X7_Document& d)
{
    fillWave(waveAt(d, 1, 0), "Pad", 1, 8, 5);
    fillWave(waveAt(d, 1, 1), "Spare", 1, 8, 6);
    makePerf(d, 1, 0, "Grand", {0x10001});
}

// Two Pads of other samples, each played, and an unused Spare.
void twoPads(X7_Document& d)
{
    fillWave(waveAt(d, 1, 0), "Pad", 1, 8, 5);
    fillWave(waveAt(d, 1, 1), "Pad", 1, 8, 7);
    fillWave(waveAt(d, 1, 2), "Spare", 1, 8, 6);
    makePerf(d, 1, 0, "Grand", {0x10001});
    makePerf(d, 1, 1, "Strings", {0x10002});
}

// A backup whose only performance lies in LIB1 and plays its Lib, of which
// LIB1 holds an identical copy; an unused Spare in USER.
void libraryOnly(X7_Document& d)
{
    fillWave(waveAt(d, 2, 0), "Lib", 1, 8, 5);
    fillWave(waveAt(d, 2, 1), "Lib", 1, 8, 5);
    fillWave(waveAt(d, 1, 0), "Spare", 1, 8, 6);
    makePerf(d, 2, 0, "Library", {0x20001});
}

} // namespace

// "Remove Unused Waveforms" on a file whose performance data or entries, or
// whose keybank records or sample data, cannot be found (the chunk's
// catalogue id damaged) judges nothing it cannot see: a performance kept for
// its data to be put back may play any waveform (a library's, those of its
// library), and two waveforms without their data are no copies of each
// other, nor does the duplicate finder offer them. The command says what it
// left alone and why, or why it cannot judge any waveform; the saved file
// says what the damaged one said, and with the ids put back every
// performance plays the waveforms it played.
TEST_F(FileOperations, RemoveUnusedLeavesAloneWhatADamagedFileCannotTell)
{
    LoadWarnings warnings;
    struct Case
    {
        std::vector<std::string> ids;
        int kind;
        std::function<void(X7_Document&)> build;
        const char* warning;
        size_t groups; // of the duplicate finder
        int removed;
        const char* report;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {{"DPFM"}, 1, padAndSpare, "The file is damaged: 1 of 1 performances of this file have lost their data", 0, 0,
         "No waveforms removed: this file is damaged, and performances that have lost their data may play any of "
         "its waveforms",
         {0x10001, 0x10002}},
        {{"EPFM"}, 1, padAndSpare, "The file is damaged: 1 performances of this file have lost their entries", 0, 0,
         "No waveforms removed: this file is damaged, and performances that have lost their entries may play any "
         "of its waveforms",
         {0x10001, 0x10002}},
        {{"DWFM"}, 1, twoPads, "The file is damaged: 3 of 3 waveforms of this file have lost their keybanks", 0, 0,
         "No waveforms removed\n\nLeft alone because this file is damaged: 3 Waveforms with lost keybanks or "
         "sample data",
         {0x10001, 0x10002, 0x10003}},
        {{"DWIM"}, 1, twoPads, "The file is damaged: 3 of 3 keybanks of this file are incomplete", 0, 0,
         "No waveforms removed\n\nLeft alone because this file is damaged: 3 Waveforms with lost keybanks or "
         "sample data",
         {0x10001, 0x10002, 0x10003}},
        {{"DPFM"}, 3, libraryOnly, "The file is damaged: 1 of 1 performances of this file have lost their data", 1, 1,
         "Removed 1 Waveform\n\nLeft alone because this file is damaged: 2 Waveforms that performances with lost "
         "data may play",
         {0x20001, 0x20002}},
        // Neither the performances' entries nor their data were found: put
        // back, the performances may play any waveform.
        {{"EPFM", "DPFM"}, 1, padAndSpare, "The file is damaged: the performances of this file were not found", 0, 0,
         "No waveforms removed: this file is damaged, and performances that have lost their entries may play any "
         "of its waveforms",
         {0x10001, 0x10002}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qx<char>::join(c.ids, "+") + " of kind " + std::to_string(c.kind));
        X7_Document source;
        source.newDocument(c.kind);
        c.build(source);
        X7_Document opened;
        opened.newDocument(c.kind);
        LoadWarnings::told().clear();
        ASSERT_TRUE(opened.fromBuffer(testsupport::withChunkIdsDamaged(testsupport::storedBytes(source), c.ids)));
        EXPECT_EQ(LoadWarnings::told(), std::vector<std::string>{c.warning});

        Duplicates<WaveItem> table;
        FindDuplicateWaves(opened, table);
        DuplicateItems<WaveItem> found;
        table.calculate(found, nullptr);
        EXPECT_EQ(found.size(), 2 * c.groups);

        std::string report;
        EXPECT_EQ(RemoveDuplicateAndUnusedWaves(opened, &report), c.removed);
        EXPECT_EQ(report, c.report);

        const Buffer saved = testsupport::storedBytes(opened);
        X7_Document reopened;
        reopened.newDocument(c.kind);
        LoadWarnings::told().clear();
        ASSERT_TRUE(reopened.fromBuffer(saved));
        EXPECT_EQ(LoadWarnings::told(), std::vector<std::string>{c.warning});
        EXPECT_EQ(wavesWithData(reopened), c.kept);

        X7_Document mended;
        mended.newDocument(c.kind);
        LoadWarnings::told().clear();
        ASSERT_TRUE(mended.fromBuffer(testsupport::withChunkIdsDamaged(saved, c.ids, true)));
        EXPECT_TRUE(LoadWarnings::told().empty());
        EXPECT_EQ(playedWaves(mended), playedWaves(source));
        for (const std::vector<int>& played : playedWaves(mended))
            for (const int id : played)
                EXPECT_TRUE(mended.waves.findPatch(id, mended.model)->hasData()) << std::hex << id;
    }
}

// "Remove Duplicate Waveforms..." on a file whose performance data cannot
// be found (the chunk's catalogue id damaged) offers for removal no
// waveform that a performance without its data may play: a user
// performance may play any waveform, a library's those of its library. A
// group with nothing else to remove is not offered, but counted; the line
// under the list says what was left alone, as Remove Unused Waveforms does.
// The same file undamaged offers the copies.
TEST_F(FileOperations, RemoveDuplicatesLeavesAloneWhatPerformancesWithoutTheirDataMayPlay)
{
    // libraryOnly with two unused Pads in USER.
    const auto libraryAndUserPads = [](X7_Document& d) {
        libraryOnly(d);
        fillWave(waveAt(d, 1, 1), "Pad", 1, 8, 7);
        fillWave(waveAt(d, 1, 2), "Pad", 1, 8, 7);
    };
    struct Case
    {
        const char* what;
        int kind;
        std::function<void(X7_Document&)> build;
        bool damaged;
        std::vector<int> offered; // every member of the groups offered
        std::vector<int> ticked;
        int groupsLeftAlone; // not offered
        const char* leftAlone;
    };
    const Case cases[] = {
        {"user performances", 1, twoPads, false, {0x10001, 0x10002}, {0x10002}, 0, ""},
        {"user performances without their data", 1, twoPads, true, {}, {}, 1,
         "Left alone because this file is damaged: 3 Waveforms that performances with lost data may play"},
        {"a library performance", 3, libraryAndUserPads, false, {0x20001, 0x20002, 0x10002, 0x10003},
         {0x20002, 0x10003}, 0, ""},
        {"a library performance without its data", 3, libraryAndUserPads, true, {0x10002, 0x10003}, {0x10003}, 1,
         "Left alone because this file is damaged: 2 Waveforms that performances with lost data may play"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X7_Document source;
        source.newDocument(c.kind);
        c.build(source);
        const Buffer file = testsupport::storedBytes(source);
        X7_Document opened;
        opened.newDocument(c.kind);
        ASSERT_TRUE(opened.fromBuffer(c.damaged ? testsupport::withChunkIdsDamaged(file, {"DPFM"}) : file));

        Duplicates<WaveItem> table;
        FindDuplicateWaves(opened, table);
        DuplicateItems<WaveItem> offered;
        EXPECT_EQ(OfferDuplicates(table, offered), c.groupsLeftAlone);
        std::vector<int> members;
        std::vector<int> ticked;
        for (const DuplicateItem<WaveItem>& entry : offered) {
            members.push_back(entry.item.wave->contentNumber());
            if (entry.selected)
                ticked.push_back(entry.item.wave->contentNumber());
        }
        std::sort(members.begin(), members.end());
        std::sort(ticked.begin(), ticked.end());
        std::vector<int> expectedMembers = c.offered;
        std::vector<int> expectedTicked = c.ticked;
        std::sort(expectedMembers.begin(), expectedMembers.end());
        std::sort(expectedTicked.begin(), expectedTicked.end());
        EXPECT_EQ(members, expectedMembers);
        EXPECT_EQ(ticked, expectedTicked);
        EXPECT_EQ(WavesLeftAlone(opened), c.leftAlone);
    }
}

TEST_F(FileOperations, CatalogueMatchesTheHandWrittenText)
{
    doc.newDocument(1); // a Zodover3 user file: one bank of each kind
    FakeDevice device;
    fillWave(waveAt(doc, 1, 0), "Grand Piano");
    fillWave(waveAt(doc, 1, 2), "Pad");
    XS_Bank<XS_Arp>* arps = doc.arps.createBank(1);
    arps->items[1]->entry.content_name = "16:Arp One"; // category part 16 >> 4 = table row 1
    arps->items[1]->data = Buffer(8, 1);
    XS_Bank<XS_Curve>* curves = doc.curves.createBank(1);
    curves->items[0]->entry.content_name = "Curve A";
    curves->items[0]->data = Buffer(8, 1);
    XS_Perf* perf = makePerf(doc, 1, 1, "Drums", {});
    perf->setCategory7(129, doc.model); // main category 1: "Piano"
    XS_Bank<XS_Live>* lives = doc.lives.createBank(1);
    lives->items[1]->entry.content_name = "Live Two";
    lives->items[1]->data.size = 1;
    lives->items[1]->data.pages[3].slots[2].used = true;
    // Stored, but calling up no performance: left out as the counts leave it.
    lives->items[4]->entry.content_name = "Live Five";
    lives->items[4]->data.size = 1;

    ASSERT_TRUE(arps->items[1]->hasData());
    ASSERT_TRUE(curves->items[0]->hasData());
    ASSERT_TRUE(lives->items[1]->hasData());
    ASSERT_TRUE(lives->items[4]->hasData());
    EXPECT_NE(FileInfoText(doc, -1, nullptr, nullptr).find("Live Sets: 1"), std::string::npos);

    std::string expected = "LIVE SETS\n\nUSER\n\n002 Live Two\n\n"
                           "PERFORMANCES\n\nUSER\n\n";
    const Patch location = perf->patch(doc.model);
    expected += "P" + std::to_string(location.msb()) + "-" + std::to_string(location.lsb()) + "-" +
                std::to_string(location.program()) + " Piano:Drums\n\n";
    expected += "WAVEFORMS\n\nUSER\n\n0001 Grand Piano\n0003 Pad\n\n"
                "ARPEGGIOS\n\nUSER\n\n002 ApKb:Arp One\n\n"
                "CURVES\n\nUSER\n\n001 Curve A\n\n";
    const std::string text = FileCatalogText(doc, &device);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");

    testsupport::TempDir dir;
    const std::string path = dir.path().string() + "/catalog.txt";
    EXPECT_TRUE(WriteFileCatalog(doc, &device, path));
    EXPECT_EQ(qv::file_to_string(path), expected);
    EXPECT_TRUE(boxes.asked.empty());
}

TEST_F(FileOperations, CatalogueWriteFailureIsReported)
{
    testsupport::TempDir dir;
    const std::string file = dir.path().string() + "/plain";
    ASSERT_TRUE(qv::string_to_file("x", file));
    const std::string path = file + "/catalog.txt";
    EXPECT_FALSE(WriteFileCatalog(doc, nullptr, path));
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0], "Cannot save file\n\n" + path + "\n\nThe folder does not exist");
}

TEST_F(FileOperations, SummaryOfAUserAndOfABackupFile)
{
    const std::string bar = "  \xEF\xBD\x9C  ";
    doc.newDocument(1);
    fillWave(waveAt(doc, 1, 0), "A");
    makePerf(doc, 1, 0, "P", {0x10001});
    const std::string size = PrintMB(doc.estimatedSize());
    EXPECT_EQ(FileInfoText(doc, -1, doc.waves.findBank(1), doc.perfs.findBank(1)),
              "Version: " + doc.version + bar + "Waveforms: 1 (" + size + ")" + bar + "Arps: 0" + bar +
                  "Curves: 0" + bar + "Performances: 1" + bar + "Live Sets: 0");

    doc.newDocument(3);
    fillWave(waveAt(doc, 1, 0), "A");
    fillWave(waveAt(doc, 2, 0), "B", 2);
    makePerf(doc, 1, 0, "P", {0x10001});
    makePerf(doc, 2, 3, "Q", {0x20001});
    const std::string total = PrintMB(doc.estimatedSize());
    const std::string userSize = PrintMB(static_cast<unsigned long long>(doc.totalWaveSize(doc.waves.findBank(1))));
    EXPECT_EQ(FileInfoText(doc, 0, doc.waves.findBank(1), doc.perfs.findBank(1)),
              "Version: " + doc.version + bar + "USER Waveforms: 1 (" + userSize + ")" + bar +
                  "USER Performances: 1" + bar + "Total Waveforms: 2 (" + total + ")" + bar + "Total Arps: 0" +
                  bar + "Total Curves: 0" + bar + "Total Performances: 2" + bar + "Total Live Sets: 0");
}
