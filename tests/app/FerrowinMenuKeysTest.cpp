// The main window's menus and keys in real windows under Xvfb, with no
// window manager: the menus of a window beside a focused one, the Window
// menu's target, every shortcut of the command table from every focus, the
// menu mnemonics beside the page keys, the keys a context menu shows, and
// the Paste commands of every window following the shared clipboards.
#include "app/CommandIds.h"
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/PatchListView.h"
#include "app/WaveEditor.h"
#include "app/WaveListView.h"
#include "platform/NListViewGtk.h"
#include "platform/NativeMenu.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/support/EventLimit.h"
#include "ui/Command.h"
#include "ui/Menu.h"
#include "ui/NComposite.h"
#include "ui/TabCtrl.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;
using ferrotest::RecordingFerrowin;
using ferrotest::xdotool;

namespace {

GtkWidget* barOf(const ui::Window& w) { return ui::NativeMenuWidget(*w.menu()); }

// The command that proves the keys before it have all been handled (Ctrl+F).
constexpr int kSentinel = Cmd::Search;

// The commands the window receives for the key (typed with xdotool, the
// sentinel after it); -1 at the end when the sentinel never came.
std::vector<int> commandsOfKey(RecordingFerrowin& w, const std::string& key)
{
    w.commands.clear();
    xdotool({"key", key, "ctrl+f"});
    pumpUntil([&] { return !w.commands.empty() && w.commands.back() == kSentinel; }, 5s);
    std::vector<int> got = w.commands;
    if (!got.empty() && got.back() == kSentinel)
        got.pop_back();
    else
        got.push_back(-1);
    return got;
}

// Counts GTK's critical warnings while it lives.
class GtkCriticals
{
public:
    GtkCriticals()
    {
        m_id = g_log_set_handler("Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), onLog, this);
    }
    ~GtkCriticals() { g_log_remove_handler("Gtk", m_id); }
    int count = 0;
    std::string first;

private:
    static void onLog(const gchar*, GLogLevelFlags level, const gchar* message, gpointer data)
    {
        auto* self = static_cast<GtkCriticals*>(data);
        if (!(level & G_LOG_LEVEL_CRITICAL))
            return;
        if (self->count++ == 0)
            self->first = message ? message : "";
    }
    guint m_id = 0;
};

// Two shown main windows side by side and overlapping; the second one has
// the keyboard focus.
template <class W>
std::pair<std::unique_ptr<W>, std::unique_ptr<W>> twoWindows()
{
    auto back = ferrotest::shownWindow<W>();
    back->setWindowRect({0, 0, 760, 560});
    auto front = ferrotest::shownWindow<W>();
    front->setWindowRect({420, 300, 760, 560});
    xdotool({"windowfocus", "--sync", ferrotest::xidOf(*front)});
    pumpUntil([&] { return front->isWindowActivated() && !back->isWindowActivated(); }, 3s);
    return {std::move(back), std::move(front)};
}

// The key names xdotool takes for a shortcut text ("Ctrl+O" gives "ctrl+o").
std::string xdotoolKey(const std::string& shortcut)
{
    std::string modifier, name = shortcut;
    if (const size_t plus = shortcut.find('+'); plus != std::string::npos) {
        modifier = shortcut.substr(0, plus);
        name = shortcut.substr(plus + 1);
    }
    static const std::map<std::string, std::string> names{
        {"Space", "space"}, {"Del", "Delete"}, {"Delete", "Delete"}, {"Ins", "Insert"}, {"Insert", "Insert"},
        {"Enter", "Return"}, {"Return", "Return"}, {"Up", "Up"}, {"Down", "Down"}, {"Left", "Left"},
        {"Right", "Right"}};
    if (const auto it = names.find(name); it != names.end())
        name = it->second;
    else if (name.size() == 1)
        name = std::string(1, char(std::tolower(static_cast<unsigned char>(name[0]))));
    const std::string prefix = modifier == "Ctrl" ? "ctrl+" : modifier == "Shift" ? "shift+" : modifier == "Alt" ? "alt+" : "";
    return prefix + name;
}

} // namespace

TEST_F(FerrowinFixture, BackWindowMenusWorkBesideAFocusedWindow)
{
    GtkCriticals criticals;
    auto windows = twoWindows<RecordingFerrowin>();
    auto& back = windows.first;
    auto& front = windows.second;
    ASSERT_TRUE(front->isWindowActivated());
    struct Choice
    {
        const char* title;
        const char* entry;
        int id;
    };
    // The window without the keyboard focus, menu after menu: the click on
    // its bar makes it the active window, and the other one takes the focus
    // back before the next choice.
    for (const Choice& c : {Choice{"_File", "_Open...", Cmd::Open}, Choice{"_Edit", "_Search...", Cmd::Search},
                            Choice{"_Setup", "_Preferences...", Cmd::Preferences},
                            Choice{"_File", "_Open...", Cmd::Open}}) {
        xdotool({"windowfocus", "--sync", ferrotest::xidOf(*front)});
        ASSERT_TRUE(pumpUntil([&] { return front->isWindowActivated() && !back->isWindowActivated(); }, 5s));
        back->commands.clear();
        front->commands.clear();
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(barOf(*back), c.title, c.entry, false)) << c.entry;
        EXPECT_TRUE(pumpUntil([&] { return back->commands == std::vector<int>{c.id}; }, 5s)) << c.entry;
        EXPECT_TRUE(front->commands.empty()) << c.entry;
        EXPECT_TRUE(back->isWindowActivated()) << c.entry;
    }
    // Both windows still answer afterwards, each brought up where its bar
    // lies under the other.
    for (RecordingFerrowin* w : {front.get(), back.get()}) {
        xdotool({"windowraise", ferrotest::xidOf(*w)});
        w->commands.clear();
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(barOf(*w), "_Edit", "_Search...", false));
        EXPECT_TRUE(pumpUntil([&] { return w->commands == std::vector<int>{Cmd::Search}; }, 5s));
    }
    EXPECT_EQ(criticals.count, 0) << criticals.first;
    ferrotest::closeWindow(front);
    ferrotest::closeWindow(back);
}

