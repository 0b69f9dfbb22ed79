// The arpeggio and curve lists of a document view: one design over two item
// kinds, checked side by side where they differ (columns, nouns, warnings,
// commands) and once where they do not.
#include "app/ArpListView.h"
#include "app/CommandIds.h"
#include "app/CurveListView.h"
#include "instrument/MidiDeviceLookup.h"
#include "tests/app/ViewListFixture.h"
#include "ui/Events.h"
#include "ui/InputState.h"
#include "ui/InlineEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using listtest::ViewListFixture;

namespace {

// A window that records the commands posted to it.
class CommandWindow : public ui::Window
{
public:
    void onCommand(int id) override { commands.push_back(id); }
    std::vector<int> commands;
};

// The buffer is what makes the slot count as filled, and its length is the number shown in the
// Size column: 37 bytes read as "37". Tests that need an empty slot leave the item alone.
template <class T>
void giveItem(T& item, const std::string& name, int bytes)
{
    item.setName(name);
    item.data = Buffer(size_t(bytes), 1);
}

// Declared without a general definition, so an item kind that lacks a specialisation fails to link
// instead of searching the wrong list of banks.
template <class T>
XS_Bank<T>* bankOf(X7_Document& doc, int number);
template <>
XS_Bank<XS_Arp>* bankOf(X7_Document& doc, int number)
{
    return doc.arps.findBank(number);
}
template <>
XS_Bank<XS_Curve>* bankOf(X7_Document& doc, int number)
{
    return doc.curves.findBank(number);
}

// The item type is derived from what the list's itemAt() returns, with the pointer removed, so the
// list class is the single type parameter and bankOf() picks the matching banks from it.
template <class List>
class ArpCurveList : public ViewListFixture
{
protected:
    using T = std::remove_pointer_t<decltype(std::declval<List>().itemAt(0))>;

    // The base fixture supplies the document and the view, so it has to run first. Without a view
    // nothing more is built, and TearDown() copes because resetting an empty pointer does nothing.
    void SetUp() override
    {
        ViewListFixture::SetUp();
        if (!view)
            return;
        host = std::make_unique<CommandWindow>();
        list = std::make_unique<List>(*host, view.get());
        bank = bankOf<T>(*doc, 1);
        ASSERT_NE(bank, nullptr);
        list->setBank(bank);
    }
    // Reverse order of construction: the list was built on the host window and the view, so it
    // goes before the host, and both go before the base fixture takes down its part.
    void TearDown() override
    {
        list.reset();
        host.reset();
        ViewListFixture::TearDown();
    }
    // Reads the slots of the bank itself, not the rows of the list, so it shows what was really
    // moved in the document. A slot without data gives "-" whatever its name; count must not
    // exceed the number of slots.
    std::vector<std::string> names(int count) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.push_back(bank->items[size_t(i)]->hasData() ? bank->items[size_t(i)]->name() : "-");
        return out;
    }

    std::unique_ptr<CommandWindow> host;
    std::unique_ptr<List> list;
    // Points into the document and is not owned here.
    XS_Bank<T>* bank = nullptr;
};

using Kinds = ::testing::Types<ArpListView, CurveListView>;
// Each TYPED_TEST below runs once for arpeggios and once for curves. Because the fixture is a
// template, its members have to be reached through this->.
TYPED_TEST_SUITE(ArpCurveList, Kinds);

// The overload is chosen by the static type of the pointer, which is not dereferenced.
bool isArp(const ArpListView*) { return true; }
bool isArp(const CurveListView*) { return false; }

} // namespace

