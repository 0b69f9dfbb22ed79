// The selection of a list's table, its cursor row, and scrolling a row
// into view (kept until the table is laid out with its present rows).
#include "platform/NListViewGtkPrivate.h"

#include <algorithm>

void ListGtk::setSelectionMode(int mode)
{
    if (m_gone)
        return;
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(tree()),
                                mode == 2 ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
}

int ListGtk::curSel() const
{
    if (m_gone)
        return NListViewPrivate::curSel();
    if (m_cur >= 0 && isRowSelected(m_cur))
        return m_cur;
    const qv::vector<int> rows = selectedRows();
    return rows.empty() ? -1 : rows.back();
}

void ListGtk::setCurSel(int row, const qv::vector<int>& extra)
{
    if (m_gone)
        return NListViewPrivate::setCurSel(row, extra);
    GtkTreeSelection* sel = gtk_tree_view_get_selection(tree());
    m_cursorPending = -1;
    if (row < 0 || row >= (m_model ? m_model->rows : 0)) {
        gtk_tree_selection_unselect_all(sel);
        m_cur = -1;
        return;
    }
    // The cursor row alone, then the others. GTK scrolls to its cursor, and
    // before the table has its rows and height it would bring the row to
    // the top: the cursor then waits for the allocation.
    if (layoutPending()) {
        m_cursorPending = row;
    } else {
        GtkTreePath* path = pathOf(row);
        gtk_tree_view_set_cursor(tree(), path, nullptr, FALSE);
        gtk_tree_path_free(path);
    }
    gtk_tree_selection_unselect_all(sel);
    for (int r : extra)
        if (r >= 0 && r < m_model->rows) {
            GtkTreePath* p = pathOf(r);
            gtk_tree_selection_select_path(sel, p);
            gtk_tree_path_free(p);
        }
    GtkTreePath* path = pathOf(row);
    gtk_tree_selection_select_path(sel, path);
    gtk_tree_path_free(path);
    m_cur = row;
}

void ListGtk::selectRows(const qv::vector<int>& rows, bool extend)
{
    if (m_gone)
        return NListViewPrivate::selectRows(rows, extend);
    GtkTreeSelection* sel = gtk_tree_view_get_selection(tree());
    if (!extend)
        gtk_tree_selection_unselect_all(sel);
    for (int r : rows)
        if (r >= 0 && r < (m_model ? m_model->rows : 0)) {
            GtkTreePath* p = pathOf(r);
            gtk_tree_selection_select_path(sel, p);
            gtk_tree_path_free(p);
        }
    if (!rows.empty())
        m_cur = rows.back();
}

bool ListGtk::isRowSelected(int row) const
{
    if (m_gone)
        return NListViewPrivate::isRowSelected(row);
    if (row < 0 || !m_model || row >= m_model->rows)
        return false;
    GtkTreePath* p = pathOf(row);
    const bool r = gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(tree()), p);
    gtk_tree_path_free(p);
    return r;
}

void ListGtk::deselectRow(int row)
{
    if (m_gone)
        return NListViewPrivate::deselectRow(row);
    if (row < 0 || !m_model || row >= m_model->rows)
        return;
    GtkTreePath* p = pathOf(row);
    gtk_tree_selection_unselect_path(gtk_tree_view_get_selection(tree()), p);
    gtk_tree_path_free(p);
}

void ListGtk::deselectAll()
{
    if (m_gone)
        return NListViewPrivate::deselectAll();
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(tree()));
}

void ListGtk::selectAll()
{
    if (m_gone)
        return NListViewPrivate::selectAll();
    GtkTreeSelection* sel = gtk_tree_view_get_selection(tree());
    if (gtk_tree_selection_get_mode(sel) == GTK_SELECTION_MULTIPLE)
        gtk_tree_selection_select_all(sel);
}

qv::vector<int> ListGtk::selectedRows() const
{
    if (m_gone)
        return NListViewPrivate::selectedRows();
    qv::vector<int> rows;
    GList* list = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(tree()), nullptr);
    for (GList* i = list; i; i = i->next)
        rows.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(i->data))[0]);
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ListGtk::scrollMinimally(int row)
{
    // GTK, asked right after the layout, would bring a row below the page
    // to the top: the least scroll that shows the row is set here first.
    GtkAdjustment* a = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_tree));
    if (!a || row < 0 || !m_model || row >= m_model->rows)
        return;
    const double h = std::max(1, m_rowHeight), top = row * h, page = gtk_adjustment_get_page_size(a);
    double value = gtk_adjustment_get_value(a);
    if (top < value)
        value = top;
    else if (top + h > value + page)
        value = top + h - page;
    gtk_adjustment_set_value(a, value);
}

void ListGtk::applyPending()
{
    if (layoutPending())
        return;
    if (m_cursorPending >= 0 || m_scrollPending >= 0)
        scrollMinimally(m_scrollPending >= 0 ? m_scrollPending : m_cursorPending);
    if (const int row = m_cursorPending; row >= 0) {
        // The cursor GTK selects alone; the selection stays ours.
        m_cursorPending = -1;
        if (isRowSelected(row)) {
            const qv::vector<int> rows = selectedRows();
            const bool building = m_building;
            m_building = true;
            GtkTreePath* path = pathOf(row);
            gtk_tree_view_set_cursor(tree(), path, nullptr, FALSE);
            gtk_tree_path_free(path);
            selectRows(rows, false);
            m_cur = row;
            m_building = building;
        }
    }
    m_scrollPending = -1;
}

bool ListGtk::layoutPending() const
{
    if (m_gone)
        return true;
    GtkAdjustment* a = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_tree));
    return m_stale || !gtk_widget_get_mapped(m_tree) || !a || gtk_adjustment_get_page_size(a) <= 0;
}

void ListGtk::ensureVisible(int row)
{
    if (row < 0 || !m_model || row >= m_model->rows || m_columns == 0)
        return;
    // Before the table has its height GTK would bring any row below the
    // first to the top; the scroll waits for the allocation instead.
    if (layoutPending()) {
        m_scrollPending = row;
        return;
    }
    m_scrollPending = -1;
    GtkTreePath* p = pathOf(row);
    gtk_tree_view_scroll_to_cell(tree(), p, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(p);
}

// ---- Native signals ----------------------------------------------------------------------

void ListGtk::onSelectionChanged(GtkTreeSelection*, ListGtk* self)
{
    if (!self->m_building)
        self->list().selectionChanged();
}

void ListGtk::onCursorChanged(GtkTreeView* tv, ListGtk* self)
{
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(tv, &path, nullptr);
    if (path) {
        self->m_cur = gtk_tree_path_get_indices(path)[0];
        gtk_tree_path_free(path);
    }
}

