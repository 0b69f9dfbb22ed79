// Waveform editing: re-indexing, paste and smart paste, keybank paste, merge,
// delete, move and the removal of unused waveforms, with the element
// references of the performances following every change.
#include "core/UndoList.h"
#include "instrument/X7_Document.h"
#include "tests/instrument/CapturedBoxes.h"
#include "tests/support/TestDocuments.h"


#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::g_boxes;

XS_Keybank* failingCopy(const XS_Keybank&)
{
    return nullptr;
}

class WaveEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        doc.newDocument(3); // a Zodover3 backup: user bank and library slots
    }
    void TearDown() override
    {
        XS_Wave::keybankCopier = &XS_Wave::CopyKeybank;
    }

    Buffer stored() { return testsupport::storedBytes(doc); }

    XS_Wave* wave(int bank, int position) { return doc.waves.findBank(bank)->items[size_t(position)]; }

    // A performance of the bank (user by default) whose element e of part 0
    // plays each content number given.
    XS_Perf* player(int position, const std::vector<int>& contents, int bank = 1)
    {
        return testsupport::performancePlaying(doc, position, contents, "", bank);
    }

    // Pad in libraries 2 and 3, Bell in library 3 and twice in library 2
    // (positions 1 and 6); a performance of library 2 plays its Pad and its
    // first Bell.
    XS_Perf* padAndBellInTwoLibraries();

    X7_Document doc;

private:
    testsupport::CapturedBoxes m_boxes;
};

XS_Keybank* keybank(int frames, int key = 60)
{
    auto* k = new XS_Keybank;
    for (int i = 0; i < frames; ++i) {
        k->audio.left.push_back(static_cast<unsigned char>(i));
        k->audio.left.push_back(static_cast<unsigned char>(key));
    }
    k->note_center = static_cast<uint8_t>(key);
    return k;
}

void fill(XS_Wave& wave, const std::string& name, int keybanks = 1, int frames = 4)
{
    wave.setName(name);
    for (int i = 0; i < keybanks; ++i)
        wave.addKeybank(keybank(frames, 60 + i));
}

std::unique_ptr<XS_Wave> clip(const std::string& name, int content, int keybanks = 1)
{
    auto w = std::make_unique<XS_Wave>();
    fill(*w, name, keybanks);
    w->waveEntry.content_number = content;
    w->imageEntry.content_number = content;
    return w;
}

std::vector<int> vec(const qv::vector<int>& v)
{
    return std::vector<int>(v.begin(), v.end());
}

XS_Perf* WaveEdit::padAndBellInTwoLibraries()
{
    fill(*wave(2, 0), "Pad");
    fill(*wave(3, 0), "Pad");
    fill(*wave(2, 1), "Bell");
    fill(*wave(3, 4), "Bell");
    fill(*wave(2, 6), "Bell");
    return player(0, {0x20001, 0x20002}, 2);
}

} // namespace

TEST_F(WaveEdit, RemapRewritesOrSwitchesOffElements)
{
    XS_Perf* perf = player(0, {0x10005, 0x10006, 0x20009});
    // The Zodover3 layout keeps the number at byte 147.
    EXPECT_EQ(perf->data.partData[0].elements[0][147], 5);
    perf->remapWaveforms(doc.model, {0, 0x10005, 0x10006, 0x10005}, {0x10001, 0x30007, 0, 0x10002});
    EXPECT_EQ(perf->elementWaveform(0, 0, doc.model), 0x30007);
    EXPECT_EQ(perf->data.partData[0].elements[0][1], 3);
    EXPECT_FALSE(perf->isElementUsed(0, 1));
    EXPECT_EQ(perf->elementWaveform(0, 2, doc.model), 0x20009);
    EXPECT_EQ(perf->entry.references, (std::vector<int>{0x20009, 0x30007}));
}

TEST_F(WaveEdit, ReindexFollowsTheSlots)
{
    XS_Bank<XS_Wave>* user = doc.waves.findBank(1);
    fill(*user->items[0], "Zero");
    fill(*user->items[3], "Three");
    XS_Perf* perf = player(0, {0x10004, 0x10001});
    std::swap(user->items.container()[0], user->items.container()[3]);
    doc.fixIndexes(user);
    EXPECT_EQ(user->items[0]->contentNumber(), 0x10001);
    EXPECT_EQ(user->items[0]->imageEntry.content_number, 0x10001);
    EXPECT_EQ(user->items[3]->name(), "Zero");
    EXPECT_EQ(perf->elementWaveform(0, 0, doc.model), 0x10001);
    EXPECT_EQ(perf->elementWaveform(0, 1, doc.model), 0x10004);
}

