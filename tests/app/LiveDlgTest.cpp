// The live-set dialog over a document view: its title, the page list
// choosing what the slot list shows, the lists refreshing each other, and a
// real window driven by synthetic events.
#include "app/LiveDlg.h"
#include "app/LiveListView.h"
#include "tests/app/AppTestSupport.h"
#include "platform/NListViewGtk.h"
#include "platform/NativeMenu.h"
#include "ui/Menu.h"
#include "tests/app/ViewListFixture.h"
#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using listtest::settle;
using listtest::dlstBytes;
using listtest::ViewListFixture;

namespace {

// Page p, counted from 0, gets its first p + 1 slots used, all calling up performance value
// 0x3F0100 + p. Page 1 thus shows one used slot, and page 5 shows five with 0x3F0104. The tests
// rely on these counts to tell pages apart and to see that a deletion has happened. A page needs
// at least as many slots as there are pages, or the inner loop would run past the array.
XS_DLST usedData()
{
    XS_DLST data;
    data.size = 2000;
    for (int p = 0; p < XS_DLST::PAGE_COUNT; ++p) {
        data.pages[size_t(p)].name = qv::sprintf("Page %d", p + 1);
        for (int k = 0; k <= p; ++k) {
            data.pages[size_t(p)].slots[size_t(k)].used = true;
            data.pages[size_t(p)].slots[size_t(k)].perf = 0x3F0100 + p;
        }
    }
    return data;
}

using LiveDlgTest = ViewListFixture;

} // namespace

// Row 2 counts from 0, so it reads "Live Set 3"; a live set without a name drops the dash as well.
// The dialog has this title from its construction, before it is shown.
TEST_F(LiveDlgTest, TitleNamesTheRowAndTheLiveSet)
{
    XS_DLST named;
    named.name = "Ballads";
    EXPECT_EQ(LiveDlg::Title(2, named), "Live Set 3 - Ballads");
    EXPECT_EQ(LiveDlg::Title(0, XS_DLST()), "Live Set 1");
    LiveDlg dialog(2, &named, view.get(), view->windowId());
    EXPECT_EQ(dialog.windowTitle(), "Live Set 3 - Ballads");
}

// The dialog is built but never run modally here, so the test drives its lists directly and edits
// `data` in place, with no copy in between.
TEST_F(LiveDlgTest, PageSelectionShowsItsSlotsAndSlotEditsRecountThePage)
{
    XS_DLST data = usedData();
    LiveDlg dialog(0, &data, view.get(), view->windowId());
    PageListView* pages = dialog.pageList();
    SlotListView* slots = dialog.slotList();
    // Page 1 is chosen at the start; its slots show once the notice settles.
    ASSERT_TRUE(settle([&] { return slots->page() == &data.pages[0]; }));

    // Row 4 is page 5. The slot list follows through a notice that arrives later, hence the wait
    // before its rows are read.
    pages->setCurSel(4, {});
    EXPECT_TRUE(settle([&] { return slots->page() == &data.pages[4]; }));
    EXPECT_EQ(slots->itemText(4, 0), "5");
    EXPECT_EQ(pages->itemText(4, 2), "5");

    // Current row 1 plus the extra row 0 selects two of the five used slots, so the page's count
    // drops to 3. The count is read without settling: the deletion must update the page list
    // before it returns.
    slots->setCurSel(1, {0});
    slots->deleteSelected();
    EXPECT_EQ(pages->itemText(4, 2), "3");

    // Start From... on page 5 reloads the slot list's rows.
    nextChoice = Patch(0x40, 0x00, 0);
    // Slots get consecutive performances from the chosen one: 0x400000 for slot 1, so slot 16 gets
    // 0x400000 + 15 = 0x40000F.
    pages->startFrom();
    EXPECT_EQ(data.pages[4].slots[15].perf, 0x40000F);
    EXPECT_EQ(slots->itemText(15, 0), "16");
}

