// Menus on GTK under Xvfb: titles and shortcuts, items that follow their
// commands, the menu bar's structure, exec's nested loop and the
// custom-drawn items.
#include "tests/platform/PaintFixture.h"

#include "core/CoreApp.h"
#include "core/Startup.h"
#include "platform/DockMenu.h"
#include "platform/NativeMenu.h"
#include "platform/NativeModal.h"
#include "platform/NativeWindowGtk.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/Spawn.h"
#include "ui/Application.h"
#include "ui/Widget.h"
#include "platform/SystemColors.h"
#include "ui/TextMeasure.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using painttest::rgb;

namespace {

// The tests build ui::Menu trees, read back the GTK widgets made from them, and drive pop-ups and
// menu bars with xdotool input or with events handed straight to a widget. Tests that touch GTK
// call ensureGtk first, which installs the backends once per process. exec blocks in a nested main
// loop, so work for the time the menu is open is queued beforehand with whenShown or later, and
// that work must close the menu. The bar tests share one remembered bar structure and therefore
// forget it at their start and end.
bool ensureGtk()
{
    if (!pt::setUp())
        return false;
    // The static initialiser runs the installation on the first successful call. A failed setUp
    // returns before it, so a later call can still install the backends.
    static const bool installed = [] {
        painttest::installBackends();
        ui::InstallMenuBackend();
        return true;
    }();
    return installed;
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body. Inside
// a helper it would leave just the helper, and the test would run on.
#define REQUIRE_GTK()                                                                                             \
    if (!ensureGtk())                                                                                             \
    GTEST_SKIP() << "no X display"

// Handles what is queued now and does not wait. An answer the X server has yet to send needs one
// of the pt::pumpUntil calls with a time limit.
void pump()
{
    while (gtk_events_pending())
        gtk_main_iteration();
}

// Lists hidden children too, so indexes follow the order of the model. The pointers are borrowed:
// g_list_free frees the list nodes, not the widgets, and populating the menu again makes earlier
// results stale.
std::vector<GtkWidget*> childrenOf(GtkWidget* container)
{
    std::vector<GtkWidget*> out;
    GList* list = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = list; l; l = l->next)
        out.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return out;
}

// The text an item shows (mnemonic marks removed).
std::string labelOf(GtkWidget* item)
{
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    // An item whose child is missing or is not a label gives an empty string instead of a GTK
    // warning. The label's text comes without the underscore that marks a mnemonic.
    const char* label = child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : nullptr;
    return label ? label : "";
}

// What the menu shows: visible items by their text, visible separators "-".
std::vector<std::string> shownItems(GtkWidget* menu)
{
    std::vector<std::string> out;
    for (GtkWidget* item : childrenOf(menu))
        if (gtk_widget_get_visible(item))
            out.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : labelOf(item));
    return out;
}

// Runs `f` once, `ms` milliseconds from now, from the GLib main loop.
void later(int ms, std::function<void()> f)
{
    // The function lives on the heap because the caller has returned by the time the timer fires;
    // the callback deletes it and removes the source. What `f` captures by reference must still
    // exist then.
    auto* fn = new std::function<void()>(std::move(f));
    g_timeout_add(guint(ms), +[](gpointer p) -> gboolean {
        auto* fn = static_cast<std::function<void()>*>(p);
        (*fn)();
        delete fn;
        return G_SOURCE_REMOVE;
    }, fn);
}

// Runs `f` once from the GLib main loop (the one the menu runs) as soon as
// the menu's pop-up is on the screen and `ready` (when given) holds; after
// ten seconds without that, all the same, so that the test fails on what `f`
// finds rather than waiting for ever.
void whenShown(ui::Menu& menu, std::function<void()> f, std::function<bool()> ready = {})
{
    // Carries the whole state of the poll through GLib's single pointer argument. The menu is held
    // by address, so it has to outlive the wait, which it does when exec is called right after.
    struct Wait
    {
        ui::Menu* menu;
        std::function<void()> f;
        std::function<bool()> ready;
        std::chrono::steady_clock::time_point limit;
    };
    auto* wait = new Wait{&menu, std::move(f), std::move(ready), std::chrono::steady_clock::now() + std::chrono::seconds(10)};
    g_timeout_add(10, +[](gpointer p) -> gboolean {
        auto* wait = static_cast<Wait*>(p);
        // The widget is looked up on each poll, since it may not exist yet when the wait begins.
        GtkWidget* native = ui::NativeMenuWidget(*wait->menu);
        // Both the menu and the toplevel around it must be mapped. `ready` is asked last, so while
        // it runs it can rely on a pop-up window being there.
        const bool shown = native && gtk_widget_get_mapped(native) && gtk_widget_get_mapped(gtk_widget_get_toplevel(native))
                           && (!wait->ready || wait->ready());
        if (!shown && std::chrono::steady_clock::now() < wait->limit)
            return G_SOURCE_CONTINUE;
        wait->f();
        delete wait;
        return G_SOURCE_REMOVE;
    }, wait);
}

// The program's result is dropped, so a failed call shows up as a failed expectation later.
// chooseFromBar uses pt::xdotool instead, whose result it checks.
void xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::runProgram(argv);
}

// The widget's rectangle on the screen.
GdkRectangle screenRect(GtkWidget* w)
{
    // Adds the widget's offset in its toplevel to the toplevel's origin on the screen: an item at
    // (0, 30) in a pop-up at (300, 250) starts at (300, 280). The toplevel must be realized, as it
    // has no GdkWindow before.
    GtkWidget* top = gtk_widget_get_toplevel(w);
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    return {ox + x, oy + y, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
}

void pressEscape()
{
    xdotool({"key", "Escape"});
}

} // namespace

