/*
 * Connects the toolkit's clipboard and font-list hooks to the desktop, and styles the native
 * controls with a chosen font. InstallAppearanceServices hands over callbacks that forward to the
 * system services. Mac_ChangeDefaultFont keeps one CSS provider in a global: the first font
 * attaches it to the default screen, later ones reload it, and an empty font detaches and frees
 * it.
 */
#include "platform/AppearanceServices.h"

#include "platform/SystemServices.h"
#include "ui/Clipboard.h"
#include "ui/Font.h"
#include "ui/FontDlg.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <string>

void InstallAppearanceServices()
{
    ui::SetClipboardBackend({[](const std::string& text) { CopyToClipboard(text); }, [] { return PasteFromClipboard(); }});
    ui::SetSystemFontsSource([] {
        const qv::vector<std::string> names = GetSystemFonts();
        return std::vector<std::string>(names.begin(), names.end());
    });
}

namespace {
GtkCssProvider* g_fontProvider = nullptr;

// The face as a CSS string: quotes and backslashes escaped, control
// characters dropped.
std::string cssString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // The cast keeps UTF-8 bytes from 0x80 up, which a signed char holds as negative values
        // and this test would otherwise drop.
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}
} // namespace

void Mac_ChangeDefaultFont(const ui::Font& font)
{
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen)
        return;
    if (font.face.empty() || font.size <= 0) {
        // No font: the controls go back to the desktop's.
        if (g_fontProvider) {
            gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(g_fontProvider));
            g_object_unref(g_fontProvider);
            g_fontProvider = nullptr;
        }
        return;
    }
    if (!g_fontProvider) {
        g_fontProvider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(g_fontProvider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    const std::string css = "* { font-family: " + cssString(font.face) + "; font-size: " +
                            std::to_string(font.size) + "pt; font-weight: " +
                            std::to_string(std::clamp(font.weight, 100, 1000)) + "; }";
    // Loading replaces the rules the provider held before, so only the last font counts.
    gtk_css_provider_load_from_data(g_fontProvider, css.c_str(), -1, nullptr);
}
