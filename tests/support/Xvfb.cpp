#include "tests/support/Xvfb.h"

#include "tests/support/Spawn.h"
#include "tests/support/WindowManager.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

pid_t g_server = -1;
pid_t g_owner = -1;

void stopServer()
{
    // A test's forked child that leaves through exit() leaves the server to
    // the process that started it.
    if (g_server > 0 && getpid() == g_owner) {
        kill(g_server, SIGTERM);
        int status = 0;
        waitpid(g_server, &status, 0);
        g_server = -1;
    }
}

// The screen a test asked for with FERROWIN_TEST_SCREEN ("1600x1000"), or
// empty.
std::string askedScreen()
{
    const char* s = std::getenv("FERROWIN_TEST_SCREEN");
    if (!s)
        return {};
    const std::string text(s);
    const size_t x = text.find('x');
    const bool digits = x != std::string::npos && x > 0 && x + 1 < text.size()
                        && text.find_first_not_of("0123456789x") == std::string::npos
                        && text.find('x', x + 1) == std::string::npos;
    return digits ? text : std::string();
}

// Starts "Xvfb -displayfd N" and reads the display number it chose.
bool startServer()
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string fdText = std::to_string(fds[1]);
    const std::string asked = askedScreen();
    const std::string screen = (asked.empty() ? std::string("1280x1024") : asked) + "x24";
    const pid_t pid = startServerProcess({"Xvfb", "-displayfd", fdText, "-screen", "0", screen, "-nolisten", "tcp",
                                          "-noreset"},
                                         fds[0]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    g_server = pid;
    g_owner = getpid();
    std::atexit(stopServer);

    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stopServer();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

} // namespace

bool ensureDisplay()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        // A test that asks for a screen size or a window manager gets a
        // server of its own, and the manager runs on it.
        const char* d = std::getenv("DISPLAY");
        const bool own = askedScreen().empty() && askedManager().empty();
        ok = (d && *d && own) ? true : startServer();
        if (ok && !askedManager().empty())
            ok = detail::startAskedManager();
    });
    return ok;
}

std::string displayName()
{
    const char* d = std::getenv("DISPLAY");
    return d ? d : "";
}

} // namespace testsupport
