// Pasting performances with their arpeggios, curves and waveforms, and live
// sets with their performances: reuse of similar items, placement, and a
// paste that does not fit leaving the document as it was.
#include "instrument/X7_Document.h"
#include "tests/instrument/CapturedBoxes.h"

#include "core/ResourceBuffer.h"
#include "instrument/XS_Clipboard.h"
#include "tests/support/TestDocuments.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::g_boxes;

class PasteDepends : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        m_hadTmp = old != nullptr;
        if (old)
            m_oldTmp = old;
        setenv("TMPDIR", tmp.path().c_str(), 1);
        const char* root = std::getenv("FERROWIN_SOURCE_DIR");
        SetResourceBufferFolder(root ? std::string(root) + "/resources" : std::string());
        src.newDocument(0);
        dst.newDocument(0);
    }
    void TearDown() override
    {
        SetResourceBufferFolder("");
        if (m_hadTmp)
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    static Buffer stored(X7_Document& doc) { return testsupport::storedBytes(doc); }

    testsupport::TempDir tmp;
    X7_Document src;
    X7_Document dst;

private:
    testsupport::CapturedBoxes m_boxes;
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

XS_Perf& makePerf(X7_Document& doc, int slot, const std::string& name, int bank = 1)
{
    XS_Perf& perf = *doc.perfs.findBank(bank)->items[size_t(slot)];
    perf.initAWM2(doc.version);
    perf.setName(name, doc.model);
    return perf;
}

template <class T>
void giveData(T& item, const std::string& name)
{
    item.setName(name);
    item.data = Buffer(10, 7);
}

int patchOf(const XS_Perf& perf, const std::string& model)
{
    return static_cast<int>(perf.patch(model).value);
}

// A new live set in use whose first slots call up the performances, in order.
void callUp(XS_Live& live, const std::vector<const XS_Perf*>& perfs, const std::string& model)
{
    live.initLiveSet(0, 8);
    for (size_t k = 0; k < perfs.size(); ++k) {
        live.data.pages[0].slots[k].used = true;
        live.data.pages[0].slots[k].perf = patchOf(*perfs[k], model);
    }
}

} // namespace

TEST_F(PasteDepends, SharedArpeggioReusesTheSimilarOne)
{
    XS_Perf& p0 = makePerf(src, 0, "First");
    XS_Perf& p1 = makePerf(src, 1, "Second");
    giveData(*src.arps[0]->items[2], "Groove");
    p0.setUserArpId(0, 0, 0x10002, src.model);
    p1.setUserArpId(0, 0, 0x10002, src.model);
    ASSERT_EQ(src.perfsArps({&p0, &p1}).size(), 1u);
    X7_PerfClipboard clip;
    ASSERT_TRUE(clip.copyPerfs({&p0, &p1}, src));

    giveData(*dst.arps[0]->items[5], "Groove");
    makePerf(dst, 0, "Here");
    const qv::vector<int> patches = dst.pastePerfs(dst.perfs[0], 3, clip);
    ASSERT_EQ(patches.size(), 2u);
    XS_Bank<XS_Perf>* user = dst.perfs[0];
    EXPECT_EQ(patches[0], patchOf(*user->items[3], dst.model));
    EXPECT_EQ(user->items[3]->userArpId(0, 0, dst.model), 0x10005);
    EXPECT_EQ(user->items[4]->userArpId(0, 0, dst.model), 0x10005);
    EXPECT_EQ(dst.arps[0]->nonEmptyCount(), 1);
    EXPECT_TRUE(g_boxes.empty());

    // Beyond the bank's end: left out of the result.
    EXPECT_EQ(dst.pastePerfs(dst.perfs[0], 639, clip).size(), 1u);
}

