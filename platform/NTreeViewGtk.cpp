// The GTK half of NTreeView: a GtkTreeView over a tree model that carries
// the nodes themselves (the node's address in the iterator), in a
// GtkScrolledWindow, with one painting cell renderer (PaintedTreeViewGtk.h).
#include "platform/CairoPainter.h"
#include "platform/EventTranslation.h"
#include "platform/GuardedCallback.h"
#include "platform/NativeControl.h"
#include "platform/PaintedTreeViewGtk.h"
#include "ui/ColorSettings.h"
#include "ui/NTreeView.h"
#include "ui/Painter.h"
#include "ui/Window.h"

#include <memory>
#include <set>

using Node = TreeNode<NodeData>;

extern "C" {
// GObject casts between a type and its base by address, so the parent member has to stay first
// here and in the class struct below.
struct FwTreeModel
{
    GObject parent;
    int stamp;
    // Borrowed from the NTreeView, not owned. TreeGtk sets it to null before it drops its
    // reference, because GTK may keep the model alive a little longer.
    Node* root;
};
struct FwTreeModelClass
{
    GObjectClass parent_class;
};
}

static void fw_tree_model_iface_init(GtkTreeModelIface* iface);
G_DEFINE_TYPE_WITH_CODE(FwTreeModel, fw_tree_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, fw_tree_model_iface_init))

static void fw_tree_model_init(FwTreeModel* m)
{
    m->stamp = NewModelStamp();
    m->root = nullptr;
}

static void fw_tree_model_class_init(FwTreeModelClass*) {}

namespace {

FwTreeModel* asTree(GtkTreeModel* m) { return reinterpret_cast<FwTreeModel*>(m); }
Node* nodeOf(const GtkTreeIter* it) { return static_cast<Node*>(it->user_data); }

// The node of an iterator this model filled; null for any other. A tree
// is reloaded by replacing its model after the nodes changed, and GTK then
// walks the rows it still remembers through the old model, with iterators
// the model may have refused (an emptied tree has no first row): those
// read as no node, never as a node pointer.
Node* checkedNode(GtkTreeModel* tm, const GtkTreeIter* it)
{
    return it && it->stamp != 0 && it->stamp == asTree(tm)->stamp ? nodeOf(it) : nullptr;
}

gboolean setNode(FwTreeModel* m, GtkTreeIter* it, Node* n)
{
    // A null node is the common way to say "no such row", so the callers below can pass on
    // whatever childAt gives them.
    return n ? FillModelIter(it, m->stamp, n) : EmptyModelIter(it);
}

// Accepts a null parent and any index, which lets the callers step past either end, or down from a
// missing node, without checks of their own.
Node* childAt(Node* parent, int i)
{
    return parent && i >= 0 && i < static_cast<int>(parent->children.size()) ? parent->children[static_cast<std::size_t>(i)]
                                                                             : nullptr;
}

// The iterator carries a node address, which does not change while the node lives. The list-only
// flag is left out because rows nest here.
GtkTreeModelFlags treeFlags(GtkTreeModel*) { return GTK_TREE_MODEL_ITERS_PERSIST; }

gboolean treeGetIter(GtkTreeModel* tm, GtkTreeIter* it, GtkTreePath* path)
{
    FwTreeModel* m = asTree(tm);
    Node* n = m->root;
    const int depth = gtk_tree_path_get_depth(path);
    const gint* idx = gtk_tree_path_get_indices(path);
    // Path 1:0 goes from the root to its second child, then to that node's first child. An index
    // out of range makes n null and ends the walk.
    for (int d = 0; d < depth && n; ++d)
        n = childAt(n, idx[d]);
    // An empty path leaves n at the root. The root has no row of its own, so that counts as not
    // found.
    return setNode(m, it, n == m->root ? nullptr : n);
}

GtkTreePath* treeGetPath(GtkTreeModel* tm, GtkTreeIter* it)
{
    GtkTreePath* path = gtk_tree_path_new();
    // Climbs from the node and puts each index in front: the first child of the second top row
    // gives 0, then 1:0. The root adds nothing, and an iterator that fails the check yields an
    // empty path.
    for (Node* n = checkedNode(tm, it); n && n != asTree(tm)->root; n = n->parent)
        gtk_tree_path_prepend_index(path, n->index());
    return path;
}

void treeGetValue(GtkTreeModel* tm, GtkTreeIter* it, gint, GValue* value)
{
    g_value_init(value, G_TYPE_STRING);
    const Node* n = checkedNode(tm, it);
    g_value_set_string(value, n ? n->label.c_str() : "");
}

gboolean treeIterNext(GtkTreeModel* tm, GtkTreeIter* it)
{
    Node* n = checkedNode(tm, it);
    // The last child asks childAt for an index equal to the child count, gets null, and the
    // iterator is emptied, which ends GTK's walk over the siblings.
    return setNode(asTree(tm), it, n ? childAt(n->parent, n->index() + 1) : nullptr);
}

gboolean treeIterPrevious(GtkTreeModel* tm, GtkTreeIter* it)
{
    Node* n = checkedNode(tm, it);
    return setNode(asTree(tm), it, n ? childAt(n->parent, n->index() - 1) : nullptr);
}

gboolean treeIterChildren(GtkTreeModel* tm, GtkTreeIter* it, GtkTreeIter* parent)
{
    // No parent means the top rows, the root's children. A parent that was given but fails the
    // check must not fall back to the root, or a stale row would seem to contain the whole tree.
    return setNode(asTree(tm), it, childAt(parent ? checkedNode(tm, parent) : asTree(tm)->root, 0));
}

gboolean treeIterHasChild(GtkTreeModel* tm, GtkTreeIter* it)
{
    const Node* n = checkedNode(tm, it);
    return n && !n->children.empty();
}

gint treeIterNChildren(GtkTreeModel* tm, GtkTreeIter* it)
{
    // As in treeIterChildren, a null iterator asks about the top level, and a stale one counts as
    // having no children.
    Node* n = it ? checkedNode(tm, it) : asTree(tm)->root;
    return n ? static_cast<gint>(n->children.size()) : 0;
}

gboolean treeIterNthChild(GtkTreeModel* tm, GtkTreeIter* it, GtkTreeIter* parent, gint i)
{
    return setNode(asTree(tm), it, childAt(parent ? checkedNode(tm, parent) : asTree(tm)->root, i));
}

gboolean treeIterParent(GtkTreeModel* tm, GtkTreeIter* it, GtkTreeIter* child)
{
    Node* c = checkedNode(tm, child);
    Node* p = c ? c->parent : nullptr;
    // Top rows do have the root as parent in the node tree, but GTK must see them as parentless,
    // since the root is never shown.
    return setNode(asTree(tm), it, p == asTree(tm)->root ? nullptr : p);
}

} // namespace

