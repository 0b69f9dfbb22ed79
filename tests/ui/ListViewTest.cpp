// The platform-neutral list view and the ready-made list control over a fake
// native table that records widths, sort indicators, selection and reloads.
// Timers are driven by hand: a test checks that a timer is armed and fires
// its callback itself.
#include "core/CoreApp.h"
#include "tests/support/FakeTextMetrics.h"
#include "tests/ui/FakeListNatives.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/RecordingPainter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "core/Formatter.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/InputState.h"
#include "ui/NListCtrl.h"
#include "ui/NListView.h"
#include "ui/Path.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

using uitest::FakeNatives;
using uitest::FakeTable;

// Model for the tests: the overrides read the public vectors, so a test edits them and then calls
// updateContents. Sort and click hooks only append to log and never reorder texts.
class TestList : public NListView
{
public:
    explicit TestList(ui::Window& w) : NListView(w) {}

    int rows() const override { return static_cast<int>(texts.size()); }
    int columns() const override { return static_cast<int>(titles.size()); }
    std::string headerText(int c) const override { return titles[static_cast<std::size_t>(c)]; }
    // The column is ignored, so all cells of a row share one text.
    std::string itemText(int row, int) const override { return texts[static_cast<std::size_t>(row)]; }
    int modelRowHeight() const override { return 20; }
    // With widths empty each column gets 60. Otherwise widths needs an entry for each title, as
    // the index is not checked.
    int modelColumnWidth(int c) const override { return widths.empty() ? 60 : widths[static_cast<std::size_t>(c)]; }
    bool enableSort(int) const override { return true; }
    bool enableSortIndicator() const override { return true; }
    bool enableDefaultSort() const override { return withDefault; }
    void sortByColumn(int c, qv::SortDir d) override { log.push_back(qv::sprintf("sort %d %s", c, d == qv::SortDir::Ascending ? "asc" : "desc")); }
    void defaultSort() override { log.push_back("default"); }
    // The default checkColumn of -1 equals no real column index, so nothing is checkable until a
    // test sets it.
    bool isColumnCheckable(int c) const override { return c == checkColumn; }
    bool isItemChecked(int row, int) const override { return checked.count(row) != 0; }
    void setItemChecked(int row, int, bool v) override
    {
        if (v)
            checked.insert(row);
        else
            checked.erase(row);
    }
    void onItemClicked(int row, int column) override { log.push_back(qv::sprintf("clicked %d %d", row, column)); }
    // Rows without an entry return nullopt, which leaves their background to the list's own stripe
    // and selection colours.
    std::optional<Color> rowBkColor(int row) const override
    {
        auto it = rowColors.find(row);
        return it == rowColors.end() ? std::nullopt : std::optional<Color>(it->second);
    }

    // The unchecked cast holds only because FakeNatives is in place before the list is built.
    // Without it the native part would be of another type.
    FakeTable& table() const { return static_cast<FakeTable&>(*native()); }
    // Cancels before calling back, so the callback finds the timer stopped, as after a one-shot
    // timer has run out. A failed ASSERT leaves only this helper, and the calling test goes on.
    void fireSelTimer()
    {
        ASSERT_TRUE(m_selTimer.isRunning());
        m_selTimer.cancel();
        m_selTimer.callback();
    }
    bool typeAheadPending() const { return m_typeAheadTimer.isRunning(); }
    void fireTypeAhead()
    {
        ASSERT_TRUE(m_typeAheadTimer.isRunning());
        m_typeAheadTimer.cancel();
        m_typeAheadTimer.callback();
    }
    std::optional<qv::SortDir> sortDir() const { return m_sortDir; }
    int sortColumn() const { return m_sortColumn; }

    std::vector<std::string> titles{"One", "Two", "Three"};
    std::vector<int> widths;
    std::vector<std::string> texts;
    bool withDefault = true;
    int checkColumn = -1;
    std::set<int> checked;
    std::map<int, Color> rowColors;
    std::vector<std::string> log;
};

