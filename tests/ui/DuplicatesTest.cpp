// The duplicate finder over a fake native table: keys and groups, the check
// list's model, the dialog's ticks, status and confirmation, and the CSV
// export. Progress runs and message boxes are scripted.
#include "core/CoreApp.h"
#include "core/FileAccess.h"
#include "tests/support/FakeTextMetrics.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "tests/ui/FakeListNatives.h"
#include "ui/DuplicateRowDlg.h"
#include "ui/FilePrompts.h"
#include "ui/Label.h"
#include "ui/Menu.h"
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using uitest::FakeNatives;

// A source list of texts by row and column.
class SourceList : public NListView
{
public:
    explicit SourceList(ui::Window& w) : NListView(w) {}

    // Counted from cells at every call, so a test can swap the table between two steps without
    // telling the list.
    int rows() const override { return static_cast<int>(cells.size()); }
    int columns() const override { return static_cast<int>(titles.size()); }
    std::string headerText(int c) const override { return titles[static_cast<std::size_t>(c)]; }
    // Indexes are not checked: a row needs a text for each column that is asked for, and columns()
    // counts the titles, not the cells.
    std::string itemText(int row, int c) const override
    {
        return cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
    }
    // Differs by column, 50 then 60, so a width taken from the wrong column shows up.
    int modelColumnWidth(int c) const override { return 50 + 10 * c; }

    std::vector<std::string> titles{"Name", "Kind"};
    std::vector<std::vector<std::string>> cells;
};

// The groups as sets of source rows, each with its ticks in list order.
std::set<std::vector<std::pair<int, bool>>> groupsOf(const DuplicateItems<RowItem>& items)
{
    // A set, so the order in which groups come out does not matter, while the order of rows inside
    // a group does.
    std::set<std::vector<std::pair<int, bool>>> groups;
    std::vector<std::pair<int, bool>> current;
    int group = 0;
    for (const DuplicateItem<RowItem>& item : items) {
        // A change of number closes the group before it. Items of one group must stand together:
        // if they were split, they would come out as two entries and the comparison would fail.
        // The check for empty keeps the first item from storing an empty group.
        if (item.group != group && !current.empty()) {
            groups.insert(current);
            current.clear();
        }
        group = item.group;
        current.emplace_back(item.item.row, item.selected);
    }
    // No change of number follows the last group, so it is stored here.
    if (!current.empty())
        groups.insert(current);
    return groups;
}

// Runs every progress run at once on the calling thread over a hidden
// dialog, recording the step counts asked for.
struct ScriptedProgress
{
    ScriptedProgress()
    {
        // The backend is shared by the whole program, so the old one is kept and put back by the
        // destructor. The lambda holds this, so the object must stay in place and outlive the
        // runs.
        old = SetRunProgressBackend([this](const std::string&, int steps, std::function<void(ProgressDlg&)> work,
                                           std::function<void(ProgressDlg&)> done, const std::string&) {
            // Recorded before the test for zero, so a run without steps is still seen in the list
            // although neither of its callbacks is called.
            runs.push_back(steps);
            if (steps <= 0)
                return;
            ProgressDlg dialog;
            dialog.processEvents = false;
            // Both callbacks finish before the caller goes on, so a test can check the result
            // directly after the call that started the run.
            work(dialog);
            if (done)
                done(dialog);
        });
    }
    ~ScriptedProgress() { SetRunProgressBackend(std::move(old)); }
    RunProgressBackend old;
    std::vector<int> runs;
};

// Answers every message box with `answer` and records the texts.
struct ScriptedBoxes
{
    ScriptedBoxes()
    {
        old = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion completion) {
            texts.push_back(r.message);
            // The answer goes out both ways, through the completion and as the return value, so
            // callers of either kind get the same one.
            if (completion)
                completion(answer);
            return answer;
        });
    }
    ~ScriptedBoxes() { SetMessageBoxBackend(std::move(old)); }
    MessageBoxShow old;
    std::vector<std::string> texts;
    // No by default: a test that wants the deletion to go through has to set Yes first.
    int answer = ui::ResultNo;
};

