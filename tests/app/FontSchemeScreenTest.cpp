// The larger font schemes on a screen of 1600 by 1000 pixels, as read back
// from the X server: the main window narrowed as far as it goes and at the
// screen's size keeps every control inside it (the keybank panel's fields,
// the synthesizer's knobs and keyboard, a keybank list of a few rows, the
// summary line whole or ellipsised with its text in the tip), and the
// dialogs the menus open, file choosers included, lie inside the screen;
// and every list cell shows its text whole at those fonts and widths.
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/PatchListView.h"
#include "app/WaveListView.h"
#include "app/XViewFileOps.h"
#include "core/Formatter.h"
#include "editor/MidiCtrl.h"
#include "editor/Panel.h"
#include "editor/RangeCtrl.h"
#include "editor/PianoCtrl.h"
#include "editor/WaveSynthCtrl.h"
#include "platform/NListViewGtk.h"
#include "platform/NativeMenu.h"
#include "platform/NativeWindowGtk.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/PixelScreenshot.h"
#include "ui/Application.h"
#include "ui/Layout.h"
#include "ui/NComposite.h"
#include "ui/TabCtrl.h"
#include "ui/TextMeasure.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>


using namespace std::chrono_literals;
using ferrotest::pumpUntil;

namespace {

namespace fs = std::filesystem;

constexpr const char* kScreen = "1600x1000";
const ui::Rect kScreenRect{0, 0, 1600, 1000};

// The work area of the screen the windows are on.
ui::Rect workArea()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!m && display && gdk_display_get_n_monitors(display) > 0)
        m = gdk_display_get_monitor(display, 0);
    if (!m)
        return {};
    GdkRectangle r;
    gdk_monitor_get_workarea(m, &r);
    return {float(r.x), float(r.y), float(r.width), float(r.height)};
}

std::string text(ui::Rect r)
{
    return qv::sprintf("(%.0f,%.0f %.0fx%.0f)", r.x, r.y, r.width, r.height);
}

// Whether the test runs on the screen it asks for; elsewhere it has run
// again in a process whose X server has that screen, whose outcome counts.
bool onTheScreenAskedFor()
{
    if (workArea() == kScreenRect)
        return true;
    EXPECT_EQ(std::getenv("FERROWIN_TEST_SCREEN"), nullptr) << "asked for " << kScreen << ", got " << text(workArea());
    if (std::getenv("FERROWIN_TEST_SCREEN"))
        return false;
    EXPECT_EQ(testsupport::runTestInOwnProcess({{"FERROWIN_TEST_SCREEN", kScreen}}), 0) << "on a screen of " << kScreen;
    return false;
}

bool inside(ui::Rect r, ui::Rect area)
{
    return r.x >= area.x - 0.5f && r.y >= area.y - 0.5f && r.x + r.width <= area.x + area.width + 0.5f
           && r.y + r.height <= area.y + area.height + 0.5f;
}

// A toplevel's frame on the screen, as the X server has it.
ui::Rect frameOf(GtkWidget* top)
{
    GdkRectangle f{};
    gdk_window_get_frame_extents(gtk_widget_get_window(top), &f);
    return {float(f.x), float(f.y), float(f.width), float(f.height)};
}

// The mapped GTK widgets under `widget` whose area leaves the screen; a
// scrolled window's contents are its own business.
void nativesOutside(GtkWidget* widget, GtkWidget* top, ui::Rect screen, std::vector<std::string>& faults)
{
    if (!gtk_widget_get_mapped(widget))
        return;
    const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    if (widget != top && w > 1 && h > 1) {
        int x = 0, y = 0, ox = 0, oy = 0;
        gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
        gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
        const ui::Rect r{float(ox + x), float(oy + y), float(w), float(h)};
        if (!inside(r, screen))
            faults.push_back(std::string(G_OBJECT_TYPE_NAME(widget)) + " at " + text(r) + " leaves the screen");
    }
    if (GTK_IS_SCROLLED_WINDOW(widget) || GTK_IS_VIEWPORT(widget) || !GTK_IS_CONTAINER(widget))
        return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l; l = l->next)
        nativesOutside(GTK_WIDGET(l->data), top, screen, faults);
    g_list_free(children);
}