class ListViewTest : public ::testing::Test
{
protected:
    // The window gets its size before the list is created on it. The two connections turn signals
    // into a counter and a list of rows that tests can compare.
    ListViewTest()
    {
        CoreApp::markGuiThread();
        testsupport::HeadlessWindows::of(w).rect = {0, 0, 400, 300};
        list = std::make_unique<TestList>(w);
        list->selChanged.connect([this] { ++selChanges; });
        list->dblClicked.connect([this](int row, int) { doubles.push_back(row); });
    }
    // The list goes first because its connections write to selChanges and doubles. Those are
    // declared after it, so the implicit member destruction would end them before the list.
    ~ListViewTest() override { list.reset(); }

    // Declared ahead of the window and the list so that the fake backend exists when they are made
    // and is still there when they go.
    FakeNatives natives;
    ui::Window w;
    std::unique_ptr<TestList> list;
    int selChanges = 0;
    std::vector<int> doubles;
};

// Walks one column through ascending, descending and default order, then changes the column, which
// starts at ascending again whatever the previous column's state was.
TEST_F(ListViewTest, HeaderClicksCycleThroughTheSortStates)
{
    list->texts = {"a", "b"};
    list->updateContents(true, false);
    FakeTable& t = list->table();

    struct Step
    {
        int column;
        std::optional<qv::SortDir> dir;
        const char* logged;
    };
    const Step withDefault[] = {{1, qv::SortDir::Ascending, "sort 1 asc"},
                                {1, qv::SortDir::Descending, "sort 1 desc"},
                                {1, std::nullopt, "default"},
                                {1, qv::SortDir::Ascending, "sort 1 asc"},
                                {2, qv::SortDir::Ascending, "sort 2 asc"}};
    // Counts the clicks and is also the expected number of selChanged signals: each header click
    // emits one at once, without the selection timer being fired.
    int n = 0;
    for (const Step& s : withDefault) {
        // Taken anew for each step, so that the check below proves exactly one reload per click.
        const int reloads = t.reloads;
        list->onColumnClicked(s.column);
        ++n;
        EXPECT_EQ(list->log.back(), s.logged) << n;
        EXPECT_EQ(t.indicators[s.column], s.dir) << n;
        EXPECT_EQ(t.reloads, reloads + 1);
        EXPECT_EQ(selChanges, n);
    }
    // The click on column 2 removed column 1's indicator.
    EXPECT_EQ(t.indicators[1], std::nullopt);

    // A reload forgets the column and keeps the direction.
    list->updateContents(true, false);
    EXPECT_EQ(list->sortColumn(), -1);
    EXPECT_EQ(list->sortDir(), qv::SortDir::Ascending);

    // Without default sorting the third click is ascending again.
    list->withDefault = false;
    // The reload set the column to -1, so the first click on column 1 counts as a new column. It
    // sorts ascending even though the kept direction is already ascending.
    list->log.clear();
    list->onColumnClicked(1);
    list->onColumnClicked(1);
    list->onColumnClicked(1);
    EXPECT_EQ(list->log, (std::vector<std::string>{"sort 1 asc", "sort 1 desc", "sort 1 asc"}));
}

TEST_F(ListViewTest, SelectionNotificationsCollapseAndDoubleClicksDropThem)
{
    list->texts = {"a", "b", "c"};
    list->updateContents(true, false);
    // Three changes in a row arm the timer but emit nothing. The single fire that follows reports
    // them together, so the count goes from 0 to 1, not to 3.
    for (int i = 0; i < 3; ++i)
        list->selectionChanged();
    EXPECT_EQ(selChanges, 0);
    list->fireSelTimer();
    EXPECT_EQ(selChanges, 1);

    // This change would normally be reported when the timer fires. The double click that follows
    // emits dblClicked for row 2 and discards the waiting notification.
    list->selectionChanged();
    list->itemDoubleClicked(2, 0);
    EXPECT_EQ(doubles, std::vector<int>{2});
    // Runs whatever was posted as a task, so that the unchanged count of 1 also rules out a
    // notification that was merely queued.
    CoreApp::runPendingTasks();
    EXPECT_EQ(selChanges, 1);
}