TEST_F(FerrowinFixture, WindowMenuActsOnItsDocumentWindow)
{
    auto [back, front] = twoWindows<RecordingFerrowin>();
    ferrotest::RootEvents root;
    ASSERT_TRUE(root.ok());
    GtkWidget* bar = barOf(*back);
    const unsigned long backId = ferrotest::xidNumberOf(bar);
    const unsigned long frontId = ferrotest::xidNumberOf(barOf(*front));
    // Minimize and Zoom are requests to the window manager (none runs here)
    // about the window of the menu bar.
    for (const auto& entryRequest : {std::pair<std::string, std::string>{"Minimize", "WM_CHANGE_STATE"},
                                     std::pair<std::string, std::string>{"Zoom", "_NET_WM_STATE"}}) {
        const std::string& entry = entryRequest.first;
        const std::string& request = entryRequest.second;
        root.take();
        ASSERT_TRUE(ferrotest::chooseFromMenuBar(bar, "Window", entry, false)) << entry;
        unsigned long target = 0;
        EXPECT_TRUE(pumpUntil(
            [&] {
                for (const auto& e : root.take())
                    if (e.kind == ferrotest::RootEvents::Event::Message && e.message == request)
                        target = e.window;
                return target != 0;
            },
            5s))
            << entry;
        EXPECT_EQ(target, backId) << entry;
    }
    // Bring All to Front leaves the menu's window on top of the other. The
    // click on its bar raised it already: the other one comes up over it
    // (beside the menu) while the menu is open.
    auto above = [&] {
        const auto order = root.stacking();
        const auto b = std::find(order.begin(), order.end(), backId);
        const auto f = std::find(order.begin(), order.end(), frontId);
        return b != order.end() && f != order.end() && b > f;
    };
    GtkWidget* windowMenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(ferrotest::menuItemLabeled(bar, "Window")));
    ASSERT_TRUE(ferrotest::chooseFromMenuBar(bar, std::vector<std::string>{"Window"}, false));
    xdotool({"windowraise", ferrotest::xidOf(*front)});
    ASSERT_TRUE(pumpUntil([&] { return !above(); }, 5s));
    ASSERT_TRUE(ferrotest::chooseFromOpenMenu(windowMenu, {"Bring All to Front"}));
    EXPECT_TRUE(pumpUntil(above, 5s));
    ferrotest::closeWindow(front);
    ferrotest::closeWindow(back);
}