static void fw_tree_model_iface_init(GtkTreeModelIface* iface)
{
    SetTextModelCalls(iface, {treeFlags, treeGetIter, treeGetPath, treeGetValue, treeIterNext, treeIterPrevious,
                              treeIterChildren, treeIterHasChild, treeIterNChildren, treeIterNthChild, treeIterParent});
}

// Joins an NTreeView to its outline. GTK keeps the selection and the open rows, while drawing goes
// back to the NTreeView through renderCell. The outline can be destroyed before this object; from
// then on m_gone sends calls to the base class or makes them do nothing. Expanded nodes are also
// remembered here, because replacing the model makes GTK forget them.
class TreeGtk final : public NTreeViewPrivate, public PaintedCellOwner
{
public:
    explicit TreeGtk(ui::NWidget* owner) : NTreeViewPrivate(owner) {}
    ~TreeGtk() override
    {
        // Signals are cut first, so that releasing the widgets cannot call back into a half
        // destroyed object. The selection is a separate object with its own handler, and it may
        // already be null if the outline was destroyed earlier.
        if (m_tree) {
            g_signal_handlers_disconnect_by_data(m_tree, this);
            if (GtkTreeSelection* selection = gtk_tree_view_get_selection(view()))
                g_signal_handlers_disconnect_by_data(selection, this);
            g_object_unref(m_tree);
        }
        // The cell may outlive this object; without an owner it has nobody to call for drawing.
        if (m_renderer)
            m_renderer->owner = nullptr;
        if (m_model) {
            m_model->root = nullptr;
            g_object_unref(m_model);
        }
        if (m_scroll)
            g_object_unref(m_scroll);
    }

    NTreeView& tree() const { return static_cast<NTreeView&>(*owner); }
    GtkTreeView* view() const { return GTK_TREE_VIEW(m_tree); }