TEST(MenuTexts, MnemonicMarkers)
{
    // A single mark before a character goes away, a doubled one stands for one ampersand, and a
    // lone one at the end has nothing to mark and stays.
    const std::pair<const char*, const char*> cases[] = {
        {"Save &As...", "Save As..."}, {"Load && Go", "Load & Go"}, {"A && B", "A & B"}, {"Trail&", "Trail&"},
        {"", ""},                      {"Load &&", "Load &"},        {"&", "&"},          {"&File", "File"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ui::RemoveMnemonicMarkers(in), out) << in;
}

TEST(MenuTexts, ShortcutsToAccelerators)
{
    struct Case
    {
        const char* text;
        guint key;
        GdkModifierType mods;
    };
    // Letters map to the lower-case key value even when written in upper case; Shift is expressed
    // by the modifier alone, so "Shift+E" is GDK_KEY_e with GDK_SHIFT_MASK.
    const Case cases[] = {
        {"Ctrl+S", GDK_KEY_s, GDK_CONTROL_MASK}, {"Shift+E", GDK_KEY_e, GDK_SHIFT_MASK},
        {"F5", GDK_KEY_F5, GdkModifierType(0)},  {"Up", GDK_KEY_Up, GdkModifierType(0)},
        {"Del", GDK_KEY_Delete, GdkModifierType(0)}, {"Space", GDK_KEY_space, GdkModifierType(0)},
        {"Enter", GDK_KEY_Return, GdkModifierType(0)}, {"Alt+Insert", GDK_KEY_Insert, GDK_MOD1_MASK},
        {"F12", GDK_KEY_F12, GdkModifierType(0)},
    };
    for (const Case& c : cases) {
        guint key = 0;
        GdkModifierType mods = GdkModifierType(0);
        ASSERT_TRUE(ui::ShortcutToAccelerator(c.text, key, mods)) << c.text;
        EXPECT_EQ(key, c.key) << c.text;
        EXPECT_EQ(mods, c.mods) << c.text;
    }
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    // Refused are two modifiers at once, an empty text, and a modifier with no key behind it.
    EXPECT_FALSE(ui::ShortcutToAccelerator("Ctrl+Shift+X", key, mods));
    EXPECT_FALSE(ui::ShortcutToAccelerator("", key, mods));
    EXPECT_FALSE(ui::ShortcutToAccelerator("Ctrl+", key, mods));
}

TEST(MenuTexts, GtkMnemonics)
{
    // GTK marks mnemonics with an underscore, so a literal underscore has to be doubled:
    // "snake_case" becomes "snake__case". Otherwise GTK would swallow it and underline the c.
    const std::pair<const char*, const char*> cases[] = {
        {"&Open...", "_Open..."}, {"Save &As...", "Save _As..."}, {"E&xit", "E_xit"},   {"R&&B", "R&B"},
        {"snake_case", "snake__case"}, {"Trail&", "Trail&"},     {"", ""},             {"Plain", "Plain"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ui::ToGtkMnemonic(in), out) << in;
}

TEST(MenuTexts, AcceleratorsReadBackAsShortcuts)
{
    // The round trip needs spellings that come back unchanged, such as "Ins". "Insert" is accepted
    // as well, but parsing and printing need not return that form.
    for (const char* text : {"Ctrl+N", "Ctrl+O", "Ctrl+Y", "Ctrl+M", "Space", "F1", "F12", "Del", "Ins", "Up", "Enter",
                             "Shift+E", "Alt+Ins"}) {
        guint key = 0;
        GdkModifierType mods = GdkModifierType(0);
        ASSERT_TRUE(ui::ShortcutToAccelerator(text, key, mods)) << text;
        EXPECT_EQ(ui::AcceleratorToShortcut(key, mods), text);
    }
    EXPECT_EQ(ui::AcceleratorToShortcut(0, GDK_CONTROL_MASK), "");
}

TEST(MenuModel, ItemsFollowTheirCommands)
{
    REQUIRE_GTK();
    ui::Menu menu;
    ui::Command* open = menu.addCommand("&Open...", "Ctrl+O");
    ui::Command* hidden = menu.addCommand("Hidden");
    hidden->setVisible(false);
    ui::Command* disabled = menu.addCommand("Disabled");
    disabled->setEnabled(false);
    menu.addSeparator();
    ui::Command* check = menu.addCommand("Check");
    check->setCheckable(true);
    ui::Menu* sub = menu.addMenu("&More");
    sub->addCommand("Inner");
    // The states set so far have to be picked up while the items are built. The changes further
    // down come after this call and can reach the items only through the commands' signals.
    menu.populate();

    const auto items = childrenOf(ui::NativeMenuWidget(menu));
    // Two plain commands, the hidden one, the separator, the check item and the submenu make six.
    // The hidden command gets an item as well, so showing it later needs no rebuild and the
    // indexes stay put.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(labelOf(items[0]), "Open...");
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[0])), "_Open...") << "the mnemonic stays";
    guint key = 0;
    GdkModifierType mods;
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(items[0]))), &key, &mods);
    EXPECT_EQ(key, guint(GDK_KEY_o));
    EXPECT_EQ(mods, GDK_CONTROL_MASK);
    EXPECT_FALSE(gtk_widget_get_visible(items[1]));
    EXPECT_TRUE(gtk_widget_get_visible(items[2]));
    EXPECT_FALSE(gtk_widget_get_sensitive(items[2]));
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[3]));
    ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(items[4]));
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(items[4])));
    EXPECT_EQ(labelOf(items[5]), "More");
    // The submenu hangs on the entry as its own native widget, already filled: populating the
    // parent populated it too.
    EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(items[5])), ui::NativeMenuWidget(*sub));
    EXPECT_EQ(childrenOf(ui::NativeMenuWidget(*sub)).size(), 1u);

    open->setTitle("Open &Recent");
    EXPECT_EQ(labelOf(items[0]), "Open Recent");
    disabled->setEnabled(true);
    EXPECT_TRUE(gtk_widget_get_sensitive(items[2]));
    check->setChecked(true);
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(items[4])));
    hidden->setVisible(true);
    EXPECT_TRUE(gtk_widget_get_visible(items[1]));
    // A submenu's entry in its parent is governed by the submenu's own command, not by the Menu
    // object itself.
    sub->command()->setVisible(false);
    EXPECT_FALSE(gtk_widget_get_visible(items[5]));

    // A new populate drops the old items' connections: changes reach only
    // the new items (ASan reports any touch of a destroyed one).
    menu.populate();
    open->setTitle("Again");
    // The children are fetched again, because `items` still holds the widgets from before the
    // second populate.
    EXPECT_EQ(labelOf(childrenOf(ui::NativeMenuWidget(menu))[0]), "Again");
}

TEST(MenuModel, DestroyedMenuLeavesCommandsAlone)
{
    REQUIRE_GTK();
    auto menu = std::make_unique<ui::Menu>();
    ui::Menu* sub = menu->addMenu("Sub");
    ui::Command* c = sub->addCommand("Item");
    menu->populate();
    int changes = 0;
    qv::scoped_connection counting = c->changed.connect([&] { ++changes; });
    c->setEnabled(false);
    EXPECT_EQ(changes, 1);
    // `c` dangles from here on. The connection `counting` ends after the command whose signal it
    // was made on, which it has to survive.
    menu.reset(); // commands go with their menu; nothing native is left behind
    // Runs GTK work still queued, so a leftover handler that touched the freed menu would do so
    // inside this test.
    pump();
}

