// Keys and the pointer on a list's table: keys reach the list first,
// presses select (Shift extends, Control adds or removes a row), click, open
// the context menu (the right button) or start a row drag, plain moves reach
// the list for its hover effects.
#include "platform/NListViewGtkPrivate.h"

#include "platform/EventTranslation.h"
#include "platform/NativeControl.h"
#include "platform/Screens.h"
#include "core/CoreApp.h"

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
    std::weak_ptr<int> alive = self->m_alive;
    const bool handled = ui::NWidget_onMouseDown(&l, buttons, count, BinToWidget(GTK_TREE_VIEW(w), e->x, e->y));
    if (alive.expired())
        return TRUE;
    const guint mods = e->state & gtk_accelerator_get_default_mod_mask();
    // The right button opens the menu. Control with the left button is the
    // table's own: it adds the row to the selection or takes it out.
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
            const ui::Point at = BinToWidget(GTK_TREE_VIEW(w), e->x, e->y);
            MouseEvent me;
            me.x = static_cast<int32_t>(at.x);
            me.y = static_cast<int32_t>(at.y);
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

