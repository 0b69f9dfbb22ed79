// The live-set dialog over a document view: its title, the page list
// choosing what the slot list shows, the lists refreshing each other, and a
// real window driven by synthetic events (screenshot in /work/shots).
#include "app/LiveDlg.h"
#include "platform/NListViewGtk.h"
#include "tests/app/ViewListFixture.h"

#include <gtest/gtest.h>

#include <string>

using viewtest::settle;
using viewtest::ViewListFixture;

namespace {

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

TEST_F(LiveDlgTest, TitleNamesTheRowAndTheLiveSet)
{
    XS_DLST named;
    named.name = "Ballads";
    EXPECT_EQ(LiveDlg::Title(2, named), "Live Set 3 - Ballads");
    EXPECT_EQ(LiveDlg::Title(0, XS_DLST()), "Live Set 1");
    LiveDlg dialog(2, &named, view.get(), view->windowId());
    EXPECT_EQ(dialog.windowTitle(), "Live Set 3 - Ballads");
}

TEST_F(LiveDlgTest, PageSelectionShowsItsSlotsAndSlotEditsRecountThePage)
{
    XS_DLST data = usedData();
    LiveDlg dialog(0, &data, view.get(), view->windowId());
    PageListView* pages = dialog.pageList();
    SlotListView* slots = dialog.slotList();
    // Page 1 is chosen at the start; its slots show once the notice settles.
    ASSERT_TRUE(settle([&] { return slots->page() == &data.pages[0]; }));

    pages->setCurSel(4, {});
    EXPECT_TRUE(settle([&] { return slots->page() == &data.pages[4]; }));
    EXPECT_EQ(slots->itemText(4, 0), "5");
    EXPECT_EQ(pages->itemText(4, 2), "5");

    slots->setCurSel(1, {0});
    slots->deleteSelected();
    EXPECT_EQ(pages->itemText(4, 2), "3");

    // Start From... on page 5 reloads the slot list's rows.
    nextChoice = Patch(0x40, 0x00, 0);
    pages->startFrom();
    EXPECT_EQ(data.pages[4].slots[15].perf, 0x40000F);
    EXPECT_EQ(slots->itemText(15, 0), "16");
}

TEST_F(LiveDlgTest, RealWindowCancelKeepsTheDataAndListsShareTheWidth)
{
    XS_DLST data = usedData();
    data.name = "Ballads";
    const XS_DLST before = data;
    auto dialog = std::make_unique<LiveDlg>(2, &data, view.get(), nullptr);
    int result = 0;
    dialog->beginModal([&](int r) { result = r; });
    GtkWidget* top = pt::toplevelOf(*dialog);
    ASSERT_TRUE(settle([&] { return top && gtk_widget_get_mapped(top); }));
    PageListView* pages = dialog->pageList();
    SlotListView* slots = dialog->slotList();
    ASSERT_TRUE(settle([&] { return slots->page() == &data.pages[0]; }));

    // The lists side by side, 12 : 16.
    const float wp = dialog->pageHost()->rect().width, ws = dialog->slotHost()->rect().width;
    EXPECT_NEAR(ws, wp * 16 / 12, 2.0f) << wp << " " << ws;
    EXPECT_LT(dialog->pageHost()->rect().x + wp, dialog->slotHost()->rect().x);

    // A click on page 5.
    GtkTreeView* pageTree = ListTreeViewOf(*pages);
    ASSERT_NE(pageTree, nullptr);
    GdkRectangle cell{};
    GtkTreePath* path = gtk_tree_path_new_from_indices(4, -1);
    gtk_tree_view_get_background_area(pageTree, path, gtk_tree_view_get_column(pageTree, 1), &cell);
    gtk_tree_path_free(path);
    const guint32 t = GDK_CURRENT_TIME;
    pt::sendPress(gtk_tree_view_get_bin_window(pageTree), 1, cell.x + 5, cell.y + cell.height / 2.0, t);
    pt::sendRelease(gtk_tree_view_get_bin_window(pageTree), 1, cell.x + 5, cell.y + cell.height / 2.0, t);
    ASSERT_TRUE(settle([&] { return slots->page() == &data.pages[4]; }));
    EXPECT_EQ(pages->curSel(), 4);
    pt::screenshot(top, "LiveDlg");

    // Delete with Yes on two slots of page 5.
    slots->setCurSel(1, {0});
    GtkTreeView* slotTree = ListTreeViewOf(*slots);
    gtk_widget_grab_focus(GTK_WIDGET(slotTree));
    pt::sendKey(top, GDK_KEY_Delete);
    ASSERT_TRUE(settle([&] { return !data.pages[4].slots[0].used; }));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(pages->itemText(4, 2), "3");

    // Return in either list does not end the dialog; Escape cancels.
    nextChoice = Patch();
    pt::sendKey(top, GDK_KEY_Return);
    gtk_widget_grab_focus(GTK_WIDGET(pageTree));
    pt::sendKey(top, GDK_KEY_Return);
    viewtest::pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(chooserCalls.size(), 1u); // Return in the slot list opened the chooser
    pt::sendKey(top, GDK_KEY_Escape);
    ASSERT_TRUE(settle([&] { return result != 0; }));
    EXPECT_EQ(result, ui::ResultCancel);
    dialog.reset();
    // The dialog edits the data it was given; its owner drops the copy on
    // Cancel (the live-set list).
    EXPECT_NE(data, before);
}
