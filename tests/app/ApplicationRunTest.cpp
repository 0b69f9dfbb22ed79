// The program's application run: start-up with the delegate, the main
// window, the options and the audio machinery it starts, and quitting.
#include "app/AppDelegate.h"
#include "app/QMain.h"
#include "app/StartupServices.h"
#include "audio/MultiAudioSource.h"
#include "audio/WaveSynth.h"
#include "core/CoreApp.h"
#include "platform/AppShell.h"
#include "platform/AppearanceServices.h"
#include "platform/NativeWindowGtk.h"
#include "platform/ResourcePath.h"
#include "platform/SplashScreen.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "ui/ProgressDlg.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// XDG_CONFIG_HOME points at a fresh folder while the object lives.
class FreshConfig
{
public:
    const std::filesystem::path& path() const { return m_dir.path(); }

private:
    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_dir.path().c_str()};
};

// What a run saw while the main window was up.
struct RunView
{
    bool windowShown = false;
    std::string title;
    bool synthInMixer = false;
    std::uintptr_t synthAddress = 0;
    int onStart = -1;
    int colorize = -1;
    bool ctrlReset = false;
    // Output blocks counted when the window was first seen mapped, and when
    // the run quit.
    long blocksAtMap = -1;
    long blocksAtQuit = -1;
};

// A silent source placed in the program's mixer: it counts the output's
// blocks and notes, on the audio thread, whether the synthesizer still sat in
// the mixer when the block rendered.
class MixerProbe : public IAudioSource
{
public:
    void prepareSource(Rate, int) override {}
    void getNextBlock(AudioBufferRef<double>) override
    {
        bool present = false;
        if (mixer)
            for (IAudioSource* s : mixer->slots())
                present = present || (s != nullptr && s == synth.load());
        synthPresent.store(present);
        blocks.fetch_add(1);
    }
    MultiAudioSource* mixer = nullptr; // set before the probe is added
    std::atomic<IAudioSource*> synth{nullptr};
    std::atomic<long> blocks{0};
    std::atomic<bool> synthPresent{false};
};

using apptest::pollOnGuiThread;

// Runs the application with the program's delegate until its main window
// is shown, then quits. `before` runs on the application before the loop.
RunView runProgramApplication(Application& app, const std::string& shot, MixerProbe* probe = nullptr)
{
    RunView view;
    app.installDelegate(std::make_unique<AppDelegate>());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pollOnGuiThread([&] {
        GtkWidget* top = apptest::mappedMainWindow(app);
        const bool mapped = top != nullptr;
        if (!mapped && std::chrono::steady_clock::now() < deadline)
            return false;
        // With a probe: place it once the window is up, then wait until
        // the output has rendered a few more blocks.
        if (mapped && probe && view.blocksAtMap < 0) {
            if (AppDelegate* d = TheAppDelegate()) {
                probe->mixer = &d->m_mixer;
                probe->synth = d->SynthDeviceOwner::device.get();
                d->m_mixer.addSource(probe);
            }
            view.blocksAtMap = probe->blocks.load();
            return false;
        }
        if (mapped && probe && probe->blocks.load() < view.blocksAtMap + 10 &&
            std::chrono::steady_clock::now() < deadline)
            return false;
        if (probe)
            view.blocksAtQuit = probe->blocks.load();
        if (mapped) {
            view.windowShown = true;
            view.title = gtk_window_get_title(GTK_WINDOW(top)) ? gtk_window_get_title(GTK_WINDOW(top)) : "";
            if (!shot.empty()) {
                CoreApp::repeatProcessEvents(200);
                GdkWindow* gw = gtk_widget_get_window(top);
                GdkPixbuf* p = gw ? gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw),
                                                               gdk_window_get_height(gw))
                                  : nullptr;
                testsupport::saveScreenshot(p, shot);
                if (p)
                    g_object_unref(p);
            }
        }
        if (AppDelegate* d = TheAppDelegate()) {
            SynthDevice* synth = d->SynthDeviceOwner::device.get();
            view.synthAddress = reinterpret_cast<std::uintptr_t>(synth);
            const auto& slots = d->m_mixer.slots();
            view.synthInMixer = synth && std::find(slots.begin(), slots.end(), synth) != slots.end();
            view.onStart = d->m_on_start;
            view.colorize = d->m_dependency_options.colorize;
            view.ctrlReset = d->m_ctrl_reset;
        }
        app.quit();
        return true;
    });
    app.exec();
    // The native controls go back to the desktop's font.
    Mac_ChangeDefaultFont(ui::Font("", 0, 0));
    return view;
}