namespace {

// A menu item's label as shown and its mnemonic key in lower case
// (GDK_KEY_VoidSymbol for none).
std::pair<std::string, guint> labelAndMnemonic(GtkWidget* item)
{
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (!GTK_IS_LABEL(child))
        return {"", GDK_KEY_VoidSymbol};
    return {gtk_label_get_text(GTK_LABEL(child)), gdk_keyval_to_lower(gtk_label_get_mnemonic_keyval(GTK_LABEL(child)))};
}

// Every title of a submenu under the shell (the bar's titles first) that
// has no mnemonic, or shares it with another entry beside it; entries of
// commands may share a letter among themselves (a second press moves on).
void titleFaults(GtkWidget* shell, const std::string& path, std::vector<std::string>& faults, int& titles)
{
    std::vector<std::tuple<std::string, guint, GtkWidget*>> entries;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = children; l; l = l->next)
        if (GTK_IS_MENU_ITEM(l->data) && !GTK_IS_SEPARATOR_MENU_ITEM(l->data)) {
            const auto [label, key] = labelAndMnemonic(GTK_WIDGET(l->data));
            entries.emplace_back(label, key, gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data)));
        }
    g_list_free(children);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& [label, key, submenu] = entries[i];
        if (!submenu)
            continue;
        ++titles;
        const std::string where = path + "\"" + label + "\"";
        if (key == GDK_KEY_VoidSymbol)
            faults.push_back(where + " has no Alt letter");
        for (size_t j = 0; j < entries.size(); ++j)
            if (j != i && key != GDK_KEY_VoidSymbol && std::get<1>(entries[j]) == key)
                faults.push_back(where + " shares its letter with \"" + std::get<0>(entries[j]) + "\"");
        titleFaults(submenu, where + " > ", faults, titles);
    }
}

} // namespace