    void build(ui::Window& window) override
    {
        m_tree = NewPaintedTreeView();
        GtkTreeView* tv = view();
        gtk_tree_view_set_headers_visible(tv, FALSE);
        GtkTreeViewColumn* column = gtk_tree_view_column_new();
        m_renderer = PackPaintedCell(column, this, 0, 22);
        // Fixed height mode, switched on below, requires columns of fixed sizing, so this must
        // come before it.
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_expand(column, TRUE);
        gtk_tree_view_append_column(tv, column);
        gtk_tree_view_set_expander_column(tv, column);
        // The scaled height is cut to whole pixels: at a scale of 1.25, 27.5 becomes 27.
        m_rowHeight = static_cast<int>(22 * owner->scaleUIX());
        newModel();
        gtk_tree_view_set_fixed_height_mode(tv, TRUE);

        m_scroll = NewTreeScroller(m_tree, GTK_POLICY_EXTERNAL, GTK_POLICY_AUTOMATIC);
        // Connected after newModel, so that setting the first model does not report a selection
        // change.
        g_signal_connect(gtk_tree_view_get_selection(tv), "changed", GUARDED_CALLBACK(onSelectionChanged), this);
        g_signal_connect(m_tree, "destroy", GUARDED_CALLBACK(onTreeDestroyed), this);
        g_signal_connect(m_tree, "button-press-event", GUARDED_CALLBACK(onPress), this);
        g_signal_connect(m_tree, "row-expanded", GUARDED_CALLBACK(onExpanded), this);
        g_signal_connect(m_tree, "row-collapsed", GUARDED_CALLBACK(onCollapsed), this);
        // The last argument is false because the tree has its own press handler; with the shared
        // one attached too, a press would be offered to the owner twice.
        AttachNativeControl(*owner, window, m_scroll, m_tree, false);
        setNWidget(owner, reinterpret_cast<WidgetId>(m_scroll), reinterpret_cast<WidgetId>(m_tree));
    }