// What of a shown window does not lie where it can be reached: its frame
// off the screen, a GTK widget off the screen, a drawn control outside the
// window's client area.
std::vector<std::string> placementFaults(GtkWidget* top)
{
    std::vector<std::string> faults;
    const ui::Rect screen = workArea();
    const ui::Rect frame = frameOf(top);
    if (!inside(frame, screen))
        faults.push_back("window " + text(frame) + " leaves the screen " + text(screen));
    nativesOutside(top, top, screen, faults);
    if (ui::Window* w = ToolkitWindowOf(WindowIdOf(top)); w && w->rootLayout()) {
        const ui::Size client = w->clientSize();
        w->rootLayout()->visitVisibleWidgets([&](ui::AnyWidget any) {
            const ui::Widget* c = any.widget();
            if (c && !inside(c->rect(), {0, 0, client.width, client.height}))
                faults.push_back(std::string(typeid(*c).name()) + " \"" + c->text() + "\" at " + text(c->rect())
                                 + " outside the client area " + text({0, 0, client.width, client.height}));
        });
    }
    return faults;
}

GtkWidget* topOf(const ui::Window& w) { return gtk_widget_get_toplevel(ContentViewOf(w)); }

// The screen as it is now, saved as the screenshot <name>.
void screenshot(const std::string& name)
{
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixels =
        root ? gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)) : nullptr;
    testsupport::saveScreenshot(pixels, name);
    if (pixels)
        g_object_unref(pixels);
}

// Watches for the next toplevel window other than `main` (a dialog, a file
// chooser) from the GUI thread's loop, which also runs inside the dialog's
// own loop: once its size has settled it is checked and shot, then closed
// with Escape as a user closes it.
struct DialogWatch
{
    std::string name;
    GtkWidget* main = nullptr;
    bool seen = false;
    bool closed = false;
    std::vector<std::string> faults;
    ui::Rect frame;
    int steady = 0;
    GtkWidget* dialog = nullptr;
};

void watchNextDialog(std::shared_ptr<DialogWatch> watch)
{
    const auto until = std::chrono::steady_clock::now() + 30s;
    apptest::pollOnGuiThread([watch, until] {
        if (std::chrono::steady_clock::now() > until)
            return true;
        if (watch->seen) {
            // Closed once it is unmapped (or gone).
            bool mapped = false;
            GList* tops = gtk_window_list_toplevels();
            for (GList* l = tops; l; l = l->next)
                mapped = mapped || (l->data == watch->dialog && gtk_widget_get_mapped(GTK_WIDGET(l->data)));
            g_list_free(tops);
            watch->closed = !mapped;
            return watch->closed;
        }
        GtkWidget* found = nullptr;
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l && !found; l = l->next) {
            GtkWidget* t = GTK_WIDGET(l->data);
            if (t != watch->main && gtk_widget_get_mapped(t)
                && gtk_window_get_window_type(GTK_WINDOW(t)) == GTK_WINDOW_TOPLEVEL)
                found = t;
        }
        g_list_free(tops);
        if (!found)
            return false;
        // Settled: the same frame over four polls (a chooser sizes itself
        // after it shows).
        const ui::Rect f = frameOf(found);
        watch->steady = f == watch->frame ? watch->steady + 1 : 0;
        watch->frame = f;
        if (watch->steady < 4)
            return false;
        watch->dialog = found;
        watch->seen = true;
        watch->faults = placementFaults(found);
        screenshot(watch->name);
        pt::xdotoolAsync({"windowfocus", "--sync", ferrotest::xidOf(found), "key", "Escape"});
        return false;
    });
}