// Every menu of the bar and every submenu has an Alt letter that no entry
// beside it takes, and Alt with the letter of each menu of the bar, the
// program's own menu and the Window menu included, opens that menu.
TEST_F(FerrowinFixture, EveryMenuTitleHasAnAltLetterOfItsOwn)
{
    auto w = ferrotest::shownWindow<RecordingFerrowin>();
    GtkWidget* bar = barOf(*w);
    ASSERT_TRUE(bar);
    std::vector<std::string> faults;
    int titles = 0;
    titleFaults(bar, "", faults, titles);
    EXPECT_GE(titles, 6 + 17) << "the bar's six menus and the submenus of File and Edit";
    for (const std::string& f : faults)
        ADD_FAILURE() << f;

    std::vector<std::pair<std::string, GtkWidget*>> menus;
    GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
    for (GList* l = children; l; l = l->next) {
        const auto [label, key] = labelAndMnemonic(GTK_WIDGET(l->data));
        if (key != GDK_KEY_VoidSymbol)
            menus.emplace_back(std::string("alt+") + gdk_keyval_name(key),
                               gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data)));
    }
    g_list_free(children);
    EXPECT_TRUE(std::any_of(menus.begin(), menus.end(), [](const auto& m) { return m.first == "alt+w"; }))
        << "the Window menu";
    for (const auto& entry : menus) {
        const std::string& key = entry.first;
        GtkWidget* menu = entry.second;
        xdotool({"key", key});
        EXPECT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(menu); }, testsupport::kEventLimit)) << key;
        xdotool({"key", "Escape", "Escape"});
        EXPECT_TRUE(pumpUntil([&] { return !gtk_widget_get_mapped(menu); }, testsupport::kEventLimit)) << key;
        gtk_widget_grab_focus(ContentViewOf(*w));
    }
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinFixture, EveryShortcutWorksFromEveryFocusAndHiddenCommandsKeepTheirKeys)
{
    int quits = 0;
    const ui::MenuServices saved = ui::SetMenuServices({{}, [&] { ++quits; }});
    auto w = ferrotest::shownWindow<RecordingFerrowin>();
    ASSERT_TRUE(w->waveList && w->keybankList);
    // A user file hides Rename (Cmd::RenameLibrary, Ctrl+R); enabled, its key must still do nothing.
    ASSERT_FALSE(w->command(Cmd::RenameLibrary)->isVisible());
    w->enableCommand(33, true);

    ASSERT_EQ(w->command(kSentinel)->shortcut(), "Ctrl+F");
    auto press = [&](const std::string& key) { return commandsOfKey(*w, key); };
    auto clickInto = [](NListView& list) {
        const auto [x, y] = ferrotest::screenCentreOf(reinterpret_cast<GtkWidget*>(list.nativeView()));
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    };
    const std::pair<const char*, std::function<void()>> places[] = {
        {"window", [&] { gtk_widget_grab_focus(ContentViewOf(*w)); }},
        {"waveform list", [&] { clickInto(*w->waveList->native()); }},
        {"keybank list", [&] { clickInto(*w->keybankList->native()); }},
    };
    int walked = 0;
    for (const auto& [place, focus] : places) {
        focus();
        const bool inList = std::string(place) != "window";
        EXPECT_TRUE(pumpUntil(
            [&] {
                const bool listFocused = w->waveList->native()->isFocused() || w->keybankList->native()->isFocused();
                return listFocused == inList;
            },
            3s))
            << place;
        for (int id = 1; id < 256; ++id) {
            ui::Command* c = w->command(id);
            if (!c || c->shortcut().empty() || id == kSentinel)
                continue;
            ++walked;
            const bool works = c->isVisible() && c->isEnabled();
            const std::vector<int> got = press(xdotoolKey(c->shortcut()));
            EXPECT_EQ(got, works ? std::vector<int>{id} : std::vector<int>{})
                << place << ": " << c->shortcut() << " of " << id;
        }
        // Quit's key, shown in the product menu.
        quits = 0;
        press("ctrl+q");
        EXPECT_TRUE(pumpUntil([&] { return quits == 1; }, 3s)) << place << ": Ctrl+Q";
        // The menus' mnemonics open their menus; the page keys choose pages.
        for (const auto& [key, title] : {std::pair<std::string, std::string>{"alt+f", "_File"}, {"alt+e", "_Edit"},
                                         {"alt+s", "_Setup"}, {"alt+h", "_Help"}}) {
            GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(ferrotest::menuItemLabeled(barOf(*w), title)));
            xdotool({"key", key});
            EXPECT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(menu); }, testsupport::kEventLimit))
                << place << ": " << key;
            xdotool({"key", "Escape", "Escape"});
            EXPECT_TRUE(pumpUntil([&] { return !gtk_widget_get_mapped(menu); }, testsupport::kEventLimit))
                << place << ": " << key;
            focus();
        }
        for (int page : {2, 1}) {
            xdotool({"key", "alt+" + std::to_string(page)});
            EXPECT_TRUE(pumpUntil([&] { return w->pageTabs->selectedTab() == page - 1; }, 3s)) << place << page;
        }
    }
    EXPECT_GE(walked, 3 * 6) << "the walk met the table's shortcuts";
    ui::SetMenuServices(saved);
    ferrotest::closeWindow(w);
}

namespace {

// The shortcut shown beside each entry of a menu, by label.
std::map<std::string, std::string> shownShortcuts(const ui::Menu& menu)
{
    std::map<std::string, std::string> out;
    for (const ui::NativeMenuEntry& e : ui::NativeMenuEntries(menu, false))
        if (e.depth == 0 && !e.separator)
            out[e.label] = e.shortcut;
    return out;
}

void clickAt(std::pair<int, int> p, const char* button)
{
    xdotool({"mousemove", std::to_string(p.first), std::to_string(p.second), "click", button});
}

std::pair<int, int> centreOf(const ui::Widget& widget)
{
    const ui::Rect r = widget.toScreen(ui::Rect{0, 0, widget.rect().width, widget.rect().height});
    return {int(r.x + r.width / 2), int(r.y + r.height / 2)};
}

std::pair<int, int> centreOf(NListView& list)
{
    return ferrotest::screenCentreOf(reinterpret_cast<GtkWidget*>(list.nativeView()));
}

} // namespace