TEST(MenuBar, ProductAndWindowMenusAroundTheBarsMenus)
{
    REQUIRE_GTK();
    ui::ForgetMenuBarStructure();
    // The window's child is a vertical box because the bar is packed into it as its first child.
    auto makeWindow = [] {
        GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(w), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
        return w;
    };
    auto fill = [](ui::Menu& bar) {
        bar.addMenu("&File")->addCommand("&New");
        bar.addMenu("&Edit")->addCommand("&Undo", "Ctrl+Z");
        bar.addMenu("&Help")->addCommand("&Manual");
    };
    GtkWidget* w1 = makeWindow();
    ui::Menu bar1;
    fill(bar1);
    GtkWidget* native1 = ui::AttachMenuBar(bar1, w1);
    ASSERT_NE(native1, nullptr);
    EXPECT_EQ(childrenOf(gtk_bin_get_child(GTK_BIN(w1)))[0], native1) << "packed at the top of the window";
    std::vector<std::string> titles;
    for (GtkWidget* item : childrenOf(native1))
        titles.push_back(labelOf(item));
    const std::string product = AppTitle();
    // Three menus of the bar become five: the product menu goes in front, and the Window menu is
    // put before Help. The index 0 and 3 lookups below depend on this order.
    EXPECT_EQ(titles, (std::vector<std::string>{product, "File", "Edit", "Window", "Help"}));

    std::vector<std::string> productItems;
    for (GtkWidget* item : childrenOf(gtk_menu_item_get_submenu(GTK_MENU_ITEM(childrenOf(native1)[0]))))
        if (!GTK_IS_SEPARATOR_MENU_ITEM(item))
            productItems.push_back(labelOf(item));
    EXPECT_EQ(productItems, (std::vector<std::string>{"About " + product, "Quit " + product}));
    std::vector<std::string> windowItems;
    for (GtkWidget* item : childrenOf(gtk_menu_item_get_submenu(GTK_MENU_ITEM(childrenOf(native1)[3]))))
        if (!GTK_IS_SEPARATOR_MENU_ITEM(item))
            windowItems.push_back(labelOf(item));
    EXPECT_EQ(windowItems, (std::vector<std::string>{"Minimize", "Zoom", "Bring All to Front"}));

    GtkWidget* w2 = makeWindow();
    ui::Menu bar2;
    fill(bar2);
    GtkWidget* native2 = ui::AttachMenuBar(bar2, w2);
    std::vector<std::string> titles2;
    for (GtkWidget* item : childrenOf(native2))
        titles2.push_back(labelOf(item));
    EXPECT_EQ(titles2, titles) << "a second window's bar has the same structure";
    // The product menu takes index 0 of the native bar, so native entry 1 belongs to the bar's own
    // item 0.
    EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(childrenOf(native2)[1])), ui::NativeMenuWidget(
        *dynamic_cast<ui::Menu*>(bar2.items()[0].get())));

    // The third bar has other menus than the first two, so the remembered structure is dropped
    // before it is attached.
    ui::ForgetMenuBarStructure();
    GtkWidget* w3 = makeWindow();
    ui::Menu bar3;
    bar3.addMenu("&File");
    bar3.addMenu("&Edit");
    std::vector<std::string> titles3;
    for (GtkWidget* item : childrenOf(ui::AttachMenuBar(bar3, w3)))
        titles3.push_back(labelOf(item));
    // Without a Help menu the bar gets no Window menu either; the product menu is still added in
    // front.
    EXPECT_EQ(titles3, (std::vector<std::string>{product, "File", "Edit"})) << "no Help, no Window menu";
    gtk_window_set_default_size(GTK_WINDOW(w1), 360, 120);
    gtk_widget_show_all(w1);
    pt::pumpUntil([&] { return gtk_widget_get_mapped(w1); }, std::chrono::seconds(3));
    // The picture is for saving; no expectation rests on it. If the window is not mapped within
    // three seconds there is none, and a picture that was taken is a new reference to be released.
    GdkPixbuf* shot = gtk_widget_get_mapped(w1) ? gdk_pixbuf_get_from_window(gtk_widget_get_window(w1), 0, 0, 360, 120)
                                                : nullptr;
    testsupport::saveScreenshot(shot, "menu-bar");
    if (shot)
        g_object_unref(shot);
    ui::ForgetMenuBarStructure();
    for (GtkWidget* w : {w1, w2, w3})
        gtk_widget_destroy(w);
}

namespace {

// Chooses bar title > entry of a window's menu bar with the pointer: a
// click on the title, a move onto the entry once the menu shows (until GTK
// selects it), a click.
bool chooseFromBar(GtkWidget* bar, const std::string& title, const std::string& entry)
{
    GtkWidget* top = nullptr;
    for (GtkWidget* item : childrenOf(bar))
        if (labelOf(item) == title)
            top = item;
    if (!top)
        return false;
    GdkRectangle r = screenRect(top);
    // The centre of the title is clicked. Its rectangle is in screen coordinates, which is what
    // mousemove expects without a window argument.
    pt::xdotool({"mousemove", std::to_string(r.x + r.width / 2), std::to_string(r.y + r.height / 2), "click", "1"});
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top));
    if (!menu || !pt::pumpTasksUntil([&] { return gtk_widget_get_mapped(menu); }, testsupport::kEventLimit))
        return false;
    GtkWidget* item = nullptr;
    for (GtkWidget* child : childrenOf(menu))
        if (labelOf(child) == entry)
            item = child;
    if (!item)
        return false;
    r = screenRect(item);
    bool selected = false;
    const auto until = std::chrono::steady_clock::now() + testsupport::kEventLimit;
    // GTK selects an item on pointer motion, and moving to the spot where the pointer already is
    // produces none. The target therefore alternates by one pixel: for a centre at y = 200 the
    // attempts go to 200, 201, 200 and so on, each given 500 ms.
    for (int attempt = 0; !selected && std::chrono::steady_clock::now() < until; ++attempt) {
        pt::xdotool({"mousemove", std::to_string(r.x + r.width / 2), std::to_string(r.y + r.height / 2 + attempt % 2)});
        selected = pt::pumpTasksUntil([&] { return gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)) == item; },
                                 std::chrono::milliseconds(500));
    }
    // True means that the entry was selected, clicked, and that the menu closed. The command's
    // effect may come later, so callers wait for it themselves.
    return selected && pt::xdotool({"click", "1"})
        && pt::pumpTasksUntil([&] { return !gtk_widget_get_mapped(menu); }, testsupport::kEventLimit);
}

