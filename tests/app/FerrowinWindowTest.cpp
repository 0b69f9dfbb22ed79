// The main window shown under Xvfb: tool bar clicks and drop-down, the
// ready pane under the pointer, keys, the program's own run on a file in
// process and as a separate program.
#include "app/CommandIds.h"
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/WaveListView.h"
#include "platform/NativeMenu.h"
#include "platform/ResourcePath.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/DialogAnswers.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/ProgramRun.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/ui/HungExistenceCheck.h"
#include "tests/support/PixelScreenshot.h"
#include "ui/Button.h"
#include "ui/InlineEdit.h"
#include "ui/Command.h"
#include "ui/Menu.h"
#include "ui/NComposite.h"
#include "ui/NListView.h"
#include "ui/RichLabel.h"
#include "ui/StatusBar.h"
#include "ui/ToolBar.h"

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;
using ferrotest::xdotool;
using ferrotest::RecordingFerrowin;

namespace {

std::string xid(const ui::Window& w) { return ferrotest::xidOf(w); }

// The centre of a widget on the screen.
std::pair<int, int> centreOf(const ui::Widget& widget)
{
    const ui::Rect r = widget.toScreen(ui::Rect{0, 0, widget.rect().width, widget.rect().height});
    return {int(std::lround(r.x + r.width / 2)), int(std::lround(r.y + r.height / 2))};
}

void moveTo(std::pair<int, int> p) { xdotool({"mousemove", std::to_string(p.first), std::to_string(p.second)}); }

std::string readyText(const StatusBar& bar)
{
    std::string out;
    for (const auto& block : bar.readyPane->richText().blocks())
        out += block.text;
    return out;
}

using ferrotest::shownWindow;

} // namespace

TEST_F(FerrowinFixture, ToolBarRowClicksAndDropDown)
{
    auto w = shownWindow();
    ASSERT_TRUE(ferrotest::isMapped(*w));
    ASSERT_NE(w->toolBar, nullptr);
    ToolBar& bar = *w->toolBar;
    EXPECT_EQ(bar.buttonSize, 36);
    std::vector<float> xs;
    for (int id : {Cmd::Open, Cmd::Save, Cmd::WaveImport, Cmd::KeybankImport, Cmd::Undo, Cmd::Redo, Cmd::Search,
        Cmd::AudioMidiSetup}) {
        ui::Button* b = bar.getButton(w->command(id));
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->rect().width, 36) << id;
        EXPECT_EQ(b->rect().height, 36) << id;
        xs.push_back(b->rect().x);
    }
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << "left to right as listed";
    // Lines stand between Save and Import, Import and Undo, Redo and Search,
    // Search and Setup: wider gaps than between neighbours.
    const float step = xs[1] - xs[0];
    for (size_t gap : {2u, 4u, 6u, 7u})
        EXPECT_GT(xs[gap] - xs[gap - 1], step) << gap;

    moveTo(centreOf(*bar.getButton(w->command(Cmd::Open))));
    xdotool({"click", "1"});
    EXPECT_TRUE(pumpUntil([&] { return w->commands == std::vector<int>{Cmd::Open}; }, testsupport::kEventLimit));
    w->commands.clear();

    // The New drop-down is the first button, left of Open.
    ui::Button* dropDown = nullptr;
    for (ui::Widget* widget : w->widgets())
        if (auto* b = dynamic_cast<ui::Button*>(widget); b && b->tip() == "New")
            dropDown = b;
    ASSERT_NE(dropDown, nullptr);
    EXPECT_LT(dropDown->rect().x, xs[0]);
    GtkWidget* menu = ui::NativeMenuWidget(*w->m_new_menu);
    ASSERT_NE(menu, nullptr);
    const auto miss = ferrotest::chooseWhenShown(menu, {"MODX User File"});
    moveTo(centreOf(*dropDown));
    pt::xdotoolAsync({"click", "1"});
    EXPECT_TRUE(
        pumpUntil([&] { return w->commands == std::vector<int>{Cmd::NewModxUserFile}; }, testsupport::kEventLimit))
        << *miss;
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinFixture, ReadyPaneFollowsTheControlUnderThePointer)
{
    auto w = shownWindow();
    ASSERT_NE(w->statusBar, nullptr);
    ui::Button* open = w->toolBar->getButton(w->command(Cmd::Open));
    ASSERT_NE(open, nullptr);
    ASSERT_FALSE(open->tip().empty());
    moveTo(centreOf(*open));
    EXPECT_TRUE(pumpUntil([&] { return readyText(*w->statusBar) == open->tip(); }, testsupport::kEventLimit))
        << readyText(*w->statusBar);
    // Off the window: no control, the text stays.
    const ui::Rect frame = w->windowRect();
    moveTo({int(frame.x + frame.width + 40), int(frame.y + frame.height / 2)});
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(readyText(*w->statusBar), open->tip());
    // A control without a tip: "Ready".
    RichLabel* pane = w->statusBar->panes.at(1);
    ASSERT_TRUE(pane->tip().empty());
    moveTo(centreOf(*pane));
    EXPECT_TRUE(pumpUntil([&] { return readyText(*w->statusBar) == "Ready"; }, 5s)) << readyText(*w->statusBar);
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinFixture, KeysReachTheirCommandsAndTextStaysText)
{
    auto w = shownWindow();
    const std::pair<const char*, int> keys[] = {
        {"ctrl+n", Cmd::New}, {"ctrl+o", Cmd::Open}, {"ctrl+m", Cmd::AudioMidiSetup}};
    for (const auto& entry : keys) {
        const char* key = entry.first;
        const int id = entry.second;
        w->commands.clear();
        xdotool({"key", "--window", xid(*w), key});
        EXPECT_TRUE(pumpUntil([&] { return w->commands == std::vector<int>{id}; }, 5s)) << key;
    }
    // An in-place editor keeps its spaces: Space (Play) yields to it.
    std::optional<std::string> edited;
    auto* editor = new InlineEdit(*w, {40, 120, 200, 24}, "", true, 0);
    qv::scoped_connection c = editor->editFinished.connect([&](const std::optional<std::string>& text) { edited = text; });
    w->commands.clear();
    GtkWindow* top = GtkWindowOf(w->windowId());
    ASSERT_TRUE(pumpUntil([&] { return GTK_IS_ENTRY(gtk_window_get_focus(top)); }, 5s)) << "the editor has the focus";
    xdotool({"type", "--delay", "30", "Kick Drum"});
    xdotool({"key", "Return"});
    EXPECT_TRUE(pumpUntil([&] { return edited.has_value(); }, 5s));
    EXPECT_EQ(edited.value_or(""), "Kick Drum");
    EXPECT_TRUE(w->commands.empty()) << w->commands.front();
    ferrotest::closeWindow(w);
}

