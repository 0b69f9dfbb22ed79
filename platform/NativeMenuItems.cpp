// The items of a menu as GTK shows them: one per command, following the
// command while the menu exists; custom-drawn items (suffix column, colour
// swatch, drawing); submenus; separators tidied as a menu opens.
#include "platform/NativeMenuPrivate.h"

#include "platform/CairoPainter.h"
#include "platform/GuardedCallback.h"
#include "ui/Drawing.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

namespace {

Color toColor(const GdkRGBA& c)
{
    return Color(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// Ties a command's connection to the menu item it updates: the connection
// ends as the item is destroyed, whoever destroys it (a rebuild, or GTK
// taking the item down with its menu or window while the menu object
// lives on), so no emission ever reaches an item that is gone.
void linkToItem(GtkWidget* item, qv::connection connection)
{
    // The holder lives on the heap because two callbacks share it. The "destroy" handler only
    // empties it, which ends the connection; the closure's notify frees it once the handler itself
    // goes. Deleting it in the handler as well would free it twice.
    auto* link = new qv::scoped_connection(std::move(connection));
    g_signal_connect_data(
        item, "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer data) { *static_cast<qv::scoped_connection*>(data) = {}; }), link,
        +[](gpointer data, GClosure*) { delete static_cast<qv::scoped_connection*>(data); }, GConnectFlags(0));
}

// What drawCustom needs for one item. `width1` is the title column of the whole menu, not of this
// item, so the suffixes of all drawn items start at the same x.
struct CustomData
{
    GtkWidget* item;
    Command* command;
    int width1;
};

// Appends an entry before it descends into its submenu, which gives the depth-first order. Hidden
// items and their submenus are listed too, with `visible` false.
void collectEntries(GtkWidget* shell, int depth, bool asOpened, std::vector<NativeMenuEntry>& out)
{
    // Runs before any visibility is read, and changes the real widgets. A menu bar is no GtkMenu,
    // so its own top level is left as it is.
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
        // A GtkAccelLabel is also a GtkLabel, so an ordinary item can fill both fields. A
        // custom-drawn item has a drawing area as its child and leaves label and shortcut empty.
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

// A submenu marked kOwnedMenu belongs to its own GtkMenuPrivate, which destroys it later. It is
// detached first, since GTK would otherwise destroy it together with the item it hangs from.
// Unmarked submenus, such as those of the product and Window titles, go with their item. The child
// list is a copy, so destroying items while walking it is fine.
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

void appendSeparator(GtkWidget* menu)
{
    GtkWidget* sep = gtk_separator_menu_item_new();
    gtk_widget_show(sep);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), sep);
}

void GtkMenuPrivate::clear(GtkWidget* shell)
{
    // Points to one of the items about to be destroyed, so it must not outlive them.
    m_positioning = nullptr;
    destroyItems(GTK_MENU_SHELL(shell));
}

// The first item found shown, enabled and checked keeps the place until clear() resets it; with
// the second and fourth items checked, the second one stays.
void GtkMenuPrivate::updatePositioning(GtkWidget* item, const Command* c)
{
    if (!m_positioning && c->isVisible() && c->isEnabled() && c->isChecked())
        m_positioning = item;
}

// Runs once while the menu is built and again at each `changed` of the command. In the first run a
// custom-drawn item has no child yet, because populateMenu adds the drawing area after its loop;
// later runs find the area and redraw it.
void GtkMenuPrivate::updateNormal(GtkWidget* item, ItemData* d)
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
        // Setting a different check state makes GTK emit "activate". Without the block, a change
        // of the command's state would reach onActivate as if the user had chosen the item.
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

void GtkMenuPrivate::updateFolder(GtkWidget* item, const Command* c)
{
    gtk_widget_set_visible(item, c->isVisible());
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(item), TRUE);
    gtk_menu_item_set_label(GTK_MENU_ITEM(item), ToGtkMnemonic(c->title()).c_str());
    updatePositioning(item, c);
}

// Draws one item in the coordinates of its area: the title column starts at 16 and is `width1`
// wide, and the suffix ends 12 before the right edge. The distances must agree with the width that
// populateMenu requests.
gboolean GtkMenuPrivate::drawCustom(GtkWidget* area, cairo_t* cr, gpointer data)
{
    auto* d = static_cast<CustomData*>(data);
    const Command* c = d->command;
    const float w = float(gtk_widget_get_allocated_width(area));
    const float h = float(gtk_widget_get_allocated_height(area));
    ScopedDrawContext current(cr);
    Painter painter;
    painter.beginDraw();
    painter.setFont(GetMenuItemMetrics().font);
    // Style and state come from the menu item, not from the area, as it is the item that GTK
    // highlights or greys out.
    GtkStyleContext* style = gtk_widget_get_style_context(d->item);
    const GtkStateFlags state = gtk_widget_get_state_flags(d->item);
    if (state & GTK_STATE_FLAG_PRELIGHT) {
        // This colour stays in use when the theme does not define the one looked up.
        GdkRGBA selected{0.04, 0.39, 0.82, 1};
        gtk_style_context_lookup_color(style, "theme_selected_bg_color", &selected);
        DrawSelectionBackground(painter, {5, 0, w - 10, h}, toColor(selected), true, true);
    }
    GdkRGBA fg;
    gtk_style_context_get_color(style, state, &fg);
    painter.setColor(toColor(fg));
    const Rect title{16, 0, float(d->width1), h};
    // A draw function wins over a colour function, and plain text comes last. The text is
    // shortened in the middle when the 620 limit in populateMenu made the column narrower than the
    // title.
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

// Rebuilds the menu in two passes. The first makes an item per command and measures the drawn
// ones; the second adds their drawing areas, which need the widest title and suffix of the whole
// menu. Entries without a command are skipped.
void GtkMenuPrivate::populateMenu()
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
            // The submenu keeps its own GtkMenu across rebuilds; clear() has detached it from the
            // old item, so it can hang from the new one.
            if (native)
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), native);
            gtk_menu_shell_append(GTK_MENU_SHELL(m_widget), item);
            linkToItem(item, c->changed.connect([this, item, c] { updateFolder(item, c); }));
            updateFolder(item, c);
            if (sub)
                sub->populate();
        } else if (c->type() == Command::Normal) {
            // Being drawn takes precedence over being checkable: such an item is a plain
            // GtkMenuItem, and updateNormal then sets no check state on it.
            const bool drawn = !c->suffix().empty() || c->drawFunction() || c->colorFunction();
            GtkWidget* item = drawn              ? gtk_menu_item_new()
                              : c->isCheckable() ? gtk_check_menu_item_new_with_mnemonic(mnemonic.c_str())
                                                 : gtk_menu_item_new_with_mnemonic(mnemonic.c_str());
            // Owned by the "activate" handler. The `changed` connection below only borrows it and
            // ends when the item is destroyed.
            auto* d = new ItemData{this, c};
            d->handler = g_signal_connect_data(item, "activate", GUARDED_CALLBACK(onActivate), d,
                                               +[](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); },
                                               GConnectFlags(0));
            gtk_menu_shell_append(GTK_MENU_SHELL(m_widget), item);
            linkToItem(item, c->changed.connect([this, item, d] { updateNormal(item, d); }));
            updateNormal(item, d);
            if (drawn) {
                const float titleWidth = GetTextWidthF(1, metrics.font, title);
                // A colour item gets extra room of one item height. A title 84.2 wide at height 22
                // gives 85 + 22 = 107; one of 610 would give 632 and is held at 620.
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
    // 28 is the 16 before the title plus the 12 after the suffix, and 24 keeps the columns apart.
    // Widths 100 and 40 give 192: drawCustom then starts the suffix at 116 and has 64 for it, the
    // 40 plus the 24.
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

// Works from the entries that are visible now, so a repeated call can show a separator that an
// earlier one hid. For separator, A, separator, hidden entry, separator, B, separator, only the
// one right after A shows.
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
    // `firstContent` equal to the item count means that nothing shows, and then every separator is
    // hidden.
    size_t firstContent = items.size(), lastContent = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (content[i]) {
            firstContent = std::min(firstContent, i);
            lastContent = i;
        }
    // A separator at index 0 always meets one of the first two tests below, as it is no content
    // itself, so `content[i - 1]` is never read before the start.
    for (size_t i = 0; i < items.size(); ++i) {
        if (!GTK_IS_SEPARATOR_MENU_ITEM(items[i]))
            continue;
        // Leading run, trailing run, or right after another empty entry.
        const bool hide = firstContent == items.size() || i < firstContent || i > lastContent || !content[i - 1];
        gtk_widget_set_visible(items[i], !hide);
    }
}