TEST_F(WaveEdit, PasteStopsAtTheBanksEnd)
{
    auto a = clip("A", 0x10001), b = clip("B", 0x10002), c = clip("C", 0x10003);
    const qv::vector<int> ids = doc.pasteWaves(doc.waves.findBank(1), 1022, {a.get(), b.get(), c.get()});
    EXPECT_EQ(vec(ids), (std::vector<int>{0x103FF, 0x10400}));
    EXPECT_EQ(wave(1, 1022)->name(), "A");
    EXPECT_EQ(wave(1, 1023)->data.keybanks.size(), 1u);
    EXPECT_NE(wave(1, 1023)->data.keybanks[0], b->data.keybanks[0]); // a copy
    EXPECT_EQ(vec(doc.pasteWaves(doc.waves.findBank(1), -1, {c.get()})), (std::vector<int>{0x10001}));
}

TEST_F(WaveEdit, SmartPasteReusesSimilarWaveforms)
{
    fill(*wave(1, 6), "Piano", 2);
    fill(*wave(1, 9), "Organ", 1);
    auto same = clip("Piano", 0x10002, 2);
    auto fewer = clip("Piano", 0x10003, 1); // other keybank count: not similar
    auto fresh = clip("Bass", 0x10004);
    qv::vector<int> oldIds, newIds;
    doc.smartPasteWaves({same.get(), fewer.get(), fresh.get()}, doc.waves.findBank(1), oldIds, newIds);
    EXPECT_EQ(vec(oldIds), (std::vector<int>{0x10002, 0x10003, 0x10004}));
    EXPECT_EQ(vec(newIds), (std::vector<int>{0x10007, 0x1000B, 0x1000C}));
    EXPECT_EQ(wave(1, 11)->name(), "Bass");
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(doc.findSimilarWave(wave(1, 6), nullptr), 0x10007);
    const qv::vector<int> exclude{0x10007};
    EXPECT_EQ(doc.findSimilarWave(wave(1, 6), &exclude), 0);
}

TEST_F(WaveEdit, SmartPasteIsRedirectedWhenTheBankIsFull)
{
    fill(*wave(1, 1021), "Late");
    fill(*wave(2, 5), "Lib");
    std::vector<std::unique_ptr<XS_Wave>> clips;
    qv::vector<XS_Wave*> list;
    for (int i = 0; i < 4; ++i) {
        clips.push_back(clip("W" + std::to_string(i), 0x10001 + i));
        list.push_back(clips.back().get());
    }
    qv::vector<int> oldIds, newIds;
    doc.smartPasteWaves(list, doc.waves.findBank(1), oldIds, newIds);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Bank USER is full. Waveforms will be redirected to bank LIB1");
    EXPECT_EQ(g_boxes[0].second, "Paste Waveforms");
    EXPECT_EQ(vec(newIds), (std::vector<int>{0x20007, 0x20008, 0x20009, 0x2000A}));
    EXPECT_EQ(wave(2, 6)->name(), "W0");

    // No bank with room: nothing pasted (new names, not similar to the
    // waveforms just pasted).
    g_boxes.clear();
    for (XS_Bank<XS_Wave>* b : doc.waves)
        fill(*b->items.back(), "End");
    for (size_t i = 0; i < clips.size(); ++i)
        clips[i]->setName("N" + std::to_string(i));
    oldIds.clear();
    newIds.clear();
    doc.smartPasteWaves(list, doc.waves.findBank(1), oldIds, newIds);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Not available space to paste Waveforms");
    EXPECT_TRUE(oldIds.empty());
    EXPECT_TRUE(newIds.empty());
}

TEST_F(WaveEdit, PasteKeybanksInsertsCopiesOrNothing)
{
    XS_Wave target;
    target.addKeybank(keybank(2, 10));
    target.addKeybank(keybank(2, 11));
    target.setName("");
    std::unique_ptr<XS_Keybank> a(keybank(3, 20)), b(keybank(3, 21));
    ASSERT_TRUE(target.pasteKeybanks(1, {a.get(), b.get()}, &doc));
    ASSERT_EQ(target.data.keybanks.size(), 4u);
    EXPECT_EQ(target.data.keybanks[1]->note_center, 20);
    EXPECT_EQ(target.data.keybanks[2]->note_center, 21);
    EXPECT_EQ(target.data.keybanks[3]->note_center, 11);
    EXPECT_NE(target.data.keybanks[1], a.get());
    EXPECT_EQ(target.name(), "New Waveform");

    XS_Wave::keybankCopier = &failingCopy;
    EXPECT_FALSE(target.pasteKeybanks(0, {a.get()}, &doc));
    EXPECT_EQ(target.data.keybanks.size(), 4u);
}

