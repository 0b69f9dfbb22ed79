// Re-indexing banks, deleting items, moving items between banks, exchanging
// smart-morph slots and appending performances to live sets.
#include "instrument/X7_Document.h"
#include "tests/instrument/CapturedBoxes.h"
#include "tests/support/TestDocuments.h"


#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::g_boxes;

// Gives each test a fresh backup document and captures the message boxes, which the tests read
// through g_boxes. The members are built before SetUp runs, so boxes are already captured when
// newDocument is called.
class Move : public ::testing::Test
{
protected:
    void SetUp() override
    {
        doc.newDocument(3); // a Zodover3 backup: user bank and library slots
    }
    // The stored file, with the store counter of the first store.
    Buffer stored() { return testsupport::storedBytes(doc); }

    X7_Document doc;

private:
    testsupport::CapturedBoxes m_boxes;
};

// A used performance whose common data is not all zero, so that a move
// that loses it shows.
void givePerfData(XS_Perf& perf, const std::string& name)
{
    testsupport::giveOnePart(perf, name);
    // The value also serves the live-set test, which finds this 77 again as attr1 of the slot that
    // receives the performance.
    perf.data.common[35] = 77;
}

// Makes an item count as used, with a name to recognise it by. The twelve bytes are filler and not
// a real arpeggio or curve, so this suits tests that move and store items without interpreting
// their content.
template <class T>
void giveData(T& item, const std::string& name)
{
    item.setName(name);
    item.data = Buffer(12, 3);
}

// Copies the result into a standard vector so that it can be compared with a plain list of
// expected positions.
std::vector<int> vec(const qv::vector<int>& v)
{
    return std::vector<int>(v.begin(), v.end());
}

} // namespace

