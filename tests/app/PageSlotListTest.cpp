// The page and slot lists of the live-set dialog on a live set's data copy:
// cells, edits and their `changed` signals, the view's clipboards, Start
// From... and Select Performance with a scripted chooser.
#include "app/PageListView.h"
#include "app/SlotListView.h"
#include "instrument/XS_DPFM.h"
#include "tests/app/ViewListFixture.h"
#include "tests/editor/MenuOutline.h"
#include "ui/InlineEdit.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using viewtest::ViewListFixture;

namespace {

// A live set whose page p is named "Page <p+1>" and has p used slots
// (slot k calls up program k of bank 0x3F00).
XS_DLST sampleData()
{
    // Page index p gets p used slots, so index 0 has none and index 15 has fifteen, with its slot
    // 15 still free. Index 3, for example, uses slots 0 to 2 with the values 0x3F0000 to 0x3F0002.
    // The tests below rely on these counts.
    XS_DLST data;
    data.name = "Ballads";
    data.size = 1234;
    for (int p = 0; p < XS_DLST::PAGE_COUNT; ++p) {
        XS_DLST::Page& page = data.pages[size_t(p)];
        page.name = qv::sprintf("Page %d", p + 1);
        for (int k = 0; k < p && k < XS_DLST::SLOT_COUNT; ++k) {
            page.slots[size_t(k)].used = true;
            page.slots[size_t(k)].perf = 0x3F0000 + k;
        }
    }
    return data;
}

// Both lists work on the fixture's own `data`. The page list gets its address at construction,
// while the slot list shows nothing until a test hands it one page through setPage. The counters
// add up over a whole test, so expectations compare running totals.
class ListHost : public ViewListFixture
{
protected:
    void SetUp() override
    {
        ViewListFixture::SetUp();
        // A base SetUp that ended early leaves no view to build the lists on. TearDown still works
        // then, since resetting an empty pointer does nothing.
        if (!view)
            return;
        data = sampleData();
        host = std::make_unique<ui::Window>();
        pages = std::make_unique<PageListView>(*host, &data, view.get());
        slots = std::make_unique<SlotListView>(*host, view.get());
        connect(pages->changed, [this] { ++pageChanges; });
        connect(slots->changed, [this] { ++slotChanges; });
    }
    void TearDown() override
    {
        // The teardown runs against the order of construction: first the connections to the lists'
        // signals, then the lists, then the window they were built on, and last the view in the
        // base class.
        m_connections.clear();
        slots.reset();
        pages.reset();
        host.reset();
        ViewListFixture::TearDown();
    }
    template <class S, class F>
    void connect(S& signal, F f)
    {
        // The connection is kept because a scoped connection disconnects when it is destroyed.
        // Without the vector the handler would be gone again before the test body runs.
        m_connections.push_back(signal.connect(std::move(f)));
    }

    // Gives the names in storage order, so a test sees whether the pages themselves were moved and
    // not just their display.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& page : data.pages)
            out.push_back(page.name);
        return out;
    }

    XS_DLST data;
    std::unique_ptr<ui::Window> host;
    std::unique_ptr<PageListView> pages;
    std::unique_ptr<SlotListView> slots;
    int pageChanges = 0;
    int slotChanges = 0;

private:
    std::vector<qv::scoped_connection> m_connections;
};

} // namespace

TEST_F(ListHost, PageCellsCountUsedSlots)
{
    // Sample page 16 has only fifteen used slots, so all sixteen are set here to reach the full
    // count.
    for (auto& slot : data.pages[15].slots) {
        slot.used = true;
        slot.perf = 5;
    }
    ASSERT_EQ(pages->rows(), 16);
    EXPECT_EQ(pages->itemText(0, 0), "1");
    EXPECT_EQ(pages->itemText(0, 1), "Page 1");
    EXPECT_EQ(pages->itemText(0, 2), "");  // no used slot
    EXPECT_EQ(pages->itemText(3, 2), "3");
    EXPECT_EQ(pages->itemText(15, 2), "16"); // a full page
    // The cell text hides a count of zero, but the value behind it is still the integer 0.
    EXPECT_EQ(std::get<int>(pages->itemValue(0, 2)), 0);
    // The value of the number column is the row counted from 0, while its text counts from 1: row
    // 0 shows "1", row 9 has the value 9.
    EXPECT_EQ(std::get<int>(pages->itemValue(9, 0)), 9);
    // Row 16 is one past the last page. It must give an empty text and a null page instead of
    // reading beyond the pages.
    EXPECT_EQ(pages->itemText(16, 1), "");
    EXPECT_EQ(pages->pageAt(16), nullptr);
    EXPECT_EQ(pages->curSel(), 0);
    EXPECT_FALSE(pages->enableSort(0));
    EXPECT_TRUE(pages->enableSort(1) && pages->enableSort(2));
    EXPECT_EQ(pages->headerText(2), "Slots");
}

