// The user's road through the program, in process (qmain) under Xvfb: a
// fresh home whose start-up option makes a new user file, waveforms imported
// through the real menu bar and file chooser, one dragged from another
// program onto the list and a user file onto the window, an audition on the
// null audio device, performances made from them, the file saved, closed,
// opened again, an undone and redone deletion, the exports, and saving again
// giving the same bytes. Every path is typed into its chooser as a user types
// it (Ctrl+L, the path, Return). A step whose real way fails is a failed
// step; where the road can go on another way it does, to show what follows.
// Message boxes are answered by their test backend (Yes or OK).
#include "app/AppDelegate.h"
#include "app/CommandIds.h"
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/LoopEditDlg.h"
#include "app/PatchListView.h"
#include "app/QMain.h"
#include "app/WaveEditor.h"
#include "app/WaveListView.h"
#include "audio/AudioOut.h"
#include "audio/IAudioSource.h"
#include "core/XmlElement.h"
#include "editor/MidiEdit.h"
#include "editor/Panel.h"
#include "instrument/X7_Document.h"
#include "core/OSServices.h"
#include "platform/DragDrop.h"
#include "platform/NativeMenu.h"
#include "platform/NListViewGtk.h"
#include "platform/NativeWindowGtk.h"
#include "platform/ResourcePath.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/DialogAnswers.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/audio/InstrumentFixtures.h"
#include "tests/support/DragSourceProgram.h"
#include "tests/support/EventLimit.h"
#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"
#include "ui/NComposite.h"
#include "ui/TabCtrl.h"
#include "ui/NListView.h"
#include "ui/ValueEdit.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// ---- Pumping and xdotool -----------------------------------------------------------------

// Runs GUI tasks and native events until `done` or the limit.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
{
    return ferrotest::pumpUntil(done, limit);
}

void pump(std::chrono::milliseconds time)
{
    waitFor([] { return false; }, time);
}

// xdotool, pumping meanwhile, given 10 s to end.
using ferrotest::xdotool;

using ferrotest::xidOf;

void focus(GtkWidget* widget)
{
    xdotool({"windowfocus", "--sync", xidOf(widget)});
}

using ferrotest::menuItemLabeled;

// The screen centre of a GTK widget.
std::pair<int, int> centreOf(GtkWidget* widget)
{
    return ferrotest::screenCentreOf(widget);
}

// Where the last choice through a menu bar stopped, for a step's message.
std::string g_menuMiss;

bool chooseFromMenuBar(ui::Window& w, const std::vector<std::string>& path)
{
    g_menuMiss.clear();
    GtkWidget* bar = w.menu() ? ui::NativeMenuWidget(*w.menu()) : nullptr;
    return ferrotest::chooseFromMenuBar(bar, path, true, &g_menuMiss);
}

bool chooseFromMenuBar(ui::Window& w, const std::string& title, const std::string& entry)
{
    return chooseFromMenuBar(w, std::vector<std::string>{title, entry});
}

// Clicks a list's row as a user does; true once it is the current row
// (false at once for a list that is not shown).
bool clickRow(NListView& list, int row, int column = 1)
{
    if (!gtk_widget_get_mapped(GTK_WIDGET(ListTreeViewOf(list))))
        return false;
    auto [x, y] = ferrotest::cellCentre(list, row, column);
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    return waitFor([&] { return list.curSel() == row; }, testsupport::kEventLimit);
}


// ---- Dialog answers ------------------------------------------------------------------

using ferrotest::accept;
using ferrotest::answers;
using ferrotest::ChooserScript;
using ferrotest::typed;

// The chooser's list of files (its only tree view shown).
GtkTreeView* fileListOf(GtkWidget* widget)
{
    if (GTK_IS_TREE_VIEW(widget) && gtk_widget_get_mapped(widget))
        return GTK_TREE_VIEW(widget);
    GtkTreeView* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l && !found; l = l->next)
            found = fileListOf(GTK_WIDGET(l->data));
        g_list_free(children);
    }
    return found;
}

// The screen centre of a toolkit widget.
std::pair<int, int> centreOf(const ui::Widget& widget)
{
    const ui::Point p = widget.toScreen(ui::Point{widget.rect().width / 2, widget.rect().height / 2});
    return {int(p.x), int(p.y)};
}

// Answers the next modal dialog of the program from a GLib source of its
// own (the dialog runs a loop of its own): `act` gets it once it shows.
class DialogScript
{
public:
    explicit DialogScript(std::function<bool(ui::Dialog&)> act) : m_act(std::move(act))
    {
        m_source = g_timeout_add(100, tick, this);
    }
    ~DialogScript()
    {
        if (m_source)
            g_source_remove(m_source);
    }
    bool ran = false;
    bool done = false;

private:
    static gboolean tick(gpointer p)
    {
        auto* s = static_cast<DialogScript*>(p);
        Application* app = Application::instance();
        auto* dialog = app ? dynamic_cast<ui::Dialog*>(ui::Window::getWindow(app->activeDialogId())) : nullptr;
        if (!dialog || !ferrotest::isMapped(*dialog))
            return G_SOURCE_CONTINUE;
        s->m_source = 0;
        s->ran = true;
        pump(300ms);
        s->done = s->m_act(*dialog);
        return G_SOURCE_REMOVE;
    }
    std::function<bool(ui::Dialog&)> m_act;
    guint m_source = 0;
};