// Rows are Zulu 0, Bravo 1, Alpha 2, Abacus 3 and Ärger 4. The expected selections below are these
// indices.
TEST_F(ListViewTest, TypeAheadSelectsByPrefix)
{
    list->texts = {"Zulu", "Bravo", "Alpha", "Abacus", "Ärger"};
    list->typeAhead = true;
    list->updateContents(true, false);

    // One burst: "ab".
    list->onTextEntry('A');
    // The second key arrives before the timer fires, so both letters form the prefix "ab". Only
    // Abacus at row 3 has it.
    list->onTextEntry('B');
    list->fireTypeAhead();
    EXPECT_EQ(list->curSel(), 3);

    // "a", pause, "b".
    list->onTextEntry('A');
    // The earlier fire emptied the collected text, so the prefix is just "a". The result is Alpha
    // at 2, whereas a search beginning on the selected row 3 would have found Abacus again.
    list->fireTypeAhead();
    EXPECT_EQ(list->curSel(), 2);
    // Had the "a" been kept across the pause, the prefix would be "ab" and row 3 would be
    // selected. Bravo at row 1 shows that it was dropped.
    list->onTextEntry('B');
    list->fireTypeAhead();
    EXPECT_EQ(list->curSel(), 1);

    // Special keys and codes above 127 add nothing.
    list->onTextEntry(0xC4);
    list->onTextEntry(Key::Down);
    EXPECT_FALSE(list->typeAheadPending());

    // Non-ASCII texts are compared unfolded.
    EXPECT_EQ(list->findItem(0, "ärger"), -1);
    EXPECT_EQ(list->findItem(0, "Ärger"), 4);
    // An empty prefix matches the start row itself, while a negative start row finds nothing,
    // although Alpha and Abacus would match "a".
    EXPECT_EQ(list->findItem(0, ""), 0);
    EXPECT_EQ(list->findItem(-1, "a"), -1);

    list->typeAhead = false;
    // Selects row 0 first, so that a wrongly accepted B would show as a move to Bravo at row 1.
    list->setCurSel(0, {});
    list->onTextEntry('B');
    EXPECT_FALSE(list->typeAheadPending());
    EXPECT_EQ(list->curSel(), 0);

    list->texts.clear();
    list->updateContents(true, false);
    // With no rows there is no start row to match, so even the empty prefix gives -1.
    EXPECT_EQ(list->findItem(0, ""), -1);
}

// Checks the row that each key would lead to. The list's selection is set by hand before each
// group, as keyToRow itself does not move it.
TEST_F(ListViewTest, NavigationKeysLeadToRows)
{
    list->texts.assign(100, "x");
    list->updateContents(true, false);
    FakeTable& t = list->table();
    // Top row 10, eleven visible rows of 20 pixels.
    t.size = {315, 220};
    t.top = 180;
    // The page key results depend on this geometry, so fatal asserts check it first: 220 pixels
    // divided by rows of 20 give 11.
    ASSERT_EQ(list->topRow(), 10);
    ASSERT_EQ(list->visibleRows(), 11);

    EXPECT_EQ(list->keyToRow(Key::Down), 0); // nothing selected
    EXPECT_EQ(list->keyToRow(Key::Up), 0);
    list->setCurSel(10, {});
    EXPECT_EQ(list->keyToRow(Key::Home), 0);
    EXPECT_EQ(list->keyToRow(Key::End), 99);
    // Page down first goes to the last visible row: top row 10 plus 11 rows less one is 20. From
    // there the next press moves by 10 rows to 30, so one row stays in view.
    EXPECT_EQ(list->keyToRow(Key::PageDown), 20);
    list->setCurSel(20, {});
    EXPECT_EQ(list->keyToRow(Key::PageDown), 30);
    list->setCurSel(15, {});
    // Page up mirrors this: from 15 inside the page it stops at the top row 10, and from the top
    // row it moves 10 rows further to 0.
    EXPECT_EQ(list->keyToRow(Key::PageUp), 10);
    list->setCurSel(10, {});
    EXPECT_EQ(list->keyToRow(Key::PageUp), 0);

    list->texts.clear();
    list->updateContents(true, false);
    // Without rows there is no first row to return, so Home gives -1, not 0.
    EXPECT_EQ(list->keyToRow(Key::Home), -1);
}