class DuplicatesTest : public ::testing::Test
{
protected:
    DuplicatesTest()
    {
        CoreApp::markGuiThread();
        source = std::make_unique<SourceList>(w);
    }
    ~DuplicatesTest() override
    {
        // The source goes while its window still exists. Tasks still queued then run before the
        // members are destroyed, so they find the window and the fakes alive and do not leak into
        // the next test.
        source.reset();
        CoreApp::runPendingTasks();
    }

    // Declared ahead of the window, so the fakes are in place before it is built and are removed
    // after it.
    FakeNatives natives;
    testsupport::FakeTextMetrics metrics;
    ui::Window w;
    std::unique_ptr<SourceList> source;
};

TEST_F(DuplicatesTest, RowsGroupByFoldedKeyTexts)
{
    source->cells = {{"Piano", "a"},  {"Organ", "b"},  {"PIANO", "c"}, {"Ärger", "d"},
                     {"ärger", "e"},  {"Bass", "f"},   {"bass", "g"},  {"BASS", "h"},
                     {"", "i"},       {"Organ 2", "j"}};
    const qv::vector<int> columns{0};
    const Duplicates<RowItem> groups = FindDuplicates(source.get(), columns);
    DuplicateItems<RowItem> items;
    groups.calculate(items, nullptr);
    // Case-folded ASCII groups (also where another column differs); the
    // non-ASCII texts are not folded.
    EXPECT_EQ(groupsOf(items), (std::set<std::vector<std::pair<int, bool>>>{
                                   {{0, false}, {2, true}},
                                   {{5, false}, {6, true}, {7, true}},
                               }));
    // Numbers run from 1 and members of a group stand together.
    std::set<int> numbers;
    for (const auto& item : items)
        numbers.insert(item.group);
    EXPECT_EQ(numbers, (std::set<int>{1, 2}));
    // One ticked row from the Piano pair and two from the Bass three.
    EXPECT_EQ(items.selectedItems().size(), 3u);

    // Two key columns: only rows agreeing in both.
    source->cells = {{"A", "x"}, {"a", "y"}, {"a", "X"}};
    const qv::vector<int> both{0, 1};
    items.clear();
    FindDuplicates(source.get(), both).calculate(items);
    EXPECT_EQ(groupsOf(items), (std::set<std::vector<std::pair<int, bool>>>{{{0, false}, {2, true}}}));
}

TEST_F(DuplicatesTest, SharedKeysAloneDoNotMakeDuplicates)
{
    // Rows whose keys collide are told apart by their texts.
    source->cells = {{"a", ""}, {"b", ""}, {"A", ""}, {"c", ""}};
    const qv::vector<int> columns{0};
    Duplicates<RowItem> groups;
    for (int row = 0; row < 4; ++row)
        groups[42].push_back(RowItem{row, &columns, source.get()});
    DuplicateItems<RowItem> items;
    groups.calculate(items);
    EXPECT_EQ(groupsOf(items), (std::set<std::vector<std::pair<int, bool>>>{{{0, false}, {2, true}}}));

    groups.clear();
    groups[42].push_back(RowItem{0, &columns, source.get()});
    groups[42].push_back(RowItem{1, &columns, source.get()});
    // The list still holds the pair found above, so an empty result also shows that calculate
    // starts its output afresh.
    groups.calculate(items);
    EXPECT_TRUE(items.empty());
}

