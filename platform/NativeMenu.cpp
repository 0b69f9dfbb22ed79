#include "platform/NativeMenu.h"

#include "core/Startup.h"
#include "platform/AppShell.h"
#include "platform/CairoPainter.h"
#include "platform/Fonts.h"
#include "platform/GuardedCallback.h"
#include "platform/NativeModal.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "ui/Application.h"
#include "ui/Drawing.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/Widget.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace ui {

namespace {

MenuServices& services()
{
    static MenuServices s{[] {
                              if (Application* app = Application::instance())
                                  app->about();
                          },
                          [] { AppQuit(); }};
    return s;
}

// The product menu's Quit: its key works in every window with a menu bar.
constexpr guint kQuitKey = GDK_KEY_q;
constexpr GdkModifierType kQuitMods = GDK_CONTROL_MASK;

void quitProduct()
{
    if (services().quit)
        services().quit();
    else if (gtk_main_level() > 0)
        gtk_main_quit();
}

// The pop-up being tracked by exec and the command chosen in it.
struct ContextMenuState
{
    bool active = false;
    Command* chosen = nullptr;
};
ContextMenuState g_context;

// The last button press any widget received: a menu opened from a task posted
// by that press takes it as the press that opened it.
struct LastPress
{
    guint32 time = 0;
    guint button = 0;
};
LastPress g_lastPress;

gboolean rememberPress(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count >= 2 && G_VALUE_HOLDS(&values[1], GDK_TYPE_EVENT))
        if (const auto* e = static_cast<const GdkEvent*>(g_value_get_boxed(&values[1])); e && e->type == GDK_BUTTON_PRESS)
            g_lastPress = {e->button.time, e->button.button};
    return TRUE;
}

void watchPresses()
{
    static const bool watching = [] {
        g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
        g_signal_add_emission_hook(g_signal_lookup("button-press-event", GTK_TYPE_WIDGET), 0, rememberPress, nullptr,
                                   nullptr);
        return true;
    }();
    (void)watching;
}

// The top-level structure of every menu bar, fixed by the first one: the
// product menu, the bar's menus in order and the Window menu before Help.
enum class TopLevel { Product, Window, Child };
struct TopLevelItem
{
    TopLevel kind;
    size_t child;
};
std::vector<TopLevelItem> g_menubar_items;

// Marks the GtkMenus that belong to a ui::Menu: they outlive the items
// they hang from and are detached before such an item is destroyed.
const char* const kOwnedMenu = "ferrowin-menu";
// Marks the GtkWindow whose menu bar a ui::Menu is (the menu's private part).
const char* const kWindowMenuBar = "ferrowin-menubar";

// Before a pop-up opens: the active window's hover widget is left and no
// widget keeps the mouse; the arrow shows unless the owner window still has
// a widget holding the mouse or one under it showing its own cursor.
void releaseMouseOf(Window& window)
{
    if (Widget* hover = window.hoverWidget()) {
        hover->onMouseLeave();
        hover->invalidate();
    }
    window.setHoverWidget(nullptr);
    window.setDragWidget(nullptr);
    Window* owner = nullptr;
    if (Application* app = Application::instance())
        for (Window* w : app->windows())
            if (w != &window && window.parentWindowId() && w->windowId() == window.parentWindowId())
                owner = w;
    const bool ownerKeepsCursor =
        owner && (owner->dragWidget() || (owner->hoverWidget() && owner->hoverWidget()->hasCursor()));
    if (!ownerKeepsCursor)
        SetCursor(ArrowCursor);
}

Color toColor(const GdkRGBA& c)
{
    return Color(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

void destroyItems(GtkMenuShell* shell)
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = children; l; l = l->next) {
        GtkWidget* item = GTK_WIDGET(l->data);
        if (GTK_IS_MENU_ITEM(item)) {
            GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
            if (sub && g_object_get_data(G_OBJECT(sub), kOwnedMenu))
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), nullptr);
        }
        gtk_widget_destroy(item);
    }
    g_list_free(children);
}

// The window whose menu bar holds the item: up from each menu to the item
// it hangs from (the toplevel of an item inside a menu is the menu's own
// pop-up window), then that bar's toplevel; null when a menu is detached.
GtkWidget* barWindowOf(GtkWidget* item)
{
    GtkWidget* w = item;
    while (GtkWidget* parent = gtk_widget_get_parent(w)) {
        if (!GTK_IS_MENU(parent))
            break;
        w = gtk_menu_get_attach_widget(GTK_MENU(parent));
        if (!w)
            return nullptr;
    }
    GtkWidget* top = gtk_widget_get_toplevel(w);
    return top && GTK_IS_WINDOW(top) ? top : nullptr;
}

GtkWidget* actionItem(const std::string& title, std::function<void(GtkWidget*)> action)
{
    GtkWidget* item = gtk_menu_item_new_with_label(title.c_str());
    auto* fn = new std::function<void(GtkWidget*)>(std::move(action));
    g_signal_connect_data(
        item, "activate",
        G_CALLBACK(+[](GtkMenuItem* mi, gpointer data) {
            // Menu-bar choices run after the menu has closed, on the window
            // of the bar (when it still exists then).
            auto* f = static_cast<std::function<void(GtkWidget*)>*>(data);
            GtkWidget* top = barWindowOf(GTK_WIDGET(mi));
            if (top)
                g_object_ref(top);
            qv::guarded("actionItem", [f, top] {
                CoreApp::post([f = *f, top] {
                    if (!top || gtk_widget_get_realized(top))
                        f(top);
                    if (top)
                        g_object_unref(top);
                });
            });
        }),
        fn, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(GtkWidget*)>*>(data); },
        GConnectFlags(0));
    gtk_widget_show(item);
    return item;
}