// ---- The program on a file -----------------------------------------------------------

namespace {

// What the run saw once the window had been initialised.
struct ProgramView
{
    bool reached = false;
    std::string title;
    std::vector<ui::NativeMenuEntry> menu;
    std::vector<std::pair<int, std::string>> commands; // number, caption, of the commands in menus
    std::vector<std::pair<std::string, std::string>> shortcuts; // caption, shortcut
    std::vector<std::vector<std::string>> treeTexts;  // the texts of each GtkTreeView
    std::vector<std::string> waveNames; // the waveform list's names, in order
    int waveRows = 0;
    int keybankRows = 0;
    bool buttonsDrawn = false;
    bool paneDrawn = false;
    std::string paneText;
};

void collectTrees(GtkWidget* widget, std::vector<std::vector<std::string>>& out)
{
    if (GTK_IS_TREE_VIEW(widget)) {
        std::vector<std::string> texts;
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget));
        GtkTreeIter it;
        for (bool ok = model && gtk_tree_model_get_iter_first(model, &it); ok;
             ok = gtk_tree_model_iter_next(model, &it))
            for (int c = 0; c < gtk_tree_model_get_n_columns(model); ++c) {
                if (gtk_tree_model_get_column_type(model, c) != G_TYPE_STRING)
                    continue;
                gchar* s = nullptr;
                gtk_tree_model_get(model, &it, c, &s, -1);
                if (s)
                    texts.emplace_back(s);
                g_free(s);
            }
        out.push_back(texts);
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l; l = l->next)
            collectTrees(GTK_WIDGET(l->data), out);
        g_list_free(children);
    }
}