    Node* selectedNode() const override
    {
        // Once the outline is gone the base class answers with the node that onTreeDestroyed
        // stored there.
        if (m_gone)
            return NTreeViewPrivate::selectedNode();
        GtkTreeModel* model = nullptr;
        GtkTreeIter it;
        if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view()), &model, &it))
            return nullptr;
        return nodeOf(&it);
    }

    void selectNode(Node* node) override
    {
        if (m_gone)
            return NTreeViewPrivate::selectNode(node);
        // Null, the root and nodes not under this root are ignored: none of them has a row to
        // select.
        if (!inTree(node))
            return;
        GtkTreePath* path = pathOf(node);
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(view()), path);
        gtk_tree_path_free(path);
    }

    // Only repaints the rows that exist. After nodes were added or removed, reloadModel is needed.
    void reloadData() override
    {
        if (!m_gone)
            gtk_widget_queue_draw(m_tree);
    }

    void shutdown() override
    {
        // The nodes go before the outline: GTK must not reach them.
        allowSelectionChanged = false;
        if (!m_gone) {
            // Disconnected before the model is taken away, since losing the model also clears the
            // selection and would report a change.
            g_signal_handlers_disconnect_by_data(gtk_tree_view_get_selection(view()), this);
            gtk_tree_view_set_model(view(), nullptr);
        }
        if (m_model) {
            m_model->root = nullptr;
            g_object_unref(m_model);
            m_model = nullptr;
        }
    }

    void reloadModel() override
    {
        if (m_gone)
            return NTreeViewPrivate::reloadModel();
        // A new model: GTK keeps no iterator or path of a removed node.
        newModel();
        std::set<Node*> keep;
        // Removed nodes may still be in m_expanded as bare addresses. The search walks the living
        // tree and looks its nodes up in the set, so an old address is compared but never
        // followed.
        collectExpanded(&tree().root, keep);
        m_expanded = keep;
        // Runs over the local copy, because opening rows fires onExpanded, which writes to
        // m_expanded.
        for (Node* n : keep)
            expandPath(n, false);
    }

    void expandAll(bool expand) override
    {
        if (m_gone)
            return;
        if (expand) {
            gtk_tree_view_expand_all(view());
        } else {
            gtk_tree_view_collapse_all(view());
            // Forgets nodes deeper down as well, so the next reloadModel does not open them again.
            m_expanded.clear();
        }
    }

    void expandNode(Node* node, bool children) override
    {
        // Recorded before and apart from the native call: if the node is not under the root yet,
        // expandPath does nothing, but a later reloadModel can still find it in the set.
        m_expanded.insert(node);
        if (children)
            collectAll(node, m_expanded);
        expandPath(node, children);
    }

    bool isExpanded(Node* node) const override
    {
        if (m_gone || !inTree(node))
            return false;
        GtkTreePath* path = pathOf(node);
        // Asks GTK and not m_expanded, which may also hold nodes whose rows are not open at
        // present.
        const bool r = gtk_tree_view_row_expanded(view(), path);
        gtk_tree_path_free(path);
        return r;
    }

    Node* nodeAt(ui::Point p) const override
    {
        if (m_gone)
            return nullptr;
        int bx = 0, by = 0;
        // The point counts from the top of the whole scrolled content, while the lookup wants the
        // visible part. Scrolled down by 100, a y of 130 becomes 30.
        gtk_tree_view_convert_tree_to_bin_window_coords(view(), static_cast<int>(p.x), static_cast<int>(p.y), &bx, &by);
        GtkTreePath* path = nullptr;
        if (!gtk_tree_view_get_path_at_pos(view(), bx, by, &path, nullptr, nullptr, nullptr))
            return nullptr;
        GtkTreeIter it;
        Node* n = gtk_tree_model_get_iter(GTK_TREE_MODEL(m_model), &it, path) ? nodeOf(&it) : nullptr;
        gtk_tree_path_free(path);
        return n;
    }

    void setBackground(std::optional<Color> c) override
    {
        if (m_scroll && !m_gone)
            SetScrollerBackground(m_scroll, c);
    }

    void setRowHeight(int h) override
    {
        // Stored even without an outline, so rowHeight keeps giving the last value set.
        m_rowHeight = h;
        if (m_gone)
            return;
        RemeasureRows(view());
    }

    int rowHeight() const override { return m_rowHeight; }

    void renderCell(FwPaintedCell* cell, cairo_t* cr, const GdkRectangle* background,
                    const GdkRectangle* area) override
    {
        // A zero stamp means the cell has no row at the moment, and its node pointer must not be
        // read.
        Node* node = cell->iter.stamp != 0 ? nodeOf(&cell->iter) : nullptr;
        if (!node)
            return;
        ui::ScopedDrawContext scope(cr);
        // Made at the first cell drawn and kept, so later cells reuse the same painter and its
        // scaler.
        if (!m_painter) {
            m_painter = std::make_unique<ui::Painter>();
            m_painter->bindScaler(owner);
        }
        ui::Painter& p = *m_painter;
        p.beginDraw();
        // The row's background over the whole row (the expander included).
        const int width = gdk_window_get_width(gtk_tree_view_get_bin_window(view()));
        ui::Rect row{0, static_cast<float>(background->y), static_cast<float>(width),
                     static_cast<float>(background->height)};
        if (ChromePlatformVersion() >= 1100) {
            // Leaves 4 units free on both sides: a row 200 wide is painted from 4 with a width of
            // 192.
            row.x += 4;
            row.width -= 8;
        }
        tree().drawItemBackground(p, row, node);
        tree().onDrawItem(p,
                          ui::Rect{static_cast<float>(area->x), static_cast<float>(area->y),
                                   static_cast<float>(area->width), static_cast<float>(area->height)},
                          node);
        p.endDraw();
    }

