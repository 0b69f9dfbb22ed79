// The native list view on GTK under Xvfb: selection, keys, columns, events,
// drawing and row drag and drop, over a fake model of 10 rows × 3 columns.
#include "core/CoreApp.h"
#include "platform/CairoPainter.h"
#include "platform/DragDrop.h"
#include "platform/Screens.h"
#include "platform/NListViewGtk.h"
#include "platform/NativeWindowGtk.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/NEdit.h"
#include "ui/InlineEdit.h"
#include "ui/NListView.h"
#include "ui/NTreeView.h"
#include "ui/Widget.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

// GTEST_SKIP returns from the function it stands in, so this has to be used in the test body
// itself and before the first window is made. Inside a helper it would end only the helper.
#define NEED_DISPLAY()                                                                                                 \
    if (!pt::setUp())                                                                                                  \
    GTEST_SKIP() << "no X display"

namespace {

// Three names start with b, and two of them with "ba". Typing "b" alone would match beta in row 1,
// while "ba" first matches bar in row 2, which lets the type-ahead test tell one letter from two.
const char* const kNames[] = {"alpha", "beta", "bar", "banana", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};

// A model whose public fields are switches for the tests: change a field, then call updateContents
// where the table has to be rebuilt. Callbacks are written to log as short strings, so a test can
// compare both the calls and their order.
class FakeList : public NListView
{
public:
    explicit FakeList(ui::Window& w, int rows = 10) : NListView(w), n(rows) {}
    int rows() const override { return n; }
    int columns() const override { return static_cast<int>(titles.size()); }
    std::string headerText(int c) const override { return titles[static_cast<std::size_t>(c)]; }
    std::string itemText(int row, int column) const override
    {
        // Names repeat after ten rows, so lists of 60 or 200 rows still have text. The trailing
        // text is added only to the other columns, which the editor test relies on.
        if (column == 0)
            return kNames[row % 10];
        return "r" + std::to_string(row) + "c" + std::to_string(column) + trailing;
    }
    // The default checkColumn of -1 equals no column, so no cell is checkable until a test sets
    // it.
    bool isColumnCheckable(int c) const override { return c == checkColumn; }
    int itemIconIndex(int) const override { return icon; }
    bool isItemChecked(int row, int) const override { return checked.count(row) != 0; }
    // The state is kept per row and the column is ignored, which is enough with at most one
    // checkable column.
    void setItemChecked(int row, int, bool v) override
    {
        if (v)
            checked.insert(row);
        else
            checked.erase(row);
    }
    void onDropMove(int row) override { log.push_back("move " + std::to_string(row)); }
    void onDropCopy(int row, NListView* source) override
    {
        // The suffix appears only when the source pointer is the list the test named in other, so
        // the log also proves which list the rows came from.
        log.push_back("copy " + std::to_string(row) + (source == other ? " from other" : ""));
    }
    // Only the number of files is kept, not their paths.
    void onDropFiles(qv::vector<std::string>&& files) override { log.push_back("files " + std::to_string(files.size())); }
    bool acceptsDrop(const ui::AnyWidget&) const override { return accepts; }
    void onContextMenu(const MouseEvent& e) override
    {
        log.push_back("menu " + std::to_string(e.x) + "," + std::to_string(e.y));
    }
    void onItemClicked(int row, int column) override
    {
        log.push_back("clicked " + std::to_string(row) + "," + std::to_string(column));
    }
    std::string rowMimeData(int row) const override { return "row " + std::to_string(row); }
    std::string itemTip(int row, int column) const override
    {
        // An empty string stands for a cell without a tip; row 1 is the one row that gives it.
        return row == 1 ? std::string() : "tip " + std::to_string(row) + "," + std::to_string(column);
    }
    void onHeaderMenu() override { log.push_back("header menu"); }
    // Kept out of log, where pointer moves would break the exact comparisons.
    void onMouseMove(const MouseEvent& e) override { moves.emplace_back(e.x, e.y); }

    int n;
    std::vector<std::string> titles{"Name", "Two", "Three"};
    int checkColumn = -1;
    int icon = -1;
    std::string trailing;
    std::set<int> checked;
    std::vector<std::string> log;
    std::vector<std::pair<int, int>> moves;
    bool accepts = true;
    NListView* other = nullptr;
};

// A shown window with a filled FakeList in it. The window is declared before the list so that the
// list is destroyed first, while its parent still exists.
struct ListWindow
{
    pt::RecordingWindow w;
    std::unique_ptr<FakeList> list;
    bool ok = false;
    explicit ListWindow(int rows = 10, ui::Rect at = {40, 40, 360, 300})
    {
        // A constructor cannot use ASSERT_TRUE, so the result is kept in ok and each test has to
        // check it before it relies on the window.
        ok = pt::showAt(w, at);
        list = std::make_unique<FakeList>(w, rows);
        list->setRect({10, 10, 330, 260});
        list->updateContents(true, true);
        // Gives GTK a moment to lay the table out; positions and widths read earlier might not be
        // final.
        pt::pump(std::chrono::milliseconds(60));
    }
    GtkTreeView* tree() const { return ListTreeViewOf(*list); }
    GtkWidget* top() const { return pt::toplevelOf(w); }
    // GTK's bin window holds the rows without the headers. With the list scrolled to its top, y 0
    // is therefore the top of row 0, which rowY depends on.
    GdkWindow* bin() const { return gtk_tree_view_get_bin_window(tree()); }
    // The middle of a row in bin window coordinates.
    double rowY(int row) const { return (row + 0.5) * list->modelRowHeight(); }
};

qv::vector<int> sel(const NListView& l) { return l.selectedRows(); }

} // namespace

TEST(NativeList, SelectionRules)
{
    NEED_DISPLAY();
    ListWindow lw;
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    // The current row joins the extra rows given with it, so 5 with {1, 2} selects three rows.
    l.setCurSel(5, {1, 2});
    EXPECT_EQ(sel(l), (qv::vector<int>{1, 2, 5}));
    EXPECT_EQ(l.curSel(), 5);
    // With true the rows are added to the selection; with false, as in the key test, they replace
    // it.
    l.selectRows({7, 8}, true);
    EXPECT_EQ(sel(l), (qv::vector<int>{1, 2, 5, 7, 8}));
    // Of ten rows, those outside {1, 2, 5, 7, 8} remain: 0, 3, 4, 6 and 9.
    l.invertSelection();
    EXPECT_EQ(sel(l), (qv::vector<int>{0, 3, 4, 6, 9}));
    l.setCurSel(-1, {});
    EXPECT_TRUE(sel(l).empty());
    EXPECT_EQ(l.curSel(), -1);

    // With no rows there is no last row, so End has to give -1 and not 0, or a negative count's
    // row.
    ListWindow empty(0);
    empty.list->setCurSel(-1, {});
    EXPECT_EQ(empty.list->curSel(), -1);
    EXPECT_EQ(empty.list->keyToRow(Key::End), -1);
}