TEST_F(ListViewTest, ClicksOnCheckableCellsToggle)
{
    list->texts = {"a", "b"};
    list->checkColumn = 1;
    list->updateContents(true, false);
    FakeTable& t = list->table();
    const int reloads = t.reloads;
    // Row 1 was unchecked, so the click turns it on through setItemChecked. The click hook is
    // called as well.
    list->itemClicked(1, 1);
    EXPECT_EQ(list->checked, std::set<int>{1});
    // Row -1 means a click outside the rows. It toggles nothing, yet it still reaches
    // onItemClicked and counts among the two reloads expected for the checkable column.
    list->itemClicked(-1, 1);
    EXPECT_EQ(list->checked, std::set<int>{1});
    EXPECT_EQ(t.reloads, reloads + 2);
    // Column 0 is not checkable, so the click is logged but causes no reload.
    list->itemClicked(0, 0);
    EXPECT_EQ(t.reloads, reloads + 2);
    EXPECT_EQ(list->log, (std::vector<std::string>{"clicked 1 1", "clicked -1 1", "clicked 0 0"}));
}

// A model width of 0 marks the column that takes what is left. Each fixed column with a title
// costs its width plus 3 pixels, and a column with an empty title gets width 0.
TEST_F(ListViewTest, FixedColumnsShareTheWidth)
{
    list->texts = {"a"};
    // Column 2 asks for 80, but its title is empty in the first case, so it takes nothing: 300 -
    // 40 - 3 leaves 257 for column 1.
    list->widths = {40, 0, 80};
    list->titles = {"A", "B", ""};
    list->updateContents(true, false);
    FakeTable& t = list->table();
    // 315 pixels less the 15 of the scroll bar.
    EXPECT_EQ(t.widths(), (std::vector<int>{40, 300 - 40 - 3, 0}));

    list->titles = {"A", "B", "C"};
    list->updateContents(true, false);
    // Now both fixed columns count: 40 + 80 is 120, and two gaps of 3 make 6, which leaves 174.
    EXPECT_EQ(t.widths(), (std::vector<int>{40, 300 - 120 - 2 * 3, 80}));

    list->titles = {"", "B", ""};
    list->updateContents(true, false);
    // With both neighbours untitled nothing is subtracted, neither widths nor gaps, and column 1
    // gets all 300.
    EXPECT_EQ(t.widths(), (std::vector<int>{0, 300, 0}));
}

TEST_F(ListViewTest, UserColumnWidthsAreStoredInUnits)
{
    // Directory and variable are set up before the app and outlive it, so that the profile is
    // written below the temporary directory and not in the user's own settings.
    testsupport::TempDir config;
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    {
        CoreApp app;
        w.d_func()->uiScale = 2;
        list->texts = {"a"};
        list->setColumnSizingUser("cols");
        list->updateContents(true, false);
        FakeTable& t = list->table();
        // Sets the pixel widths in the fake table as if the user had dragged the columns. Stored
        // values are pixels divided by the scale of 2, hence 80, 400 and 160 become 40, 200 and
        // 80.
        t.widths() = {80, 400, 160};
        list->storeColumnSizes();
        EXPECT_EQ(app.readProfileString("NListView", "cols", ""), "40,200,80");

        struct Case
        {
            const char* stored;
            std::vector<int> widths;
        };
        // Widths edited by hand: negative or beyond any screen count as absent.
        const Case cases[] = {{"40,x,80", {80, 60, 160}},
                              {"40,200,80,99", {80, 400, 160}},
                              {"", {60, 60, 60}},
                              {"-40,200,-1", {60, 400, 60}},
                              {"99999999999,2147483647,100001", {60, 60, 60}}};
        for (const Case& c : cases) {
            app.writeProfileString("NListView", "cols", c.stored);
            // The stored text is read again on this reload, so each case must write first and
            // update afterwards.
            list->updateContents(true, false);
            EXPECT_EQ(t.widths(), c.widths) << c.stored;
        }
        w.d_func()->uiScale = 1;
    }
}

