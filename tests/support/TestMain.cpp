// Entry of every test binary. Before any test runs, the process is given an
// environment of its own: ALSA's null output device, and a home with its
// configuration, cache, data and state folders inside the build tree, never
// the user's real ones. A process that is one share of its binary's tests
// takes its share by what the tests cost (tests/support/TestShares.h). Its
// tests are watched (tests/support/TestWatch.h): a record of the run for the
// summary of `make test`, and a limit on each test's time.
#include "core/SanitizerSuppressions.h"
#include "tests/support/TestShares.h"
#include "tests/support/TestWatch.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>

extern "C" {
// Defined in the binaries whose tests open windows (tests/support/window).
extern const bool ferrowin_window_tests __attribute__((weak));

// Options the sanitizers read at start-up (before main). Strict string
// checks read the whole string at each strchr or strspn. The toolkit's CSS
// parser skips every run of spaces in its theme with strspn, so in a binary
// that opens windows they read the rest of the theme again at each one: a
// third of the window tests' time. They stay on where the toolkit does not
// run.
const char* __asan_default_options()
{
    if (&ferrowin_window_tests != nullptr && ferrowin_window_tests)
        return "detect_leaks=1";
    return "detect_leaks=1:strict_string_checks=1";
}
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// One-time allocations of system libraries that live until process exit.
const char* __lsan_default_suppressions()
{
    return "leak:libasound\nleak:libportaudio\nleak:libglib\nleak:libgobject\nleak:libgio\n"
           "leak:libgtk\nleak:libgdk\nleak:libfontconfig\nleak:libpango\nleak:libcairo\n"
           "leak:libX11\nleak:libdbus\nleak:libharfbuzz\nleak:libfreetype\nleak:librsvg\n";
}
// Races inside the system libraries not built for the thread sanitizer
// (core/SanitizerSuppressions.h).
const char* __tsan_default_suppressions()
{
    return kThreadSanitizerSuppressions;
}
}

int main(int argc, char** argv)
{
    const std::string bin = FERROWIN_BINARY_DIR;
    const std::string home = bin + "/test-home";
    setenv("ALSA_CONFIG_PATH", FERROWIN_SOURCE_DIR "/tests/support/asound-null.conf", 1);
    setenv("HOME", home.c_str(), 1);
    for (const auto& [name, folder] : {std::pair{"XDG_CONFIG_HOME", "/config"}, std::pair{"XDG_CACHE_HOME", "/cache"},
                                       std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_STATE_HOME", "/state"}}) {
        std::filesystem::create_directories(home + folder);
        setenv(name, (home + folder).c_str(), 1);
    }
    setenv("FERROWIN_SOURCE_DIR", FERROWIN_SOURCE_DIR, 1);
    setenv("FERROWIN_BINARY_DIR", FERROWIN_BINARY_DIR, 1);
    testing::InitGoogleTest(&argc, argv);
    testsupport::shareTests();
    testsupport::watchTests();
    return RUN_ALL_TESTS();
}