TEST_F(WaveEdit, MergeNamesTheTargetAndRedirectsThePlayers)
{
    fill(*wave(1, 4), "Pad 1");
    fill(*wave(1, 5), "Pad 2", 2);
    fill(*wave(1, 6), "Pad 3");
    XS_Perf* perf = player(0, {0x10006, 0x10007, 0x10008});
    EXPECT_TRUE(doc.mergeWaves(1, {4, 5, 6, 5, 2000}, 4));
    EXPECT_EQ(wave(1, 4)->name(), "Pad");
    EXPECT_EQ(wave(1, 4)->data.keybanks.size(), 4u);
    EXPECT_FALSE(wave(1, 5)->hasData());
    EXPECT_FALSE(wave(1, 6)->hasData());
    EXPECT_EQ(perf->elementWaveform(0, 0, doc.model), 0x10005);
    EXPECT_EQ(perf->elementWaveform(0, 1, doc.model), 0x10005);
    EXPECT_EQ(perf->elementWaveform(0, 2, doc.model), 0x10008);

    fill(*wave(1, 10), "A");
    fill(*wave(1, 11), "B");
    EXPECT_TRUE(doc.mergeWaves(1, {10, 11}, 10));
    EXPECT_EQ(wave(1, 10)->name(), "Merged (2)");
    EXPECT_FALSE(doc.mergeWaves(1, {10}, 5000));
    EXPECT_FALSE(doc.mergeWaves(40, {10}, 10));
}

TEST_F(WaveEdit, MergeThatCannotCopyChangesNothing)
{
    fill(*wave(1, 4), "Pad 1");
    fill(*wave(1, 5), "Pad 2");
    player(0, {0x10006});
    const Buffer before = stored();
    XS_Wave::keybankCopier = &failingCopy;
    EXPECT_FALSE(doc.mergeWaves(1, {4, 5}, 4));
    EXPECT_TRUE(wave(1, 5)->hasData());
    EXPECT_EQ(stored(), before);
}

TEST_F(WaveEdit, DeleteRedirectsToASimilarWaveformOrLeavesTheReference)
{
    fill(*wave(1, 0), "Str");
    fill(*wave(2, 3), "Str");
    fill(*wave(1, 1), "Solo");
    XS_Perf* perf = player(0, {0x10001, 0x10002});
    doc.deleteWaves({wave(1, 0), wave(1, 1)});
    EXPECT_FALSE(wave(1, 0)->hasData());
    EXPECT_FALSE(wave(1, 1)->hasData());
    EXPECT_EQ(perf->elementWaveform(0, 0, doc.model), 0x20004);
    EXPECT_EQ(perf->elementWaveform(0, 1, doc.model), 0x10002);

    // Two similar waveforms deleted together do not point at each other.
    fill(*wave(1, 7), "Twin");
    fill(*wave(1, 8), "Twin");
    XS_Perf* other = player(1, {0x10008});
    doc.deleteWaves({wave(1, 7), wave(1, 8)});
    EXPECT_EQ(other->elementWaveform(0, 0, doc.model), 0x10008);
}

// A library's performances are redirected only to a similar waveform of
// their own library; a user performance to the first similar one anywhere.
TEST_F(WaveEdit, DeleteKeepsALibrarysPerformancesInsideTheLibrary)
{
    XS_Perf* lib = padAndBellInTwoLibraries();
    XS_Perf* user = player(0, {0x20001});
    EXPECT_EQ(doc.waveUsers({0x20001}), (qv::vector<XS_Perf*>{user, lib}));
    doc.deleteWaves({wave(2, 0), wave(2, 1)});
    EXPECT_EQ(lib->elementWaveform(0, 0, doc.model), 0x20001) << "no Pad left in its own library";
    EXPECT_EQ(lib->elementWaveform(0, 1, doc.model), 0x20007);
    EXPECT_EQ(user->elementWaveform(0, 0, doc.model), 0x30001);
}

