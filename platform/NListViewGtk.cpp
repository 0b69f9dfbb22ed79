// The life of a list's GTK part: its table and scroller built and
// connected, the columns and model made anew for each new model, the
// table's end before or after the list's, its geometry, and the maker that
// gives every NListView this part.
#include "platform/NListViewGtkPrivate.h"

#include "platform/GuardedCallback.h"
#include "platform/NativeControl.h"
#include "platform/NativeWindowGtk.h"
#include "platform/SystemServices.h"
#include "ui/Window.h"

#include <algorithm>

// Runs the GTK side of a list: a tree view in a scrolled window that draws its rows from a model
// holding only a row count. build() makes the widgets and connects the signals once, and rebuild()
// then swaps the columns and the model whenever the list gets a new one. GTK's signals come back
// through static handlers, which pass scrolling and new sizes on to the list. The tree may die
// before or after the list, so m_gone sends later calls to the base class or turns them into
// nothing, while m_shut lets disconnect() do its work once.
std::function<int()>& NListViewScrollerWidth();

// The lookup goes through a dynamic_cast, so a list whose part is of another kind gives null as
// well.
GtkTreeView* ListTreeViewOf(const NListView& list)
{
    ListGtk* l = listOf(list);
    return l ? l->tree() : nullptr;
}

ListGtk::~ListGtk()
{
    disconnect();
    if (m_tree) {
        // disconnect() leaves the "destroy" handler on a living tree. It has to go too, because
        // the window may hold the tree longer than this object lives.
        g_signal_handlers_disconnect_by_data(m_tree, this);
        // A drop finds the part through this key, so the key must not outlast it.
        g_object_set_data(G_OBJECT(m_tree), kListKey, nullptr);
        g_object_unref(m_tree);
    }
    if (m_model)
        g_object_unref(m_model);
    if (m_scroll)
        g_object_unref(m_scroll);
}

void ListGtk::disconnect()
{
    // shutdown(), the tree's end and the destructor all come here; the later calls find nothing
    // left to do.
    if (m_shut)
        return;
    m_shut = true;
    if (!m_tree)
        return;
    g_signal_handlers_disconnect_by_data(m_tree, this);
    // The table's end is still watched (see onTreeDestroyed).
    if (!m_gone)
        g_signal_connect(m_tree, "destroy", GUARDED_CALLBACK(onTreeDestroyed), this);
    if (GtkTreeSelection* selection = gtk_tree_view_get_selection(tree()))
        g_signal_handlers_disconnect_by_data(selection, this);
    if (GtkAdjustment* a = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_tree)))
        g_signal_handlers_disconnect_by_data(a, this);
    if (m_scroll)
        g_signal_handlers_disconnect_by_data(m_scroll, this);
    for (GtkTreeViewColumn* c : m_cols)
        g_signal_handlers_disconnect_by_data(c, this);
    // The columns and their renderers live on as long as the tree does. With owner cleared they no
    // longer point to this part. The cast relies on these columns holding nothing but painted
    // cells.
    for (GtkTreeViewColumn* c : m_cols) {
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(c));
        for (GList* i = cells; i; i = i->next)
            reinterpret_cast<FwPaintedCell*>(i->data)->owner = nullptr;
        // Frees the list's links only; the renderers belong to their columns.
        g_list_free(cells);
    }
    // The tree holds its own reference to the model, so the model can outlive the list it points
    // to.
    if (m_model)
        m_model->list = nullptr;
}

void ListGtk::shutdown() { disconnect(); }

void ListGtk::onTreeDestroyed(GtkWidget*, ListGtk* self)
{
    // The window went before the list: its last selection stays readable,
    // and nothing touches the dead table again.
    const qv::vector<int> rows = self->selectedRows();
    // Selection and cursor are read while m_gone is still false, then stored in the base class's
    // fields, which answer from then on.
    const int cur = self->curSel();
    self->disconnect();
    self->m_gone = true;
    // disconnect() ran with m_gone still false and so connected "destroy" anew; this takes it off
    // again. If shutdown() came first, it removes the watch kept since then.
    g_signal_handlers_disconnect_by_data(self->m_tree, self);
    self->m_selected = std::set<int>(rows.begin(), rows.end());
    self->m_cur = cur;
}

