#pragma once
// Helpers of the main-window tests: a display, a fresh home, an application
// with the program's delegate (not started), a window that records its
// commands, test-made user files and event pumping.
#include "app/AppDelegate.h"
#include "app/Ferrowin.h"
#include "app/StartupServices.h"
#include "audio/InstrumentFile.h"
#include "core/CoreApp.h"
#include "core/Startup.h"
#include "instrument/X7_Document.h"
#include "platform/AppShell.h"
#include "platform/NListViewGtk.h"
#include "platform/NativeWindowGtk.h"
#include "platform/ResourcePath.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/XServerSupport.h"
#include "tests/audio/InstrumentFixtures.h"
#include "tests/support/EventLimit.h"
#include "tests/support/ScopedArgs.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "ui/Application.h"
#include "ui/RichLabel.h"
#include "ui/StatusBar.h"
#include "ui/ProgressDlg.h"
#include "ui/UIX.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace ferrotest {

inline bool haveDisplay()
{
    static const bool ok = [] {
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            return false;
        InstallStartupServices();
        return true;
    }();
    return ok;
}

// HOME and the XDG folders point into a fresh folder while the object lives.
class FreshHome
{
public:
    FreshHome()
    {
        // GTK keeps its list of recent files in the data folder GLib found
        // first in the process, and writes it a moment after a file chooser
        // has added to it, which may be after this home is gone: that folder
        // is the test process's own, never a fresh home.
        (void)g_get_user_data_dir();
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            m_old.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            const std::filesystem::path p = m_dir.path() / name;
            std::filesystem::create_directories(p);
            setenv(name, p.c_str(), 1);
        }
    }
    ~FreshHome()
    {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (m_old[i])
                setenv(kNames[i], m_old[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    const std::filesystem::path& path() const { return m_dir.path(); }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    testsupport::TempDir m_dir;
    std::vector<std::optional<std::string>> m_old;
};

// Runs queued tasks and native events until `done` or the limit.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        CoreApp::processTasks();
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs xdotool with the arguments, pumping events meanwhile (it may target
// a menu or dialog whose nested loop is running); false when it fails or
// has not ended within 10 s (it is then stopped).
inline bool xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::waitForProgram(
        testsupport::startProgram(argv),
        [] {
            while (gtk_events_pending())
                gtk_main_iteration_do(FALSE);
        },
        std::chrono::seconds(10));
}

using testsupport::ScopedArgs;

// A Zodover user file holding one waveform per name, each imported from a
// generated WAV file "<name>.wav" beside it.
inline std::string makeUserFile(const std::filesystem::path& path, const std::vector<std::string>& names)
{
    X7_Document doc;
    doc.newDocument(XS_Document::TypeOfFilename(path.string()));
    int place = 0;
    for (const std::string& name : names) {
        const std::filesystem::path wav = path.parent_path() / (name + ".wav");
        const std::vector<uint8_t> bytes = fixtures::wav(4000 + 1000 * place, 1);
        FILE* f = std::fopen(wav.c_str(), "wb");
        if (!f)
            return {};
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        bool full = false;
        if (doc.importWaveform(1, place, wav.string(), false, nullptr, full) != 1)
            return {};
        ++place;
    }
    return doc.toFile(path.string()) ? path.string() : std::string();
}

// A file of the kind its name gives with `count` waveforms of `frames`
// frames in the user bank, each imported from one generated WAV file
// "tone.wav" beside it.
inline std::string makeFileOfWaves(const std::filesystem::path& path, int count, int frames = 3000)
{
    X7_Document doc;
    doc.newDocument(XS_Document::TypeOfFilename(path.string()));
    const std::filesystem::path wav = path.parent_path() / "tone.wav";
    const std::vector<uint8_t> bytes = fixtures::wav(frames, 1);
    FILE* f = std::fopen(wav.c_str(), "wb");
    if (!f)
        return {};
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    for (int place = 0; place < count; ++place) {
        bool full = false;
        if (doc.importWaveform(1, place, wav.string(), false, nullptr, full) != 1)
            return {};
    }
    return doc.toFile(path.string()) ? path.string() : std::string();
}

// New windows take the UI scale k while the object lives: the interface
// font measures k units.
class ScopedScale
{
public:
    explicit ScopedScale(float k)
    {
        const ui::Size unit = GetSizeUIX(Application::instance()->font());
        m_old = SetBaseSizeUIX({unit.width * 1.09f / k, unit.height / k});
    }
    ~ScopedScale() { SetBaseSizeUIX(m_old); }

private:
    ui::Size m_old;
};

// A main window that records the commands it receives and its idle calls.
class RecordingFerrowin : public Ferrowin
{
public:
    std::vector<int> commands;
    int idles = 0;
    void onCommand(int id) override { commands.push_back(id); }
    void onIdle() override
    {
        ++idles;
        Ferrowin::onIdle();
    }
};

// Closes a document window and waits until it has deleted itself (a window
// left alive would outlive the test's application).
template <class W>
void closeWindow(std::unique_ptr<W>& w)
{
    const DocumentWindow* raw = w.get();
    w->closeWindow();
    w.release();
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    pumpUntil(
        [raw] {
            const auto& all = DocumentWindow::m_windows;
            return std::find(all.begin(), all.end(), raw) == all.end();
        },
        std::chrono::seconds(10));
}

// The first item of a menu or menu bar labelled `label` (with its mnemonic
// as written: "_Copy"; a label written without one also finds the item
// that shows it with a mnemonic), or null.
inline GtkWidget* menuItemLabeled(GtkWidget* shell, const std::string& label)
{
    auto find = [shell](const std::function<bool(const std::string&)>& matches) {
        GtkWidget* found = nullptr;
        GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* l = items; l && !found; l = l->next) {
            GtkWidget* item = GTK_WIDGET(l->data);
            const char* text = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
            if (text && matches(text))
                found = item;
        }
        g_list_free(items);
        return found;
    };
    if (GtkWidget* exact = find([&](const std::string& text) { return text == label; }))
        return exact;
    if (label.find('_') != std::string::npos)
        return nullptr;
    return find([&](const std::string& text) {
        std::string shown;
        for (size_t i = 0; i < text.size(); ++i) {
            // "_x" shows x, "__" one "_".
            if (text[i] == '_' && i + 1 < text.size())
                ++i;
            shown += text[i];
        }
        return shown == label;
    });
}

// Activates that item as a click on it would; false when there is none.
inline bool activateMenuItem(GtkWidget* shell, const std::string& label)
{
    GtkWidget* item = menuItemLabeled(shell, label);
    if (item)
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(shell), item, TRUE);
    return item != nullptr;
}