// The eight keybank fields of the panel and the synthesizer's controls:
// present, of some size, and inside the window's client area.
std::vector<std::string> missingControls(Ferrowin& w)
{
    std::vector<std::string> faults;
    const ui::Size client = w.clientSize();
    const ui::Rect area{0, 0, client.width, client.height};
    auto check = [&](const ui::Widget* c, const std::string& name) {
        if (!c)
            faults.push_back(name + " is missing");
        else if (!c->isVisible() || c->rect().width < 4 || c->rect().height < 4 || !inside(c->rect(), area))
            faults.push_back(name + " at " + text(c->rect()) + " is not shown whole in " + text(area));
    };
    for (const char* title : {"Level", "Pan", "Coarse", "Fine", "Root", "Mode", "Key Range", "Velocity Range"})
        if (IMidiCtrl* field = w.keybankPanel->itemFromTitle(title, -1, 0))
            check(field->widget(), std::string("panel field ") + title);
        else
            faults.push_back(std::string("panel field ") + title + " is missing");
    check(w.keybankPanel, "keybank panel");
    check(w.synthCtrl, "synthesizer strip");
    check(w.keyboard(), "keyboard");
    for (const auto& [index, control] : w.synthCtrl->controls)
        check(control, "synthesizer control " + std::to_string(index));
    // The keybank list shows a few rows.
    GtkTreeView* tree = ListTreeViewOf(*w.keybankList->native());
    GdkRectangle shown{};
    gtk_tree_view_get_visible_rect(tree, &shown);
    const int row = w.keybankList->native()->modelRowHeight();
    if (row <= 0 || shown.height < 5 * row)
        faults.push_back("the keybank list shows " + std::to_string(row > 0 ? shown.height / row : 0) + " rows ("
                         + std::to_string(shown.height) + " of " + std::to_string(row) + " px, the list "
                         + text(w.keybankList->rect()) + ")");
    return faults;
}

// Runs the program on the file and, once its window shows the file, `check`
// on the GUI thread; then quits. Fails naming `run` when the window never
// came.
void withProgramShowing(const fs::path& file, const std::string& run, const std::function<void(Ferrowin*)>& check)
{
    bool reached = false;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    apptest::pollOnGuiThread([&] {
        Application* app = Application::instance();
        if (!app)
            return std::chrono::steady_clock::now() > deadline;
        Ferrowin* w = ferrotest::windowShowingFile(file.string());
        const bool ready = w && !app->splash();
        if (!ready && std::chrono::steady_clock::now() < deadline)
            return false;
        if (ready) {
            reached = true;
            check(w);
        }
        app->quit();
        return true;
    });
    EXPECT_EQ(ferrotest::runProgram({"ferrowin", file.string()}), 0);
    EXPECT_TRUE(reached) << run << ": the program showed " << file;
}