TEST(NativeList, KeysOfTheList)
{
    NEED_DISPLAY();
    ListWindow lw;
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    // Keys are sent to the toplevel window, which hands them to the widget with the focus, so the
    // table must have it first.
    gtk_widget_grab_focus(GTK_WIDGET(lw.tree()));
    l.setCurSel(4, {2, 3});
    ASSERT_EQ(l.curSel(), 4);
    // Shift+End extends from the current row 4 to the last row 9. Rows 2 and 3 were selected
    // before and stay so.
    pt::sendKey(lw.top(), GDK_KEY_End, GDK_SHIFT_MASK);
    EXPECT_EQ(sel(l), (qv::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(l.curSel(), 9);

    l.setDragDropEnabled(true);
    struct Case
    {
        qv::vector<int> selected;
        guint key;
        const char* call;
    };
    // The number is the row to insert before, counted before anything moves. Rows 3 and 4 going
    // down pass row 5, so they go before 6. At the ends the move is still reported but stays in
    // range: 10 is the position after the last row, and 0 is the top.
    const Case cases[] = {{{3, 4}, GDK_KEY_Down, "move 6"}, {{8, 9}, GDK_KEY_Down, "move 10"}, {{0}, GDK_KEY_Up, "move 0"}};
    for (const Case& c : cases) {
        l.log.clear();
        l.selectRows(c.selected, false);
        pt::sendKey(lw.top(), c.key, GDK_SHIFT_MASK | GDK_MOD1_MASK);
        EXPECT_EQ(l.log, (std::vector<std::string>{c.call}));
    }
    // Switched off again so that the plain arrow keys below are tested without row moving.
    l.setDragDropEnabled(false);

    l.setCurSel(3, {});
    pt::pump(std::chrono::milliseconds(20));
    pt::sendKey(lw.top(), GDK_KEY_Down);
    EXPECT_EQ(sel(l), (qv::vector<int>{4})) << "Down is the native table's";
    pt::sendKey(lw.top(), GDK_KEY_Home);
    EXPECT_EQ(sel(l), (qv::vector<int>{0}));

    // The window's log is cleared so that it holds this key alone. The list selects all its rows,
    // and yet the key must still arrive at the window.
    lw.w.log.clear();
    pt::sendKey(lw.top(), GDK_KEY_a, GDK_CONTROL_MASK);
    EXPECT_EQ(l.selectedRowsCount(), 10);
    EXPECT_EQ(lw.w.log, (std::vector<std::string>{"key 0x41 1"})) << "Control+A stays unhandled";

    // The search starts only when typing pauses, so both letters form one prefix. Had "b" been
    // searched for by itself, the current row would have become 1.
    l.typeAhead = true;
    l.setCurSel(0, {});
    pt::sendKey(lw.top(), GDK_KEY_b);
    pt::sendKey(lw.top(), GDK_KEY_a);
    EXPECT_EQ(l.curSel(), 0) << "nothing before the pause";
    EXPECT_TRUE(pt::pumpUntil(
        [&] {
            // The tasks are run on each poll, before the current row is read.
            CoreApp::processTasks();
            return l.curSel() == 2;
        },
        std::chrono::seconds(2)))
        << "\"ba\" selects bar after 500 ms";
}

TEST(NativeList, Columns)
{
    NEED_DISPLAY();
    ui::InstallPainterBackends();
    ListWindow lw;
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    const float s = l.scaleUIX();
    EXPECT_EQ(l.columnCount(), 3);
    // The model's title is "Name"; the space is put in front when the GTK column is built.
    GtkTreeViewColumn* first = gtk_tree_view_get_column(lw.tree(), 0);
    EXPECT_STREQ(gtk_tree_view_column_get_title(first), " Name") << "titles start with one space";

    // Columns wider than the list never widen it.
    l.setColumnWidth(0, 500);
    GtkWidget* scroll = gtk_widget_get_parent(GTK_WIDGET(lw.tree()));
    EXPECT_TRUE(pt::pumpUntil([&] { return gtk_widget_get_allocated_width(scroll) == 330; }, std::chrono::seconds(2)))
        << gtk_widget_get_allocated_width(scroll);
    int minimum = 0, natural = 0;
    // A large minimum width would push the parent wider even though the allocation is still right
    // at this moment, so both are checked against the list's 330 pixels.
    gtk_widget_get_preferred_width(scroll, &minimum, &natural);
    EXPECT_LE(minimum, 330);
    l.setColumnWidth(0, 60);

    l.setColumnWidth(1, 77);
    EXPECT_EQ(l.columnWidth(1), 77);
    // A width of -1 asks for a column that fits its contents. The exact result depends on the
    // font, so the test checks a range of 60 pixels above the scaled lower bound.
    l.setColumnWidth(2, -1);
    const int fit = l.columnWidth(2);
    EXPECT_GT(fit, static_cast<int>(36 * s));
    EXPECT_LT(fit, static_cast<int>(36 * s) + 60);

    // The column with the empty title still exists in GTK and keeps its index, but is invisible.
    // The width of 120 set on it reads back as 0.
    l.titles = {"Name", "", "Three"};
    l.updateContents(true, false);
    l.setColumnWidth(1, 120);
    EXPECT_EQ(l.columnWidth(1), 0) << "an empty title hides its column";
    EXPECT_FALSE(gtk_tree_view_column_get_visible(gtk_tree_view_get_column(lw.tree(), 1)));

    // Without titles there are no columns at all, so setting a width on column 0 has to be
    // harmless and reading it gives 0.
    l.titles.clear();
    l.updateContents(true, false);
    EXPECT_EQ(l.columnCount(), 0) << "no columns: nothing built";
    l.setColumnWidth(0, 50);
    EXPECT_EQ(l.columnWidth(0), 0);

    // The asked height of 5 is less than a header. The width of 200 is then read back as 0, while
    // visibleRows still answers 1 and not 0.
    ui::Rect low{10, 10, 200, 5};
    l.setRect(low);
    EXPECT_EQ(l.visibleRows(), 1);
    EXPECT_EQ(l.rect().width, 0) << "a rect lower than the header is header high and zero wide";
    EXPECT_EQ(static_cast<int>(l.rect().height), lw.list->native()->wantedHeaderHeight());
}

TEST(NativeList, ColumnWidthsPersistUnderTheirKey)
{
    NEED_DISPLAY();
    testsupport::TempDir config;
    // The configuration directory is redirected before the Application is made, so the profile is
    // written below the temporary directory. Both objects are declared outside the inner block and
    // so outlive the application and its windows.
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    {
        Application app;
        ListWindow a;
        ASSERT_TRUE(a.ok);
        // The string is the key below which the widths are stored; the second list uses the same
        // one to find them.
        a.list->setColumnSizingUser("widths");
        a.list->updateContents(true, false);
        // Wider than the headers, which no column is narrower than.
        a.list->setColumnWidth(0, 90);
        a.list->setColumnWidth(1, 200);
        a.list->setColumnWidth(2, 80);
        // Stands in for the list's end: after this call the widths can be read from the profile,
        // while the list itself still exists.
        a.list->onDestroy();
        const float s = a.list->scaleUIX();
        // Widths are stored divided by the scale and cut to whole numbers. At a scale of 1.5 a
        // width of 200 is stored as 133.
        EXPECT_EQ(app.readProfileString("NListView", "widths", ""),
                  std::to_string(int(90 / s)) + "," + std::to_string(int(200 / s)) + "," + std::to_string(int(80 / s)));
        ListWindow b;
        b.list->setColumnSizingUser("widths");
        b.list->updateContents(true, false);
        // The same rounding applied backwards: at a scale of 1.5 the stored 133 gives 199.5, cut
        // to 199, so the test must not expect 200 again.
        EXPECT_EQ(b.list->columnWidth(1), int(s * int(200 / s)));
    }
}

TEST(NativeList, SelectionNotificationsAndClicks)
{
    NEED_DISPLAY();
    ListWindow lw;
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    int changed = 0;
    std::vector<std::pair<int, int>> doubles;
    // Counts notifications and not changes of the selection; the two differ because changes close
    // together are merged into one.
    l.selChanged.connect([&] { ++changed; });
    l.dblClicked.connect([&](int r, int c) { doubles.emplace_back(r, c); });
    GtkTreeSelection* selection = gtk_tree_view_get_selection(lw.tree());
    // Each change restarts the 50 ms notification timer, so only a pause of
    // that length inside the burst (a loaded machine) lets a shot through.
    int pauses = 0;
    auto last = std::chrono::steady_clock::now();
    // A hundred rounds, each clearing the selection and selecting another row. The events go
    // straight to GTK's selection object, so it is the list's own listening to GTK that is tested.
    for (int i = 0; i < 100; ++i) {
        GtkTreePath* p = gtk_tree_path_new_from_indices(i % 10, -1);
        gtk_tree_selection_unselect_all(selection);
        gtk_tree_selection_select_path(selection, p);
        gtk_tree_path_free(p);
        const auto now = std::chrono::steady_clock::now();
        // The limit is 40 ms and not 50, so a gap that comes close to the timer's length is also
        // allowed for.
        if (now - last >= std::chrono::milliseconds(40))
            ++pauses;
        last = now;
    }
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(pt::pumpUntil(
        [&] {
            CoreApp::processTasks();
            return changed > 0;
        },
        std::chrono::seconds(2)));
    // Twice the timer's length: time for a second, unwanted notification to arrive before the
    // count is judged.
    pt::pump(std::chrono::milliseconds(100));
    CoreApp::processTasks();
    EXPECT_GE(changed, 1);
    // With no pause in the burst exactly one notification is allowed; two pauses would allow up to
    // three.
    EXPECT_LE(changed, 1 + pauses) << "one notification for the burst";

    // A plain press posts itemClicked, which toggles a checkable cell.
    l.checkColumn = 0;
    changed = 0;
    guint32 t = 10000;
    pt::sendPress(lw.bin(), 1, 20, lw.rowY(3), t);
    pt::sendRelease(lw.bin(), 1, 20, lw.rowY(3), t + 5);
    // The click is posted as a task and not handled during the press, so nothing has been logged
    // or checked before this call.
    CoreApp::processTasks();
    EXPECT_TRUE(l.checked.count(3));
    EXPECT_EQ(l.log.back(), "clicked 3,0");

    // A double click drops the pending notification.
    t += 5000;
    pt::sendPress(lw.bin(), 1, 20, lw.rowY(6), t);
    // GDK reports a double click as an extra event of its own type. It is made by hand here, 40 ms
    // after the press.
    pt::sendPress(lw.bin(), 1, 20, lw.rowY(6), t + 40, 0, GDK_2BUTTON_PRESS);
    // The double click is reported at once; no tasks are run between the press and this check.
    EXPECT_EQ(doubles, (std::vector<std::pair<int, int>>{{6, 0}}));
    pt::pump(std::chrono::milliseconds(150));
    CoreApp::processTasks();
    // The counter has been 0 since before the click on row 3, so neither that selection nor the
    // one of row 6 may have been reported.
    EXPECT_EQ(changed, 0) << "the double click cancelled the pending selChanged";
}

TEST(NativeList, RightClicks)
{
    NEED_DISPLAY();
    // Six rows leave free space below the last one inside the list, which the first press needs.
    ListWindow lw(6);
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    l.setCurSel(4, {1, 2});
    guint32 t = 50000;
    // Below the last row: nothing selected, row 0 in view, the menu posted.
    const double below = lw.rowY(5) + 3 * l.modelRowHeight();
    pt::sendPress(lw.bin(), 3, 20, below, t);
    // The selection is cleared during the press itself, while the menu is a posted task and
    // appears in the log only after processTasks.
    EXPECT_TRUE(sel(l).empty());
    CoreApp::processTasks();
    ASSERT_FALSE(l.log.empty());
    EXPECT_EQ(l.log.back().rfind("menu ", 0), 0u);
    // A synthetic press does not move the real pointer. The menu must open at the pointer's place,
    // so the expected position comes from there and not from the press's coordinates.
    const ui::Point mouse = GetMousePos();
    EXPECT_EQ(l.log.back(), "menu " + std::to_string(int(mouse.x)) + "," + std::to_string(int(mouse.y)))
        << "at the pointer's screen position";
    l.setCurSel(4, {1, 2});
    // Event times go up by two seconds per press, which keeps two presses from counting as a
    // double click.
    pt::sendPress(lw.bin(), 3, 20, lw.rowY(2), t += 2000);
    EXPECT_EQ(sel(l), (qv::vector<int>{1, 2, 4})) << "a selected row keeps the selection";
    pt::sendPress(lw.bin(), 3, 20, lw.rowY(3), t += 2000);
    EXPECT_EQ(sel(l), (qv::vector<int>{3})) << "an unselected row is selected alone";
    // Runs the menus still posted by the last two presses while the list exists.
    CoreApp::processTasks();
}

// Clicks from the X server: Control with the left button adds a row to the
// selection and takes it out again, without a menu; the right button opens
// the menu.
TEST(NativeList, ControlClickTogglesRowsAndTheRightButtonOpensTheMenu)
{
    NEED_DISPLAY();
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    ListWindow lw(8);
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    pt::setKeyboardFocus(lw.top());
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(lw.top()), &ox, &oy);
    // Sends one click as a single xdotool command, with the modifier held down just around it. The
    // cell's place is asked for anew each time, and the tasks are run before returning so that a
    // posted menu is already in the log.
    const auto click = [&](int row, std::vector<std::string> chord, const char* button) {
        const GdkRectangle cell = pt::listCellOnToplevel(l, lw.top(), row, 1);
        std::vector<std::string> args{"mousemove", std::to_string(ox + cell.x + cell.width / 2),
                                      std::to_string(oy + cell.y + cell.height / 2)};
        if (!chord.empty())
            args.insert(args.end(), {"keydown", chord[0]});
        args.insert(args.end(), {"click", button});
        if (!chord.empty())
            args.insert(args.end(), {"keyup", chord[0]});
        const bool sent = pt::xdotool(args);
        // Apart in time, so that no two clicks make a double click.
        pt::pump(std::chrono::milliseconds(600));
        CoreApp::processTasks();
        return sent;
    };
    // Counts all menus since the start, because the log is not cleared between the cases.
    const auto menus = [&l] {
        return std::count_if(l.log.begin(), l.log.end(), [](const std::string& e) { return e.rfind("menu ", 0) == 0; });
    };
    ASSERT_TRUE(click(1, {}, "1"));
    ASSERT_EQ(sel(l), (qv::vector<int>{1}));
    struct Case
    {
        int row;
        std::vector<std::string> chord;
        const char* button;
        qv::vector<int> selected;
        long menus;
    };
    // The cases build on each other and must stay in this order. From {1}, row 4 and then row 6
    // are added, row 1 is taken out, and the right button on the selected row 6 leaves {4, 6}
    // alone.
    const Case cases[] = {
        {4, {"ctrl"}, "1", {1, 4}, 0}, // added
        {6, {"ctrl"}, "1", {1, 4, 6}, 0},
        {1, {"ctrl"}, "1", {4, 6}, 0}, // taken out again
        {6, {}, "3", {4, 6}, 1},       // the menu, the selection kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.chord.empty() ? std::string() : c.chord[0] + "+") + "button " + c.button + " on row "
                     + std::to_string(c.row));
        ASSERT_TRUE(click(c.row, c.chord, c.button));
        // The wait allows for slow delivery; the comparison after it prints the actual rows if the
        // wait ran out.
        EXPECT_TRUE(pt::pumpUntil([&] { return sel(l) == c.selected; }, testsupport::kEventLimit));
        EXPECT_EQ(sel(l), c.selected);
        EXPECT_EQ(menus(), c.menus);
    }
}