// Records paths as "path" with the rect of their points and whether the
// arcs lie in the upper half (a rounded top) or the lower one.
class PathPainter : public testsupport::RecordingPainter
{
public:
    void drawPath(const ui::Path& path, float, ui::EdgeStyle) override
    {
        // The start values lie beyond any real coordinate, so the first point replaces both
        // limits.
        float minY = 1e9f, maxY = -1e9f, arcY = 0;
        int arcs = 0;
        for (const auto& sub : path.subPaths())
            for (const auto& op : sub.ops) {
                // Only curved steps are averaged, straight ones merely extend the limits. In a
                // path from y 0 to 20 whose curves average 4, 4 is less than the middle 10 and the
                // result is pathTop.
                if (op.kind == ui::Path::Op::Arc || op.kind == ui::Path::Op::ArcNegative || op.kind == ui::Path::Op::CurveTo) {
                    arcY += op.p.y;
                    ++arcs;
                }
                minY = std::min(minY, op.p.y);
                maxY = std::max(maxY, op.p.y);
            }
        // The count is tested first to keep the division from running with zero. A path without
        // curves is therefore reported as pathBottom.
        const bool top = arcs > 0 && arcY / static_cast<float>(arcs) < (minY + maxY) / 2;
        // Only the operation name is filled in, so tests can compare nothing else of a recorded
        // path.
        calls.push_back({top ? "pathTop" : "pathBottom", {}, {}, {}, {}});
    }
};

TEST_F(ListViewTest, RowBackgroundsFormRoundedBlocks)
{
    list->texts.assign(6, "x");
    // Switches the stripes off, so that an uncoloured row draws nothing at all and row 3 can be
    // expected empty.
    list->setAlternatingColors({}, {});
    const Color red(1, 0, 0, 1), blue(0, 0, 1, 1);
    // Rows 0 to 2 are one red block, row 3 is a gap and rows 4 and 5 are a blue block. A row is
    // rounded only at an end without a neighbour of its block, so row 1 stays square.
    list->rowColors = {{0, red}, {1, red}, {2, red}, {4, blue}, {5, blue}};
    list->updateContents(true, false);

    // fillRect: square, fillRoundedRect: both ends, paths: one end.
    const char* expected[] = {"pathTop", "fillRect", "pathBottom", nullptr, "pathTop", "pathBottom"};
    for (int row = 0; row < 6; ++row) {
        PathPainter p;
        list->drawRowBackground(p, {0, static_cast<float>(row * 20), 300, 20}, row);
        if (!expected[row]) {
            EXPECT_TRUE(p.calls.empty()) << row;
            continue;
        }
        // Fatal, because the next line indexes the first call. It also shows that a row is painted
        // in a single step.
        ASSERT_EQ(p.calls.size(), 1u) << row;
        EXPECT_EQ(p.calls[0].op, expected[row]) << row;
    }

    // A selected row between unselected ones is rounded on both sides; the
    // selection colour function loses alpha without the focus.
    list->rowColors.clear();
    // The function returns full alpha. The drawn 0.7 is thus applied by the list, and it
    // disappears below once EditRunning is set.
    list->setSelectionColor([] { return Color(0, 1, 0, 1.0f); });
    list->setCurSel(3, {});
    PathPainter p;
    list->drawRowBackground(p, {0, 60, 300, 20}, 3);
    ASSERT_EQ(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0].op, "fillRoundedRect");
    EXPECT_NEAR(p.calls[0].color.alphaf(), 0.7f, 3e-3);
    // Adds the flag to those already set. It is removed again afterwards, so that the last check
    // runs in the earlier state.
    list->setFlags(list->flags() | ui::NWidget::EditRunning);
    PathPainter active;
    list->drawRowBackground(active, {0, 60, 300, 20}, 3);
    EXPECT_NEAR(active.calls.back().color.alphaf(), 1.0f, 1e-3);
    list->setFlags(list->flags() & ~ui::NWidget::EditRunning);

    // Selected 2 and 3: row 3 is rounded at its bottom only.
    list->setCurSel(3, {2});
    PathPainter two;
    list->drawRowBackground(two, {0, 60, 300, 20}, 3);
    EXPECT_EQ(two.calls.back().op, "pathBottom");
}

