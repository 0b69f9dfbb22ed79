// The duplicate patches dialog: its rows, checks, shading and status, the
// confirmation, and what OK does to the patches and to the references of
// the patches that used a deleted one. Real windows under Xvfb.
#include "librarian/DuplicatePatchesDlg.h"
#include "librarian/LibraryDoc.h"
#include "midi/PatchDump.h"
#include "platform/NListViewGtk.h"
#include "tests/librarian/LibrarianWindowTest.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/EventLimit.h"
#include "ui/ColorSettings.h"
#include "ui/Label.h"
#include "ui/NComposite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace librariantest;
using namespace std::chrono_literals;

namespace {

// Builds a small library with known sets of equal patches, hands the collected duplicates to the
// dialog and compares its rows, and after OK the slots and references, with fixed expectations. A
// test changes the tree first and calls collect() afterwards, since the dialog works on what was
// collected. Questions go to the base fixture's message box backend, which logs them in boxes and
// replies from answers, or No when that is empty. Most tests call done() directly; the last one
// runs the dialog modally, reads pixels and sends a mouse click.
class DuplicatePatchesDlgTest : public LibrarianWindowTest
{
protected:
    // "Bank A" (user bank 0x4000, 6 slots) holds "Organ" in slots 0-2 and
    // "Layer" in slot 4, which uses slots 2 and 1; the type group "Free"
    // follows it.
    void SetUp() override
    {
        LibrarianWindowTest::SetUp();
        // Without an application the base fixture has installed nothing, so no tree is built; doc
        // stays null, which TearDown copes with.
        if (!app)
            return;
        device.userBanks = {0x4000};
        auto* root = new LibraryFolder(&device, "Root");
        bank = bankGroup(0x4000, 6, "Bank A");
        free = new TypePatchGroup(&device, "Free", kKind);
        // The order counts: the tests expect a set's bank rows before its copy in "Free", and so a
        // bank patch as the one kept by default.
        root->children << bank << free;
        doc = std::make_unique<LibraryDoc>(root);
        for (int row = 0; row < 3; ++row)
            fill(bank, row, "Organ");
        fill(bank, 4, "Layer");
        // A reference holds the bank above the low byte and the program in it: 0x400002 is bank
        // 0x4000, program 2. Both copies are in use, the first "Organ" is not.
        refer(bank, 4, 0, 0x400002);
        refer(bank, 4, 1, 0x400001);
    }
    void TearDown() override
    {
        // The document goes while the base fixture's factory and message box backend are still
        // installed.
        doc.reset();
        LibrarianWindowTest::TearDown();
    }

    // Adds the set "Bass": bank slot 3, then a copy in "Free", and "Split"
    // in slot 5 using slot 3.
    void addBassSet()
    {
        fill(bank, 3, "Bass");
        // "Free" is empty until now, so the copy becomes its row 0.
        free->addPatchDump(named("Bass"), -1);
        fill(bank, 5, "Split");
        refer(bank, 5, 0, 0x400003);
    }
    Duplicates<PatchDumpItem> collect()
    {
        Duplicates<PatchDumpItem> found;
        doc->library()->calcDuplicates(found);
        return found;
    }
    static std::vector<bool> checks(const DuplicatePatchesListView& list)
    {
        std::vector<bool> v;
        for (int r = 0; r < list.rows(); ++r)
            v.push_back(list.isItemChecked(r, 0));
        return v;
    }
    // The row must still exist; this tells a slot emptied in place from one that holds a patch.
    bool empty(PatchGroup* group, int row) const { return group->patchDumpAt(row)->empty(); }