TEST(NativeList, DrawsRowBandsSelectionAndText)
{
    NEED_DISPLAY();
    ui::InstallPainterBackends();
    ListWindow lw(10, {40, 40, 360, 300});
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    l.setCurSel(2, {});
    // A list with the focus is what the painting check below is told to expect, with row 2 as the
    // selected one.
    gtk_widget_grab_focus(GTK_WIDGET(lw.tree()));
    pt::pump(std::chrono::milliseconds(200));
    pt::screenshot(lw.top(), "list-view");
    pt::expectListPainting(l, lw.top(), 4, 5, 2, true);
}

// Calls the drop functions directly, without a pointer or an X drag. g_src_widget names the list
// whose rows are dragged, and an empty file list means that rows and not files are being dropped.
// The answers seen here are 16 for a list's own rows, 1 for another list's rows or for accepted
// files, and 0 for a refusal.
TEST(NativeListDrop, Decisions)
{
    NEED_DISPLAY();
    ListWindow a, b;
    ASSERT_TRUE(a.ok && b.ok);
    FakeList& la = *a.list;
    FakeList& lb = *b.list;
    lb.other = &la;
    la.setDragDropEnabled(true);
    lb.setDragDropEnabled(true);
    g_src_widget = ui::AnyWidget(static_cast<ui::NWidget*>(&la));
    EXPECT_EQ(ListDropOperation(la, {}), 16) << "own rows move";
    EXPECT_EQ(ListDropOperation(lb, {}), 1);
    // With the switch on, the target's own acceptsDrop can still refuse the rows.
    lb.accepts = false;
    EXPECT_EQ(ListDropOperation(lb, {}), 0);
    lb.accepts = true;
    lb.setDragDropEnabled(false);
    EXPECT_EQ(ListDropOperation(lb, {}), 0) << "the switch off refuses rows";
    // Files follow the list of extensions and not the row switch, which is still off here.
    lb.setDragAcceptsExtensions({"wav"});
    EXPECT_EQ(ListDropOperation(lb, {"/x/a.wav"}), 1) << "but takes files it accepts";
    EXPECT_EQ(ListDropOperation(lb, {"/x/a.txt"}), 0) << "files nobody accepts";
    // The list takes only wav, but its window now takes txt, so the same file over the list is no
    // longer refused.
    b.w.setDragAcceptsExtensions({"txt"});
    b.w.setDragDropEnabled(true);
    EXPECT_EQ(ListDropOperation(lb, {"/x/a.txt"}), 1);
    // The drop operation was allowed for the window's sake, so the list's onDropFiles must not be
    // called. The wav file after it is the list's own and gives one call.
    ListAcceptDrop(lb, {"/x/a.txt"}, 0);
    EXPECT_TRUE(lb.log.empty()) << "the window's files";
    ListAcceptDrop(lb, {"/x/a.wav"}, 0);
    EXPECT_EQ(lb.log, (std::vector<std::string>{"files 1"}));

    lb.setDragDropEnabled(true);
    lb.log.clear();
    g_src_widget = ui::AnyWidget(static_cast<ui::NWidget*>(&la));
    // The last argument is the row to insert before. A source other than the target gives a copy,
    // and the same list as source and target gives a move; both clear g_src_widget afterwards.
    ListAcceptDrop(lb, {}, 3);
    EXPECT_EQ(lb.log, (std::vector<std::string>{"copy 3 from other"}));
    EXPECT_TRUE(g_src_widget.empty());
    g_src_widget = ui::AnyWidget(static_cast<ui::NWidget*>(&la));
    ListAcceptDrop(la, {}, 8);
    EXPECT_EQ(la.log, (std::vector<std::string>{"move 8"}));
    EXPECT_TRUE(g_src_widget.empty());

    // A list that goes while named as the drag source is forgotten.
    auto* gone = new FakeList(a.w);
    g_src_widget = ui::AnyWidget(static_cast<ui::NWidget*>(gone));
    delete gone;
    EXPECT_TRUE(g_src_widget.empty());
}