TEST_F(ListViewTest, DefaultColoursStripeOddRowsAndTintTheSortedColumn)
{
    testsupport::FakeTextMetrics metrics;
    list->texts = {"a", "b"};
    list->updateContents(true, false);
    // This test sets no stripe colours, so the defaults apply: row 0 paints nothing and row 1
    // paints one separator-coloured background.
    PathPainter even, odd;
    list->drawRowBackground(even, {0, 0, 300, 20}, 0);
    list->drawRowBackground(odd, {0, 20, 300, 20}, 1);
    EXPECT_TRUE(even.calls.empty());
    ASSERT_EQ(odd.calls.size(), 1u);
    EXPECT_EQ(odd.calls[0].color, SeparatorColor(7));

    // Makes column 0 the sorted one. The hook only logs, so the rows stay put and cell 0,0 now
    // gets its tint before its text.
    list->onColumnClicked(0);
    testsupport::RecordingPainter cell;
    list->onDrawItem(cell, {-5, 0, 60, 20}, 0, 0);
    ASSERT_FALSE(cell.calls.empty());
    EXPECT_EQ(cell.calls[0].op, "fillRect");
    EXPECT_NEAR(cell.calls[0].color.alphaf(), 6.0f / 255.0f, 1e-4);
    // The text starts 4 pixels into the cell, also where the cell begins
    // left of the view.
    EXPECT_EQ(cell.calls.back().op, "drawText");
    // The cell starts at -5, and -5 + 4 is -1. The inset is also taken from the width, 60 - 4, so
    // the text ends where the cell ends.
    EXPECT_FLOAT_EQ(cell.calls.back().rect.x, -1);
    EXPECT_FLOAT_EQ(cell.calls.back().rect.width, 56);
}

// ---- NListCtrl ---------------------------------------------------------------------------

class ListCtrlTest : public ::testing::Test
{
protected:
    ListCtrlTest()
    {
        CoreApp::markGuiThread();
        testsupport::HeadlessWindows::of(w).rect = {0, 0, 400, 300};
        list = std::make_unique<NListCtrl>(w);
    }

    // Reads the texts in their present row order, so a comparison with the expected vector checks
    // the sort result.
    std::vector<std::string> column(int c) const
    {
        std::vector<std::string> r;
        for (int i = 0; i < list->rows(); ++i)
            r.push_back(list->itemText(i, c));
        return r;
    }
    // Replaces the rows but keeps the columns, so a test adds its columns once and can fill
    // several times.
    void fill(const std::vector<std::string>& texts)
    {
        list->clearRows(false);
        for (const std::string& t : texts)
            list->appendItem(t);
        // This reload fixes the load order that the default sort goes back to. Rows appended later
        // do not have a place in it yet.
        list->updateContents(true, false);
    }

    FakeNatives natives;
    testsupport::FakeTextMetrics metrics;
    ui::Window w;
    std::unique_ptr<NListCtrl> list;
};

TEST_F(ListCtrlTest, TextsSortNaturallyFoldedWithEmptiesLast)
{
    list->addColumn("Name", 100, false);
    list->addColumn("Value", 100, false);
    using V = std::vector<std::string>;
    // A plain character comparison would put "item 10" first, as 1 is less than 2. Natural order
    // compares the numbers 2 and 10.
    fill({"item 10", "item 2"});
    list->sortByColumn(0, qv::SortDir::Ascending);
    EXPECT_EQ(column(0), (V{"item 2", "item 10"}));

    // The literal is split because a hex escape takes in all hex digits that follow, and the
    // letter a is one.
    fill({"b", "1", "\xC3\xA9" "a", "A"});
    list->sortByColumn(0, qv::SortDir::Ascending);
    EXPECT_EQ(column(0), (V{"1", "\xC3\xA9" "a", "A", "b"}));

    fill({"", "b", "", "a"});
    list->sortByColumn(0, qv::SortDir::Ascending);
    EXPECT_EQ(column(0), (V{"a", "b", "", ""}));
    // Descending is not the reverse of ascending: a and b swap, but the two empty texts stay at
    // the end.
    list->sortByColumn(0, qv::SortDir::Descending);
    EXPECT_EQ(column(0), (V{"b", "a", "", ""}));
}

