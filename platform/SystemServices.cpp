/*
 * Answers small desktop requests through GTK, Pango, POSIX calls and /proc. The clipboard, font
 * list and scroll-bar functions start GTK through PlatformInitGtk first and do nothing, or return
 * an empty or zero result, when it cannot run. Accent and menu colours build on ThemeColor and
 * ThemeMenuItemTextColor, which do the caching; the only state held here is the desktop font's
 * family.
 */
#include "platform/SystemServices.h"

#include "core/Paths.h"
#include "platform/AppShell.h"
#include "platform/Fonts.h"
#include "platform/NativeModal.h"
#include "platform/SystemColors.h"
#include "ui/Font.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// After the GTK headers: its stream operators must not see their enumerations.
#include "core/QvDebug.h"

extern char** environ;

namespace {

// Empty until DefaultFontFace has found a family; kept from then on, even if the desktop's setting
// changes.
std::string g_font_face;

GtkClipboard* clipboard()
{
    if (!PlatformInitGtk())
        return nullptr;
    return gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
}

} // namespace

bool IsIconResource(const std::string& name) { return GetFileExtension(name) == "icns"; }

void CopyToClipboard(const std::string& text)
{
    if (GtkClipboard* c = clipboard()) {
        // Setting the text replaces whatever the clipboard held (images too).
        gtk_clipboard_clear(c);
        gtk_clipboard_set_text(c, text.data(), static_cast<gint>(text.size()));
    }
}

std::string PasteFromClipboard()
{
    GtkClipboard* c = clipboard();
    if (!c)
        return {};
    // Stays null when the clipboard offers no text, hence the test before the string is built;
    // g_free accepts null.
    gchar* text = nullptr;
    {
        // The wait runs the main loop recursively, so the scope encloses that call and nothing
        // more.
        const NativeModal::Scope modal;
        text = gtk_clipboard_wait_for_text(c);
    }
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

Color ui::from_gdk(const GdkRGBA& c)
{
    return Color(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                 static_cast<float>(c.alpha));
}

// Tries two theme names in turn, then settles for a fixed blue, so callers get a colour even
// without GTK.
Color AccentColor()
{
    if (const std::optional<Color> c = ThemeColor("theme_selected_bg_color"))
        return *c;
    if (const std::optional<Color> c = ThemeColor("selected_bg_color"))
        return *c;
    return ui::from_gdk(GdkRGBA{0.21, 0.52, 0.89, 1.0});
}

Color SelectedMenuItemColor(bool)
{
    const Color c = AccentColor().brighter(1.17);
    return Color(c.redf(), c.greenf(), c.bluef(), c.alphaf() * 0.9f);
}

Color MenuItemTextColor(bool selected, bool) { return ThemeMenuItemTextColor(selected); }

std::string DefaultFontFace()
{
    // The interface face the application registered (the bundled one)
    // once it is known to the font map.
    const std::string& registered = ui::Font::defaultFace();
    // Tested on each call, so the answer can move from the desktop's family to the registered face
    // once that becomes available.
    if (ui::HasFontFamily(registered))
        return registered;
    if (g_font_face.empty() && PlatformInitGtk()) {
        gchar* name = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
        if (name) {
            // Separates the family from style and size: "Sans Bold 11" yields "Sans". The family
            // string belongs to desc, so it is copied before desc is freed.
            PangoFontDescription* desc = pango_font_description_from_string(name);
            if (const char* family = pango_font_description_get_family(desc))
                g_font_face = family;
            pango_font_description_free(desc);
            g_free(name);
        }
    }
    return g_font_face;
}

qv::vector<std::string> GetSystemFonts()
{
    qv::vector<std::string> names;
    if (!PlatformInitGtk())
        return names;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(map, &families, &n);
    for (int i = 0; i < n; ++i)
        names.push_back(pango_font_family_get_name(families[i]));
    // Only the array is ours to free; the families belong to the font map.
    g_free(families);
    return names;
}

int Mac_ScrollerWidth()
{
    if (!PlatformInitGtk())
        return 0;
    GtkWidget* bar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, nullptr);
    // Takes over the floating reference, so the widget outlives gtk_widget_destroy until the unref
    // below.
    g_object_ref_sink(bar);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(bar, &minimum, &natural);
    if (natural <= 0)
        gtk_widget_style_get(bar, "slider-width", &natural, nullptr);
    if (natural <= 0)
        natural = 14; // the nearest to a regular legacy scroller
    gtk_widget_destroy(bar);
    g_object_unref(bar);
    return natural;
}

int RunProcess(const std::string& path, const qv::vector<std::string>& args)
{
    std::vector<char*> argv;
    // The array borrows the strings' buffers, which path and args keep alive during the call. By
    // convention the first entry is the program itself, and a null ends the list: args {"a b"}
    // gives path, "a b", null.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns the error number directly instead of setting errno, which is why strerror is given
    // rc.
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        DebugLog("Process could not be started");
        DebugLog("Name: " + path);
        DebugLog(std::string("Reason: ") + std::strerror(rc));
        return 0;
    }
    int status = 0;
    // A signal may interrupt the wait, so it is repeated; this also reaps the child. Its exit
    // status is not passed on.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

bool IsProcessRunning(const std::string& name)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    const uid_t me = getuid();
    while (dirent* e = readdir(proc)) {
        // Only entries made up of digits are process folders.
        if (!std::all_of(e->d_name, e->d_name + std::strlen(e->d_name), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        // If the process has ended meanwhile, no line can be read, mine stays false and the entry
        // is skipped.
        std::ifstream status(dir + "/status");
        std::string line;
        bool mine = false;
        while (std::getline(status, line))
            if (line.rfind("Uid:", 0) == 0) {
                // The line lists several ids; stoul skips the tab and stops after the first, the
                // real user id.
                mine = std::stoul(line.substr(4)) == me;
                break;
            }
        if (!mine)
            continue;
        std::ifstream comm(dir + "/comm");
        std::string procName;
        // The kernel's short name for the process, at most 15 characters, without path or
        // arguments.
        std::getline(comm, procName);
        if (procName == name) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}
