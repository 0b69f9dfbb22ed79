/*
 * Tests what surrounds the program's main routine: keeping the command line, choosing the files to
 * open at launch, setting the locale and calling the installed services in order. Much of the
 * state under test is global, such as g_args and g_app_shell_filename, so tests set it through
 * setArgs() or directly, and those that name a platform file clear it again. The service test
 * installs functions that log to one shared vector and compares the resulting order. The locale
 * tests put back both the process locale and LC_ALL.
 */
#include "core/Startup.h"

#include "core/CoreApp.h"
#include "core/Paths.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The static vector owns the texts, so the pointers handed over stay valid until the next call.
// The pointer array itself is local and ends with this function.
void setArgs(std::vector<std::string> args)
{
    static std::vector<std::string> storage;
    storage = std::move(args);
    // Pointers are taken only once storage is complete, since a growing vector would move short
    // strings and leave them dangling.
    std::vector<char*> argv;
    for (auto& a : storage)
        argv.push_back(a.data());
    // Closes the array as main's argv is closed; argc does not count it.
    argv.push_back(nullptr);
    SetArgs(static_cast<int>(storage.size()), argv.data());
}

// Calls seen by the recording services, with what start-up had done by then.
std::vector<std::string> calls;

std::string localeCtype()
{
    // A null locale only asks for the current name and changes nothing.
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name ? name : "";
}

StartupServices recordingServices()
{
    StartupServices s;
    s.midiInit = [] {
        // The arguments and the locale are set up before the first service.
        calls.push_back("MIDI_Init argc=" + std::to_string(g_argc));
        return 0;
    };
    s.loadResources = [] { calls.push_back("load_resources"); };
    s.curlInit = [] {
        calls.push_back("curlInit");
        return 0;
    };
    s.simdInit = [] { calls.push_back("simdInit"); };
    s.qmain = [] {
        calls.push_back("qmain");
        // Not 0, so the test can see that qv_main returns 0 whatever this result is.
        return 7;
    };
    s.clearImageCache = [] { calls.push_back("ClearImageCache"); };
    s.curlShutdown = [] { calls.push_back("curlShutdown"); };
    s.midiShutdown = [] { calls.push_back("MIDI_Shutdown"); };
    s.resourcePath = [](std::string_view name) { return "/res/" + std::string(name); };
    return s;
}

} // namespace

TEST(StartupTest, ProcessSerialNumberArgumentsAreDropped)
{
    setArgs({"prog", "-psn_0_12345", "song.bin"});
    // The filtered list also leaves out the program name, while g_argc and g_argv below keep all
    // three entries.
    EXPECT_EQ(g_args, (std::vector<std::string>{"song.bin"}));
    EXPECT_EQ(AppShellFilename(), "song.bin");
    EXPECT_EQ(g_argc, 3);
    ASSERT_EQ(g_argv.size(), 3u);
    EXPECT_STREQ(g_argv[1], "-psn_0_12345");
    EXPECT_EQ(g_c_args[2], "song.bin");
    const auto [argc, argv] = AppMainArgs();
    EXPECT_EQ(argc, 3);
    EXPECT_STREQ(argv[0], "prog");
    EXPECT_EQ(AppStartCommand(), "prog");
    // A program name without a folder falls back to the current path.
    EXPECT_EQ(AppStartPath(), GetCurrentPath());

    // "-psn_" is matched anywhere in the argument, so "x-psn_y" is dropped too, while "-psn"
    // without the underscore stays.
    setArgs({"/opt/x/prog", "x-psn_y", "-psn", "a"});
    EXPECT_EQ(AppArgs(), (std::vector<std::string>{"-psn", "a"}));
    EXPECT_EQ(AppStartPath(), "/opt/x");
    EXPECT_EQ(AppArg(0), "-psn");
    EXPECT_EQ(AppArg(1), "a");
    // Indexes outside 0 to 1 give an empty string on either side.
    EXPECT_EQ(AppArg(-1), "");
    EXPECT_EQ(AppArg(2), "");
    EXPECT_EQ(g_argv.size(), 4u);
}

TEST(StartupTest, ShellFilenameFallsBackToPlatformFile)
{
    g_app_shell_filename = "/music/opened.X7U";
    setArgs({"prog"});
    EXPECT_EQ(AppShellFilename(), "/music/opened.X7U");
    // Only the first argument is considered: it is empty, so the platform's file wins although "b"
    // follows.
    setArgs({"prog", "", "b"});
    EXPECT_EQ(AppShellFilename(), "/music/opened.X7U");
    setArgs({"prog", "a"});
    EXPECT_EQ(AppShellFilename(), "a");
    g_app_shell_filename.clear();
    setArgs({"prog"});
    EXPECT_EQ(AppShellFilename(), "");
    setArgs({});
    EXPECT_EQ(g_argc, 0);
    EXPECT_TRUE(g_argv.empty());
}