// The live-set list opens the dialog on a copy; a driver polled by the
// dialog's own loop clicks, deletes, presses Return and finally Escape.
TEST_F(LiveDlgTest, RealWindowEditsACopyAndEscapeKeepsTheLiveSet)
{
    LiveListView list(*view, view.get());
    XS_Bank<XS_Live>* user = doc->lives.findBank(1);
    list.setBank(user);
    XS_Live& live = *user->items[2];
    live.initLiveSet(2, 8);
    live.setName("Ballads");
    // Only the pages are taken over, so the name and the other live-set data set just above stay.
    live.data.pages = usedData().pages;
    // Stored bytes are compared instead of fields, so a change anywhere in what is saved would
    // show after the Escape.
    const Buffer before = dlstBytes(live.data, doc->model);
    const size_t shots = snapshots();

    // These locals are shared by reference with the poll below, which runs while editLiveSet() is
    // still inside the dialog's loop. They are checked once that call has returned.
    int step = 0;
    std::string failure;
    float pageWidth = 0, slotWidth = 0, gap = 0;
    bool stillOpen = false;
    ui::Point expectedAt;
    const auto started = std::chrono::steady_clock::now();
    auto previous = LiveDlg::SetOpened([&](LiveDlg& dlg) {
        // The poll is called again as long as it returns false and stops on true. It keeps its own
        // pointer to the dialog because the parameter `dlg` ends with the opened callback, before
        // the first later poll.
        apptest::pollOnGuiThread([&, d = &dlg]() -> bool {
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
                failure = "timed out at step " + std::to_string(step);
                // Without this the modal loop would go on and editLiveSet() would never return, so
                // a stuck step would hang the test instead of failing it.
                d->endModal(ui::ResultOK);
                return true;
            }
            GtkWidget* top = pt::toplevelOf(*d);
            PageListView* pages = d->pageList();
            SlotListView* slots = d->slotList();
            switch (step) {
            case 0: {
                // Clicks need a mapped window, and page 1's slots must have arrived first, or the
                // later change to page 5 could not be told from the initial notice.
                if (!top || !gtk_widget_get_mapped(top) || slots->page() != pages->pageAt(0))
                    return false;
                // The layout is measured while the dialog is open, since its panels cannot be
                // asked after it has closed.
                pageWidth = d->pageHost()->rect().width;
                slotWidth = d->slotHost()->rect().width;
                gap = d->slotHost()->rect().x - (d->pageHost()->rect().x + pageWidth);
                // A click on page 5.
                GtkTreeView* tree = ListTreeViewOf(*pages);
                GdkRectangle cell{};
                GtkTreePath* path = gtk_tree_path_new_from_indices(4, -1);
                // GTK gives this area in the coordinates of the tree's bin window, so the press
                // and release below go to that window and not to the top level.
                gtk_tree_view_get_background_area(tree, path, gtk_tree_view_get_column(tree, 1), &cell);
                gtk_tree_path_free(path);
                const double x = cell.x + 5, y = cell.y + cell.height / 2.0;
                pt::sendPress(gtk_tree_view_get_bin_window(tree), 1, x, y, GDK_CURRENT_TIME);
                pt::sendRelease(gtk_tree_view_get_bin_window(tree), 1, x, y, GDK_CURRENT_TIME);
                step = 1;
                return false;
            }
            case 1:
                // The click has taken effect once page 5's slots are shown; deleting earlier would
                // hit the slots of page 1.
                if (slots->page() != pages->pageAt(4))
                    return false;
                pt::screenshot(top, "LiveDlg");
                // Delete (answered Yes) on two slots of page 5.
                slots->setCurSel(1, {0});
                // Keys are sent to the top-level window, which passes them to the focused widget,
                // so the slot list must hold the focus first.
                gtk_widget_grab_focus(GTK_WIDGET(ListTreeViewOf(*slots)));
                pt::sendKey(top, GDK_KEY_Delete);
                step = 2;
                return false;
            case 2:
                // Five used slots less the two deleted leave 3, which shows that the key was
                // handled and the question answered.
                if (pages->itemText(4, 2) != "3")
                    return false;
                // Return in the slot list asks for a performance, in the
                // page list it does nothing; neither ends the dialog.
                nextChoice = Patch();
                {
                    // Where the chooser should open: the current slot's
                    // Performance cell on the screen.
                    const GdkRectangle cell = pt::listCellOnToplevel(*slots, top, slots->curSel(), 1);
                    // The cell is relative to the top-level window; adding that window's origin on
                    // the screen gives the position the chooser should be asked for.
                    int ox = 0, oy = 0;
                    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
                    expectedAt = ui::Point{float(ox + cell.x), float(oy + cell.y)};
                }
                pt::sendKey(top, GDK_KEY_Return);
                gtk_widget_grab_focus(GTK_WIDGET(ListTreeViewOf(*pages)));
                pt::sendKey(top, GDK_KEY_Return);
                step = 3;
                return false;
            case 3:
                // A further poll after both Return keys shows that the dialog's loop went on
                // running.
                stillOpen = true;
                pt::sendKey(top, GDK_KEY_Escape);
                step = 4;
                // Polling stops here because the Escape ends the dialog and `d` must not be used
                // after that.
                return true;
            }
            return true;
        });
    });
    list.setCurSel(2, {});
    // Blocks until the dialog closes; the steps above all run inside this call.
    list.editLiveSet();
    // The hook refers to locals of this test, so it has to be put back before they go out of
    // scope.
    LiveDlg::SetOpened(previous);

    EXPECT_EQ(failure, "");
    EXPECT_EQ(step, 4);
    EXPECT_TRUE(stillOpen);
    // The two panels share the width 12 to 16: a page panel 300 wide goes with a slot panel 400
    // wide, give or take 2 for rounding.
    EXPECT_NEAR(slotWidth, pageWidth * 16 / 12, 2.0f) << pageWidth << " " << slotWidth;
    EXPECT_GT(gap, 0.0f);
    // One question covers both deleted slots, and neither Return nor Escape showed a box.
    EXPECT_EQ(boxes, (std::vector<listtest::Shown>{{"Are you sure you want to delete the selected Slots?", "Delete"}}));
    // One call means that Return in the page list did not open the chooser. A failure stops the
    // test here, before element 0 is read.
    ASSERT_EQ(chooserCalls.size(), 1u);
    EXPECT_NEAR(chooserCalls[0].at.x, expectedAt.x, 3.0f);
    EXPECT_NEAR(chooserCalls[0].at.y, expectedAt.y, 3.0f);
    // Cancelled: the live set as it was, no snapshot, not modified.
    EXPECT_EQ(dlstBytes(live.data, doc->model), before);
    EXPECT_EQ(snapshots(), shots);
    EXPECT_FALSE(view->isDocumentModified());
}