// Pixels of the rectangle (view coordinates) far from the colour at its
// top-left corner outside it.
int inkIn(GdkPixbuf* shot, int dx, int dy, ui::Rect r, int bgX, int bgY)
{
    const int stride = gdk_pixbuf_get_rowstride(shot);
    const int n = gdk_pixbuf_get_n_channels(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    auto at = [&](int x, int y) { return px + y * stride + x * n; };
    const guchar* bg = at(bgX + dx, bgY + dy);
    int ink = 0;
    for (int y = int(r.y) + 3; y < int(r.y + r.height) - 3; ++y)
        for (int x = int(r.x) + 3; x < int(r.x + r.width) - 3; ++x) {
            const guchar* p = at(x + dx, y + dy);
            if (std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 60)
                ++ink;
        }
    return ink;
}

ProgramView inspect(Ferrowin& w)
{
    ProgramView v;
    v.reached = true;
    GtkWindow* top = GtkWindowOf(w.windowId());
    v.title = gtk_window_get_title(top) ? gtk_window_get_title(top) : "";
    v.menu = ui::NativeMenuEntries(*w.menu(), false);
    for (int id = 0; id <= 199; ++id)
        if (ui::Command* c = w.command(id); c && id != Cmd::New) {
            v.commands.emplace_back(id, c->title());
            if (!c->shortcut().empty())
                v.shortcuts.emplace_back(c->title(), c->shortcut());
        }
    collectTrees(GTK_WIDGET(top), v.treeTexts);
    if (w.waveList) {
        NListView& list = *w.waveList->native();
        for (int r = 0; r < list.rows(); ++r)
            if (!list.itemText(r, 1).empty())
                v.waveNames.push_back(list.itemText(r, 1));
        v.waveRows = list.rows();
    }
    if (w.keybankList)
        v.keybankRows = w.keybankList->native()->rows();

    GtkWidget* view = ContentViewOf(w);
    int dx = 0, dy = 0;
    gtk_widget_translate_coordinates(view, GTK_WIDGET(top), 0, 0, &dx, &dy);
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(top));
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
    if (!shot)
        return v;
    testsupport::saveScreenshot(shot, "main-window");
    const ui::Rect barRect = w.toolBar->rect();
    v.buttonsDrawn = true;
    for (int id : {Cmd::Open, Cmd::Save, Cmd::WaveImport, Cmd::KeybankImport, Cmd::Undo, Cmd::Redo, Cmd::Search,
        Cmd::AudioMidiSetup}) {
        ui::Button* b = w.toolBar->getButton(w.command(id));
        v.buttonsDrawn = v.buttonsDrawn && b && inkIn(shot, dx, dy, b->rect(), int(barRect.x) + 1, int(barRect.y) + 1) > 8;
    }
    RichLabel* pane = w.statusBar->panes.at(1);
    const ui::Rect statusRect = w.statusBar->rect();
    v.paneDrawn = inkIn(shot, dx, dy, pane->rect(), int(statusRect.x) + 1, int(statusRect.y) + 1) > 20;
    for (const auto& block : pane->richText().blocks())
        v.paneText += block.text;
    g_object_unref(shot);
    return v;
}

} // namespace

TEST(FerrowinProgram, RunsOnTheFileGivenOnTheCommandLine)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    ferrotest::FreshHome home;
    const std::string file = ferrotest::makeUserFile(home.path() / "Drums.X7U", {"Kick", "Snare"});
    ASSERT_FALSE(file.empty());
    ProgramView seen;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    apptest::pollOnGuiThread([&] {
        Application* app = Application::instance();
        if (!app)
            return std::chrono::steady_clock::now() > deadline;
        Ferrowin* w = ferrotest::windowShowingFile(file);
        // The splash closes 650 ms after the window's init.
        const bool ready = w && !app->splash();
        if (!ready && std::chrono::steady_clock::now() < deadline)
            return false;
        // After the window's init and its first layout and paint.
        CoreApp::post([&seen, w, app] {
            CoreApp::repeatProcessEvents(300);
            if (w)
                seen = inspect(*w);
            app->quit();
        });
        return true;
    });
    EXPECT_EQ(ferrotest::runProgram({"ferrowin", file}), 0);
    ASSERT_TRUE(seen.reached);
    EXPECT_EQ(seen.title, "Drums.X7U");

    // Every command but 6 stands in the menus, as its caption with the
    // mnemonic; 83, 84 and 111 twice.
    std::multiset<std::string> labels;
    for (const auto& e : seen.menu)
        if (!e.separator)
            labels.insert(e.label);
    EXPECT_EQ(seen.commands.size(), 125u);
    std::multiset<std::string> wanted;
    for (const auto& [id, caption] : seen.commands) {
        wanted.insert(ui::ToGtkMnemonic(caption));
        if (id == Cmd::WaveImport || id == Cmd::WaveImportSingleCycle || id == Cmd::KeybankImport)
            wanted.insert(ui::ToGtkMnemonic(caption));
    }
    for (const std::string& label : wanted)
        EXPECT_GE(labels.count(label), wanted.count(label)) << label;
    EXPECT_EQ(labels.count("_New..."), 0u);
    for (const auto& [caption, shortcut] : seen.shortcuts) {
        int found = 0;
        for (const auto& e : seen.menu)
            found += e.label == ui::ToGtkMnemonic(caption) && e.shortcut == shortcut;
        EXPECT_EQ(found, 1) << caption << " " << shortcut;
    }

    EXPECT_EQ(seen.waveNames, (std::vector<std::string>{"Kick", "Snare"})) << seen.waveRows;
    EXPECT_EQ(seen.keybankRows, 1) << "the current waveform's keybank";
    EXPECT_TRUE(seen.buttonsDrawn);
    EXPECT_TRUE(seen.paneDrawn) << seen.paneText;
}