namespace {
// The screen point at a fraction of a row's height (x inside the first column).
std::pair<int, int> screenOfRow(const ListWindow& lw, int row, double fraction)
{
    // The bin window's origin is on the screen, so row 3 at fraction 0.1 is 3.1 row heights below
    // it, just inside the row's top edge. This holds while the list is not scrolled.
    int ox = 0, oy = 0;
    gdk_window_get_origin(lw.bin(), &ox, &oy);
    return {ox + 30, oy + static_cast<int>((row + fraction) * lw.list->modelRowHeight())};
}

bool move(std::pair<int, int> at) { return pt::xdotool({"mousemove", std::to_string(at.first), std::to_string(at.second)}); }

// Whether a shown popup window of the program (a drag icon) lies over the
// screen point.
bool popupCovers(std::pair<int, int> at)
{
    // GTK hands over the list but not the windows in it, so g_list_free is right and the windows
    // are not released.
    GList* windows = gtk_window_list_toplevels();
    bool covers = false;
    for (GList* i = windows; i && !covers; i = i->next) {
        GtkWindow* w = GTK_WINDOW(i->data);
        GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
        // Skips ordinary windows, popups without a GDK window yet, and hidden ones. Only windows
        // of this process can be seen here.
        if (gtk_window_get_window_type(w) != GTK_WINDOW_POPUP || !gw || !gdk_window_is_visible(gw))
            continue;
        int x = 0, y = 0;
        gdk_window_get_origin(gw, &x, &y);
        // The right and bottom edges do not count: a popup at x 100 and 50 wide covers 100 to 149.
        covers = at.first >= x && at.first < x + gdk_window_get_width(gw) && at.second >= y
                 && at.second < y + gdk_window_get_height(gw);
    }
    g_list_free(windows);
    return covers;
}

// Which widget saw a drag motion last, and where (its own coordinates).
struct MotionSeen
{
    GtkWidget* widget = nullptr;
    int x = -1;
    int y = -1;
};

gboolean recordMotion(GSignalInvocationHint*, guint count, const GValue* values, gpointer data)
{
    auto* seen = static_cast<MotionSeen*>(data);
    // drag-motion carries the widget, the drag context, x, y and the time, so the coordinates are
    // values 2 and 3. Shorter argument lists are ignored.
    if (count >= 4) {
        seen->widget = GTK_WIDGET(g_value_get_object(&values[0]));
        seen->x = g_value_get_int(&values[2]);
        seen->y = g_value_get_int(&values[3]);
    }
    return TRUE;
}

// One xdotool row drag from a list, waiting for each state it needs with a
// deadline. Whatever happens, it ends with the button released, the drag
// over and the pointer back where it was.
class RowDrag
{
public:
    explicit RowDrag(GtkWidget* source) : m_source(source)
    {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        // Remembered so that the destructor can put the pointer back and the next drag starts from
        // the same state.
        gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &m_home.first, &m_home.second);
        m_ids[0] = g_signal_connect(source, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer p) {
                                        static_cast<RowDrag*>(p)->m_begun = true;
                                        // Ended is reset when a drag begins, so that later waits
                                        // are for the end of this drag. The handlers and hooks all
                                        // hold this object's address, so it must not move.
                                        static_cast<RowDrag*>(p)->m_ended = false;
                                    }),
                                    this);
        m_ids[1] = g_signal_connect(source, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer p) {
                                        static_cast<RowDrag*>(p)->m_ended = true;
                                    }),
                                    this);
        // Hooks see the emissions that the list's own handlers stop.
        m_pressSignal = g_signal_lookup("button-press-event", GTK_TYPE_WIDGET);
        m_pressHook = g_signal_add_emission_hook(
            m_pressSignal, 0,
            +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer p) -> gboolean {
                // Presses count only on the source list. The motion hook has no such filter,
                // because the target is not known until dropAt.
                auto* self = static_cast<RowDrag*>(p);
                if (count >= 1 && g_value_get_object(&values[0]) == self->m_source)
                    self->m_pressSeen = true;
                return TRUE;
            },
            this, nullptr);
        m_motionSignal = g_signal_lookup("drag-motion", GTK_TYPE_WIDGET);
        m_hook = g_signal_add_emission_hook(m_motionSignal, 0, recordMotion, &m_motion, nullptr);
    }

    // The order matters: the button goes up first, then the drag's end is awaited, and only then
    // are the handlers removed. m_ended is set by one of them, so removing them earlier would make
    // the wait run to its limit.
    ~RowDrag()
    {
        // True only when a press was sent and its release was not, for example when an assertion
        // left the block between begin and dropAt.
        if (m_pressed)
            pt::xdotool({"mouseup", "1"});
        if (m_begun)
            pt::pumpUntil([&] { return m_ended; }, testsupport::kEventLimit);
        move(m_home);
        pt::pump(std::chrono::milliseconds(50));
        g_signal_remove_emission_hook(m_motionSignal, m_hook);
        g_signal_remove_emission_hook(m_pressSignal, m_pressHook);
        for (gulong id : m_ids)
            g_signal_handler_disconnect(m_source, id);
    }

    // Presses at the point and moves on in small steps until the drag has
    // begun; false when none begins within the limit.
    bool begin(std::pair<int, int> at, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        // The icon of a refused drag slides back to where the drag began and
        // lingers a moment: press only where no popup covers the list, and
        // again when a press still went elsewhere.
        if (!move(at)) {
            why = "xdotool failed";
            return false;
        }
        // At most three presses. A press that the list does not see within two seconds went to
        // another window, so the button is released and, after a pause, tried again.
        for (int attempt = 0; attempt < 3 && !m_pressSeen; ++attempt) {
            if (!pt::pumpUntil([&] { return !popupCovers(at); }, testsupport::kEventLimit)) {
                why = "a popup covers the list";
                return false;
            }
            if (!pt::xdotool({"mousedown", "1"})) {
                why = "xdotool failed";
                return false;
            }
            m_pressed = true;
            if (!pt::pumpUntil([&] { return m_pressSeen; }, std::chrono::seconds(2))) {
                pt::xdotool({"mouseup", "1"});
                m_pressed = false;
                pt::pump(std::chrono::milliseconds(300));
            }
        }
        if (!m_pressSeen) {
            why = "the list saw no press";
            return false;
        }
        // The limit covers only the moves that start the drag, not the time spent on getting the
        // press through.
        const auto end = std::chrono::steady_clock::now() + limit;
        for (int step = 1; !m_begun && std::chrono::steady_clock::now() < end; ++step) {
            // GTK starts a drag only once the pointer has gone some way from the press. The
            // distance grows by 4 pixels a step up to 40, with a quarter of it downwards: step 1
            // goes to (4, 1), and step 10 and later to (40, 10).
            const int d = std::min(step * 4, 40);
            move({at.first + d, at.second + d / 4});
            pt::pumpUntil([&] { return m_begun; }, std::chrono::milliseconds(200));
        }
        if (!m_begun)
            why = "no drag began";
        return m_begun;
    }

    // Moves onto the point of the target in steps, waits until the target
    // has answered there, runs `over` (the drag still hovering), releases
    // and waits for the drag's end.
    bool dropAt(GtkWidget* target, std::pair<int, int> at, const std::function<void()>& over = {})
    {
        if (!m_begun)
            return false;
        // Two points close to the target come first, so that the last move is a real motion over
        // the target's window.
        move({at.first - 15, at.second - 8});
        move({at.first - 5, at.second});
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(target), &ox, &oy);
        GtkAllocation a;
        gtk_widget_get_allocation(target, &a);
        // Drag motions are reported in the widget's own coordinates. A widget without a window of
        // its own shares its parent's, so its place in that window has to be taken off as well;
        // otherwise the window's origin is enough.
        const int wx = at.first - ox - (gtk_widget_get_has_window(target) ? 0 : a.x);
        const int wy = at.second - oy - (gtk_widget_get_has_window(target) ? 0 : a.y);
        bool answered = false;
        why = "the target did not answer";
        // Up to five tries of two seconds each. After a miss the pointer steps back 3 pixels, more
        // than the tolerance of 2, so the old place cannot pass for the new one and the next move
        // is again a motion.
        for (int tries = 0; tries < 5 && !answered; ++tries) {
            move(at);
            answered = pt::pumpUntil(
                [&] { return m_motion.widget == target && std::abs(m_motion.x - wx) <= 2 && std::abs(m_motion.y - wy) <= 2; },
                std::chrono::seconds(2));
            if (!answered)
                move({at.first - 3, at.second});
        }
        pt::pump(std::chrono::milliseconds(50));
        // Runs while the button is still down, which is the only time the drop line exists. It is
        // skipped when the target did not answer, but the release below is done either way.
        if (answered && over)
            over();
        const bool released = pt::xdotool({"mouseup", "1"});
        // If the release failed, this stays true and the destructor tries once more.
        m_pressed = !released;
        const bool ended = pt::pumpUntil([&] { return m_ended; }, testsupport::kEventLimit);
        // Tasks posted by the press or the drop are run here, so the lists' logs are complete when
        // this returns.
        CoreApp::processTasks();
        // Without an answer the earlier reason is kept, since it came first; on success the text
        // becomes empty.
        if (answered)
            why = !released ? "xdotool failed" : !ended ? "the drag did not end" : "";
        return answered && released && ended;
    }

    // Why begin or dropAt failed.
    std::string why;

