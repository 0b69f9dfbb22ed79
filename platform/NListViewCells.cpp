// The cells of a list's table: each column's painting cell renderer hands
// its cell to the list's onDrawItem, every row background painted
// full width under GTK's transparent rows, and the cells' tool tips.
#include "platform/NListViewGtkPrivate.h"

#include "platform/CairoPainter.h"
#include "ui/ColorSettings.h"
#include "ui/Window.h"

#include <algorithm>

// Paints a list's row backgrounds and cells through one painter, created on first use, and
// supplies the cells' tool tips. For a redraw, onDraw() lays down the backgrounds of the visible
// rows and returns FALSE, so GTK goes on to its own drawing, where renderCell() puts each cell's
// content on top. Row and column numbers are checked against the list's counts before the list is
// asked about them.
ui::Painter& ListGtk::painter()
{
    if (!m_painter) {
        m_painter = std::make_unique<ui::Painter>();
        m_painter->bindScaler(owner);
    }
    return *m_painter;
}

void ListGtk::renderCell(FwPaintedCell* cell, cairo_t* cr, const GdkRectangle*, const GdkRectangle* area)
{
    NListView& l = list();
    // A zero stamp marks an iterator that points at no row; it becomes -1 and nothing is painted.
    const int row = cell->iter.stamp != 0 ? rowOf(&cell->iter) : -1;
    if (row < 0 || row >= l.rows() || cell->column >= l.columns())
        return;
    ui::ScopedDrawContext scope(cr);
    ui::Painter& p = painter();
    p.beginDraw();
    l.onDrawItem(p,
                 ui::Rect{static_cast<float>(area->x), static_cast<float>(area->y), static_cast<float>(area->width),
                          static_cast<float>(area->height)},
                 row, cell->column);
    p.endDraw();
}

gboolean ListGtk::onDraw(GtkWidget* w, cairo_t* cr, ListGtk* self)
{
    // Every row background, full width, under GTK's (transparent) rows.
    GdkWindow* bin = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(w));
    // The table draws its header in another window; only the pass for the window holding the rows
    // is wanted.
    if (!bin || !gtk_cairo_should_draw_window(cr, bin) || !self->m_model)
        return FALSE;
    NListView& l = self->list();
    // The smaller count wins, so no row is used that either the table's model or the list lacks.
    const int rows = std::min(self->m_model->rows, l.rows());
    // At least 1, because the height divides below.
    const int h = std::max(1, self->m_rowHeight);
    if (rows <= 0)
        return FALSE;
    cairo_save(cr);
    gtk_cairo_transform_to_window(cr, w, bin);
    const int binWidth = gdk_window_get_width(bin);
    const int binHeight = gdk_window_get_height(bin);
    int tx = 0, ty = 0;
    gtk_tree_view_convert_bin_window_to_tree_coords(GTK_TREE_VIEW(w), 0, 0, &tx, &ty);
    // With rows 20 high, scrolled by 50 in a window 100 high, this gives rows 2 to 7, including
    // those partly in view.
    const int first = std::max(0, ty / h);
    const int last = std::min(rows - 1, (ty + binHeight) / h);
    ui::ScopedDrawContext scope(cr);
    ui::Painter& p = self->painter();
    p.beginDraw();
    for (int r = first; r <= last; ++r) {
        GdkRectangle area;
        GtkTreePath* path = pathOf(r);
        gtk_tree_view_get_background_area(GTK_TREE_VIEW(w), path, nullptr, &area);
        gtk_tree_path_free(path);
        // Only the vertical extent comes from GTK; the sides are the window's, so the background
        // also covers space beyond the last column.
        ui::Rect rect{0, static_cast<float>(area.y), static_cast<float>(binWidth), static_cast<float>(area.height)};
        if (ChromePlatformVersion() >= 1100) {
            rect.x += 1;
            rect.width -= 2;
        }
        l.drawRowBackground(p, rect, r);
    }
    p.endDraw();
    cairo_restore(cr);
    return FALSE;
}

gboolean ListGtk::onQueryTooltip(GtkWidget* w, gint x, gint y, gboolean keyboard, GtkTooltip* tip, ListGtk* self)
{
    // The tool tip of the cell under the pointer (of the cursor row's first
    // cell from the keyboard); none where the model gives no text.
    GtkTreeView* tv = GTK_TREE_VIEW(w);
    GtkTreePath* path = nullptr;
    // Also converts x and y in place to the row window's coordinates, which the lookup below
    // expects.
    if (!gtk_tree_view_get_tooltip_context(tv, &x, &y, keyboard, nullptr, &path, nullptr))
        return FALSE;
    GtkTreeViewColumn* column = nullptr;
    if (!keyboard)
        gtk_tree_view_get_path_at_pos(tv, x, y, nullptr, &column, nullptr, nullptr);
    else if (!self->m_cols.empty())
        column = self->m_cols.front();
    NListView& l = self->list();
    const int row = gtk_tree_path_get_indices(path)[0];
    // A pointer beside the last column finds no column, giving -1 and no tip.
    const int c = column ? columnIndex(column) : -1;
    std::string text;
    if (row >= 0 && row < l.rows() && c >= 0 && c < l.columns())
        text = l.itemTip(row, c);
    if (!text.empty()) {
        gtk_tooltip_set_text(tip, text.c_str());
        // Ties the tip to this cell, so moving to another one asks again.
        gtk_tree_view_set_tooltip_cell(tv, tip, path, column, nullptr);
    }
    gtk_tree_path_free(path);
    return text.empty() ? FALSE : TRUE;
}