TEST_F(DuplicatesTest, CheckListShowsTheSourceWithBandsAndBoxes)
{
    source->cells = {{"x", "1"}, {"y", "2"}, {"z", "3"}};
    DuplicateRowListView list(w, source.get());
    // The items are placed by hand, without key columns, since showing them compares nothing.
    // Source rows 2, 0, 1, 0 differ from the list positions, which makes a mix-up of the two
    // visible.
    list.items.push_back({RowItem{2, nullptr, source.get()}, 1, false});
    list.items.push_back({RowItem{0, nullptr, source.get()}, 1, true});
    list.items.push_back({RowItem{1, nullptr, source.get()}, 2, false});
    list.items.push_back({RowItem{0, nullptr, source.get()}, 3, false});
    list.updateContents(true, false);

    EXPECT_EQ(list.columns(), 2);
    EXPECT_EQ(list.headerText(1), "Kind");
    // List row 0 stands for source row 2, whose second text is "3"; list row 2 stands for source
    // row 1.
    EXPECT_EQ(list.itemText(0, 1), "3");
    EXPECT_EQ(list.itemText(2, 0), "y");
    // The first column is 20 wider than in the source, because it also carries the tick box.
    EXPECT_EQ(list.modelColumnWidth(0), 50 + 20);
    EXPECT_EQ(list.modelColumnWidth(1), 60);
    // A faint band for the even groups only.
    EXPECT_EQ(list.rowBkColor(0), std::nullopt);
    EXPECT_EQ(list.rowBkColor(2), Color(0.0f, 0.0f, 0.0f, 12.0f / 255.0f));
    EXPECT_EQ(list.rowBkColor(3), std::nullopt);
    // The box sits in the first column; a click toggles the tick.
    EXPECT_TRUE(list.isColumnCheckable(0));
    EXPECT_FALSE(list.isColumnCheckable(1));
    EXPECT_TRUE(list.isItemChecked(1, 0));
    list.itemClicked(1, 0);
    EXPECT_FALSE(list.isItemChecked(1, 0));
    list.itemClicked(2, 0);
    EXPECT_TRUE(list.items[2].selected);
}

TEST_F(DuplicatesTest, DialogTicksCountsAndConfirms)
{
    ScriptedProgress progress;
    ScriptedBoxes boxes;
    source->cells = {{"Piano", "a"}, {"Bass", "b"}, {"piano", "c"}, {"Lead", "d"},
                     {"PIANO", "e"}, {"bass", "f"}};
    const qv::vector<int> columns{0};
    DuplicateRowDlg dlg(source.get(), columns, w.windowId());
    EXPECT_EQ(dlg.windowTitle(), "Remove Duplicates");
    // Three keys, Piano, Bass and Lead: a text that occurs once still has an entry here and is
    // dropped only when the groups are calculated.
    EXPECT_EQ(dlg.groups().size(), 3u); // keyed at once
    EXPECT_TRUE(dlg.statusLabel()->text().empty());
    dlg.onInitWindow();
    EXPECT_TRUE(progress.runs.empty()); // the grouping waits for the shown window
    CoreApp::runPendingTasks();
    // One run, with a step for each key. It comes from a queued task, which is why the record was
    // still empty directly after onInitWindow.
    ASSERT_EQ(progress.runs, std::vector<int>{3});

    DuplicateRowListView* list = dlg.list();
    // Three Piano and two Bass rows; Lead, at source row 3, is gone. The status counts the first
    // row of each group too.
    EXPECT_EQ(list->rows(), 5);
    EXPECT_EQ(dlg.statusLabel()->text(), "5 Duplicates");
    const auto initial = groupsOf(list->items);
    EXPECT_EQ(initial, (std::set<std::vector<std::pair<int, bool>>>{{{0, false}, {2, true}, {4, true}},
                                                                    {{1, false}, {5, true}}}));
    dlg.selectNone();
    EXPECT_TRUE(list->items.selectedItems().empty());
    dlg.selectAll();
    // Selecting all gives back the first state, so the first row of each group stays unticked here
    // as well.
    EXPECT_EQ(groupsOf(list->items), initial);

    // Two ticked: asked; No keeps the dialog and the ticks.
    dlg.selectNone();
    for (int i = 0; i < list->rows(); ++i)
        if (list->items[static_cast<std::size_t>(i)].item.row >= 4)
            list->setItemChecked(i, 0, true);
    const qv::vector<int> ticked = list->items.selectedItems();
    ASSERT_EQ(ticked.size(), 2u);
    // False means the dialog stays open, so nothing may have been handed over in rowsToDelete yet.
    EXPECT_FALSE(dlg.done(ui::ResultOK));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Are you sure you want to delete 2 records?"});
    EXPECT_TRUE(dlg.rowsToDelete.empty());
    EXPECT_EQ(list->items.selectedItems(), ticked);

    // Yes: the source rows of the ticked items in list order.
    boxes.answer = ui::ResultYes;
    EXPECT_TRUE(dlg.done(ui::ResultOK));
    // Built from the ticks rather than written out, because the order of the two groups in the
    // list is not fixed.
    qv::vector<int> expected;
    for (int i : ticked)
        expected.push_back(list->items[static_cast<std::size_t>(i)].item.row);
    EXPECT_EQ(dlg.rowsToDelete, expected);

    // Cancel, and OK without ticks, close without asking.
    dlg.rowsToDelete.clear();
    dlg.selectNone();
    EXPECT_TRUE(dlg.done(ui::ResultOK));
    EXPECT_TRUE(dlg.done(ui::ResultCancel));
    // One question for the No and one for the Yes; the two closes just above added none.
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_TRUE(dlg.rowsToDelete.empty());
}

