// The native tree view on GTK under Xvfb: selection notifications, focus,
// model reloads, expansion, hit tests and drawing.
#include "core/CoreApp.h"
#include "platform/CairoPainter.h"
#include "tests/platform/NativeTestSupport.h"
#include "ui/NEdit.h"
#include "ui/NTreeView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body, before
// any window is created.
#define NEED_DISPLAY()                                                                                                 \
    if (!pt::setUp())                                                                                                  \
    GTEST_SKIP() << "no X display"

namespace {

GtkTreeView* viewOf(const NTreeView& t)
{
    // The native widget is a bin whose child is the actual GtkTreeView, which the GTK calls in
    // these tests need.
    return GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(reinterpret_cast<GtkWidget*>(t.nativeView()))));
}

// Groups A (a1, a2 (a21)) and B (b1).
void fill(NTreeView& t)
{
    // The resulting GTK paths are A 0, a1 0:0, a2 0:1, a21 0:1:0, B 1 and b1 1:0; the tests rely
    // on them.
    NodeData d;
    auto* a = t.root.addItem("A", d);
    a->addItem("a1", d);
    a->addItem("a2", d)->addItem("a21", d);
    t.root.addItem("B", d)->addItem("b1", d);
    t.reloadModel();
}

TreeNode<NodeData>* find(TreeNode<NodeData>& n, const std::string& label)
{
    // Searches depth first, testing the node before its children, so the first match in display
    // order wins. A missing label gives null, which several callers dereference unchecked, so
    // labels must match those in fill.
    if (n.label == label)
        return &n;
    for (TreeNode<NodeData>* c : n.children)
        if (TreeNode<NodeData>* r = find(*c, label))
            return r;
    return nullptr;
}

bool expanded(const NTreeView& t, TreeNode<NodeData>* n) { return t.native()->isExpanded(n); }

} // namespace

TEST(NativeTree, SelectionNotificationsAndFocus)
{
    NEED_DISPLAY();
    ui::Window w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 260}));
    NTreeView tree(w);
    tree.setRect({10, 10, 200, 200});
    fill(tree);
    // GTK can select a row by path only when its parents are expanded, so this must precede
    // selecting 0:1.
    tree.expand();
    int changed = 0;
    // Connected after filling and expanding, so the count starts with the selection made below.
    tree.selChanged.connect([&] { ++changed; });
    GtkTreeSelection* sel = gtk_tree_view_get_selection(viewOf(tree));
    GtkTreePath* p = gtk_tree_path_new_from_string("0:1");
    gtk_tree_selection_select_path(sel, p);
    gtk_tree_path_free(p);
    EXPECT_EQ(changed, 1) << "one notification, the handler's reselection adds none";
    ASSERT_NE(tree.selectedItem(), nullptr);
    EXPECT_EQ(tree.selectedItem()->label, "a2");

    ui::NEdit other("x", w);
    other.setRect({10, 220, 100, 22});
    // Focus goes into the tree and then out to the edit field, so both the gain and the loss are
    // exercised.
    gtk_widget_grab_focus(GTK_WIDGET(viewOf(tree)));
    gtk_widget_grab_focus(reinterpret_cast<GtkWidget*>(other.nativeView()));
    ASSERT_NE(tree.selectedItem(), nullptr);
    EXPECT_EQ(tree.selectedItem()->label, "a2") << "a focus change keeps the selected node";
    EXPECT_EQ(changed, 1);

    tree.selectParent();
    EXPECT_EQ(tree.selectedItem()->label, "A");
    EXPECT_FALSE(tree.canGoUp()) << "the hidden root is no parent";
    // Child indexes start at 0, so 1 under A is a2.
    tree.selectChild(1);
    EXPECT_EQ(tree.selectedItem()->label, "a2");
}

TEST(NativeTree, ReloadsExpansionAndHits)
{
    NEED_DISPLAY();
    ui::Window w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 260}));
    NTreeView tree(w);
    tree.setRect({10, 10, 200, 200});
    fill(tree);
    TreeNode<NodeData>* a = find(tree.root, "A");
    tree.expandItem(a, false);
    EXPECT_TRUE(expanded(tree, a));
    EXPECT_FALSE(expanded(tree, find(tree.root, "a2"))) << "the node alone";
    // Collapsing first means the next check can only pass if the recursive call itself opened a2.
    tree.collapse();
    tree.expandItem(a, true);
    EXPECT_TRUE(expanded(tree, find(tree.root, "a2"))) << "with its descendants";

    // Lets GTK lay out the expanded rows before positions are turned into nodes.
    pt::pump(std::chrono::milliseconds(100));
    const int h = tree.rowHeight();
    // Half a row height is the middle of the first row. Five rows show at this point (A, a1, a2,
    // a21, B), so 40 row heights is far past the end.
    TreeNode<NodeData>* top = tree.itemAt({20, h * 0.5f});
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->label, "A");
    EXPECT_EQ(tree.itemAt({20, h * 40.0f}), nullptr) << "below the last row";

    // Replacing every node: GTK keeps nothing of the old ones.
    GtkTreePath* p = gtk_tree_path_new_from_string("0:1:0");
    // Selects a21, the deepest node, so the reload has to cope with a selected row whose node and
    // ancestors are all gone.
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(viewOf(tree)), p);
    gtk_tree_path_free(p);
    // Node pointers taken earlier, such as a and top, must not be used from here on. The loop is
    // not run again until reloadModel has given GTK the new nodes.
    tree.root.children.deleteAll();
    NodeData d;
    tree.root.addItem("new", d)->addItem("child", d);
    tree.reloadModel();
    pt::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(tree.selectedItem(), nullptr);
    // A null iterator asks for the number of top-level rows, so "child" is not counted.
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(viewOf(tree)), nullptr), 1);
    tree.expand();
    pt::pump(std::chrono::milliseconds(50));
    // One and a half row heights is the middle of the second row, which exists only once "new" is
    // expanded.
    TreeNode<NodeData>* second = tree.itemAt({20, h * 1.5f});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->label, "child");
}