// The requests a client sends the window manager (client messages to the
// root window), read on an X connection of their own.
class WindowManagerRequests
{
public:
    WindowManagerRequests() : m_display(XOpenDisplay(gdk_display_get_name(gdk_display_get_default())))
    {
        if (m_display) {
            // Several clients may select SubstructureNotifyMask on the root window, whereas the
            // redirect mask is reserved for one. That lets this connection listen beside a running
            // window manager.
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
            // Makes the server process the selection before the constructor returns. Otherwise a
            // request sent right afterwards over GTK's connection could overtake it and go
            // unheard.
            XSync(m_display, False);
        }
    }
    ~WindowManagerRequests()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    // Waits up to 5 s for a request `type` about `window` whose data
    // (l[0] .. l[4]) `match` takes.
    bool waitFor(::Window window, const char* type, const std::function<bool(const long*)>& match)
    {
        if (!m_display)
            return false;
        // Atoms belong to the server, not to a connection, so this number can be compared with the
        // one sent through GTK's connection.
        const Atom atom = XInternAtom(m_display, type, False);
        bool seen = false;
        pt::pumpTasksUntil(
            [&] {
                // XNextEvent blocks on an empty queue and would stall the GTK loop that has to
                // send the request, hence the check with XPending. Events that do not match are
                // thrown away, so requests must be awaited in the order in which they are sent.
                while (XPending(m_display)) {
                    XEvent e;
                    XNextEvent(m_display, &e);
                    // Once a match is found `seen` stays true, and `match` is not called for the
                    // rest of the queue, which is still drained.
                    seen = seen || (e.type == ClientMessage && e.xclient.window == window &&
                                    e.xclient.message_type == atom && match(e.xclient.data.l));
                }
                return seen;
            },
            std::chrono::seconds(5));
        return seen;
    }
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

private:
    Display* m_display;
};

using pt::stackingPlace;

} // namespace

// Window > Minimize and Zoom ask the window manager to iconify and to
// maximize the window whose bar was used; Bring All to Front raises it
// above the window that covered it.
TEST(MenuBar, WindowMenuActsOnItsWindow)
{
    REQUIRE_GTK();
    ui::ForgetMenuBarStructure();
    auto makeWindow = [](int x, int y) {
        GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(w), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
        gtk_window_move(GTK_WINDOW(w), x, y);
        gtk_window_set_default_size(GTK_WINDOW(w), 400, 200);
        return w;
    };
    auto fill = [](ui::Menu& bar) {
        bar.addMenu("&File")->addCommand("&New");
        bar.addMenu("&Help")->addCommand("&Manual");
    };
    // The second window covers the first but for its menu bar.
    GtkWidget* w1 = makeWindow(100, 100);
    ui::Menu bar1;
    fill(bar1);
    GtkWidget* native1 = ui::AttachMenuBar(bar1, w1);
    gtk_widget_show_all(w1);
    // The second window's position uses the height of this bar, which is known once the bar is
    // laid out. A bar 25 pixels high puts that window at y = 100 + 25 + 10 = 135 and leaves the
    // bar free for the pointer.
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return gtk_widget_get_mapped(native1); }, std::chrono::seconds(5)));
    GtkWidget* w2 = makeWindow(100, 100 + gtk_widget_get_allocated_height(native1) + 10);
    ui::Menu bar2;
    fill(bar2);
    ui::AttachMenuBar(bar2, w2);
    gtk_widget_show_all(w2);
    // A larger stacking place means nearer to the front. The second window must really be on top
    // first, or the raise checked below would prove nothing.
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return gtk_widget_get_mapped(w2) && stackingPlace(w2) > stackingPlace(w1); },
                              std::chrono::seconds(5)));
    pt::pump(std::chrono::milliseconds(200));

    EXPECT_TRUE(chooseFromBar(native1, "Window", "Bring All to Front"));
    EXPECT_TRUE(pt::pumpTasksUntil([&] { return stackingPlace(w1) > stackingPlace(w2); }, std::chrono::seconds(5)))
        << "the first window was raised";

    const ::Window xid1 = GDK_WINDOW_XID(gtk_widget_get_window(w1));
    // Created before Zoom is chosen, because it hears only what is sent after it has selected its
    // events.
    WindowManagerRequests requests;
    EXPECT_TRUE(chooseFromBar(native1, "Window", "Zoom"));
    const Atom vertical = requests.atom("_NET_WM_STATE_MAXIMIZED_VERT");
    // In a _NET_WM_STATE message l[0] is the action, 1 for adding, and l[1] and l[2] name up to
    // two states. Vertical and horizontal may come in either order, so both places are checked.
    EXPECT_TRUE(requests.waitFor(xid1, "_NET_WM_STATE", [&](const long* l) {
        return l[0] == 1 && (Atom(l[1]) == vertical || Atom(l[2]) == vertical);
    })) << "Zoom asks to maximize the window";
    // Minimize comes after Zoom, since an iconified window has no bar on the screen left to click.
    EXPECT_TRUE(chooseFromBar(native1, "Window", "Minimize"));
    EXPECT_TRUE(requests.waitFor(xid1, "WM_CHANGE_STATE", [](const long* l) { return l[0] == IconicState; }))
        << "Minimize asks to iconify the window";

    ui::ForgetMenuBarStructure();
    for (GtkWidget* w : {w1, w2})
        gtk_widget_destroy(w);
}

TEST(MenuBar, ChoiceTriggersAfterTheMenuClosed)
{
    REQUIRE_GTK();
    ui::ForgetMenuBarStructure();
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(w), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    ui::Menu bar;
    ui::Command* c = bar.addMenu("&File")->addCommand("&New");
    int triggered = 0;
    qv::scoped_connection conn = c->triggered.connect([&] { ++triggered; });
    GtkWidget* native = ui::AttachMenuBar(bar, w);
    // Index 1, because the product menu stands before File.
    GtkWidget* fileMenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(childrenOf(native)[1]));
    // Activation runs its handlers at once, yet the count must still be 0: the command is posted
    // as a task and runs in processTasks. A handler that triggered directly would fail the first
    // expectation.
    gtk_menu_item_activate(GTK_MENU_ITEM(childrenOf(fileMenu)[0]));
    EXPECT_EQ(triggered, 0) << "not from inside the menu's tracking";
    CoreApp::processTasks();
    EXPECT_EQ(triggered, 1);
    ui::ForgetMenuBarStructure();
    gtk_widget_destroy(w);
}