TYPED_TEST(ArpCurveList, ColumnsNumbersAndSizes)
{
    auto& list = *this->list;
    const bool arp = isArp(&list);
    // Arpeggios have a category in column 2, which pushes Size one column to the right.
    const int sizeColumn = arp ? 3 : 2;
    EXPECT_EQ(list.columns(), arp ? 5 : 4);
    EXPECT_EQ(list.headerText(list.columns() - 1), "");
    EXPECT_EQ(list.headerText(sizeColumn), "Size");
    giveItem(*this->bank->items[4], "Rise", 37);
    EXPECT_EQ(list.itemText(4, 1), "Rise");
    EXPECT_EQ(list.itemText(4, sizeColumn), "37");
    // The size is also available as a number, whose alternative std::get checks: any other type
    // held there throws and fails the test.
    EXPECT_EQ(std::get<unsigned long long>(list.itemValue(4, sizeColumn)), 37u);
    EXPECT_EQ(list.itemText(4, list.columns() - 1), "");
    EXPECT_EQ(list.itemText(5, 1), "");
    EXPECT_EQ(list.itemColor(5, 1), list.textColor().blended(80));

    using T = typename TestFixture::T;
    struct Case
    {
        int slots;
        std::string first, last;
    };
    // Slot numbers start at 1 and are padded with zeros to the width of the highest one: 256 slots
    // give "001", 1024 give "0001" and 8 give plain "1".
    for (const Case& c : {Case{256, "001", "256"}, Case{1024, "0001", "1024"}, Case{8, "1", "8"}}) {
        XS_Bank<T> local(1);
        for (int i = 0; i < c.slots; ++i) {
            auto* item = new T;
            // The bank number is in the upper 16 bits and the slot, counted from 0, in the lower
            // ones: slot 4 of bank 1 is 0x10004.
            item->entry.content_number = (1 << 16) + i;
            local.items.push_back(item);
        }
        list.setBank(&local);
        EXPECT_EQ(list.itemText(0, 0), c.first);
        EXPECT_EQ(list.itemText(c.slots - 1, 0), c.last);
        // The local bank ends with this pass of the loop, so the list must be put back on the
        // document's bank before that.
        list.setBank(this->bank);
    }
}

TYPED_TEST(ArpCurveList, SortingBySizeKeepsEmptySlotsLast)
{
    auto& list = *this->list;
    const int sizeColumn = isArp(&list) ? 3 : 2;
    // Sizes 30, 10 and 20 lie in slots 1, 3 and 5 with gaps between them, so sorting has to close
    // the gaps as well as order the items.
    giveItem(*this->bank->items[1], "Big", 30);
    giveItem(*this->bank->items[3], "Small", 10);
    giveItem(*this->bank->items[5], "Middle", 20);
    const size_t before = this->snapshots();
    list.sortByColumn(sizeColumn, qv::SortDir::Ascending);
    EXPECT_EQ(this->names(5), (std::vector<std::string>{"Small", "Middle", "Big", "-", "-"}));
    // Descending is not the plain reverse of ascending: the filled slots change order, while the
    // empty ones stay behind them.
    list.sortByColumn(sizeColumn, qv::SortDir::Descending);
    EXPECT_EQ(this->names(5), (std::vector<std::string>{"Big", "Middle", "Small", "-", "-"}));
    list.sortByColumn(1, qv::SortDir::Ascending);
    EXPECT_EQ(this->names(4), (std::vector<std::string>{"Big", "Middle", "Small", "-"}));
    // One snapshot for each of the three sorts, including the last, which found Big, Middle, Small
    // already in order by name.
    EXPECT_EQ(this->snapshots(), before + 3);
    EXPECT_TRUE(this->view->isDocumentModified());
}

TYPED_TEST(ArpCurveList, DoubleClickRenamesTheCurrentRowOnceChanged)
{
    auto& list = *this->list;
    giveItem(*this->bank->items[2], "Name", 8);
    list.setCurSel(2, {});
    list.dblClicked(2, 0); // any cell
    ASSERT_NE(list.inlineEdit(), nullptr);
    list.endEdit();
    // Counted after the editor has been closed, so that only the two itemEdited() calls below are
    // measured. The unchanged name must add no snapshot and leave the document unmodified.
    const size_t before = this->snapshots();
    list.itemEdited(2, 1, "Name");
    EXPECT_EQ(this->snapshots(), before);
    EXPECT_FALSE(this->view->isDocumentModified());
    list.itemEdited(2, 1, "Other");
    EXPECT_EQ(this->bank->items[2]->name(), "Other");
    EXPECT_EQ(this->snapshots(), before + 1);
    EXPECT_TRUE(this->view->isDocumentModified());

    list.setCurSel(3, {}); // no data: no renaming
    list.dblClicked(3, 1);
    EXPECT_EQ(list.inlineEdit(), nullptr);
}