// The program started on a file that is not there, or set to open the last
// file when that file has been moved away, says so in its box over a window
// with a new document, instead of an empty window that looks like the file;
// started on a file that is there but out of reach (no permission to enter
// its folder, a disk that does not answer in time) it says why it cannot
// open it.
TEST(FerrowinProgram, AFileThatIsNotThereAtStartUpIsSaid)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    if (!ferrotest::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    enum Reach { Missing, Hung, Shut };
    const struct
    {
        const char* name;
        bool lastFile; // opened as the last file; else given on the command line
        Reach reach;   // for a file that is there: how the existence check answers
        std::string box;
    } cases[] = {{"given on the command line", false, Missing, "File not found!\nDrums.X7U"},
                 {"the last file, moved away", true, Missing, "File not found!\nDrums.X7U"},
                 {"its disk does not answer", false, Hung, "Cannot open file\nDrums.X7U\n\nThe disk does not answer"},
                 {"its folder may not be entered", false, Shut,
                  "Cannot open file\nDrums.X7U\n\nNo permission to read it"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ferrotest::FreshHome home;
        std::filesystem::path file = home.path() / "Drums.X7U";
        std::vector<std::string> args{"ferrowin"};
        // The check is held, or answers as a shut folder does for the user,
        // until the program has ended (the program runs as this process's
        // user, for whom no folder is shut when that is root).
        std::optional<uitest::HungExistenceCheck> hung;
        std::optional<uitest::AnsweredExistenceCheck> shut;
        if (c.reach != Missing) {
            ASSERT_FALSE(ferrotest::makeUserFile(file, {"Kick"}).empty());
        }
        if (c.reach == Hung)
            hung.emplace();
        if (c.reach == Shut)
            shut.emplace([](const std::string&) { return EACCES; });
        if (c.lastFile) {
            ASSERT_FALSE(ferrotest::makeUserFile(file, {"Kick"}).empty());
            {
                Application settings;
                settings.writeProfileInt("", "OnStart", 0);
                settings.writeProfileStrings("", "MRU", {file.string()});
            }
            std::filesystem::create_directories(home.path() / "elsewhere");
            std::filesystem::rename(file, home.path() / "elsewhere" / "Drums.X7U");
        } else {
            args.push_back(file.string());
        }
        ferrotest::AnsweredBoxes boxes;
        bool windowShown = false;
        std::string shownPath;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        apptest::pollOnGuiThread([&] {
            Application* app = Application::instance();
            if (!app)
                return std::chrono::steady_clock::now() > deadline;
            const bool answered = !boxes.shown.empty() && boxes.shown.back().answered;
            auto* w = app->mainWindows().empty() ? nullptr : dynamic_cast<Ferrowin*>(app->mainWindows().front());
            if (!(answered && w && ferrotest::isMapped(*w)) && std::chrono::steady_clock::now() < deadline)
                return false;
            if (w) {
                windowShown = ferrotest::isMapped(*w);
                shownPath = w->filePath;
            }
            app->quit();
            return true;
        });
        EXPECT_EQ(ferrotest::runProgram(args), 0);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.box});
        EXPECT_TRUE(!boxes.shown.empty() && boxes.shown[0].answered) << "the box was not answered";
        EXPECT_TRUE(windowShown);
        EXPECT_NE(shownPath, file.string()) << "the window claims the file";
    }
}