TEST_F(DuplicatesTest, StatusOfListsWithoutDuplicates)
{
    ScriptedProgress progress;
    const qv::vector<int> columns{0};
    {
        // Rows but no equal keys: "0 Duplicates".
        source->cells = {{"a", ""}, {"b", ""}};
        DuplicateRowDlg dlg(source.get(), columns, w.windowId());
        dlg.onInitWindow();
        CoreApp::runPendingTasks();
        EXPECT_EQ(dlg.statusLabel()->text(), "0 Duplicates");
    }
    {
        // An empty source runs nothing; the status stays empty.
        source->cells.clear();
        DuplicateRowDlg dlg(source.get(), columns, w.windowId());
        dlg.onInitWindow();
        CoreApp::runPendingTasks();
        // The first dialog asked for two steps, one per key. The second asked for zero, and the
        // scripted backend returns before the callbacks, so its status text is never set.
        EXPECT_EQ(progress.runs, (std::vector<int>{2, 0}));
        EXPECT_TRUE(dlg.statusLabel()->text().empty());
        EXPECT_EQ(dlg.list()->rows(), 0);
    }
}

// A ";"-separated CSV reader of the common kind: quoted fields may hold the
// separator and line breaks; "" inside quotes is one quote.
std::vector<std::vector<std::string>> readCsv(const std::string& text)
{
    // Starts with one open row, so rows.back() is valid from the first character on.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            // The quote itself is not stored. Up to the closing one, separators and line breaks
            // are taken as plain text.
            quoted = true;
        } else if (c == ';') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    // The line break at the end of the text has opened one more row, which is removed if nothing
    // came after it.
    if (rows.back().empty() && field.empty())
        rows.pop_back();
    return rows;
}

TEST_F(DuplicatesTest, CsvFieldsSurviveAReader)
{
    std::string line;
    AppendCsvLine(line, {"a\"b;c", "plain"});
    // A quote inside a field is written as an apostrophe, not doubled, so it does not come back
    // unchanged. Only the field with special characters is put in quotes.
    EXPECT_EQ(line, "\"a'b;c\";plain;\n");

    source->titles = {"Name", "Note"};
    source->cells = {{"one", "two\nlines"}, {"x;y", "say \"hi\""}, {"cr\rhere", ""}};
    DuplicateRowListView list(w, source.get());
    // The ticks differ on purpose: the export has to contain ticked and unticked rows alike.
    for (int row = 0; row < 3; ++row)
        list.items.push_back({RowItem{row, nullptr, source.get()}, 1, row != 0});
    const auto rows = readCsv(list.csvText());
    // Each line ends with ";", which a reader sees as a last empty field.
    const std::vector<std::vector<std::string>> expected{{"Name", "Note", ""},
                                                         {"one", "two\nlines", ""},
                                                         {"x;y", "say 'hi'", ""},
                                                         {"cr\rhere", "", ""}};
    EXPECT_EQ(rows, expected);
}