private:
    GtkWidget* m_source;
    std::pair<int, int> m_home{0, 0};
    gulong m_ids[2] = {};
    guint m_pressSignal = 0;
    gulong m_pressHook = 0;
    guint m_motionSignal = 0;
    gulong m_hook = 0;
    MotionSeen m_motion;
    bool m_pressed = false;
    // Never reset, like m_begun, so an object serves for one drag only and each drag in the tests
    // makes a new one.
    bool m_pressSeen = false;
    bool m_begun = false;
    bool m_ended = false;
};
} // namespace

TEST(NativeListDrop, RowImagesAndXdotoolDrags)
{
    NEED_DISPLAY();
    ui::InstallPainterBackends();
    // The windows stand side by side, from x 40 to 400 and from 600 to 960, so neither covers the
    // other's rows.
    ListWindow a(10, {40, 40, 360, 300}), b(10, {600, 40, 360, 300});
    ASSERT_TRUE(a.ok && b.ok);
    FakeList& la = *a.list;
    FakeList& lb = *b.list;
    lb.other = &la;
    la.setDragDropEnabled(true);
    lb.setDragDropEnabled(true);

    // One drag icon of two row images.
    cairo_surface_t* icon = ListDragImage(la, {2, 5});
    const int h = la.modelRowHeight();
    EXPECT_EQ(cairo_image_surface_get_height(icon), 2 * h);
    // Looks for text in one row's share of the icon by the alpha byte, the fourth of a pixel on a
    // little-endian machine. The flush makes pending drawing visible in the pixel data. Two pixels
    // at the top and bottom are left out, so ink at the border of the neighbouring row does not
    // count.
    auto inkIn = [&](int top) {
        cairo_surface_flush(icon);
        const unsigned char* data = cairo_image_surface_get_data(icon);
        const int stride = cairo_image_surface_get_stride(icon);
        for (int y = top + 2; y < top + h - 2; ++y)
            for (int x = 4; x < 40; ++x)
                if (data[y * stride + x * 4 + 3] > 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkIn(0));
    EXPECT_TRUE(inkIn(h));
    // The icon belongs to the caller. The checks on it need no pointer, so they stand before the
    // test for xdotool.
    cairo_surface_destroy(icon);

    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    GtkWidget* treeA = GTK_WIDGET(a.tree());
    GtkWidget* treeB = GTK_WIDGET(b.tree());
    // Rows 2 and 5 of A dragged onto B between rows 2 and 3.
    la.setCurSel(5, {2});
    {
        RowDrag drag(treeA);
        ASSERT_TRUE(drag.begin(screenOfRow(a, 5, 0.5))) << drag.why;
        // A plain press on a selected row would normally select it alone; then only row 5 would be
        // dragged and not both.
        EXPECT_EQ(sel(la), (qv::vector<int>{2, 5})) << "the press on a selected row kept the selection";
        EXPECT_EQ(g_src_widget.nwidget(), &la);
        // A point at 0.1 of row 3 is near its top edge, so the rows go before row 3.
        ASSERT_TRUE(drag.dropAt(treeB, screenOfRow(b, 3, 0.1))) << drag.why;
    }
    EXPECT_EQ(lb.log, (std::vector<std::string>{"copy 3 from other"}));
    EXPECT_TRUE(g_src_widget.empty());

    // Inside A between rows 7 and 8: one move.
    la.log.clear();
    la.setCurSel(5, {2});
    {
        RowDrag drag(treeA);
        ASSERT_TRUE(drag.begin(screenOfRow(a, 2, 0.5))) << drag.why;
        // The target is the list the rows came from, so this is reported as one move and not as a
        // copy.
        ASSERT_TRUE(drag.dropAt(treeA, screenOfRow(a, 8, 0.1))) << drag.why;
    }
    // The press itself still posts its click.
    EXPECT_EQ(la.log, (std::vector<std::string>{"move 8", "clicked 2,0"}));

    // Refused by B, and onto the middle of a row: nothing.
    lb.log.clear();
    lb.accepts = false;
    la.setCurSel(5, {2});
    {
        RowDrag drag(treeA);
        ASSERT_TRUE(drag.begin(screenOfRow(a, 5, 0.5))) << drag.why;
        // dropAt's success means that the drag reached the target and ended. It does not mean that
        // the drop was taken, so a refused drop passes here and shows only in the empty log.
        ASSERT_TRUE(drag.dropAt(treeB, screenOfRow(b, 3, 0.1))) << drag.why;
    }
    EXPECT_TRUE(lb.log.empty());
    lb.accepts = true;

    // Released over a row rather than at its edge: the rows land at the
    // edge of the half under the pointer, in the list they came from and on
    // the other window's list, and the drop line is drawn along that edge
    // while the drag hovers (its colour is gone once the drag has ended).
    struct OverRow
    {
        bool other;
        int row;
        double fraction;
        int lands;
    };
    // Below half of the row's height the rows go before it, above half before the next one: row 3
    // at 0.3 gives 3 and at 0.7 gives 4.
    const OverRow overRows[] = {{true, 3, 0.3, 3}, {true, 3, 0.7, 4}, {false, 7, 0.4, 7}, {false, 7, 0.6, 8}};
    for (const OverRow& c : overRows) {
        SCOPED_TRACE(std::string(c.other ? "other list" : "own list") + ", row " + std::to_string(c.row) + " at "
                     + std::to_string(c.fraction));
        ListWindow& target = c.other ? b : a;
        FakeList& l = *target.list;
        la.log.clear();
        lb.log.clear();
        la.setCurSel(5, {2});
        // The line's place: the top edge of the row the rows go before, left
        // of the pointer and so clear of the drag image.
        const GdkRectangle edge = pt::listCellOnToplevel(l, target.top(), c.lands, -1);
        // The edge where no line may be: the bottom of the row, which is the top of the next one,
        // when the rows land before it, and its top when they land after it.
        const GdkRectangle otherEdge =
            pt::listCellOnToplevel(l, target.top(), c.lands == c.row ? c.row + 1 : c.row, -1);
        const int lineX = edge.x + 8;
        GtkTreePath* destPath = nullptr;
        // Starts with a value other than the expected one, so DROP_BEFORE can only have come from
        // GTK.
        GtkTreeViewDropPosition destPos = GTK_TREE_VIEW_DROP_AFTER;
        unsigned lineOver = 0, otherOver = 0;
        {
            RowDrag drag(treeA);
            ASSERT_TRUE(drag.begin(screenOfRow(a, 5, 0.5))) << drag.why;
            ASSERT_TRUE(drag.dropAt(GTK_WIDGET(target.tree()), screenOfRow(target, c.row, c.fraction), [&] {
                gtk_tree_view_get_drag_dest_row(target.tree(), &destPath, &destPos);
                // The line has to be painted before its pixels are read from the screen.
                pt::pump(std::chrono::milliseconds(100));
                lineOver = pt::pixelAt(target.top(), lineX, edge.y);
                otherOver = pt::pixelAt(target.top(), lineX, otherEdge.y);
            })) << drag.why;
        }
        const std::string want = c.other ? "copy " + std::to_string(c.lands) + " from other"
                                         : "move " + std::to_string(c.lands);
        // Only the first entry is compared, because in the list's own case the press adds its
        // click after the move.
        const std::vector<std::string>& got = c.other ? lb.log : la.log;
        EXPECT_FALSE(got.empty() || got.front() != want) << (got.empty() ? "nothing dropped" : got.front());
        ASSERT_NE(destPath, nullptr) << "no drop line";
        EXPECT_EQ(gtk_tree_path_get_indices(destPath)[0], c.lands);
        EXPECT_EQ(destPos, GTK_TREE_VIEW_DROP_BEFORE);
        // GTK returned a copy of the path, which the caller has to free.
        gtk_tree_path_free(destPath);
        pt::pump(std::chrono::milliseconds(100));
        // The same pixel is read again without a drag. The line shows as a difference, so the test
        // needs no knowledge of its colour, and the row's other edge must be unchanged.
        EXPECT_NE(lineOver, pt::pixelAt(target.top(), lineX, edge.y)) << "the drop line was not drawn";
        EXPECT_EQ(otherOver, pt::pixelAt(target.top(), lineX, otherEdge.y)) << "a line at the row's other edge";
    }
    EXPECT_TRUE(g_src_widget.empty()) << "the ended drag left no source";

    // A list with the switch off starts no row drag.
    la.setDragDropEnabled(false);
    la.setCurSel(5, {2});
    {
        RowDrag drag(treeA);
        // One second is enough here, since failing to begin is the expected result. The destructor
        // then releases the button that is still pressed.
        EXPECT_FALSE(drag.begin(screenOfRow(a, 5, 0.5), std::chrono::seconds(1)));
    }
    EXPECT_TRUE(g_src_widget.empty());
    CoreApp::runPendingTasks();
}

TEST(NativeControls, ScreenshotOfAWindow)
{
    NEED_DISPLAY();
    ui::InstallPainterBackends();
    ListWindow lw(10, {40, 40, 620, 320});
    ASSERT_TRUE(lw.ok);
    // Moved down to y 44, below the edit field that ends at 34.
    lw.list->setRect({10, 44, 330, 260});
    ui::NEdit edit("Edit field", lw.w);
    edit.setRect({10, 10, 330, 24});
    NCheckListCtrl checks(lw.w);
    checks.add("First", true);
    checks.add("Second", false);
    checks.setRect({350, 10, 260, 80});
    // Two selected rows, 3 as the current one and 4 beside it, so that the picture shows both.
    lw.list->setCurSel(3, {4});
    pt::pump(std::chrono::milliseconds(200));
    pt::screenshot(lw.top(), "native-controls");
    EXPECT_TRUE(checks.checked(0));
}

TEST(NativeList, InPlaceEditOfACell)
{
    NEED_DISPLAY();
    // Thirty rows do not fit into the list, so there is something to scroll later.
    ListWindow lw(30);
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    std::vector<std::string> edits;
    l.itemEdited.connect([&](int r, int c, const std::string& t) {
        edits.push_back(std::to_string(r) + "," + std::to_string(c) + " " + t);
    });
    gtk_widget_grab_focus(GTK_WIDGET(lw.tree()));
    l.beginEdit(2, 1, 5);
    ASSERT_NE(l.inlineEdit(), nullptr);
    EXPECT_TRUE(l.flags() & ui::NWidget::EditRunning);
    const ui::Rect cell = l.itemRect(2, 1);
    const ui::Rect view = l.viewportRect();
    // The cell's rectangle is relative to the rows' area, while the editor is placed in the
    // window, so the area's own origin has to be added.
    EXPECT_EQ(l.inlineEdit()->rect().x, cell.x + view.x);
    EXPECT_EQ(l.inlineEdit()->rect().y, cell.y + view.y);
    EXPECT_EQ(l.inlineEdit()->text(), "r2c1");
    // The keys go to the toplevel and reach the editor because it has the focus. The result is
    // "xy" and not "r2c1xy", so the first letter replaced the old text.
    pt::sendKey(lw.top(), GDK_KEY_x);
    pt::sendKey(lw.top(), GDK_KEY_y);
    pt::sendKey(lw.top(), GDK_KEY_Return);
    EXPECT_EQ(edits, (std::vector<std::string>{"2,1 xy"}));
    EXPECT_EQ(l.inlineEdit(), nullptr);
    EXPECT_FALSE(l.flags() & ui::NWidget::EditRunning);
    EXPECT_TRUE(l.isFocused()) << "the list has the focus again";
    // Lets work queued by the end of the edit finish before another one begins.
    CoreApp::runPendingTasks();

    // Scrolling commits an open editor; the list going cancels it.
    l.beginEdit(3, 0, -1);
    GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(lw.tree()));
    // A single pixel is enough. The text was not changed, and the commit still reports the cell's
    // "banana".
    gtk_adjustment_set_value(adj, gtk_adjustment_get_value(adj) + 1);
    EXPECT_EQ(edits.back(), "3,0 banana");
    l.beginEdit(4, 0, -1);
    // The editor on row 4 is open when its list goes. The count must stay at two, from the Return
    // key and from the scrolling.
    lw.list.reset();
    CoreApp::runPendingTasks();
    EXPECT_EQ(edits.size(), 2u);
}

