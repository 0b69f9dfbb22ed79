// The ready-made list control in a real GTK window under Xvfb: stripes,
// selection, header clicks through the X server and double clicks.
#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "platform/CairoPainter.h"
#include "platform/NListViewGtk.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/EventLimit.h"
#include "ui/NListCtrl.h"

#include <gtest/gtest.h>

namespace {
const int kRows = 50;

TEST(NativeListCtrl, PaintsSortsByHeaderClicksAndReportsDoubleClicks)
{
    if (!pt::setUp())
        GTEST_SKIP() << "no X display";
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    ui::InstallPainterBackends();
    pt::RecordingWindow w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 420, 320}));
    // Filled and selected before GTK has laid the table out.
    auto list = std::make_unique<NListCtrl>(w);
    list->setRect({10, 10, 390, 290});
    list->addColumn("Name", 120, false);
    list->addColumn("Number", 100, false);
    list->addColumn("Note", 100, false);
    for (int i = 0; i < kRows; ++i) {
        const int row = list->appendItem(qv::sprintf("Item %d", i));
        list->setItemText(row, 1, std::to_string(i));
        list->setItemValue(row, 1, i);
        list->setItemText(row, 2, i % 3 ? "odd" : "even");
    }
    list->updateContents(true, true);
    // The cells' typed values reach any holder of the list.
    const NListView& view = *list;
    EXPECT_EQ(std::get<int>(view.itemValue(5, 1)), 5);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(view.itemValue(5, 0)));
    list->setCurSel(2, {});
    GtkTreeView* tree = ListTreeViewOf(*list);
    gtk_widget_grab_focus(GTK_WIDGET(tree));
    std::vector<std::pair<int, int>> doubles;
    list->dblClicked.connect([&](int row, int column) { doubles.emplace_back(row, column); });
    ASSERT_TRUE(pt::pumpUntil([&] { return gdk_window_get_height(gtk_tree_view_get_bin_window(tree)) > 100; },
                              std::chrono::seconds(3)));
    pt::pump(std::chrono::milliseconds(150));
    pt::screenshot(pt::toplevelOf(w), "list-ctrl");

    // The rows are the model's height and a visible selected row scrolls
    // nothing; GTK's cursor follows the selection.
    const int h = list->modelRowHeight();
    for (int row : {0, 1, 4}) {
        GdkRectangle area;
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_get_background_area(tree, path, nullptr, &area);
        gtk_tree_path_free(path);
        EXPECT_EQ(area.y, row * h);
        EXPECT_EQ(area.height, h);
    }
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(tree, &cursor, nullptr);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(gtk_tree_path_get_indices(cursor)[0], 2);
    gtk_tree_path_free(cursor);
    EXPECT_EQ(list->selectedRows(), (qv::vector<int>{2}));
    pt::expectListPainting(*list, pt::toplevelOf(w), 4, 5, 2, true);

    // Two clicks on the second header: descending, indicator shown.
    GtkWidget* button = gtk_tree_view_column_get_button(gtk_tree_view_get_column(tree, 1));
    ASSERT_NE(button, nullptr);
    GdkWindow* win = gtk_widget_get_window(button);
    int ox = 0, oy = 0;
    gdk_window_get_origin(win, &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(button, &a);
    const std::string hx = std::to_string(ox + a.x + a.width / 2), hy = std::to_string(oy + a.y + a.height / 2);
    GtkTreeViewColumn* number = gtk_tree_view_get_column(tree, 1);
    for (GtkSortType order : {GTK_SORT_ASCENDING, GTK_SORT_DESCENDING}) {
        ASSERT_TRUE(pt::xdotool({"mousemove", hx, hy, "sleep", "0.1", "click", "1"}));
        EXPECT_TRUE(pt::pumpUntil(
            [&] {
                return gtk_tree_view_column_get_sort_indicator(number)
                       && gtk_tree_view_column_get_sort_order(number) == order;
            },
            testsupport::kEventLimit));
        // Past the double-click time before the next click.
        pt::pump(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(list->itemText(0, 1), std::to_string(kRows - 1));
    // The header click gave the list the focus.
    pt::expectListPainting(*list, pt::toplevelOf(w), 4, 5, list->curSel(), true);

    // A double click on the fourth row.
    GdkWindow* bin = gtk_tree_view_get_bin_window(tree);
    gdk_window_get_origin(bin, &ox, &oy);
    const std::string rx = std::to_string(ox + 30),
                      ry = std::to_string(oy + static_cast<int>(3.5 * list->modelRowHeight()));
    ASSERT_TRUE(pt::xdotool({"mousemove", rx, ry, "sleep", "0.1", "click", "--repeat", "2", "--delay", "80", "1"}));
    pt::pumpUntil([&] { return !doubles.empty(); }, testsupport::kEventLimit);
    ASSERT_FALSE(doubles.empty());
    EXPECT_EQ(doubles.front().first, 3);
    pt::screenshot(pt::toplevelOf(w), "list-ctrl-sorted");
    list.reset();
    CoreApp::runPendingTasks();
}

} // namespace