bool haveDisplay()
{
    static const bool ok = [] {
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            return false;
        InstallStartupServices();
        return true;
    }();
    return ok;
}

} // namespace

TEST(ApplicationRun, FreshStartShowsTheMainWindowAndQuitStoresTheDefaults)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    FreshConfig config;
    Application app;
    const RunView view = runProgramApplication(app, "main-window");
    EXPECT_TRUE(view.windowShown);
    // The main window starts on a new backup file (OnStart 2) and carries its name.
    EXPECT_EQ(view.title, "ZodoverBackup");
    EXPECT_TRUE(view.synthInMixer);
    EXPECT_NE(view.synthAddress, 0u);
    EXPECT_EQ(view.synthAddress % 128, 0u);
    EXPECT_EQ(view.onStart, 2);
    EXPECT_EQ(view.colorize, 1);
    EXPECT_TRUE(view.ctrlReset);
    // The start-up loaded the appearance and the "Main" colour set.
    EXPECT_EQ(app.colorSetCount(), 1);
    EXPECT_EQ(app.colorSetName(0), "Main");
    // What the quit stored in the unnamed section.
    const struct
    {
        const char* key;
        int value;
    } stored[] = {{"OnStart", 2},        {"CtrlReset", 1},      {"Colorize", 1}, {"Color1", 13369344},
                  {"Color2", 10485760}, {"Color3", 8323199}, {"Volume", 100}};
    for (const auto& s : stored)
        EXPECT_EQ(app.readProfileInt("", s.key, -99), s.value) << s.key;
    // The splash has gone with the run, and so have the windows.
    EXPECT_EQ(app.splash(), nullptr);
    CoreApp::runPendingTasks();
    EXPECT_TRUE(app.mainWindows().empty());
}

TEST(ApplicationRun, TheOutputPlaysTheSynthesizerUntilItLeavesBeforeTheStreamCloses)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    FreshConfig config;
    MixerProbe probe; // outlives the delegate whose mixer holds it
    long blocksAfterRun = 0;
    {
        Application app;
        const RunView view = runProgramApplication(app, "", &probe);
        ASSERT_TRUE(view.windowShown);
        EXPECT_TRUE(view.synthInMixer);
        EXPECT_EQ(view.synthAddress % 128, 0u);
        // The null device plays: blocks keep coming while the program runs.
        EXPECT_GE(view.blocksAtMap, 0);
        EXPECT_GE(view.blocksAtQuit, view.blocksAtMap + 10);
        blocksAfterRun = probe.blocks.load();
    }
    // The last block the output rendered had the synthesizer out of the
    // mixer already: it left while the stream still ran.
    EXPECT_FALSE(probe.synthPresent.load());
    EXPECT_EQ(probe.blocks.load(), blocksAfterRun); // the stream is closed
    CoreApp::runPendingTasks();
}

