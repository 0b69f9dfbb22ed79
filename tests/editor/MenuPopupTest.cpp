// The value and patch menus as real GTK pop-ups under Xvfb, chosen and
// dismissed with xdotool.
#include "core/CoreApp.h"
#include "editor/BankMenu.h"
#include "editor/ParamMenu.h"
#include "midi/DeviceBank.h"
#include "platform/AppShell.h"
#include "platform/NativeMenu.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/Spawn.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Handles the GTK events that are already queued and returns without waiting for more, so an X
// event that arrives later needs another call.
void pump()
{
    while (gtk_events_pending())
        gtk_main_iteration();
}

void xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::runProgram(argv);
}

// Runs `f` once, `ms` milliseconds from now, from the GLib main loop (the
// menu's own loop runs it).
void later(int ms, std::function<void()> f)
{
    // The function moves to the heap because this call returns long before the timer fires. The
    // callback owns it from then on and deletes it after running it.
    auto* fn = new std::function<void()>(std::move(f));
    g_timeout_add(guint(ms), +[](gpointer p) -> gboolean {
        auto* fn = static_cast<std::function<void()>*>(p);
        (*fn)();
        delete fn;
        // Removing the source makes the timer fire once; a second run would call the function
        // deleted above.
        return G_SOURCE_REMOVE;
    }, fn);
}

// The GtkMenu shown as a pop-up now, or null.
GtkWidget* shownMenu()
{
    GtkWidget* found = nullptr;
    // The caller owns this list but not the windows in it, so only the list is freed.
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr && found == nullptr; l = l->next) {
        GtkWidget* top = GTK_WIDGET(l->data);
        if (!gtk_widget_get_visible(top) || gtk_window_get_window_type(GTK_WINDOW(top)) != GTK_WINDOW_POPUP)
            continue;
        // A GtkMenu pops up inside a toplevel window of its own. Tooltips are pop-up windows too,
        // so the child's type decides.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(top));
        if (child != nullptr && GTK_IS_MENU(child))
            found = child;
    }
    g_list_free(tops);
    return found;
}

// The item of the menu whose label reads `label`, or null.
GtkWidget* itemLabelled(GtkWidget* menu, const std::string& label)
{
    GtkWidget* found = nullptr;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = items; l != nullptr && found == nullptr; l = l->next) {
        const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
        if (text != nullptr && label == text)
            found = GTK_WIDGET(l->data);
    }
    g_list_free(items);
    return found;
}

// Adds the widget's offset inside its toplevel to the toplevel's origin on the screen: an item at
// (0, 50) of a menu at (300, 400) starts at (300, 450). The widget must be realized, since the
// origin is read from its GdkWindow.
GdkRectangle screenRect(GtkWidget* w)
{
    GtkWidget* top = gtk_widget_get_toplevel(w);
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    return {ox + x, oy + y, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
}

void screenshot(GtkWidget* menu, const std::string& name)
{
    // A toplevel without a GdkWindow gives a null picture, which is still handed to saveScreenshot
    // but must not reach g_object_unref.
    GdkWindow* top = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
    GdkPixbuf* shot = top ? gdk_pixbuf_get_from_window(top, 0, 0, gdk_window_get_width(top), gdk_window_get_height(top))
                          : nullptr;
    testsupport::saveScreenshot(shot, name);
    if (shot)
        g_object_unref(shot);
}

class EditorPopup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both variables are set before GTK starts, and the 0 keeps a value that the environment
        // already has.
        setenv("GSETTINGS_BACKEND", "memory", 0);
        setenv("NO_AT_BRIDGE", "1", 0);
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            GTEST_SKIP() << "no X display";
        CoreApp::markGuiThread();
        // Swapping in an empty backend hands back the current one, which TearDown puts back.
        previous = ui::SetMenuBackend({});
        ui::InstallMenuBackend();
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_move(GTK_WINDOW(window), 100, 100);
        gtk_window_set_default_size(GTK_WINDOW(window), 500, 500);
        gtk_widget_show_all(window);
        pump();
        xdotool({"mousemove", "300", "400"});
        pump();
    }
    void TearDown() override
    {
        if (window != nullptr)
            gtk_widget_destroy(window);
        pump();
        if (installed())
            ui::SetMenuBackend(previous);
    }
    // The window is made after the backend was replaced, so a non-null pointer says that SetUp was
    // not skipped. Destroying the widget does not clear the pointer, so TearDown can still ask.
    bool installed() const { return window != nullptr; }

    ui::MenuBackend previous;
    GtkWidget* window = nullptr;
};

} // namespace

TEST_F(EditorPopup, ValueMenuClickAndEscape)
{
    // A range whose items all fit on the screen.
    ParamInfo info;
    info.min = 56;
    info.max = 72;
    const int menusBefore = LeakDetector<ui::Menu>::counter.load();
    bool clicked = false;
    // getValue returns only once the menu closes, so the clicks are scheduled before it is called,
    // with 400 ms for the menu to appear.
    later(400, [&] {
        GtkWidget* menu = shownMenu();
        GtkWidget* item = menu != nullptr ? itemLabelled(menu, "64") : nullptr;
        if (item == nullptr) {
            ADD_FAILURE() << "no item 64 shown";
            // Without this Escape the menu would stay open and getValue would never return.
            xdotool({"key", "Escape"});
            return;
        }
        const GdkRectangle r = screenRect(item);
        xdotool({"mousemove", std::to_string(r.x + r.width / 2), std::to_string(r.y + r.height / 2)});
        // The pointer rests on the item for 150 ms before the click. `menu` is captured by value
        // because the outer callback's locals are gone by then; `clicked` lives in the test body,
        // which is still inside getValue.
        later(150, [&, menu] {
            screenshot(menu, "param-menu");
            clicked = true;
            xdotool({"click", "1"});
        });
    });
    EXPECT_EQ(ParamMenu::getValue({300, 400}, info, 64), 64);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(LeakDetector<ui::Menu>::counter.load(), menusBefore);

    later(400, [] { xdotool({"key", "Escape"}); });
    // A dismissed menu answers -1, not the 60 that was passed in as the current value.
    EXPECT_EQ(ParamMenu::getValue({300, 400}, info, 60), -1);
    EXPECT_EQ(LeakDetector<ui::Menu>::counter.load(), menusBefore);
    pump();
}

TEST_F(EditorPopup, PatchMenuDismissed)
{
    testsupport::FakeMidiDevice device;
    BankSet set;
    device.addBank(set, 0x3F00, "User 1", {"Rock & Roll", "Pad:Warm"}, "User");
    device.addBank(set, 0x3F01, "User 2", {"Keys:Grand"}, "User");
    const int menusBefore = LeakDetector<ui::Menu>::counter.load();
    std::string label;
    later(400, [&] {
        if (GtkWidget* menu = shownMenu()) {
            GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
            if (items != nullptr)
                label = gtk_menu_item_get_label(GTK_MENU_ITEM(items->data));
            g_list_free(items);
            screenshot(menu, "bank-menu");
        }
        // Sent even when no menu was found, so that a menu that shows up late cannot hold
        // getPatch.
        xdotool({"key", "Escape"});
    });
    EXPECT_EQ(BankMenu::getPatch({300, 400}, device, set, Patch(0x3F0000), false, "", {}).value, 0xFFFFFFu);
    // Both banks share the category "User", which is the first entry. The label stays empty if no
    // menu came up, so this also proves that one was shown.
    EXPECT_EQ(label, "User");
    EXPECT_EQ(LeakDetector<ui::Menu>::counter.load(), menusBefore);
    pump();
}
