// Check lists, check trees, tree loading and the string and completer lists
// over headless natives.
#include "tests/support/HeadlessWindow.h"
#include "tests/support/TempDir.h"
#include "ui/NListView.h"
#include "ui/NTreeView.h"
#include "ui/StringListView.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Replaces the native widget hooks for one test and puts the earlier ones back. It has to be the
// first local of a test, so that windows and lists are destroyed before the hooks are restored.
struct Natives
{
    // Setting an empty backend returns the one in force, which is kept for the destructor. As the
    // first member, oldBackend is initialised before windows and makers are built.
    Natives() : oldBackend(ui::SetNWidgetBackend({})) {}
    // This body runs before the members are destroyed, so the backend is restored first, then the
    // makers, and windows goes after them.
    ~Natives() { ui::SetNWidgetBackend(std::move(oldBackend)); }
    ui::NWidgetBackend oldBackend;
    testsupport::HeadlessWindows windows;
    // The headless stand-ins, whatever the platform installed.
    struct Makers
    {
        // Each setMaker call installs an empty maker and hands back the previous one, so one call
        // both clears and saves.
        Makers()
            : list(NListViewPrivate::setMaker({})), tree(NTreeViewPrivate::setMaker({}))
        {
        }
        ~Makers()
        {
            NListViewPrivate::setMaker(std::move(list));
            NTreeViewPrivate::setMaker(std::move(tree));
        }
        NListViewPrivate::Maker list;
        NTreeViewPrivate::Maker tree;
    } makers;
};

// Lists the direct children only, in tree order; deeper levels need a call of their own.
std::vector<std::string> labels(const TreeNode<NodeData>& n)
{
    std::vector<std::string> r;
    for (const TreeNode<NodeData>* c : n.children)
        r.push_back(c->label);
    return r;
}

// Items are numbered in the order they were added, across groups: a is 0, b 1, c 2 and d 3. A
// group's check is 1 with all items ticked, 0 with none and -1 when mixed.
TEST(CheckTreeTest, GroupsFollowTheirItems)
{
    Natives natives;
    ui::Window w;
    NCheckTreeCtrl tree(w);
    tree.add("G", "a");
    tree.add("G", "b");
    tree.add("H", "c");
    tree.add("H", "d");
    tree.reloadModel();
    TreeNode<NodeData>* g = tree.root.children[0];
    TreeNode<NodeData>* h = tree.root.children[1];

    tree.setChecked(0, true);
    EXPECT_EQ(g->data.check, -1);
    EXPECT_FALSE(tree.checked(0) && tree.checked(1));
    tree.setChecked(1, true); // the last unticked one
    EXPECT_EQ(g->data.check, 1);
    tree.setChecked(0, false);
    EXPECT_EQ(g->data.check, -1);
    tree.setChecked(1, false);
    EXPECT_EQ(g->data.check, 0);

    // Children mixed and unchecked give a mixed parent.
    tree.setChecked(2, true);
    // c is ticked and d is not, so H is mixed. The root then has G at 0 and H at -1 and becomes
    // mixed itself: the state travels up more than one level.
    EXPECT_EQ(h->data.check, -1);
    EXPECT_EQ(tree.root.data.check, -1);

    // A click on a mixed group checks it and everything below.
    tree.itemClicked(h);
    EXPECT_EQ(h->data.check, 1);
    EXPECT_TRUE(tree.checked(2));
    EXPECT_TRUE(tree.checked(3));
}

// The bar in a path separates levels. Groups with the same path are shared, while leaves are not
// merged: adding x twice under A|B gives two x nodes. A and a differ in case and stay two groups.
TEST(CheckTreeTest, PathsShareNodesCaseSensitively)
{
    Natives natives;
    ui::Window w;
    NCheckTreeCtrl tree(w);
    tree.add("A|B", "x");
    tree.add("A|B", "x");
    tree.add("a|B", "y");
    ASSERT_EQ(labels(tree.root), (std::vector<std::string>{"A", "a"}));
    TreeNode<NodeData>* b = tree.root.children[0]->children[0];
    EXPECT_EQ(labels(*tree.root.children[0]), std::vector<std::string>{"B"});
    EXPECT_EQ(labels(*b), (std::vector<std::string>{"x", "x"}));
    // Only the three added items count, not the four group nodes above them.
    EXPECT_EQ(tree.count(), 3);

    // A group shown mixed is not checked.
    tree.add("G", "1");
    tree.add("G", "2");
    tree.add("", "G2");
    // Numbering goes on from the three items before, so 3 is the first item of G and 4 the second.
    // Ticking one of the two leaves G mixed.
    tree.setChecked(3, true);
    TreeNode<NodeData>* g = tree.item(3)->parent;
    EXPECT_EQ(g->data.check, -1);

    // Reports: the first update reports every node, a second only the unchecked ones.
    tree.reloadModel();
    std::vector<TreeNode<NodeData>*> reported;
    // Connected after the reload, so that only reports from the two updates are collected.
    tree.checkChanged.connect([&](TreeNode<NodeData>* n) { reported.push_back(n); });
    tree.updateModel();
    // The size is saved before the list is emptied for the second update, since the two counts are
    // compared below.
    const std::size_t all = reported.size();
    reported.clear();
    tree.updateModel();
    for (TreeNode<NodeData>* n : reported)
        EXPECT_EQ(n->data.check, 0) << n->label;
    EXPECT_LT(reported.size(), all);
    // Without this an empty second report would pass the loop above with nothing checked.
    EXPECT_FALSE(reported.empty());

    // A top-level node cannot go up.
    tree.selectItem(tree.root.children[0]);
    EXPECT_FALSE(tree.canGoUp());
    tree.selectItem(b);
    EXPECT_TRUE(tree.canGoUp());
}