TEST(DockMenu, KeepsItsModelOnly)
{
    int fills = 0;
    Mac_SetDockMenu([&](ui::Menu& m) {
        ++fills;
        m.addCommand("New Window");
    });
    Mac_SetDockMenu([&](ui::Menu& m) {
        ++fills;
        m.addCommand("Second");
    });
    ASSERT_NE(GetDockMenu(), nullptr);
    EXPECT_EQ(fills, 2);
    // Both fill functions add to the same menu instead of the second replacing the first, so two
    // entries remain.
    EXPECT_EQ(GetDockMenu()->items().size(), 2u);
    EXPECT_EQ(GetDockMenu()->handle(), nullptr) << "nothing native";
}

TEST(SystemColors, OneRowPerColour)
{
    REQUIRE_GTK();
    const auto colours = SystemColorList();
    ASSERT_EQ(colours.size(), 31u + 12u);
    EXPECT_EQ(colours.front().first, "labelColor");
    EXPECT_EQ(colours.back().first, "accent");
    // Each colour has a row of 15 pixels: 43 rows and 10 pixels of margin give a height of 655.
    painttest::Canvas c(800, int(colours.size()) * 15 + 10);
    DrawSystemColors(c.painter(), {0, 0, 800, float(colours.size()) * 15 + 10});
    for (size_t i = 0; i < colours.size(); ++i) {
        // The sample is taken near the middle of the row: row 2 covers y 30 to 44 and is read at
        // 37. At alpha 26, one step in a premultiplied channel stands for about 255 / 26, or 10,
        // steps of the real colour, which the wider tolerance allows for.
        const int y = int(i) * 15 + 7;
        // Faint colours lose precision in premultiplied pixels.
        const int tolerance = colours[i].second.alpha() < 64 ? 12 : 3;
        EXPECT_TRUE(c.at(799, y).near(colours[i].second, tolerance))
            << colours[i].first << " " << c.at(799, y).dump() << " " << colours[i].second.dump();
        EXPECT_GT(c.inkIn(0, int(i) * 15, 40, 15), 0) << "the name at the left of " << colours[i].first;
    }
    testsupport::saveScreenshot(c.surface(), "system-colors");
}

// ---- exec ----------------------------------------------------------------

class MenuExec : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves out the test body, but TearDown still runs and finds `window` null.
        if (!ensureGtk())
            GTEST_SKIP() << "no X display";
        // A window under the pointer to give the pop-ups a place.
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_move(GTK_WINDOW(window), 100, 100);
        gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
        gtk_widget_show_all(window);
        pump();
        // The window spans 100 to 500 across and 100 to 400 down, so the pointer rests inside it.
        // The test that opens a menu at the pointer relies on exactly this position.
        xdotool({"mousemove", "300", "250"});
        pump();
    }
    void TearDown() override
    {
        if (window)
            gtk_widget_destroy(window);
        pump();
    }
    GtkWidget* window = nullptr;
};

TEST_F(MenuExec, ClickReturnsTheCommandWithoutTriggering)
{
    ui::Menu menu;
    menu.addCommand("First");
    menu.addCommand("Second");
    ui::Command* third = menu.addCommand("Third");
    int triggered = 0;
    qv::scoped_connection conn = third->triggered.connect([&] { ++triggered; });
    // Has to be queued before exec, which does not return until the menu closes.
    whenShown(menu, [&] {
        const GdkRectangle r = screenRect(childrenOf(ui::NativeMenuWidget(menu))[2]);
        xdotool({"mousemove", std::to_string(r.x + r.width / 2), std::to_string(r.y + r.height / 2)});
        // The click comes from the loop 100 ms after the move, so GTK can handle the motion and
        // select the item first.
        later(100, [] { xdotool({"click", "1"}); });
    });
    ui::Command* chosen = menu.exec(ui::Point{300, 250});
    EXPECT_EQ(chosen, third);
    // A trigger could also be waiting as a task, so the queue is run before the count is checked.
    CoreApp::processTasks();
    EXPECT_EQ(triggered, 0);
}

TEST_F(MenuExec, ExecCommandTriggersTheClickedEntryOnce)
{
    ui::Menu menu;
    ui::Command* first = menu.addCommand("First");
    ui::Command* second = menu.addCommand("Second");
    int firstRuns = 0, secondRuns = 0;
    qv::scoped_connection c1 = first->triggered.connect([&] { ++firstRuns; });
    qv::scoped_connection c2 = second->triggered.connect([&] { ++secondRuns; });
    whenShown(menu, [&] {
        const GdkRectangle r = screenRect(childrenOf(ui::NativeMenuWidget(menu))[1]);
        xdotool({"mousemove", std::to_string(r.x + r.width / 2), std::to_string(r.y + r.height / 2)});
        later(100, [] { xdotool({"click", "1"}); });
    });
    menu.execCommand(ui::Point{300, 250});
    // The count is 1 before any task is processed, so the command ran inside execCommand. The
    // second check, after tasks and events, catches a repeat from the queue.
    EXPECT_EQ(secondRuns, 1);
    CoreApp::processTasks();
    pump();
    EXPECT_EQ(secondRuns, 1);
    EXPECT_EQ(firstRuns, 0);
}

TEST_F(MenuExec, EscapeReturnsNull)
{
    ui::Menu menu;
    menu.addCommand("Only");
    whenShown(menu, pressEscape);
    EXPECT_EQ(menu.exec(ui::Point{300, 250}), nullptr);
}

