// Drag and drop on a list's table: rows dragged to this or another list of
// the program (between rows, or onto the row they will replace), files
// dropped from anywhere, the drag image of rows, a drop the drag reported
// as failed, and rows dragged from a list of another running copy of the
// program, which no list takes.
#include "platform/NListViewGtkPrivate.h"

#include "core/CoreApp.h"
#include "core/Startup.h"
#include "platform/DrawOnImage.h"
#include "ui/MessageBox.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <algorithm>

namespace {

// Rows of a list of another running copy of the program: the drag offers
// the rows' type, but no widget of this process began it. A drop finds the
// rows through their list, which lives in the other process.
bool rowsOfAnotherRun(GdkDragContext* c)
{
    return !gtk_drag_get_source_widget(c)
        && g_list_find(gdk_drag_context_list_targets(c), gdk_atom_intern_static_string(kRowsTarget)) != nullptr;
}

// Whether the pointer is over the widget with no button held: the drag
// left it because it was released there, not because the pointer moved
// away or the drag was cancelled with a key.
bool releasedOver(GtkWidget* w)
{
    GdkWindow* window = gtk_widget_get_window(w);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!window || !pointer)
        return false;
    int x = -1, y = -1;
    GdkModifierType mask = static_cast<GdkModifierType>(0);
    gdk_window_get_device_position(window, pointer, &x, &y, &mask);
    constexpr int buttons =
        GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;
    return (mask & buttons) == 0 && x >= 0 && y >= 0 && x < gtk_widget_get_allocated_width(w)
           && y < gtk_widget_get_allocated_height(w);
}

// Tells, once the drag has ended, why rows dragged from another running
// copy did not drop on the list, and how to bring them over.
void tellRowsOfAnotherRun(const NListView& list)
{
    ui::Window* window = list.parent();
    if (!window)
        return;
    const std::string app = AppTitle();
    std::string text = "Items cannot be dropped here from another running " + app + ".\nOpen their file in this "
                       + app + " (File > Open), then drag them over from its window, or Copy and Paste them.";
    CoreApp::post([text = std::move(text), id = window->windowId(), alive = window->liveness()] {
        if (!alive.expired())
            warning(text, "Drag and Drop", id);
    });
}

} // namespace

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
    NListView& l = target->list();
    if (ListDropOperation(l, {}) == 0)
        return FALSE;
    const int row = target->dropPosition(x, y, target->dropsOnto());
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

int ListGtk::dropPosition(int x, int y, bool onto) const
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
    if (onto)
        return std::max(0, std::min(r, rows - 1));
    if (r >= rows)
        return rows;
    return ty - r * h < h / 2 ? r : r + 1;
}

bool ListGtk::dropsOnto() const
{
    NListView& l = list();
    return ListDropOperation(l, {}) == 1 && l.dropCopyReplacesRows();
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
    if (rowsOfAnotherRun(c)) {
        // Refused with no mark; a list that takes rows says why when they
        // are released over it.
        gtk_tree_view_set_drag_dest_row(self->tree(), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
        self->m_rowsOfAnotherRun = l.isDragDropEnabled();
        gdk_drag_status(c, static_cast<GdkDragAction>(0), time);
        return TRUE;
    }
    const int op = ListDropOperation(l, {});
    const bool onto = self->dropsOnto();
    const int row = self->dropPosition(x, y, onto);
    if (op && l.isDragDropEnabled()) {
        const int rows = self->m_model ? self->m_model->rows : 0;
        if (rows > 0) {
            // The row the drop replaces is marked whole; rows that go
            // between rows get a line there.
            const GtkTreeViewDropPosition where = onto ? GTK_TREE_VIEW_DROP_INTO_OR_BEFORE
                                                  : row < rows ? GTK_TREE_VIEW_DROP_BEFORE
                                                               : GTK_TREE_VIEW_DROP_AFTER;
            GtkTreePath* p = pathOf(std::min(row, rows - 1));
            gtk_tree_view_set_drag_dest_row(self->tree(), p, where);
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
    // The source ends a refused drag on its release with a leave, and the
    // drop never comes.
    if (std::exchange(self->m_rowsOfAnotherRun, false) && releasedOver(self->m_tree))
        tellRowsOfAnotherRun(self->list());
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
    const int row = self->dropPosition(x, y, self->dropsOnto());
    const bool ok = !rowsOfAnotherRun(c) && ListDropOperation(l, {}) != 0;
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

