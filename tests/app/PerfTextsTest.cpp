// What the performance list shows of a performance (arpeggio and curve
// counts, waveform links, tips), its sort order and the creation of
// performances from waveforms.
#include "app/PerfCreation.h"
#include "app/PerfSorter.h"
#include "ui/Dialog.h"
#include "instrument/MidiDeviceLookup.h"
#include "tests/app/PerfTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace perftest;

namespace {

// Checks the text, sorting and creation functions directly on a document in memory, without a
// window. Each test starts with a new document, the template folder set and message boxes answered
// by script. Ids carry the bank in the high half and a number counted from 1 in the low half: the
// waveform at bank 1, index 4 is 0x10005 and is shown as USER:5, while 0x20007 is shown as LIB1:7.
// The creation tests read the results from the bank's slots and the questions from the recorded
// boxes.
class PerfTexts : public ::testing::Test
{
protected:
    void SetUp() override { doc.newDocument(3); }

    ResourceFolder resources;
    // Once its scripted answers run out, it picks the first button of a request, so a test that
    // expects no question checks that asked is empty.
    ScriptedBoxes boxes;
    X7_Document doc;
};

// Counts matches that do not overlap: "aa" occurs once in "aaa". The piece must not be empty,
// because the search moves on by its length.
int countOf(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

} // namespace

// Arpeggios and curves are added up per kind of bank: arpeggio 0x10003 and curve 0x10007 give 2
// User, arpeggio 0x20001 gives 1 Library. With neither, the text is empty.
TEST_F(PerfTexts, ArpsAndCurvesCountUserAndLibraryIds)
{
    XS_Perf* perf = makePerf(doc, 1, 0, "P", {});
    EXPECT_EQ(arp_curve_info(*perf, doc), "");
    perf->setUserArpId(0, 0, 0x10003, doc.model);
    perf->setUserArpId(0, 1, 0x20001, doc.model);
    perf->setCtrlSetCurve(0, 0x10007, doc.model);
    // userArps holds the library arpeggio as well as the user one, hence two.
    ASSERT_EQ(perf->userArps(doc.model).size(), 2u);
    ASSERT_EQ(perf->userCurves(doc.model).size(), 1u) << "the control set keeps its user curve";
    EXPECT_EQ(arp_curve_info(*perf, doc), "2 User, 1 Library");
}

// An id whose waveform is missing still gets its place in the text, with dashes for the name.
TEST_F(PerfTexts, WaveformTextNamesPresentAndMissingWaveforms)
{
    fillWave(waveAt(doc, 1, 4), "Pad");
    XS_Perf* perf = makePerf(doc, 1, 0, "P", {0x10005, 0x20007});
    EXPECT_EQ(wave_info(*perf, doc), "USER:5|Pad|LIB1:7|--------");
    EXPECT_EQ(wave_info(*makePerf(doc, 1, 1, "None", {}), doc), "");
}

// Tries both sides of the limit: 40 waveforms give 32 lines and one line of dots, 32 give the same
// lines without dots. The second round reuses the document, rebuilding slot 0 and adding another
// keybank to the first 32 waveforms, which does not alter the counts.
TEST_F(PerfTexts, WaveformTipListsAtMost32Lines)
{
    for (const int n : {40, 32}) {
        SCOPED_TRACE(n);
        std::vector<int> ids;
        for (int i = 0; i < n; ++i) {
            fillWave(waveAt(doc, 1, i), "W" + std::to_string(i));
            ids.push_back(0x10001 + i);
        }
        XS_Perf* perf = makePerf(doc, 1, 0, "Many", ids);
        doc.calcDepends();
        const std::string tip = wave_depends(*perf, doc);
        // The heading gives the full number, 40 in the first round, even though fewer lines
        // follow.
        EXPECT_EQ(tip.rfind("Uses " + std::to_string(n) + " Waveforms:\n", 0), 0u) << tip;
        EXPECT_EQ(countOf(tip, "\n  USER:"), 32);
        EXPECT_EQ(countOf(tip, "\n  ..."), n > 32 ? 1 : 0);
        EXPECT_NE(tip.back(), '\n');
    }
    EXPECT_EQ(wave_depends(*makePerf(doc, 1, 2, "None", {}), doc), "");
}

TEST_F(PerfTexts, ArpCurveAndLiveTips)
{
    XS_Bank<XS_Arp>* arps = doc.arps.createBank(1);
    arps->items[2]->entry.content_name = "Up";
    arps->items[2]->data = Buffer(4, 1);
    XS_Perf* perf = makePerf(doc, 1, 0, "P", {});
    // Index 2 in the bank is number 3 in the tip, as numbers count from 1.
    perf->setUserArpId(0, 0, arps->items[2]->contentNumber(), doc.model);
    doc.calcDepends();
    // Only arpeggios: no curve part, no line break at the end.
    EXPECT_EQ(arp_curve_depends(*perf, doc), "Uses Arps:\n  USER:3 Up");
    EXPECT_EQ(live_depends(*perf, doc), "");
    EXPECT_EQ(arp_curve_depends(*makePerf(doc, 1, 1, "Q", {}), doc), "");
}

TEST_F(PerfTexts, SortOrders)
{
    // Slots: 0 empty, 1 "b10" fav, 2 "b9", 3 "A" fav, 4 empty.
    fillWave(waveAt(doc, 1, 0), "X");
    fillWave(waveAt(doc, 1, 1), "Y");
    XS_Bank<XS_Perf>* bank = doc.perfs.createBank(1);
    XS_Perf* b10 = makePerf(doc, 1, 1, "b10", {0x10002});
    XS_Perf* b9 = makePerf(doc, 1, 2, "b9", {});
    XS_Perf* a = makePerf(doc, 1, 3, "A", {0x10001, 0x10002});
    b10->entry.fav_flag = 1;
    a->entry.fav_flag = 1;
    XS_Perf* empty0 = bank->items[0];
    XS_Perf* empty4 = bank->items[4];
    struct Case
    {
        int column;
        qv::SortDir dir;
        std::vector<const XS_Perf*> order;
    };
    // Empty slots come last in both directions. Names compare their digits by value, so b9
    // precedes b10. In column 6 the performance without waveforms, b9, stays behind the two with
    // links either way. Column 5 finds nothing to tell the three apart, so they keep slot order.
    const Case cases[] = {
        {0, qv::SortDir::Ascending, {b10, a, b9, empty0, empty4}},
        {0, qv::SortDir::Descending, {b9, b10, a, empty0, empty4}},
        {2, qv::SortDir::Ascending, {a, b9, b10, empty0, empty4}},
        {2, qv::SortDir::Descending, {b10, b9, a, empty0, empty4}},
        {6, qv::SortDir::Ascending, {a, b10, b9, empty0, empty4}},
        {6, qv::SortDir::Descending, {b10, a, b9, empty0, empty4}},
        {5, qv::SortDir::Ascending, {b10, b9, a, empty0, empty4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " dir " << int(c.dir));
        std::vector<const XS_Perf*> slots{empty0, b10, b9, a, empty4};
        const PerfSorter sorter(c.column, c.dir, doc.model);
        // The sort has to be stable: b10 and a are both favourites and tie in column 0, and the
        // expected order leaves such ties in slot order.
        std::stable_sort(slots.begin(), slots.end(), [&](const XS_Perf* x, const XS_Perf* y) { return sorter(*x, *y); });
        EXPECT_EQ(slots, c.order);
    }
}

// The target slot is the start plus the waveform's index in the list, so from 10 the third
// waveform lands in 12 although the second creates nothing. The result lists only the performances
// made.
TEST_F(PerfTexts, AWM2CreationPlacesWaveformsInTheirOwnSlots)
{
    FakeDevice device;
    XS_Bank<XS_Perf>* bank = doc.perfs.createBank(1);
    const int last = static_cast<int>(bank->items.size()) - 1;
    XS_Wave* w1 = fillWave(waveAt(doc, 1, 0), "One");
    XS_Wave* w2 = waveAt(doc, 1, 1); // no data
    XS_Wave* w3 = fillWave(waveAt(doc, 1, 2), "Three");

    // At the last slot only the first is placed.
    auto made = CreateAWM2Perfs(doc, bank, last, {w1, w3, w3}, &device);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->size(), 1u);
    EXPECT_EQ((*made)[0], bank->items[static_cast<std::size_t>(last)]);
    EXPECT_EQ((*made)[0]->name(), "One");
    EXPECT_EQ((*made)[0]->categoryNameFull(nullptr, doc.model), "");

    // A waveform without data keeps its slot untouched.
    makePerf(doc, 1, 11, "Keep", {});
    made = CreateAWM2Perfs(doc, bank, 10, {w1, w2, w3}, &device);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->size(), 2u);
    EXPECT_EQ(bank->items[10]->name(), "One");
    EXPECT_EQ(bank->items[11]->name(), "Keep");
    EXPECT_EQ(bank->items[12]->name(), "Three");
    EXPECT_EQ(bank->items[12]->waveforms(doc.model), (qv::vector<int>{w3->contentNumber()}));
    // Slot 11 is occupied, but its waveform has no data, so there is nothing to overwrite and no
    // question.
    EXPECT_TRUE(boxes.asked.empty());
}