TEST_F(FerrowinFixture, KeybankMenuShowsTheListKeysOnlyWhereTheyWork)
{
    auto w = ferrotest::shownWindow<Ferrowin>();
    ASSERT_TRUE(w->waveEditor && w->keybankList && w->m_keybank_menu);
    GtkWidget* menu = ui::NativeMenuWidget(*w->m_keybank_menu);
    // Right-clicks at the point; the menu's entries as it shows them open.
    auto openedMenu = [&](std::pair<int, int> at) {
        std::map<std::string, std::string> shown;
        const auto opened = apptest::whenMenuShows(menu, [&] {
            shown = shownShortcuts(*w->m_keybank_menu);
            gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
        });
        clickAt(at, "3");
        EXPECT_TRUE(pumpUntil([&] { return *opened && !gtk_widget_get_mapped(menu); }, testsupport::kEventLimit));
        return shown;
    };
    // Over the waveform display, the focus in the waveform list: the keybank
    // list's keys would not reach it.
    clickAt(centreOf(*w->waveList->native()), "1");
    ASSERT_TRUE(pumpUntil([&] { return w->waveList->native()->isFocused(); }, testsupport::kEventLimit));
    const auto overDisplay = openedMenu(centreOf(*w->waveEditor));
    EXPECT_EQ(overDisplay.at("_Copy"), "");
    EXPECT_EQ(overDisplay.at("_Paste"), "");
    EXPECT_EQ(overDisplay.at("_Delete"), "");
    // Over the keybank list they are its keys.
    const auto overList = openedMenu(centreOf(*w->keybankList->native()));
    EXPECT_EQ(overList.at("_Copy"), "Ctrl+C");
    EXPECT_EQ(overList.at("_Paste"), "Ctrl+V");
    EXPECT_EQ(overList.at("_Delete"), "Del");
    // Given back when the menu has closed.
    EXPECT_EQ(shownShortcuts(*w->m_keybank_menu).at("_Copy"), "");
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinFixture, PasteFollowsTheSharedClipboardInEveryWindow)
{
    ASSERT_EQ(Ferrowin::m_wave_clipboard.count, 0) << "an earlier test left the clipboard filled";
    const std::filesystem::path path = home().path() / "Kick.X7U";
    ASSERT_FALSE(ferrotest::makeUserFile(path, {"Kick"}).empty());
    auto a = ferrotest::showFileWindow(path);
    ASSERT_TRUE(a);
    a->setWindowRect({0, 0, 760, 560});
    auto b = ferrotest::shownWindow<Ferrowin>();
    b->setWindowRect({420, 300, 760, 560});
    auto pasteShown = [](Ferrowin& w) {
        for (const ui::NativeMenuEntry& e : ui::NativeMenuEntries(*w.m_wave_menu, false))
            if (e.depth == 0 && e.label == "_Paste")
                return e.sensitive;
        return false;
    };
    ASSERT_FALSE(pasteShown(*a));
    ASSERT_FALSE(pasteShown(*b));

    // Ctrl+C on the waveform in A's list.
    xdotool({"windowfocus", "--sync", ferrotest::xidOf(*a)});
    clickAt(centreOf(*a->waveList->native()), "1");
    ASSERT_TRUE(pumpUntil([&] { return a->waveList->native()->isFocused(); }, testsupport::kEventLimit));
    a->waveList->native()->setCurSel(0, {});
    xdotool({"key", "ctrl+c"});
    ASSERT_TRUE(pumpUntil([&] { return Ferrowin::m_wave_clipboard.count == 1; }, 5s));
    EXPECT_TRUE(pasteShown(*a));
    EXPECT_TRUE(pasteShown(*b)) << "the window that was open before the copy";

    // Ctrl+C on an empty slot in B empties the clipboard for both.
    xdotool({"windowfocus", "--sync", ferrotest::xidOf(*b)});
    clickAt(centreOf(*b->waveList->native()), "1");
    ASSERT_TRUE(pumpUntil([&] { return b->waveList->native()->isFocused(); }, testsupport::kEventLimit));
    b->waveList->native()->setCurSel(2, {});
    xdotool({"key", "ctrl+c"});
    ASSERT_TRUE(pumpUntil([&] { return Ferrowin::m_wave_clipboard.count == 0; }, 5s));
    EXPECT_FALSE(pasteShown(*b));
    EXPECT_FALSE(pasteShown(*a));
    ferrotest::closeWindow(b);
    ferrotest::closeWindow(a);
}

