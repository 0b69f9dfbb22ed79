#include "platform/NListViewGtk.h"

#include "platform/CairoPainter.h"
#include "platform/DragDrop.h"
#include "platform/DrawOnImage.h"
#include "platform/EventTranslation.h"
#include "platform/Fonts.h"
#include "platform/GuardedCallback.h"
#include "platform/NativeControl.h"
#include "platform/Screens.h"
#include "platform/SystemServices.h"
#include "core/CoreApp.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/NListView.h"
#include "ui/Painter.h"
#include "ui/StringListView.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <algorithm>
#include <memory>
#include <utility>

std::function<int()>& NListViewScrollerWidth();

// ---- The virtual list model ----------------------------------------------------

extern "C" {
struct FwListModel
{
    GObject parent;
    int rows;
    int stamp;
    NListView* list;
};
struct FwListModelClass
{
    GObjectClass parent_class;
};
}

static void fw_list_model_iface_init(GtkTreeModelIface* iface);
G_DEFINE_TYPE_WITH_CODE(FwListModel, fw_list_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, fw_list_model_iface_init))

static void fw_list_model_init(FwListModel* m)
{
    static int stamps = 1;
    m->rows = 0;
    m->stamp = stamps++;
    m->list = nullptr;
}

static void fw_list_model_class_init(FwListModelClass*) {}

namespace {

FwListModel* asModel(GtkTreeModel* m) { return reinterpret_cast<FwListModel*>(m); }
int rowOf(const GtkTreeIter* it) { return GPOINTER_TO_INT(it->user_data); }

gboolean setIter(FwListModel* m, GtkTreeIter* it, int row)
{
    if (row < 0 || row >= m->rows) {
        it->stamp = 0;
        return FALSE;
    }
    it->stamp = m->stamp;
    it->user_data = GINT_TO_POINTER(row);
    it->user_data2 = nullptr;
    it->user_data3 = nullptr;
    return TRUE;
}

GtkTreeModelFlags modelFlags(GtkTreeModel*)
{
    return static_cast<GtkTreeModelFlags>(GTK_TREE_MODEL_LIST_ONLY | GTK_TREE_MODEL_ITERS_PERSIST);
}
gint modelColumns(GtkTreeModel*) { return 1; }
GType modelColumnType(GtkTreeModel*, gint) { return G_TYPE_STRING; }

gboolean modelGetIter(GtkTreeModel* tm, GtkTreeIter* it, GtkTreePath* path)
{
    if (gtk_tree_path_get_depth(path) != 1)
        return FALSE;
    return setIter(asModel(tm), it, gtk_tree_path_get_indices(path)[0]);
}

GtkTreePath* modelGetPath(GtkTreeModel*, GtkTreeIter* it) { return gtk_tree_path_new_from_indices(rowOf(it), -1); }

void modelGetValue(GtkTreeModel* tm, GtkTreeIter* it, gint, GValue* value)
{
    // GTK may ask for any row it still knows; rows the list no longer has
    // answer "".
    FwListModel* m = asModel(tm);
    g_value_init(value, G_TYPE_STRING);
    const int row = rowOf(it);
    if (m->list && row < m->list->rows() && m->list->columns() > 0)
        g_value_set_string(value, m->list->itemText(row, 0).c_str());
    else
        g_value_set_string(value, "");
}

gboolean modelIterNext(GtkTreeModel* tm, GtkTreeIter* it) { return setIter(asModel(tm), it, rowOf(it) + 1); }
gboolean modelIterPrevious(GtkTreeModel* tm, GtkTreeIter* it) { return setIter(asModel(tm), it, rowOf(it) - 1); }

gboolean modelIterChildren(GtkTreeModel* tm, GtkTreeIter* it, GtkTreeIter* parent)
{
    return parent ? FALSE : setIter(asModel(tm), it, 0);
}

gboolean modelIterHasChild(GtkTreeModel*, GtkTreeIter*) { return FALSE; }
gint modelIterNChildren(GtkTreeModel* tm, GtkTreeIter* it) { return it ? 0 : asModel(tm)->rows; }

gboolean modelIterNthChild(GtkTreeModel* tm, GtkTreeIter* it, GtkTreeIter* parent, gint n)
{
    return parent ? FALSE : setIter(asModel(tm), it, n);
}

gboolean modelIterParent(GtkTreeModel*, GtkTreeIter*, GtkTreeIter*) { return FALSE; }

} // namespace

static void fw_list_model_iface_init(GtkTreeModelIface* iface)
{
    iface->get_flags = modelFlags;
    iface->get_n_columns = modelColumns;
    iface->get_column_type = modelColumnType;
    iface->get_iter = modelGetIter;
    iface->get_path = modelGetPath;
    iface->get_value = modelGetValue;
    iface->iter_next = modelIterNext;
    iface->iter_previous = modelIterPrevious;
    iface->iter_children = modelIterChildren;
    iface->iter_has_child = modelIterHasChild;
    iface->iter_n_children = modelIterNChildren;
    iface->iter_nth_child = modelIterNthChild;
    iface->iter_parent = modelIterParent;
}

// ---- The painting cell renderer ------------------------------------------------------

class ListGtk;

extern "C" {
struct FwCellRenderer
{
    GtkCellRenderer parent;
    int row;
    int column;
    ListGtk* owner;
};
struct FwCellRendererClass
{
    GtkCellRendererClass parent_class;
};
}

G_DEFINE_TYPE(FwCellRenderer, fw_cell_renderer, GTK_TYPE_CELL_RENDERER)

static void fw_cell_renderer_init(FwCellRenderer* c)
{
    c->row = -1;
    c->column = 0;
    c->owner = nullptr;
}

static void cellRender(GtkCellRenderer* cell, cairo_t* cr, GtkWidget*, const GdkRectangle*, const GdkRectangle* area,
                       GtkCellRendererState);