// One run of the program on the file with the font scheme: the window as it
// opens, narrowed, and the dialogs of the menus.
void checkProgram(const fs::path& file, int scheme, const std::string& name)
{
    {
        Application settings;
        settings.setFontScheme(scheme);
        settings.storeAppearance();
        // Opened at the size the program chooses for the font.
        settings.writeProfileInt("Windows", "Ferrowin.w", 0);
    }
    withProgramShowing(file, "font scheme " + name, [&](Ferrowin* w) {
        Application* app = Application::instance();
        GtkWidget* top = topOf(*w);
        w->waveList->native()->setCurSel(0, {});
        w->waveList->native()->flushSelectionChanged();
        pumpUntil([] { return false; }, 800ms);

        // As the window opens, at the size it chose for itself.
        screenshot("font-scheme-" + name + "-opened");
        for (const std::string& f : placementFaults(top))
            ADD_FAILURE() << "opened: " << f;
        for (const std::string& f : missingControls(*w))
            ADD_FAILURE() << "opened: " << f;

        // Asked for 1000 by 700, as far as a user narrows it: the window
        // keeps what its page needs.
        w->setWindowRect({0, 0, 1000, 700});
        pumpUntil([] { return false; }, 800ms);
        screenshot("font-scheme-" + name + "-narrowed");
        const ui::Size least = w->minimumClientSize();
        EXPECT_GE(w->clientSize().width, least.width);
        EXPECT_GE(w->clientSize().height, least.height);
        for (const std::string& f : placementFaults(top))
            ADD_FAILURE() << "narrowed: " << f;
        for (const std::string& f : missingControls(*w))
            ADD_FAILURE() << "narrowed: " << f;
        // The summary line: whole, or ellipsised with all of it in the tip.
        const std::string info = FileInfoShown(w->fileInfo());
        const float room = w->infoLine->rect().width - float(int(6 * w->infoLine->scaleUIX()));
        if (GetTextWidthF(w->infoLine->scaleDPI(), app->font(), info) > room) {
            EXPECT_EQ(w->infoLine->tip(), info) << "the summary line is cut without its tip";
        } else {
            EXPECT_EQ(w->infoLine->tip(), "");
        }

        // At the screen's size again, the dialogs of the menus.
        w->setWindowRect({0, 0, 1600, 1000});
        pumpUntil([] { return false; }, 500ms);
        const std::vector<std::pair<std::string, std::vector<std::string>>> dialogs{
            {"save-as", {"_File", "Save _As..."}},
            {"open", {"_File", "_Open..."}},
            {"appearance", {"_Setup", "_Appearance..."}},
            {"keybank-parameters", {"_Edit", "Keybank", "Keybank Para_meters..."}},
        };
        for (const auto& [dialog, path] : dialogs) {
            SCOPED_TRACE(dialog);
            auto watch = std::make_shared<DialogWatch>();
            watch->name = "font-scheme-" + name + "-" + dialog;
            watch->main = top;
            watchNextDialog(watch);
            std::string miss;
            EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), path, true, &miss)) << miss;
            EXPECT_TRUE(pumpUntil([&] { return watch->closed; }, 30s)) << "the dialog did not show or close";
            EXPECT_TRUE(watch->seen);
            for (const std::string& f : watch->faults)
                ADD_FAILURE() << f;
        }
    });
}

// The columns of a shown list whose cells' text is cut: each text measured
// in the list's font after the margin a cell leaves before it, against the
// column's width as GTK shows it; and columns wider than the list that it
// cannot scroll to.
std::vector<std::string> cutCells(NListView& list, const std::string& name)
{
    std::vector<std::string> faults;
    GtkTreeView* tree = ListTreeViewOf(list);
    if (!tree || !gtk_widget_get_mapped(GTK_WIDGET(tree)))
        return {name + " is not shown"};
    const ui::Font font = Application::instance()->font();
    const float margin = float(int(4 * list.scaleUIX()));
    int total = 0;
    for (int c = 0; c < list.columns(); ++c) {
        const std::string header = list.headerText(c);
        if (header.empty())
            continue;
        GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, c);
        const int width = column && gtk_tree_view_column_get_visible(column) ? gtk_tree_view_column_get_width(column) : 0;
        total += width;
        std::string widest;
        float needs = 0;
        for (int r = 0; r < list.rows(); ++r) {
            const std::string cell = list.itemText(r, c);
            const float w = GetTextWidthF(1, font, cell);
            if (w > needs) {
                needs = w;
                widest = cell;
            }
        }
        if (needs > 0 && margin + needs > float(width) + 0.5f)
            faults.push_back(qv::sprintf("%s, column \"%s\": \"%s\" needs %.0f px, the column has %d", name, header,
                                         widest, margin + needs, width));
    }
    GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(gtk_widget_get_parent(GTK_WIDGET(tree))));
    if (total > gtk_widget_get_allocated_width(GTK_WIDGET(tree)) + 1
        && gtk_adjustment_get_upper(h) - gtk_adjustment_get_page_size(h) < 1)
        faults.push_back(qv::sprintf("%s: columns of %d px in %d px that cannot be scrolled to", name, total,
                                     gtk_widget_get_allocated_width(GTK_WIDGET(tree))));
    return faults;
}

