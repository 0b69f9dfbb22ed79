// The list search dialog over a fake native table: the delayed reload, the
// filter rules, the remembered text, the keys that move the selection from
// the text field, and the row a double click names.
#include "core/CoreApp.h"
#include "tests/support/FakeTextMetrics.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/ui/EventMakers.h"
#include "tests/ui/FakeListNatives.h"
#include "ui/Events.h"
#include "ui/ListSearchDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using uitest::FakeNatives;
using uitest::FakeTable;
using namespace std::chrono_literals;

// A four-column table held in memory. Each row must have four cells, as itemText indexes them
// unchecked. Tests change cells directly, and a dialog shows the change only after its next load.
class SourceList : public NListView
{
public:
    explicit SourceList(ui::Window& w) : NListView(w) {}

    int rows() const override { return static_cast<int>(cells.size()); }
    int columns() const override { return 4; }
    std::string headerText(int c) const override { return std::string("Col ") + char('A' + c); }
    std::string itemText(int row, int c) const override
    {
        return cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
    }
    // Gives widths of 40, 60, 80 and 100, so each column can be told apart by its width.
    int modelColumnWidth(int c) const override { return 40 + 20 * c; }

    std::vector<std::vector<std::string>> cells;
};

using uitest::key;

class ListSearchTest : public ::testing::Test
{
protected:
    ListSearchTest()
    {
        // Set before the application is created, so that remembered filter texts land in the
        // temporary directory and no test sees another's.
        configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        app.emplace();
        CoreApp::markGuiThread();
        source = std::make_unique<SourceList>(w);
        // Rows 2, 3 and 5 contain "abc" in differing case, and rows 0 and 3 have an empty third
        // cell. The filter tests count on both.
        source->cells = {{"Soft Pad", "1", "", "x"},   {"Bass", "2", "b", "y"},     {"xABCx", "3", "c", "z"},
                         {"abc", "4", "", "w"},        {"Lead", "5", "e", "v"},     {"ABC Strings", "6", "f", "u"},
                         {"Organ", "7", "g", "t"},     {"Piano", "8", "h", "s"}};
    }
    ~ListSearchTest() override
    {
        // The list goes first, then the tasks still queued are run while the application exists.
        // The environment is restored last.
        source.reset();
        CoreApp::runPendingTasks();
        app.reset();
        configHome.reset();
    }

    static std::vector<std::string> names(const NListView& list)
    {
        std::vector<std::string> v;
        for (int i = 0; i < list.rows(); ++i)
            v.push_back(list.itemText(i, 0));
        return v;
    }
    // The cast is unchecked and holds only because the fixture's FakeNatives supplies the native
    // tables.
    static FakeTable& table(const NListView& list) { return static_cast<FakeTable&>(*list.native()); }

    testsupport::TempDir config;
    std::optional<testsupport::ScopedEnv> configHome;
    std::optional<CoreApp> app;
    // Members are destroyed in reverse order, so the fake natives and metrics outlive the window
    // declared after them.
    FakeNatives natives;
    testsupport::FakeTextMetrics metrics;
    ui::Window w;
    std::unique_ptr<SourceList> source;
};