TEST_F(ListHost, PageSortingByCountAndNaturalNames)
{
    // Page 7 rises from six used slots to sixteen and so passes Page 16 with its fifteen. Page 1
    // has none and comes last when descending.
    for (auto& slot : data.pages[6].slots) slot.used = true;
    pages->sortByColumn(2, qv::SortDir::Descending);
    EXPECT_EQ(data.pages[0].name, "Page 7"); // full page first
    EXPECT_EQ(data.pages[1].name, "Page 16");
    EXPECT_EQ(data.pages[15].name, "Page 1");
    // Names are compared with their digits as numbers. A plain string comparison would put "Page
    // 10" right after "Page 1".
    pages->sortByColumn(1, qv::SortDir::Ascending);
    const std::vector<std::string> expected = {"Page 1",  "Page 2",  "Page 3",  "Page 4",  "Page 5",  "Page 6",
                                               "Page 7",  "Page 8",  "Page 9",  "Page 10", "Page 11", "Page 12",
                                               "Page 13", "Page 14", "Page 15", "Page 16"};
    EXPECT_EQ(names(), expected);
    // Sorting rearranges the pages in `data` but does not raise `changed`.
    EXPECT_EQ(pageChanges, 0);
}

TEST_F(ListHost, InitializeAndDeleteResetPagesAndSignalButTouchNoDocument)
{
    const size_t before = snapshots();
    // The first argument is the current row and the list adds further selected rows, so rows 2 and
    // 3 are both initialized.
    pages->setCurSel(3, {2});
    pages->initSelected();
    // The new name carries the page's own position counted from 1, so row 2 becomes "Live Set Page
    // 3".
    EXPECT_EQ(data.pages[2].name, "Live Set Page 3");
    EXPECT_EQ(data.pages[3].name, "Live Set Page 4");
    EXPECT_EQ(pages->itemText(3, 2), "");
    EXPECT_EQ(data.pages[3].slots, XS_DLST::Page().slots);
    // One signal covers the whole selection, not one for each page. Unlike deleting, initializing
    // asks no question.
    EXPECT_EQ(pageChanges, 1);
    EXPECT_TRUE(boxes.empty());

    data.pages[2].slots[0].used = true;
    // `yes` is the scripted answer to the next question. With No, the pages must stay as they are.
    yes = false;
    pages->deleteSelected();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (viewtest::Shown{"Are you sure you want to delete the selected Pages?", "Delete"}));
    EXPECT_EQ(data.pages[2].name, "Live Set Page 3");
    yes = true;
    pages->deleteSelected();
    EXPECT_EQ(data.pages[2], XS_DLST::Page());
    EXPECT_EQ(data.pages[3], XS_DLST::Page());
    // The refused delete raised no signal, and the confirmed one raised a single signal for two
    // pages: 1 + 0 + 1 = 2.
    EXPECT_EQ(pageChanges, 2);

    // Renaming stores without a signal.
    pages->itemEdited(5, 1, "Encores");
    EXPECT_EQ(data.pages[5].name, "Encores");
    EXPECT_EQ(pageChanges, 2);
    // The edits reach only the data copy, so the document gets no undo step and is not marked as
    // modified.
    EXPECT_EQ(snapshots(), before);
    EXPECT_FALSE(view->isDocumentModified());
}