static void cellPreferredWidth(GtkCellRenderer*, GtkWidget*, gint* min, gint* nat);
static void cellPreferredHeight(GtkCellRenderer* cell, GtkWidget*, gint* min, gint* nat);

static void fw_cell_renderer_class_init(FwCellRendererClass* k)
{
    GtkCellRendererClass* c = GTK_CELL_RENDERER_CLASS(k);
    c->render = cellRender;
    c->get_preferred_width = cellPreferredWidth;
    c->get_preferred_height = cellPreferredHeight;
}

// ---- ListGtk ---------------------------------------------------------------------------

namespace {
constexpr const char* kColumnIndexKey = "ferrowin-column";
const char* const kRowsTarget = "application/x-ferrowin-list-rows";
// The ListGtk of a tree view, for a drop made after the drag has failed.
const char* const kListKey = "ferrowin-list";
const char* const kUriTarget = "text/uri-list";
} // namespace

class ListGtk final : public NListViewPrivate
{
public:
    explicit ListGtk(ui::NWidget* owner) : NListViewPrivate(owner) {}
    ~ListGtk() override;

    void build(ui::Window& window) override;
    void shutdown() override;
    void rebuild(int rowHeight, const std::vector<std::string>& titles, const std::vector<int>& widths) override;
    void reloadCells() override;
    void setRowHeight(int h) override;
    void setSelectionMode(int mode) override;
    int curSel() const override;
    void setCurSel(int row, const qv::vector<int>& extra) override;
    void selectRows(const qv::vector<int>& rows, bool extend) override;
    bool isRowSelected(int row) const override;
    void deselectRow(int row) override;
    void deselectAll() override;
    void selectAll() override;
    qv::vector<int> selectedRows() const override;
    void ensureVisible(int row) override;
    void hideHeader() override;
    void setColumnWidth(int column, int width) override;
    void setSortIndicator(int column, std::optional<qv::SortDir> dir) override;
    int headerHeight() const override;
    int wantedHeaderHeight() const override { return m_wantedHeader; }
    ui::Size viewSize() const override;
    int scrollerWidth() const override;
    float scrollTop() const override;
    void* viewportHandle() const override { return m_tree; }
    void setBackground(std::optional<Color> c) override;

    GtkTreeView* tree() const { return GTK_TREE_VIEW(m_tree); }
    int rowHeight() const { return m_rowHeight; }
    void renderCell(FwCellRenderer* cell, cairo_t* cr, const GdkRectangle* area);
    // The row and column at a point of the bin window; -1 where none.
    std::pair<int, int> hit(double x, double y) const;
    ui::Painter& painter();
    // The drag of the selected rows from a press position.
    void beginRowDrag(GdkEvent* trigger, double x, double y);

private:
    static gboolean onDraw(GtkWidget* w, cairo_t* cr, ListGtk* self);
    static gboolean onKey(GtkWidget*, GdkEventKey* e, ListGtk* self);
    static gboolean onPress(GtkWidget*, GdkEventButton* e, ListGtk* self);
    static gboolean onRelease(GtkWidget*, GdkEventButton* e, ListGtk* self);
    static gboolean onMotion(GtkWidget*, GdkEventMotion* e, ListGtk* self);
    static void onSelectionChanged(GtkTreeSelection*, ListGtk* self);
    static void onCursorChanged(GtkTreeView*, ListGtk* self);
    static void onColumnClicked(GtkTreeViewColumn* c, ListGtk* self);
    static void onColumnWidth(GtkTreeViewColumn* c, GParamSpec*, ListGtk* self);
    static void onScrolled(GtkAdjustment*, ListGtk* self);
    static void onTreeDestroyed(GtkWidget*, ListGtk* self);
    static gboolean onQueryTooltip(GtkWidget* w, gint x, gint y, gboolean keyboard, GtkTooltip* tip, ListGtk* self);
    static void onAllocated(GtkWidget*, GdkRectangle* a, ListGtk* self);
    static void cellData(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel*, GtkTreeIter* it, gpointer);
    // Drag and drop.
    static void onDragBegin(GtkWidget*, GdkDragContext* c, ListGtk* self);
    static void onDragEnd(GtkWidget*, GdkDragContext*, ListGtk* self);
    static gboolean onDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult result, ListGtk* self);
    static void onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, ListGtk* self);
    static gboolean onDragMotion(GtkWidget*, GdkDragContext* c, gint x, gint y, guint time, ListGtk* self);
    static void onDragLeave(GtkWidget*, GdkDragContext*, guint, ListGtk* self);
    static gboolean onDragDrop(GtkWidget*, GdkDragContext* c, gint x, gint y, guint time, ListGtk* self);
    static void onDragDataReceived(GtkWidget*, GdkDragContext* c, gint, gint, GtkSelectionData* data, guint,
                                   guint time, ListGtk* self);
    // The drop position of a widget point: the row (0 .. rows) before which
    // dropped rows go. Rows go between rows only: over a row, the half the
    // point lies in chooses its upper or lower edge.
    int dropPosition(int x, int y) const;
    // The menu gesture: focus, selection rule, pending notification, then
    // onContextMenu at the pointer's screen position.
    void contextMenu(int row);
    void disconnect();
    // Until the table is shown and allocated with its present rows, GTK
    // cannot scroll minimally.
    bool layoutPending() const;
    // The cursor and scroll kept while the layout was pending.
    void applyPending();
    void scrollMinimally(int row);
    static void onMapped(GtkWidget*, ListGtk* self);
    // Gives every column the width of its header at least.
    void fitHeaders();
    // A header title drawn in the header font; gives a column's header its
    // font again after the application font changed.
    static GtkWidget* headerLabel(const char* title);
    static void setHeaderFont(GtkWidget* label);
    // The width its header asks for; 0 with the headers hidden.
    int headerWidth(GtkTreeViewColumn* c) const;

    GtkWidget* m_scroll = nullptr; // owned reference
    GtkWidget* m_tree = nullptr;   // owned reference
    // The table was destroyed with its window: the stand-in answers.
    bool m_gone = false;
    FwListModel* m_model = nullptr;
    std::vector<GtkTreeViewColumn*> m_cols;
    std::unique_ptr<ui::Painter> m_painter;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int m_wantedHeader = 0;
    bool m_building = false;
    bool m_headerPressed = false;
    bool m_shut = false;
    // A left press kept for a drag (or a release that selects the row alone).
    bool m_pending = false;
    bool m_pendingWasSelected = false;
    int m_pendingRow = -1;
    double m_pendingX = 0;
    double m_pendingY = 0;
    bool m_dragging = false;
    // The cursor row and a row to scroll into view once the table is
    // allocated.
    int m_cursorPending = -1;
    int m_scrollPending = -1;
    // A new model or row height not yet allocated.
    bool m_stale = false;
    // The size of the last allocation, reported to the list as its size.
    std::pair<int, int> m_allocated{-1, -1};
    // What the list does with dragged files (fetched once per drag, kept on
    // the drag's context); nothing once the list is gone.
    DraggedFiles::Decide filesDecision();
    DraggedFiles::Deliver filesDelivery();
};

