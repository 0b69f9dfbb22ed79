#include "platform/SystemColors.h"

#include "ui/ColorSettings.h"
#include "ui/Painter.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace {

struct PlatformColor
{
    const char* name;
    const char* gtkName; // named colour of the GTK theme
    float alpha;         // applied to the theme colour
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

Color lookup(GtkStyleContext* style, const PlatformColor& c)
{
    GdkRGBA rgba;
    if (!style || !gtk_style_context_lookup_color(style, c.gtkName, &rgba))
        gdk_rgba_parse(&rgba, c.fallback);
    return Color(float(rgba.red), float(rgba.green), float(rgba.blue), float(rgba.alpha) * c.alpha);
}

} // namespace

std::vector<std::pair<std::string, Color>> SystemColorList()
{
    std::vector<std::pair<std::string, Color>> list;
    // A window's style context carries the theme's named colours.
    GtkWidget* window = gdk_display_get_default() ? gtk_window_new(GTK_WINDOW_TOPLEVEL) : nullptr;
    GtkStyleContext* style = window ? gtk_widget_get_style_context(window) : nullptr;
    for (const PlatformColor& c : kPlatformColors)
        list.emplace_back(c.name, lookup(style, c));
    if (window)
        gtk_widget_destroy(window);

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
    const float x0 = std::max(0.0f, rect.x), y0 = std::max(0.0f, rect.y);
    const ui::Rect area{x0, y0, rect.x + rect.width - x0, rect.y + rect.height - y0};
    if (area.width <= 0 || area.height <= 0)
        return;
    const float rowHeight = float(int(15 * painter.scaleUIX()));
    if (rowHeight <= 0)
        return;
    painter.clip(area);
    float y = rect.y;
    for (const auto& [name, colour] : SystemColorList()) {
        const std::string text = name + " " + colour.dump();
        const float textWidth = std::ceil(painter.getTextWidthF(text));
        painter.drawText({rect.x, y, textWidth, rowHeight}, text, ui::Left);
        painter.fillRect({rect.x + textWidth, y, rect.width - textWidth, rowHeight}, colour);
        y += rowHeight;
    }
    painter.cancelClip();
}