// Ties a command's connection to the menu item it updates: the connection
// ends as the item is destroyed, whoever destroys it (a rebuild, or GTK
// taking the item down with its menu or window while the menu object
// lives on), so no emission ever reaches an item that is gone.
void linkToItem(GtkWidget* item, qv::connection connection)
{
    auto* link = new qv::scoped_connection(std::move(connection));
    g_signal_connect_data(
        item, "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer data) { *static_cast<qv::scoped_connection*>(data) = {}; }), link,
        +[](gpointer data, GClosure*) { delete static_cast<qv::scoped_connection*>(data); }, GConnectFlags(0));
}

void appendSeparator(GtkWidget* menu)
{
    GtkWidget* sep = gtk_separator_menu_item_new();
    gtk_widget_show(sep);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), sep);
}

class GtkMenuPrivate;

struct ItemData
{
    GtkMenuPrivate* owner;
    Command* command;
    gulong handler = 0;
};

struct CustomData
{
    GtkWidget* item;
    Command* command;
    int width1;
};

class GtkMenuPrivate final : public MenuPrivate
{
public:
    explicit GtkMenuPrivate(Menu& menu) : m_menu(menu)
    {
        watchPresses();
        m_widget = gtk_menu_new();
        g_object_ref_sink(m_widget);
        g_object_set_data(G_OBJECT(m_widget), kOwnedMenu, this);
        // Every opening tidies the separators anew: commands may have been
        // hidden or shown since the last one.
        g_signal_connect(m_widget, "show", G_CALLBACK(+[](GtkWidget* menu, gpointer) {
                             qv::guarded("CollapseMenuSeparators", [menu] { CollapseMenuSeparators(menu); });
                         }),
                         nullptr);
    }

    ~GtkMenuPrivate() override
    {
        if (m_retry)
            g_source_remove(m_retry);
        forgetWindow();
        clearAccelerators();
        if (m_accel)
            g_object_unref(m_accel);
        destroyItems(GTK_MENU_SHELL(m_widget));
        gtk_widget_destroy(m_widget);
        g_object_unref(m_widget);
        if (m_bar) {
            destroyItems(GTK_MENU_SHELL(m_bar));
            gtk_widget_destroy(m_bar);
            g_object_unref(m_bar);
        }
    }

    void* handle() const override { return m_bar ? m_bar : m_widget; }
    GtkWidget* widget() const { return m_widget; }
    Menu& menu() const { return m_menu; }