void ListGtk::build(ui::Window& window)
{
    m_tree = NewPaintedTreeView();
    GtkTreeView* tv = tree();
    // GTK's own row reordering stays off, as the handlers below carry out the row drags.
    gtk_tree_view_set_reorderable(tv, FALSE);
    gtk_tree_view_set_headers_clickable(tv, TRUE);
    gtk_tree_view_set_rubber_banding(tv, FALSE);
    // Without this flag GTK would not send "query-tooltip".
    gtk_widget_set_has_tooltip(m_tree, TRUE);
    LetPressesThroughToolTips();
    // The reference from g_object_new stays with this part; the tree takes another one.
    m_model = static_cast<FwListModel*>(g_object_new(fw_list_model_get_type(), nullptr));
    m_model->list = &list();
    gtk_tree_view_set_model(tv, GTK_TREE_MODEL(m_model));

    // The header's height, measured on a column of one space.
    GtkTreeViewColumn* probe = gtk_tree_view_column_new();
    // The probe never enters m_cols. Its button's natural height is kept in m_wantedHeader, and
    // the column is removed before any real one is added.
    gtk_tree_view_column_set_title(probe, " ");
    gtk_tree_view_column_set_widget(probe, headerLabel(" "));
    gtk_tree_view_append_column(tv, probe);
    if (GtkWidget* button = gtk_tree_view_column_get_button(probe))
        gtk_widget_get_preferred_height(button, nullptr, &m_wantedHeader);
    gtk_tree_view_remove_column(tv, probe);

    // The columns never widen the list past the rect it is given: a
    // horizontal scroll bar shows the columns that do not fit.
    m_scroll = NewTreeScroller(m_tree, GTK_POLICY_AUTOMATIC, GTK_POLICY_ALWAYS);
    // Overlay bars would float above the rows; these take up width of their own, which
    // scrollerWidth() can measure.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(m_scroll), FALSE);

    g_signal_connect(m_tree, "destroy", GUARDED_CALLBACK(onTreeDestroyed), this);
    g_signal_connect(m_tree, "draw", GUARDED_CALLBACK(onDraw), this);
    g_signal_connect(m_tree, "query-tooltip", GUARDED_CALLBACK(onQueryTooltip), this);
    g_signal_connect(m_tree, "key-press-event", GUARDED_CALLBACK(onKey), this);
    g_signal_connect(m_tree, "button-press-event", GUARDED_CALLBACK(onPress), this);
    g_signal_connect(m_tree, "button-release-event", GUARDED_CALLBACK(onRelease), this);
    g_signal_connect(m_tree, "motion-notify-event", GUARDED_CALLBACK(onMotion), this);
    g_signal_connect(gtk_tree_view_get_selection(tv), "changed", GUARDED_CALLBACK(onSelectionChanged), this);
    g_signal_connect(m_tree, "cursor-changed", GUARDED_CALLBACK(onCursorChanged), this);
    g_signal_connect(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_tree)), "value-changed",
                     GUARDED_CALLBACK(onScrolled), this);
    g_signal_connect(m_scroll, "size-allocate", GUARDED_CALLBACK(onAllocated), this);
    g_signal_connect_after(m_tree, "map", GUARDED_CALLBACK(onMapped), this);
    // Connected after the default handler, so the headers are fitted once the widget has taken on
    // its new style.
    g_signal_connect_after(m_tree, "style-updated",
                           G_CALLBACK(+[](GtkWidget*, ListGtk* self) {
                               qv::guarded("fitHeaders", [self] { self->fitHeaders(); });
                           }),
                           this);

    // Drops: files from anywhere, rows from lists of this program.
    const GtkTargetEntry targets[] = {{const_cast<gchar*>(kUriTarget), 0, 0},
                                      {const_cast<gchar*>(kRowsTarget), GTK_TARGET_SAME_APP, 1}};
    // With no defaults GTK neither answers a drag motion nor fetches or finishes a drop by itself;
    // the drag handlers must do each step.
    gtk_drag_dest_set(m_tree, static_cast<GtkDestDefaults>(0), targets, 2,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    g_signal_connect(m_tree, "drag-begin", GUARDED_CALLBACK(onDragBegin), this);
    g_signal_connect(m_tree, "drag-end", GUARDED_CALLBACK(onDragEnd), this);
    g_signal_connect(m_tree, "drag-failed", GUARDED_CALLBACK(onDragFailed), this);
    g_object_set_data(G_OBJECT(m_tree), kListKey, this);
    g_signal_connect(m_tree, "drag-data-get", GUARDED_CALLBACK(onDragDataGet), this);
    g_signal_connect(m_tree, "drag-motion", GUARDED_CALLBACK(onDragMotion), this);
    g_signal_connect(m_tree, "drag-leave", GUARDED_CALLBACK(onDragLeave), this);
    g_signal_connect(m_tree, "drag-drop", GUARDED_CALLBACK(onDragDrop), this);
    g_signal_connect(m_tree, "drag-data-received", GUARDED_CALLBACK(onDragDataReceived), this);

    gtk_widget_add_events(m_tree, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    AttachNativeControl(*owner, window, m_scroll, m_tree, false);
    setNWidget(owner, reinterpret_cast<WidgetId>(m_scroll), reinterpret_cast<WidgetId>(m_tree));
}

// widths needs at least as many entries as titles, since both are read with the same index.
void ListGtk::rebuild(int rowHeight, const std::vector<std::string>& titles, const std::vector<int>& widths)
{
    if (m_gone)
        return NListViewPrivate::rebuild(rowHeight, titles, widths);
    GtkTreeView* tv = tree();
    // Stays set until the end, as the changes below can fire the same signals as a user's action.
    m_building = true;
    m_rowHeight = rowHeight;
    // Fixed height mode demands columns of fixed sizing, so it is off while the columns change and
    // returns only if there is at least one.
    gtk_tree_view_set_fixed_height_mode(tv, FALSE);
    while (!m_cols.empty()) {
        GtkTreeViewColumn* c = m_cols.back();
        // Done before the removal, which may free the column.
        g_signal_handlers_disconnect_by_data(c, this);
        gtk_tree_view_remove_column(tv, c);
        m_cols.pop_back();
    }
    m_columns = static_cast<int>(titles.size());
    m_widths = widths;
    for (int i = 0; i < m_columns; ++i) {
        GtkTreeViewColumn* c = gtk_tree_view_column_new();
        gtk_tree_view_column_set_title(c, titles[static_cast<std::size_t>(i)].c_str());
        gtk_tree_view_column_set_widget(c, headerLabel(titles[static_cast<std::size_t>(i)].c_str()));
        PackPaintedCell(c, this, i, 1);
        gtk_tree_view_column_set_sizing(c, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_resizable(c, TRUE);
        gtk_tree_view_column_set_clickable(c, TRUE);
        gtk_tree_view_column_set_reorderable(c, FALSE);
        const int w = widths[static_cast<std::size_t>(i)];
        // Width 0 means a hidden column, and GTK gets at least 1: widths of 120 and 0 give a
        // visible column of 120 and a hidden one of 1.
        gtk_tree_view_column_set_fixed_width(c, std::max(1, w));
        gtk_tree_view_column_set_visible(c, w != 0);
        // columnIndex() reads this back in the column handlers; it equals the column's place in
        // m_cols.
        g_object_set_data(G_OBJECT(c), kColumnIndexKey, GINT_TO_POINTER(i));
        g_signal_connect(c, "clicked", GUARDED_CALLBACK(onColumnClicked), this);
        g_signal_connect(c, "notify::width", GUARDED_CALLBACK(onColumnWidth), this);
        gtk_tree_view_append_column(tv, c);
        m_cols.push_back(c);
    }
    // A new model of the present row count replaces the old one: GTK never
    // sees row signals, and nothing stays selected.
    FwListModel* model = static_cast<FwListModel*>(g_object_new(fw_list_model_get_type(), nullptr));
    model->list = &list();
    // Set before the tree gets the model, because no row signal will announce the rows later.
    model->rows = list().rows();
    gtk_tree_view_set_model(tv, GTK_TREE_MODEL(model));
    // The tree has let go of the old model by now. Its list pointer is cleared first in case
    // something else still holds a reference.
    if (m_model) {
        m_model->list = nullptr;
        g_object_unref(m_model);
    }
    m_model = model;
    if (m_columns > 0)
        gtk_tree_view_set_fixed_height_mode(tv, TRUE);
    m_cur = -1;
    // Pending rows were counted in the old model and mean nothing in the new one.
    m_scrollPending = -1;
    m_cursorPending = -1;
    // Holds until the next onAllocated().
    m_stale = true;
    fitHeaders();
    m_building = false;
}

void ListGtk::reloadCells()
{
    if (m_gone)
        return;
    // The model keeps no cell data, so a repaint is enough to show new contents.
    if (m_tree)
        gtk_widget_queue_draw(m_tree);
}

void ListGtk::setRowHeight(int h)
{
    if (m_gone)
        return;
    // Stored before measuring, since rowHeight() hands out this value. Without columns there is no
    // cell to measure.
    m_rowHeight = h;
    if (m_columns > 0)
        RemeasureRows(tree());
}

void ListGtk::onMapped(GtkWidget*, ListGtk* self)
{
    self->fitHeaders();
    // Requests can wait for the map as well as for the allocation, so both handlers try to apply
    // them.
    self->applyPending();
}

void ListGtk::hideHeader()
{
    if (m_gone)
        return;
    gtk_tree_view_set_headers_visible(tree(), FALSE);
    // The vertical bar, always shown until now, from here on appears only when the rows need it.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(m_scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
}

int ListGtk::scrollerWidth() const
{
    // Once laid out, what the scroll bar and its frame take in this theme.
    if (!m_gone && m_scroll && m_tree && gtk_widget_get_realized(m_tree)) {
        const int whole = gtk_widget_get_allocated_width(m_scroll);
        const int rows = gtk_widget_get_allocated_width(m_tree);
        // GTK reports a width of 1 before the first allocation, so such values do not count. A
        // scroller of 300 around a table of 285 gives 15.
        if (whole > 1 && rows > 1 && rows <= whole)
            return whole - rows;
    }
    return NListViewPrivate::scrollerWidth();
}

ui::Size ListGtk::viewSize() const
{
    if (m_gone)
        return NListViewPrivate::viewSize();
    // The rect given last (the allocation follows it later).
    if (owner->rect().width > 0 || owner->rect().height > 0)
        return owner->rect().size();
    const int w = gtk_widget_get_allocated_width(m_scroll);
    const int h = gtk_widget_get_allocated_height(m_scroll);
    // No rect has been set, so the scroller's allocation serves if it is a real one.
    if (w > 1 && h > 1)
        return {static_cast<float>(w), static_cast<float>(h)};
    return owner->rect().size();
}

float ListGtk::scrollTop() const
{
    if (m_gone)
        return 0;
    GtkAdjustment* a = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_tree));
    return a ? static_cast<float>(gtk_adjustment_get_value(a)) : 0.0f;
}