TEST_F(PasteDepends, CurvesWithoutRoomLeaveTheTargetAsItWas)
{
    XS_Perf& p0 = makePerf(src, 0, "First");
    giveData(*src.curves[0]->items[4], "Curve");
    p0.setPartCtrlSetCurve(0, 0, 0x10004, src.model);
    giveData(*src.arps[0]->items[1], "Arp");
    p0.setUserArpId(0, 0, 0x10001, src.model);
    X7_PerfClipboard clip;
    ASSERT_TRUE(clip.copyPerfs({&p0}, src));
    ASSERT_EQ(clip.curves.count, 1);

    giveData(*dst.curves[0]->items[31], "Full");
    const Buffer before = stored(dst);
    EXPECT_TRUE(dst.pastePerfs(dst.perfs[0], 0, clip).empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Not available space to paste Curves");
    EXPECT_EQ(g_boxes[0].second, "Paste Curves");
    EXPECT_EQ(dst.arps[0]->nonEmptyCount(), 0);
    EXPECT_EQ(stored(dst), before);
}

TEST_F(PasteDepends, LiveSetsNameTheirPastedPerformances)
{
    XS_Perf& p0 = makePerf(src, 0, "First");
    XS_Perf& p1 = makePerf(src, 1, "Second");
    XS_Live* live = src.lives[0]->items[0];
    callUp(*live, {&p0, &p1}, src.model);
    X7_LiveClipboard clip;
    ASSERT_TRUE(clip.copyLives({live}, src));

    makePerf(dst, 0, "A");
    makePerf(dst, 1, "B");
    const qv::vector<int> ids = dst.pasteLives(dst.lives[0], 2, clip);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], 0x10002);
    XS_Bank<XS_Perf>* user = dst.perfs[0];
    ASSERT_TRUE(user->items[2]->hasData());
    ASSERT_TRUE(user->items[3]->hasData());
    const XS_Live* pasted = dst.lives[0]->items[2];
    EXPECT_EQ(pasted->data.pages[0].slots[0].perf, patchOf(*user->items[2], dst.model));
    EXPECT_EQ(pasted->data.pages[0].slots[1].perf, patchOf(*user->items[3], dst.model));

    // No room for the performances: nothing at all.
    for (XS_Bank<XS_Perf>* b : dst.perfs)
        makePerf(dst, int(b->items.size()) - 1, "Last");
    const Buffer before = stored(dst);
    g_boxes.clear();
    EXPECT_TRUE(dst.pasteLives(dst.lives[0], 5, clip).empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Not available space to paste Performances");
    EXPECT_EQ(stored(dst), before);
}