    std::unique_ptr<LibraryDoc> doc;
    BankPatchGroup* bank = nullptr;
    TypePatchGroup* free = nullptr;
};

TEST_F(DuplicatePatchesDlgTest, ListsEachSetWithItsCopiesCheckedAndEverySecondSetShaded)
{
    {
        // The inner scope ends this dialog before the tree gets its second set.
        DuplicatePatchesDlg dlg(doc.get());
        EXPECT_EQ(dlg.windowTitle(), "Remove Duplicates");
        ASSERT_TRUE(dlg.setData(collect()));
        const DuplicatePatchesListView& list = *dlg.list();
        ASSERT_EQ(list.rows(), 3);
        EXPECT_EQ(list.columns(), 2);
        EXPECT_EQ(list.headerText(0), "Patch");
        EXPECT_EQ(list.headerText(1), "Name");
        // The width follows the dialog's scale and is cut to a whole number: at a scale of 1.5 it
        // is 285.
        EXPECT_EQ(list.modelColumnWidth(0), static_cast<int>(190 * dlg.scaleUIX()));
        EXPECT_EQ(list.modelColumnWidth(1), 0);
        for (int r = 0; r < 3; ++r) {
            // The fixture's program text counts from one in three digits: program 0 gives 1001,
            // without its first digit "001", hence "A001".
            EXPECT_EQ(list.itemText(r, 0), "Bank A A00" + std::to_string(r + 1));
            EXPECT_EQ(list.itemText(r, 1), bank->patchDumpAt(r)->fullName());
            EXPECT_EQ(list.itemIconIndex(r), -1);
            EXPECT_FALSE(list.rowBkColor(r)) << "the first set keeps the default background";
        }
        // The first patch of a set starts unchecked, as the one to keep.
        EXPECT_EQ(checks(list), (std::vector<bool>{false, true, true}));
        // The status counts rows, the kept patch included: 3 here, although only 2 are checked.
        EXPECT_EQ(dlg.status->text(), "3 Duplicates");
        EXPECT_TRUE(boxes.empty());
    }

    addBassSet();
    DuplicatePatchesDlg dlg(doc.get());
    ASSERT_TRUE(dlg.setData(collect()));
    const DuplicatePatchesListView& list = *dlg.list();
    ASSERT_EQ(list.rows(), 5);
    EXPECT_EQ(dlg.status->text(), "5 Duplicates");
    std::set<int> sets;
    for (int r = 0; r < list.rows(); ++r) {
        // Sets are numbered from 1. The test leaves open whether "Organ" or "Bass" is set 2 and
        // only ties the shading to the number.
        const int set = list.items[std::size_t(r)].group;
        sets.insert(set);
        if (set == 2) {
            EXPECT_EQ(list.rowBkColor(r), SeparatorColor(12)) << r;
        } else {
            EXPECT_FALSE(list.rowBkColor(r)) << r;
        }
        if (list.items[std::size_t(r)].item.group == free) {
            // In a type group the place is shown as the row counted from one, not as a bank
            // program.
            EXPECT_EQ(list.itemText(r, 0), "Free 1");
        }
    }
    // Guards the loop above, which would also pass if no row belonged to set 2.
    EXPECT_EQ(sets, (std::set<int>{1, 2}));
}

TEST_F(DuplicatePatchesDlgTest, NothingToShowSaysSoAndIsNotRun)
{
    // Now each name occurs once. Slots 3 and 5 are both empty, so this also shows that empty slots
    // do not count as duplicates of each other.
    fill(bank, 1, "Piano");
    fill(bank, 2, "Strings");
    DuplicatePatchesDlg dlg(doc.get());
    // False tells the caller not to run the dialog; setData itself has shown the message.
    EXPECT_FALSE(dlg.setData(collect()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "No duplicates found");
    EXPECT_EQ(boxes[0].title, "Remove Duplicates");
}

TEST_F(DuplicatePatchesDlgTest, ButtonsAndClicksSetTheChecks)
{
    DuplicatePatchesDlg dlg(doc.get());
    ASSERT_TRUE(dlg.setData(collect()));
    DuplicatePatchesListView& list = *dlg.list();
    dlg.selectNone();
    EXPECT_EQ(checks(list), (std::vector<bool>{false, false, false}));
    // The check flips whatever value it is handed.
    list.setItemChecked(0, 0, false);
    list.setItemChecked(2, 0, true);
    EXPECT_EQ(checks(list), (std::vector<bool>{true, false, true}));
    list.setItemChecked(2, 0, true);
    EXPECT_EQ(checks(list), (std::vector<bool>{true, false, false}));
    // Despite its name this leaves the first of the set unchecked, so it restores the initial
    // state and also clears the check set on row 0.
    dlg.selectAll();
    EXPECT_EQ(checks(list), (std::vector<bool>{false, true, true}));

    // Nothing checked: OK closes without a question and changes nothing.
    dlg.selectNone();
    EXPECT_TRUE(dlg.done(ui::ResultOK));
    EXPECT_TRUE(boxes.empty());
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(empty(bank, row));
}

TEST_F(DuplicatePatchesDlgTest, OneCheckedRowAsksInTheSingularAndNoKeepsTheDialogOpen)
{
    DuplicatePatchesDlg dlg(doc.get());
    ASSERT_TRUE(dlg.setData(collect()));
    dlg.selectNone();
    dlg.list()->setItemChecked(2, 0, true);
    // No answer is queued, so the question gets No, and false means the dialog may not close.
    EXPECT_FALSE(dlg.done(ui::ResultOK));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Are you sure you want to delete 1 patch?");
    EXPECT_EQ(boxes[0].title, "");
    // Cancel closes without asking, so the count of boxes stays at 1.
    EXPECT_TRUE(dlg.done(ui::ResultCancel));
    EXPECT_EQ(boxes.size(), 1u);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(empty(bank, row));
    EXPECT_EQ(reference(bank, 4, 0), 0x400002u);
}

TEST_F(DuplicatePatchesDlgTest, YesEmptiesTheCopiesAndPointsTheirUsersAtTheKeptPatch)
{
    addBassSet();
    DuplicatePatchesDlg dlg(doc.get());
    ASSERT_TRUE(dlg.setData(collect()));
    answers = {ui::ResultYes};
    EXPECT_TRUE(dlg.done(ui::ResultOK));
    ASSERT_EQ(boxes.size(), 1u);
    // Two copies of "Organ" and one of "Bass".
    EXPECT_EQ(boxes[0].message, "Are you sure you want to delete 3 patches?");

    // The bank keeps its slots; the copies are empty, the first stays.
    ASSERT_EQ(bank->itemCount(), 6);
    EXPECT_FALSE(empty(bank, 0));
    EXPECT_TRUE(empty(bank, 1));
    EXPECT_TRUE(empty(bank, 2));
    // The parts used slots 2 and 1; both now name program 0 of the bank, the kept "Organ".
    EXPECT_EQ(reference(bank, 4, 0), 0x400000u);
    EXPECT_EQ(reference(bank, 4, 1), 0x400000u);
    // The copy in the type group is emptied in place, nothing rewritten.
    EXPECT_FALSE(empty(bank, 3));
    ASSERT_EQ(free->itemCount(), 1);
    EXPECT_TRUE(empty(free, 0));
    // "Split" already used the kept "Bass" in slot 3, so its reference stays.
    EXPECT_EQ(reference(bank, 5, 0), 0x400003u);
}

TEST_F(DuplicatePatchesDlgTest, ASetWithoutAKeptBankPatchKeepsItsReferences)
{
    struct Case
    {
        const char* what;
        bool copyInTypeGroup;      // a fourth "Organ" in "Free", after the bank rows
        std::vector<int> flipped;  // rows whose check is flipped before OK
    };
    // Flipping starts from the default checks. Case one turns false, true, true into all true;
    // case two turns false, true, true, true into true, true, true, false. Neither leaves a kept
    // patch in a bank slot that a reference could name.
    for (const Case& c : {Case{"every row checked", false, {0}}, Case{"only the type group's copy kept", true, {0, 3}}}) {
        SCOPED_TRACE(c.what);
        // The previous case emptied these slots and may have left a copy in "Free", so each case
        // sets up its patches and references again.
        for (int row = 0; row < 3; ++row)
            fill(bank, row, "Organ");
        free->clear();
        if (c.copyInTypeGroup)
            free->addPatchDump(named("Organ"), -1);
        refer(bank, 4, 0, 0x400002);
        refer(bank, 4, 1, 0x400001);

        DuplicatePatchesDlg dlg(doc.get());
        ASSERT_TRUE(dlg.setData(collect()));
        for (int row : c.flipped)
            dlg.list()->setItemChecked(row, 0, true);
        answers = {ui::ResultYes};
        EXPECT_TRUE(dlg.done(ui::ResultOK));
        for (int row = 0; row < 3; ++row)
            EXPECT_TRUE(empty(bank, row)) << row;
        // Not pointed at patch 0 (bank 0, program 0) nor anywhere else.
        EXPECT_EQ(reference(bank, 4, 0), 0x400002u);
        EXPECT_EQ(reference(bank, 4, 1), 0x400001u);
        if (c.copyInTypeGroup) {
            EXPECT_FALSE(empty(free, 0));
        }
    }
}

// Pixels of a list row's check square that differ from the row's
// background at its right end.
int checkInk(const NListView& list, GtkWidget* top, int row)
{
    const GdkRectangle cell = pt::listCellOnToplevel(list, top, row, 0);
    const GdkRectangle whole = pt::listCellOnToplevel(list, top, row, -1);
    // The background is sampled 6 pixels from the row's right end, at half height, as a packed
    // red, green, blue value.
    const unsigned bg = pt::pixelAt(top, whole.x + whole.width - 6, whole.y + whole.height / 2);
    // Only the first 30 pixels are read, less 2 at the top and bottom. Some text may fall inside,
    // so a count means something only against that of a similar row.
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gtk_widget_get_window(top), cell.x, cell.y + 2,
                                               std::min(cell.width, 30), cell.height - 4);
    // Zero is a valid count, so a failed grab returns -1.
    if (!pb)
        return -1;
    const int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    int ink = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(pb); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pb); ++x) {
            // Lines of a pixbuf can be padded, so they are stepped by the stride, not by width
            // times channels.
            const guchar* p = px + y * stride + x * n;
            // Sums the three channel differences. Against a background of 240 each, a pixel of 200
            // each gives 120 and counts; one of 220 each gives 60 and does not.
            const int d = std::abs(p[0] - int(bg >> 16 & 0xFF)) + std::abs(p[1] - int(bg >> 8 & 0xFF)) +
                          std::abs(p[2] - int(bg & 0xFF));
            ink += d > 90 ? 1 : 0;
        }
    g_object_unref(pb);
    return ink;
}