void ListGtk::setBackground(std::optional<Color> c)
{
    if (m_gone)
        return;
    SetScrollerBackground(m_scroll, c);
}

std::pair<int, int> ListGtk::hit(double x, double y) const
{
    if (m_gone)
        return {-1, -1};
    int tx = 0, ty = 0;
    // Bin window coordinates start below the header and ignore scrolling; tree coordinates include
    // it. With the rows scrolled down by 200, a y of 10 becomes 210, which itemAt() looks up.
    gtk_tree_view_convert_bin_window_to_tree_coords(tree(), static_cast<int>(x), static_cast<int>(y), &tx, &ty);
    return itemAt({static_cast<float>(tx), static_cast<float>(ty)});
}

void ListGtk::onScrolled(GtkAdjustment*, ListGtk* self) { self->list().onScroll(); }

void ListGtk::onAllocated(GtkWidget*, GdkRectangle* a, ListGtk* self)
{
    // Cleared before applyPending(), and both come before the size check, since a new model often
    // lays out at the old size.
    self->m_stale = false;
    self->applyPending();
    // GTK allocates again whenever the window lays out anew (an in-place
    // editor placed in it, new rows): only a new size is a resize, which
    // would end a rename that has just begun.
    if (a->width == self->m_allocated.first && a->height == self->m_allocated.second)
        return;
    // Stored before the list hears of it, so an allocation of the same size during onResize() ends
    // at the check above. The initial -1, -1 makes the first allocation count as new.
    self->m_allocated = {a->width, a->height};
    self->list().onResize({static_cast<float>(a->width), static_cast<float>(a->height)});
}

void InstallListViewMaker()
{
    NListViewPrivate::setMaker([](ui::NWidget* owner) -> NListViewPrivate* { return new ListGtk(owner); });
    // Stores a function, not a number, so the width is asked for anew at each call.
    NListViewScrollerWidth() = [] { return Mac_ScrollerWidth(); };
}