TEST_F(ListSearchTest, TypingReloadsOnceAfterThePause)
{
    ListSearchDlg dlg(w.windowId(), "Find Voice", source.get(), nullptr, -1);
    ListSearchDlg::ListCtrl* list = dlg.list();
    EXPECT_EQ(list->rows(), 8); // no stored text: every row
    // Counted after the constructor's own load, so only reloads caused by typing are measured.
    const int rebuilds = table(*list).rebuilds;

    dlg.edit()->setText("a");
    dlg.edit()->setText("aB");
    dlg.edit()->setText("aBc");
    const auto lastKey = std::chrono::steady_clock::now();
    // Running the tasks straight after the typing must not rebuild the table, as the pause is not
    // over yet.
    CoreApp::processTasks();
    EXPECT_EQ(table(*list).rebuilds, rebuilds);
    // The limit turns a reload that never comes into a failed assertion instead of an endless
    // loop.
    const auto limit = lastKey + 5s;
    while (table(*list).rebuilds == rebuilds && std::chrono::steady_clock::now() < limit) {
        CoreApp::processTasks();
        std::this_thread::sleep_for(5ms);
    }
    const auto reloaded = std::chrono::steady_clock::now();
    ASSERT_EQ(table(*list).rebuilds, rebuilds + 1);
    EXPECT_GE(reloaded - lastKey, 450ms);
    EXPECT_EQ(names(*list), (std::vector<std::string>{"xABCx", "abc", "ABC Strings"}));
    // Each row's data is its source row.
    const Variant data = list->rowData(2);
    ASSERT_NE(std::get_if<int>(&data), nullptr);
    // The matches are source rows 2, 3 and 5, so the third row shown carries 5.
    EXPECT_EQ(*std::get_if<int>(&data), 5);
    EXPECT_EQ(list->curSel(), -1);

    // No second reload follows.
    const auto quiet = std::chrono::steady_clock::now() + 600ms;
    // Three texts were set. Watching for longer than the pause catches a reload left over from one
    // of the first two.
    while (std::chrono::steady_clock::now() < quiet) {
        CoreApp::processTasks();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(table(*list).rebuilds, rebuilds + 1);
}

TEST_F(ListSearchTest, FilterRules)
{
    // Rows without text in the required column never show.
    ListSearchDlg dlg(w.windowId(), "Required", source.get(), nullptr, 2);
    ListSearchDlg::ListCtrl* list = dlg.list();
    EXPECT_EQ(names(*list), (std::vector<std::string>{"Bass", "xABCx", "Lead", "ABC Strings", "Organ", "Piano"}));
    dlg.loadFiltered("ABC");
    // "abc" in source row 3 matches the text as well, but its third cell is empty, so the required
    // column still rules it out.
    EXPECT_EQ(names(*list), (std::vector<std::string>{"xABCx", "ABC Strings"}));
    dlg.loadFiltered("zzz");
    EXPECT_EQ(list->rows(), 0);
    EXPECT_EQ(dlg.selectedIndex(), -1);
    // Non-ASCII texts are matched as they are.
    source->cells.push_back({"Ärger", "9", "i", "r"});
    // Only the case of the first letter differs, yet nothing matches: case is ignored for ASCII
    // letters alone. The new row has text in the required column, so that is not what hides it.
    dlg.loadFiltered("ärger");
    EXPECT_EQ(list->rows(), 0);
    dlg.loadFiltered("Ärger");
    EXPECT_EQ(names(*list), std::vector<std::string>{"Ärger"});
}

TEST_F(ListSearchTest, LastTextComesBackAfterCancel)
{
    {
        ListSearchDlg dlg(w.windowId(), "Find Wave", source.get(), nullptr, -1);
        dlg.edit()->setText("pAd");
        // No tasks have run since setText, so the text is stored even though its delayed reload
        // never took place.
        dlg.endDialog(ui::ResultCancel);
    }
    ListSearchDlg again(w.windowId(), "Find Wave", source.get(), nullptr, -1);
    EXPECT_EQ(again.edit()->text(), "pAd");
    // The remembered text filters the list already in the constructor, without waiting for the
    // pause.
    EXPECT_EQ(names(*again.list()), std::vector<std::string>{"Soft Pad"});
    // Another title has its own text.
    ListSearchDlg other(w.windowId(), "Find Curve", source.get(), nullptr, -1);
    EXPECT_EQ(other.edit()->text(), "");
    // An empty title is "Search".
    ListSearchDlg untitled(w.windowId(), "", source.get(), nullptr, -1);
    EXPECT_EQ(untitled.windowTitle(), "Search");
}

TEST_F(ListSearchTest, KeysMoveTheSelectionFromTheTextField)
{
    for (int i = 0; i < 40; ++i)
        source->cells.push_back({"Row " + std::to_string(i), "", "", ""});
    ListSearchDlg dlg(w.windowId(), "Keys", source.get(), nullptr, -1);
    ListSearchDlg::ListCtrl* list = dlg.list();
    // Eleven visible rows of 22 pixels from row 1 (the list's top row rule).
    table(*list).size = {300, 11 * 22};
    ASSERT_EQ(list->visibleRows(), 11);
    const int top = list->topRow();

    struct Step
    {
        int32_t key;
        int expected;
    };
    // Down without a selection takes row 0, and Up stays there. PageDown goes to the last of the
    // eleven visible rows, top + 10, and then ten further. PageUp returns to the top visible row
    // and then to 0. End is not taken, so the selection stays.
    const Step steps[] = {{Key::Down, 0},      {Key::Up, 0},
                          {Key::Down, 1},      {Key::PageDown, top + 10},
                          {Key::PageDown, top + 20}, {Key::PageUp, top},
                          {Key::PageUp, 0},    {Key::End, 0}};
    for (const Step& s : steps) {
        const KeyEvent e = key(s.key);
        dlg.onKeyDown(e);
        EXPECT_EQ(list->curSel(), s.expected) << std::hex << s.key;
        // A key that moves the selection counts as handled even when it changes nothing, such as
        // Up on row 0. End stays unhandled.
        EXPECT_EQ(e.handled, s.key != Key::End);
    }
    // Clamped at the end.
    list->setCurSel(list->rows() - 2, {});
    // With 48 rows the selection is on row 46, and a page down stops at 47.
    dlg.onKeyDown(key(Key::PageDown));
    EXPECT_EQ(list->curSel(), list->rows() - 1);

    dlg.loadFiltered("no such row");
    // With no rows left, Down must leave the selection at -1 and not pick row 0.
    dlg.onKeyDown(key(Key::Down));
    EXPECT_EQ(list->curSel(), -1);
}

TEST_F(ListSearchTest, DoubleClickNamesTheSourceRowAfterAResort)
{
    ListSearchDlg dlg(w.windowId(), "Sorted", source.get(), nullptr, -1);
    ListSearchDlg::ListCtrl* list = dlg.list();
    int ended = 0;
    dlg.beginModal([&](int result) { ended = result; });
    // All eight names contain an "a", so the filter drops none and only the sorting changes the
    // order.
    dlg.loadFiltered("a");
    // Descending by name.
    list->onColumnClicked(0);
    // The first click sorts ascending, and the second on the same column reverses it.
    list->onColumnClicked(0);
    EXPECT_EQ(list->itemText(0, 0), "xABCx");
    list->setCurSel(1, {});
    list->itemDoubleClicked(1, 0);
    EXPECT_EQ(ended, ui::ResultOK);
    EXPECT_EQ(list->itemText(1, 0), "Soft Pad");
    // "Soft Pad" is row 1 of the sorted list but row 0 of the source, and the dialog reports the
    // source row.
    EXPECT_EQ(dlg.selectedIndex(), 0);
}

TEST_F(ListSearchTest, ShownColumnsAndAMissingSource)
{
    const qv::vector<int> shown{1, 3};
    ListSearchDlg dlg(w.windowId(), "Columns", source.get(), &shown, -1);
    ListSearchDlg::ListCtrl* list = dlg.list();
    ASSERT_EQ(list->columns(), 2);
    EXPECT_EQ(list->headerText(0), "Col B");
    EXPECT_EQ(list->headerText(1), "Col D");
    // List column 1 stands for source column 3, so this is the last cell of "Bass".
    EXPECT_EQ(list->itemText(1, 1), "y");
    // The first keeps the source's width, the last takes the rest.
    EXPECT_EQ(list->modelColumnWidth(0), 60);
    // A model width of 0 leaves the size to the table, which gives the column the remaining space,
    // checked below as more than 100.
    EXPECT_EQ(list->modelColumnWidth(1), 0);
    const std::vector<int>& widths = table(*list).widths();
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_EQ(widths[0], 60);
    EXPECT_GT(widths[1], 100);

    // Without a source no list is created, and selectedIndex() has to cope with that.
    ListSearchDlg none(w.windowId(), "Nothing", nullptr, nullptr, -1);
    EXPECT_EQ(none.list(), nullptr);
    EXPECT_EQ(none.selectedIndex(), -1);
}

} // namespace