namespace {

// Clicks a list's cell with the pointer: the xdotool click arguments.
void clickCell(NListView& list, int row, int column, std::vector<std::string> click)
{
    const auto [x, y] = ferrotest::cellCentre(list, row, column);
    click.insert(click.begin(), {"mousemove", std::to_string(x), std::to_string(y), "click"});
    xdotool(click);
}

// The perf list's and the waveform list's renames of row 0, each reached in
// one way (given the list and its Name column).
struct RenameWay
{
    using Start = std::function<void(Ferrowin&, NListView&, int nameColumn)>;
    const char* name;
    bool perf;
    Start start;
};

} // namespace

// Lists with rows take Space and F1 for themselves (the cursor row's toggle,
// help) unless the window's commands get them first.
TEST_F(FerrowinFixture, SpaceAndF1ReachTheirCommandsFromAFocusedList)
{
    const std::filesystem::path file = home().path() / "keys.X7U";
    ASSERT_FALSE(ferrotest::makeUserFile(file, {"Kick", "Pad"}).empty());
    auto w = ferrotest::showFileWindow<RecordingFerrowin>(file);
    ASSERT_TRUE(w);
    xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
    ASSERT_TRUE(pumpUntil([&] { return w->isWindowActivated(); }, 3s));
    auto press = [&](const std::string& key) { return commandsOfKey(*w, key); };
    const std::pair<const char*, NListView*> lists[] = {{"waveform list", w->waveList->native()},
                                                        {"keybank list", w->keybankList->native()}};
    for (const auto& placeList : lists) {
        const char* place = placeList.first;
        NListView* list = placeList.second;
        // Row 0 chosen with a click: the list has the focus and a cursor row.
        clickCell(*list, 0, 0, {"1"});
        ASSERT_TRUE(pumpUntil([&] { return list->isFocused() && list->curSel() == 0; }, testsupport::kEventLimit))
            << place;
        ASSERT_TRUE(
            pumpUntil([&] { return w->command(Cmd::KeybankPlay)->isEnabled() && w->command(Cmd::Manual)->isEnabled(); },
                      testsupport::kEventLimit))
            << place;
        for (const auto& [key, id] : {std::pair<std::string, int>{"space", Cmd::KeybankPlay}, {"F1", Cmd::Manual}}) {
            EXPECT_EQ(press(key), std::vector<int>{id}) << place << ": " << key;
            EXPECT_TRUE(list->isFocused()) << place << ": " << key;
        }
    }
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinFixture, RenamesWorkInADocumentJustOpenedFromDisk)
{
    // A user file with one waveform and one performance, written to disk.
    const std::filesystem::path path = home().path() / "Renames.X7U";
    {
        const perftest::ResourceFolder templates;
        X7_Document doc;
        doc.newDocument(XS_Document::TypeOfFilename(path.string()));
        perftest::fillWave(perftest::waveAt(doc, 1, 0), "Kick");
        ASSERT_TRUE(perftest::makePerf(doc, 1, 0, "Perf A", {1})->hasData());
        ASSERT_TRUE(doc.toFile(path.string()));
    }
    const RenameWay::Start pressF2 = [](Ferrowin&, NListView&, int) { xdotool({"key", "F2"}); };
    const RenameWay::Start doubleClickName = [](Ferrowin&, NListView& list, int nameColumn) {
        clickCell(list, 0, nameColumn, {"--repeat", "2", "--delay", "80", "1"});
    };
    auto fromEditMenu = [](const char* submenu) -> RenameWay::Start {
        return [submenu](Ferrowin& w, NListView&, int) {
            EXPECT_TRUE(ferrotest::chooseFromMenuBar(barOf(w), {"_Edit", submenu, "_Rename"}, false));
        };
    };
    const RenameWay ways[] = {
        {"F2", false, pressF2},
        {"double click", false, doubleClickName},
        {"menu", false, fromEditMenu("Waveform")},
        {"F2", true, pressF2},
        {"double click", true, doubleClickName},
        {"menu", true, fromEditMenu("Performance")},
        {"menu while the Waveforms page shows", true,
         [&](Ferrowin& w, NListView& list, int nameColumn) {
             xdotool({"key", "alt+1"});
             EXPECT_TRUE(pumpUntil([&] { return w.pageTabs->selectedTab() == 0; }, 3s));
             fromEditMenu("Performance")(w, list, nameColumn);
         }},
        {"context menu", true,
         [](Ferrowin& w, NListView& list, int nameColumn) {
             GtkWidget* menu = ui::NativeMenuWidget(*w.m_perf_menu);
             const auto miss = ferrotest::chooseWhenShown(menu, {"_Rename"});
             clickCell(list, 0, nameColumn, {"3"});
             EXPECT_TRUE(
                 pumpUntil([&] { return miss->empty() && !gtk_widget_get_mapped(menu); }, testsupport::kEventLimit))
                 << *miss;
         }},
    };
    int renamed = 0;
    for (const RenameWay& way : ways) {
        SCOPED_TRACE(std::string(way.perf ? "performance " : "waveform ") + way.name);
        // Opened from disk for each way, untouched.
        auto w = ferrotest::showFileWindow(path);
        ASSERT_TRUE(w);
        xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
        if (way.perf)
            xdotool({"key", "alt+4"});
        ASSERT_TRUE(pumpUntil([&] { return w->pageTabs->selectedTab() == (way.perf ? 3 : 0); }, 3s));
        NListView& list = way.perf ? static_cast<NListView&>(*w->perfList->native())
                                   : static_cast<NListView&>(*w->waveList->native());
        // Row 0 chosen with a click on its number.
        clickCell(list, 0, way.perf ? 1 : 0, {"1"});
        ASSERT_TRUE(pumpUntil([&] { return list.isFocused() && list.curSel() == 0; }, testsupport::kEventLimit));
        ASSERT_FALSE(w->isDocumentModified());
        ASSERT_TRUE(w->xdoc()->perfs.findBank(1)->items[0]->hasData());

        way.start(*w, list, way.perf ? 2 : 1);
        GtkWindow* top = GtkWindowOf(w->windowId());
        // The editor is on screen, on the page of the renamed item.
        const bool editing = pumpUntil(
            [&] {
                GtkWidget* focus = gtk_window_get_focus(top);
                return GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus);
            },
            5s);
        EXPECT_TRUE(editing) << "an in-place editor opened";
        EXPECT_EQ(w->pageTabs->selectedTab(), way.perf ? 3 : 0);
        if (editing) {
            const std::string name = std::string("Renamed ") + (way.perf ? "P" : "W");
            xdotool({"key", "ctrl+a"});
            xdotool({"type", "--delay", "20", name});
            xdotool({"key", "Return"});
            const bool stored = pumpUntil(
                [&] {
                    return way.perf ? w->xdoc()->perfs.findBank(1)->items[0]->name() == name
                                    : w->xdoc()->waves.findBank(1)->items[0]->name() == name;
                },
                5s);
            EXPECT_TRUE(stored);
            renamed += stored ? 1 : 0;
        }
        w->setDocumentModified(false);
        ferrotest::closeWindow(w);
    }
    EXPECT_EQ(renamed, int(std::size(ways)));
}