TEST(NativeControls, ListAndTreeOutliveTheirNativeWindow)
{
    NEED_DISPLAY();
    ui::InstallPainterBackends();
    // Made before the windows so that messages logged at any time in the test are counted.
    pt::LogCounter logs;
    pt::RecordingWindow w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 420, 300}));
    auto list = std::make_unique<FakeList>(w);
    list->setRect({10, 10, 200, 260});
    list->updateContents(true, true);
    list->setCurSel(3, {1});
    auto tree = std::make_unique<NTreeView>(w);
    tree->setRect({220, 10, 190, 260});
    NodeData d;
    TreeNode<NodeData>* a = tree->root.addItem("A", d);
    a->addItem("a1", d);
    tree->reloadModel();
    tree->native()->selectNode(a);
    pt::pump(std::chrono::milliseconds(100));

    // The window's native part goes first (GTK destroys the tables with it).
    w.d_func()->native->destroy();
    pt::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(list->selectedRows(), (qv::vector<int>{1, 3})) << "the last selection stays readable";
    EXPECT_EQ(list->curSel(), 3);
    EXPECT_EQ(tree->native()->selectedNode(), a);
    // These calls have no table to act on. They must neither fail nor log anything, and the
    // rebuild still has to clear the selection just set.
    list->setCurSel(5, {});
    list->updateContents(true, false);
    list->setColumnWidth(0, 50);
    EXPECT_EQ(list->curSel(), -1) << "a new model clears the selection";
    tree->reloadModel();
    tree->expandItem(a, true);
    // The destructors run after the GTK widgets are gone, so they must not touch them; a message
    // about it would raise the count checked below.
    list.reset();
    tree.reset();
    CoreApp::runPendingTasks();
    EXPECT_EQ(logs.count, 0) << logs.last;
}

namespace {
// The pointer brought to rest on a screen point with two motions, as a hand
// makes: the first one leaves whatever tip's area it was in.
bool restAt(int x, int y)
{
    return pt::xdotool({"mousemove", std::to_string(x - 2), std::to_string(y)})
           && pt::xdotool({"mousemove", std::to_string(x), std::to_string(y)});
}

// Shifts a rectangle from the toplevel's coordinates to the screen's, where xdotool and the tip's
// frame are measured. The size stays the same.
GdkRectangle onScreen(GtkWidget* toplevel, GdkRectangle r)
{
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &ox, &oy);
    return {r.x + ox, r.y + oy, r.width, r.height};
}
} // namespace

TEST(NativeList, CellToolTipsAndTheHeaderMenu)
{
    NEED_DISPLAY();
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    ui::InstallPainterBackends();
    ListWindow lw;
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(lw.top()), &ox, &oy);
    auto hover = [&](int row, int column) {
        // The pointer goes 10 pixels into the cell from the left, at half its height.
        const GdkRectangle cell = pt::listCellOnToplevel(l, lw.top(), row, column);
        return restAt(ox + cell.x + 10, oy + cell.y + cell.height / 2);
    };

    // The cell under the pointer gives its tool tip; a cell without one none.
    // Plain moves reach the list in its own coordinates, inside the row.
    ASSERT_TRUE(hover(3, 1));
    ASSERT_TRUE(pt::pumpUntil([&] { return !l.moves.empty(); }, std::chrono::seconds(5)));
    {
        const GdkRectangle cell = pt::listCellOnToplevel(l, lw.top(), 3, 1);
        int lx = 0, ly = 0;
        // The list reported the move in the table's coordinates, while the cell is known on the
        // toplevel, so one has to be translated before they can be compared.
        gtk_widget_translate_coordinates(GTK_WIDGET(lw.tree()), lw.top(), l.moves.back().first,
                                         l.moves.back().second, &lx, &ly);
        EXPECT_GE(ly, cell.y);
        EXPECT_LT(ly, cell.y + cell.height);
        EXPECT_GE(lx, cell.x);
    }
    EXPECT_TRUE(pt::pumpUntil([] { return pt::shownToolTip() == "tip 3,1"; }, testsupport::kEventLimit))
        << pt::shownToolTip();
    ASSERT_TRUE(hover(4, 2));
    EXPECT_TRUE(pt::pumpUntil([] { return pt::shownToolTip() == "tip 4,2"; }, testsupport::kEventLimit))
        << pt::shownToolTip();
    ASSERT_TRUE(hover(1, 0));
    EXPECT_TRUE(pt::pumpUntil([] { return pt::shownToolTip().empty(); }, testsupport::kEventLimit))
        << pt::shownToolTip();

    // A right click on the header asks for the header's menu, and only that.
    GtkWidget* button = gtk_tree_view_column_get_button(gtk_tree_view_get_column(lw.tree(), 1));
    GtkAllocation a;
    gtk_widget_get_allocation(button, &a);
    int hx = 0, hy = 0;
    // The header button's place is known relative to its parent, so the middle is translated from
    // there to the toplevel; the screen origin is added for xdotool.
    gtk_widget_translate_coordinates(gtk_widget_get_parent(button), lw.top(), a.x + a.width / 2, a.y + a.height / 2,
                                     &hx, &hy);
    l.log.clear();
    ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(ox + hx), std::to_string(oy + hy), "click", "3"}));
    EXPECT_TRUE(pt::pumpUntil(
        [&] {
            CoreApp::processTasks();
            return !l.log.empty();
        },
        testsupport::kEventLimit));
    // The wait above ends at the first entry. This gives a second one, such as a context menu or a
    // click, the time to show up and fail the comparison.
    pt::pump(std::chrono::milliseconds(100));
    CoreApp::processTasks();
    EXPECT_EQ(l.log, (std::vector<std::string>{"header menu"}));
    // Takes the pointer off the list so that it does not hover there in later tests.
    pt::xdotool({"mousemove", "0", "0"});
}