// The screen centre of a GTK widget.
inline std::pair<int, int> screenCentreOf(GtkWidget* widget)
{
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    return {ox + x + a.width / 2, oy + y + a.height / 2};
}

// Chooses an entry of a menu that is open (a path of labels: "Performance",
// "_Rename") as the pointer would: each move waits until GTK shows the item
// selected, so the menu has its grab and takes the pointer, then the last
// item is clicked. False when a step failed (`miss` says which).
inline bool chooseFromOpenMenu(GtkWidget* menu, const std::vector<std::string>& path, std::string* miss = nullptr)
{
    auto missed = [&](const std::string& why) {
        if (miss)
            *miss = why;
        return false;
    };
    for (size_t i = 0; i < path.size(); ++i) {
        if (!menu || !pumpUntil([&] { return gtk_widget_get_mapped(menu); }, testsupport::kEventLimit))
            return missed("the menu before " + path[i] + " did not show");
        GtkWidget* item = menuItemLabeled(menu, path[i]);
        if (!item || !gtk_widget_get_sensitive(item))
            return missed(path[i] + (item ? " is off" : " is missing"));
        const auto [x, y] = screenCentreOf(item);
        // Moved again now and then until it is (a move may come before the
        // grab).
        bool selected = false;
        const auto until = std::chrono::steady_clock::now() + testsupport::kEventLimit;
        for (int attempt = 0; !selected && std::chrono::steady_clock::now() < until; ++attempt) {
            xdotool({"mousemove", std::to_string(x), std::to_string(y + (attempt % 2))});
            selected = pumpUntil([&] { return gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)) == item; },
                                 std::chrono::milliseconds(500));
        }
        if (!selected)
            return missed(path[i] + " was never selected");
        // The chosen item may be gone once clicked (its menu rebuilt).
        if (i + 1 == path.size())
            xdotool({"click", "1"});
        else
            menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    }
    return true;
}

