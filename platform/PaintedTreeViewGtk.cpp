/*
 * Lets GTK lay out and scroll a table whose cells the program draws. PackPaintedCell puts a cell
 * renderer into a column; for a row, GTK first runs the data function, which stores the row's
 * iterator in the renderer, then asks for size or drawing, which go to the owner. The remaining
 * helpers make the table and its scroller, fill a model's interface and iterators, and convert
 * coordinates.
 */
#include "platform/PaintedTreeViewGtk.h"

#include "platform/NativeControl.h"

#include <algorithm>
#include <string>

// The macro finds fw_painted_cell_init, run for each instance, and fw_painted_cell_class_init, run
// once for the class, by these exact names.
G_DEFINE_TYPE(FwPaintedCell, fw_painted_cell, GTK_TYPE_CELL_RENDERER)

static void fw_painted_cell_init(FwPaintedCell* c)
{
    c->column = 0;
    c->iter = GtkTreeIter{};
    c->orphanHeight = 1;
    c->owner = nullptr;
}

namespace {

void paintedCellRender(GtkCellRenderer* cell, cairo_t* cr, GtkWidget*, const GdkRectangle* background,
                       const GdkRectangle* area, GtkCellRendererState)
{
    auto* c = reinterpret_cast<FwPaintedCell*>(cell);
    // Without an owner the cell stays blank, so a column can outlive the object that painted it
    // once the pointer is cleared.
    if (c->owner)
        c->owner->renderCell(c, cr, background, area);
}

void paintedCellWidth(GtkCellRenderer*, GtkWidget*, gint* min, gint* nat)
{
    if (min)
        *min = 1;
    if (nat)
        *nat = 1;
}

void paintedCellHeight(GtkCellRenderer* cell, GtkWidget*, gint* min, gint* nat)
{
    auto* c = reinterpret_cast<FwPaintedCell*>(cell);
    // The height never drops below 1 while there is an owner: a rowHeight() of 0 gives 1, 24 gives
    // 24. An orphan reports its stored height as it is.
    const int h = c->owner ? std::max(1, c->owner->rowHeight()) : c->orphanHeight;
    if (min)
        *min = h;
    if (nat)
        *nat = h;
}

// Copies the iterator, since GTK's own is only lent for the call; renderCell later reads the row
// from this copy.
void paintedCellData(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel*, GtkTreeIter* it, gpointer)
{
    reinterpret_cast<FwPaintedCell*>(cell)->iter = *it;
}

} // namespace

static void fw_painted_cell_class_init(FwPaintedCellClass* k)
{
    GtkCellRendererClass* c = GTK_CELL_RENDERER_CLASS(k);
    c->render = paintedCellRender;
    c->get_preferred_width = paintedCellWidth;
    c->get_preferred_height = paintedCellHeight;
}

FwPaintedCell* PackPaintedCell(GtkTreeViewColumn* column, PaintedCellOwner* owner, int columnIndex, int orphanHeight)
{
    auto* cell = static_cast<FwPaintedCell*>(g_object_new(fw_painted_cell_get_type(), nullptr));
    // A bare pointer that keeps nothing alive: an owner that goes first must set it to null.
    cell->owner = owner;
    cell->column = columnIndex;
    cell->orphanHeight = orphanHeight;
    gtk_cell_renderer_set_padding(GTK_CELL_RENDERER(cell), 0, 0);
    // The column takes over the new renderer's floating reference, so the returned pointer is
    // borrowed. TRUE lets the cell, which asks for a width of 1, fill the column.
    gtk_tree_view_column_pack_start(column, GTK_CELL_RENDERER(cell), TRUE);
    gtk_tree_view_column_set_cell_data_func(column, GTK_CELL_RENDERER(cell), paintedCellData, nullptr, nullptr);
    return cell;
}

GtkWidget* NewPaintedTreeView()
{
    GtkWidget* tree = gtk_tree_view_new();
    // Turns the floating reference into a real one, so the caller has to unref the table even
    // after a container has taken its own.
    g_object_ref_sink(tree);
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(tree), FALSE);
    SetWidgetCss(tree, "treeview.view, treeview.view:selected, treeview.view:selected:focus, treeview.view:hover "
                       "{ background-color: transparent; color: inherit; outline-width: 0; "
                       "-GtkTreeView-vertical-separator: 0; -GtkTreeView-horizontal-separator: 0; "
                       "-GtkTreeView-grid-line-width: 0; }");
    return tree;
}

GtkWidget* NewTreeScroller(GtkWidget* child, GtkPolicyType horizontal, GtkPolicyType vertical)
{
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    g_object_ref_sink(scroll);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), horizontal, vertical);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(scroll), child);
    return scroll;
}

void SetTextModelCalls(GtkTreeModelIface* iface, const TextModelCalls& calls)
{
    iface->get_flags = calls.flags;
    iface->get_n_columns = [](GtkTreeModel*) -> gint { return 1; };
    iface->get_column_type = [](GtkTreeModel*, gint) -> GType { return G_TYPE_STRING; };
    iface->get_iter = calls.getIter;
    iface->get_path = calls.getPath;
    iface->get_value = calls.getValue;
    iface->iter_next = calls.next;
    iface->iter_previous = calls.previous;
    iface->iter_children = calls.children;
    iface->iter_has_child = calls.hasChild;
    iface->iter_n_children = calls.childCount;
    iface->iter_nth_child = calls.nthChild;
    iface->iter_parent = calls.parent;
}

int NewModelStamp()
{
    static int stamps = 1;
    // Counting starts at 1 because stamp 0 marks an iterator that points nowhere.
    return stamps++;
}

gboolean FillModelIter(GtkTreeIter* it, int stamp, gpointer data)
{
    it->stamp = stamp;
    it->user_data = data;
    it->user_data2 = nullptr;
    it->user_data3 = nullptr;
    return TRUE;
}

gboolean EmptyModelIter(GtkTreeIter* it)
{
    it->stamp = 0;
    it->user_data = nullptr;
    return FALSE;
}

ui::Point BinToWidget(GtkTreeView* tree, double x, double y)
{
    int tx = 0, ty = 0;
    // The casts drop the fraction towards zero: 10.9 becomes 10.
    gtk_tree_view_convert_bin_window_to_widget_coords(tree, static_cast<int>(x), static_cast<int>(y), &tx, &ty);
    return {static_cast<float>(tx), static_cast<float>(ty)};
}

void RemeasureRows(GtkTreeView* tree)
{
    // GTK keeps the measured height while the mode is on and ignores setting it to the same value,
    // so it must go off before it goes on again. Switching it on requires every column to have
    // fixed sizing.
    gtk_tree_view_set_fixed_height_mode(tree, FALSE);
    gtk_tree_view_columns_autosize(tree);
    gtk_tree_view_set_fixed_height_mode(tree, TRUE);
}

void SetScrollerBackground(GtkWidget* scroll, std::optional<Color> c)
{
    SetWidgetCss(scroll, c ? "scrolledwindow { background-color: " + CssColor(*c) + "; }"
                           : std::string("scrolledwindow { background-color: transparent; }"));
}