// Slot 20 is empty and filled without a question; slot 21 gets No and slot 22 Cancel. Cancelling
// does not take back what was made: the result is still valid and holds the one from slot 20.
TEST_F(PerfTexts, AWM2OverwriteQuestionNoSkipsCancelStops)
{
    FakeDevice device;
    XS_Bank<XS_Perf>* bank = doc.perfs.createBank(1);
    XS_Wave* w1 = fillWave(waveAt(doc, 1, 0), "One");
    XS_Wave* w2 = fillWave(waveAt(doc, 1, 1), "Two");
    XS_Wave* w3 = fillWave(waveAt(doc, 1, 2), "Three");
    makePerf(doc, 1, 21, "Old A", {});
    makePerf(doc, 1, 22, "Old B", {});
    boxes.answers = {ui::ResultNo, ui::ResultCancel};
    const auto made = CreateAWM2Perfs(doc, bank, 20, {w1, w2, w3}, &device);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->size(), 1u);
    EXPECT_EQ(bank->items[20]->name(), "One");
    EXPECT_EQ(bank->items[21]->name(), "Old A");
    EXPECT_EQ(bank->items[22]->name(), "Old B");
    ASSERT_EQ(boxes.asked.size(), 2u);
    const Patch where = bank->items[21]->patch(doc.model);
    // The question names the slot by the device's program text, which the fake device builds from
    // the patch's three numbers.
    EXPECT_EQ(boxes.asked[0], qv::sprintf("Overwrite Performance P%d-%d-%d:Old A?", where.msb(), where.lsb(),
                                          where.program()));
    EXPECT_EQ(boxes.titles[0], "Create Performance");
}