private:
    // The window went before the tree: the last selection stays readable
    // and nothing touches the dead outline again.
    static void onTreeDestroyed(GtkWidget*, TreeGtk* self)
    {
        // Must be read before m_gone is set; after that, selectedNode would ask the base class,
        // which has not been given the node yet.
        Node* selected = self->selectedNode();
        g_signal_handlers_disconnect_by_data(self->m_tree, self);
        g_signal_handlers_disconnect_by_data(gtk_tree_view_get_selection(self->view()), self);
        // The renderer goes with the outline's column.
        if (self->m_renderer)
            self->m_renderer->owner = nullptr;
        self->m_renderer = nullptr;
        self->m_gone = true;
        self->NTreeViewPrivate::selectNode(selected);
    }

    static void onSelectionChanged(GtkTreeSelection*, TreeGtk* self)
    {
        if (IsRegisteredNativeControl(self->owner))
            self->tree().selectionDidChange();
    }

    static gboolean onPress(GtkWidget* w, GdkEventButton* e, TreeGtk* self)
    {
        // The coordinates are used below as those of the bin window, so events from the outline's
        // other windows are left to GTK.
        if (!IsRegisteredNativeControl(self->owner) || e->window != gtk_tree_view_get_bin_window(GTK_TREE_VIEW(w)))
            return FALSE;
        // For a double click GDK sends an extra event besides the two plain presses. Letting it
        // through would call itemClicked once too often.
        if (e->type != GDK_BUTTON_PRESS)
            return FALSE;
        GtkTreePath* path = nullptr;
        Node* node = nullptr;
        if (gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(w), static_cast<int>(e->x), static_cast<int>(e->y), &path,
                                          nullptr, nullptr, nullptr)) {
            GtkTreeIter it;
            if (gtk_tree_model_get_iter(GTK_TREE_MODEL(self->m_model), &it, path))
                node = nodeOf(&it);
            gtk_tree_path_free(path);
        }
        // This handler runs before GTK's own, so the press has not yet moved the selection when
        // the tree hears of the click.
        if (node)
            self->tree().itemClicked(node);
        int32_t buttons = 0;
        int count = 0;
        if (!NativePress(*e, buttons, count))
            return FALSE;
        const CurrentEventState scope(e->state);
        // A true result stops the event here, and GTK then neither selects nor expands the row.
        return ui::NWidget_onMouseDown(self->owner, buttons, count, BinToWidget(GTK_TREE_VIEW(w), e->x, e->y));
    }

    static void onExpanded(GtkTreeView*, GtkTreeIter* it, GtkTreePath*, TreeGtk* self)
    {
        // GTK also fires this for rows opened from code, so the set follows both the user and the
        // calls above.
        self->m_expanded.insert(nodeOf(it));
    }

    static void onCollapsed(GtkTreeView*, GtkTreeIter* it, GtkTreePath*, TreeGtk* self)
    {
        // Only the collapsed node is forgotten; expanded nodes below it stay remembered.
        self->m_expanded.erase(nodeOf(it));
    }

    // Gives the view a fresh model over the same root. The order matters: the view switches first,
    // and only then is the old model cut from the nodes and released, so GTK can still finish with
    // it.
    void newModel()
    {
        const bool allow = allowSelectionChanged;
        allowSelectionChanged = false;
        auto* model = static_cast<FwTreeModel*>(g_object_new(fw_tree_model_get_type(), nullptr));
        model->root = &tree().root;
        gtk_tree_view_set_model(view(), GTK_TREE_MODEL(model));
        if (m_model) {
            m_model->root = nullptr;
            g_object_unref(m_model);
        }
        m_model = model;
        // Puts back the earlier value instead of true, so a caller that had switched notices off
        // keeps them off.
        allowSelectionChanged = allow;
    }

    bool inTree(const Node* node) const
    {
        if (!node)
            return false;
        const Node* n = node;
        // Climbs to the topmost ancestor and compares it with this tree's root. A detached branch
        // ends at another node and is refused.
        while (n->parent)
            n = n->parent;
        return n == &tree().root && node != &tree().root;
    }

    GtkTreePath* pathOf(Node* node) const
    {
        GtkTreePath* path = gtk_tree_path_new();
        // Stops at the node without a parent, so the root adds no index: the third child of the
        // first top row gives 0:2. The caller frees the path.
        for (Node* n = node; n && n->parent; n = n->parent)
            gtk_tree_path_prepend_index(path, n->index());
        return path;
    }

    void expandPath(Node* node, bool children)
    {
        if (m_gone || !inTree(node))
            return;
        GtkTreePath* path = pathOf(node);
        gtk_tree_view_expand_row(view(), path, children);
        gtk_tree_path_free(path);
    }

    // The remembered expanded nodes that are still in the tree.
    void collectExpanded(Node* n, std::set<Node*>& out) const
    {
        for (Node* c : n->children) {
            if (m_expanded.count(c))
                out.insert(c);
            collectExpanded(c, out);
        }
    }

    // Adds the descendants but not n itself, which is why expandNode inserts that one separately.
    static void collectAll(Node* n, std::set<Node*>& out)
    {
        for (Node* c : n->children) {
            out.insert(c);
            collectAll(c, out);
        }
    }

    GtkWidget* m_scroll = nullptr; // owned reference
    GtkWidget* m_tree = nullptr; // owned reference
    bool m_gone = false;
    // Holds the reference from g_object_new; null before build and after shutdown.
    FwTreeModel* m_model = nullptr;
    // Borrowed from the column, so it is never released here and is cleared when the outline is
    // destroyed.
    FwPaintedCell* m_renderer = nullptr;
    std::unique_ptr<ui::Painter> m_painter;
    std::set<Node*> m_expanded;
    int m_rowHeight = 22;
};

void InstallTreeViewMaker()
{
    NTreeViewPrivate::setMaker([](ui::NWidget* owner) -> NTreeViewPrivate* { return new TreeGtk(owner); });
}