    void attachBar(GtkWidget* window)
    {
        if (!m_bar) {
            m_bar = gtk_menu_bar_new();
            g_object_ref_sink(m_bar);
        }
        if (window == m_window)
            return;
        forgetWindow();
        m_window = window;
        if (m_window) {
            // The window may go first: the pointer then becomes null.
            g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
            g_object_set_data(G_OBJECT(m_window), kWindowMenuBar, this);
            if (GTK_IS_WINDOW(m_window)) {
                if (!m_accel) {
                    m_accel = gtk_accel_group_new();
                    // Quit runs after the key has been handled, as from the menu.
                    gtk_accel_group_connect(m_accel, kQuitKey, kQuitMods, GtkAccelFlags(0),
                                            g_cclosure_new(G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint,
                                                                          GdkModifierType, gpointer) -> gboolean {
                                                               CoreApp::post(quitProduct);
                                                               return TRUE;
                                                           }),
                                                           nullptr, nullptr));
                }
                gtk_window_add_accel_group(GTK_WINDOW(m_window), m_accel);
            }
        }
    }

    void forgetWindow()
    {
        if (!m_window)
            return;
        if (m_accel && GTK_IS_WINDOW(m_window))
            gtk_window_remove_accel_group(GTK_WINDOW(m_window), m_accel);
        if (g_object_get_data(G_OBJECT(m_window), kWindowMenuBar) == this)
            g_object_set_data(G_OBJECT(m_window), kWindowMenuBar, nullptr);
        g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
        m_window = nullptr;
    }

    void populate() override
    {
        if (m_bar) {
            // Rebuilding destroys the items of a menu that may be open (the
            // window gets the focus as its menu opens): the menu's grab would
            // then hold a destroyed item and no input would reach any window.
            // The bar is rebuilt once its menus have closed.
            if (anyMenuShown(m_bar)) {
                populateLater();
                return;
            }
            populateBar();
            syncAccelerators();
        } else {
            populateMenu();
        }
    }

    // The command of the accelerator for the key, or null.
    Command* acceleratorCommand(guint key, GdkModifierType mods) const
    {
        for (const Accelerator& a : m_accelerators)
            if (a.key == key && a.mods == mods && m_menu.window)
                return shortcutCommand(*m_menu.window, key, mods);
        return nullptr;
    }

    Command* exec(std::optional<Point> at) override
    {
        Point p;
        if (at) {
            p = *at;
        } else {
            GdkDisplay* display = gdk_display_get_default();
            GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
            GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
            int x = 0, y = 0;
            if (pointer)
                gdk_device_get_position(pointer, nullptr, &x, &y);
            p = {float(x), float(y)};
        }
        g_context = {true, nullptr};
        m_menu.populate();
        // The active window as the menu opens (the pop-up takes the focus
        // from it while it runs).
        Application* app = Application::instance();
        Window* active = app ? app->activeWindow() : nullptr;
        const std::weak_ptr<void> activeAlive = active ? active->liveness() : std::weak_ptr<void>();
        if (active)
            releaseMouseOf(*active);

        GdkWindow* root = gdk_get_default_root_window();
        if (root && !m_menu.items().empty()) {
            int dx = 0, dy = 0;
            if (m_positioning) {
                // The positioning item opens under the pointer.
                const int offset = itemOffset(m_positioning);
                int h = 0;
                gtk_widget_get_preferred_height(m_positioning, nullptr, &h);
                dy = -(offset + h / 2);
                dx = -8;
            }
            g_object_set(m_widget, "rect-anchor-dx", dx, "rect-anchor-dy", dy, "anchor-hints",
                         GdkAnchorHints(GDK_ANCHOR_FLIP | GDK_ANCHOR_SLIDE | GDK_ANCHOR_RESIZE), nullptr);
            GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
            const gulong done = g_signal_connect_swapped(m_widget, "deactivate", G_CALLBACK(g_main_loop_quit), loop);
            const GdkRectangle rect{int(std::floor(p.x)), int(std::floor(p.y)), 1, 1};
            GdkEvent* trigger = triggerEvent(root);
            gtk_menu_popup_at_rect(GTK_MENU(m_widget), root, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                                   trigger);
            gdk_event_free(trigger);
            if (gtk_widget_get_visible(m_widget)) {
                const NativeModal::Scope modal;
                g_main_loop_run(loop);
            }
            g_signal_handler_disconnect(m_widget, done);
            g_main_loop_unref(loop);
            g_main_context_iteration(nullptr, FALSE);
        }
        Command* chosen = g_context.chosen;
        g_context = {};
        // The choice may have changed what the active window's bar shows.
        if (active && !activeAlive.expired())
            if (GtkWindow* native = GtkWindowOf(active->windowId()))
                if (auto* bar = static_cast<GtkMenuPrivate*>(g_object_get_data(G_OBJECT(native), kWindowMenuBar)))
                    bar->menu().populate();
        return chosen;
    }

    // The event that opens the menu: the one being handled, or, for a menu
    // opened from a posted task, a press made of the last press seen (or the
    // pointer's state and the time of the user's last action). Without it the
    // menu would take the release of the button that asked for it as a click
    // beside it and close at once.
    static GdkEvent* triggerEvent(GdkWindow* root)
    {
        // The event being handled may be an older one around a nested loop
        // (the key that opened a dialog runs that dialog's loop): a press
        // seen since is the one that asked for the menu.
        if (GdkEvent* current = gtk_get_current_event()) {
            if (g_lastPress.time == 0 || gdk_event_get_time(current) >= g_lastPress.time)
                return current;
            gdk_event_free(current);
        }
        GdkDisplay* display = gdk_window_get_display(root);
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        GdkModifierType state = GdkModifierType(0);
        if (pointer)
            gdk_device_get_state(pointer, root, nullptr, &state);
        GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
        e->button.window = GDK_WINDOW(g_object_ref(root));
        e->button.send_event = TRUE;
        e->button.state = state;
        if (g_lastPress.time != 0) {
            e->button.time = g_lastPress.time;
            e->button.button = g_lastPress.button;
        } else {
            e->button.time = GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_user_time(display) : GDK_CURRENT_TIME;
            e->button.button = (state & GDK_BUTTON3_MASK) ? 3 : (state & GDK_BUTTON1_MASK) ? 1 : 0;
        }
        if (pointer)
            gdk_event_set_device(e, pointer);
        return e;
    }

    static void onActivate(GtkMenuItem* mi, gpointer data)
    {
        auto* d = static_cast<ItemData*>(data);
        if (GTK_IS_CHECK_MENU_ITEM(mi)) {
            // The command decides the check mark, not the click.
            g_signal_handler_block(mi, d->handler);
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mi), d->command->isChecked());
            g_signal_handler_unblock(mi, d->handler);
        }
        if (g_context.active)
            g_context.chosen = d->command;
        else
            d->command->triggered.post();
    }