// Every file named at launch is one to open, in order: the platform's file
// only in place of an empty or missing first argument.
TEST(StartupTest, EveryFileNamedAtLaunchIsToOpen)
{
    // Empty arguments are skipped: "a", "", "b", "c" gives three files. An empty first argument is
    // replaced by the platform's file, and "b" still follows it.
    const struct
    {
        const char* shell;
        std::vector<std::string> args;
        std::vector<std::string> files;
    } cases[] = {{"", {"prog"}, {}},
                 {"", {"prog", "a", "", "b", "c"}, {"a", "b", "c"}},
                 {"", {"prog", "-psn_0_1", "a", "b"}, {"a", "b"}},
                 {"/music/opened.X7U", {"prog"}, {"/music/opened.X7U"}},
                 {"/music/opened.X7U", {"prog", "", "b"}, {"/music/opened.X7U", "b"}},
                 {"/music/opened.X7U", {"prog", "a", "b"}, {"a", "b"}}};
    for (const auto& c : cases) {
        g_app_shell_filename = c.shell;
        setArgs(c.args);
        EXPECT_EQ(AppShellFilenames(), c.files) << ::testing::PrintToString(c.args) << " " << c.shell;
    }
    g_app_shell_filename.clear();
    setArgs({});
}

TEST(StartupTest, AppTitleWithAndWithoutCore)
{
    testsupport::TempDir dir;
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", dir.path().c_str());
    EXPECT_EQ(AppTitle(), "Ferrowin");
    {
        // The title is asked for before, during and after this object's life, so it must not
        // depend on a living CoreApp.
        CoreApp app;
        EXPECT_EQ(AppTitle(), "Ferrowin");
        EXPECT_EQ(AppTitle(), app.title);
    }
    EXPECT_EQ(AppTitle(), "Ferrowin");
}

TEST(StartupTest, NumbersStayCAfterInitLocale)
{
    // Copied, because a later setlocale call may overwrite the text behind the returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // Returns null and changes nothing if the locale is not installed. German writes 1.5 as "1,5",
    // so the formatted text below would give away a changed number category.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    std::setlocale(LC_ALL, "C");
    const char* old = std::getenv("LC_ALL");
    const std::string oldValue = old ? old : "";
    // LC_ALL outranks the other locale variables, so the user's own settings cannot affect the
    // result.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    InitLocale();
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_EQ(localeCtype(), "de_DE.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // A variable that was unset is removed again, not left empty. The value comes from the copy,
    // since setenv may have invalidated the old pointer.
    if (old)
        setenv("LC_ALL", oldValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(StartupTest, ServicesRunInOrder)
{
    calls.clear();
    SetStartupServices(recordingServices());
    std::string a0 = "prog", a1 = "file";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    EXPECT_EQ(qv_main(2, argv), 0);
    // Shutdown mirrors start-up: MIDI comes up first and goes down last, with curl inside it.
    EXPECT_EQ(calls, (std::vector<std::string>{"MIDI_Init argc=2", "load_resources", "curlInit", "simdInit",
                                               "qmain", "ClearImageCache", "curlShutdown", "MIDI_Shutdown"}));
    EXPECT_EQ(AppShellFilename(), "file");
    EXPECT_EQ(GetAssetPath("splash_MG.png"), "/res/splash_MG.png");

    // Services that are not installed are skipped.
    calls.clear();
    // Default-constructed services replace the recording ones, which would otherwise stay
    // installed for later tests.
    SetStartupServices(StartupServices());
    EXPECT_EQ(qv_main(2, argv), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(GetAssetPath("splash_MG.png"), "");
}

TEST(StartupTest, InitLocaleSetsOnlyTextCategories)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const char* old = std::getenv("LC_ALL");
    const std::string oldValue = old ? old : "";
    // Differs in name from the plain "C" set above, so each category shows whether InitLocale
    // touched it.
    setenv("LC_ALL", "C.UTF-8", 1);
    InitLocale();
    EXPECT_EQ(localeCtype(), "C.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_COLLATE, nullptr), "C.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "C.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_MONETARY, nullptr), "C");
    if (old)
        setenv("LC_ALL", oldValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
    std::setlocale(LC_ALL, saved.c_str());
}