TYPED_TEST(ArpCurveList, PastingIntoTheLastRowsWarnsAndSelectsWhatWasPasted)
{
    auto& list = *this->list;
    using T = typename TestFixture::T;
    const int last = list.rows() - 1;
    T a, b, c;
    giveItem(a, "A", 4);
    giveItem(b, "B", 4);
    giveItem(c, "C", 4);
    // Three items are pasted at the row before the last, so A and B fit and C is dropped with a
    // warning. The selection then covers the two rows that were filled, with the first of them
    // current.
    list.pasteItems({&a, &b, &c}, last - 1);
    EXPECT_EQ(this->bank->items[size_t(last - 1)]->name(), "A");
    EXPECT_EQ(this->bank->items[size_t(last)]->name(), "B");
    EXPECT_EQ(list.curSel(), last - 1);
    EXPECT_EQ(list.selectedRowsCount(), 2);
    const std::string warning = isArp(&list) ? "Could not paste all Arpeggios!" : "Could not paste all Curves!";
    EXPECT_EQ(this->boxes, (std::vector<listtest::Shown>{{warning, ""}}));
}

TYPED_TEST(ArpCurveList, DeleteAsksWithTheNounAndEmptiesTheSlots)
{
    auto& list = *this->list;
    giveItem(*this->bank->items[0], "One", 4);
    giveItem(*this->bank->items[1], "Two", 4);
    // Row 1 is current and row 0 is selected along with it, so both are deleted.
    list.setCurSel(1, {0});
    // The answer the fixture gives to the question. The refusal comes first and must leave the
    // data in place.
    this->yes = false;
    list.deleteSelected();
    EXPECT_TRUE(this->bank->items[0]->hasData());
    this->yes = true;
    // The Delete key leads to the same question as the direct call, hence two equal entries in the
    // list of boxes.
    list.onKeyDown(KeyEvent{.key = Key::Delete});
    const std::string noun = isArp(&list) ? "Arpeggios" : "Curves";
    EXPECT_EQ(this->boxes, (std::vector<listtest::Shown>(
                               2, {"Are you sure you want to delete the selected " + noun + "?", "Delete"})));
    EXPECT_FALSE(this->bank->items[0]->hasData());
    EXPECT_FALSE(this->bank->items[1]->hasData());
    // Deleting empties the slots and does not remove them, so the number of rows still equals that
    // of the bank.
    EXPECT_EQ(list.rows(), int(this->bank->items.size()));
    EXPECT_TRUE(this->view->isDocumentModified());
}

TYPED_TEST(ArpCurveList, MoveIntoAFullBankChangesNothing)
{
    auto& list = *this->list;
    XS_Bank<typename TestFixture::T>* full = bankOf<typename TestFixture::T>(*this->doc, 2);
    ASSERT_NE(full, nullptr);
    // The test fills just the last slot of bank 2, and that alone leaves no room for the move:
    // free slots before it do not count.
    giveItem(*full->items.back(), "Last", 4);
    giveItem(*this->bank->items[0], "Mover", 4);
    list.setCurSel(0, {});
    // Taken once both items are in place, so the comparison after the failed move covers the whole
    // stored document, source bank included.
    const Buffer before = this->stored();
    list.moveSelected(2);
    EXPECT_EQ(listtest::errors(),
              (std::vector<listtest::Shown>{{"Not available space in destination bank", "Move Items"}}));
    EXPECT_EQ(this->stored(), before);
    EXPECT_FALSE(this->view->isDocumentModified());
}