namespace {

// The mapped pop-up menu holding an item with that label, or null.
GtkWidget* mappedMenuWith(const std::string& label)
{
    // A GTK pop-up menu sits in a top-level window of its own, so the search goes through all top
    // levels and not through the dialog's children.
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t && !found; t = t->next) {
        GtkWidget* child = GTK_IS_BIN(t->data) ? gtk_bin_get_child(GTK_BIN(t->data)) : nullptr;
        // A closed menu can still exist unmapped, so being mapped is what counts as shown.
        if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child))
            continue;
        GList* items = gtk_container_get_children(GTK_CONTAINER(child));
        // The label is tested for null before the comparison, because a std::string must not be
        // compared with a null pointer. The result is the menu, not the item.
        for (GList* i = items; i && !found; i = i->next)
            if (GTK_IS_MENU_ITEM(i->data) && gtk_menu_item_get_label(GTK_MENU_ITEM(i->data))
                && label == gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)))
                found = child;
        g_list_free(items);
    }
    // Both lists own just their links, so freeing them leaves the widgets alone and `found` stays
    // usable.
    g_list_free(tops);
    return found;
}

// The program's own pop-up menus while the object lives.
struct NativeMenus
{
    // Setting an empty backend hands back the one in place, which is kept for the destructor. This
    // happens in the initializer, before the program's backend is installed.
    NativeMenus() : previous(ui::SetMenuBackend({})) { ui::InstallMenuBackend(); }
    ~NativeMenus() { ui::SetMenuBackend(std::move(previous)); }
    ui::MenuBackend previous;
};

} // namespace