// Clicks a value field, types the number and Tab to the next field, as a
// user types it before clicking OK (Return in the field would take OK at once).
void typeValue(const ui::Widget& field, int value)
{
    auto [x, y] = centreOf(field);
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    pump(200ms);
    xdotool({"type", "--delay", "40", std::to_string(value)});
    xdotool({"key", "Tab"});
}

// Message boxes: Yes where offered, else OK, else the first button. Once
// the road has given up, No where offered: a document whose save went
// wrong is let go so that the program can end.
struct AnsweringBoxes
{
    AnsweringBoxes()
    {
        previous = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion done) {
            asked.push_back(r.message);
            int answer = r.buttons.empty() ? 1 : r.buttons.front().id;
            const int wanted = discard ? ui::ResultNo : ui::ResultYes;
            for (const auto& b : r.buttons)
                if (b.id == wanted)
                    answer = wanted;
            if (done)
                done(answer);
            return answer;
        });
    }
    ~AnsweringBoxes() { SetMessageBoxBackend(previous); }
    std::vector<std::string> asked;
    MessageBoxShow previous;
    bool discard = false;
};

// ---- Audio tap ---------------------------------------------------------------------------

// Plays the delegate's mixer into the output and keeps the loudest sample.
class Tap : public IAudioSource
{
public:
    explicit Tap(IAudioSource& inner) : m_inner(inner) {}
    void prepareSource(Rate rate, int blockSize) override { m_inner.prepareSource(rate, blockSize); }
    void getNextBlock(AudioBufferRef<double> buffer) override
    {
        m_inner.getNextBlock(buffer);
        double peak = 0;
        for (std::size_t c = 0; c < buffer.channelCount; ++c)
            for (double v : buffer[c])
                peak = std::max(peak, std::abs(v));
        ++blocks;
        if (peak > 1e-6)
            ++loud;
    }
    std::atomic<long> blocks{0};
    std::atomic<long> loud{0};

private:
    IAudioSource& m_inner;
};

// ---- Files -------------------------------------------------------------------------------

std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The bytes of the RIFF chunk `id` of a WAV file (empty when missing).
std::string wavChunk(const std::string& bytes, const std::string& id)
{
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string name = bytes.substr(at, 4);
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (name == id)
            return bytes.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

// 16-bit PCM WAV: mono or stereo frames of a sine, optionally looped.
std::vector<uint8_t> makeWav(int channels, int frames, double hz, int loopStart = -1, int loopEnd = -1)
{
    testsupport::Bytes fmt;
    fmt.le16(1).le16(uint16_t(channels)).le32(44100).le32(uint32_t(44100 * 2 * channels)).le16(uint16_t(2 * channels))
        .le16(16);
    testsupport::Bytes data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data.le16(uint16_t(int16_t(std::lround(12000 * std::sin(2 * M_PI * hz * i / 44100.0 + c)))));
    std::vector<fixtures::Chunk> chunks{fixtures::chunk("fmt ", fmt.data()), fixtures::chunk("data", data.data())};
    if (loopEnd > 0)
        chunks.push_back(fixtures::smplChunk(60, uint32_t(loopStart), uint32_t(loopEnd)));
    return fixtures::riff("WAVE", chunks);
}

std::vector<std::string> waveNames(Ferrowin& w)
{
    std::vector<std::string> names;
    if (!w.waveList)
        return names;
    NListView& list = *w.waveList->native();
    for (int r = 0; r < list.rows(); ++r)
        if (!list.itemText(r, 1).empty())
            names.push_back(list.itemText(r, 1));
    return names;
}

// One step of the road and what it showed.
struct Step
{
    std::string name;
    bool ok = false;
    std::string note;
};

} // namespace