TEST_F(ListHost, PastingPastTheLastPageWritesWhatFitsAndWarns)
{
    pages->setCurSel(1, {0});
    pages->copyPages();
    ASSERT_EQ(view->pageClipboard.size(), 2u);
    // This has to be a copy, because the paste writes into the same `data` that the expected page
    // comes from.
    const XS_DLST::Page first = data.pages[0];
    // Two pages are pasted at row 15 of 16, so only the first of them has room. The other is
    // dropped and does not wrap round to the top.
    pages->pastePages(view->pageClipboard, 15);
    EXPECT_EQ(data.pages[15], first);
    EXPECT_EQ(data.pages[14].name, "Page 15");
    EXPECT_EQ(pages->curSel(), 15);
    // The selection covers what was written, one row here, not the size of the clipboard.
    EXPECT_EQ(pages->selectedRowsCount(), 1);
    EXPECT_EQ(pageChanges, 1);
    EXPECT_EQ(boxes, (std::vector<viewtest::Shown>{{"Could not paste all Pages!", ""}}));

    // Within the pages: everything written, the block selected.
    boxes.clear();
    pages->pastePages(view->pageClipboard, 4);
    EXPECT_EQ(data.pages[4].name, "Page 1");
    EXPECT_EQ(data.pages[5].name, "Page 2");
    EXPECT_EQ(pages->selectedRows().size(), 2u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ListHost, PasteStaysDisabledUntilPagesWereCopiedInThisView)
{
    std::vector<std::pair<std::string, bool>> seen;
    // The script chooses no command. Its callback notes title and state of each entry when a menu
    // opens, and clearing first means `seen` describes the latest menu only.
    menutest::ScriptedMenus script(std::nullopt, [&](ui::Menu& m) {
        seen.clear();
        for (ui::Command* c : menutest::commands(m))
            seen.emplace_back(c->title(), c->isEnabled());
    });
    pages->onContextMenu(MouseEvent{});
    const std::vector<std::pair<std::string, bool>> before = {
        {"Initialize", true}, {"", false},         {"Rename", true},
        {"Start From...", true}, {"", false},      {"Copy", true},
        {"Paste", false},     {"Delete", true}};
    // The sizes must agree before the loop, since it uses one index for both vectors.
    ASSERT_EQ(seen.size(), before.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        // Entries without a title are separators, and their enabled state does not matter here.
        if (!before[i].first.empty()) {
            EXPECT_EQ(seen[i], before[i]) << i;
        }
    }

    pages->copyPages();
    pages->onContextMenu(MouseEvent{});
    EXPECT_EQ(seen[6], (std::pair<std::string, bool>{"Paste", true}));

    // The clipboard belongs to the view: a later list of another live set
    // pastes it.
    XS_DLST other;
    // This list shows other data and has copied nothing itself, so an enabled Paste can only come
    // from the view they share.
    PageListView later(*host, &other, view.get());
    later.onContextMenu(MouseEvent{});
    EXPECT_EQ(seen[6], (std::pair<std::string, bool>{"Paste", true}));
}

TEST_F(ListHost, DraggingPagesMovesTheBlockAndSelectsItWhereItLands)
{
    struct Case
    {
        // `drop` is the row in front of which the block is inserted, counted before the move.
        // `landing` is the block's first row afterwards, so dragged rows above the drop point are
        // subtracted: row 0 dropped at 5 lands at 5 - 1 = 4.
        qv::vector<int> rows;
        int drop;
        std::vector<std::string> firstFive;
        int landing;
    };
    const Case cases[] = {
        {{1, 2}, 0, {"Page 2", "Page 3", "Page 1", "Page 4", "Page 5"}, 0},
        {{0}, 5, {"Page 2", "Page 3", "Page 4", "Page 5", "Page 1"}, 4},
    };
    for (const Case& c : cases) {
        // Assigning into the same object restores the sample pages while the list's pointer to
        // `data` stays valid.
        data = sampleData();
        pages->setCurSel(c.rows.back(), c.rows);
        pages->onDropMove(c.drop);
        const std::vector<std::string> all = names();
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 5), c.firstFive);
        // The current row was the last of the block before the drag and is its first row
        // afterwards.
        EXPECT_EQ(pages->curSel(), c.landing);
        EXPECT_EQ(pages->selectedRowsCount(), int(c.rows.size()));
    }
    EXPECT_EQ(pageChanges, 0);
}