// A right-click on the slot list with the real pointer shows its menu; the
// Escape that closes the menu leaves the dialog open with its edits, and
// OK keeps them.
TEST_F(LiveDlgTest, RightClickOnTheSlotsShowsTheirMenuAndEscapeClosesOnlyIt)
{
    // Sleeping for zero seconds does nothing, so the call only tells whether xdotool can be run.
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    const NativeMenus menus;
    LiveListView list(*view, view.get());
    XS_Bank<XS_Live>* user = doc->lives.findBank(1);
    list.setBank(user);
    XS_Live& live = *user->items[1];
    live.initLiveSet(1, 8);
    live.data.pages = usedData().pages;

    int step = 0;
    std::string failure;
    bool menuShown = false, openAfterEscape = false, ended = false;
    const auto started = std::chrono::steady_clock::now();
    auto stepStarted = started;
    auto previous = LiveDlg::SetOpened([&](LiveDlg& dlg) {
        apptest::pollOnGuiThread([&, d = &dlg]() -> bool {
            // Must come before any use of `d`: if the dialog closed early, the poll would
            // otherwise go on with a pointer to a destroyed dialog.
            if (ended)
                return true; // the dialog has gone
            const auto now = std::chrono::steady_clock::now();
            if (now - started > std::chrono::seconds(30)) {
                failure = "timed out at step " + std::to_string(step);
                d->endModal(ui::ResultCancel);
                return true;
            }
            GtkWidget* top = pt::toplevelOf(*d);
            PageListView* pages = d->pageList();
            SlotListView* slots = d->slotList();
            switch (step) {
            case 0:
                if (!top || !gtk_widget_get_mapped(top) || slots->page() != pages->pageAt(0))
                    return false;
                // An edit first: slot 1 of page 1 deleted (answered Yes).
                slots->setCurSel(0, {});
                gtk_widget_grab_focus(GTK_WIDGET(ListTreeViewOf(*slots)));
                pt::sendKey(top, GDK_KEY_Delete);
                step = 1;
                return false;
            case 1: {
                // Page 1 had a single used slot. With none left its count cell is empty, not "0".
                if (!pages->itemText(0, 2).empty())
                    return false;
                const GdkRectangle cell = pt::listCellOnToplevel(*slots, top, 2, 1);
                int ox = 0, oy = 0;
                gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
                // The pause lets the pointer's arrival be handled before button 3 is clicked. The
                // command runs in the background so that the poll can return and the dialog's loop
                // can take the events.
                pt::xdotoolAsync({"mousemove", std::to_string(ox + cell.x + 20), std::to_string(oy + cell.y + cell.height / 2),
                              "sleep", "0.2", "click", "3"});
                step = 2;
                stepStarted = now;
                return false;
            }
            case 2:
                if (!mappedMenuWith("Select Performance")) {
                    // No menu: the Escape a user then presses.
                    if (now - stepStarted > std::chrono::seconds(5)) {
                        failure = "no menu shown";
                        pt::xdotoolAsync({"key", "Escape"});
                        // The steps go on after a missing menu, so the dialog is still closed by
                        // step 3 and the failure is reported at the end.
                        step = 3;
                        stepStarted = now;
                    }
                    return false;
                }
                menuShown = true;
                pt::xdotoolAsync({"key", "Escape"});
                step = 3;
                stepStarted = now;
                return false;
            case 3:
                // The menu being gone is not enough: an Escape that also reached the dialog needs
                // time to close it, so 800 ms must pass before the window is checked.
                if (mappedMenuWith("Select Performance") || now - stepStarted < std::chrono::milliseconds(800))
                    return false;
                openAfterEscape = gtk_widget_get_mapped(top);
                // OK writes the edited copy back, which lets the checks below find the deleted
                // slot in the live set.
                d->endModal(ui::ResultOK);
                step = 4;
                return true;
            }
            return true;
        });
    });
    // Return in the list opens the editor, whose loop then runs inside that
    // key's event, as it does for the user.
    ASSERT_TRUE(pt::showAt(*view, ui::Rect{40, 40, 900, 600}));
    list.setCurSel(1, {});
    gtk_widget_grab_focus(GTK_WIDGET(ListTreeViewOf(list)));
    // The key's handler runs the whole dialog, so this returns after the dialog has closed.
    pt::sendKey(pt::toplevelOf(*view), GDK_KEY_Return);
    ended = true;
    // Gives a poll that is still waiting the chance to see `ended` and stop while the locals it
    // refers to still exist.
    pt::pump(std::chrono::milliseconds(150));
    LiveDlg::SetOpened(previous);

    EXPECT_EQ(failure, "");
    EXPECT_EQ(step, 4) << "the dialog ended before the test closed it";
    EXPECT_TRUE(menuShown);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_FALSE(live.data.pages[0].slots[0].used) << "the edit made before the menu is kept";
    EXPECT_TRUE(view->isDocumentModified());
}

namespace {

// Whether the item of that label in the menu is enabled; nullopt without one.
std::optional<bool> itemEnabled(GtkWidget* menu, const std::string& label)
{
    std::optional<bool> enabled;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    // The loop does not stop at a match, so with two items of the same label the last one decides.
    // The flag read is the item's own, whatever the state of its parents.
    for (GList* i = items; i; i = i->next)
        if (GTK_IS_MENU_ITEM(i->data) && gtk_menu_item_get_label(GTK_MENU_ITEM(i->data))
            && label == gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)))
            enabled = gtk_widget_get_sensitive(GTK_WIDGET(i->data));
    g_list_free(items);
    return enabled;
}

} // namespace