// The screen centre of a row's cell in a shown list.
inline std::pair<int, int> cellCentre(NListView& list, int row, int column)
{
    GtkTreeView* tree = ListTreeViewOf(list);
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle cell{};
    gtk_tree_view_get_cell_area(tree, path, gtk_tree_view_get_column(tree, column), &cell);
    gtk_tree_path_free(path);
    int wx = 0, wy = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(tree, cell.x + cell.width / 2, cell.y + cell.height / 2, &wx, &wy);
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(tree), &a);
    const auto [cx, cy] = screenCentreOf(GTK_WIDGET(tree));
    return {cx - a.width / 2 + wx, cy - a.height / 2 + wy};
}

// Chooses the entry (a path of labels) of a pop-up menu with the pointer as
// soon as it shows, from the GUI thread's loop (the menu runs a loop of its
// own); a menu where a step failed is closed. Returns where the choice
// stopped: empty once made.
inline std::shared_ptr<std::string> chooseWhenShown(GtkWidget* menu, std::vector<std::string> path)
{
    auto miss = std::make_shared<std::string>("the menu did not show");
    apptest::whenMenuShows(menu, [menu, path = std::move(path), miss] {
        if (chooseFromOpenMenu(menu, path, miss.get()))
            miss->clear();
        else
            gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
    });
    return miss;
}

// Chooses an entry of a window's menu bar through its menus (a path of
// labels: "_Edit", "Performance", "_Rename") with pointer moves and clicks
// (the window first gets the keyboard focus when `focusFirst`). False when
// a step failed.
inline bool chooseFromMenuBar(GtkWidget* bar, const std::vector<std::string>& path, bool focusFirst = true,
                              std::string* miss = nullptr)
{
    GtkWidget* top = bar && !path.empty() ? menuItemLabeled(bar, path.front()) : nullptr;
    // A bar rebuilt a moment ago places its titles first.
    if (!top || !pumpUntil([&] { return gtk_widget_get_mapped(top) && gtk_widget_get_allocated_width(top) > 1; },
                           std::chrono::seconds(5))) {
        if (miss)
            *miss = "no title " + (path.empty() ? std::string() : path.front());
        return false;
    }
    if (focusFirst)
        xdotool({"windowfocus", "--sync", xidOf(bar)});
    // The menu outlives its title, which the click may rebuild.
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top));
    const auto [x, y] = screenCentreOf(top);
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    return chooseFromOpenMenu(menu, {path.begin() + 1, path.end()}, miss);
}

inline bool chooseFromMenuBar(GtkWidget* bar, const std::string& title, const std::string& entry,
                              bool focusFirst = true)
{
    return chooseFromMenuBar(bar, std::vector<std::string>{title, entry}, focusFirst);
}

// A main window showing the file, once loaded; null when it could not show
// it within 10 s.
template <class W = Ferrowin>
std::unique_ptr<W> showFileWindow(const std::filesystem::path& path)
{
    auto w = std::make_unique<W>();
    if (!w->showFile(path.string())
        || !pumpUntil([&] { return !w->isLoading() && w->xdoc() && w->filePath == path.string(); },
                      std::chrono::seconds(10)))
        closeWindow(w);
    return w;
}

// The application's first main window that shows a document, else null.
inline Ferrowin* documentWindow()
{
    Application* app = Application::instance();
    if (!app)
        return nullptr;
    for (ui::Window* w : app->mainWindows())
        if (auto* f = dynamic_cast<Ferrowin*>(w); f && f->xdoc())
            return f;
    return nullptr;
}