TEST_F(MenuExec, CheckedItemOpensUnderThePointer)
{
    ui::Menu menu;
    menu.addCommand("One");
    menu.addCommand("Two");
    ui::Command* third = menu.addCommand("Three");
    third->setCheckable(true);
    third->setChecked(true);
    menu.addCommand("Four");
    menu.addSeparator();
    menu.addCommand("&Save As...", "Shift+S");
    menu.addMenu("&Recent")->addCommand("a.X7U");
    // Filled while the menu is open, as the item has no place on the screen once it closes, and
    // compared after exec returns.
    GdkRectangle r{};
    whenShown(menu, [&] {
        r = screenRect(childrenOf(ui::NativeMenuWidget(menu))[2]);
        GdkWindow* top = gtk_widget_get_window(gtk_widget_get_toplevel(ui::NativeMenuWidget(menu)));
        GdkPixbuf* shot = top ? gdk_pixbuf_get_from_window(top, 0, 0, gdk_window_get_width(top),
                                                           gdk_window_get_height(top))
                              : nullptr;
        testsupport::saveScreenshot(shot, "menu-popup");
        if (shot)
            g_object_unref(shot);
        pressEscape();
    });
    menu.exec(); // at the pointer
    // The checked third item must lie under the pointer at (300, 250). An item 25 pixels high
    // starting at y = 240 covers 240 to 264 and would pass; one starting at 251 would not.
    EXPECT_GE(300, r.x);
    EXPECT_LT(300, r.x + r.width);
    EXPECT_GE(250, r.y) << "item at " << r.y << " height " << r.height;
    EXPECT_LT(250, r.y + r.height);
}

TEST_F(MenuExec, WorkerTaskWaitsForTheMenuToClose)
{
    // The shell's own task drain runs (every 16 ms) while the menu tracks.
    Application app;
    ui::Menu menu;
    menu.addCommand("Only");
    std::atomic<bool> ran{false};
    // Starts as true, and the depth as 0, so that the test fails if the callback never gets to
    // record them.
    bool ranDuringExec = true;
    int depthDuringExec = 0;
    whenShown(menu, [&] {
        // The task is posted from another thread, and the join makes sure it is queued before the
        // waiting time starts.
        std::thread([&] { CoreApp::post([&] { ran = true; }); }).join();
        // 200 ms cover about twelve drains at 16 ms each, so a task that was not held back would
        // have run by then.
        later(200, [&] {
            ranDuringExec = ran;
            depthDuringExec = NativeModal::depth();
            pressEscape();
        });
    });
    menu.exec(ui::Point{300, 250});
    EXPECT_FALSE(ranDuringExec);
    EXPECT_EQ(depthDuringExec, 1);
    EXPECT_EQ(NativeModal::depth(), 0);
    EXPECT_TRUE(pt::pumpUntil([&] { return ran.load(); }, std::chrono::seconds(1))) << "runs once exec returned";
}

// A widget that records leaving.
struct LeaveRecorder : ui::Widget
{
    using ui::Widget::Widget;
    int leaves = 0;
    void onMouseLeave() override { ++leaves; }
};

struct CountingMenu : ui::Menu
{
    int populated = 0;
    void populate() override
    {
        ++populated;
        ui::Menu::populate();
    }
};

TEST_F(MenuExec, ReleasesTheActiveWindowsMouseAndRepopulatesItsBar)
{
    Application app;
    pt::RecordingWindow win;
    win.setWindowRect({120, 120, 300, 200});
    win.showWindow(true);
    gtk_window_present(GtkWindowOf(win.windowId()));
    // exec releases the mouse of the window the application considers active, so without this wait
    // there might be nothing to release.
    ASSERT_TRUE(pt::pumpUntil([&] { return app.activeWindow() == &win; }, std::chrono::seconds(2)))
        << "no window became active";
    LeaveRecorder hover(win);
    // Hover and drag point to the same widget, which must nevertheless be told just once that the
    // mouse left.
    win.setHoverWidget(&hover);
    win.setDragWidget(&hover);
    CountingMenu bar;
    bar.addMenu("&File")->addCommand("&New");
    ASSERT_NE(ui::AttachMenuBar(bar, GTK_WIDGET(GtkWindowOf(win.windowId()))), nullptr);
    // Attaching the bar may populate it as well, so the count is taken afterwards and compared by
    // difference.
    const int populatedBefore = bar.populated;

    ui::Menu menu;
    menu.addCommand("Only");
    // -1 tells a callback that never ran from a widget that was never left.
    int leavesWhileOpen = -1;
    bool releasedWhileOpen = false;
    whenShown(menu, [&] {
        leavesWhileOpen = hover.leaves;
        releasedWhileOpen = !win.hoverWidget() && !win.dragWidget();
        pressEscape();
    });
    menu.exec(ui::Point{300, 250});
    EXPECT_EQ(leavesWhileOpen, 1) << "the hover widget is left before the menu opens";
    EXPECT_TRUE(releasedWhileOpen);
    EXPECT_EQ(bar.populated, populatedBefore + 1) << "the active window's bar is populated again";
}

// The application's About box.
struct AboutApplication : Application
{
    int abouts = 0;
    void about() override { ++abouts; }
};

TEST(MenuBar, ProductMenuReachesAboutAndQuitOfTheShell)
{
    ASSERT_TRUE(ensureGtk());
    ui::ForgetMenuBarStructure();
    AboutApplication app;
    pt::RecordingWindow mainWindow;
    mainWindow.showWindow(true);
    ui::Menu bar;
    bar.addMenu("&File")->addCommand("&New");
    GtkWidget* native = ui::AttachMenuBar(bar, GTK_WIDGET(GtkWindowOf(mainWindow.windowId())));
    ASSERT_NE(native, nullptr);
    GtkWidget* product = gtk_menu_item_get_submenu(GTK_MENU_ITEM(childrenOf(native)[0]));
    const std::vector<GtkWidget*> items = childrenOf(product);
    // About, a separator and Quit: this is why Quit is item 2 below.
    ASSERT_EQ(items.size(), 3u);
    gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
    CoreApp::processTasks();
    EXPECT_EQ(app.abouts, 1);
    EXPECT_EQ(mainWindow.closeRequests, 0);
    gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
    CoreApp::processTasks();
    // Quit does not end the process itself. It sends a close request to the main window, which
    // About before it must not have done.
    EXPECT_EQ(mainWindow.closeRequests, 1) << "Quit asks the main windows to close";
    EXPECT_TRUE(mainWindow.isDismissed());
    ui::ForgetMenuBarStructure();
}