TEST_F(ListCtrlTest, ValuesDecideWhereTheFirstRowHasOne)
{
    list->addColumn("Name", 100, false);
    using V = std::vector<std::string>;
    fill({"b", "a", "c"});
    // The values rank the rows a, c, b, while their texts would give a, b, c, so the result shows
    // which of them was used.
    const int values[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i)
        list->setItemValue(i, 0, values[i]);
    list->sortByColumn(0, qv::SortDir::Ascending);
    EXPECT_EQ(column(0), (V{"a", "c", "b"}));

    // Different alternatives compare equal: the order stays.
    fill({"x", "y", "z"});
    list->setItemValue(0, 0, 5);
    list->setItemValue(1, 0, Date{2020, 1, 1});
    list->setItemValue(2, 0, 1);
    list->sortByColumn(0, qv::SortDir::Ascending);
    EXPECT_EQ(column(0), (V{"x", "y", "z"}));

    // The null date counts as empty and goes last both ways.
    fill({"d1", "null", "d2"});
    list->setItemValue(0, 0, Date{2001, 5, 1});
    // By its year this date would come first when ascending. Its last place in both directions
    // comes from being treated as empty.
    list->setItemValue(1, 0, Date{1900, 1, 1});
    list->setItemValue(2, 0, Date{1999, 5, 1});
    list->sortByColumn(0, qv::SortDir::Ascending);
    EXPECT_EQ(column(0), (V{"d2", "d1", "null"}));
    list->sortByColumn(0, qv::SortDir::Descending);
    EXPECT_EQ(column(0), (V{"d1", "d2", "null"}));

    // A new text drops the value.
    list->setItemText(0, 0, "t");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(list->itemValue(0, 0)));
    list->setItemValue(0, 0, 7);
    EXPECT_EQ(list->itemText(0, 0), "t");
}

TEST(VariantTest, LessAndEmpty)
{
    EXPECT_TRUE(variant_less_than(Variant{1}, Variant{2}));
    // Neither order of an int and a string is less, which makes the two equal for sorting.
    EXPECT_FALSE(variant_less_than(Variant{1}, Variant{std::string("a")}));
    EXPECT_FALSE(variant_less_than(Variant{std::string("a")}, Variant{1}));
    EXPECT_TRUE(variant_less_than(Variant{std::string("ab")}, Variant{std::string("abc")}));
    EXPECT_TRUE(variant_less_than(Variant{DateTime(2000, 1, 1, 5)}, Variant{DateTime(2000, 1, 1, 6)}));
    // Vectors compare by length first: one element is less than two, although 1 is greater than 0.
    EXPECT_TRUE(variant_less_than(Variant{qv::vector<int>{1}}, Variant{qv::vector<int>{0, 0}}));
    EXPECT_FALSE(variant_less_than(Variant{}, Variant{}));
    EXPECT_TRUE(variant_is_empty(Variant{}));
    EXPECT_TRUE(variant_is_empty(Variant{std::string()}));
    // Zero is a real value and must not sink to the end with the empty ones.
    EXPECT_FALSE(variant_is_empty(Variant{0}));
    // Month 13 is no valid date and counts as empty, and so does the null day 1900-01-01 even with
    // a time of 10 hours.
    EXPECT_TRUE(variant_is_empty(Variant{Date{2000, 13, 1}}));
    EXPECT_TRUE(variant_is_empty(Variant{DateTime(1900, 1, 1, 10)}));
    EXPECT_FALSE(variant_is_empty(Variant{Date{2000, 12, 31}}));
}

TEST_F(ListCtrlTest, ThirdClickRestoresTheLoadOrder)
{
    list->addColumn("Name", 100, false);
    using V = std::vector<std::string>;
    fill({"A", "B", "C"});
    // The first click sorts ascending and the second descending, so the third one reaches the
    // default sort.
    list->onColumnClicked(0);
    list->onColumnClicked(0);
    EXPECT_EQ(column(0), (V{"C", "B", "A"}));
    list->onColumnClicked(0);
    EXPECT_EQ(column(0), (V{"A", "B", "C"}));

    // Appended after the reload: order 0, so it moves up with row 0.
    list->onColumnClicked(0);
    list->onColumnClicked(0);
    // The rows are now C, B, A, D. A and D both have order 0, and the sort keeps equal rows in
    // sequence, so A stays ahead of D, followed by B and C.
    list->appendItem("D");
    list->onColumnClicked(0);
    EXPECT_EQ(column(0), (V{"A", "D", "B", "C"}));
}

TEST_F(ListCtrlTest, TitleWidthColumnsFitTheTitle)
{
    // A width of -1 has the list derive the width from the title, which gives 90 here, while the
    // 50 of the other column is returned as given.
    list->addColumn("Name", -1, false);
    list->addColumn("Other", 50, false);
    EXPECT_EQ(list->modelColumnWidth(0), 90);
    EXPECT_EQ(list->modelColumnWidth(1), 50);
    // Nothing in the test sets a mode, so 1 is the control's default.
    EXPECT_EQ(list->selectionMode(), 1);
}

} // namespace