// The waveform and keybank lists of the first library and the performances
// of the second one, each with every cell's text whole.
std::vector<std::string> cutCellsOfTheWindow(Ferrowin& w)
{
    std::vector<std::string> faults;
    auto settle = [] { pumpUntil([] { return false; }, 500ms); };
    auto add = [&](std::vector<std::string> more) { faults.insert(faults.end(), more.begin(), more.end()); };
    w.libraryTabs->selectTab(0);
    w.pageTabs->selectTabId(0);
    settle();
    add(cutCells(*w.waveList->native(), "waveform list"));
    add(cutCells(*w.keybankList->native(), "keybank list"));
    w.libraryTabs->selectTab(2);
    w.pageTabs->selectTabId(3);
    settle();
    add(cutCells(*w.perfList->native(), "performance list of a library"));
    w.libraryTabs->selectTab(0);
    w.pageTabs->selectTabId(0);
    settle();
    return faults;
}

// One run of the program on the file: every list cell whole as the window
// opens and narrowed as far as it goes (where it `narrows`), the waveform
// list at least as wide as the page keeps it.
void checkCells(const fs::path& file, const std::string& run, bool narrows)
{
    withProgramShowing(file, run, [&](Ferrowin* w) {
        pumpUntil([] { return false; }, 500ms);
        const float least = float(int(200 * w->scaleUIX()));
        EXPECT_GE(w->waveList->rect().width, least) << run << ": the waveform list";
        for (const std::string& f : cutCellsOfTheWindow(*w))
            ADD_FAILURE() << run << ": " << f;
        if (narrows) {
            w->setWindowRect({0, 0, 600, 700});
            pumpUntil([] { return false; }, 800ms);
            EXPECT_GE(w->waveList->rect().width, least) << run << ", narrowed: the waveform list";
            for (const std::string& f : cutCellsOfTheWindow(*w))
                ADD_FAILURE() << run << ", narrowed: " << f;
        }
    });
}

} // namespace

// With huge fonts, as the window opens, narrowed as far as it goes and
// after a restart at that width, and with the default font narrowed, no
// list cuts a cell's text; a divider position stored too small for the
// waveform list does not survive the restart.
TEST(FerrowinProgram, ListCellsShowTheirTextWholeAtAnyFontAndWidth)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    if (!onTheScreenAskedFor())
        return;
    setenv("GSETTINGS_BACKEND", "memory", 0);
    ferrotest::FreshHome home;
    const fs::path file = ferrotest::makeUserFile(home.path() / "Song.X7A",
                                                  {"pluck1", "Grand Piano Soft", "Very Long Name Here", "kick"});
    ASSERT_FALSE(file.empty());
    {
        Application settings;
        settings.setFontScheme(4);
        settings.storeAppearance();
        settings.writeProfileInt("Windows", "Ferrowin.w", 0);
    }
    checkCells(file, "huge fonts", true);
    // At the width the window was left at.
    checkCells(file, "huge fonts, restarted", false);
    {
        Application settings;
        settings.setFontScheme(0);
        settings.storeAppearance();
        // The divider dragged nearly to the window's edge in a run before.
        settings.writeProfileInt("SizersUIX", "Sizer0", 10);
    }
    checkCells(file, "default font", true);
    {
        Application settings;
        EXPECT_GE(settings.readProfileInt("SizersUIX", "Sizer0", -1), 200) << "the divider stored too small";
    }
}

TEST(FerrowinProgram, LargeFontsKeepEveryControlAndDialogOnTheScreen)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    if (!ferrotest::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    if (!onTheScreenAskedFor())
        return;
    setenv("GSETTINGS_BACKEND", "memory", 0);
    ferrotest::FreshHome home;
    // A backup file: the longest summary line.
    const std::string file = ferrotest::makeUserFile(home.path() / "Song.X7A", {"Kick", "Snare"});
    ASSERT_FALSE(file.empty());
    for (const auto& [scheme, name] : {std::pair{2, "large"}, std::pair{4, "huge"}}) {
        SCOPED_TRACE(std::string(name) + " fonts");
        checkProgram(file, scheme, name);
    }
}