TEST(NativeList, APressOnAShownTipReachesWhatLiesUnderIt)
{
    NEED_DISPLAY();
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    ui::InstallPainterBackends();
    // The two ways the program raises tips: a list's cell tip, shown by the
    // list's table under the cell, and a widget's tip, shown from the
    // window's tip areas under the widget. Each time the pointer jumps
    // straight onto the shown tip where it covers something else and
    // clicks: the press belongs to what lies under the pointer.
    ListWindow lw;
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    pt::RecordingWindow plain;
    ASSERT_TRUE(pt::showAt(plain, {440, 40, 360, 300}));
    ui::Widget level(plain);
    level.setTip("Level of the part\nin decibels");
    level.setRect({20, 20, 120, 22});
    GtkWidget* plainTop = pt::toplevelOf(plain);
    // A rectangle of the window's client area on its toplevel.
    auto onTop = [&](int x, int y, int width, int height) {
        GdkRectangle r{0, 0, width, height};
        gtk_widget_translate_coordinates(ContentViewOf(plain), plainTop, x, y, &r.x, &r.y);
        return r;
    };

    struct Case
    {
        const char* name;
        GtkWidget* top;
        GdkRectangle owner; // on the toplevel: what has the tip
        std::string tip;
        GdkRectangle under; // on the toplevel: what the tip may cover
        // What the press at the screen point reached, "" when it reached
        // what lies there.
        std::function<std::string(int, int)> reached;
    };
    const Case cases[] = {
        {"list cell", lw.top(), pt::listCellOnToplevel(l, lw.top(), 3, 1), "tip 3,1",
         pt::listCellOnToplevel(l, lw.top(), 4, -1),
         [&](int, int) {
             // Row 3 shows the tip and row 4 lies below it, so the press has arrived when row 4
             // becomes the current one.
             pt::pumpTasksUntil([&] { return l.curSel() == 4; }, std::chrono::seconds(5));
             return l.curSel() == 4 ? std::string() : "row " + std::to_string(l.curSel()) + " is selected, not 4";
         }},
        {"widget", plainTop, onTop(20, 20, 120, 22), "Level of the part\nin decibels", onTop(0, 42, 360, 258),
         [&](int x, int y) {
             int cx = 0, cy = 0;
             gdk_window_get_origin(gtk_widget_get_window(ContentViewOf(plain)), &cx, &cy);
             // The window logs a press with the button and the place in its client area, so the
             // screen point is converted by taking off that area's origin.
             const std::string want = "down 1 " + std::to_string(x - cx) + "," + std::to_string(y - cy);
             auto pressed = [&] { return std::find(plain.log.begin(), plain.log.end(), want) != plain.log.end(); };
             pt::pumpUntil(pressed, std::chrono::seconds(5));
             std::string seen;
             // Moves are left out of the failure text, where they would bury the other events.
             for (const std::string& entry : plain.log)
                 if (entry.rfind("move", 0) != 0)
                     seen += " \"" + entry + "\"";
             return pressed() ? std::string() : "no \"" + want + "\" among" + seen;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from row 0, so that finding row 4 selected can only be the result of the click.
        l.setCurSel(0, {});
        plain.log.clear();
        const GdkRectangle owner = onScreen(c.top, c.owner);
        ASSERT_TRUE(restAt(owner.x + 12, owner.y + owner.height / 2));
        ASSERT_TRUE(pt::pumpUntil([&] { return pt::shownToolTip() == c.tip; }, testsupport::kEventLimit))
            << "shows \"" << pt::shownToolTip() << "\"";
        // The middle of where the tip covers the thing below.
        GdkRectangle spot{};
        const GdkRectangle tip = pt::shownToolTipFrame();
        const GdkRectangle under = onScreen(c.top, c.under);
        // The middle of the overlap is in both rectangles. A tip from y 300 to 330 over a row from
        // y 310 to 328 gives 310 + 18 / 2 = 319.
        ASSERT_TRUE(gdk_rectangle_intersect(&tip, &under, &spot))
            << "the tip at " << tip.x << "," << tip.y << " " << tip.width << "x" << tip.height << " covers nothing";
        const int x = spot.x + spot.width / 2, y = spot.y + spot.height / 2;
        // Moving and clicking in one command leaves the tip no time to go away by itself before
        // the press.
        ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
        EXPECT_EQ(c.reached(x, y), "");
        EXPECT_TRUE(pt::pumpUntil([&] { return pt::shownToolTip() != c.tip; }, testsupport::kEventLimit))
            << "the tip stays after the press";
        ASSERT_TRUE(pt::xdotool({"mousemove", "0", "0"}));
    }
}

TEST(NativeList, InPlaceEditorOverCheckBoxesAndIcons)
{
    NEED_DISPLAY();
    ui::InstallPainterBackends();
    // The editor starts where the cell's text starts: past a check box or an
    // icon by 4 + 16 + 4 points at the list's scale.
    struct Case
    {
        float scale;
        int checkColumn;
        int icon;
        int column;
        float shift;
    };
    // The shift is 24 points times the scale, so 36 at 1.5. An icon index of 0 is already an icon,
    // and -1 means none. The last case shows that an icon shifts only column 0 and not the column
    // beside it.
    const Case cases[] = {{1.0f, -1, -1, 1, 0},  {1.0f, 1, -1, 1, 24}, {1.5f, 1, -1, 1, 36},
                          {1.0f, -1, 0, 0, 24}, {1.5f, -1, 1, 0, 36}, {1.0f, -1, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + " column " + std::to_string(c.column));
        pt::RecordingWindow w;
        ASSERT_TRUE(pt::showAt(w, {40, 40, 360, 300}));
        // Set before the list is made, so the list is built and measured at this scale from the
        // start.
        w.d_func()->uiScale = c.scale;
        FakeList l(w);
        l.checkColumn = c.checkColumn;
        l.icon = c.icon;
        l.trailing = "  ";
        l.setRect({10, 10, 330, 260});
        l.updateContents(true, true);
        pt::pump(std::chrono::milliseconds(30));
        l.beginEdit(2, c.column, -1);
        ASSERT_NE(l.inlineEdit(), nullptr);
        const ui::Rect cell = l.itemRect(2, c.column);
        const ui::Rect view = l.viewportRect();
        EXPECT_EQ(l.inlineEdit()->rect().x, cell.x + view.x + c.shift);
        // The width shrinks by what the left edge moved, so the editor still ends at the cell's
        // right edge.
        EXPECT_EQ(l.inlineEdit()->rect().width, cell.width - c.shift);
        // Columns other than 0 end in two spaces, so "r2c1  " must open as "r2c1"; column 0 has
        // none and nothing is cut off.
        EXPECT_EQ(l.inlineEdit()->text(), l.itemText(2, c.column).substr(0, l.itemText(2, c.column).size() - (c.column ? 2 : 0)))
            << "without the trailing spaces";
        // Closes the editor while its list still exists; the queued tasks are then run before the
        // next case.
        l.endEdit();
        CoreApp::runPendingTasks();
    }
}

TEST(NativeList, InPlaceEditCommitsUnchangedTextAndCancels)
{
    NEED_DISPLAY();
    ListWindow lw;
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    std::vector<std::string> edits;
    l.itemEdited.connect([&](int r, int c, const std::string& t) {
        edits.push_back(std::to_string(r) + "," + std::to_string(c) + " " + t);
    });
    gtk_widget_grab_focus(GTK_WIDGET(lw.tree()));
    // Return with the text unchanged still reports it; Escape reports
    // nothing; the running-edit flag is set meanwhile and cleared after both.
    struct Case
    {
        guint key;
        std::vector<std::string> want;
    };
    // Escape expects an empty list, so an edit reported with unchanged text would fail. Enter on
    // the number pad must act like Return.
    const Case cases[] = {{GDK_KEY_Return, {"4,1 r4c1"}}, {GDK_KEY_Escape, {}}, {GDK_KEY_KP_Enter, {"4,1 r4c1"}}};
    for (const Case& c : cases) {
        edits.clear();
        l.beginEdit(4, 1, -1);
        ASSERT_NE(l.inlineEdit(), nullptr);
        EXPECT_TRUE(l.flags() & ui::NWidget::EditRunning);
        // Checks the bit by its number as well as by its name, so giving the flag another value
        // would fail here.
        EXPECT_EQ(l.flags() & 0x20, 0x20);
        pt::sendKey(lw.top(), c.key);
        EXPECT_EQ(edits, c.want) << gdk_keyval_name(c.key);
        EXPECT_EQ(l.inlineEdit(), nullptr);
        EXPECT_EQ(l.flags() & 0x20, 0) << gdk_keyval_name(c.key);
        CoreApp::runPendingTasks();
    }
}

TEST(NativeList, SelectionMadeBeforeTheWindowShowsScrollsOnce)
{
    NEED_DISPLAY();
    // Filled and selected while the window is hidden: once shown, the row is
    // in view at the bottom (a minimal scroll) and GTK's cursor is on it.
    pt::RecordingWindow w;
    // Gives the window its size without showing it, so the list is filled while nothing is laid
    // out yet.
    w.setWindowRect({40, 40, 360, 300});
    FakeList l(w, 60);
    l.setRect({10, 10, 330, 260});
    l.updateContents(true, true);
    l.setCurSel(30, {});
    w.showWindow(true);
    GtkTreeView* tree = ListTreeViewOf(l);
    // The cursor may still be unset during early polls, so the path is tested for null, and each
    // copy GTK returns is freed before the next poll.
    ASSERT_TRUE(pt::pumpUntil(
        [&] {
            GtkTreePath* cursor = nullptr;
            gtk_tree_view_get_cursor(tree, &cursor, nullptr);
            const bool on = cursor && gtk_tree_path_get_indices(cursor)[0] == 30;
            if (cursor)
                gtk_tree_path_free(cursor);
            return on && gtk_widget_get_mapped(GTK_WIDGET(tree));
        },
        std::chrono::seconds(5)));
    pt::pump(std::chrono::milliseconds(100));
    const int h = l.modelRowHeight();
    const int page = gdk_window_get_height(gtk_tree_view_get_bin_window(tree));
    GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tree));
    // The bottom of row 30 is at 31 row heights. With rows of 20 pixels and a view of 230, the
    // list is scrolled by 620 - 230 = 390; a centred row would give another value.
    EXPECT_NEAR(gtk_adjustment_get_value(adj), 31 * h - page, 1) << "row 30 is the last row in view";
    EXPECT_EQ(l.selectedRows(), (qv::vector<int>{30}));
}