// A move exchanges the item objects of two slots, renumbers both and rewrites the references held
// by performances. The numbers used here are the bank shifted left by 16 plus the slot, counted
// from 0, so slot 3 of bank 1 is (1 << 16) + 3.
TEST_F(Move, ArpeggiosFollowedByTheirPerformances)
{
    XS_Bank<XS_Arp>* user = doc.arps.findBank(1);
    XS_Bank<XS_Arp>* lib = doc.arps.findBank(2);
    giveData(*user->items[3], "Three");
    giveData(*user->items[7], "Seven");
    // Slot 10 is the last used one in bank 2, so the moved items must land at 11 and 12, although
    // slots 0 to 9 are free.
    giveData(*lib->items[10], "Ten");
    XS_Arp* three = user->items[3];
    XS_Perf* perf = doc.perfs.findBank(1)->items[0];
    givePerfData(*perf, "User");
    perf->setUserArpId(0, 0, (1 << 16) + 3, doc.model);
    perf->setUserArpId(0, 1, (1 << 16) + 5, doc.model); // an empty slot: stays

    // The result lists the destination slots in the order of the moved items: 3 goes to 11 and 7
    // to 12.
    EXPECT_EQ(vec(doc.moveItems<XS_Arp>({3, 7}, 1, 2)), (std::vector<int>{11, 12}));
    EXPECT_FALSE(user->items[3]->hasData());
    EXPECT_FALSE(user->items[7]->hasData());
    // The pointer itself is compared, because a move hands over the object and makes no copy.
    EXPECT_EQ(lib->items[11], three);
    EXPECT_EQ(three->contentNumber(), (2 << 16) + 11);
    EXPECT_EQ(lib->items[12]->name(), "Seven");
    // The empty item that came back in exchange carries the number of the source slot, not the one
    // it had in bank 2.
    EXPECT_EQ(user->items[3]->contentNumber(), (1 << 16) + 3);
    // This looks at the stored reference itself, two bytes with the low one first, so that an
    // error shared by the setter and the getter of the arpeggio id would still show.
    EXPECT_EQ(perf->data.arpParts[0][0] | perf->data.arpParts[0][1] << 8, 10507);
    EXPECT_EQ(perf->userArpId(0, 1, doc.model), (1 << 16) + 5);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(Move, EmptySourceSlotsAndRepeatedRowsAreSkipped)
{
    XS_Bank<XS_Arp>* user = doc.arps.findBank(1);
    giveData(*user->items[3], "Three");
    giveData(*user->items[7], "Seven");
    // Row 4 is empty, the second 3 is a repeat and 900 lies outside the bank, so two items move.
    // Bank 3 starts out empty and they take slots 0 and 1.
    EXPECT_EQ(vec(doc.moveItems<XS_Arp>({3, 4, 7, 3, 900}, 1, 3)), (std::vector<int>{0, 1}));
    EXPECT_EQ(doc.arps.findBank(3)->nonEmptyCount(), 2);
    EXPECT_EQ(user->nonEmptyCount(), 0);
    // Missing and equal banks move nothing.
    EXPECT_TRUE(doc.moveItems<XS_Arp>({0}, 3, 3).empty());
    EXPECT_TRUE(doc.moveItems<XS_Arp>({0}, 3, 40).empty());
    EXPECT_EQ(doc.arps.findBank(3)->nonEmptyCount(), 2);
}

TEST_F(Move, NoRoomInTheDestinationMovesNothing)
{
    XS_Bank<XS_Curve>* user = doc.curves.findBank(1);
    for (int i : {0, 1, 2})
        giveData(*user->items[size_t(i)], "C" + std::to_string(i));
    // Items are placed after the last used slot, so the free slots before 30 do not help, and what
    // is left behind it is too little for three curves.
    giveData(*doc.curves.findBank(2)->items[30], "Late");
    XS_Perf* perf = doc.perfs.findBank(1)->items[0];
    givePerfData(*perf, "User");
    perf->setCtrlSetCurve(0, (1 << 16) + 1, doc.model);
    // The whole stored file is kept for comparison, which catches a partial move or a changed
    // reference that the single checks below would miss.
    const Buffer before = stored();

    EXPECT_TRUE(doc.moveItems<XS_Curve>({0, 1, 2}, 1, 2).empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Not available space in destination bank");
    EXPECT_EQ(g_boxes[0].second, "Move Items");
    EXPECT_EQ(user->nonEmptyCount(), 3);
    EXPECT_EQ(perf->ctrlSetCurve(0, doc.model), (1 << 16) + 1);
    EXPECT_EQ(stored(), before);
}

// Live-set slots refer to a performance by its Patch value, which depends on bank and slot, so a
// move has to rewrite them too.
TEST_F(Move, PerformancesMovedAreFollowedByTheLiveSets)
{
    XS_Bank<XS_Perf>* user = doc.perfs.findBank(1);
    XS_Bank<XS_Perf>* lib = doc.perfs.findBank(2);
    givePerfData(*user->items[4], "Four");
    givePerfData(*lib->items[0], "Lib");
    XS_Live* live = doc.lives.findBank(1)->items[0];
    live->initLiveSet(0, 8);
    // The old Patch is noted now because the performance reports a different one once it has
    // moved.
    const int oldPatch = static_cast<int>(user->items[4]->patch(doc.model).value);
    live->data.pages[0].slots[0].used = true;
    live->data.pages[0].slots[0].perf = oldPatch;
    XS_Perf* moved = user->items[4];

    EXPECT_EQ(vec(doc.moveItems<XS_Perf>({4}, 1, 2)), (std::vector<int>{1}));
    EXPECT_EQ(lib->items[1], moved);
    // The content number of a performance is derived from the Patch of its location and not from
    // bank and slot directly, as it is for arpeggios.
    EXPECT_EQ(moved->contentNumber(), XS_Perf::Patch_to_Id(XS_Perf::PatchAtLocation(2, 1, doc.model), doc.model));
    EXPECT_EQ(live->data.pages[0].slots[0].perf, static_cast<int>(moved->patch(doc.model).value));
    // Without this check, the comparison above would also pass if the move had changed neither the
    // performance nor the slot.
    EXPECT_NE(live->data.pages[0].slots[0].perf, oldPatch);
    EXPECT_FALSE(user->items[4]->hasData());
    // The slot left behind is marked so that its smart-morph data can be cleared later; the test
    // of deleted performances shows validateDocument doing that.
    EXPECT_TRUE(user->items[4]->morphReset);
}

TEST_F(Move, ReindexGivesEverySlotTheNumberOfItsPosition)
{
    // Performances exchanged by hand: the live-set slot follows its
    // performance to the new Patch.
    XS_Bank<XS_Perf>* user = doc.perfs.findBank(1);
    givePerfData(*user->items[0], "A");
    givePerfData(*user->items[1], "B");
    XS_Live* live = doc.lives.findBank(1)->items[2];
    live->initLiveSet(2, 8);
    live->data.pages[1].slots[3].used = true;
    live->data.pages[1].slots[3].perf = static_cast<int>(user->items[1]->patch(doc.model).value);
    // This is the Patch of position 0, taken before the exchange. B moves from position 1 to 0, so
    // the live-set slot that names B must end up with this value.
    const int patch0 = static_cast<int>(user->items[0]->patch(doc.model).value);
    // Exchanging the pointers in the container leaves the old numbers on the objects. Until
    // fixIndexes has run, numbers and positions disagree and references would lead to the wrong
    // item.
    std::swap(user->items.container()[0], user->items.container()[1]);
    doc.fixIndexes(user);
    EXPECT_EQ(user->items[0]->entry.content_name, "B");
    EXPECT_EQ(live->data.pages[1].slots[3].perf, patch0);

    // Live sets: bank 3 numbers its slot 0 as 3 << 16; the user bank its
    // eight slots 0x10000 to 0x10007.
    XS_Bank<XS_Live>* lib = doc.lives.findBank(3);
    // A number that fits no position shows that the new one comes from the bank and the slot and
    // not from the old number.
    lib->items[0]->entry.content_number = 77;
    doc.fixIndexes(lib);
    EXPECT_EQ(lib->items[0]->contentNumber(), 3 << 16);
    XS_Bank<XS_Live>* userLives = doc.lives.findBank(1);
    std::swap(userLives->items.container()[0], userLives->items.container()[7]);
    doc.fixIndexes(userLives);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(userLives->items[size_t(i)]->contentNumber(), 0x10000 + i);

    // Curves beyond 32 slots and arpeggios beyond 256 take 0.
    XS_Bank<XS_Curve>* curves = doc.curves.findBank(1);
    std::swap(curves->items.container()[0], curves->items.container()[5]);
    doc.fixIndexes(curves);
    EXPECT_EQ(curves->items[0]->contentNumber(), 0x10000);
    EXPECT_EQ(curves->items[5]->contentNumber(), 0x10005);

    // Smart morphs: both entries.
    XS_Bank<XS_Morph>* morphs = doc.morphs.findBank(2);
    std::swap(morphs->items.container()[0], morphs->items.container()[9]);
    doc.fixIndexes(morphs);
    // A smart morph takes the number of the performance at the same bank and slot, and its two
    // entries must agree on it.
    const int expected = XS_Perf::Patch_to_Id(XS_Perf::PatchAtLocation(2, 9, doc.model), doc.model);
    EXPECT_EQ(morphs->items[9]->entry.content_number, expected);
    EXPECT_EQ(morphs->items[9]->entry2.content_number, expected);
}

// Deleting empties the item in place: the object and its number stay, and references to it are
// left as they are. A performance may therefore point at an empty arpeggio.
TEST_F(Move, DeleteClearsTheItemAndLeavesItsUsers)
{
    XS_Bank<XS_Arp>* arps = doc.arps.findBank(1);
    giveData(*arps->items[2], "Used");
    XS_Perf* perf = doc.perfs.findBank(1)->items[0];
    givePerfData(*perf, "User");
    perf->setUserArpId(0, 0, (1 << 16) + 2, doc.model);
    // Besides the used slot 2 the list names an empty slot, a negative one and one past the end,
    // and these must do no harm.
    doc.deleteArps(arps, {2, 3, -1, 999});
    EXPECT_FALSE(arps->items[2]->hasData());
    EXPECT_EQ(arps->items[2]->name(), "");
    EXPECT_EQ(arps->items[2]->contentNumber(), (1 << 16) + 2);
    EXPECT_EQ(perf->userArpId(0, 0, doc.model), (1 << 16) + 2);
    // The dependency lists have to be built anew before they are read. The performance is still
    // listed under the number of the deleted arpeggio, since its reference was kept.
    doc.calcDepends();
    ASSERT_EQ(doc.arpPerfs[(1 << 16) + 2].size(), 1u);

    XS_Bank<XS_Curve>* curves = doc.curves.findBank(1);
    giveData(*curves->items[1], "Curve");
    doc.deleteCurves(curves, {1});
    EXPECT_FALSE(curves->items[1]->hasData());

    XS_Bank<XS_Live>* lives = doc.lives.findBank(1);
    lives->items[4]->initLiveSet(4, 8);
    ASSERT_TRUE(lives->items[4]->hasData());
    doc.deleteLives(lives, {4});
    EXPECT_FALSE(lives->items[4]->hasData());
    EXPECT_EQ(lives->items[4]->name(), "");
    EXPECT_EQ(lives->items[4]->contentNumber(), 0x10004);
}

TEST_F(Move, DeletedPerformanceLosesItsSmartMorphData)
{
    XS_Bank<XS_Perf>* perfs = doc.perfs.findBank(1);
    givePerfData(*perfs->items[3], "Morphed");
    // The smart morph that belongs to a performance sits at the same position of the bank with the
    // same number, here slot 3.
    XS_Morph* morph = doc.morphs.findBank(1)->items[3];
    morph->data = Buffer(8, 1);
    morph->data2 = Buffer(8, 2);
    // Each of the two data blocks has its own directory entry with a size, and all four have to be
    // reset together.
    morph->entry.volatile_data_size = 8;
    morph->entry2.volatile_data_size = 8;
    doc.deletePerfs(perfs, {3});
    EXPECT_FALSE(perfs->items[3]->hasData());
    EXPECT_TRUE(perfs->items[3]->morphReset);
    // The deletion sets morphReset on the performance; the checks on the morph data and its sizes
    // come after this call, which carries the reset out.
    doc.validateDocument();
    EXPECT_TRUE(morph->data.empty());
    EXPECT_TRUE(morph->data2.empty());
    EXPECT_EQ(morph->entry.volatile_data_size, 0);
    EXPECT_EQ(morph->entry2.volatile_data_size, 0);
}

TEST_F(Move, MoveMorphsExchangesSlotsAndRenumbers)
{
    XS_Bank<XS_Morph>* user = doc.morphs.findBank(1);
    XS_Bank<XS_Morph>* lib = doc.morphs.findBank(2);
    XS_Morph* morph = user->items[5];
    morph->data = Buffer(4, 1);
    // Sources and targets are paired in order. 5 is exchanged with 7, and 6 has no partner in the
    // target list.
    EXPECT_TRUE(doc.moveMorphs({5, 6}, {7}, 1, 2));
    EXPECT_EQ(lib->items[7], morph);
    EXPECT_EQ(morph->contentNumber(), XS_Perf::Patch_to_Id(XS_Perf::PatchAtLocation(2, 7, doc.model), doc.model));
    // The object that came from slot 7 of the library must be numbered for its new place in the
    // user bank.
    EXPECT_EQ(user->items[5]->contentNumber(),
              XS_Perf::Patch_to_Id(XS_Perf::PatchAtLocation(1, 5, doc.model), doc.model));
    // The same bank on both sides, and a bank that does not exist, are refused.
    EXPECT_FALSE(doc.moveMorphs({0}, {0}, 1, 1));
    EXPECT_FALSE(doc.moveMorphs({0}, {0}, 1, 40));
}

// The first argument is the position, counted from 0, and the second the number of live sets in
// the bank. Position 2 of 8 is named "Live Set 3", while a bank with a single live set gets the
// name without a number.
TEST_F(Move, InitLiveSetNamesTheSetAndItsPages)
{
    XS_Live live;
    live.initLiveSet(2, 8);
    EXPECT_EQ(live.name(), "Live Set 3");
    // The name is kept both on the item and in its data, and the two have to match.
    EXPECT_EQ(live.data.name, "Live Set 3");
    ASSERT_EQ(live.data.pages.size(), 16u);
    EXPECT_EQ(live.data.pages[0].name, "Live Set Page 1");
    EXPECT_EQ(live.data.pages[15].name, "Live Set Page 16");
    EXPECT_TRUE(live.hasData());
    XS_Live single;
    single.initLiveSet(0, 1);
    EXPECT_EQ(single.name(), "Live Set");
}

// Stored is what the file keeps and what can be edited; empty (no used slot
// on any page) is what a paste may fill and the lists and counts leave out.
TEST_F(Move, ALiveSetWithoutAUsedSlotIsEmpty)
{
    // One row per state: make brings a new live set into it, and the other fields are the expected
    // results of hasData, isEmpty and usedPageCount.
    struct Case
    {
        const char* name;
        std::function<void(XS_Live&)> make;
        bool stored, empty;
        int pages;
    };
    const auto used = [](XS_Live& live) {
        live.initLiveSet(0, 8);
        live.data.pages[2].slots[5].used = true;
    };
    // In the last row the data is deleted but the page count is still 1, because deleteData leaves
    // the used slot where it was. So isEmpty cannot rely on the pages alone; a live set that is
    // not stored is empty as well.
    const Case cases[] = {
        {"new", [](XS_Live&) {}, false, true, 0},
        {"initialised", [](XS_Live& live) { live.initLiveSet(0, 8); }, true, true, 0},
        {"one used slot on page 3", used, true, false, 1},
        {"deleted", [&](XS_Live& live) { used(live); live.deleteData(); }, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XS_Live live;
        c.make(live);
        EXPECT_EQ(live.hasData(), c.stored);
        EXPECT_EQ(live.isEmpty(), c.empty);
        EXPECT_EQ(live.usedPageCount(), c.pages);
    }
}

// The performances go behind the last used slot of the bank's live sets. Slots 0 and 2 are used
// here, so they take 3 and 4.
TEST_F(Move, SendToLiveSetsAppendsAfterTheLastUsedSlot)
{
    XS_Bank<XS_Perf>* perfs = doc.perfs.findBank(1);
    givePerfData(*perfs->items[10], "Ten");
    givePerfData(*perfs->items[11], "Eleven");
    XS_Bank<XS_Live>* lives = doc.lives.findBank(1);
    XS_Live* first = lives->items[0];
    first->initLiveSet(0, 8);
    // The name is changed so that the test shows a live set already in use is not initialised
    // again when the others get their defaults.
    first->setName("Mine");
    for (int s = 0; s < 3; ++s)
        first->data.pages[0].slots[size_t(s)].used = s != 1; // a gap stays a gap

    EXPECT_TRUE(doc.sendToLiveSets(perfs, {10, 11}));
    const auto& slots = first->data.pages[0].slots;
    EXPECT_FALSE(slots[1].used);
    EXPECT_TRUE(slots[3].used);
    EXPECT_EQ(slots[3].perf, static_cast<int>(perfs->items[10]->patch(doc.model).value));
    // The slot also takes over a value from the performance itself: the 77 that givePerfData put
    // in its common data.
    EXPECT_EQ(slots[3].attr1, 77);
    EXPECT_EQ(slots[4].perf, static_cast<int>(perfs->items[11]->patch(doc.model).value));
    EXPECT_FALSE(slots[5].used);
    EXPECT_EQ(first->name(), "Mine");
    // The empty live sets got their defaults.
    EXPECT_EQ(lives->items[4]->name(), "Live Set 5");
    EXPECT_EQ(lives->items[4]->data.pages[15].name, "Live Set Page 16");
    EXPECT_TRUE(lives->items[7]->hasData());
    EXPECT_TRUE(g_boxes.empty());
    // With nothing to append the call reports failure.
    EXPECT_FALSE(doc.sendToLiveSets(perfs, {}));
}

TEST_F(Move, SendToLiveSetsWithoutRoomChangesNothing)
{
    XS_Bank<XS_Perf>* perfs = doc.perfs.findBank(1);
    givePerfData(*perfs->items[0], "Zero");
    XS_Bank<XS_Live>* lives = doc.lives.findBank(1);
    // Live set 3 stays uninitialised on purpose: a refused send must not leave it with the
    // defaults that a successful one gives to empty live sets.
    for (size_t i = 0; i < 8; ++i)
        if (i != 3)
            lives->items[i]->initLiveSet(int(i), 8);
    // Slot 15 of page 15 of live set 7 is the very last place of the bank. Using it leaves no room
    // behind the last used slot, though nearly all the others are free.
    lives->items[7]->data.pages[15].slots[15].used = true;
    const Buffer before = stored();

    EXPECT_FALSE(doc.sendToLiveSets(perfs, {0}));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Not enough empty slots available to append Performances!");
    EXPECT_EQ(g_boxes[0].second, "");
    EXPECT_FALSE(lives->items[3]->hasData());
    EXPECT_EQ(stored(), before);
}

// Performances of a library bank go to the live sets of that same bank. The empty live set there
// gets its defaults on the way, with the name that initLiveSet gives when there is just one.
TEST_F(Move, SendToLiveSetsOfALibraryBank)
{
    XS_Bank<XS_Perf>* perfs = doc.perfs.findBank(2);
    givePerfData(*perfs->items[0], "Lib");
    EXPECT_TRUE(doc.sendToLiveSets(perfs, {0}));
    XS_Live* live = doc.lives.findBank(2)->items[0];
    EXPECT_EQ(live->name(), "Live Set");
    EXPECT_EQ(live->data.pages[0].slots[0].perf, static_cast<int>(perfs->items[0]->patch(doc.model).value));
}

// The performance takes along the waveform, arpeggio and smart morph it uses from its own bank.
// What it uses from another bank stays where it is, and the reference to it stays unchanged.
TEST_F(Move, PerformancesMoveWithWhatTheyUseOfTheirBank)
{
    XS_Bank<XS_Perf>* user = doc.perfs.findBank(1);
    XS_Perf* perf = user->items[2];
    givePerfData(*perf, "Mover");
    // A second element is needed so that the performance can use two waveforms, one from its own
    // bank and one from bank 2.
    perf->data.partData[0].elements.push_back(Buffer(160, 0));
    perf->data.partData[0].elements[1][0] = 1;
    XS_Wave* userWave = doc.waves.findBank(1)->items[4];
    userWave->setName("Five");
    userWave->addKeybank(new XS_Keybank);
    XS_Wave* libWave = doc.waves.findBank(2)->items[8];
    libWave->setName("Lib nine");
    libWave->addKeybank(new XS_Keybank);
    // Waveform numbers count from 1 within the bank, so item 4 is 0x10005 and item 8 of bank 2 is
    // (2 << 16) + 9. Arpeggio numbers count from 0, so item 6 is 0x10006.
    perf->setElementWaveform(0, 0, 0x10005, doc.model);
    perf->setElementWaveform(0, 1, (2 << 16) + 9, doc.model);
    XS_Arp* arp = doc.arps.findBank(1)->items[6];
    giveData(*arp, "Arp");
    perf->setUserArpId(0, 0, 0x10006, doc.model);
    XS_Morph* morph = doc.morphs.findBank(1)->items[2];
    morph->data = Buffer(4, 9);

    ASSERT_TRUE(doc.movePerfsWithDepends({2}, 1, 3));
    EXPECT_EQ(doc.perfs.findBank(3)->items[0], perf);
    EXPECT_EQ(doc.waves.findBank(3)->items[0], userWave);
    EXPECT_EQ(doc.waves.findBank(2)->items[8], libWave);
    EXPECT_EQ(doc.arps.findBank(3)->items[0], arp);
    EXPECT_EQ(doc.morphs.findBank(3)->items[0], morph);
    // Both items land in the first slot of bank 3, but the waveform number is 0x30001 and the
    // arpeggio number 0x30000 because of their different first numbers.
    EXPECT_EQ(perf->elementWaveform(0, 0, doc.model), 0x30001);
    EXPECT_EQ(perf->elementWaveform(0, 1, doc.model), (2 << 16) + 9);
    EXPECT_EQ(perf->userArpId(0, 0, doc.model), 0x30000);
    // The smart morph must share the number of its performance after the move as before it.
    EXPECT_EQ(morph->contentNumber(), perf->contentNumber());
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(Move, PerformanceMoveWithoutRoomForOneKindMovesNothing)
{
    XS_Bank<XS_Perf>* user = doc.perfs.findBank(1);
    XS_Perf* perf = user->items[0];
    givePerfData(*perf, "Stays");
    // The same value, 0x10001, means item 0 for a waveform and item 1 for an arpeggio, which is
    // why the two are set up in different slots.
    perf->setElementWaveform(0, 0, 0x10001, doc.model);
    XS_Wave* wave = doc.waves.findBank(1)->items[0];
    wave->setName("W");
    wave->addKeybank(new XS_Keybank);
    giveData(*doc.arps.findBank(1)->items[1], "Arp");
    perf->setUserArpId(0, 0, 0x10001, doc.model);
    giveData(*doc.arps.findBank(3)->items[255], "Last"); // the arpeggio bank is full
    const Buffer before = stored();

    // The performance and its waveform would fit in bank 3, the arpeggio would not. Room for each
    // kind has to be settled before anything moves, or the performance would be parted from what
    // it uses.
    EXPECT_FALSE(doc.movePerfsWithDepends({0}, 1, 3));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Not available space in destination bank");
    EXPECT_EQ(user->items[0], perf);
    EXPECT_EQ(doc.waves.findBank(1)->items[0], wave);
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(doc.movePerfsWithDepends({5}, 1, 3)); // nothing with data
}

// Random moves, deletes, reorders and pastes: every reference that named an
// item object still names that object afterwards, and every slot holds the
// content number of its position.
TEST_F(Move, ReferencesKeepTheirItemsThroughRandomEdits)
{
    // The fixed seed makes a failure repeatable. The numbers are reduced with a remainder and not
    // with a standard distribution, whose results may differ between library implementations.
    std::mt19937 random(23);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int bankCount = 3;
    for (int b = 1; b <= bankCount; ++b)
        for (int k = 0; k < 8; ++k)
            giveData(*doc.arps.findBank(b)->items[size_t(pick(40))], "A" + std::to_string(b * 100 + k));
    // Gathering the numbers of used arpeggios lets each performance start with references that
    // lead to a real item.
    std::vector<int> arpIds;
    for (XS_Bank<XS_Arp>* b : doc.arps)
        for (XS_Arp* a : b->items)
            if (a->hasData())
                arpIds.push_back(a->contentNumber());
    std::vector<XS_Perf*> players;
    for (int b = 1; b <= bankCount; ++b)
        for (int k = 0; k < 10; ++k) {
            XS_Perf* perf = doc.perfs.findBank(b)->items[size_t(pick(60))];
            // The same slot can be drawn twice. Skipping it keeps the references already given and
            // keeps the performance from entering the list of players again.
            if (perf->hasData())
                continue;
            givePerfData(*perf, "P");
            perf->setUserArpId(0, 0, arpIds[size_t(pick(int(arpIds.size())))], doc.model);
            perf->setUserArpId(0, 1, arpIds[size_t(pick(int(arpIds.size())))], doc.model);
            players.push_back(perf);
        }
    XS_Bank<XS_Live>* userLives = doc.lives.findBank(1);
    for (int l = 0; l < 3; ++l) {
        userLives->items[size_t(l)]->initLiveSet(l, 8);
        for (int s = 0; s < 6; ++s) {
            auto& slot = userLives->items[size_t(l)]->data.pages[0].slots[size_t(s)];
            slot.used = true;
            slot.perf = static_cast<int>(players[size_t(pick(int(players.size())))]->patch(doc.model).value);
        }
    }

    using ArpRefs = std::vector<std::pair<XS_Perf*, std::vector<XS_Arp*>>>;
    using PerfRefs = std::vector<std::pair<XS_Live*, std::vector<XS_Perf*>>>;
    // Turns references into the item objects they lead to. A number may rightly change when an
    // item moves, but the object behind it must not, so pointers are what can be compared across
    // an edit.
    auto arpRefs = [&] {
        ArpRefs refs;
        for (XS_Bank<XS_Perf>* b : doc.perfs)
            for (XS_Perf* perf : b->items)
                if (perf->hasData()) {
                    std::vector<XS_Arp*> list;
                    for (int r = 0; r < 2; ++r)
                        list.push_back(doc.arps.findPatch(perf->userArpId(0, r, doc.model), doc.model));
                    refs.emplace_back(perf, list);
                }
        return refs;
    };
    // Does the same for live sets. A slot holds a Patch value, which first has to become a content
    // number before the performance can be looked up. Unused slots are left out, so the list runs
    // in the order of used slots.
    auto perfRefs = [&] {
        PerfRefs refs;
        for (XS_Bank<XS_Live>* b : doc.lives)
            for (XS_Live* live : b->items)
                if (live->hasData()) {
                    std::vector<XS_Perf*> list;
                    for (const auto& slot : live->data.pages[0].slots)
                        if (slot.used)
                            list.push_back(doc.perfs.findPatch(
                                XS_Perf::Patch_to_Id(Patch(uint32_t(slot.perf)), doc.model), doc.model));
                    refs.emplace_back(live, list);
                }
        return refs;
    };
    // Draws about a third of the used positions of a bank. The list may be empty, or too long for
    // the destination, so edits that do nothing or are refused are part of the run.
    auto nonEmptyPositions = [&](auto* bank) {
        qv::vector<int> positions;
        for (size_t i = 0; i < bank->items.size(); ++i)
            if (bank->items[i]->hasData() && pick(3) == 0)
                positions.push_back(int(i));
        return positions;
    };

    XS_Arp pasted;
    giveData(pasted, "Pasted");
    for (int step = 0; step < 1000; ++step) {
        // The snapshots are taken anew before each edit, so a failure points to the step that
        // caused it.
        const ArpRefs arpsBefore = arpRefs();
        const PerfRefs perfsBefore = perfRefs();
        // Source and destination may be the same bank, in which case moveItems must change
        // nothing.
        const int from = 1 + pick(bankCount);
        const int to = 1 + pick(bankCount);
        switch (pick(8)) {
        case 0:
            doc.moveItems<XS_Arp>(nonEmptyPositions(doc.arps.findBank(from)), from, to);
            break;
        case 1:
            doc.moveItems<XS_Perf>(nonEmptyPositions(doc.perfs.findBank(from)), from, to);
            break;
        case 2:
            // The slot may be empty or in use. A deleted arpeggio remains an object in its slot,
            // so references to it must still lead there.
            doc.deleteArps(doc.arps.findBank(from), {pick(60)});
            break;
        case 3: {
            auto& items = doc.arps.findBank(from)->items.container();
            // The exchange by hand breaks the link between number and position, and fixIndexes has
            // to restore it before the references are checked. Drawing the same slot twice is
            // harmless.
            std::swap(items[size_t(pick(60))], items[size_t(pick(60))]);
            doc.fixIndexes(doc.arps.findBank(from));
            break;
        }
        case 4: {
            auto& items = doc.perfs.findBank(from)->items.container();
            std::swap(items[size_t(pick(80))], items[size_t(pick(80))]);
            doc.fixIndexes(doc.perfs.findBank(from));
            break;
        }
        case 5:
            doc.pasteArps(doc.arps.findBank(from), pick(256), {&pasted});
            break;
        case 6:
            doc.movePerfsWithDepends(nonEmptyPositions(doc.perfs.findBank(from)), from, to);
            break;
        default:
            // This runs in about one step of 32, since the default branch is one of eight.
            // Performances with references to check therefore vanish slowly.
            if (pick(4) == 0)
                doc.deletePerfs(doc.perfs.findBank(from), {pick(80)});
            break;
        }
        for (const auto& [perf, list] : arpsBefore) {
            // A performance deleted in this step no longer has references worth checking.
            if (!perf->hasData())
                continue;
            for (int r = 0; r < 2; ++r) {
                ASSERT_EQ(doc.arps.findPatch(perf->userArpId(0, r, doc.model), doc.model), list[size_t(r)])
                    << "step " << step;
            }
        }
        for (const auto& [live, list] : perfsBefore) {
            // The snapshot holds entries for used slots only, so it needs an index of its own that
            // moves on with each used slot. The increment inside the assertion runs once, because
            // gtest evaluates its arguments a single time.
            size_t k = 0;
            for (const auto& slot : live->data.pages[0].slots) {
                if (!slot.used)
                    continue;
                const int id = XS_Perf::Patch_to_Id(Patch(uint32_t(slot.perf)), doc.model);
                ASSERT_EQ(doc.perfs.findPatch(id, doc.model), list[k++]) << "step " << step;
            }
        }
    }
    // At the end the numbering is checked for whole banks, empty slots included: bank and slot for
    // arpeggios, the number derived from the Patch for performances.
    for (int b = 1; b <= bankCount; ++b) {
        const XS_Bank<XS_Arp>* arps = doc.arps.findBank(b);
        for (size_t i = 0; i < arps->items.size(); ++i)
            ASSERT_EQ(arps->items[i]->contentNumber(), (b << 16) + int(i));
        const XS_Bank<XS_Perf>* perfs = doc.perfs.findBank(b);
        for (size_t i = 0; i < perfs->items.size(); ++i)
            ASSERT_EQ(perfs->items[i]->contentNumber(),
                      XS_Perf::Patch_to_Id(XS_Perf::PatchAtLocation(b, int(i), doc.model), doc.model));
    }
}

// The empty item a move sends back to the source keeps the references that
// named it; they do not end up on the item that took its slot.
TEST_F(Move, ReferencesToAnEmptyDestinationSlotFollowIt)
{
    XS_Bank<XS_Arp>* user = doc.arps.findBank(1);
    XS_Bank<XS_Arp>* lib = doc.arps.findBank(2);
    giveData(*user->items[0], "Mover");
    // The pointers are kept because the numbers of both items change and could not tell them apart
    // afterwards.
    XS_Arp* mover = user->items[0];
    XS_Arp* deleted = lib->items[0]; // empty, as after a delete
    XS_Perf* perf = doc.perfs.findBank(1)->items[0];
    givePerfData(*perf, "User");
    perf->setUserArpId(0, 0, 2 << 16, doc.model);   // the deleted one
    perf->setUserArpId(0, 1, 1 << 16, doc.model);   // the moved one
    // The two items trade places, so the two references must trade numbers. They have to be mapped
    // in one go: turning 1 << 16 into 2 << 16 first and then 2 << 16 into 1 << 16 would leave both
    // on the same item.
    EXPECT_EQ(vec(doc.moveItems<XS_Arp>({0}, 1, 2)), (std::vector<int>{0}));
    EXPECT_EQ(lib->items[0], mover);
    EXPECT_EQ(doc.arps.findPatch(perf->userArpId(0, 0, doc.model), doc.model), deleted);
    EXPECT_EQ(doc.arps.findPatch(perf->userArpId(0, 1, doc.model), doc.model), mover);
}

// A live set holds nothing to lose while it is as its initialisation left
// it, also read back from a saved file of each model; a new name of the live
// set or of one of its pages, or a slot given a performance, is the user's.
TEST_F(Move, ALiveSetAsInitialisedHoldsNothingToLoseAlsoReadBack)
{
    for (const int kind : {3, 7}) { // a Zodover3 and a MODX2 backup
        SCOPED_TRACE(kind);
        X7_Document made;
        made.newDocument(kind);
        XS_Bank<XS_Live>* lives = made.lives.findBank(1);
        for (int i = 0; i < 8; ++i)
            lives->items[size_t(i)]->initLiveSet(i, 8);
        // Live sets 1, 2 and 3 each get one kind of change: a new name, a new page name and a used
        // slot. Any one of them is enough to make the live set the user's.
        lives->items[1]->setName("My Sketch");
        lives->items[2]->data.pages[3].name = "Verse";
        lives->items[3]->data.pages[0].slots[0].used = true;
        const Buffer image = testsupport::storedBytes(made);

        X7_Document back;
        back.kind = kind;
        Archive in;
        in.openBufferRead(image);
        ASSERT_TRUE(back.loadDocument(in)) << back.status;
        // The same answers are expected from the document in memory and from the one read back, so
        // storing and loading must not alter anything the comparison with the defaults looks at.
        for (X7_Document* d : {&made, &back}) {
            const XS_Bank<XS_Live>* bank = d->lives.findBank(1);
            std::vector<bool> initialised;
            for (int i = 0; i < 8; ++i)
                initialised.push_back(bank->items[size_t(i)]->isAsInitialised(i, 8));
            EXPECT_EQ(initialised, (std::vector<bool>{true, false, false, false, true, true, true, true}));
            // The default name depends on the position: item 4 is "Live Set 5", while position 5
            // would need "Live Set 6".
            EXPECT_FALSE(bank->items[4]->isAsInitialised(5, 8)) << "initialised for another place";
        }
        EXPECT_FALSE(XS_Live().isAsInitialised(0, 8)) << "not stored";
    }
}