TEST_F(MenuExec, CustomItemsAlignTheirSuffixes)
{
    ui::Menu menu;
    const char* suffixes[] = {"12 KB", "1.2 MB", "3 B"};
    const char* titles[] = {"alpha.X7U", "a much longer file name.X7L", "b.X8A"};
    for (int i = 0; i < 3; ++i)
        menu.addCommand(titles[i])->setSuffix(suffixes[i]);
    ui::Command* colour = menu.addCommand("Red");
    colour->setColorFunction([](std::string_view) { return rgb(255, 0, 0); });

    const ui::MenuItemMetrics& m = ui::GetMenuItemMetrics();
    int width1 = 0, width2 = 0;
    for (int i = 0; i < 3; ++i) {
        // Text widths are rounded up to whole pixels. The widest title and the widest suffix count
        // for the whole menu, even when they come from different entries, which gives the items
        // one width.
        width1 = std::max(width1, int(std::ceil(GetTextWidthF(1, m.font, titles[i]))));
        width2 = std::max(width2, int(std::ceil(GetTextWidthF(1, m.font, suffixes[i]))));
    }
    // The colour item needs its title plus one item height for the swatch, and competes with the
    // file names for the first column.
    width1 = std::max(width1, int(std::ceil(GetTextWidthF(1, m.font, "Red"))) + m.height);
    // With a title column of 180 and a suffix column of 45 the items are 180 + 28 + 45 + 24 = 277
    // pixels wide.
    const int expected = width1 + 28 + width2 + 24;

    // Shared by the lambdas and the checks after exec: each poll replaces the picture, and the
    // last one is examined and then released at the end.
    GdkPixbuf* shot = nullptr;
    std::vector<GdkRectangle> areas;
    GdkRectangle menuRect{};
    auto red = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(shot) || y >= gdk_pixbuf_get_height(shot))
            return false;
        // Rows may be padded, so a pixel is addressed through the row stride and not through width
        // times channels.
        const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot)
                          + x * gdk_pixbuf_get_n_channels(shot);
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    };
    // The pop-up's pixels, once drawn: its colour item shows red.
    auto drawn = [&] {
        if (shot)
            g_object_unref(shot);
        GdkWindow* top = gtk_widget_get_window(gtk_widget_get_toplevel(ui::NativeMenuWidget(menu)));
        shot = top ? gdk_pixbuf_get_from_window(top, 0, 0, gdk_window_get_width(top), gdk_window_get_height(top))
                   : nullptr;
        for (int y = 0; shot && y < gdk_pixbuf_get_height(shot); ++y)
            for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x)
                if (red(x, y))
                    return true;
        return false;
    };
    // A mapped pop-up may still be blank. Passing `drawn` holds the callback back until the red
    // swatch is visible, so the picture then kept shows the finished items.
    whenShown(
        menu,
        [&] {
            GtkWidget* native = ui::NativeMenuWidget(menu);
            GdkWindow* top = gtk_widget_get_window(gtk_widget_get_toplevel(native));
            // The item rectangles are in screen coordinates and the picture starts at the pop-up's
            // corner. With the origin at (150, 120), an item at (151, 130) is found at (1, 10) in
            // the picture.
            gdk_window_get_origin(top, &menuRect.x, &menuRect.y);
            menuRect.width = gdk_window_get_width(top);
            menuRect.height = gdk_window_get_height(top);
            // Measures the drawn child inside each item, not the item with its padding. It must
            // happen before Escape takes the pop-up away.
            for (GtkWidget* item : childrenOf(native))
                areas.push_back(screenRect(gtk_bin_get_child(GTK_BIN(item))));
            pressEscape();
        },
        drawn);
    menu.exec(ui::Point{150, 120});
    ASSERT_NE(shot, nullptr);
    testsupport::saveScreenshot(shot, "menu-custom-items");
    ASSERT_EQ(areas.size(), 4u);

    const int channels = gdk_pixbuf_get_n_channels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    const int shotW = gdk_pixbuf_get_width(shot), shotH = gdk_pixbuf_get_height(shot);
    auto dark = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= shotW || y >= shotH)
            return false;
        const guchar* p = px + y * stride + x * channels;
        return p[0] < 128 && p[1] < 128 && p[2] < 128;
    };
    for (int i = 0; i < 3; ++i) {
        const GdkRectangle& a = areas[size_t(i)];
        EXPECT_EQ(a.width, expected) << "item " << i;
        EXPECT_EQ(a.height, m.height);
        // The rightmost ink of the suffix ends 12 px before the item's edge.
        int right = -1;
        for (int x = a.x - menuRect.x; x < a.x - menuRect.x + a.width; ++x)
            for (int y = a.y - menuRect.y; y < a.y - menuRect.y + a.height; ++y)
                if (dark(x, y))
                    right = std::max(right, x);
        // For an area at x = 1 that is 277 wide the edge is 266, and the last dark column must lie
        // between 263 and 266. If no dark pixel is found `right` stays -1 and the lower bound
        // fails.
        const int edge = a.x - menuRect.x + a.width - 12;
        EXPECT_LE(right, edge) << "item " << i;
        EXPECT_GE(right, edge - 3) << "item " << i;
    }
    int swatch = 0;
    const GdkRectangle& s = areas[3];
    // Counts red pixels in the first 40 columns of the colour item. More than 20 are required, so
    // a stray coloured pixel is not taken for a swatch.
    for (int x = s.x - menuRect.x; x < s.x - menuRect.x + 40; ++x)
        for (int y = s.y - menuRect.y; y < s.y - menuRect.y + s.height; ++y)
            swatch += red(x, y) ? 1 : 0;
    EXPECT_GT(swatch, 20) << "the colour item shows its swatch";
    g_object_unref(shot);
}