TEST_F(DuplicatePatchesDlgTest, RealWindowShowsTheChecksAndTheShadedSecondSet)
{
    addBassSet();
    DuplicatePatchesDlg dlg(doc.get());
    ASSERT_TRUE(dlg.setData(collect()));
    const DuplicatePatchesListView& list = *dlg.list();
    // The rows of the three "Organ" copies and of one "Bass" copy.
    std::vector<int> organ;
    int bass = -1;
    for (int r = 0; r < list.rows(); ++r) {
        // Rows are found by name, as the order of the two sets is not assumed.
        if (list.itemText(r, 1) == bank->patchDumpAt(0)->fullName())
            organ.push_back(r);
        else if (bass == -1)
            bass = r;
    }
    ASSERT_EQ(organ.size(), 3u);
    ASSERT_NE(bass, -1);

    bool checked = false;
    const int result = realwin::runModal(dlg, [&] {
        // The callback can run repeatedly; the checks run once, and only when the window is
        // mapped.
        if (checked || !realwin::isMapped(dlg))
            return;
        // Gives the window time to draw before its pixels are read.
        realwin::pumpFor(200ms);
        checked = true;
        GtkWidget* top = pt::toplevelOf(dlg);
        // Unchecked, checked, checked.
        const int none = checkInk(list, top, organ[0]);
        EXPECT_GT(checkInk(list, top, organ[1]), none + 4);
        EXPECT_GT(checkInk(list, top, organ[2]), none + 4);
        // The sets differ in their background.
        auto rowBackground = [&](int row) {
            const GdkRectangle r = pt::listCellOnToplevel(list, top, row, -1);
            return pt::pixelAt(top, r.x + r.width - 6, r.y + r.height / 2);
        };
        EXPECT_NE(rowBackground(organ[0]), rowBackground(bass));
        EXPECT_EQ(rowBackground(organ[0]), rowBackground(organ[1]));
        if (GdkPixbuf* shot = realwin::grab(dlg)) {
            realwin::saveShot(shot, "duplicates");
            g_object_unref(shot);
        }
        // A click on the first row's check box checks it, once.
        GtkTreeView* tree = ListTreeViewOf(list);
        GdkRectangle cell{};
        GtkTreePath* path = gtk_tree_path_new_from_indices(organ[0], -1);
        // The area is in bin window coordinates, so the click below is sent to that window.
        gtk_tree_view_get_background_area(tree, path, gtk_tree_view_get_column(tree, 0), &cell);
        gtk_tree_path_free(path);
        GdkWindow* bin = gtk_tree_view_get_bin_window(tree);
        const double x = cell.x + 12 * dlg.scaleUIX(), y = cell.y + cell.height / 2.0;
        pt::sendPress(bin, 1, x, y, GDK_CURRENT_TIME);
        pt::sendRelease(bin, 1, x, y, GDK_CURRENT_TIME);
        EXPECT_TRUE(realwin::pumpUntil([&] { return list.isItemChecked(organ[0], 0); }, testsupport::kEventLimit));
        // Each toggle flips the check, so a click handled twice would end unchecked; the extra
        // wait lets a second toggle show.
        realwin::pumpFor(100ms);
        EXPECT_TRUE(list.isItemChecked(organ[0], 0));
        dlg.endModal(ui::ResultCancel);
    });
    // Shows that the callback got past its guard, without which its expectations would never have
    // run.
    EXPECT_TRUE(checked);
    EXPECT_EQ(result, ui::ResultCancel);
    EXPECT_FALSE(empty(bank, 1));
}

} // namespace