TEST(FerrowinProgram, ProgramShowsTheFileAndEndsOnTerminate)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    ferrotest::FreshHome home;
    const std::string file = ferrotest::makeUserFile(home.path() / "Outside.X7U", {"Kick"});
    ASSERT_FALSE(file.empty());
    ferrotest::ProgramRun run({file});
    ASSERT_TRUE(run.started());
    const std::string window = run.waitForWindow("^Outside.X7U$", 60s);
    EXPECT_FALSE(window.empty());
    if (!window.empty()) {
        testsupport::saveScreenshot("program-window", [&](const std::string& path) {
            std::filesystem::remove(path);
            return std::system(("import -window " + window + " " + path + " 2>/dev/null").c_str()) == 0
                   && std::filesystem::exists(path);
        });
    }
    EXPECT_TRUE(run.end()) << "the run did not end by itself with 0 on a terminate request";
}

// Every file named on the command line opens, and each one that cannot be
// opened says why in its box, as Open says it: a picture named first, over
// the window the program starts with, which then takes the next file; a
// file that is not there; and the file after it, in a window of its own.
TEST(FerrowinProgram, EveryFileNamedOnTheCommandLineOpensOrSaysWhyNot)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    if (!ferrotest::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    ferrotest::FreshHome home;
    const std::string a = ferrotest::makeUserFile(home.path() / "A.X7U", {"Kick"});
    const std::string b = ferrotest::makeUserFile(home.path() / "B.X7U", {"Snare"});
    ASSERT_FALSE(a.empty() || b.empty());
    // The waveform the first file was made from.
    const std::string picture = (home.path() / "Kick.wav").string();
    const std::string gone = (home.path() / "Gone.X7U").string();
    const auto box = [](const std::string& heading, const std::string& body) {
        return "[Title]\n" + heading + "\n\n[Message]\n" + body + "\n\n[OK]";
    };
    const std::vector<std::string> boxes{box("Unsupported file type", "Kick.wav"), box("File not found!", "Gone.X7U")};

    ferrotest::ProgramRun run({picture, a, gone, b});
    ASSERT_TRUE(run.started());
    const std::string window = run.waitForWindow("^ZodoverBackup$", 60s);
    ASSERT_FALSE(window.empty()) << "the run did not start on a new document";
    std::vector<std::string> said;
    while (said.size() < boxes.size()) {
        said.push_back(run.boxText(window, [] { return true; }));
        if (said.back().find("[Message]") == std::string::npos)
            break;
        // OK, and the next file goes on.
        const std::vector<std::string> shown = run.windows();
        for (const std::string& id : shown)
            if (id != window) {
                xdotool({"windowfocus", "--sync", id});
                xdotool({"key", "Return"});
            }
        EXPECT_TRUE(run.waitFor([&] { return run.windows() != shown; }, 20s)) << "the box stayed";
    }
    EXPECT_EQ(said, boxes);
    // The started window shows the first file, the second file has a window
    // of its own, and no other window is left.
    const std::vector<std::string> files{"A.X7U", "B.X7U"};
    std::vector<std::string> named;
    run.waitFor(
        [&] {
            named.clear();
            for (const std::string& name : files)
                for (const std::string& id : run.windows("^" + name + "$"))
                    named.push_back(name + (id == window ? " (started)" : ""));
            return named.size() == files.size() && run.windows().size() == files.size();
        },
        60s);
    EXPECT_EQ(named, (std::vector<std::string>{"A.X7U (started)", "B.X7U"}));
    EXPECT_EQ(run.windows().size(), files.size()) << "a window more than the files'";
    EXPECT_TRUE(run.end()) << "the run did not end by itself with 0 on a terminate request";
}

// A big file named twice on the command line opens in one window: the
// second name comes while the first window still reads the file, and finds
// the window that loads it.
TEST(FerrowinProgram, AFileNamedTwiceOpensInOneWindow)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    if (!ferrotest::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    ferrotest::FreshHome home;
    // 40 waveforms of a second each: some 40 MB.
    const std::string big = ferrotest::makeFileOfWaves(home.path() / "Big.X7U", 40, 500000);
    ASSERT_FALSE(big.empty());
    ASSERT_GT(std::filesystem::file_size(big), 38'000'000u);

    ferrotest::ProgramRun run({big, big});
    ASSERT_TRUE(run.started());
    // Every window the run shows is on the file once no load is left (a
    // window that loads shows a new document's name) and the splash has gone.
    std::vector<std::string> shown, all;
    run.waitFor(
        [&] {
            shown = run.windows("^Big.X7U$");
            all = run.windows();
            return !shown.empty() && shown.size() == all.size();
        },
        120s);
    EXPECT_EQ(shown.size(), 1u) << "windows on the file";
    EXPECT_EQ(all.size(), 1u) << "windows of the run";
    EXPECT_TRUE(run.end()) << "the run did not end by itself with 0 on a terminate request";
}