TEST_F(PasteDepends, WaveformsWithoutRoomLeaveTheTargetAsItWas)
{
    XS_Perf& p0 = makePerf(src, 0, "First");
    src.waves[0]->items[0]->init(src.model);
    src.waves[0]->items[0]->setName("Solo");
    p0.setElementWaveform(0, 0, 0x10001, src.model);
    giveData(*src.arps[0]->items[1], "Arp");
    p0.setUserArpId(0, 0, 0x10001, src.model);
    X7_PerfClipboard clip;
    ASSERT_TRUE(clip.copyPerfs({&p0}, src));
    ASSERT_EQ(clip.waves.count, 1);

    dst.waves[0]->items[1023]->init(dst.model);
    dst.waves[0]->items[1023]->setName("Other");
    const Buffer before = stored(dst);
    EXPECT_TRUE(dst.pastePerfs(dst.perfs[0], 0, clip).empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Not available space to paste Waveforms");
    EXPECT_EQ(g_boxes[0].second, "Paste Waveforms");
    EXPECT_EQ(dst.arps[0]->nonEmptyCount(), 0);
    EXPECT_EQ(stored(dst), before);
}

TEST_F(PasteDepends, PastingIntoTheSourceDuplicatesNothing)
{
    XS_Perf& p0 = makePerf(src, 0, "First");
    giveData(*src.curves[0]->items[4], "Curve");
    p0.setPartCtrlSetCurve(0, 0, 0x10004, src.model);
    giveData(*src.arps[0]->items[1], "Arp");
    p0.setUserArpId(0, 0, 0x10001, src.model);
    src.waves[0]->items[6]->init(src.model);
    src.waves[0]->items[6]->setName("Solo");
    p0.setElementWaveform(0, 0, 0x10007, src.model);
    X7_PerfClipboard clip;
    ASSERT_TRUE(clip.copyPerfs({&p0}, src));

    const qv::vector<int> patches = src.pastePerfs(src.perfs[0], 10, clip);
    ASSERT_EQ(patches.size(), 1u);
    const XS_Perf* copy = src.perfs[0]->items[10];
    EXPECT_EQ(src.arps[0]->nonEmptyCount(), 1);
    EXPECT_EQ(src.curves[0]->nonEmptyCount(), 1);
    EXPECT_EQ(src.waves[0]->nonEmptyCount(), 1);
    EXPECT_EQ(copy->userArpId(0, 0, src.model), 0x10001);
    EXPECT_EQ(copy->partCtrlSetCurve(0, 0, src.model), 0x10004);
    EXPECT_EQ(copy->elementWaveform(0, 0, src.model), 0x10007);
    EXPECT_EQ(copy->contentNumber(), XS_Perf::Patch_to_Id(XS_Perf::PatchAtLocation(1, 10, src.model), src.model));
}

// Performances or live sets pasted at a position beyond the bank find no
// slot: nothing is pasted, not even what they bring along (the arpeggio a
// performance uses, the performance a live set calls up), so that a paste
// that returns nothing has changed nothing.
TEST_F(PasteDepends, ItemsBeyondTheBankPasteNothingOfWhatTheyBring)
{
    XS_Perf& p0 = makePerf(src, 0, "First");
    giveData(*src.arps[0]->items[1], "Arp");
    p0.setUserArpId(0, 0, 0x10001, src.model);
    callUp(*src.lives[0]->items[0], {&p0}, src.model);
    X7_PerfClipboard perfs;
    ASSERT_TRUE(perfs.copyPerfs({&p0}, src));
    X7_LiveClipboard lives;
    ASSERT_TRUE(lives.copyLives({src.lives[0]->items[0]}, src));

    const struct
    {
        const char* name;
        std::function<qv::vector<int>()> paste;
    } cases[] = {
        {"a performance", [&] { return dst.pastePerfs(dst.perfs[0], 640, perfs); }},
        {"a live set", [&] { return dst.pasteLives(dst.lives[0], 8, lives); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Buffer before = stored(dst);
        EXPECT_TRUE(c.paste().empty());
        EXPECT_EQ(stored(dst), before);
        EXPECT_EQ(dst.arps[0]->nonEmptyCount(), 0);
        EXPECT_EQ(dst.perfs[0]->nonEmptyCount(), 0);
        EXPECT_TRUE(g_boxes.empty());
        EXPECT_TRUE(perfs.items.empty()); // the loaded items are freed
        EXPECT_TRUE(lives.perfs.items.empty());
    }
    // The last slot still takes one.
    EXPECT_EQ(dst.pasteLives(dst.lives[0], 7, lives).size(), 1u);
    EXPECT_EQ(dst.perfs[0]->nonEmptyCount(), 1);
}

TEST_F(PasteDepends, TwoLiveSetsShareTheirPastedPerformances)
{
    XS_Perf& p0 = makePerf(src, 0, "First");
    for (int l = 0; l < 2; ++l) {
        XS_Live* live = src.lives[0]->items[size_t(l)];
        live->initLiveSet(l, 8);
        live->data.pages[0].slots[0].used = true;
        live->data.pages[0].slots[0].perf = patchOf(p0, src.model);
    }
    X7_LiveClipboard clip;
    ASSERT_TRUE(clip.copyLives({src.lives[0]->items[0], src.lives[0]->items[1]}, src));
    makePerf(dst, 7, "Last used");
    const qv::vector<int> ids = dst.pasteLives(dst.lives[0], -1, clip);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], 0x10001);
    const int expected = patchOf(*dst.perfs[0]->items[8], dst.model);
    EXPECT_TRUE(dst.perfs[0]->items[8]->hasData());
    EXPECT_FALSE(dst.perfs[0]->items[9]->hasData()); // pasted once
    EXPECT_EQ(dst.lives[0]->items[0]->data.pages[0].slots[0].perf, expected);
    EXPECT_EQ(dst.lives[0]->items[1]->data.pages[0].slots[0].perf, expected);
}

// Live sets pasted into given slots, the first of which lies beyond the
// bank: the live set meant for it is left out and brings none of the
// performances that only it calls up; with none placed the document stays
// as it was.
TEST_F(PasteDepends, ALiveSetWithoutItsSlotBringsNoPerformance)
{
    const XS_Perf& first = makePerf(src, 0, "First");
    const XS_Perf& second = makePerf(src, 1, "Second");
    callUp(*src.lives[0]->items[0], {&first}, src.model);
    callUp(*src.lives[0]->items[1], {&second}, src.model);
    struct Case
    {
        const char* name;
        size_t copied;                  // live sets, from the first
        std::vector<std::string> lives; // "<slot> <performance its first slot calls up>"
        std::vector<std::string> perfs; // the performances the target gains
    };
    const Case cases[] = {
        {"the second placed", 2, {"2 Second"}, {"Second"}},
        {"the only one left out", 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X7_Document target;
        target.newDocument(0);
        qv::vector<XS_Live*> copied;
        for (size_t k = 0; k < c.copied; ++k)
            copied.push_back(src.lives[0]->items[k]);
        X7_LiveClipboard clip;
        ASSERT_TRUE(clip.copyLives(copied, src));
        const Buffer before = stored(target);

        const qv::vector<int> ids = target.pasteLivesInto(target.lives[0], {8, 2}, clip);
        std::vector<std::string> lives;
        for (const int id : ids) {
            const int slot = XS_Live::SlotPositionOf(id, target.model);
            const Patch patch(static_cast<uint32_t>(target.lives[0]->items[size_t(slot)]->data.pages[0].slots[0].perf));
            const XS_Perf* perf = target.perfs[0]->at(XS_Perf::IndexOfPatch(patch, target.model));
            lives.push_back(std::to_string(slot) + " " + (perf && perf->hasData() ? perf->name() : "missing"));
        }
        EXPECT_EQ(lives, c.lives);
        std::vector<std::string> perfs;
        for (const XS_Perf* perf : target.perfs[0]->items)
            if (perf->hasData())
                perfs.push_back(perf->name());
        EXPECT_EQ(perfs, c.perfs);
        if (ids.empty()) {
            EXPECT_TRUE(stored(target) == before) << "the stored file";
        }
        EXPECT_TRUE(g_boxes.empty());
    }
}

// A live set pasted into a bank of a backup calls up performances of that
// bank only: within its own file it reuses those that lie in the target
// bank as they were copied and pastes the others there, so that a library
// never comes to call up the user bank nor the user bank a library. The
// saved file reads back with the performances where the live set calls
// them up.
TEST_F(PasteDepends, PastedLiveSetsCallUpPerformancesOfTheirOwnBank)
{
    struct Case
    {
        const char* name;
        int from;           // the copied live set's bank
        int firstPerf;      // the banks of the two performances it calls up
        int secondPerf;
        int to;             // the bank pasted into
        bool sameFile;
    };
    const Case cases[] = {
        {"user to user", 1, 1, 1, 1, true},
        {"user to a library", 1, 1, 1, 2, true},
        {"library to user", 2, 2, 2, 1, true},
        {"library to another library", 2, 2, 2, 3, true},
        {"user set calling up a library, to user", 1, 1, 2, 1, true},
        {"user set calling up a library, to that library", 1, 1, 2, 2, true},
        {"user to a library of another file", 1, 1, 1, 2, false},
        {"library to user of another file", 2, 2, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X7_Document source;
        source.newDocument(3);
        X7_Document other;
        other.newDocument(3);
        X7_Document& target = c.sameFile ? source : other;
        // The performances sit at slot 0 of their banks (the second at slot 1
        // when both share one).
        const XS_Perf& first = makePerf(source, 0, "First", c.firstPerf);
        const XS_Perf& next = makePerf(source, c.secondPerf == c.firstPerf ? 1 : 0, "Second", c.secondPerf);
        // Whatever the target bank holds before stays; the paste goes behind it.
        makePerf(target, 5, "Kept", c.to);

        XS_Live* live = source.lives.findBank(c.from)->items[0];
        callUp(*live, {&first, &next}, source.model);
        X7_LiveClipboard clip;
        ASSERT_TRUE(clip.copyLives({live}, source));

        std::map<int, int> counts; // performances with data per bank
        for (int bank = 1; bank <= 3; ++bank)
            counts[bank] = target.perfs.findBank(bank)->nonEmptyCount();
        // Pasted into the target's bank: those not already there as copied.
        counts[c.to] += (!c.sameFile || c.firstPerf != c.to ? 1 : 0) + (!c.sameFile || c.secondPerf != c.to ? 1 : 0);

        XS_Bank<XS_Live>* into = target.lives.findBank(c.to);
        const int position = int(into->items.size()) - 1;
        const qv::vector<int> ids = target.pasteLives(into, position, clip);
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_TRUE(g_boxes.empty()) << g_boxes.front().first;

        const std::string path = (tmp.path() / (std::string(c.name) + ".X7A")).string();
        ASSERT_TRUE(target.toFile(path)) << target.status;
        X7_Document saved;
        ASSERT_TRUE(saved.fromFile(path)) << saved.status;
        for (int bank = 1; bank <= 3; ++bank)
            EXPECT_EQ(saved.perfs.findBank(bank)->nonEmptyCount(), counts[bank]) << "bank " << bank;
        const XS_Live* pasted = saved.lives.findBank(c.to)->items[size_t(position)];
        ASSERT_TRUE(pasted->hasData());
        std::vector<std::string> calledUp;
        for (const XS_DLST::Slot& slot : pasted->data.pages[0].slots) {
            if (!slot.used)
                continue;
            const Patch patch(static_cast<uint32_t>(slot.perf));
            const int bank = XS_Perf::BankOfPatch(patch, saved.model);
            const XS_Bank<XS_Perf>* b = saved.perfs.findBank(bank);
            const XS_Perf* perf = b ? b->at(XS_Perf::IndexOfPatch(patch, saved.model)) : nullptr;
            calledUp.push_back(std::to_string(bank) + " " + (perf && perf->hasData() ? perf->name() : "missing"));
        }
        const std::string own = std::to_string(c.to);
        EXPECT_EQ(calledUp, (std::vector<std::string>{own + " First", own + " Second"}));
        g_boxes.clear();
    }
}

// A user file of one performance with its smart morph, one arpeggio, one
// curve and one live set calling up the performance, one of whose data
// chunks cannot be found (the catalogue id damaged), takes a paste over the
// item that lost its data: the pasted item holds its own data, so the saved
// file says nothing about it when it opens and gives it back whole.
TEST_F(PasteDepends, AnItemPastedOverOneWithoutItsDataSavesWhole)
{
    X7_Document damaged;
    damaged.newDocument(1);
    XS_Perf& grand = makePerf(damaged, 0, "Grand");
    grand.morphReset = false; // its smart morph is written
    damaged.morphs[0]->items[0]->data = Buffer(4, 1);
    damaged.morphs[0]->items[0]->data2 = Buffer(3, 2);
    giveData(*damaged.arps[0]->items[0], "Arp");
    giveData(*damaged.curves[0]->items[0], "Curve");
    callUp(*damaged.lives[0]->items[0], {&grand}, damaged.model);
    damaged.lives[0]->items[0]->setName("Set");

    X7_Document source;
    source.newDocument(1);
    XS_Perf& pasted = makePerf(source, 0, "Pasted");
    XS_Live* live = source.lives[0]->items[0];
    callUp(*live, {&pasted}, source.model);
    live->setName("Pasted");
    auto arp = std::make_unique<XS_Arp>();
    arp->setName("Pasted");
    arp->data = Buffer(12, 9);
    auto curve = std::make_unique<XS_Curve>();
    curve->setName("Pasted");
    curve->data = Buffer(6, 9);
    XS_Morph morph;
    morph.data = Buffer(5, 9);
    morph.data2 = Buffer(2, 9);

    struct Case
    {
        const char* id;
        std::function<void(X7_Document&)> paste;
        std::function<bool(const X7_Document&)> holdsThePasted;
    };
    const Case cases[] = {
        {"DPFM",
         [&](X7_Document& d) {
             X7_PerfClipboard clip;
             ASSERT_TRUE(clip.copyPerfs({&pasted}, source));
             EXPECT_EQ(d.pastePerfs(d.perfs[0], 0, clip).size(), 1u);
         },
         [&](const X7_Document& d) { return d.perfs[0]->items[0]->data == pasted.data; }},
        {"DLST",
         [&](X7_Document& d) {
             X7_LiveClipboard clip;
             ASSERT_TRUE(clip.copyLives({live}, source));
             EXPECT_EQ(d.pasteLives(d.lives[0], 0, clip).size(), 1u);
         },
         [&](const X7_Document& d) {
             return d.lives[0]->items[0]->name() == "Pasted" && d.lives[0]->items[0]->usedPageCount() == 1;
         }},
        {"DARP", [&](X7_Document& d) { EXPECT_EQ(d.pasteArps(d.arps[0], 0, {arp.get()}).size(), 1u); },
         [&](const X7_Document& d) { return d.arps[0]->items[0]->data == arp->data; }},
        {"DCRV", [&](X7_Document& d) { EXPECT_EQ(d.pasteCurves(d.curves[0], 0, {curve.get()}).size(), 1u); },
         [&](const X7_Document& d) { return d.curves[0]->items[0]->data == curve->data; }},
        {"DSOM", [&](X7_Document& d) { d.pasteMorph(&morph, d.perfs[0]->items[0]); },
         [&](const X7_Document& d) { return d.morphs[0]->items[0]->data == morph.data; }},
        {"DSPG", [&](X7_Document& d) { d.pasteMorph(&morph, d.perfs[0]->items[0]); },
         [&](const X7_Document& d) { return d.morphs[0]->items[0]->data2 == morph.data2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        X7_Document opened;
        opened.newDocument(1);
        g_boxes.clear();
        ASSERT_TRUE(opened.fromBuffer(testsupport::withChunkIdsDamaged(stored(damaged), {c.id})));
        ASSERT_EQ(g_boxes.size(), 1u);

        c.paste(opened);
        g_boxes.clear();
        X7_Document reopened;
        reopened.newDocument(1);
        ASSERT_TRUE(reopened.fromBuffer(stored(opened)));
        EXPECT_TRUE(g_boxes.empty()) << g_boxes.front().first;
        EXPECT_TRUE(c.holdsThePasted(reopened));
    }
}
