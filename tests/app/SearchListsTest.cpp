// The hidden lists of the search dialog: every item with data over all banks
// in bank order, their number texts and typed values.
#include "app/AllListViews.h"
#include "core/TextConversions.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/support/HeadlessWindow.h"

#include <gtest/gtest.h>

using namespace perftest;

namespace {

// Each test gets a fresh document with no real list control behind the list views. Members are
// destroyed in reverse order, so the document goes first and the headless windows last.
class SearchLists : public ::testing::Test
{
protected:
    // Takes the native list maker away before any list is built, and makes a document of kind 3,
    // which has library banks beside the user bank.
    void SetUp() override
    {
        oldList = NListViewPrivate::setMaker({});
        doc.newDocument(3);
    }
    void TearDown() override { NListViewPrivate::setMaker(oldList); }

    testsupport::HeadlessWindows natives;
    NListViewPrivate::Maker oldList;
    ResourceFolder resources;
    X7_Document doc;
};

} // namespace

TEST_F(SearchLists, WaveformsUserBankFirstThenLibrariesInBankOrder)
{
    // Filled in the order bank 3, 1, 2, so the expected row order can only come from the banks and
    // not from the order of filling.
    fillWave(waveAt(doc, 3, 14), "Lib2 Wave", 2);
    fillWave(waveAt(doc, 1, 0), "User Wave");
    fillWave(waveAt(doc, 2, 3), "Lib1 Wave");
    ui::Window window;
    AllWavesListView list(window, doc);
    EXPECT_FALSE(list.isVisible());
    ASSERT_EQ(list.rows(), 3);
    EXPECT_EQ(list.columns(), 4);
    const char* names[] = {"User Wave", "Lib1 Wave", "Lib2 Wave"};
    // The number text counts from one within its bank: position 14 of bank 3 reads LIB2:15, and
    // position 0 of bank 1 reads USER:1.
    const char* numbers[] = {"USER:1", "LIB1:4", "LIB2:15"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(list.itemText(r, 0), names[r]);
        EXPECT_EQ(list.itemText(r, 1), numbers[r]);
    }
    EXPECT_EQ(list.itemText(2, 2), "2");
    EXPECT_EQ(list.itemText(2, 3), PrintMB(waveAt(doc, 3, 14)->totalSize()));
    // The typed value packs the bank above the low 16 bits and the one-based number below: 3 << 16
    // | 15 is 0x3000F. Sorting by it gives bank order.
    EXPECT_EQ(std::get<int>(list.itemValue(2, 1)), 0x3000F);
    EXPECT_EQ(std::get<unsigned long long>(list.itemValue(2, 3)), waveAt(doc, 3, 14)->totalSize());
    // Row 3 and column 4 are each one past the end; they must give a null, an empty text and a
    // zero width.
    EXPECT_EQ(list.waveAt(3), nullptr);
    EXPECT_EQ(list.headerText(4), "");
    EXPECT_EQ(list.modelColumnWidth(4), 0);
}

TEST_F(SearchLists, ArpeggioNumbersCountFromOneAndPerformancesUseTheDevice)
{
    XS_Bank<XS_Arp>* arps = doc.arps.createBank(1);
    arps->items[0]->entry.content_name = "First";
    // Only this item of the new bank gets data, so the one row below also shows that items without
    // data are left out.
    arps->items[0]->data = Buffer(4, 1);
    fillWave(waveAt(doc, 1, 0), "W");
    ui::Window window;
    AllArpsListView arpList(window, doc);
    ASSERT_EQ(arpList.rows(), 1);
    EXPECT_EQ(arpList.itemText(0, 1), "USER:1");
    AllWavesListView waveList(window, doc);
    EXPECT_EQ(waveList.itemText(0, 1), "USER:1");

    FakeDevice device;
    XS_Perf* perf = makePerf(doc, 2, 3, "Kit", {});
    AllPatchesListView perfList(window, doc, &device);
    ASSERT_EQ(perfList.rows(), 1);
    EXPECT_EQ(perfList.patchAt(0), perf);
    EXPECT_EQ(perfList.itemText(0, 0), "Kit");
    // The expected text comes from the device itself, because performances are numbered by the
    // device and not by the bank prefix used for waves and arpeggios.
    EXPECT_EQ(perfList.itemText(0, 1), device.printPatch(perf->patch(doc.model)));
    EXPECT_EQ(std::get<int>(perfList.itemValue(0, 1)), static_cast<int>(perf->patch(doc.model).value));

    // Neither kind has any data in this document: the lists have no rows but keep their columns.
    AllCurvesListView curves(window, doc);
    AllLivesListView lives(window, doc);
    EXPECT_EQ(curves.rows(), 0);
    EXPECT_EQ(lives.rows(), 0);
    EXPECT_EQ(curves.columns(), 2);
}