// A launch that names files opens those and says why for each that cannot
// open: the start-up choice (here: reopen the last file) does not run, and
// a window is left without a file only when none of the named ones opened.
// The boxes are answered once all have shown: a damaged file that the
// window the program starts with loads says why over the box of a later
// file that cannot open, and the window gives way to the one of the file
// that opened while that box still waits for its answer; the files after
// it still open.
TEST(FerrowinProgram, ALaunchThatNamesFilesLeavesNoEmptyWindowBesideThem)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    if (!ferrotest::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    const struct
    {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> said; // the files the boxes name
        std::vector<std::string> titles; // of the windows left
    } cases[] = {
        {"a damaged file first", {"Bad.X7U", "A.X7U"}, {"Bad.X7U"}, {"A.X7U"}},
        {"a damaged file last", {"A.X7U", "Bad.X7U"}, {"Bad.X7U"}, {"A.X7U"}},
        {"a picture first", {"Kick.wav", "A.X7U"}, {"Kick.wav"}, {"A.X7U"}},
        {"only a damaged file", {"Bad.X7U"}, {"Bad.X7U"}, {"ZodoverUser"}},
        {"only a picture", {"Kick.wav"}, {"Kick.wav"}, {"ZodoverBackup"}},
        {"a damaged file fails under a picture's box",
         {"Bad.X7U", "A.X7U", "Kick.wav", "B.X7U"},
         {"Kick.wav", "Bad.X7U"},
         {"A.X7U", "B.X7U"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ferrotest::FreshHome home;
        ASSERT_FALSE(ferrotest::makeUserFile(home.path() / "A.X7U", {"Kick"}).empty());
        ASSERT_FALSE(ferrotest::makeUserFile(home.path() / "B.X7U", {"Snare"}).empty());
        const std::string last = ferrotest::makeUserFile(home.path() / "Last.X7U", {"Snare"});
        ASSERT_FALSE(last.empty());
        {
            std::ofstream(home.path() / "Bad.X7U", std::ios::binary) << "YAMAHA-YSFC 4.0.5";
            Application settings;
            settings.writeProfileInt("", "OnStart", 0);
            settings.writeProfileStrings("", "MRU", {last});
        }
        std::vector<std::string> args{"ferrowin"};
        for (const std::string& name : c.files)
            args.push_back((home.path() / name).string());
        ferrotest::AnsweredBoxes boxes;
        boxes.answerWhen([&] { return boxes.shown.size() >= c.said.size(); });
        std::vector<std::string> titles;
        bool settled = false;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        apptest::pollOnGuiThread([&] {
            Application* app = Application::instance();
            if (!app)
                return std::chrono::steady_clock::now() > deadline;
            titles.clear();
            // Quit, as a user can, once no box waits for its answer.
            settled = boxes.shown.size() >= c.said.size() && !app->activeDialogId();
            for (const auto& box : boxes.shown)
                settled = settled && box.answered;
            for (DocumentWindow* d : DocumentWindow::m_windows) {
                settled = settled && !d->isLoading() && !d->isDismissed() && ferrotest::isMapped(*d);
                titles.push_back(d->windowTitle());
            }
            settled = settled && titles.size() == c.titles.size();
            if (!settled && std::chrono::steady_clock::now() < deadline)
                return false;
            app->quit();
            return true;
        });
        EXPECT_EQ(ferrotest::runProgram(args), 0);
        EXPECT_TRUE(settled) << "the run did not settle";
        EXPECT_EQ(titles, c.titles);
        std::vector<std::string> said;
        for (const auto& box : boxes.shown)
            for (const std::string& name : c.files)
                if ((box.heading + box.body).find(name) != std::string::npos)
                    said.push_back(name);
        EXPECT_EQ(said, c.said) << testing::PrintToString(boxes.texts());
    }
}

namespace {

// Holds the loader of a file of many waveforms at its first step until
// released (at most 30 s); the loads of smaller files pass. The hook holds
// only the shared state, so that a loader still in it when the test ends
// finds it.
class HeldLoad
{
public:
    struct State
    {
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
    };

    explicit HeldLoad(int waves)
        : m_old(DocumentWindow::setLoadStepHook([state = m_state, waves](int, int total) {
              if (total < waves || state->released)
                  return;
              state->held = true;
              const auto end = std::chrono::steady_clock::now() + 30s;
              while (!state->released && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(1ms);
          }))
    {
    }
    ~HeldLoad()
    {
        m_state->released = true;
        DocumentWindow::setLoadStepHook(std::move(m_old));
    }
    HeldLoad(const HeldLoad&) = delete;
    HeldLoad& operator=(const HeldLoad&) = delete;

    const std::shared_ptr<State>& state() const { return m_state; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
    DocumentWindow::LoadStepHook m_old;
};

// The window to be asked and below it the other one (a bare server places
// both at one spot), so that the clicks at the top of the first reach it;
// false when they did not move there.
bool oneBelowTheOther(ui::Window& top, ui::Window& below)
{
    top.setWindowRect({0, 0, 900, 600});
    // As low as the screen lets it.
    below.setWindowRect({0, 640, 900, 600});
    const auto originY = [](const ui::Window& w) {
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(GtkWindowOf(w.windowId())));
        int x = -1, y = -1;
        if (window)
            gdk_window_get_origin(window, &x, &y);
        return y;
    };
    const bool placed =
        pumpUntil([&] { return originY(top) < 100 && originY(below) >= 400; }, testsupport::kEventLimit);
    if (!placed)
        ADD_FAILURE() << "the windows lie at " << originY(top) << " and " << originY(below);
    return placed;
}

} // namespace

// A question of the program waits for its answer while a file named at the
// launch fails to load (its loader held until the question shows): the
// window that loaded it gives way under the question to the window of the
// file that opened, and the answer is carried out by the windows left.
// Asked by the loading window: a file of the recent files that has gone,
// which OK takes off the list all windows show; asked by the other one:
// whether to save its changes as the program quits.
TEST(FerrowinProgram, AWindowThatGivesWayUnderAQuestionIsNotUsedAfterTheAnswer)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    if (!ferrotest::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    constexpr int kWaves = 8;
    // What the window asked does, as the user; false when a step failed.
    using Ask = std::function<bool(Ferrowin& asked, const std::filesystem::path& gone)>;
    const Ask recentFile = [](Ferrowin& asked, const std::filesystem::path& gone) {
        std::string miss;
        const bool chosen = ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*asked.menu()),
                                                         {"_File", "_Recent Files", gone.string()}, true, &miss);
        EXPECT_TRUE(chosen) << miss;
        return chosen;
    };
    const Ask quitWithChanges = [](Ferrowin& shown, const std::filesystem::path&) {
        // The first waveform renamed in its row, then Ctrl+Q.
        NListView& list = *shown.waveList->native();
        xdotool({"windowfocus", "--sync", xid(shown)});
        const auto [x, y] = ferrotest::cellCentre(list, 0, 0);
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        if (!pumpUntil([&] { return list.isFocused() && list.curSel() == 0; }, testsupport::kEventLimit)) {
            ADD_FAILURE() << "the click did not select the first waveform";
            return false;
        }
        xdotool({"key", "F2"});
        GtkWindow* top = GtkWindowOf(shown.windowId());
        if (!pumpUntil(
                [&] {
                    GtkWidget* focus = gtk_window_get_focus(top);
                    return GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus);
                },
                testsupport::kEventLimit)) {
            ADD_FAILURE() << "F2 did not begin the rename";
            return false;
        }
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "20", "Renamed"});
        xdotool({"key", "Return"});
        if (!pumpUntil([&] { return shown.isDocumentModified(); }, testsupport::kEventLimit)) {
            ADD_FAILURE() << "the rename did not change the document";
            return false;
        }
        xdotool({"key", "ctrl+q"});
        return true;
    };
    const struct
    {
        const char* name;
        std::vector<std::string> files;
        bool loadingWindowAsked; // else the one that shows a file
        Ask ask;
        std::string key; // the answer to the question
        std::vector<std::string> said; // the files the boxes name
        std::vector<std::string> titles; // of the windows left; none: the run ends by itself
        std::vector<std::string> recent; // the files of the recent files after the run
    } cases[] = {
        {"a gone recent file chosen in the loading window", {"Big.X7U", "A.X7U"}, true, recentFile, "Return",
         {"Gone.X7U", "Big.X7U"}, {"A.X7U"}, {"A.X7U"}},
        {"Quit with changes in the other window", {"A.X7U", "Big.X7U"}, false, quitWithChanges, "n",
         {"A.X7U", "Big.X7U"}, {}, {"A.X7U", "Gone.X7U"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ferrotest::FreshHome home;
        ASSERT_FALSE(ferrotest::makeUserFile(home.path() / "A.X7U", {"Kick"}).empty());
        // A file whose last waveform is damaged: the load fails at its end.
        const std::filesystem::path big = home.path() / "Big.X7U";
        ASSERT_FALSE(ferrotest::makeFileOfWaves(big, kWaves).empty());
        {
            std::fstream file(big, std::ios::in | std::ios::out | std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const size_t last = bytes.rfind("Data");
            ASSERT_NE(last, std::string::npos);
            file.seekp(std::streamoff(last));
            file.write("Dxta", 4);
        }
        const std::filesystem::path gone = home.path() / "Gone.X7U";
        {
            Application settings;
            settings.writeProfileInt("", "OnStart", 0);
            settings.writeProfileStrings("", "MRU", {gone.string()});
        }
        std::vector<std::string> args{"ferrowin"};
        for (const std::string& name : c.files)
            args.push_back((home.path() / name).string());

        const HeldLoad hold(kWaves);
        // The question lets the loader go as it opens; the boxes are answered
        // once the loader's has shown over it.
        ferrotest::AnsweredBoxes boxes(
            [state = hold.state()] {
                state->released = true;
                return std::string();
            },
            c.key);
        boxes.answerWhen([&] { return boxes.shown.size() >= c.said.size(); });
        bool tried = false, asked = false, quit = false, settled = false;
        std::vector<std::string> titles;
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        const guint poll = apptest::pollOnGuiThread([&] {
            Application* app = Application::instance();
            if (!app)
                return false;
            Ferrowin *loading = nullptr, *shown = nullptr;
            titles.clear();
            for (DocumentWindow* d : DocumentWindow::m_windows) {
                auto* f = dynamic_cast<Ferrowin*>(d);
                if (f && ferrotest::isMapped(*f) && !f->isDismissed())
                    (f->isLoading() ? loading : shown) = f;
                titles.push_back(d->windowTitle());
            }
            // Asked once the splash has gone, the file has opened and the
            // other one is held in its load.
            if (!tried) {
                if (hold.state()->held && loading && shown && shown->windowTitle() == "A.X7U" && !app->splash()
                    && !app->activeDialogId()) {
                    tried = true;
                    Ferrowin& window = c.loadingWindowAsked ? *loading : *shown;
                    asked = oneBelowTheOther(window, c.loadingWindowAsked ? *shown : *loading) && c.ask(window, gone);
                } else if (std::chrono::steady_clock::now() < deadline) {
                    return false;
                }
            }
            settled = asked && !c.titles.empty() && boxes.shown.size() >= c.said.size() && !app->activeDialogId()
                      && titles == c.titles;
            if (asked && !settled && std::chrono::steady_clock::now() < deadline)
                return false;
            quit = true;
            app->quit();
            return true;
        });
        EXPECT_EQ(ferrotest::runProgram(args), 0);
        if (!quit)
            g_source_remove(poll);
        EXPECT_TRUE(hold.state()->held) << "the loader never reached its first step";
        EXPECT_TRUE(asked) << "the question was not asked";
        if (c.titles.empty()) {
            EXPECT_FALSE(quit) << "the run did not end by itself";
        } else {
            EXPECT_TRUE(settled) << "the run did not settle";
            EXPECT_EQ(titles, c.titles);
        }
        std::vector<std::string> said;
        for (const auto& box : boxes.shown)
            for (const std::string name : {"A.X7U", "Big.X7U", "Gone.X7U"})
                if ((box.heading + box.body).find(name) != std::string::npos)
                    said.push_back(name);
        EXPECT_EQ(said, c.said) << testing::PrintToString(boxes.texts());
        std::vector<std::string> recent;
        for (const std::string& path : Application().readProfileStrings("", "MRU"))
            recent.push_back(std::filesystem::path(path).filename().string());
        EXPECT_EQ(recent, c.recent);
    }
}