private:
    struct Accelerator
    {
        guint key;
        GdkModifierType mods;
        GClosure* closure;
    };
    struct AcceleratorData
    {
        Window* window;
        guint key;
        GdkModifierType mods;
    };

    // The accelerator key of a command's shortcut; false when it binds none.
    static bool bindsKey(const Command& command, guint& key, GdkModifierType& mods)
    {
        // A shortcut lent to a command only for show binds no key.
        if (command.isShortcutShownOnly() || !ShortcutToAccelerator(command.shortcut(), key, mods))
            return false;
        key = gdk_keyval_to_lower(key);
        return true;
    }

    // The command that a key runs as the window is now: the lowest-numbered
    // shown command bound to it (a hidden command has no key), or null.
    static Command* shortcutCommand(Window& window, guint key, GdkModifierType mods)
    {
        for (const auto& [id, command] : window.d_func()->commands) {
            guint k = 0;
            GdkModifierType m = GdkModifierType(0);
            if (command && command->isVisible() && bindsKey(*command, k, m) && k == key && m == mods)
                return command.get();
        }
        return nullptr;
    }

    static gboolean onAccelerator(GtkAccelGroup*, GObject* acceleratable, guint, GdkModifierType mods, gpointer data)
    {
        auto* d = static_cast<AcceleratorData*>(data);
        Command* c = shortcutCommand(*d->window, d->key, d->mods);
        if (!c || !c->isEnabled())
            return FALSE;
        // A plain key typed into a text field is text, not a command.
        if (!(mods & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) && GTK_IS_WINDOW(acceleratable)) {
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(acceleratable));
            if (focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus)))
                return FALSE;
        }
        c->triggered.post();
        return TRUE;
    }

    void clearAccelerators()
    {
        for (Accelerator& a : m_accelerators)
            if (m_accel)
                gtk_accel_group_disconnect(m_accel, a.closure);
        m_accelerators.clear();
    }

    // One accelerator per key that a command of the window has as its
    // shortcut; which command it runs is decided when the key comes (the
    // lowest number among the shown ones). Rebuilt only when the keys changed.
    void syncAccelerators()
    {
        Window* window = m_menu.window;
        if (!m_accel || !window)
            return;
        std::vector<Accelerator> wanted;
        for (const auto& [id, command] : window->d_func()->commands) {
            guint key = 0;
            GdkModifierType mods = GdkModifierType(0);
            if (!command || !bindsKey(*command, key, mods) || (key == kQuitKey && mods == kQuitMods))
                continue;
            const bool taken = std::any_of(wanted.begin(), wanted.end(),
                                           [&](const Accelerator& a) { return a.key == key && a.mods == mods; });
            if (!taken)
                wanted.push_back({key, mods, nullptr});
        }
        const bool same = wanted.size() == m_accelerators.size()
                          && std::equal(wanted.begin(), wanted.end(), m_accelerators.begin(),
                                        [](const Accelerator& a, const Accelerator& b) {
                                            return a.key == b.key && a.mods == b.mods;
                                        });
        if (same)
            return;
        clearAccelerators();
        for (Accelerator& a : wanted) {
            a.closure = g_cclosure_new(GUARDED_CALLBACK(onAccelerator), new AcceleratorData{window, a.key, a.mods},
                                       +[](gpointer p, GClosure*) { delete static_cast<AcceleratorData*>(p); });
            gtk_accel_group_connect(m_accel, a.key, a.mods, GtkAccelFlags(0), a.closure);
            m_accelerators.push_back(a);
        }
    }

    // Whether the shell is an active menu bar or a menu under it is shown
    // (a menu of the bar may also be shown on its own, as a pop-up).
    static bool anyMenuShown(GtkWidget* shell)
    {
        if (GTK_IS_MENU_BAR(shell) && gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(shell)))
            return true;
        bool shown = false;
        GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* l = children; l && !shown; l = l->next) {
            GtkWidget* sub = GTK_IS_MENU_ITEM(l->data) ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data)) : nullptr;
            shown = sub && (gtk_widget_get_mapped(sub) || anyMenuShown(sub));
        }
        g_list_free(children);
        return shown;
    }

    void populateLater()
    {
        if (m_retry)
            return;
        m_retry = g_timeout_add(
            100,
            +[](gpointer data) -> gboolean {
                auto* self = static_cast<GtkMenuPrivate*>(data);
                if (anyMenuShown(self->m_bar))
                    return G_SOURCE_CONTINUE;
                self->m_retry = 0;
                self->m_menu.populate();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // Distance from the menu's top to the item.
    int itemOffset(GtkWidget* target) const
    {
        GtkStyleContext* style = gtk_widget_get_style_context(m_widget);
        GtkBorder padding, border;
        gtk_style_context_get_padding(style, gtk_style_context_get_state(style), &padding);
        gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
        int offset = padding.top + border.top;
        GList* children = gtk_container_get_children(GTK_CONTAINER(m_widget));
        for (GList* l = children; l && l->data != target; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            if (!gtk_widget_get_visible(w))
                continue;
            int h = 0;
            gtk_widget_get_preferred_height(w, nullptr, &h);
            offset += h;
        }
        g_list_free(children);
        return offset;
    }

    void clear(GtkWidget* shell)
    {
        m_positioning = nullptr;
        destroyItems(GTK_MENU_SHELL(shell));
    }

    void updatePositioning(GtkWidget* item, const Command* c)
    {
        if (!m_positioning && c->isVisible() && c->isEnabled() && c->isChecked())
            m_positioning = item;
    }

    void updateNormal(GtkWidget* item, ItemData* d)
    {
        const Command* c = d->command;
        gtk_widget_set_visible(item, c->isVisible());
        gtk_widget_set_sensitive(item, c->isEnabled());
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
        guint key = 0;
        GdkModifierType mods = GdkModifierType(0);
        // A shortcut taken away (or unreadable) leaves the label without one.
        if (GTK_IS_ACCEL_LABEL(child)) {
            if (!ShortcutToAccelerator(c->shortcut(), key, mods))
                key = 0, mods = GdkModifierType(0);
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, mods);
        }
        if (c->isCheckable() && GTK_IS_CHECK_MENU_ITEM(item)) {
            g_signal_handler_block(item, d->handler);
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), c->isChecked());
            g_signal_handler_unblock(item, d->handler);
        }
        if (GTK_IS_LABEL(child))
            gtk_label_set_text_with_mnemonic(GTK_LABEL(child), ToGtkMnemonic(c->title()).c_str());
        else if (child)
            gtk_widget_queue_draw(child);
        updatePositioning(item, c);
    }

    void updateFolder(GtkWidget* item, const Command* c)
    {
        gtk_widget_set_visible(item, c->isVisible());
        gtk_menu_item_set_use_underline(GTK_MENU_ITEM(item), TRUE);
        gtk_menu_item_set_label(GTK_MENU_ITEM(item), ToGtkMnemonic(c->title()).c_str());
        updatePositioning(item, c);
    }

    static gboolean drawCustom(GtkWidget* area, cairo_t* cr, gpointer data)
    {
        auto* d = static_cast<CustomData*>(data);
        const Command* c = d->command;
        const float w = float(gtk_widget_get_allocated_width(area));
        const float h = float(gtk_widget_get_allocated_height(area));
        ScopedDrawContext current(cr);
        Painter painter;
        painter.beginDraw();
        painter.setFont(GetMenuItemMetrics().font);
        GtkStyleContext* style = gtk_widget_get_style_context(d->item);
        const GtkStateFlags state = gtk_widget_get_state_flags(d->item);
        if (state & GTK_STATE_FLAG_PRELIGHT) {
            GdkRGBA selected{0.04, 0.39, 0.82, 1};
            gtk_style_context_lookup_color(style, "theme_selected_bg_color", &selected);
            DrawSelectionBackground(painter, {5, 0, w - 10, h}, toColor(selected), true, true);
        }
        GdkRGBA fg;
        gtk_style_context_get_color(style, state, &fg);
        painter.setColor(toColor(fg));
        const Rect title{16, 0, float(d->width1), h};
        if (c->drawFunction())
            c->drawFunction()(painter, title);
        else if (c->colorFunction())
            DrawColorMenuItem(painter, title, c->title(), c->colorFunction());
        else
            painter.drawText(title, RemoveMnemonicMarkers(c->title()), Left, {false, EllipsisMiddle});
        const float suffixX = 16 + float(d->width1);
        painter.drawText({suffixX, 0, w - 12 - suffixX, h}, c->suffix(), Right, {false, Clip});
        painter.endDraw();
        return FALSE;
    }

    void populateMenu()
    {
        clear(m_widget);
        const MenuItemMetrics& metrics = GetMenuItemMetrics();
        int width1 = 0, width2 = 0;
        std::vector<std::pair<GtkWidget*, Command*>> custom;
        for (const auto& entry : m_menu.items()) {
            Command* c = entry->command();
            if (!c)
                continue;
            const std::string title = RemoveMnemonicMarkers(c->title());
            const std::string mnemonic = ToGtkMnemonic(c->title());
            if (c->type() == Command::Folder) {
                GtkWidget* item = gtk_menu_item_new_with_mnemonic(mnemonic.c_str());
                gtk_widget_show(item);
                auto* sub = dynamic_cast<Menu*>(entry.get());
                GtkWidget* native = sub ? NativeMenuWidget(*sub) : nullptr;
                if (native)
                    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), native);
                gtk_menu_shell_append(GTK_MENU_SHELL(m_widget), item);
                linkToItem(item, c->changed.connect([this, item, c] { updateFolder(item, c); }));
                updateFolder(item, c);
                if (sub)
                    sub->populate();
            } else if (c->type() == Command::Normal) {
                const bool drawn = !c->suffix().empty() || c->drawFunction() || c->colorFunction();
                GtkWidget* item = drawn              ? gtk_menu_item_new()
                                  : c->isCheckable() ? gtk_check_menu_item_new_with_mnemonic(mnemonic.c_str())
                                                     : gtk_menu_item_new_with_mnemonic(mnemonic.c_str());
                auto* d = new ItemData{this, c};
                d->handler = g_signal_connect_data(item, "activate", GUARDED_CALLBACK(onActivate), d,
                                                   +[](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); },
                                                   GConnectFlags(0));
                gtk_menu_shell_append(GTK_MENU_SHELL(m_widget), item);
                linkToItem(item, c->changed.connect([this, item, d] { updateNormal(item, d); }));
                updateNormal(item, d);
                if (drawn) {
                    const float titleWidth = GetTextWidthF(1, metrics.font, title);
                    const int w1 = std::min(620, int(std::ceil(titleWidth)) + (c->colorFunction() ? metrics.height : 0));
                    const int w2 = int(std::ceil(GetTextWidthF(1, metrics.font, c->suffix())));
                    width1 = std::max(width1, w1);
                    width2 = std::max(width2, w2);
                    custom.emplace_back(item, c);
                }
            } else if (c->type() == Command::Separator) {
                appendSeparator(m_widget);
            }
        }
        const int width = width1 + 28 + (width2 > 0 ? width2 + 24 : 0);
        for (auto& [item, c] : custom) {
            GtkWidget* area = gtk_drawing_area_new();
            gtk_widget_set_size_request(area, width, metrics.height);
            // The item view keeps its own width however wide the menu is.
            gtk_widget_set_halign(area, GTK_ALIGN_START);
            auto* d = new CustomData{item, c, width1};
            g_signal_connect_data(area, "draw", GUARDED_CALLBACK(drawCustom), d,
                                  +[](gpointer p, GClosure*) { delete static_cast<CustomData*>(p); },
                                  GConnectFlags(0));
            gtk_container_add(GTK_CONTAINER(item), area);
            gtk_widget_show(area);
        }
    }

    void populateBar()
    {
        const auto& children = m_menu.items();
        if (g_menubar_items.empty()) {
            g_menubar_items.push_back({TopLevel::Product, 0});
            for (size_t i = 0; i < children.size(); ++i) {
                const Command* c = children[i]->command();
                if (c && (c->title() == "Help" || c->title() == "&Help"))
                    g_menubar_items.push_back({TopLevel::Window, 0});
                g_menubar_items.push_back({TopLevel::Child, i});
            }
        }
        // The titles stay as they are, with their menus filled anew: the
        // bar is filled each time its window is activated, and a title
        // destroyed then would be gone under the click that activated the
        // window.
        if (refreshBar())
            return;
        clear(m_bar);
        m_barItems.clear();
        for (const TopLevelItem& top : g_menubar_items) {
            GtkWidget* item = nullptr;
            if (top.kind == TopLevel::Product) {
                const std::string product = AppTitle();
                item = gtk_menu_item_new_with_label(product.c_str());
                GtkWidget* menu = gtk_menu_new();
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), actionItem("About " + product, [](GtkWidget*) {
                                          if (services().about)
                                              services().about();
                                      }));
                appendSeparator(menu);
                GtkWidget* quit = actionItem("Quit " + product, [](GtkWidget*) { quitProduct(); });
                gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(quit))), kQuitKey, kQuitMods);
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
            } else if (top.kind == TopLevel::Window) {
                item = gtk_menu_item_new_with_label("Window");
                GtkWidget* menu = gtk_menu_new();
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), actionItem("Minimize", [](GtkWidget* w) {
                                          if (GTK_IS_WINDOW(w))
                                              gtk_window_iconify(GTK_WINDOW(w));
                                      }));
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), actionItem("Zoom", [](GtkWidget* w) {
                                          if (!GTK_IS_WINDOW(w))
                                              return;
                                          if (gtk_window_is_maximized(GTK_WINDOW(w)))
                                              gtk_window_unmaximize(GTK_WINDOW(w));
                                          else
                                              gtk_window_maximize(GTK_WINDOW(w));
                                      }));
                appendSeparator(menu);
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), actionItem("Bring All to Front", [](GtkWidget* w) {
                                          // Every main window comes up, this one last (on top).
                                          for (Window* main : AppMainWindows())
                                              if (GtkWindow* native = GtkWindowOf(main->windowId());
                                                  native && GTK_WIDGET(native) != w
                                                  && gtk_widget_get_visible(GTK_WIDGET(native)))
                                                  gtk_window_present(native);
                                          if (w && GTK_IS_WINDOW(w))
                                              gtk_window_present(GTK_WINDOW(w));
                                      }));
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
            } else {
                auto* child = top.child < children.size() ? dynamic_cast<Menu*>(children[top.child].get()) : nullptr;
                if (!child)
                    continue;
                item = gtk_menu_item_new_with_mnemonic(ToGtkMnemonic(child->title()).c_str());
                if (GtkWidget* native = NativeMenuWidget(*child))
                    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), native);
                child->populate();
            }
            gtk_widget_show(item);
            gtk_menu_shell_append(GTK_MENU_SHELL(m_bar), item);
            m_barItems.push_back(item);
        }
    }

    // Fills the menus of the bar's titles built before, the titles relabelled;
    // false when the bar no longer holds those titles or a menu of the bar
    // has changed.
    bool refreshBar()
    {
        GList* children = gtk_container_get_children(GTK_CONTAINER(m_bar));
        bool same = !m_barItems.empty();
        size_t n = 0;
        for (GList* l = children; l && same; l = l->next, ++n)
            same = n < m_barItems.size() && l->data == m_barItems[n];
        g_list_free(children);
        if (!same || n != m_barItems.size() || n != g_menubar_items.size())
            return false;
        const auto& menus = m_menu.items();
        std::vector<Menu*> childMenus;
        for (const TopLevelItem& top : g_menubar_items) {
            if (top.kind != TopLevel::Child)
                continue;
            auto* child = top.child < menus.size() ? dynamic_cast<Menu*>(menus[top.child].get()) : nullptr;
            if (child)
                childMenus.push_back(child);
        }
        size_t next = 0;
        for (GtkWidget* item : m_barItems) {
            GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
            if (!sub || !g_object_get_data(G_OBJECT(sub), kOwnedMenu))
                continue;
            if (next >= childMenus.size() || NativeMenuWidget(*childMenus[next]) != sub)
                return false;
            ++next;
        }
        if (next != childMenus.size())
            return false;
        auto relabel = [](GtkWidget* item, const std::string& label) {
            const char* now = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
            if (!now || label != now)
                gtk_menu_item_set_label(GTK_MENU_ITEM(item), label.c_str());
        };
        if (g_menubar_items.front().kind == TopLevel::Product)
            relabel(m_barItems.front(), AppTitle());
        next = 0;
        for (GtkWidget* item : m_barItems) {
            GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
            if (!sub || !g_object_get_data(G_OBJECT(sub), kOwnedMenu))
                continue;
            Menu* child = childMenus[next++];
            relabel(item, ToGtkMnemonic(child->title()));
            child->populate();
        }
        return true;
    }

    Menu& m_menu;
    GtkWidget* m_widget = nullptr;
    GtkWidget* m_bar = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_positioning = nullptr;
    GtkAccelGroup* m_accel = nullptr;
    // The timer of a rebuild waiting for the bar's menus to close.
    guint m_retry = 0;
    std::vector<Accelerator> m_accelerators;
    // The bar's titles as last built.
    std::vector<GtkWidget*> m_barItems;
};