namespace {
ListGtk* listOf(const NListView& l) { return dynamic_cast<ListGtk*>(l.native()); }

int columnIndex(GtkTreeViewColumn* c) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(c), kColumnIndexKey)); }

GtkTreePath* pathOf(int row) { return gtk_tree_path_new_from_indices(row, -1); }
} // namespace

GtkTreeView* ListTreeViewOf(const NListView& list)
{
    ListGtk* l = listOf(list);
    return l ? l->tree() : nullptr;
}

static void cellRender(GtkCellRenderer* cell, cairo_t* cr, GtkWidget*, const GdkRectangle*, const GdkRectangle* area,
                       GtkCellRendererState)
{
    auto* c = reinterpret_cast<FwCellRenderer*>(cell);
    if (c->owner)
        c->owner->renderCell(c, cr, area);
}

static void cellPreferredWidth(GtkCellRenderer*, GtkWidget*, gint* min, gint* nat)
{
    if (min)
        *min = 1;
    if (nat)
        *nat = 1;
}

static void cellPreferredHeight(GtkCellRenderer* cell, GtkWidget*, gint* min, gint* nat)
{
    auto* c = reinterpret_cast<FwCellRenderer*>(cell);
    const int h = c->owner ? std::max(1, c->owner->rowHeight()) : 1;
    if (min)
        *min = h;
    if (nat)
        *nat = h;
}

ListGtk::~ListGtk()
{
    disconnect();
    if (m_tree) {
        g_signal_handlers_disconnect_by_data(m_tree, this);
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
    for (GtkTreeViewColumn* c : m_cols) {
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(c));
        for (GList* i = cells; i; i = i->next)
            reinterpret_cast<FwCellRenderer*>(i->data)->owner = nullptr;
        g_list_free(cells);
    }
    if (m_model)
        m_model->list = nullptr;
}

void ListGtk::shutdown() { disconnect(); }

void ListGtk::onTreeDestroyed(GtkWidget*, ListGtk* self)
{
    // The window went before the list: its last selection stays readable,
    // and nothing touches the dead table again.
    const qv::vector<int> rows = self->selectedRows();
    const int cur = self->curSel();
    self->disconnect();
    self->m_gone = true;
    g_signal_handlers_disconnect_by_data(self->m_tree, self);
    self->m_selected = std::set<int>(rows.begin(), rows.end());
    self->m_cur = cur;
}