TEST(FerrowinUserRoad, ImportAuditionSaveReopenUndoAndExport)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    if (!xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    setenv("GSETTINGS_BACKEND", "memory", 0);
    ferrotest::FreshHome home;
    const fs::path dir = home.path() / "road";
    const fs::path sources = dir / "sources";
    fs::create_directories(sources);
    const std::map<std::string, std::vector<uint8_t>> wavs{
        {"Kick", makeWav(1, 6000, 80)},
        {"Pad", makeWav(2, 9000, 220)},
        {"Loop", makeWav(1, 8000, 440, 1000, 7999)},
        {"Snare", makeWav(1, 5000, 180)},
    };
    for (const auto& [name, bytes] : wavs)
        writeBytes((name == "Snare" ? dir : sources) / (name + ".wav"), bytes);

    // "OnStart" 1: a new Zodover user file at start-up.
    {
        Application settings;
        settings.writeProfileInt("", "OnStart", 1);
    }

    std::vector<Step> steps;
    auto step = [&steps](const std::string& name, bool ok, const std::string& note = {}) {
        steps.push_back({name, ok, note});
        return ok;
    };
    // Chooses a command from the window's menu bar as a user does. When the
    // menu does not take the click, the command is posted so that the road
    // goes on, and the step of that choice has failed.
    auto fromMenu = [&step](Ferrowin& w, const std::vector<std::string>& path, int id) {
        std::string name;
        for (const std::string& title : path)
            name += (name.empty() ? "" : " > ") + title;
        if (step(name + " is chosen from the menu", chooseFromMenuBar(w, path), g_menuMiss))
            return;
        Application::instance()->postCommand(w, id);
    };
    AnsweringBoxes boxes;
    const fs::path a = dir / "a.X7U", b = dir / "b.X7U", c = dir / "c.X7U";
    std::string aBytes;
    bool started = false;
    std::optional<std::chrono::steady_clock::time_point> quitKeyAt;
    bool quitKeyMissed = false;
    // The desktop's opener is a script that records what it is given.
    const fs::path resources = fs::path(FERROWIN_PROGRAM).parent_path() / "resources";
    const fs::path launched = home.path() / "launched.txt";
    const fs::path bin = home.path() / "bin";
    fs::create_directories(bin);
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << launched.string() << "'; done\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    apptest::pollOnGuiThread([&] {
        Ferrowin* w = ferrotest::documentWindow();
        const bool ready = w && ferrotest::isMapped(*w) && w->xdoc() && Application::instance() &&
                           !Application::instance()->splash();
        if (!ready && std::chrono::steady_clock::now() < deadline)
            return false;
        if (started)
            return true;
        started = true;
        if (!ready) {
            step("window", false, std::string(w ? "" : "no main window; ") +
                                       (Application::instance()->splash() ? "the splash screen stayed" : ""));
            Application::instance()->quit();
            return true;
        }
        pump(500ms);
        AppDelegate* d = TheAppDelegate();
        step("starts on a new X7U", w->xdoc()->isUser() && waveNames(*w).empty(), w->windowTitle());

        // File > Import Waveforms...: the sources folder typed into the
        // chooser, Ctrl+A picks its three WAVs, Return takes them.
        {
            int selected = 0;
            ChooserScript script([&](GtkFileChooser* chooser) {
                const auto pickAll = [&] {
                    // A click on the first file once the chooser lists
                    // the folder, then Ctrl+A.
                    GtkTreeView* files = nullptr;
                    waitFor(
                        [&] {
                            files = fileListOf(GTK_WIDGET(chooser));
                            GtkTreeModel* model = files ? gtk_tree_view_get_model(files) : nullptr;
                            return model && gtk_tree_model_iter_n_children(model, nullptr) == 3;
                        },
                        10s);
                    if (!files)
                        return;
                    pt::clickFirstRow(files);
                    xdotool({"key", "ctrl+a"});
                    waitFor(
                        [&] {
                            GSList* picked = gtk_file_chooser_get_filenames(chooser);
                            selected = int(g_slist_length(picked));
                            g_slist_free_full(picked, g_free);
                            return selected == 3;
                        },
                        5s);
                };
                const auto inSources = [&] {
                    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
                    const bool there = folder && fs::path(folder) == sources;
                    g_free(folder);
                    return there;
                };
                const bool focused = ferrotest::hasKeyboard(chooser);
                const bool answered = answers(chooser, [&] {
                    xdotool({"key", "ctrl+l"});
                    xdotool({"type", "--delay", "20", sources.string() + "/"});
                    // Return again when the first found the chooser busy.
                    for (int attempt = 0; attempt < 2 && !inSources(); ++attempt) {
                        xdotool({"key", "Return"});
                        waitFor(inSources, 5s);
                    }
                    pickAll();
                    xdotool({"key", "Return"});
                });
                if (!answered) {
                    std::cout << "road: the typed folder and Ctrl+A got no answer from the chooser\n";
                    gtk_file_chooser_set_current_folder(chooser, sources.c_str());
                    pump(500ms);
                    gtk_file_chooser_select_all(chooser);
                    accept(chooser);
                }
                return answered && focused;
            });
            const bool chosen = chooseFromMenuBar(*w, "_File", "Import _Waveforms...");
            const bool three = waitFor([&] { return waveNames(*w).size() == 3; }, 30s);
            auto names = waveNames(*w);
            std::sort(names.begin(), names.end());
            step("File > Import Waveforms... imports three", chosen && script.ran && three &&
                     names == std::vector<std::string>{"Kick", "Loop", "Pad"},
                 std::to_string(names.size()) + " rows, " + std::to_string(selected) + " picked");
            step("the sources folder typed into the chooser, Ctrl+A and Return take three", script.typed,
                 std::to_string(selected) + " picked");
        }

        // Files dragged from another program: Snare.wav onto the waveform
        // list (a fourth row), Other.X7U onto the window (a window of its
        // own opens it, the first one being edited).
        {
            const fs::path other = dir / "other" / "Other.X7U";
            fs::create_directories(other.parent_path());
            ferrotest::makeUserFile(other, {"Bell"});
            GtkWidget* list = GTK_WIDGET(ListTreeViewOf(*w->waveList->native()));
            int listX = 0, listY = 0, windowX = 0, windowY = 0;
            std::tie(listX, listY) = centreOf(list);
            GtkWidget* content = ContentViewOf(*w);
            GtkAllocation area;
            gtk_widget_get_allocation(content, &area);
            std::tie(windowX, windowY) = centreOf(content);
            windowY += area.height / 2 - 6; // the status bar
            // The source's window lies where the main window does not (at
            // least where it is pressed), and covers neither place.
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gtk_widget_get_window(gtk_widget_get_toplevel(content)), &frame);
            int sourceX = 1140, sourceY = 940;
            for (const auto& corner : {std::pair{1140, 940}, std::pair{20, 940}, std::pair{1150, 20}, std::pair{20, 20}}) {
                const int x = corner.first, y = corner.second;
                const auto covers = [&](int px, int py) {
                    return px >= x - 5 && px < x + 125 && py >= y - 5 && py < y + 85;
                };
                const bool pressedOnMain = x + 60 >= frame.x && x + 60 < frame.x + frame.width && y + 40 >= frame.y &&
                                           y + 40 < frame.y + frame.height;
                if (!pressedOnMain && !covers(listX, listY) && !covers(windowX, windowY)) {
                    sourceX = x;
                    sourceY = y;
                    break;
                }
            }
            std::string onList, onWindow;
            {
                testsupport::DragSourceProgram snare(FERROWIN_DRAG_SOURCE, sourceX, sourceY,
                                                     {(dir / "Snare.wav").string()}, waitFor, xdotool);
                onList = snare.dropAt(listX, listY);
            }
            const bool four = waitFor([&] { return waveNames(*w).size() == 4; }, 30s);
            const auto names = waveNames(*w);
            step("Snare.wav dragged onto the waveform list adds a fourth row",
                 onList.empty() && four && std::count(names.begin(), names.end(), "Snare") == 1,
                 onList + (onList.empty() ? "" : "; ") + std::to_string(names.size()) + " rows");
            {
                testsupport::DragSourceProgram file(FERROWIN_DRAG_SOURCE, sourceX, sourceY, {other.string()}, waitFor,
                                                    xdotool);
                onWindow = file.dropAt(windowX, windowY);
            }
            Ferrowin* shown = nullptr;
            const bool opened = waitFor(
                [&] {
                    for (ui::Window* m : Application::instance()->mainWindows())
                        if (auto* f = dynamic_cast<Ferrowin*>(m);
                            f && f != w && f->filePath == other.string() && !f->isLoading() && f->xdoc())
                            shown = f;
                    return shown != nullptr;
                },
                30s);
            step("Other.X7U dragged onto the window opens in a window of its own",
                 onWindow.empty() && opened && waveNames(*shown) == std::vector<std::string>{"Bell"} &&
                     waveNames(*w).size() == 4,
                 onWindow);
            if (shown) {
                const bool chosen = chooseFromMenuBar(*shown, "_File", "_Close");
                const bool closed = waitFor([] { return Application::instance()->mainWindows().size() == 1; }, 10s);
                step("File > Close closes the dropped file's window", chosen && closed);
            }
        }

        // Space plays the current keybank; the mixer renders into the null
        // device; Space again stops it.
        if (d && AudioOut::isOpen()) {
            Tap tap(d->m_mixer);
            AudioOut::close();
            IAudioSource* old = AudioOut::setAudioSource(&tap);
            AudioOut::open(d->m_audio_settings);
            // The looped waveform: it sounds until Space stops it (a one-shot
            // ends by itself before the check).
            NListView& waves = *w->waveList->native();
            int looped = -1;
            for (int r = 0; r < waves.rows() && looped < 0; ++r)
                if (waves.itemText(r, 1) == "Loop")
                    looped = r;
            const bool loopChosen = looped >= 0 && clickRow(waves, looped);
            pump(300ms);
            focus(ContentViewOf(*w));
            // Space is the window's accelerator of 91. When it does not reach
            // the window, 91 is posted so that the road goes on, and the
            // step has failed.
            std::string how;
            auto toggle = [&](bool play) {
                if (!w->command(Cmd::KeybankPlay)->isEnabled())
                    how += " 91 is off;";
                xdotool({"key", "space"});
                if (waitFor([&] { return w->waveEditor->source.playing.load() == play; }, 5s))
                    return true;
                how += play ? " Space did not start playback (Play posted);" : " Space did not stop it (Play posted);";
                Application::instance()->postCommand(*w, Cmd::KeybankPlay);
                return waitFor([&] { return w->waveEditor->source.playing.load() == play; }, 5s);
            };
            const bool playing = toggle(true);
            const long before = tap.loud.load();
            const bool loud = waitFor([&] { return tap.loud.load() > before + 3; }, 10s);
            const bool stopped = toggle(false);
            AudioOut::close();
            AudioOut::setAudioSource(old);
            AudioOut::open(d->m_audio_settings);
            step("Space auditions and stops", loopChosen && playing && loud && stopped,
                 std::string(loopChosen ? "" : "the looped waveform was not chosen; ") + (playing ? "" : "no voice; ") + (loud ? "" : "silent; ") + (stopped ? "" : "not stopped"));
            step("Space reaches the window", how.empty(), how);
        } else {
            step("Space auditions and stops", false, "the null audio output did not open");
        }

        // 64 with a performance slot current: AWM2 performances.
        {
            w->waveList->native()->setCurSel(0, {});
            w->waveList->native()->selectAll();
            w->perfList->native()->setCurSel(0, {});
            pump(200ms);
            const int before = w->xdoc()->perfs.empty() ? 0 : w->xdoc()->perfs[0]->nonEmptyCount();
            fromMenu(*w, {"_Edit", "Waveform", "Create AWM2 Performances"}, 64);
            const bool made = waitFor([&] { return w->xdoc()->perfs[0]->nonEmptyCount() > before; }, 10s);
            step("64 makes AWM2 performances", made);
        }

        // File > Save As... a.X7U.
        {
            ChooserScript script(typed(a));
            const bool chosen = chooseFromMenuBar(*w, "_File", "Save _As...");
            const bool saved = waitFor([&] { return fs::exists(a) && !w->d_func()->documentModified; }, 20s);
            aBytes = readText(a);
            step("File > Save As... writes a.X7U", chosen && saved && !aBytes.empty());
            step("a.X7U typed into the Save chooser", script.typed);
        }

        // 10 closes; File > Open... reopens it (path typed, Return).
        // (The window closing is the last main window: a new one is made
        // first so that the program keeps running.)
        fromMenu(*w, {"_File", "New", "Zodover Backup File"}, 2);
        waitFor([] { return Application::instance()->mainWindows().size() == 2; }, 10s);
        // The new window is moved off the first one's menu bar, as a user
        // drags it aside.
        for (ui::Window* m : Application::instance()->mainWindows())
            if (m != w)
                xdotool({"windowmove", "--sync", ferrotest::xidOf(*m), "700", "400"});
        pump(300ms);
        fromMenu(*w, {"_File", "_Close"}, 10);
        waitFor([] { return Application::instance()->mainWindows().size() == 1; }, 10s);
        w = ferrotest::documentWindow();
        {
            ChooserScript script(typed(a));
            const bool chosen = w && chooseFromMenuBar(*w, "_File", "_Open...");
            const bool opened = waitFor(
                [&] {
                    w = nullptr;
                    for (ui::Window* m : Application::instance()->mainWindows())
                        if (auto* f = dynamic_cast<Ferrowin*>(m); f && f->filePath == a.string() && !f->isLoading())
                            w = f;
                    return w != nullptr;
                },
                30s);
            auto names = opened ? waveNames(*w) : std::vector<std::string>{};
            std::sort(names.begin(), names.end());
            step("10 closes, File > Open... reopens a.X7U", chosen && opened &&
                     names == std::vector<std::string>{"Kick", "Loop", "Pad", "Snare"});
            step("a.X7U typed into the Open chooser", script.typed);
        }
        if (!w) {
            Application::instance()->quit();
            return true;
        }

        // 69 (Yes), 25, 26, 25; Ctrl+S gives the same bytes.
        {
            w->pageTabs->selectTabId(XView::WavePageId);
            w->waveList->native()->setCurSel(1, {});
            pump(300ms);
            auto choose = [&](const std::vector<std::string>& path, int id) {
                fromMenu(*w, path, id);
                pump(300ms);
                return waveNames(*w).size();
            };
            const size_t afterDelete = choose({"_Edit", "Waveform", "_Delete"}, 69);
            const size_t afterUndo = choose({"_Edit", "_Undo"}, 25);
            const size_t afterRedo = choose({"_Edit", "_Redo"}, 26);
            const size_t afterUndo2 = choose({"_Edit", "_Undo"}, 25);
            step("69, 25, 26, 25 delete, restore, delete, restore",
                 afterDelete == 3 && afterUndo == 4 && afterRedo == 3 && afterUndo2 == 4,
                 std::to_string(afterDelete) + std::to_string(afterUndo) + std::to_string(afterRedo) +
                     std::to_string(afterUndo2));
            focus(ContentViewOf(*w));
            xdotool({"key", "ctrl+s"});
            const bool saved = waitFor([&] { return !w->d_func()->documentModified; }, 10s);
            pump(300ms);
            step("Ctrl+S rewrites a.X7U with the same bytes", saved && readText(a) == aBytes);
        }

        // 15: the waveforms as WAV files whose frames equal the sources, the
        // ones whose length is no multiple of 16 frames too.
        {
            const fs::path out = dir / "waves";
            fs::create_directories(out);
            ChooserScript script(typed(out));
            fromMenu(*w, {"_File", "_Export File Waveforms..."}, 15);
            waitFor([&] { return script.ran; }, 10s);
            pump(1s);
            std::vector<std::string> datas;
            for (const auto& e : fs::recursive_directory_iterator(out))
                if (e.path().extension() == ".wav")
                    datas.push_back(wavChunk(readText(e.path()), "data"));
            int equal = 0;
            std::string differ;
            for (const auto& [name, bytes] : wavs) {
                const std::string data = wavChunk(std::string(bytes.begin(), bytes.end()), "data");
                const bool same = std::find(datas.begin(), datas.end(), data) != datas.end();
                equal += same;
                if (!same)
                    differ += " " + name;
            }
            step("the export folder typed into its chooser", script.typed);
            step("15 writes WAV files equal to the sources, sample for sample", datas.size() == 4 && equal == 4,
                 std::to_string(datas.size()) + " files, " + std::to_string(equal) + " equal their source;" +
                     (differ.empty() ? "" : " differing:" + differ));
        }

        // 16: the catalogue.
        {
            const fs::path out = dir / "catalog.txt";
            ChooserScript script(typed(out));
            fromMenu(*w, {"_File", "Export _File Catalog..."}, 16);
            waitFor([&] { return fs::exists(out); }, 10s);
            pump(300ms);
            const std::string text = readText(out);
            bool ok = !text.empty();
            for (const char* heading : {"LIVE SETS", "PERFORMANCES", "WAVEFORMS", "ARPEGGIOS", "CURVES"})
                ok = ok && text.find(heading) != std::string::npos;
            const size_t waves = text.find("WAVEFORMS");
            const size_t next = text.find("ARPEGGIOS", waves);
            for (const char* name : {"Kick", "Pad", "Loop", "Snare"}) {
                const size_t at = text.find(name, waves);
                ok = ok && waves != std::string::npos && at != std::string::npos && (next == std::string::npos ||
                                                                                      at < next || next < waves);
            }
            step("16 writes the catalogue", ok);
            step("catalog.txt typed into its chooser", script.typed);
        }

        // 18, 19, 20: patch script, instrument definition, MIDNAM.
        {
            const fs::path txt = dir / "names.txt", ins = dir / "names.ins", midnam = dir / "names.midnam";
            const fs::path cubaseXml = dir / "cubase.xml";
            struct Export
            {
                int id;
                const char* entry;
                fs::path path;
            };
            const Export exports[] = {{18, "Export for Cubase...", txt},
                                      {19, "Export for Cakewalk...", ins},
                                      {20, "Export for Digital Performer...", midnam},
                                      {18, "Export for Cubase...", cubaseXml}};
            for (const Export& entry : exports) {
                const fs::path& path = entry.path;
                ChooserScript script(typed(path));
                fromMenu(*w, {"_File", "Export for DAW", entry.entry}, entry.id);
                waitFor([&] { return fs::exists(path); }, 10s);
                pump(300ms);
                step(path.filename().string() + " typed into its chooser", script.typed);
            }
            const std::string script = readText(txt);
            step("18 writes the patch script naming the performances",
                 !script.empty() && script.find("Kick") != std::string::npos);
            step("19 writes the instrument definition", !readText(ins).empty());
            step("cubase.xml typed with an extension of its own is written under that name",
                 readText(cubaseXml) == script && !fs::exists(dir / "cubase.xml.txt"));
            // The MIDNAM read with the framework's XML reader; the device
            // description ("<manufacturer>.middev") beside it; the "VOICES"
            // bank set names the user performances made from the waveforms.
            XmlDocument xml;
            xml.addFile(midnam.string());
            std::string dev;
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().extension() == ".middev")
                    dev = readText(e.path());
            XmlDocument devXml;
            devXml.addString(dev);
            const std::string names = readText(midnam);
            step("20 writes the MIDNAM and its device description",
                 xml.root && xml.root->tag == "MIDINameDocument" && devXml.root && !dev.empty() &&
                     names.find("Kick") != std::string::npos,
                 "root <" + (xml.root ? xml.root->tag : std::string("none")) + ">, .middev " +
                     std::to_string(dev.size()) + " bytes");
        }

        // Save As b.X7U gives a.X7U's bytes; b reopened and saved as c too.
        {
            ChooserScript script(typed(b));
            fromMenu(*w, {"_File", "Save _As..."}, 9);
            waitFor([&] { return fs::exists(b) && w->filePath == b.string(); }, 20s);
            pump(300ms);
            step("saving the reopened file as b.X7U gives a.X7U's bytes", readText(b) == aBytes);
            ChooserScript scriptC(typed(c));
            fromMenu(*w, {"_File", "Save _As..."}, 9);
            waitFor([&] { return fs::exists(c) && w->filePath == c.string(); }, 20s);
            pump(300ms);
            step("b.X7U saved as c.X7U gives them again", readText(c) == aBytes);
            step("b.X7U and c.X7U typed into the Save chooser", script.typed && scriptC.typed);
        }

        // A second document window: File > New > Zodover User File, then its
        // own File > Open... b.X7U (typed), renames in the file just opened,
        // typed values in Keybank Parameters and the sample editor, Ctrl+S
        // (checked in the saved file), F1, and Ctrl+Q ending the program.
        Ferrowin* second = nullptr;
        {
            const bool chosen = chooseFromMenuBar(*w, {"_File", "New", "Zodover User File"});
            const std::string miss = g_menuMiss;
            // Only so that the road goes on: the step has failed.
            if (!chosen)
                Application::instance()->postCommand(*w, Cmd::NewZodoverUserFile);
            const bool shown = waitFor(
                [&] {
                    for (ui::Window* m : Application::instance()->mainWindows())
                        if (auto* f = dynamic_cast<Ferrowin*>(m); f && f != w && f->xdoc() && ferrotest::isMapped(*f))
                            second = f;
                    return second != nullptr;
                },
                10s);
            step("File > New > Zodover User File shows a second window",
                 chosen && miss.empty() && shown && second->xdoc()->isUser() && waveNames(*second).empty() &&
                     w->filePath == c.string(),
                 miss + (shown ? "" : "; no second window"));
        }
        if (second) {
            ChooserScript script(typed(b));
            const bool chosen = chooseFromMenuBar(*second, "_File", "_Open...");
            const bool opened =
                waitFor([&] { return second->filePath == b.string() && !second->isLoading(); }, 30s);
            auto names = waveNames(*second);
            std::sort(names.begin(), names.end());
            step("the second window's File > Open... shows b.X7U in it",
                 chosen && script.typed && opened &&
                     names == std::vector<std::string>{"Kick", "Loop", "Pad", "Snare"} &&
                     Application::instance()->mainWindows().size() == 2,
                 chosen ? "" : g_menuMiss);
        }
        if (second && second->filePath == b.string()) {
            Ferrowin& v = *second;
            // Edit > Waveform > Rename on the first row, a name typed.
            v.pageTabs->selectTabId(XView::WavePageId);
            pump(300ms);
            NListView& waves = *v.waveList->native();
            const bool clicked = clickRow(waves, 0);
            const std::string oldName = waves.itemText(0, 1);
            const bool chosen = chooseFromMenuBar(v, {"_Edit", "Waveform", "_Rename"});
            const bool editing = waitFor([&] { return waves.inlineEdit() != nullptr; }, testsupport::kEventLimit);
            xdotool({"key", "ctrl+a"});
            xdotool({"type", "--delay", "40", "Renamed"});
            xdotool({"key", "Return"});
            const bool renamed = waitFor([&] { return waves.itemText(0, 1) == "Renamed"; }, 5s);
            step("Edit > Waveform > Rename in the file just opened renames the waveform",
                 clicked && chosen && editing && renamed && v.d_func()->documentModified,
                 "was " + oldName + ", shows " + waves.itemText(0, 1));

            // Edit > Performance > Rename on a performance made from it, on
            // the Performances page (Alt+4).
            xdotool({"key", "alt+4"});
            const bool perfPage = waitFor([&] { return v.pageTabs->selectedTab() == XView::PerfPageId; }, 5s);
            NListView& perfs = *v.perfList->native();
            int perfRow = -1;
            for (int r = 0; r < perfs.rows() && perfRow < 0; ++r)
                if (!perfs.itemText(r, 2).empty())
                    perfRow = r;
            const bool perfClicked = perfRow >= 0 && clickRow(perfs, perfRow, 2);
            const bool perfChosen = chooseFromMenuBar(v, {"_Edit", "Performance", "_Rename"});
            const bool perfEditing = waitFor([&] { return perfs.inlineEdit() != nullptr; }, testsupport::kEventLimit);
            xdotool({"key", "ctrl+a"});
            xdotool({"type", "--delay", "40", "Road Perf"});
            xdotool({"key", "Return"});
            const bool perfRenamed = waitFor([&] { return perfRow >= 0 && perfs.itemText(perfRow, 2) == "Road Perf"; }, 5s);
            step("Edit > Performance > Rename renames the performance",
                 perfPage && perfClicked && perfChosen && perfEditing && perfRenamed,
                 !perfPage ? "Alt+4 showed no Performances page"
                 : perfRow < 0 ? "no performance"
                               : "shows " + perfs.itemText(perfRow, 2));

            // Keybank Parameters: Level typed, OK, back on the Waveforms
            // page (Alt+1).
            xdotool({"key", "alt+1"});
            waitFor([&] { return v.pageTabs->selectedTab() == XView::WavePageId; }, 5s);
            clickRow(waves, 0);
            NListView& keybanks = *v.keybankList->native();
            const bool keybankClicked = keybanks.rows() > 0 && clickRow(keybanks, 0, 1);
            int levelShown = -1;
            std::string levelClosedBy;
            DialogScript params([&](ui::Dialog& dialog) {
                auto* panelDialog = dynamic_cast<PanelDlg*>(&dialog);
                auto* panel = panelDialog ? dynamic_cast<Panel*>(panelDialog->panel) : nullptr;
                auto* level = panel ? dynamic_cast<MidiEdit*>(panel->itemFromTitle("Level", -1, 0)) : nullptr;
                if (!level) {
                    dialog.endDialog(ui::ResultCancel);
                    return false;
                }
                const std::weak_ptr<void> alive = dialog.liveness();
                typeValue(*level, 77);
                if (alive.expired() || dialog.isDismissed()) {
                    levelClosedBy = "(closed before OK)";
                    return true;
                }
                waitFor([&] { return level->value() == 77; }, 5s);
                levelShown = level->value();
                ui::Button* ok = dialog.getButton(ui::ResultOK);
                auto [x, y] = centreOf(*ok);
                xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
                return waitFor([&] { return dialog.isDismissed(); }, testsupport::kEventLimit);
            });
            const bool paramsChosen = chooseFromMenuBar(v, {"_Edit", "Keybank", "Keybank Para_meters..."});
            waitFor([&] { return params.ran && !Application::instance()->activeDialogId(); }, testsupport::kEventLimit);
            step("a Level typed into Keybank Parameters and OK set the keybank",
                 keybankClicked && paramsChosen && params.done && levelShown == 77,
                 "the field showed " + std::to_string(levelShown) + " " + levelClosedBy);

            // Sample Edit...: Loop Point typed, OK.
            int loopShown = -1;
            std::string loopClosedBy;
            DialogScript sample([&](ui::Dialog& dialog) {
                auto* editor = dynamic_cast<LoopEditDlg*>(&dialog);
                if (!editor || !editor->loopEdit) {
                    dialog.endDialog(ui::ResultCancel);
                    return false;
                }
                const std::weak_ptr<void> alive = dialog.liveness();
                typeValue(*editor->loopEdit, 100);
                if (alive.expired() || dialog.isDismissed()) {
                    loopClosedBy = "(closed before OK)";
                    return true;
                }
                waitFor([&] { return editor->loopEdit->value() == 100; }, 5s);
                loopShown = editor->loopEdit->value();
                ui::Button* ok = dialog.getButton(ui::ResultOK);
                auto [x, y] = centreOf(*ok);
                xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
                return waitFor([&] { return dialog.isDismissed(); }, testsupport::kEventLimit);
            });
            const bool sampleChosen = chooseFromMenuBar(v, {"_Edit", "Keybank", "_Sample Edit..."});
            waitFor([&] { return sample.ran && !Application::instance()->activeDialogId(); }, testsupport::kEventLimit);
            step("a Loop Point typed into the sample editor and OK set the keybank",
                 sampleChosen && sample.done && loopShown == 100,
                 "the field showed " + std::to_string(loopShown) + " " + loopClosedBy);

            // Ctrl+S; the saved file holds every edit.
            focus(ContentViewOf(v));
            xdotool({"key", "ctrl+s"});
            const bool saved = waitFor([&] { return !v.d_func()->documentModified; }, 10s);
            X7_Document reread;
            const bool read = reread.fromFile(b.string());
            std::string found;
            bool waveName = false, perfName = false, level = false, loop = false;
            if (read) {
                for (const XS_Bank<XS_Wave>* bank : reread.waves)
                    for (const XS_Wave* wave : bank->items)
                        if (wave->hasData() && wave->name() == "Renamed") {
                            waveName = true;
                            const XS_Keybank* k = wave->data.keybanks.empty() ? nullptr : wave->data.keybanks[0];
                            level = k && k->volume == 77;
                            loop = k && k->loop_point == 100;
                        }
                for (const XS_Bank<XS_Perf>* bank : reread.perfs)
                    for (const XS_Perf* perf : bank->items)
                        perfName = perfName || (perf->hasData() && perf->name() == "Road Perf");
            }
            step("Ctrl+S writes the renames and typed values into b.X7U",
                 saved && read && waveName && perfName && level && loop,
                 std::string(waveName ? "" : "no waveform \"Renamed\"; ") + (perfName ? "" : "no \"Road Perf\"; ") +
                     (level ? "" : "Level not 77; ") + (loop ? "" : "Loop Point not 100"));

            // F1: the manual beside the program, to the desktop.
            fs::remove(launched);
            focus(ContentViewOf(v));
            xdotool({"key", "F1"});
            const bool manual = waitFor([&] { return fs::exists(launched) && !readText(launched).empty(); }, 10s);
            step("F1 hands the manual to the desktop",
                 manual && readText(launched) == (resources / "Ferrowin.pdf").string() + "\n",
                 manual ? readText(launched) : "nothing launched");
        }
        // Ctrl+Q ends the program: the road returns without quitting; the
        // watchdog below quits a program still running 30 s later.
        if (Ferrowin* last = second ? second : w) {
            focus(ContentViewOf(*last));
            xdotool({"key", "ctrl+q"});
            quitKeyAt = std::chrono::steady_clock::now();
            return true;
        }
        Application::instance()->quit();
        return true;
    });

    // A window left open by a step that went wrong (a dialog nobody answers)
    // is named in the output and the road ends instead of hanging.
    const auto giveUp = std::chrono::steady_clock::now() + 420s;
    std::string lastTitles;
    bool gaveUp = false;
    // The watchdog's GLib source may outlive this test: it ends itself, untouched
    // captures, once the road is over.
    const auto roadRunning = std::make_shared<bool>(true);
    apptest::pollOnGuiThread([&, roadRunning] {
        if (!*roadRunning)
            return true;
        std::string titles;
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next)
            if (gtk_widget_get_mapped(GTK_WIDGET(l->data)) && gtk_window_get_title(GTK_WINDOW(l->data)))
                titles += std::string("[") + gtk_window_get_title(GTK_WINDOW(l->data)) + "]";
        g_list_free(tops);
        if (titles != lastTitles)
            std::cout << "windows: " << titles << std::endl;
        lastTitles = titles;
        if (quitKeyAt && !quitKeyMissed && std::chrono::steady_clock::now() > *quitKeyAt + 30s) {
            quitKeyMissed = true;
            if (Application* app = Application::instance())
                app->quit();
        }
        if (std::chrono::steady_clock::now() < giveUp)
            return !Application::instance() && started;
        if (!gaveUp)
            ADD_FAILURE() << "the road did not end; windows: " << titles;
        gaveUp = true;
        boxes.discard = true;
        if (Application* app = Application::instance())
            if (auto* dialog = dynamic_cast<ui::Dialog*>(ui::Window::getWindow(app->activeDialogId())))
                dialog->endModal(ui::ResultCancel);
        tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) {
            GtkWidget* top = GTK_WIDGET(l->data);
            GtkWidget* child = GTK_IS_BIN(top) ? gtk_bin_get_child(GTK_BIN(top)) : nullptr;
            if (GTK_IS_DIALOG(top) && gtk_widget_get_mapped(top))
                gtk_dialog_response(GTK_DIALOG(top), GTK_RESPONSE_CANCEL);
            else if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child))
                gtk_menu_popdown(GTK_MENU(child));
        }
        g_list_free(tops);
        return false;
    });
    SetResourceFolder(resources.string());
    ferrotest::ScopedArgs restore({"ferrowin"});
    EXPECT_EQ(qmain(), 0);
    *roadRunning = false;
    SetResourceFolder("");
    setenv("PATH", oldPath.c_str(), 1);
    if (quitKeyAt)
        steps.push_back({"Ctrl+Q ends the program", !quitKeyMissed, quitKeyMissed ? "still running 30 s later" : ""});
    ASSERT_TRUE(started) << "the program showed its window";
    for (const Step& s : steps)
        EXPECT_TRUE(s.ok) << s.name << (s.note.empty() ? "" : ": " + s.note);
    for (const std::string& message : boxes.asked)
        std::cout << "box: " << message << "\n";
}