// The slot menu opened with the real pointer on an empty slot offers no
// Copy or Delete (there is nothing to copy or delete), while a performance
// can still be chosen; on a used slot it offers both.
TEST_F(LiveDlgTest, SlotMenuOffersCopyAndDeleteOnlyForUsedSlots)
{
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    const NativeMenus menus;
    LiveListView list(*view, view.get());
    XS_Bank<XS_Live>* user = doc->lives.findBank(1);
    list.setBank(user);
    XS_Live& live = *user->items[1];
    live.initLiveSet(1, 8);
    // Page 2: slots 1 and 2 used, the rest empty.
    live.data.pages = usedData().pages;

    struct Case
    {
        int row;
        bool used;
    };
    // Empty and used slots alternate, so a menu that kept its state from the previous opening
    // would fail. Row 2 is the first empty slot after the two used ones.
    const Case cases[] = {{5, false}, {1, true}, {2, false}, {0, true}};
    struct Seen
    {
        std::optional<bool> choose, copy, remove;
    };
    std::vector<Seen> seen;
    size_t next = 0;
    int step = 0;
    std::string failure;
    const auto started = std::chrono::steady_clock::now();
    auto stepStarted = started;
    auto previous = LiveDlg::SetOpened([&](LiveDlg& dlg) {
        apptest::pollOnGuiThread([&, d = &dlg]() -> bool {
            const auto now = std::chrono::steady_clock::now();
            if (now - started > std::chrono::seconds(60)) {
                failure = "timed out at case " + std::to_string(next) + " step " + std::to_string(step);
                d->endModal(ui::ResultCancel);
                return true;
            }
            GtkWidget* top = pt::toplevelOf(*d);
            PageListView* pages = d->pageList();
            SlotListView* slots = d->slotList();
            if (!top || !gtk_widget_get_mapped(top))
                return false;
            switch (step) {
            case 0: {
                // The dialog starts on page 1. After choosing page 2 the poll returns, so that the
                // notice can bring its slots before a cell is looked up.
                if (pages->curSel() != 1) {
                    pages->setCurSel(1, {});
                    return false;
                }
                if (slots->page() != pages->pageAt(1))
                    return false;
                // Tested before cases[next] is read: after the fourth case `next` is 4, one past
                // the end.
                if (next == std::size(cases)) {
                    d->endModal(ui::ResultCancel);
                    return true;
                }
                // A right-click on the slot's Slot Name cell.
                const GdkRectangle cell = pt::listCellOnToplevel(*slots, top, cases[next].row, 2);
                int ox = 0, oy = 0;
                gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
                pt::xdotoolAsync({"mousemove", std::to_string(ox + cell.x + 10),
                                  std::to_string(oy + cell.y + cell.height / 2), "sleep", "0.2", "click", "3"});
                step = 1;
                stepStarted = now;
                return false;
            }
            case 1: {
                GtkWidget* menu = mappedMenuWith("Select Performance");
                if (!menu) {
                    if (now - stepStarted > std::chrono::seconds(5)) {
                        failure = "no menu for row " + std::to_string(cases[next].row);
                        d->endModal(ui::ResultCancel);
                        return true;
                    }
                    return false;
                }
                // The states are read while the menu is still open; the Escape follows.
                seen.push_back({itemEnabled(menu, "Select Performance"), itemEnabled(menu, "Copy"),
                                itemEnabled(menu, "Delete")});
                pt::xdotoolAsync({"key", "Escape"});
                step = 2;
                return false;
            }
            case 2:
                // The next right-click has to wait until this menu is gone, or it could land on
                // the open menu and the old one would be read again.
                if (mappedMenuWith("Select Performance"))
                    return false;
                ++next;
                step = 0;
                return false;
            }
            return true;
        });
    });
    list.setCurSel(1, {});
    list.editLiveSet();
    LiveDlg::SetOpened(previous);

    EXPECT_EQ(failure, "");
    // Stops here on a short run, so the messages below pair each menu with its own case.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("slot " + std::to_string(cases[i].row + 1));
        // Comparing with a filled optional also fails when the item is missing, so a disabled Copy
        // must be present and greyed, not left out.
        EXPECT_EQ(seen[i].choose, std::optional<bool>(true));
        EXPECT_EQ(seen[i].copy, std::optional<bool>(cases[i].used));
        EXPECT_EQ(seen[i].remove, std::optional<bool>(cases[i].used));
    }
}