#ifdef FERROWIN_PROGRAM
// Runs the program (its entry, in this process) with the arguments and the
// resources that lie beside the built program; its exit code.
inline int runProgram(std::vector<std::string> args)
{
    SetResourceFolder((std::filesystem::path(FERROWIN_PROGRAM).parent_path() / "resources").string());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const ScopedArgs restore({"ferrowin"});
    const int result = qv_main(int(args.size()), argv.data());
    SetResourceFolder("");
    return result;
}
#endif

// The text of a status bar pane.
inline std::string paneText(const StatusBar& bar, int pane)
{
    std::string out;
    for (const auto& block : bar.panes.at(size_t(pane))->richText().blocks())
        out += block.text;
    return out;
}

inline bool isMapped(const ui::Window& w)
{
    GtkWidget* view = ContentViewOf(w);
    return view && gtk_widget_get_mapped(view);
}

// The application's first main window once it is shown with the file
// loaded, else null.
inline Ferrowin* windowShowingFile(const std::string& file)
{
    Application* app = Application::instance();
    auto* w = !app || app->mainWindows().empty() ? nullptr : dynamic_cast<Ferrowin*>(app->mainWindows().front());
    return w && isMapped(*w) && !w->isLoading() && w->filePath == file ? w : nullptr;
}

// Whether a progress dialog is on screen.
inline bool progressShown()
{
    bool shown = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
        GtkWidget* top = GTK_WIDGET(l->data);
        if (gtk_widget_get_mapped(top) && dynamic_cast<ProgressDlg*>(ToolkitWindowOf(WindowIdOf(top))))
            shown = true;
    }
    g_list_free(tops);
    return shown;
}

// The X window id of a toolkit window, as xdotool takes it.
inline std::string xidOf(const ui::Window& w)
{
    return xidOf(GTK_WIDGET(GtkWindowOf(w.windowId())));
}

// A shown main window with a new document of the kind (1: a Zodover user
// file), given the keyboard focus, at UI scale 1.
template <class W = RecordingFerrowin>
std::unique_ptr<W> shownWindow(int kind = 1)
{
    ScopedScale scale(1);
    auto w = std::make_unique<W>();
    w->showView(kind);
    pumpUntil([&] { return isMapped(*w); }, std::chrono::seconds(5));
    xdotool({"windowfocus", "--sync", xidOf(*w)});
    pumpUntil([&] { return w->isWindowActivated(); }, std::chrono::seconds(3));
    return w;
}

// Empties the six shared clipboards when the test ends.
struct ClipboardsEmptied
{
    ~ClipboardsEmptied()
    {
        X7_Document doc;
        doc.newDocument(1);
        Ferrowin::m_perf_clipboard.copyPerfs({}, doc);
        Ferrowin::m_live_clipboard.copyLives({}, doc);
        Ferrowin::m_wave_clipboard.toClipboard(doc.version, {});
        Ferrowin::m_keybank_clipboard.toClipboard(doc.version, {});
        Ferrowin::m_arp_clipboard.toClipboard(doc.version, {});
        Ferrowin::m_curve_clipboard.toClipboard(doc.version, {});
    }
};

// An application with the program's delegate, not started, in a fresh home.
class FerrowinFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "no display";
        m_home = std::make_unique<FreshHome>();
        m_app = std::make_unique<Application>();
        m_app->installDelegate(std::make_unique<AppDelegate>());
    }
    void TearDown() override
    {
        pumpUntil([] { return false; }, std::chrono::milliseconds(20));
        m_app.reset();
        m_home.reset();
    }
    AppDelegate* delegate() { return TheAppDelegate(); }
    const FreshHome& home() const { return *m_home; }
    Application& app() { return *m_app; }

private:
    std::unique_ptr<FreshHome> m_home;
    std::unique_ptr<Application> m_app;
};

} // namespace ferrotest