TEST(ApplicationRun, StoredVolumeMinusOneStartsOnTheSynthesizersDefault)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    FreshConfig config;
    Application app;
    app.writeProfileInt("", "Volume", -1);
    app.writeProfileInt("", "OnStart", 0);
    app.writeProfileInt("", "Colorize", 5);
    const RunView view = runProgramApplication(app, "");
    EXPECT_TRUE(view.windowShown);
    EXPECT_EQ(view.onStart, 0);
    EXPECT_EQ(view.colorize, 1);
    const int synthDefault = std::make_unique<WaveSynth>()->params[0].defaultValue;
    EXPECT_EQ(app.readProfileInt("", "Volume", -99), synthDefault);
    EXPECT_EQ(app.readProfileInt("", "Colorize", -99), 1);
    CoreApp::runPendingTasks();
}

namespace {
class CommandWindow : public ui::Window
{
public:
    void onCommand(int id) override
    {
        if (!CoreApp::isGuiThread())
            offThread = true;
        ids.push_back(id);
    }
    std::vector<int> ids;
    bool offThread = false;
};
} // namespace

TEST(ApplicationRun, PostedCommandsArriveInOrderAndSkipClosedWindows)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    FreshConfig config;
    Application app;
    auto* window = new CommandWindow;
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i)
            app.postCommand(*window, i);
    });
    worker.join();
    EXPECT_TRUE(window->ids.empty()); // never inside the call
    CoreApp::runPendingTasks();
    ASSERT_EQ(window->ids.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(window->ids[size_t(i)], i);
    EXPECT_FALSE(window->offThread);

    // A window gone before the queue drains gets nothing (and nothing reads it).
    app.postCommand(*window, 7);
    delete window;
    CoreApp::runPendingTasks();
}

TEST(ApplicationRun, ASecondSplashReplacesTheFirst)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    FreshConfig config;
    Application app;
    auto splashes = [&] {
        int n = 0;
        for (ui::Window* w : app.windows())
            n += dynamic_cast<SplashScreen*>(w) != nullptr;
        return n;
    };
    // The program's resources, as the program finds them beside itself.
    SetResourceFolder((std::filesystem::path(FERROWIN_PROGRAM).parent_path() / "resources").string());
    // An earlier test's main window may have left its timed close of the
    // splash pending; it would close this one. Cancelled, it no longer
    // fires, but a firing already handed to the GUI task queue still runs:
    // it runs now, before this test's splash shows.
    CoreApp::shot(std::chrono::milliseconds(0), nullptr);
    CoreApp::runPendingTasks();
    app.showSplash("splash_MG.png");
    ui::Window* first = app.splash();
    ASSERT_NE(first, nullptr);
    app.showSplash("splash_MG.png");
    ASSERT_NE(app.splash(), nullptr);
    EXPECT_EQ(splashes(), 1);
    EXPECT_TRUE(app.showsSplash());

    // The window shows the picture: its centre pixel is the PNG's.
    const std::string png = FERROWIN_SOURCE_DIR "/resources/splash_MG.png";
    ASSERT_FALSE(png.empty());
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    ASSERT_NE(picture, nullptr);
    const int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
    const guchar* c = gdk_pixbuf_get_pixels(picture) + (h / 2) * gdk_pixbuf_get_rowstride(picture) +
                      (w / 2) * gdk_pixbuf_get_n_channels(picture);
    const unsigned expected = (unsigned(c[0]) << 16) | (unsigned(c[1]) << 8) | c[2];
    g_object_unref(picture);
    GtkWidget* top = pt::toplevelOf(*app.splash());
    ASSERT_NE(top, nullptr);
    auto near = [](unsigned a, unsigned b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3)
                return false;
        return true;
    };
    unsigned centre = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        CoreApp::repeatProcessEvents(50);
        GdkWindow* gw = gtk_widget_get_mapped(top) ? gtk_widget_get_window(top) : nullptr;
        if (gw && gdk_window_get_width(gw) == w && gdk_window_get_height(gw) == h)
            centre = pt::pixelAt(top, w / 2, h / 2);
    } while (!near(centre, expected) && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(near(centre, expected)) << std::hex << centre << " vs " << expected;
    SetResourceFolder("");
    app.closeSplash();
    EXPECT_EQ(app.splash(), nullptr);
    EXPECT_EQ(splashes(), 0);
}