TEST_F(DuplicatesTest, HeaderMenuExportsTheList)
{
    ScriptedBoxes boxes;
    testsupport::TempDir dir;
    // The header menu chooses its only command.
    struct ChooseFirst : ui::MenuPrivate
    {
        explicit ChooseFirst(ui::Menu& m) : menu(m) {}
        void populate() override {}
        // Returns at once without showing anything, and relies on the menu having at least one
        // entry.
        ui::Command* exec(std::optional<ui::Point>) override { return menu.items().front()->command(); }
        void* handle() const override { return nullptr; }
        ui::Menu& menu;
    };
    const ui::MenuBackend oldMenus =
        ui::SetMenuBackend([](ui::Menu& m) { return std::make_unique<ChooseFirst>(m); });
    std::vector<std::string> asked;
    std::string answer = dir.file("list.csv");
    FilePanels panels;
    // Stands in for the save dialog and notes what it was asked. The lambda refers to answer
    // itself, so later changes to it steer later exports; an empty string stands for a cancelled
    // dialog.
    panels.save = [&](WindowId, std::string_view title, const std::string& path, std::string_view filter) {
        asked.push_back(std::string(title) + "|" + std::filesystem::path(path).filename().string() + "|" +
                        std::string(filter));
        return answer;
    };
    const FilePanels oldPanels = SetFilePanels(panels);

    source->cells = {{"a", "1"}, {"A", "2"}};
    DuplicateRowListView list(w, source.get());
    list.items.push_back({RowItem{0, nullptr, source.get()}, 1, false});
    list.items.push_back({RowItem{1, nullptr, source.get()}, 1, true});
    list.onHeaderMenu();
    ASSERT_EQ(asked.size(), 1u);
    // The first 16 characters cover the title and the suggested file name; the filter after them
    // is left open.
    EXPECT_EQ(asked[0].substr(0, 16), "Export|list.csv|");
    EXPECT_EQ(qv::file_to_string(answer), "Name;Kind;\na;1;\nA;2;\n");
    EXPECT_TRUE(boxes.texts.empty());

    // Cancelled: nothing written, nothing said.
    answer.clear();
    list.onExportCSV();
    EXPECT_TRUE(boxes.texts.empty());

    // A read-only folder: reported, the old file left as it was.
    const auto folder = dir.path() / "ro";
    std::filesystem::create_directory(folder);
    answer = (folder / "list.csv").string();
    ASSERT_TRUE(qv::string_to_file("old bytes\n", answer));
    std::string why;
    // Permission bits do not stop root, so this part has to run without those rights. The work
    // returns a bool, and an empty result means it could not be run that way, with the reason in
    // why.
    const auto reported = testsupport::asUnprivileged(dir.path(), [&] {
        boxes.texts.clear();
        // Without the write bit no file can be created or replaced in the folder, while read and
        // execute still let the check below open the old file.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        list.onExportCSV();
        return boxes.texts == std::vector<std::string>{"Cannot save file\n\nlist.csv\n\nNo permission to write there"} &&
               qv::file_to_string(answer) == "old bytes\n";
    }, why);
    // Write access has to come back before the temporary folder is cleaned up, as its entries
    // could not be removed otherwise.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // Both backends are put back before the skip below, which leaves the test at once.
    SetFilePanels(oldPanels);
    ui::SetMenuBackend(oldMenus);
    if (!reported)
        GTEST_SKIP() << why;
    EXPECT_TRUE(*reported);
    EXPECT_EQ(qv::file_to_string(answer), "old bytes\n");
}

} // namespace
