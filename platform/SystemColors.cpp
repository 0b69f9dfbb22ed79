/*
 * Resolves named colours of the current GTK theme, keeps the answers, and lists or paints them.
 * Requests for a name pass through themeRgba, which looks in the shared ThemeColors first and asks
 * GTK only on a miss; lookup then adds the table's fallback and alpha, while ThemeColor hands on
 * the plain result. Menu text is read from a style context instead of by name, but is kept in the
 * same object. A theme change or RefreshThemeColors empties that object, and the next request
 * fills it again. It has no lock, so these calls belong on one thread.
 */
#include "platform/SystemColors.h"

#include "platform/AppShell.h"
#include "platform/GuardedCallback.h"
#include "platform/SystemServices.h"
#include "ui/ColorSettings.h"
#include "ui/Painter.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

struct PlatformColor
{
    const char* name;
    const char* gtkName; // named colour of the GTK theme
    // Scales the fallback's alpha as well: without a theme colour, secondaryLabelColor is black at
    // 0.5.
    float alpha;         // applied to the theme colour
    // Must be a form gdk_rgba_parse accepts, because lookup does not check whether the parsing
    // worked.
    const char* fallback;
};

// The platform colours, each with the theme colour that plays its part.
const PlatformColor kPlatformColors[] = {
    {"labelColor", "theme_fg_color", 1, "#000000"},
    {"secondaryLabelColor", "theme_fg_color", 0.5f, "#000000"},
    {"tertiaryLabelColor", "theme_fg_color", 0.26f, "#000000"},
    {"quaternaryLabelColor", "theme_fg_color", 0.1f, "#000000"},
    {"linkColor", "link_color", 1, "#1B6ACB"},
    {"placeholderTextColor", "insensitive_fg_color", 1, "#8B8E8F"},
    {"windowFrameTextColor", "theme_fg_color", 1, "#000000"},
    {"selectedMenuItemTextColor", "theme_selected_fg_color", 1, "#FFFFFF"},
    {"alternateSelectedControlTextColor", "theme_selected_fg_color", 1, "#FFFFFF"},
    {"headerTextColor", "theme_fg_color", 1, "#000000"},
    {"separatorColor", "borders", 1, "#CDC7C2"},
    {"gridColor", "borders", 1, "#CDC7C2"},
    {"windowBackgroundColor", "theme_bg_color", 1, "#F6F5F4"},
    {"underPageBackgroundColor", "insensitive_bg_color", 1, "#FAF9F8"},
    {"controlBackgroundColor", "theme_base_color", 1, "#FFFFFF"},
    {"selectedContentBackgroundColor", "theme_selected_bg_color", 1, "#3584E4"},
    {"unemphasizedSelectedContentBackgroundColor", "theme_unfocused_selected_bg_color", 1, "#3584E4"},
    {"findHighlightColor", "warning_color", 1, "#F57900"},
    {"textColor", "theme_text_color", 1, "#000000"},
    {"textBackgroundColor", "theme_base_color", 1, "#FFFFFF"},
    {"selectedTextColor", "theme_selected_fg_color", 1, "#FFFFFF"},
    {"selectedTextBackgroundColor", "theme_selected_bg_color", 1, "#3584E4"},
    {"unemphasizedSelectedTextBackgroundColor", "theme_unfocused_selected_bg_color", 1, "#3584E4"},
    {"unemphasizedSelectedTextColor", "theme_unfocused_selected_fg_color", 1, "#FFFFFF"},
    {"controlColor", "theme_bg_color", 1, "#F6F5F4"},
    {"controlTextColor", "theme_fg_color", 1, "#000000"},
    {"selectedControlColor", "theme_selected_bg_color", 1, "#3584E4"},
    {"selectedControlTextColor", "theme_selected_fg_color", 1, "#FFFFFF"},
    {"disabledControlTextColor", "insensitive_fg_color", 1, "#8B8E8F"},
    {"keyboardFocusIndicatorColor", "theme_selected_bg_color", 1, "#3584E4"},
    {"scrubberTexturedBackgroundColor", "insensitive_bg_color", 1, "#FAF9F8"},
};

// The theme's colours as looked up so far (GUI thread). A style context on
// a window's path carries the theme's named colours; it is made once per
// theme, not a window per lookup.
struct ThemeColors
{
    // Owned here; null until themeRgba first has to ask GTK, and again after clear().
    GtkStyleContext* style = nullptr;
    // An empty optional records that the theme lacks the name, so a miss is not asked again
    // either.
    std::map<std::string, std::optional<GdkRGBA>, std::less<>> named;
    // Slot 0 is the normal item, slot 1 the selected one.
    std::optional<GdkRGBA> menuText[2];

    // Styles are matched by the widget types in the path alone, so no widget has to exist. The
    // caller owns the returned reference.
    GtkStyleContext* context(GType type, GType child = G_TYPE_NONE)
    {
        GtkWidgetPath* path = gtk_widget_path_new();
        gtk_widget_path_append_type(path, type);
        if (child != G_TYPE_NONE)
            gtk_widget_path_append_type(path, child);
        GtkStyleContext* c = gtk_style_context_new();
        gtk_style_context_set_path(c, path);
        gtk_widget_path_unref(path);
        return c;
    }
    void clear()
    {
        if (style)
            g_object_unref(style);
        style = nullptr;
        named.clear();
        menuText[0].reset();
        menuText[1].reset();
    }
};

void onThemeSetting(GObject*, GParamSpec*, gpointer) { RefreshThemeColors(); }

ThemeColors& themeColors()
{
    static ThemeColors colours;
    return colours;
}