void ListGtk::build(ui::Window& window)
{
    m_tree = gtk_tree_view_new();
    g_object_ref_sink(m_tree);
    GtkTreeView* tv = tree();
    gtk_tree_view_set_enable_search(tv, FALSE);
    gtk_tree_view_set_reorderable(tv, FALSE);
    gtk_tree_view_set_headers_clickable(tv, TRUE);
    gtk_tree_view_set_rubber_banding(tv, FALSE);
    gtk_widget_set_has_tooltip(m_tree, TRUE);
    SetWidgetCss(m_tree, "treeview.view, treeview.view:selected, treeview.view:selected:focus, treeview.view:hover "
                         "{ background-color: transparent; color: inherit; outline-width: 0; "
                         "-GtkTreeView-vertical-separator: 0; -GtkTreeView-horizontal-separator: 0; "
                         "-GtkTreeView-grid-line-width: 0; }");
    m_model = static_cast<FwListModel*>(g_object_new(fw_list_model_get_type(), nullptr));
    m_model->list = &list();
    gtk_tree_view_set_model(tv, GTK_TREE_MODEL(m_model));

    // The header's height, measured on a column of one space.
    GtkTreeViewColumn* probe = gtk_tree_view_column_new();
    gtk_tree_view_column_set_title(probe, " ");
    gtk_tree_view_column_set_widget(probe, headerLabel(" "));
    gtk_tree_view_append_column(tv, probe);
    if (GtkWidget* button = gtk_tree_view_column_get_button(probe))
        gtk_widget_get_preferred_height(button, nullptr, &m_wantedHeader);
    gtk_tree_view_remove_column(tv, probe);

    m_scroll = gtk_scrolled_window_new(nullptr, nullptr);
    g_object_ref_sink(m_scroll);
    // The columns never widen the list past the rect it is given: a
    // horizontal scroll bar shows the columns that do not fit.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(m_scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_ALWAYS);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(m_scroll), GTK_SHADOW_NONE);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(m_scroll), FALSE);
    gtk_container_add(GTK_CONTAINER(m_scroll), m_tree);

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
    g_signal_connect_after(m_tree, "style-updated",
                           G_CALLBACK(+[](GtkWidget*, ListGtk* self) {
                               qv::guarded("fitHeaders", [self] { self->fitHeaders(); });
                           }),
                           this);

    // Drops: files from anywhere, rows from lists of this program.
    const GtkTargetEntry targets[] = {{const_cast<gchar*>(kUriTarget), 0, 0},
                                      {const_cast<gchar*>(kRowsTarget), GTK_TARGET_SAME_APP, 1}};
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

ui::Painter& ListGtk::painter()
{
    if (!m_painter) {
        m_painter = std::make_unique<ui::Painter>();
        m_painter->bindScaler(owner);
    }
    return *m_painter;
}

void ListGtk::renderCell(FwCellRenderer* cell, cairo_t* cr, const GdkRectangle* area)
{
    NListView& l = list();
    if (cell->row < 0 || cell->row >= l.rows() || cell->column >= l.columns())
        return;
    ui::ScopedDrawContext scope(cr);
    ui::Painter& p = painter();
    p.beginDraw();
    l.onDrawItem(p,
                 ui::Rect{static_cast<float>(area->x), static_cast<float>(area->y), static_cast<float>(area->width),
                          static_cast<float>(area->height)},
                 cell->row, cell->column);
    p.endDraw();
}

void ListGtk::cellData(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel*, GtkTreeIter* it, gpointer)
{
    reinterpret_cast<FwCellRenderer*>(cell)->row = rowOf(it);
}

gboolean ListGtk::onDraw(GtkWidget* w, cairo_t* cr, ListGtk* self)
{
    // Every row background, full width, under GTK's (transparent) rows.
    GdkWindow* bin = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(w));
    if (!bin || !gtk_cairo_should_draw_window(cr, bin) || !self->m_model)
        return FALSE;
    NListView& l = self->list();
    const int rows = std::min(self->m_model->rows, l.rows());
    const int h = std::max(1, self->m_rowHeight);
    if (rows <= 0)
        return FALSE;
    cairo_save(cr);
    gtk_cairo_transform_to_window(cr, w, bin);
    const int binWidth = gdk_window_get_width(bin);
    const int binHeight = gdk_window_get_height(bin);
    int tx = 0, ty = 0;
    gtk_tree_view_convert_bin_window_to_tree_coords(GTK_TREE_VIEW(w), 0, 0, &tx, &ty);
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

void ListGtk::rebuild(int rowHeight, const std::vector<std::string>& titles, const std::vector<int>& widths)
{
    if (m_gone)
        return NListViewPrivate::rebuild(rowHeight, titles, widths);
    GtkTreeView* tv = tree();
    m_building = true;
    m_rowHeight = rowHeight;
    gtk_tree_view_set_fixed_height_mode(tv, FALSE);
    while (!m_cols.empty()) {
        GtkTreeViewColumn* c = m_cols.back();
        g_signal_handlers_disconnect_by_data(c, this);
        gtk_tree_view_remove_column(tv, c);
        m_cols.pop_back();
    }
    m_columns = static_cast<int>(titles.size());
    m_widths = widths;
    for (int i = 0; i < m_columns; ++i) {
        GtkCellRenderer* cell = GTK_CELL_RENDERER(g_object_new(fw_cell_renderer_get_type(), nullptr));
        auto* fc = reinterpret_cast<FwCellRenderer*>(cell);
        fc->owner = this;
        fc->column = i;
        gtk_cell_renderer_set_padding(cell, 0, 0);
        GtkTreeViewColumn* c = gtk_tree_view_column_new();
        gtk_tree_view_column_set_title(c, titles[static_cast<std::size_t>(i)].c_str());
        gtk_tree_view_column_set_widget(c, headerLabel(titles[static_cast<std::size_t>(i)].c_str()));
        gtk_tree_view_column_pack_start(c, cell, TRUE);
        gtk_tree_view_column_set_cell_data_func(c, cell, cellData, nullptr, nullptr);
        gtk_tree_view_column_set_sizing(c, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_resizable(c, TRUE);
        gtk_tree_view_column_set_clickable(c, TRUE);
        gtk_tree_view_column_set_reorderable(c, FALSE);
        const int w = widths[static_cast<std::size_t>(i)];
        gtk_tree_view_column_set_fixed_width(c, std::max(1, w));
        gtk_tree_view_column_set_visible(c, w != 0);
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
    model->rows = list().rows();
    gtk_tree_view_set_model(tv, GTK_TREE_MODEL(model));
    if (m_model) {
        m_model->list = nullptr;
        g_object_unref(m_model);
    }
    m_model = model;
    if (m_columns > 0)
        gtk_tree_view_set_fixed_height_mode(tv, TRUE);
    m_cur = -1;
    m_scrollPending = -1;
    m_cursorPending = -1;
    m_stale = true;
    fitHeaders();
    m_building = false;
}

void ListGtk::reloadCells()
{
    if (m_gone)
        return;
    if (m_tree)
        gtk_widget_queue_draw(m_tree);
}

void ListGtk::setRowHeight(int h)
{
    if (m_gone)
        return;
    m_rowHeight = h;
    if (m_columns > 0) {
        gtk_tree_view_set_fixed_height_mode(tree(), FALSE);
        gtk_tree_view_columns_autosize(tree());
        gtk_tree_view_set_fixed_height_mode(tree(), TRUE);
    }
}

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

void ListGtk::onMapped(GtkWidget*, ListGtk* self)
{
    self->fitHeaders();
    self->applyPending();
}

GtkWidget* ListGtk::headerLabel(const char* title)
{
    GtkWidget* label = gtk_label_new(title);
    setHeaderFont(label);
    gtk_widget_show(label);
    return label;
}

void ListGtk::setHeaderFont(GtkWidget* label)
{
    if (!GTK_IS_LABEL(label))
        return;
    // The application font a little smaller, at the size the lists' own
    // texts are measured and drawn in (a point a pixel at scale 1).
    const Application* app = Application::instance();
    const ui::Font font = (app ? app->font() : ui::Font()).adjustedf(0.95f);
    ui::FontDescription d = ui::to_ns(font);
    pango_font_description_set_absolute_size(d.get(), std::max(1, font.size) * PANGO_SCALE);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_desc_new(d.get()));
    gtk_label_set_attributes(GTK_LABEL(label), attrs);
    pango_attr_list_unref(attrs);
}

int ListGtk::headerWidth(GtkTreeViewColumn* c) const
{
    if (m_gone || !gtk_tree_view_get_headers_visible(tree()))
        return 0;
    GtkWidget* button = gtk_tree_view_column_get_button(c);
    int least = 0, natural = 0;
    if (button)
        gtk_widget_get_preferred_width(button, &least, &natural);
    return natural;
}

void ListGtk::fitHeaders()
{
    if (m_gone)
        return;
    // A column is never narrower than its header's title (and sort arrow);
    // the list's own widths follow, and a stretching column gives way.
    bool grown = false;
    for (size_t i = 0; i < m_cols.size(); ++i) {
        setHeaderFont(gtk_tree_view_column_get_widget(m_cols[i]));
        const int least = headerWidth(m_cols[i]);
        gtk_tree_view_column_set_min_width(m_cols[i], least > 0 ? least : -1);
        grown |= i < m_widths.size() && m_widths[i] > 0 && m_widths[i] < least;
    }
    if (grown && !m_building)
        list().resizeColumns(static_cast<int>(viewSize().width));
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

void ListGtk::hideHeader()
{
    if (m_gone)
        return;
    gtk_tree_view_set_headers_visible(tree(), FALSE);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(m_scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
}

void ListGtk::setColumnWidth(int column, int width)
{
    if (m_gone)
        return NListViewPrivate::setColumnWidth(column, width);
    if (column < 0 || column >= static_cast<int>(m_cols.size()))
        return;
    GtkTreeViewColumn* c = m_cols[static_cast<std::size_t>(column)];
    if (width > 0)
        width = std::max(width, headerWidth(c));
    m_widths[static_cast<std::size_t>(column)] = width;
    const bool building = m_building;
    m_building = true;
    gtk_tree_view_column_set_visible(c, width != 0);
    if (width != 0)
        gtk_tree_view_column_set_fixed_width(c, width);
    m_building = building;
}

void ListGtk::setSortIndicator(int column, std::optional<qv::SortDir> dir)
{
    if (m_gone)
        return;
    if (column < 0 || column >= static_cast<int>(m_cols.size()))
        return;
    GtkTreeViewColumn* c = m_cols[static_cast<std::size_t>(column)];
    gtk_tree_view_column_set_sort_indicator(c, dir.has_value());
    if (dir)
        gtk_tree_view_column_set_sort_order(c, *dir == qv::SortDir::Ascending ? GTK_SORT_ASCENDING
                                                                              : GTK_SORT_DESCENDING);
    fitHeaders();
}

int ListGtk::headerHeight() const
{
    if (m_gone)
        return 0;
    if (!gtk_tree_view_get_headers_visible(tree()))
        return 0;
    for (GtkTreeViewColumn* c : m_cols)
        if (gtk_tree_view_column_get_visible(c))
            if (GtkWidget* b = gtk_tree_view_column_get_button(c)) {
                const int h = gtk_widget_get_allocated_height(b);
                if (h > 1)
                    return h;
            }
    return m_wantedHeader;
}

int ListGtk::scrollerWidth() const
{
    // Once laid out, what the scroll bar and its frame take in this theme.
    if (!m_gone && m_scroll && m_tree && gtk_widget_get_realized(m_tree)) {
        const int whole = gtk_widget_get_allocated_width(m_scroll);
        const int rows = gtk_widget_get_allocated_width(m_tree);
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
    SetWidgetCss(m_scroll, c ? "scrolledwindow { background-color: " + CssColor(*c) + "; }"
                             : std::string("scrolledwindow { background-color: transparent; }"));
}

std::pair<int, int> ListGtk::hit(double x, double y) const
{
    if (m_gone)
        return {-1, -1};
    int tx = 0, ty = 0;
    gtk_tree_view_convert_bin_window_to_tree_coords(tree(), static_cast<int>(x), static_cast<int>(y), &tx, &ty);
    return itemAt({static_cast<float>(tx), static_cast<float>(ty)});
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

void ListGtk::onColumnClicked(GtkTreeViewColumn* c, ListGtk* self)
{
    NListView& l = self->list();
    l.setFocused();
    l.onColumnClicked(columnIndex(c));
}

void ListGtk::onColumnWidth(GtkTreeViewColumn* c, GParamSpec*, ListGtk* self)
{
    // Only a width the user dragged on the header is the column's.
    if (self->m_building || !self->m_headerPressed || !gtk_tree_view_column_get_visible(c))
        return;
    const int i = columnIndex(c);
    const int w = gtk_tree_view_column_get_width(c);
    if (i < 0 || i >= static_cast<int>(self->m_widths.size()) || w <= 0)
        return;
    self->m_widths[static_cast<std::size_t>(i)] = w;
    self->list().storeColumnSizes();
}

void ListGtk::onScrolled(GtkAdjustment*, ListGtk* self) { self->list().onScroll(); }

gboolean ListGtk::onQueryTooltip(GtkWidget* w, gint x, gint y, gboolean keyboard, GtkTooltip* tip, ListGtk* self)
{
    // The tool tip of the cell under the pointer (of the cursor row's first
    // cell from the keyboard); none where the model gives no text.
    GtkTreeView* tv = GTK_TREE_VIEW(w);
    GtkTreePath* path = nullptr;
    if (!gtk_tree_view_get_tooltip_context(tv, &x, &y, keyboard, nullptr, &path, nullptr))
        return FALSE;
    GtkTreeViewColumn* column = nullptr;
    if (!keyboard)
        gtk_tree_view_get_path_at_pos(tv, x, y, nullptr, &column, nullptr, nullptr);
    else if (!self->m_cols.empty())
        column = self->m_cols.front();
    NListView& l = self->list();
    const int row = gtk_tree_path_get_indices(path)[0];
    const int c = column ? columnIndex(column) : -1;
    std::string text;
    if (row >= 0 && row < l.rows() && c >= 0 && c < l.columns())
        text = l.itemTip(row, c);
    if (!text.empty()) {
        gtk_tooltip_set_text(tip, text.c_str());
        gtk_tree_view_set_tooltip_cell(tv, tip, path, column, nullptr);
    }
    gtk_tree_path_free(path);
    return text.empty() ? FALSE : TRUE;
}

void ListGtk::onAllocated(GtkWidget*, GdkRectangle* a, ListGtk* self)
{
    self->m_stale = false;
    self->applyPending();
    // GTK allocates again whenever the window lays out anew (an in-place
    // editor placed in it, new rows): only a new size is a resize, which
    // would end a rename that has just begun.
    if (a->width == self->m_allocated.first && a->height == self->m_allocated.second)
        return;
    self->m_allocated = {a->width, a->height};
    self->list().onResize({static_cast<float>(a->width), static_cast<float>(a->height)});
}

gboolean ListGtk::onKey(GtkWidget* w, GdkEventKey* e, ListGtk* self)
{
    if (e->is_modifier)
        return FALSE;
    const CurrentEventState scope(e->state);
    const int code = NativeKeyCode(*e);
    if (ui::NWidget_onKeyDown(self->owner, code))
        return TRUE;
    // Only Up and Down are the native table's (Shift extends).
    if (code == Key::Up || code == Key::Down)
        return FALSE;
    if (GtkWidget* top = gtk_widget_get_toplevel(w); top && GTK_IS_WINDOW(top))
        gtk_window_activate_key(GTK_WINDOW(top), e);
    return TRUE;
}

void ListGtk::contextMenu(int row)
{
    NListView& l = list();
    l.setFocused();
    if (row < 0)
        l.setCurSel(-1, {});
    else if (!l.isRowSelected(row))
        l.setCurSel(row, {});
    l.flushSelectionChanged();
    const ui::Point at = GetMousePos();
    std::weak_ptr<int> alive = m_alive;
    NListView* lp = &l;
    CoreApp::post([lp, alive, at] {
        if (alive.expired())
            return;
        MouseEvent e;
        e.x = static_cast<int32_t>(at.x);
        e.y = static_cast<int32_t>(at.y);
        lp->onContextMenu(e);
    });
}

gboolean ListGtk::onPress(GtkWidget* w, GdkEventButton* e, ListGtk* self)
{
    NListView& l = self->list();
    GdkWindow* bin = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(w));
    if (e->window != bin) {
        // A press on the header: the right button asks for the header's
        // menu (the left one belongs to the column's button); else a column
        // drag may follow.
        if (e->type == GDK_BUTTON_PRESS && e->button == 3) {
            std::weak_ptr<int> alive = self->m_alive;
            NListView* lp = &l;
            l.setFocused();
            CoreApp::post([lp, alive] {
                if (!alive.expired())
                    lp->onHeaderMenu();
            });
            return TRUE;
        }
        self->m_headerPressed = true;
        return FALSE;
    }
    const auto [row, column] = self->hit(e->x, e->y);
    if (e->type == GDK_2BUTTON_PRESS) {
        if (e->button == 1 && row >= 0)
            l.itemDoubleClicked(row, column);
        return TRUE;
    }
    int32_t buttons = 0;
    int count = 0;
    if (!NativePress(*e, buttons, count))
        return TRUE;
    const CurrentEventState scope(e->state);
    int tx = 0, ty = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(w), static_cast<int>(e->x),
                                                      static_cast<int>(e->y), &tx, &ty);
    std::weak_ptr<int> alive = self->m_alive;
    const bool handled = ui::NWidget_onMouseDown(&l, buttons, count, {static_cast<float>(tx), static_cast<float>(ty)});
    if (alive.expired())
        return TRUE;
    const guint mods = e->state & gtk_accelerator_get_default_mod_mask();
    if (e->button == 1 && (mods & GDK_CONTROL_MASK)) {
        self->contextMenu(row);
        return TRUE;
    }
    if (e->button == 3) {
        if (!handled)
            self->contextMenu(row);
        return TRUE;
    }
    if (e->button != 1)
        return handled;
    if (mods == 0 && row >= 0) {
        NListView* lp = &l;
        CoreApp::post([lp, alive, row = row, column = column] {
            if (!alive.expired())
                lp->itemClicked(row, column);
        });
    }
    if (handled)
        return TRUE;
    if (mods == 0 && row >= 0 && l.isDragDropEnabled()) {
        // Keep a multiple selection under the press: a drag may follow; a
        // release without one selects the row alone.
        self->m_pending = true;
        self->m_pendingRow = row;
        self->m_pendingX = e->x;
        self->m_pendingY = e->y;
        self->m_pendingWasSelected = l.isRowSelected(row);
        if (self->m_pendingWasSelected) {
            gtk_widget_grab_focus(w);
            return TRUE;
        }
    }
    return FALSE;
}

gboolean ListGtk::onRelease(GtkWidget*, GdkEventButton* e, ListGtk* self)
{
    self->m_headerPressed = false;
    if (e->button != 1 || !self->m_pending)
        return FALSE;
    self->m_pending = false;
    if (self->m_pendingWasSelected && !self->m_dragging) {
        self->list().setCurSel(self->m_pendingRow, {});
        return TRUE;
    }
    return FALSE;
}

gboolean ListGtk::onMotion(GtkWidget* w, GdkEventMotion* e, ListGtk* self)
{
    constexpr guint kButtons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
    if (!(e->state & kButtons)) {
        // Plain moves over the rows reach the list (hover effects), in the
        // same coordinates as its presses.
        if (e->window == gtk_tree_view_get_bin_window(GTK_TREE_VIEW(w))) {
            int tx = 0, ty = 0;
            gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(w), static_cast<int>(e->x),
                                                              static_cast<int>(e->y), &tx, &ty);
            MouseEvent me;
            me.x = tx;
            me.y = ty;
            const CurrentEventState scope(e->state);
            self->list().onMouseMove(me);
        }
        return FALSE;
    }
    if (!self->m_pending || !(e->state & GDK_BUTTON1_MASK))
        return FALSE;
    if (!gtk_drag_check_threshold(w, static_cast<int>(self->m_pendingX), static_cast<int>(self->m_pendingY),
                                  static_cast<int>(e->x), static_cast<int>(e->y)))
        return self->m_pendingWasSelected;
    self->m_pending = false;
    self->beginRowDrag(reinterpret_cast<GdkEvent*>(e), self->m_pendingX, self->m_pendingY);
    return TRUE;
}

// ---- Row drag and drop -----------------------------------------------------------------------

void ListGtk::beginRowDrag(GdkEvent* trigger, double x, double y)
{
    NListView& l = list();
    if (!l.isDragDropEnabled() || l.selectedRows().empty())
        return;
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, gdk_atom_intern_static_string(kRowsTarget), GTK_TARGET_SAME_APP, 1);
    gtk_target_list_add_text_targets(targets, 2);
    int wx = 0, wy = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(tree(), static_cast<int>(x), static_cast<int>(y), &wx, &wy);
    m_dragging = true;
    gtk_drag_begin_with_coordinates(m_tree, targets, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE), 1,
                                    trigger, wx, wy);
    gtk_target_list_unref(targets);
}

void ListGtk::onDragBegin(GtkWidget*, GdkDragContext* c, ListGtk* self)
{
    NListView& l = self->list();
    g_src_widget = ui::AnyWidget(static_cast<ui::NWidget*>(&l));
    const qv::vector<int> rows = l.selectedRows();
    l.selectRows(rows, false);
    cairo_surface_t* icon = ListDragImage(l, std::vector<int>(rows.begin(), rows.end()));
    cairo_surface_set_device_offset(icon, -4, -4);
    gtk_drag_set_icon_surface(c, icon);
    cairo_surface_destroy(icon);
}

void ListGtk::onDragEnd(GtkWidget*, GdkDragContext*, ListGtk* self)
{
    self->m_dragging = false;
    // A drag that ended without a drop on a list must not leave the list
    // named as the source.
    if (g_src_widget.nwidget() == self->owner)
        g_src_widget.clear();
}

gboolean ListGtk::onDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult result, ListGtk*)
{
    // A release that comes before the list under the pointer has answered
    // the drag's last position (a quick flick, a busy machine) ends the drag
    // without a target. Rows dragged onto a list of this program still drop
    // there, as that list would have taken them; a cancelled drag does not.
    if (result != GTK_DRAG_RESULT_NO_TARGET || g_src_widget.empty())
        return FALSE;
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int bx = 0, by = 0;
    GdkWindow* under = pointer ? gdk_device_get_window_at_position(pointer, &bx, &by) : nullptr;
    gpointer user = nullptr;
    if (under)
        gdk_window_get_user_data(under, &user);
    auto* target = user && GTK_IS_TREE_VIEW(user) ? static_cast<ListGtk*>(g_object_get_data(G_OBJECT(user), kListKey))
                                                    : nullptr;
    if (!target || under != gtk_tree_view_get_bin_window(target->tree()))
        return FALSE;
    int x = 0, y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(target->tree(), bx, by, &x, &y);
    const int row = target->dropPosition(x, y);
    NListView& l = target->list();
    if (ListDropOperation(l, {}) == 0)
        return FALSE;
    ListAcceptDrop(l, {}, row);
    return TRUE;
}