// A reload after the nodes changed: GTK walks the rows it remembers through
// the old model, which may no longer have them (an emptied tree has no first
// row). Each shape before, each shape after, shown and expanded.
TEST(NativeTree, ReloadsAfterTheNodesShrankOrWentAway)
{
    NEED_DISPLAY();
    struct Shape
    {
        const char* name;
        std::vector<std::vector<std::string>> groups; // a node and its children
    };
    // The first string of a group is the parent's label, so a group may not be empty. Four shapes
    // give 16 transitions, including each shape to itself.
    const std::vector<Shape> shapes = {
        {"empty", {}},
        {"one childless node", {{"A"}}},
        {"one node with a child", {{"A", "a1"}}},
        {"three nodes", {{"A", "a1", "a2"}, {"B"}, {"C", "c1"}}},
    };
    ui::Window w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 260}));
    for (const Shape& before : shapes)
        for (const Shape& after : shapes) {
            SCOPED_TRACE(std::string(before.name) + " -> " + after.name);
            // A new tree for each pair keeps rows remembered from one transition out of the next.
            NTreeView tree(w);
            tree.setRect({10, 10, 200, 200});
            // The nodes go before GTK is told, so reloadModel runs while the view still remembers
            // the previous shape. Expanding and pumping then make GTK build rows for the next call
            // to replace.
            auto build = [&](const Shape& shape) {
                tree.root.children.deleteAll();
                NodeData d;
                for (const auto& group : shape.groups) {
                    auto* node = tree.root.addItem(group.front(), d);
                    for (std::size_t k = 1; k < group.size(); ++k)
                        node->addItem(group[k], d);
                }
                tree.reloadModel();
                tree.expand();
                pt::pump(std::chrono::milliseconds(20));
            };
            build(before);
            // A selected row gives GTK one more reference into the old model for the second build
            // to drop.
            if (!before.groups.empty())
                tree.selectItem(tree.root.children.front());
            build(after);
            GtkTreeModel* model = gtk_tree_view_get_model(viewOf(tree));
            EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), static_cast<int>(after.groups.size()));
            if (!after.groups.empty()) {
                TreeNode<NodeData>* top = tree.itemAt({20, tree.rowHeight() * 0.5f});
                ASSERT_NE(top, nullptr);
                EXPECT_EQ(top->label, after.groups.front().front());
            }
        }
}

TEST(NativeTree, CheckTreeClicksAndPaintsNoSelection)
{
    NEED_DISPLAY();
    ui::InstallPainterBackends();
    ui::Window w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 260}));
    // The trees get the same size and content and differ only in the check flag, so the plain one
    // serves as the control for the pixel comparison.
    NTreeView checks(w, true), plain(w);
    checks.setRect({10, 10, 130, 200});
    plain.setRect({150, 10, 130, 200});
    fill(checks);
    fill(plain);
    checks.expand();
    plain.expand();
    std::vector<std::string> reported;
    checks.checkChanged.connect([&](TreeNode<NodeData>* n) { reported.push_back(n->label); });
    TreeNode<NodeData>* a = find(checks.root, "A");
    checks.itemClicked(a);
    EXPECT_EQ(find(checks.root, "a21")->data.check, 1) << "a group ticks its members";
    // Writing the field directly leaves the ancestors stale, so the parent state is recomputed
    // next. With a1 at 0 and a2 still at 1, A becomes -1.
    find(checks.root, "a1")->data.check = 0;
    Node_updateParentState(find(checks.root, "a1"));
    EXPECT_EQ(a->data.check, -1) << "some members: mixed";

    checks.selectItem(find(checks.root, "B"));
    plain.selectItem(find(plain.root, "B"));
    gtk_widget_grab_focus(GTK_WIDGET(viewOf(plain)));
    pt::pump(std::chrono::milliseconds(200));
    pt::screenshot(pt::toplevelOf(w), "tree-view");
    int cx = 0, cy = 0, px = 0, py = 0;
    // Gives each view's top-left corner in the toplevel, since pixelAt takes toplevel coordinates.
    gtk_widget_translate_coordinates(GTK_WIDGET(viewOf(checks)), pt::toplevelOf(w), 0, 0, &cx, &cy);
    gtk_widget_translate_coordinates(GTK_WIDGET(viewOf(plain)), pt::toplevelOf(w), 0, 0, &px, &py);
    // Row 4 (B) near the right edge, where only the background is.
    const int y = 4 * checks.rowHeight() + checks.rowHeight() / 2;
    // With rows 24 pixels high, y is 4 * 24 + 12 = 108, the middle of B; one row height less is
    // 84, the middle of a21, which is not selected.
    const unsigned checkRow = pt::pixelAt(pt::toplevelOf(w), cx + 110, cy + y);
    const unsigned checkOther = pt::pixelAt(pt::toplevelOf(w), cx + 110, cy + y - checks.rowHeight());
    const unsigned plainRow = pt::pixelAt(pt::toplevelOf(w), px + 110, py + y);
    const unsigned plainOther = pt::pixelAt(pt::toplevelOf(w), px + 110, py + y - plain.rowHeight());
    EXPECT_EQ(checkRow, checkOther) << "a tri-state tree paints no selection";
    // Shows that the sampled points do reveal a selection when one is painted, without which the
    // equality above would prove little.
    EXPECT_NE(plainRow, plainOther) << "a plain tree paints its selected node";
}
