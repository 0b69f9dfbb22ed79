// The list dialogs in real windows under Xvfb: the duplicate finder groups
// under a real progress dialog and its buttons are clicked through the X
// server. The rows of GTK lists are checked through the list's state and
// GTK's model, not their pixels.
#include "core/CoreApp.h"
#include "platform/NListViewGtk.h"
#include "tests/platform/RealAppTest.h"
#include "tests/support/EventLimit.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/DuplicateRowDlg.h"
#include "ui/Label.h"
#include "ui/ListSearchDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A source list of texts by row and column.
class SourceList : public NListView
{
public:
    explicit SourceList(ui::Window& w) : NListView(w) {}

    int rows() const override { return static_cast<int>(cells.size()); }
    int columns() const override { return 2; }
    std::string headerText(int c) const override { return c == 0 ? "Name" : "Kind"; }
    std::string itemText(int row, int c) const override
    {
        return cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
    }
    int modelColumnWidth(int c) const override { return c == 0 ? 200 : 120; }

    std::vector<std::vector<std::string>> cells;
};

using ListDialogsWindowTest = pt::RealAppTest;

// Shows the owner of a source list as the program has it: a mapped window.
void showHost(ui::Window& host)
{
    host.setWindowRect({0, 0, 300, 200});
    host.showWindow(true);
    pt::pumpTasksUntil([&] { return gtk_widget_get_mapped(gtk_widget_get_toplevel(ContentViewOf(host))); }, 3s);
}

TEST_F(ListDialogsWindowTest, DuplicateFinderGroupsInTheBackgroundAndTicksByButtons)
{
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    // The owner of the source list, a shown window as in the program.
    ui::Window host;
    showHost(host);
    auto source = std::make_unique<SourceList>(host);
    source->cells = {{"Grand Piano", "Keys"}, {"Fat Bass", "Bass"}, {"grand piano", "Keys"},
                     {"Lead", "Synth"},       {"GRAND PIANO", "Layer"}, {"fat bass", "Bass"}};
    const qv::vector<int> columns{0};
    {
        DuplicateRowDlg dlg(source.get(), columns);
        int ended = 0;
        dlg.beginModal([&](int r) { ended = r; });
        // The progress dialog's parent is the active window, else the first
        // main window; without a window manager nothing is active, so the
        // host would be raised over the dialog when the progress closes.
        host.setWindowRect({1200, 960, 60, 40});
        DuplicateRowListView* list = dlg.list();
        ASSERT_TRUE(pt::pumpTasksUntil([&] { return dlg.statusLabel()->text() == "5 Duplicates"; }))
            << dlg.statusLabel()->text();
        EXPECT_EQ(list->rows(), 5);
        EXPECT_EQ(list->items.selectedItems().size(), 3u);
        GtkTreeView* tree = ListTreeViewOf(*list);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(tree), nullptr), 5);
        EXPECT_EQ(gtk_tree_view_get_n_columns(tree), 2u);
        pt::pumpTasksUntil([] { return false; }, 300ms);
        pt::screenshot(ContentViewOf(dlg), "duplicates");

        // The rows of even groups carry a faint dark band: compare two rows of
        // even position (no stripe), one of an odd and one of an even group,
        // right of their texts.
        GtkWidget* toplevel = gtk_widget_get_toplevel(ContentViewOf(dlg));
        auto background = [&](int row) {
            GdkRectangle cell;
            GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
            gtk_tree_view_get_cell_area(tree, path, gtk_tree_view_get_column(tree, 1), &cell);
            gtk_tree_path_free(path);
            int bx = 0, by = 0, tx = 0, ty = 0;
            gdk_window_get_origin(gtk_tree_view_get_bin_window(tree), &bx, &by);
            gdk_window_get_origin(gtk_widget_get_window(toplevel), &tx, &ty);
            return pt::pixelAt(toplevel, bx - tx + cell.x + cell.width - 40, by - ty + cell.y + cell.height / 2);
        };
        int plain = -1, banded = -1;
        for (int row = 0; row < list->rows(); row += 2)
            (list->items[static_cast<std::size_t>(row)].group % 2 ? plain : banded) = row;
        ASSERT_GE(plain, 0);
        ASSERT_GE(banded, 0);
        const unsigned a = background(plain), b = background(banded);
        for (int shift : {16, 8, 0}) {
            const int difference = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
            EXPECT_GE(difference, 8) << std::hex << a << " " << b;
            EXPECT_LE(difference, 16) << std::hex << a << " " << b;
        }
        ASSERT_TRUE(click(*dlg.selectNoneButton()));
        EXPECT_TRUE(pt::pumpTasksUntil([&] { return list->items.selectedItems().empty(); }, testsupport::kEventLimit));
        ASSERT_TRUE(click(*dlg.selectAllButton()));
        EXPECT_TRUE(
            pt::pumpTasksUntil([&] { return list->items.selectedItems().size() == 3u; }, testsupport::kEventLimit));

        dlg.endDialog(ui::ResultCancel);
        pt::pumpTasksUntil([&] { return dlg.isDismissed(); }, testsupport::kEventLimit);
        EXPECT_EQ(ended, ui::ResultCancel);
        EXPECT_TRUE(dlg.rowsToDelete.empty());
    }
    source.reset();
    CoreApp::runPendingTasks();
}