TYPED_TEST(ArpCurveList, TipNamesThePerformancesOverEveryColumn)
{
    auto& list = *this->list;
    giveItem(*this->bank->items[1], "Used", 4);
    this->givePerf(1, 7, "Player");
    XS_Perf* perf = this->perfAt(1, 7);
    // Both kinds are referred to by the same number: 0x10001 is bank 1, slot index 1, the item
    // named "Used" above.
    if (isArp(&list))
        perf->setUserArpId(0, 0, 0x10001, this->doc->model);
    else
        perf->setCtrlSetCurve(0, 0x10001, this->doc->model);
    // Has to follow the change of the performance, since the tip depends on which performances
    // refer to the item.
    this->doc->calcDepends();
    const MidiDeviceLookup lookup(*this->device);
    const std::string expected = "Used by Performances:\n  " + this->doc->printItem(perf, &lookup, &lookup);
    for (int column = 0; column < list.columns(); ++column)
        EXPECT_EQ(list.itemTip(1, column), expected) << column;
    // Guards the expected text itself: if printItem() left out the performance's name, the
    // comparisons above could still agree.
    EXPECT_NE(expected.find("Player"), std::string::npos);
    giveItem(*this->bank->items[2], "Unused", 4);
    EXPECT_EQ(list.itemTip(2, 1), "");
}

TYPED_TEST(ArpCurveList, KeysAndTheContextMenuPostTheMainWindowsCommands)
{
    auto& list = *this->list;
    const bool arp = isArp(&list);
    // The changed input state lasts for the two key events and is put back before the context menu
    // is asked for.
    const InputStateBackend old = SetInputStateBackend({[] { return 1; }, {}});
    list.onKeyDown(KeyEvent{.key = 'C'});
    list.onKeyDown(KeyEvent{.key = 'V'});
    SetInputStateBackend(old);
    list.onContextMenu(MouseEvent{});
    // The commands are posted, not called directly, so the test waits until all three have arrived
    // and then compares their order too.
    listtest::settle([&] { return this->host->commands.size() == 3; });
    const std::vector<int> expected = arp ? std::vector<int>{Cmd::ArpCopy, Cmd::ArpPaste, Cmd::ArpContextMenu}
                                          : std::vector<int>{Cmd::CurveCopy, Cmd::CurvePaste, Cmd::CurveContextMenu};
    EXPECT_EQ(this->host->commands, expected);
}

using ArpOnly = ViewListFixture;

TEST_F(ArpOnly, CategoryComesFromTheDevicesTableAndSortsByCode)
{
    // The position in the table is the category code: 0 is "No Assign", 1 "Piano" and 2
    // "Keyboard".
    device->setTable("ARP_CATEGORIES", std::vector<std::string>{"No Assign", "Piano", "Keyboard"});
    CommandWindow host;
    ArpListView list(host, view.get());
    XS_Bank<XS_Arp>* bank = doc->arps.findBank(1);
    list.setBank(bank);
    // The number before the colon carries the category and is not shown as part of the name: 32
    // gives code 2 and 16 gives code 1, so the code is the number divided by 16.
    giveItem(*bank->items[0], "32:Up", 4);
    giveItem(*bank->items[2], "16:Down", 4);
    EXPECT_EQ(list.itemText(0, 1), "Up");
    EXPECT_EQ(list.itemText(0, 2), "Keyboard");
    EXPECT_EQ(list.itemText(2, 2), "Piano");
    EXPECT_EQ(std::get<int>(list.itemValue(0, 2)), 2);
    // By code, Piano (1) precedes Keyboard (2), so Down comes first. Sorting by the displayed text
    // would give the opposite order.
    list.sortByColumn(2, qv::SortDir::Ascending);
    EXPECT_EQ(bank->items[0]->name(), "Down");
    EXPECT_EQ(bank->items[1]->name(), "Up");
    list.sortByColumn(2, qv::SortDir::Descending);
    EXPECT_EQ(bank->items[0]->name(), "Up");
    EXPECT_EQ(bank->items[1]->name(), "Down");
    // The two items now fill slots 0 and 1, so slot 2, where one of them started, is empty.
    EXPECT_FALSE(bank->items[2]->hasData());
}