// Undo and Redo of a performance's rename on the Performances page, in the
// user bank and in a library: the window keeps the page, the bank and the
// chosen row, the list keeps the keyboard focus, and the next F2 renames a
// performance again, never a waveform.
TEST_F(FerrowinFixture, UndoAndRedoKeepThePageTheBankAndTheChosenRow)
{
    // A backup file: waveforms and two performances in the user bank and in
    // the second library (bank 3, library tab 2).
    const std::filesystem::path path = home().path() / "Views.X7A";
    {
        const perftest::ResourceFolder templates;
        X7_Document doc;
        doc.newDocument(XS_Document::TypeOfFilename(path.string()));
        for (int bank : {1, 3}) {
            for (int i = 0; i < 3; ++i)
                perftest::fillWave(perftest::waveAt(doc, bank, i), "Wave " + std::to_string(bank) + std::to_string(i));
            for (int i = 0; i < 2; ++i)
                ASSERT_TRUE(perftest::makePerf(doc, bank, i, "Perf " + std::to_string(bank) + std::to_string(i), {})
                                ->hasData());
        }
        ASSERT_TRUE(doc.toFile(path.string()));
    }
    const auto waveNames = [](Ferrowin& w) {
        std::vector<std::string> names;
        for (int bank : {1, 3})
            for (const XS_Wave* wave : w.xdoc()->waves.findBank(bank)->items)
                names.push_back(wave->name());
        return names;
    };
    for (const int tab : {0, 2}) {
        SCOPED_TRACE("library tab " + std::to_string(tab));
        const int bank = tab + 1;
        auto w = ferrotest::showFileWindow(path);
        ASSERT_TRUE(w);
        xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
        ASSERT_TRUE(pumpUntil([&] { return w->isWindowActivated(); }, 3s));
        // The bank chosen, then the Performances page with Alt+4.
        w->libraryTabs->selectTab(tab);
        xdotool({"key", "alt+4"});
        ASSERT_TRUE(pumpUntil([&] { return w->pageTabs->selectedTab() == 3; }, 3s));
        NListView& list = *w->perfList->native();
        const std::vector<std::string> waves = waveNames(*w);
        const auto perfName = [&](int row) { return w->xdoc()->perfs.findBank(bank)->items[size_t(row)]->name(); };
        const std::string original = perfName(1);

        // F2 on the chosen row, a new name typed: true when it was stored.
        GtkWindow* top = GtkWindowOf(w->windowId());
        const auto renameWithF2 = [&](const std::string& name) {
            xdotool({"key", "F2"});
            if (!pumpUntil(
                    [&] {
                        GtkWidget* focus = gtk_window_get_focus(top);
                        return GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus);
                    },
                    5s))
                return false;
            xdotool({"key", "ctrl+a"});
            xdotool({"type", "--delay", "20", name});
            xdotool({"key", "Return"});
            return pumpUntil([&] { return perfName(1) == name; }, 5s);
        };
        // The view as it stood before Undo or Redo.
        const auto expectViewKept = [&](const char* after) {
            EXPECT_EQ(w->libraryTabs->selectedTab(), tab) << after;
            EXPECT_EQ(w->pageTabs->selectedTab(), 3) << after << ": the Performances page";
            EXPECT_EQ(list.curSel(), 1) << after;
            EXPECT_TRUE(pumpUntil([&] { return list.isFocused(); }, 3s)) << after << ": the list has the focus";
        };

        clickCell(list, 1, 1, {"1"});
        ASSERT_TRUE(pumpUntil([&] { return list.isFocused() && list.curSel() == 1; }, testsupport::kEventLimit));
        ASSERT_TRUE(renameWithF2("Renamed"));

        xdotool({"key", "ctrl+z"});
        ASSERT_TRUE(pumpUntil([&] { return perfName(1) == original; }, 5s)) << "Undo brought the name back";
        expectViewKept("Undo");
        EXPECT_TRUE(renameWithF2("Again")) << "F2 after Undo renamed the performance";
        EXPECT_EQ(waveNames(*w), waves) << "no waveform renamed";

        xdotool({"key", "ctrl+z"});
        ASSERT_TRUE(pumpUntil([&] { return perfName(1) == original; }, 5s));
        xdotool({"key", "ctrl+y"});
        ASSERT_TRUE(pumpUntil([&] { return perfName(1) == "Again"; }, 5s)) << "Redo brought the new name back";
        expectViewKept("Redo");
        EXPECT_TRUE(renameWithF2("Third")) << "F2 after Redo renamed the performance";
        EXPECT_EQ(waveNames(*w), waves) << "no waveform renamed";

        w->setDocumentModified(false);
        ferrotest::closeWindow(w);
    }
}