TEST(ApplicationRun, TheApplicationFontReachesNativeEntries)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(top), entry);
    gtk_widget_show_all(top);
    auto family = [&] {
        GtkStyleContext* context = gtk_widget_get_style_context(entry);
        PangoFontDescription* d = nullptr;
        gtk_style_context_get(context, gtk_style_context_get_state(context), GTK_STYLE_PROPERTY_FONT, &d, nullptr);
        std::string name = d && pango_font_description_get_family(d) ? pango_font_description_get_family(d) : "";
        if (d)
            pango_font_description_free(d);
        return name;
    };
    {
        FreshConfig config;
        Application app; // the start-up installed the native font hook
        app.setFont(ui::Font("DejaVu Serif", 15, 400));
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        EXPECT_EQ(family(), "DejaVu Serif");
    }
    Mac_ChangeDefaultFont(ui::Font("", 0, 0));
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    EXPECT_NE(family(), "DejaVu Serif");
    gtk_widget_destroy(top);
}

namespace {

// A program whose background run is still under way when its quit ends the
// event loop: once the loop has ended (the delegate's shutdown) the run's
// worker goes on, as a waveform import that has read its file does.
class RunOutlivingTheLoop : public ApplicationDelegate
{
public:
    using Work = std::function<void()>;
    explicit RunOutlivingTheLoop(Work afterLoop) : m_afterLoop(std::move(afterLoop)) {}

    bool appInit() override { return true; }
    ui::Window* createWindow() override
    {
        auto* window = new ui::Window;
        window->setWindowTitle("Main");
        // Once the window is up: the run, then Quit, which closes every main
        // window whatever runs beneath them. The work holds what it uses:
        // the delegate goes before the worker pool.
        CoreApp::post([loopEnded = m_loopEnded, afterLoop = m_afterLoop] {
            RunProgress("Run", 1, [loopEnded, afterLoop](ProgressDlg&) {
                loopEnded->wait();
                afterLoop();
            });
            if (Application* app = Application::instance())
                app->quit();
        });
        return window;
    }
    void appShutdown() override { m_loopEnded->count_down(); }

private:
    Work m_afterLoop;
    std::shared_ptr<std::latch> m_loopEnded = std::make_shared<std::latch>(1);
};

// Runs the program with the delegate, as the program's entry does, in a
// death test's child: returns only when the application has been destroyed.
void runOutlivingTheLoop(RunOutlivingTheLoop::Work afterLoop)
{
    Application app;
    app.installDelegate(std::make_unique<RunOutlivingTheLoop>(std::move(afterLoop)));
    app.exec();
}

// How long a child may take before it counts as hung: SIGALRM ends it then.
constexpr unsigned kExitLimitSeconds = 60;

} // namespace

// The quit ends the loop while a run's worker still works; the worker then
// asks the GUI thread for something (a send), which no loop serves any
// more: the exit refuses it instead of waiting for it, and the process ends.
// And a terminate request while the exit waits for a worker that does not
// end ends the process: no loop dispatches the request then.
TEST(ApplicationRun, TheProcessEndsWhenARunOutlivesTheEventLoop)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FreshConfig config;
    EXPECT_EXIT(
        {
            alarm(kExitLimitSeconds);
            runOutlivingTheLoop([] { CoreApp::send([] { return 1; }); });
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "a worker's send after the loop ended";
    EXPECT_EXIT(
        {
            alarm(kExitLimitSeconds);
            runOutlivingTheLoop([] {
                // A terminate request, then work that holds the exit up.
                kill(getpid(), SIGTERM);
                std::this_thread::sleep_for(std::chrono::seconds(2 * kExitLimitSeconds));
            });
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "")
        << "a terminate request during the exit";
}