TEST(TreeLoadTest, TextTreesLoadWithFilter)
{
    Natives natives;
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "kit.txt").string();
    {
        // The stream lives in its own block, so it is closed and the text written out before the
        // tree reads the file.
        std::ofstream f(path);
        f << "[Drums]\n{\nKick\nSnare\n}\nBass\n[[Group]]\n{\nR&B\na<b\nsay \"hi\"\n}\n[Open\n";
    }
    ui::Window w;
    {
        NTreeView tree(w);
        // The filter finds Snare regardless of case. Kick, Bass and Open drop out, while Group
        // stays although none of its entries match.
        tree.loadFile(path, "name", "SN");
        ASSERT_EQ(labels(tree.root), (std::vector<std::string>{"Drums", "Group"}));
        EXPECT_EQ(labels(*tree.root.children[0]), std::vector<std::string>{"Snare"});
        EXPECT_TRUE(tree.root.children[1]->children.empty());
        // Image 0 marks a bracketed group and 1 a plain entry; Bass, at the top level, has 1 as
        // well.
        EXPECT_EQ(tree.root.children[0]->data.image, 0);
        EXPECT_EQ(tree.root.children[0]->children[0]->data.image, 1);
    }
    {
        NTreeView tree(w);
        tree.loadFile(path, "name", "");
        // Brackets are not part of the label: both [[Group]] and the unclosed [Open lose theirs.
        ASSERT_EQ(labels(tree.root), (std::vector<std::string>{"Drums", "Bass", "Group", "Open"}));
        EXPECT_EQ(labels(*tree.root.children[0]), (std::vector<std::string>{"Kick", "Snare"}));
        // Ampersand and less-than come through unchanged, but double quotes turn into backticks.
        EXPECT_EQ(labels(*tree.root.children[2]), (std::vector<std::string>{"R&B", "a<b", "say `hi`"}));
        EXPECT_EQ(tree.root.children[1]->data.image, 1);
    }
    {
        // Filters are decoded from UTF-8; ASCII letters fold.
        const std::string xml = (dir.path() / "t.xml").string();
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before it is loaded.
        std::ofstream(xml) << "<root><node name='ÄRGER'/><node name='Other'/></root>";
        NTreeView tree(w);
        // Ä is the same letter in filter and label, so only rg against RG depends on folding.
        tree.loadFile(xml, "name", "Ärg");
        EXPECT_EQ(labels(tree.root), std::vector<std::string>{"ÄRGER"});
    }
}

TEST(CheckListTest, ClicksToggleRows)
{
    Natives natives;
    ui::Window w;
    NCheckListCtrl list(w);
    list.add("one", false);
    list.add("two", true);
    EXPECT_EQ(list.rows(), 2);
    // The first argument is the row. Row 0 starts unticked and row 1 ticked, so the two clicks
    // cover both directions.
    list.itemClicked(0, 0);
    EXPECT_TRUE(list.checked(0));
    list.itemClicked(1, 0);
    EXPECT_FALSE(list.checked(1));
    EXPECT_EQ(list.selectionMode(), 0);
}

TEST(CompleterListTest, PointerSelectsRowsAndClicksReportThem)
{
    Natives natives;
    ui::Window w;
    std::optional<ui::Point> pointer;
    // The hook reads pointer by reference, so assigning to it moves the pointer. The earlier hook
    // is kept and put back once the list is gone.
    auto old = CompleterListView::setPointerInView([&](void*) { return pointer; });
    {
        CompleterListView list(w);
        EXPECT_EQ(list.rows(), 0);
        EXPECT_EQ(list.keyToRow(Key::Down), -1);
        list.items = {"alpha", "beta", "gamma"};
        list.updateContents(true, false);
        const int h = list.modelRowHeight();
        for (int row = 0; row < 3; ++row) {
            // Aims at the middle of the row: with a height of 20, row 1 is hit at 30.
            pointer = ui::Point{5, static_cast<float>(row * h + h / 2)};
            // The event carries no position; the list asks the hook where the pointer is.
            list.onMouseMove(MouseEvent{});
            EXPECT_EQ(list.selectedRows(), qv::vector<int>{row});
        }
        // Ten rows down is below the three entries, and the selection remains on the last row.
        pointer = ui::Point{5, static_cast<float>(10 * h)};
        list.onMouseMove(MouseEvent{});
        EXPECT_EQ(list.selectedRows(), qv::vector<int>{2});

        std::vector<int> clicked;
        list.rowClicked.connect([&](int row) { clicked.push_back(row); });
        list.itemClicked(1, 0);
        // A click outside the rows is passed on as -1, so receivers of rowClicked must expect it.
        list.itemClicked(-1, 0);
        EXPECT_EQ(clicked, (std::vector<int>{1, -1}));
    }
    CompleterListView::setPointerInView(std::move(old));
}

} // namespace