void ListGtk::onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, ListGtk* self)
{
    NListView& l = self->list();
    std::string text;
    for (int row : l.selectedRows()) {
        if (!text.empty())
            text += "\n";
        text += l.rowMimeData(row);
    }
    gtk_selection_data_set_text(data, text.c_str(), static_cast<gint>(text.size()));
    if (gtk_selection_data_get_length(data) < 0)
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                               reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
}

int ListGtk::dropPosition(int x, int y) const
{
    int bx = 0, by = 0;
    gtk_tree_view_convert_widget_to_bin_window_coords(tree(), x, y, &bx, &by);
    int tx = 0, ty = 0;
    gtk_tree_view_convert_bin_window_to_tree_coords(tree(), bx, by, &tx, &ty);
    const int h = std::max(1, m_rowHeight);
    const int rows = m_model ? m_model->rows : 0;
    if (ty < 0)
        return 0;
    const int r = ty / h;
    if (r >= rows)
        return rows;
    return ty - r * h < h / 2 ? r : r + 1;
}

gboolean ListGtk::onDragMotion(GtkWidget*, GdkDragContext* c, gint x, gint y, guint time, ListGtk* self)
{
    NListView& l = self->list();
    const bool hasFiles = gtk_drag_dest_find_target(self->m_tree, c, nullptr) == gdk_atom_intern_static_string(kUriTarget)
                          || g_list_find(gdk_drag_context_list_targets(c), gdk_atom_intern_static_string(kUriTarget));
    if (hasFiles) {
        gtk_tree_view_set_drag_dest_row(self->tree(), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
        DraggedFiles::motion(self->m_tree, c, time, self->filesDecision());
        return TRUE;
    }
    const int row = self->dropPosition(x, y);
    const int op = ListDropOperation(l, {});
    if (op && l.isDragDropEnabled()) {
        const int rows = self->m_model ? self->m_model->rows : 0;
        if (rows > 0) {
            GtkTreePath* p = pathOf(std::min(row, rows - 1));
            gtk_tree_view_set_drag_dest_row(self->tree(), p,
                                            row < rows ? GTK_TREE_VIEW_DROP_BEFORE : GTK_TREE_VIEW_DROP_AFTER);
            gtk_tree_path_free(p);
        }
    } else {
        gtk_tree_view_set_drag_dest_row(self->tree(), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
    }
    gdk_drag_status(c, op == 16 ? GDK_ACTION_MOVE : op == 1 ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
    return TRUE;
}

void ListGtk::onDragLeave(GtkWidget*, GdkDragContext* c, guint, ListGtk* self)
{
    gtk_tree_view_set_drag_dest_row(self->tree(), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
    DraggedFiles::leave(self->m_tree, c);
}

DraggedFiles::Decide ListGtk::filesDecision()
{
    return [this, alive = std::weak_ptr<int>(m_alive)](const qv::vector<std::string>& files) {
        if (alive.expired() || m_gone)
            return 0;
        return ListDropOperation(list(), std::vector<std::string>(files.begin(), files.end()));
    };
}

DraggedFiles::Deliver ListGtk::filesDelivery()
{
    return [this, alive = std::weak_ptr<int>(m_alive)](qv::vector<std::string>&& files) {
        if (alive.expired() || m_gone)
            return;
        ListAcceptDrop(list(), std::vector<std::string>(files.begin(), files.end()), 0);
    };
}

gboolean ListGtk::onDragDrop(GtkWidget*, GdkDragContext* c, gint x, gint y, guint time, ListGtk* self)
{
    NListView& l = self->list();
    gtk_tree_view_set_drag_dest_row(self->tree(), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
    const bool hasFiles =
        g_list_find(gdk_drag_context_list_targets(c), gdk_atom_intern_static_string(kUriTarget)) != nullptr;
    if (hasFiles) {
        DraggedFiles::drop(self->m_tree, c, time, self->filesDecision(), self->filesDelivery());
        return TRUE;
    }
    const int row = self->dropPosition(x, y);
    const bool ok = ListDropOperation(l, {}) != 0;
    gtk_drag_finish(c, ok, FALSE, time);
    if (ok)
        ListAcceptDrop(l, {}, row);
    return TRUE;
}

void ListGtk::onDragDataReceived(GtkWidget* w, GdkDragContext* c, gint, gint, GtkSelectionData* data, guint, guint,
                                 ListGtk*)
{
    // The list asks for nothing but the dragged files; the table's own
    // handler has no model to drop into.
    DraggedFiles::received(c, data);
    g_signal_stop_emission_by_name(w, "drag-data-received");
}

// ---- Drag image and decisions -------------------------------------------------------------------------------

cairo_surface_t* ListDragImage(NListView& l, const std::vector<int>& rows)
{
    // GTK has one drag icon: the rows' images stacked.
    const int column = std::clamp(l.dragColumn(), 0, std::max(0, l.columnCount() - 1));
    const int width = std::max(1, l.columnWidth(column));
    const int height = std::max(1, l.modelRowHeight());
    cairo_surface_t* all =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height * std::max<int>(1, static_cast<int>(rows.size())));
    cairo_t* cr = cairo_create(all);
    int y = 0;
    for (int row : rows) {
        cairo_surface_t* one = Mac_DrawOnImage(
            {static_cast<float>(width), static_cast<float>(height)},
            [&l, row, column](ui::Painter& p, ui::Rect r) {
                l.drawRowBackground(p, r, row);
                l.onDrawItem(p, r, row, column);
            },
            std::nullopt);
        cairo_set_source_surface(cr, one, 0, y);
        cairo_paint(cr);
        cairo_surface_destroy(one);
        y += height;
    }
    cairo_destroy(cr);
    return all;
}

int ListDropOperation(NListView& list, const std::vector<std::string>& files)
{
    if (!files.empty()) {
        qv::vector<std::string> v;
        for (const std::string& f : files)
            v.push_back(f);
        if (list.dragAcceptsFiles(v))
            return 1;
        if (ui::Window* w = list.parent(); w && w->dragAcceptsFiles(v))
            return 1;
        return 0;
    }
    if (!list.isDragDropEnabled())
        return 0;
    if (g_src_widget.nwidget() == &list)
        return 16;
    if (g_src_widget.empty())
        return 0;
    return list.acceptsDrop(g_src_widget) ? 1 : 0;
}

void ListAcceptDrop(NListView& list, std::vector<std::string>&& files, int row)
{
    ui::Window* window = list.parent();
    if (files.empty()) {
        if (g_src_widget.nwidget() == &list) {
            g_src_widget.clear();
            list.onDropMove(row);
            list.setFocused();
        } else if (auto* source = dynamic_cast<NListView*>(g_src_widget.nwidget())) {
            g_src_widget.clear();
            if (window && window->d_func()->native)
                window->d_func()->native->bringToTop();
            list.onDropCopy(row, source);
            list.setFocused();
        }
        g_src_widget.clear();
        return;
    }
    qv::vector<std::string> v;
    for (std::string& f : files)
        v.push_back(std::move(f));
    g_src_widget.clear();
    if (list.dragAcceptsFiles(v)) {
        if (window && window->d_func()->native)
            window->d_func()->native->bringToTop();
        list.onDropFiles(std::move(v));
        list.setFocused();
    } else if (window) {
        window->onDropFiles(std::move(v));
    }
}

void InstallListViewMaker()
{
    NListViewPrivate::setMaker([](ui::NWidget* owner) -> NListViewPrivate* { return new ListGtk(owner); });
    NListViewScrollerWidth() = [] { return Mac_ScrollerWidth(); };
}