TEST_F(ListDialogsWindowTest, ListSearchFiltersTypedTextAndEndsOnADoubleClick)
{
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    ui::Window host;
    showHost(host);
    auto source = std::make_unique<SourceList>(host);
    for (int i = 0; i < 30; ++i)
        source->cells.push_back({(i % 3 ? "Voice " : "Abc voice ") + std::to_string(i), i % 2 ? "Odd" : "Even"});
    int ended = 0;
    {
        ListSearchDlg dlg(host.windowId(), "Find Voice", source.get(), nullptr, -1);
        dlg.beginModal([&](int result) { ended = result; });
        host.setWindowRect({1200, 960, 60, 40});
        ListSearchDlg::ListCtrl* list = dlg.list();
        GtkTreeView* tree = ListTreeViewOf(*list);
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(pt::pumpTasksUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(tree)); }, 5s));
        EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(tree), nullptr), 30);

        // Typed into the field through the X server: one reload after the pause.
        pt::setKeyboardFocus(gtk_widget_get_toplevel(ContentViewOf(dlg)));
        dlg.edit()->setFocused();
        pt::pumpTasksUntil([&] { return dlg.edit()->isFocused(); }, 3s);
        ASSERT_TRUE(pt::xdotool({"type", "--delay", "20", "aBc"}));
        ASSERT_TRUE(pt::pumpTasksUntil([&] { return list->rows() == 10; }, 5s)) << list->rows();
        EXPECT_EQ(dlg.edit()->text(), "aBc");
        EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(tree), nullptr), 10);
        // Down from the field selects the first row.
        ASSERT_TRUE(pt::xdotool({"key", "Down"}));
        EXPECT_TRUE(pt::pumpTasksUntil([&] { return list->curSel() == 0; }, 3s));
        EXPECT_TRUE(dlg.edit()->isFocused());
        pt::screenshot(ContentViewOf(dlg), "list-search");

        // A double click on the third row ends the dialog with its source row.
        GdkRectangle cell;
        GtkTreePath* path = gtk_tree_path_new_from_indices(2, -1);
        gtk_tree_view_get_cell_area(tree, path, gtk_tree_view_get_column(tree, 0), &cell);
        gtk_tree_path_free(path);
        int bx = 0, by = 0;
        gdk_window_get_origin(gtk_tree_view_get_bin_window(tree), &bx, &by);
        ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(bx + cell.x + 20), std::to_string(by + cell.y + cell.height / 2),
                                 "sleep", "0.1", "click", "--repeat", "2", "--delay", "80", "1"}));
        ASSERT_TRUE(pt::pumpTasksUntil([&] { return ended != 0; }, testsupport::kEventLimit));
        EXPECT_EQ(ended, ui::ResultOK);
        EXPECT_EQ(dlg.selectedIndex(), 6);
    }
    // The text is remembered under the title.
    EXPECT_EQ(app->readProfileString("ListSearch_Find Voice", "filter", ""), "aBc");
    source.reset();
    CoreApp::runPendingTasks();
}

} // namespace