// Key characters of the shortcut table (those of the function and arrow
// keys are private-use code points).
guint keyvalOf(unsigned keyChar)
{
    switch (keyChar) {
    case 0xF700: return GDK_KEY_Up;
    case 0xF701: return GDK_KEY_Down;
    case 0xF702: return GDK_KEY_Left;
    case 0xF703: return GDK_KEY_Right;
    case 0xF727: return GDK_KEY_Insert;
    case 0xF728: return GDK_KEY_Delete;
    case 0x20: return GDK_KEY_space;
    case 0x0A: return GDK_KEY_Return;
    default: break;
    }
    if (keyChar >= 0xF704 && keyChar < 0xF704 + 35)
        return GDK_KEY_F1 + (keyChar - 0xF704);
    if (keyChar < 0xF700)
        return gdk_unicode_to_keyval(keyChar);
    return 0;
}

} // namespace

bool ShortcutToAccelerator(std::string_view shortcut, guint& key, GdkModifierType& modifiers)
{
    std::string_view name = shortcut;
    GdkModifierType mods = GdkModifierType(0);
    if (const size_t plus = shortcut.find('+'); plus != std::string_view::npos) {
        const std::string_view modifier = shortcut.substr(0, plus);
        if (modifier == "Ctrl")
            mods = GDK_CONTROL_MASK;
        else if (modifier == "Shift")
            mods = GDK_SHIFT_MASK;
        else if (modifier == "Alt")
            mods = GDK_MOD1_MASK;
        name = shortcut.substr(plus + 1);
        if (const size_t next = name.find('+'); next != std::string_view::npos)
            name = name.substr(0, next);
    }
    unsigned keyChar = 0;
    if (name.size() == 1) {
        keyChar = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(name[0])));
    } else if (!name.empty() && name[0] == 'F') {
        int number = 0;
        std::from_chars(name.data() + 1, name.data() + name.size(), number);
        keyChar = unsigned(0xF703 + number);
    } else if (name == "Up") {
        keyChar = 0xF700;
    } else if (name == "Down") {
        keyChar = 0xF701;
    } else if (name == "Left") {
        keyChar = 0xF702;
    } else if (name == "Right") {
        keyChar = 0xF703;
    } else if (name == "Ins" || name == "Insert") {
        keyChar = 0xF727;
    } else if (name == "Del" || name == "Delete") {
        keyChar = 0xF728;
    } else if (name == "Space") {
        keyChar = 0x20;
    } else if (name == "Enter" || name == "Return") {
        keyChar = 0x0A;
    }
    const guint keyval = keyChar ? keyvalOf(keyChar) : 0;
    if (!keyval)
        return false;
    key = keyval;
    modifiers = mods;
    return true;
}