// Whether GTK runs; the first time it does, what is kept starts to be
// forgotten whenever the theme (or its dark variant) changes, before the
// windows hear of it (their repaint is posted).
bool themeReady()
{
    // Leaving before the static is initialised means a failed start is not remembered: a later
    // call tries again, and the handlers are connected once, on the first success.
    if (!PlatformInitGtk())
        return false;
    static const bool watching = [] {
        GtkSettings* settings = gtk_settings_get_default();
        g_signal_connect(settings, "notify::gtk-theme-name", GUARDED_CALLBACK(onThemeSetting), nullptr);
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", GUARDED_CALLBACK(onThemeSetting),
                         nullptr);
        return true;
    }();
    return watching;
}

std::optional<GdkRGBA> themeRgba(const std::string& name)
{
    ThemeColors& colours = themeColors();
    if (const auto it = colours.named.find(name); it != colours.named.end())
        return it->second;
    // Nothing is stored here; otherwise a request made before GTK runs would pass for a colour the
    // theme lacks until the next clear().
    if (!themeReady())
        return std::nullopt;
    if (!colours.style)
        colours.style = colours.context(GTK_TYPE_WINDOW);
    GdkRGBA rgba;
    std::optional<GdkRGBA> found;
    if (gtk_style_context_lookup_color(colours.style, name.c_str(), &rgba))
        found = rgba;
    colours.named.emplace(name, found);
    return found;
}

// The alphas multiply: a theme colour of alpha 0.8 in a row with 0.5 gives 0.4.
Color lookup(const PlatformColor& c)
{
    GdkRGBA rgba;
    if (const std::optional<GdkRGBA> themed = themeRgba(c.gtkName))
        rgba = *themed;
    else
        gdk_rgba_parse(&rgba, c.fallback);
    return Color(float(rgba.red), float(rgba.green), float(rgba.blue), float(rgba.alpha) * c.alpha);
}

} // namespace

std::optional<Color> ThemeColor(const std::string& name)
{
    if (const std::optional<GdkRGBA> rgba = themeRgba(name))
        return ui::from_gdk(*rgba);
    return std::nullopt;
}

Color ThemeMenuItemTextColor(bool selected)
{
    ThemeColors& colours = themeColors();
    // A reference, so that the assignment further down fills the kept slot itself.
    std::optional<GdkRGBA>& kept = colours.menuText[selected ? 1 : 0];
    if (!kept) {
        // This black is not kept, so the first call after GTK has started still asks the theme.
        if (!themeReady())
            return Color(0.0f, 0.0f, 0.0f, 1.0f);
        // The item is placed beneath a menu in the path so that theme rules for items inside menus
        // apply. This context serves one query and is released at once, unlike the shared one in
        // style.
        GtkStyleContext* style = colours.context(GTK_TYPE_MENU, GTK_TYPE_MENU_ITEM);
        GdkRGBA c;
        gtk_style_context_get_color(style, selected ? GTK_STATE_FLAG_PRELIGHT : GTK_STATE_FLAG_NORMAL, &c);
        g_object_unref(style);
        kept = c;
    }
    return ui::from_gdk(*kept);
}

// Only forgets; the colours are looked up again when next asked for.
void RefreshThemeColors() { themeColors().clear(); }

std::vector<std::pair<std::string, Color>> SystemColorList()
{
    std::vector<std::pair<std::string, Color>> list;
    for (const PlatformColor& c : kPlatformColors)
        list.emplace_back(c.name, lookup(c));

    const ColorSettings& s = ColorSettings::defaultSettings();
    list.emplace_back("window", s.windowColor());
    list.emplace_back("dialog", s.dialogColor());
    list.emplace_back("caption", s.captionColor());
    list.emplace_back("captionText", s.captionTextColor());
    list.emplace_back("panel", s.panelColor());
    list.emplace_back("panelText", s.panelTextColor());
    list.emplace_back("header", s.headerColor());
    list.emplace_back("control", s.controlColor());
    list.emplace_back("controlText", s.controlTextColor());
    list.emplace_back("button", s.buttonColor());
    list.emplace_back("buttonText", s.buttonTextColor());
    list.emplace_back("accent", s.accentColor());
    return list;
}

void DrawSystemColors(ui::Painter& painter, ui::Rect rect)
{
    // Cuts off the part left of or above zero while keeping the far edges: x = -20 with width 100
    // becomes x0 = 0 with width 80.
    const float x0 = std::max(0.0f, rect.x), y0 = std::max(0.0f, rect.y);
    const ui::Rect area{x0, y0, rect.x + rect.width - x0, rect.y + rect.height - y0};
    if (area.width <= 0 || area.height <= 0)
        return;
    // Truncated to whole units, so a scale of 1.25 gives 18 and not 18.75. A scale below 1/15
    // gives 0, and nothing is drawn.
    const float rowHeight = float(int(15 * painter.scaleUIX()));
    if (rowHeight <= 0)
        return;
    painter.clip(area);
    // Rows start from the unclipped top, so a rectangle that begins above zero loses its first
    // rows to the clip instead of having them pushed down.
    float y = rect.y;
    for (const auto& [name, colour] : SystemColorList()) {
        const std::string text = name + " " + colour.dump();
        // Rounded up so that the colour fill, which starts where this width ends, does not cover
        // the last glyph's edge.
        const float textWidth = std::ceil(painter.getTextWidthF(text));
        painter.drawText({rect.x, y, textWidth, rowHeight}, text, ui::Left);
        painter.fillRect({rect.x + textWidth, y, rect.width - textWidth, rowHeight}, colour);
        y += rowHeight;
    }
    // Undoes the clip set above; the early returns come before it, so they leave no clip behind.
    painter.cancelClip();
}