TEST_F(ListHost, StartFromFillsConsecutivePerformances)
{
    // A preset bank (no file bank) and the user bank with 5 performances.
    const Patch preset(0x40, 0x00, 120);
    ASSERT_EQ(perf_bank_to_file_bank(preset.bank(), doc->model).second, 0);
    // Only programs 0 to 4 of the user bank hold a performance, which limits the second case to
    // five slots.
    for (int i = 0; i < 5; ++i)
        givePerf(1, i, "User " + std::to_string(i));
    struct Case
    {
        Patch chosen;
        int filled;
    };
    // From program 120 a bank has eight programs left, 120 to 127, so the preset case stops at
    // eight although the page has sixteen slots.
    const Case cases[] = {{preset, 8}, {patchOf(1, 0), 5}};
    for (const Case& c : cases) {
        data = sampleData();
        XS_DLST::Page& page = data.pages[15]; // 15 used slots
        // Slot 12 lies beyond both fills. It is switched off each time, but its name must survive.
        page.slots[12].name = "Kept";
        pages->setCurSel(15, {});
        nextChoice = c.chosen;
        const int changes = pageChanges;
        pages->startFrom();
        for (int k = 0; k < 16; ++k) {
            const XS_DLST::Slot& slot = page.slots[size_t(k)];
            // The page began with fifteen used slots, so this also proves that the slots after the
            // last filled one are switched off.
            EXPECT_EQ(slot.used, k < c.filled) << k;
            if (k < c.filled) {
                // Slot k gets the chosen performance plus k, so the chosen one itself is in slot
                // 0.
                EXPECT_EQ(slot.perf, int(c.chosen.value) + k) << k;
            } else if (k < 15) {
                EXPECT_EQ(slot.perf, 0x3F0000 + k) << k; // the old value stays
            }
        }
        EXPECT_EQ(page.slots[12].name, "Kept");
        EXPECT_EQ(pageChanges, changes + 1);
    }
    ASSERT_EQ(chooserCalls.size(), 2u);
    EXPECT_EQ(chooserCalls[0].current, Patch());
    EXPECT_EQ(chooserCalls[0].table, "");
    EXPECT_EQ(chooserCalls[0].device, view->device());
    // The chooser is given a function that names performances. For user programs it must find the
    // names stored in this document.
    ASSERT_TRUE(lastNamer);
    EXPECT_EQ(lastNamer(patchOf(1, 3)).find("User 3") != std::string::npos, true) << lastNamer(patchOf(1, 3));

    // A closed menu changes nothing.
    const XS_DLST before = data;
    // An empty Patch stands for a chooser that was closed without a choice.
    nextChoice = Patch();
    pages->startFrom();
    EXPECT_EQ(data, before);
    EXPECT_EQ(pageChanges, 2);
}

// ---- Slot list ------------------------------------------------------------------------------------

TEST_F(ListHost, SlotCellsShowPerformancesAndFadeEmptySlots)
{
    // The sixteen rows are there even without a page, with empty, faded cells.
    EXPECT_EQ(slots->rows(), 16);
    EXPECT_EQ(slots->itemText(0, 0), ""); // no page yet
    EXPECT_EQ(slots->itemColor(0, 0), slots->textColor().blended(80));
    givePerf(1, 2, "Grand");
    XS_DLST::Page& page = data.pages[4];
    // Page 5 has slots 0 to 3 in use, so slot 0 is a used one pointed at the named performance,
    // and slot 5 is an unused one.
    page.slots[0].perf = int(patchOf(1, 2).value);
    page.slots[5].name = "Named";
    slots->setPage(&page);
    EXPECT_EQ(slots->itemText(0, 0), "1");
    EXPECT_EQ(slots->itemText(0, 1), device->printPatch(patchOf(1, 2)) + " " + doc->printPerfName(patchOf(1, 2), nullptr));
    EXPECT_NE(slots->itemText(0, 1).find("Grand"), std::string::npos);
    EXPECT_EQ(slots->itemColor(0, 1), slots->textColor());
    // An empty slot that keeps a name: number and name, faded, no performance.
    EXPECT_EQ(slots->itemText(5, 0), "6");
    EXPECT_EQ(slots->itemText(5, 1), "");
    EXPECT_EQ(slots->itemText(5, 2), "Named");
    EXPECT_EQ(slots->itemColor(5, 2), slots->textColor().blended(80));
    // The value of an unused slot without a performance is NO_PERF, although its text is empty.
    EXPECT_EQ(std::get<int>(slots->itemValue(5, 1)), XS_DLST::NO_PERF);
}