// Removing duplicates lets a library's performances take a similar
// waveform of another library when their own keeps none; their own still
// comes first.
TEST_F(WaveEdit, DeleteAcrossLibrariesPrefersTheOwnLibrary)
{
    XS_Perf* lib = padAndBellInTwoLibraries();
    doc.deleteWaves({wave(2, 0), wave(2, 1)}, true);
    EXPECT_EQ(lib->elementWaveform(0, 0, doc.model), 0x30001);
    EXPECT_EQ(lib->elementWaveform(0, 1, doc.model), 0x20007);
}

TEST_F(WaveEdit, MoveIntoAFullBankFailsAndAMoveCarriesThePlayers)
{
    fill(*wave(1, 0), "A");
    fill(*wave(1, 1), "B");
    fill(*wave(2, 1022), "Late");
    XS_Perf* perf = player(0, {0x10002});
    EXPECT_TRUE(doc.moveItems<XS_Wave>({0, 1}, 1, 2).empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Not available space in destination bank");
    EXPECT_EQ(g_boxes[0].second, "Move Items");
    EXPECT_TRUE(wave(1, 0)->hasData());

    XS_Wave* b = wave(1, 1);
    EXPECT_EQ(vec(doc.moveItems<XS_Wave>({1}, 1, 3)), (std::vector<int>{0}));
    EXPECT_EQ(wave(3, 0), b);
    EXPECT_EQ(b->contentNumber(), 0x30001);
    EXPECT_FALSE(wave(1, 1)->hasData());
    EXPECT_EQ(wave(1, 1)->contentNumber(), 0x10002);
    EXPECT_EQ(perf->elementWaveform(0, 0, doc.model), 0x30001);
}

TEST_F(WaveEdit, RemoveUnusedAndBankTotals)
{
    fill(*wave(1, 0), "A", 2, 4);
    fill(*wave(1, 1), "B", 1, 10);
    fill(*wave(2, 0), "Lib", 3, 1);
    EXPECT_EQ(doc.keybankCount(doc.waves.findBank(1)), 3);
    EXPECT_EQ(doc.totalWaveSize(doc.waves.findBank(1)), 2 * 8 + 20);
    EXPECT_EQ(doc.keybankCount(nullptr), 0);

    player(0, {0x20001});
    EXPECT_EQ(doc.removeUnusedWaveforms(), 2);
    EXPECT_FALSE(wave(1, 0)->hasData());
    EXPECT_TRUE(wave(2, 0)->hasData());
    EXPECT_EQ(doc.removeUnusedWaveforms(), 0);
}

namespace {

// Holds the document for an undo list, as its window does.
struct DocumentHolder : IDocumentOwner
{
    explicit DocumentHolder(Document& held) : doc(held) {}
    Document* document() override { return &doc; }
    Document& doc;
};

// A user file of one waveform, "Sine" in USER:1, whose keybank records or
// sample data cannot be found (the chunk's catalogue id damaged), opened into
// `doc` with its one warning.
void openDamaged(X7_Document& doc, const std::string& id)
{
    X7_Document source;
    source.newDocument(1);
    fill(*source.waves.findBank(1)->items[0], "Sine", 1, 32);
    doc.newDocument(1);
    g_boxes.clear();
    ASSERT_TRUE(doc.fromBuffer(testsupport::withChunkIdsDamaged(testsupport::storedBytes(source), {id})));
    ASSERT_EQ(g_boxes.size(), 1u);
    ASSERT_TRUE(doc.waves.findBank(1)->items[0]->dataMissing());
}

} // namespace

// A waveform pasted or dropped, or imported, over one whose keybank records
// or sample data a damaged file did not give takes the slot whole: nothing
// the replaced one kept stays under it, so the saved file holds the new
// waveform's samples alone and says nothing about it when it opens. Undo
// brings the replaced waveform back with what it kept.
TEST_F(WaveEdit, AWaveformWrittenOverADamagedOneTakesNothingOfIt)
{
    // Of 16 frames, which a save keeps as they are.
    auto pasted = std::make_unique<XS_Wave>();
    fill(*pasted, "Pasted", 1, 16);
    struct Case
    {
        const char* what;
        const char* id;
        bool paste; // else an import
    };
    const Case cases[] = {
        {"paste over a waveform without its keybank records", "DWFM", true},
        {"paste over a waveform without its sample data", "DWIM", true},
        {"import over a waveform without its keybank records", "DWFM", false},
        {"import over a waveform without its sample data", "DWIM", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X7_Document opened;
        ASSERT_NO_FATAL_FAILURE(openDamaged(opened, c.id));
        const Buffer damaged = testsupport::storedBytes(opened);
        DocumentHolder holder(opened);
        UndoList undo(&holder);
        undo.checkPoint();

        if (c.paste) {
            EXPECT_EQ(vec(opened.pasteWaves(opened.waves.findBank(1), 0, {pasted.get()})),
                      (std::vector<int>{0x10001}));
        } else {
            X7_Document::ReadWaveforms read;
            read.waves.push_back(new XS_Wave(*pasted));
            bool full = false;
            EXPECT_EQ(opened.placeWaveforms(1, 0, "Pasted.wav", read, full), 1);
        }
        undo.checkPoint();
        EXPECT_FALSE(opened.waves.findBank(1)->items[0]->dataMissing());

        g_boxes.clear();
        X7_Document reopened;
        reopened.newDocument(1);
        ASSERT_TRUE(reopened.fromBuffer(testsupport::storedBytes(opened)));
        EXPECT_TRUE(g_boxes.empty()) << g_boxes.front().first;
        const XS_Wave& back = *reopened.waves.findBank(1)->items[0];
        EXPECT_EQ(back.name(), "Pasted");
        ASSERT_EQ(back.data.keybanks.size(), 1u);
        EXPECT_EQ(back.data.keybanks[0]->audio.left, pasted->data.keybanks[0]->audio.left);
        EXPECT_FALSE(back.dataMissing());

        undo.undo();
        EXPECT_TRUE(g_boxes.empty()) << "the undo told the damage again";
        EXPECT_EQ(opened.waves.findBank(1)->items[0]->name(), "Sine");
        EXPECT_TRUE(opened.waves.findBank(1)->items[0]->dataMissing());
        EXPECT_EQ(testsupport::storedBytes(opened), damaged);
    }
}

// A waveform whose keybank records or sample data a damaged file did not
// give is merged with no other, as target or as source: what it kept would
// go or be joined to another's keybanks. The merge says so and changes
// nothing.
TEST_F(WaveEdit, AWaveformWithoutItsDataIsNotMerged)
{
    struct Case
    {
        const char* id;
        qv::vector<int> rows;
        int target;
        const char* message;
    };
    const Case cases[] = {
        {"DWFM", {0, 1}, 1, "The waveforms were not merged: 1 of 2 have lost their keybanks"},
        {"DWFM", {0, 1}, 0, "The waveforms were not merged: 1 of 2 have lost their keybanks"},
        {"DWIM", {1, 0, 1}, 1, "The waveforms were not merged: 1 of 2 have lost the sample data of their keybanks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " into row " + std::to_string(c.target));
        X7_Document opened;
        ASSERT_NO_FATAL_FAILURE(openDamaged(opened, c.id));
        fill(*opened.waves.findBank(1)->items[1], "Saw", 1, 16);
        const Buffer before = testsupport::storedBytes(opened);
        g_boxes.clear();
        EXPECT_FALSE(opened.mergeWaves(1, c.rows, c.target));
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes.front().first, c.message);
        EXPECT_EQ(g_boxes.front().second, "Merge Waveforms");
        EXPECT_EQ(testsupport::storedBytes(opened), before);
    }
}

// A waveform without its sample data stands in for no other: a smart paste
// (as of the waveforms of pasted performances) pastes its own copy beside a
// damaged one of the same name and keybank count, so that its performances
// play it.
TEST_F(WaveEdit, ASmartPasteNeverReusesAWaveformWithoutItsSampleData)
{
    X7_Document opened;
    ASSERT_NO_FATAL_FAILURE(openDamaged(opened, "DWIM"));
    auto sine = clip("Sine", 0x10003);
    qv::vector<int> oldIds, newIds;
    opened.smartPasteWaves({sine.get()}, opened.waves.findBank(1), oldIds, newIds);
    EXPECT_EQ(vec(oldIds), (std::vector<int>{0x10003}));
    EXPECT_EQ(vec(newIds), (std::vector<int>{0x10002}));
    EXPECT_EQ(opened.waves.findBank(1)->items[1]->name(), "Sine");
    EXPECT_EQ(opened.findSimilarWave(sine.get(), nullptr), 0x10002);
}