// Keys 12 to 72 make 61 places. The leading waveform without data takes none, so D0 (0x10001) sits
// on key 12 and D60 (0x1003D) on key 72, while D61 to D69 are left out.
TEST_F(PerfTexts, DrumKitTakesTheFirst61WaveformsWithData)
{
    FakeDevice device;
    XS_Bank<XS_Perf>* bank = doc.perfs.createBank(1);
    qv::vector<XS_Wave*> waves;
    waves.push_back(waveAt(doc, 1, 100)); // no data: uses no key
    for (int i = 0; i < 70; ++i)
        waves.push_back(fillWave(waveAt(doc, 1, i), "D" + std::to_string(i)));
    XS_Perf* kit = CreateDrumPerf(doc, bank, 5, waves, &device);
    ASSERT_EQ(kit, bank->items[5]);
    EXPECT_EQ(kit->name(), "New Drum Kit");
    EXPECT_EQ(kit->categoryNameFull(nullptr, doc.model), "");
    for (int k = 12; k <= 72; ++k)
        EXPECT_EQ(kit->elementWaveform(0, k, doc.model), 0x10001 + (k - 12)) << k;
    EXPECT_EQ(kit->waveforms(doc.model).size(), 61u);

    // No waveform with data still makes the kit, category "Dr:--".
    kit = CreateDrumPerf(doc, bank, 6, {waveAt(doc, 1, 100)}, &device);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->name(), "New Drum Kit");
    // The category name is looked up in the fake device's tables, which hold "Dr:--" under 1920.
    MidiDeviceLookup lookup(device);
    EXPECT_EQ(kit->categoryNameFull(&lookup, doc.model), "Dr:--");
    EXPECT_TRUE(kit->waveforms(doc.model).empty());
}

// Tries the index before the first slot and the one just past the last. Each call shows the error
// once and returns an empty result, unlike a cancelled creation, which still returns a list.
TEST_F(PerfTexts, CreationWithoutASlotShowsTheError)
{
    XS_Bank<XS_Perf>* bank = doc.perfs.createBank(1);
    XS_Wave* w = fillWave(waveAt(doc, 1, 0), "One");
    EXPECT_FALSE(CreateAWM2Perfs(doc, bank, -1, {w}, nullptr));
    EXPECT_EQ(CreateDrumPerf(doc, bank, static_cast<int>(bank->items.size()), {w}, nullptr), nullptr);
    EXPECT_EQ(boxes.asked, (std::vector<std::string>(2, "Please select a Performance in Performances List!")));
}