TEST_F(ListHost, SelectPerformanceResetsTheSlotAndDoubleClicksByColumn)
{
    XS_DLST::Page& page = data.pages[3];
    page.slots[1].name = "Old name";
    // Name and attribute differ from their defaults, so that the reset before the new performance
    // is stored can be seen.
    page.slots[1].attr1 = 7;
    slots->setPage(&page);
    slots->setCurSel(1, {});
    nextChoice = Patch(0x3F, 0x00, 9);

    slots->dblClicked(1, 0); // Slot column: nothing
    EXPECT_TRUE(chooserCalls.empty());
    EXPECT_EQ(slots->inlineEdit(), nullptr);

    slots->dblClicked(1, 1); // Performance column: the chooser
    ASSERT_EQ(chooserCalls.size(), 1u);
    EXPECT_EQ(chooserCalls[0].table, "CATEGORIES");
    // The chooser opens on the performance the slot holds now: slot 1 of the sample page has
    // 0x3F0001.
    EXPECT_EQ(chooserCalls[0].current, Patch(0x3F0001));
    EXPECT_EQ(chooserCalls[0].device, static_cast<MidiDevice*>(device));
    EXPECT_TRUE(page.slots[1].used);
    EXPECT_EQ(page.slots[1].perf, 0x3F0009);
    EXPECT_EQ(page.slots[1].name, ""); // reset first
    EXPECT_EQ(page.slots[1].attr1, XS_DLST::Slot().attr1);
    EXPECT_EQ(slotChanges, 1);

    slots->dblClicked(1, 2); // Slot Name column: rename in place
    EXPECT_NE(slots->inlineEdit(), nullptr);
    // The open editor is closed first. The next call then delivers the new text directly, as the
    // list would get it after an edit.
    slots->endEdit();
    slots->itemEdited(1, 2, "Opener");
    EXPECT_EQ(page.slots[1].name, "Opener");
    EXPECT_EQ(slotChanges, 1);

    // A closed chooser leaves the slot.
    nextChoice = Patch();
    slots->selectPerf();
    EXPECT_EQ(page.slots[1].perf, 0x3F0009);
    EXPECT_EQ(slotChanges, 1);
}

TEST_F(ListHost, SlotCopyPasteDeleteDragAndSort)
{
    XS_DLST::Page& page = data.pages[8]; // slots 0..7 used
    slots->setPage(&page);
    slots->setCurSel(3, {0, 1, 2});
    slots->copySlots();
    ASSERT_EQ(view->slotClipboard.size(), 4u);
    // A copy again, because both the paste and the drag below change `page` itself.
    const XS_DLST::Page before = page;

    // Four slots pasted at 13 of 16 fill 13, 14 and 15, and the fourth is left out with a warning.
    slots->pasteSlots(view->slotClipboard, 13);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(page.slots[size_t(13 + k)], before.slots[size_t(k)]) << k;
    EXPECT_EQ(slots->curSel(), 13);
    EXPECT_EQ(slots->selectedRowsCount(), 3);
    EXPECT_EQ(boxes, (std::vector<viewtest::Shown>{{"Could not paste all Slots!", ""}}));
    EXPECT_EQ(slotChanges, 1);

    // Dragging slots 14 and 15 to the top.
    slots->setCurSel(14, {13});
    slots->onDropMove(0);
    EXPECT_EQ(page.slots[0], before.slots[0]);
    // The block of rows 13 and 14 now takes rows 0 and 1, so the old slot 0 has moved down to row
    // 2.
    EXPECT_EQ(page.slots[2], before.slots[0]);
    EXPECT_EQ(slots->curSel(), 0);
    // Moving slots raises `changed`, whereas moving pages does not.
    EXPECT_EQ(slotChanges, 2);

    // Performance ascending: the default 0xFFFFFF last; no signal.
    page.slots[0] = XS_DLST::Slot();
    // The name marks this slot, so it can be told from the other slots without a performance after
    // sorting.
    page.slots[0].name = "Empty";
    // Eight sample slots and three pasted ones make eleven with a performance. Resetting slot 0
    // leaves ten, so "Empty" must end up at index 10.
    const auto real = std::count_if(page.slots.begin(), page.slots.end(),
                                    [](const XS_DLST::Slot& s) { return s.perf != XS_DLST::NO_PERF; });
    ASSERT_GT(real, 5);
    slots->sortByColumn(1, qv::SortDir::Ascending);
    EXPECT_EQ(page.slots[size_t(real)].name, "Empty"); // after every real one, first of the equal ones
    for (int k = 1; k < 16; ++k) {
        EXPECT_LE(page.slots[size_t(k - 1)].perf, page.slots[size_t(k)].perf);
    }
    EXPECT_EQ(slotChanges, 2);

    slots->setCurSel(2, {0, 1});
    boxes.clear();
    slots->deleteSelected();
    EXPECT_EQ(boxes, (std::vector<viewtest::Shown>{{"Are you sure you want to delete the selected Slots?", "Delete"}}));
    // After the sort slot 1 held a real performance, so being equal to a default slot shows that
    // it was cleared.
    EXPECT_EQ(page.slots[1], XS_DLST::Slot());
    EXPECT_EQ(slotChanges, 3);
}