std::string AcceleratorToShortcut(guint key, GdkModifierType modifiers)
{
    std::string name;
    if (key >= GDK_KEY_F1 && key <= GDK_KEY_F35)
        name = std::string("F").append(std::to_string(key - GDK_KEY_F1 + 1));
    else
        switch (key) {
        case GDK_KEY_space: name = "Space"; break;
        case GDK_KEY_Return: name = "Enter"; break;
        case GDK_KEY_Delete: name = "Del"; break;
        case GDK_KEY_Insert: name = "Ins"; break;
        case GDK_KEY_Up: name = "Up"; break;
        case GDK_KEY_Down: name = "Down"; break;
        case GDK_KEY_Left: name = "Left"; break;
        case GDK_KEY_Right: name = "Right"; break;
        default: {
            const gunichar ch = gdk_keyval_to_unicode(gdk_keyval_to_upper(key));
            if (ch) {
                char utf8[8] = {};
                g_unichar_to_utf8(ch, utf8);
                name = utf8;
            }
        }
        }
    if (name.empty())
        return {};
    if (modifiers & GDK_CONTROL_MASK)
        return "Ctrl+" + name;
    if (modifiers & GDK_SHIFT_MASK)
        return "Shift+" + name;
    if (modifiers & GDK_MOD1_MASK)
        return "Alt+" + name;
    return name;
}