// Each opening hides the separators that would lead, trail or follow
// another separator or hidden entries, and shows them again once they stand
// between entries.
TEST_F(MenuExec, SeparatorsCollapseEachTimeTheMenuOpens)
{
    ui::Menu menu;
    menu.addSeparator();
    ui::Command* a = menu.addCommand("A");
    menu.addSeparator();
    menu.addSeparator();
    ui::Command* h = menu.addCommand("H");
    h->setVisible(false);
    menu.addSeparator();
    menu.addCommand("B");
    menu.addSeparator();
    ui::Menu* sub = menu.addMenu("Sub");
    sub->addSeparator();
    sub->addCommand("Inner");
    sub->addSeparator();
    std::vector<std::string> shown;
    auto openAndRead = [&] {
        // Without this, the result of the previous opening could pass for the new one if the
        // callback did not run.
        shown.clear();
        // The previous pop-up lets its grab go first.
        pt::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        whenShown(menu, [&] {
            shown = shownItems(ui::NativeMenuWidget(menu));
            pressEscape();
        });
        menu.exec(ui::Point{300, 250});
    };
    openAndRead();
    // The leading separator goes, the three around the hidden H collapse into one, and the one
    // between B and Sub stays.
    EXPECT_EQ(shown, (std::vector<std::string>{"A", "-", "B", "-", "Sub"}));
    h->setVisible(true);
    openAndRead();
    // With H shown, the pair before it collapses into one and the separator after it stands
    // between entries again, so visibility has to be worked out afresh and not just taken away.
    EXPECT_EQ(shown, (std::vector<std::string>{"A", "-", "H", "-", "B", "-", "Sub"}));
    // With A, H and Sub hidden, B is the sole entry left, so each of the five separators would
    // lead or trail.
    a->setVisible(false);
    h->setVisible(false);
    sub->command()->setVisible(false);
    openAndRead();
    EXPECT_EQ(shown, (std::vector<std::string>{"B"}));

    // A submenu is tidied when it opens as well (here as the test rule).
    const auto entries = ui::NativeMenuEntries(menu, true);
    std::vector<std::string> inner;
    // Depth 1 holds the entries of Sub. They are listed although Sub's own entry is hidden, since
    // `visible` speaks for the entry itself and not for its parents.
    for (const auto& e : entries)
        if (e.depth == 1 && e.visible)
            inner.push_back(e.separator ? "-" : e.label);
    EXPECT_EQ(inner, (std::vector<std::string>{"Inner"}));
}

namespace {

struct CommandWindow : pt::RecordingWindow
{
    std::vector<int> commands;
    void onCommand(int id) override { commands.push_back(id); }
};

// Delivers a key press to the window as the X server would: the toplevel
// sees it first.
void pressKey(GtkWindow* window, guint keyval, guint state)
{
    // The event is a local struct with a borrowed window, which is enough because gtk_widget_event
    // delivers it before returning. The release that follows keeps the press from standing alone.
    GdkEventKey e = pt::keyEvent(GDK_KEY_PRESS, keyval, state);
    e.window = gtk_widget_get_window(GTK_WIDGET(window));
    gtk_widget_event(GTK_WIDGET(window), reinterpret_cast<GdkEvent*>(&e));
    GdkEventKey up = e;
    up.type = GDK_KEY_RELEASE;
    gtk_widget_event(GTK_WIDGET(window), reinterpret_cast<GdkEvent*>(&up));
}

} // namespace

TEST(MenuBar, WindowAcceleratorsOnePerCommand)
{
    ASSERT_TRUE(ensureGtk());
    ui::ForgetMenuBarStructure();
    Application app;
    CommandWindow win;
    // Command 6 is registered with the window but put in no menu, and 7 goes into two. An
    // accelerator must exist once per command in both cases, neither missing nor doubled.
    win.addCommand(6, "&New...", "Ctrl+N");
    win.addCommand(7, "&Open...", "Ctrl+O");
    win.addCommand(91, "Play", "Space");
    win.addCommand(184, "&Manual", "F1");
    ui::Menu* file = win.addMenu("&File");
    file->addCommand(win, 7);
    ui::Menu* edit = win.addMenu("&Edit");
    edit->addCommand(win, 7); // one command in two menus
    edit->addCommand(win, 91);
    win.addMenu("&Help")->addCommand(win, 184);
    win.setWindowRect({140, 140, 320, 200});
    win.showWindow(true);
    win.populateMenu();
    ASSERT_NE(ui::NativeMenuWidget(*win.menu()), nullptr);
    GtkWindow* native = GtkWindowOf(win.windowId());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(pt::pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(native)); }, std::chrono::seconds(3)));
    EXPECT_EQ(ui::WindowAcceleratorCommand(*win.menu(), "Ctrl+N"), win.command(6)) << "in no menu, still a key";
    EXPECT_EQ(ui::WindowAcceleratorCommand(*win.menu(), "Ctrl+S"), nullptr);

    // Both menus have to display Ctrl+O beside the entry, even though the key itself may trigger
    // the command just once.
    int labelled = 0;
    for (const auto& e : ui::NativeMenuEntries(*win.menu(), false))
        if (e.label == "_Open...") {
            ++labelled;
            EXPECT_EQ(e.shortcut, "Ctrl+O");
        }
    EXPECT_EQ(labelled, 2);

    // Runs the posted commands first, then compares the exact list, so a repeated or additional id
    // fails as well. Clearing it lets the next key start from nothing.
    auto ran = [&](std::vector<int> expected) {
        CoreApp::processTasks();
        const bool same = win.commands == expected;
        win.commands.clear();
        return same;
    };
    // Focus goes to the content view, so a plain key such as Space is not taken by a text field
    // before the accelerators see it.
    gtk_widget_grab_focus(ContentViewOf(win));
    pressKey(native, GDK_KEY_o, GDK_CONTROL_MASK);
    EXPECT_TRUE(ran({7})) << "once, although two menus show it";
    pressKey(native, GDK_KEY_n, GDK_CONTROL_MASK);
    EXPECT_TRUE(ran({6}));
    pressKey(native, GDK_KEY_F1, 0);
    EXPECT_TRUE(ran({184}));
    pressKey(native, GDK_KEY_space, 0);
    EXPECT_TRUE(ran({91}));
    win.enableCommand(7, false);
    pressKey(native, GDK_KEY_o, GDK_CONTROL_MASK);
    EXPECT_TRUE(ran({})) << "a disabled command takes no key";

    // A text field with the focus keeps plain keys; Ctrl keys still reach
    // the window.
    GtkWidget* entry = gtk_entry_new();
    // The field has to sit inside this same window, as focus is kept per toplevel and pressKey
    // hands its events to the toplevel.
    gtk_fixed_put(GTK_FIXED(NativeControlsOf(win)), entry, 10, 10);
    gtk_widget_show(entry);
    gtk_widget_grab_focus(entry);
    pressKey(native, GDK_KEY_space, 0);
    EXPECT_TRUE(ran({}));
    // The space must arrive as text: an empty command list alone would also fit a key that was
    // simply lost.
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), " ");
    pressKey(native, GDK_KEY_n, GDK_CONTROL_MASK);
    EXPECT_TRUE(ran({6}));
    gtk_widget_destroy(entry);
    win.closeWindow();
    pump();
    ui::ForgetMenuBarStructure();
}