// A long list gone to its end with the End key, its view a few pixels
// taller than a whole number of rows: the top row is in view by a sliver.
// Every row's text ink lies where it lies in a row shown whole, so the
// sliver shows only what of its own text reaches into it, and no row's
// text is drawn into the next.
TEST(NativeList, ARowPartlyScrolledOutKeepsItsTextInItsPlace)
{
    NEED_DISPLAY();
    ui::InstallPainterBackends();
    ListWindow lw(200);
    ASSERT_TRUE(lw.ok);
    FakeList& l = *lw.list;
    const int h = l.modelRowHeight();
    GdkWindow* bin = lw.bin();
    // A view 4 pixels more than a whole number of rows.
    const int sliver = 4;
    const int view = gdk_window_get_height(bin);
    const ui::Rect r = l.rect();
    // Corrects the height by the difference between the wanted and the present remainder. With
    // rows of 20 and a view of 233 the remainder is 13, so the list loses 9 pixels and the view
    // becomes 224, or 11 rows and 4 pixels.
    l.setRect({r.x, r.y, r.width, r.height + static_cast<float>(sliver - view % h)});
    ASSERT_TRUE(pt::pumpUntil([&] { return gdk_window_get_height(bin) % h == sliver; }, std::chrono::seconds(3)))
        << gdk_window_get_height(bin) << " px for rows of " << h;
    gtk_widget_grab_focus(GTK_WIDGET(lw.tree()));
    pt::sendKey(lw.top(), GDK_KEY_End);
    GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(lw.tree()));
    // The first condition rules out a list that has nothing to scroll, where the value would count
    // as the end at once. The half pixel allows for fractional values.
    ASSERT_TRUE(pt::pumpUntil(
        [&] {
            return gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj) > 0
                   && gtk_adjustment_get_value(adj)
                          >= gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj) - 0.5;
        },
        std::chrono::seconds(3)));
    // A selected row has its own colours; without it the rows can be measured alike.
    l.deselectAll();
    pt::pump(std::chrono::milliseconds(200));

    // The rows' text ink, scan line by scan line, over the first column's
    // text in the bin window: pixels well apart from the scan line's
    // commonest colour (its row's background).
    const int width = std::min(gdk_window_get_width(bin), l.columnWidth(0));
    const int height = gdk_window_get_height(bin);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(bin, 0, 0, width, height);
    ASSERT_NE(shot, nullptr);
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    // One flag for each scan line: whether text crosses it anywhere in the first column.
    std::vector<bool> ink(static_cast<size_t>(height), false);
    for (int y = 0; y < height; ++y) {
        std::map<unsigned, int> counts;
        auto at = [&](int x) {
            const guchar* p = pixels + y * stride + x * channels;
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        for (int x = 0; x < width; ++x) {
            const auto c = at(x);
            ++counts[(unsigned(c[0]) << 16) | (unsigned(c[1]) << 8) | unsigned(c[2])];
        }
        // The colour is packed as red, green and blue into one number so that it can be a map key.
        // The commonest one is taken as the background, line by line, because the rows' stripes
        // differ.
        const unsigned common =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        for (int x = 0; x < width && !ink[size_t(y)]; ++x) {
            const auto c = at(x);
            // The sum of the three channel differences. Black on white gives 765, while a faint
            // edge pixel of 220 in each channel gives 105 and is not counted as ink.
            const int d = std::abs(c[0] - int(common >> 16)) + std::abs(c[1] - int((common >> 8) & 255))
                          + std::abs(c[2] - int(common & 255));
            ink[size_t(y)] = d > 150;
        }
    }
    g_object_unref(shot);

    // Where the ink lies in the rows shown whole, from their tops.
    int tx = 0, ty = 0;
    // Converts the top of the view to its place in the whole table, so ty is the distance
    // scrolled. With 200 rows of 20 pixels and a view of 224, it is 4000 - 224 = 3776.
    gtk_tree_view_convert_bin_window_to_tree_coords(lw.tree(), 0, 0, &tx, &ty);
    // The start values are the wrong way round on purpose: with no ink found, highest stays below
    // lowest and the check after the loop fails.
    int lowest = h, highest = -1;
    for (int y = 0; y < height; ++y) {
        // The top of the row that line y belongs to, in view coordinates. With ty 3776 and rows of
        // 20, y 10 is in row 189 with its top at 4. y 2 is in row 188 with its top at -16, which
        // is cut off and so not used for measuring.
        const int top = ((y + ty) / h) * h - ty;
        if (ink[size_t(y)] && top >= 0 && top + h <= height) {
            lowest = std::min(lowest, y - top);
            highest = std::max(highest, y - top);
        }
    }
    ASSERT_GE(highest, lowest) << "no text in the rows shown whole";
    // Makes sure that the case under test is really there: 3776 leaves 16 when divided by 20, so 4
    // pixels of the top row are in view.
    ASSERT_EQ((ty % h), h - sliver) << "the top row is in view by " << sliver << " px";
    for (int y = 0; y < height; ++y) {
        const int row = (y + ty) / h;
        const int offset = y + ty - row * h;
        if (ink[size_t(y)]) {
            // If whole rows have their text from 4 to 15 pixels down, ink at y 2 of the view, 18
            // pixels into the top row, would fail: it would be text moved into the sliver or drawn
            // over from another row.
            EXPECT_TRUE(offset >= lowest && offset <= highest)
                << "ink of row " << row << " at " << offset << " px into it; a row shown whole has its text at "
                << lowest << " to " << highest;
        }
    }
}