// Empty when the menu has no GTK part. With `asOpened` the menu's own separators change, not just
// the result.
std::vector<NativeMenuEntry> NativeMenuEntries(const Menu& menu, bool asOpened)
{
    std::vector<NativeMenuEntry> out;
    if (GtkWidget* widget = NativeMenuWidget(menu))
        collectEntries(widget, 0, asOpened, out);
    return out;
}

// Computed at the first call and kept, so a later change of the desktop font or resolution has no
// effect here.
const MenuItemMetrics& GetMenuItemMetrics()
{
    static const MenuItemMetrics metrics = [] {
        MenuItemMetrics m;
        // The menu font of the desktop, in pixels (the painter draws at 72
        // dpi, GTK at the screen's resolution).
        double dpi = 96;
        if (GdkScreen* screen = gdk_screen_get_default()) {
            // GDK reports a negative resolution when none is set; 96 then stays.
            if (gdk_screen_get_resolution(screen) > 0)
                dpi = gdk_screen_get_resolution(screen);
        }
        gchar* name = nullptr;
        if (GtkSettings* settings = gtk_settings_get_default())
            g_object_get(settings, "gtk-font-name", &name, nullptr);
        PangoFontDescription* desc = pango_font_description_from_string(name ? name : "Sans 10");
        g_free(name);
        // Pango gives points, or device units when the size is absolute. Absolute sizes are turned
        // into points so that the conversion below brings them back: at 96 dpi, 16 becomes 12
        // points and then 16 again, while a font of 10 points becomes 13 pixels. A description
        // without a size counts as 10 points.
        double points = double(pango_font_description_get_size(desc)) / PANGO_SCALE;
        if (pango_font_description_get_size_is_absolute(desc))
            points = points * 72.0 / dpi;
        // The string belongs to `desc`, which is therefore freed only after the font has been
        // made.
        const char* family = pango_font_description_get_family(desc);
        m.font = Font(family ? family : "", int(std::lround((points > 0 ? points : 10) * dpi / 72.0)), 400);
        pango_font_description_free(desc);
        m.height = GetFontHeight(1, m.font) + 1 + 4; // Mac_GetVersion() is 1100
        return m;
    }();
    return metrics;
}

} // namespace ui