std::string ToGtkMnemonic(std::string_view title)
{
    std::string out;
    out.reserve(title.size() + 2);
    for (size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (c == '&') {
            if (i + 1 < title.size() && title[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                out += i + 1 < title.size() ? '_' : '&';
            }
        } else if (c == '_') {
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

void CollapseMenuSeparators(GtkWidget* menu)
{
    if (!menu || !GTK_IS_CONTAINER(menu))
        return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    std::vector<GtkWidget*> items;
    for (GList* l = children; l; l = l->next)
        items.push_back(GTK_WIDGET(l->data));
    g_list_free(children);
    // Content: an entry that shows. Empty: a separator or a hidden entry.
    std::vector<bool> content(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        content[i] = !GTK_IS_SEPARATOR_MENU_ITEM(items[i]) && gtk_widget_get_visible(items[i]);
    size_t firstContent = items.size(), lastContent = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (content[i]) {
            firstContent = std::min(firstContent, i);
            lastContent = i;
        }
    for (size_t i = 0; i < items.size(); ++i) {
        if (!GTK_IS_SEPARATOR_MENU_ITEM(items[i]))
            continue;
        // Leading run, trailing run, or right after another empty entry.
        const bool hide = firstContent == items.size() || i < firstContent || i > lastContent || !content[i - 1];
        gtk_widget_set_visible(items[i], !hide);
    }
}

namespace {

void collectEntries(GtkWidget* shell, int depth, bool asOpened, std::vector<NativeMenuEntry>& out)
{
    if (asOpened && GTK_IS_MENU(shell))
        CollapseMenuSeparators(shell);
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = children; l; l = l->next) {
        GtkWidget* item = GTK_WIDGET(l->data);
        NativeMenuEntry e;
        e.depth = depth;
        e.separator = GTK_IS_SEPARATOR_MENU_ITEM(item);
        e.visible = gtk_widget_get_visible(item);
        e.sensitive = gtk_widget_get_sensitive(item);
        GtkWidget* sub = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
        e.submenu = sub != nullptr;
        if (!e.separator && GTK_IS_MENU_ITEM(item)) {
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
            if (child && GTK_IS_LABEL(child))
                e.label = gtk_label_get_label(GTK_LABEL(child));
            if (child && GTK_IS_ACCEL_LABEL(child)) {
                guint key = 0;
                GdkModifierType mods = GdkModifierType(0);
                gtk_accel_label_get_accel(GTK_ACCEL_LABEL(child), &key, &mods);
                if (key)
                    e.shortcut = AcceleratorToShortcut(key, mods);
            }
        }
        out.push_back(e);
        if (sub)
            collectEntries(sub, depth + 1, asOpened, out);
    }
    g_list_free(children);
}

} // namespace

std::vector<NativeMenuEntry> NativeMenuEntries(const Menu& menu, bool asOpened)
{
    std::vector<NativeMenuEntry> out;
    if (GtkWidget* widget = NativeMenuWidget(menu))
        collectEntries(widget, 0, asOpened, out);
    return out;
}

Command* WindowAcceleratorCommand(const Menu& bar, std::string_view shortcut)
{
    auto* d = dynamic_cast<GtkMenuPrivate*>(bar.priv());
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    if (!d || !ShortcutToAccelerator(shortcut, key, mods))
        return nullptr;
    return d->acceleratorCommand(gdk_keyval_to_lower(key), mods);
}

const MenuItemMetrics& GetMenuItemMetrics()
{
    static const MenuItemMetrics metrics = [] {
        MenuItemMetrics m;
        // The menu font of the desktop, in pixels (the painter draws at 72
        // dpi, GTK at the screen's resolution).
        double dpi = 96;
        if (GdkScreen* screen = gdk_screen_get_default()) {
            if (gdk_screen_get_resolution(screen) > 0)
                dpi = gdk_screen_get_resolution(screen);
        }
        gchar* name = nullptr;
        if (GtkSettings* settings = gtk_settings_get_default())
            g_object_get(settings, "gtk-font-name", &name, nullptr);
        PangoFontDescription* desc = pango_font_description_from_string(name ? name : "Sans 10");
        g_free(name);
        double points = double(pango_font_description_get_size(desc)) / PANGO_SCALE;
        if (pango_font_description_get_size_is_absolute(desc))
            points = points * 72.0 / dpi;
        const char* family = pango_font_description_get_family(desc);
        m.font = Font(family ? family : "", int(std::lround((points > 0 ? points : 10) * dpi / 72.0)), 400);
        pango_font_description_free(desc);
        m.height = GetFontHeight(1, m.font) + 1 + 4; // Mac_GetVersion() is 1100
        return m;
    }();
    return metrics;
}

void ForgetMenuBarStructure()
{
    g_menubar_items.clear();
}

MenuServices SetMenuServices(MenuServices next)
{
    return std::exchange(services(), std::move(next));
}

void InstallMenuBackend()
{
    watchPresses();
    SetMenuBackend([](Menu& menu) { return std::make_unique<GtkMenuPrivate>(menu); });
}

GtkWidget* AttachMenuBar(Menu& bar, GtkWidget* window)
{
    auto* d = dynamic_cast<GtkMenuPrivate*>(bar.priv());
    if (!d)
        return nullptr;
    bar.menuBar = true;
    d->attachBar(window);
    GtkWidget* widget = static_cast<GtkWidget*>(d->handle());
    if (window && GTK_IS_BIN(window) && !gtk_widget_get_parent(widget)) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (child && GTK_IS_BOX(child)) {
            gtk_box_pack_start(GTK_BOX(child), widget, FALSE, FALSE, 0);
            gtk_box_reorder_child(GTK_BOX(child), widget, 0);
        }
    }
    gtk_widget_show(widget);
    bar.populate();
    return widget;
}

GtkWidget* NativeMenuWidget(const Menu& menu)
{
    auto* d = dynamic_cast<GtkMenuPrivate*>(menu.priv());
    return d ? static_cast<GtkWidget*>(d->handle()) : nullptr;
}

} // namespace ui
