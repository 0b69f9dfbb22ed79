/*
 * Runs openbox for the test process on a temporary copy of the system settings. The start reads
 * the asked name, prepares and writes the settings, spawns the manager and polls the root window
 * until openbox names itself there. The process id, its owner and the settings path are kept in
 * globals for the exit handler. DISPLAY must already name a running server.
 */
#include "tests/support/WindowManager.h"

#include "tests/support/Spawn.h"
#include "tests/support/XProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace testsupport {
namespace {

constexpr const char* kOpenbox = "openbox";
constexpr const char* kOpenboxNoRaise = "openbox-noraise";
// Debian's settings of openbox, which the tests start from.
constexpr const char* kSystemRc = "/etc/xdg/openbox/rc.xml";

pid_t g_manager = -1;
pid_t g_owner = -1;
std::string g_rcFile;

void stopManager()
{
    // A forked child inherits these globals and the exit handler; only the process that started
    // the manager may end it.
    if (g_manager > 0 && getpid() == g_owner) {
        kill(g_manager, SIGTERM);
        int status = 0;
        waitpid(g_manager, &status, 0);
        g_manager = -1;
        if (!g_rcFile.empty())
            unlink(g_rcFile.c_str());
    }
}

// Debian's settings, with the presses into a window's client area left to
// focus it without raising it when asked.
std::string settingsText(bool raiseOnClick)
{
    std::ifstream in(kSystemRc);
    std::stringstream text;
    text << in.rdbuf();
    std::string rc = text.str();
    // A settings file that is missing or cannot be read gives empty text, which the caller takes
    // as failure.
    if (rc.empty() || raiseOnClick)
        return rc;
    const size_t client = rc.find("<context name=\"Client\">");
    const size_t end = client == std::string::npos ? client : rc.find("</context>", client);
    if (end == std::string::npos)
        return {};
    std::string part = rc.substr(client, end - client);
    const std::string raise = "<action name=\"Raise\"/>";
    // The search resumes at the same position, because erasing moves the following text there.
    for (size_t at = part.find(raise); at != std::string::npos; at = part.find(raise, at))
        part.erase(at, raise.size());
    return rc.replace(client, end - client, part);
}

// The name on the window that a running manager names in
// _NET_SUPPORTING_WM_CHECK, or "" while none does.
std::string runningManagerName(Display* display)
{
    const std::vector<long> check =
        propertyValues(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    return check.size() == 1 ? propertyText(display, static_cast<::Window>(check[0]), "_NET_WM_NAME") : "";
}

// Xlib's default handler ends the process on an error, such as a read from a window that has just
// gone.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

std::string managerName(const ManagerSettings& settings)
{
    return settings.raiseOnClick ? kOpenbox : kOpenboxNoRaise;
}

std::string askedManager()
{
    const char* v = std::getenv(kManagerVariable);
    return v ? v : "";
}

// With WNOHANG, waitpid returns 0 only while the child has not ended.
bool windowManagerRunning() { return g_manager > 0 && waitpid(g_manager, nullptr, WNOHANG) == 0; }

namespace detail {

bool startAskedManager()
{
    const std::string name = askedManager();
    if (name != kOpenbox && name != kOpenboxNoRaise)
        return false;
    const std::string rc = settingsText(name == kOpenbox);
    if (rc.empty())
        return false;
    char path[] = "/tmp/ferrowin-openbox-XXXXXX.xml";
    // The 4 is the length of ".xml", which stays in place while the X's before it are replaced in
    // path.
    const int fd = mkstemps(path, 4);
    if (fd < 0)
        return false;
    const bool written = write(fd, rc.data(), rc.size()) == static_cast<ssize_t>(rc.size());
    close(fd);
    g_rcFile = path;
    if (!written)
        return false;

    // Both asked names start the same program; only the settings file differs.
    const pid_t pid = startServerProcess({kOpenbox, "--sm-disable", "--config-file", path});
    if (pid < 0) {
        unlink(path);
        return false;
    }
    g_manager = pid;
    g_owner = getpid();
    // Exit handlers run in reverse order of registration, so the manager stops before the server
    // that ensureDisplay() started ahead of it.
    std::atexit(stopManager);

    // Running once it names itself on the root window.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    bool up = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends early if the manager dies, and otherwise gives up after 30 seconds.
    while (!up && windowManagerRunning() && std::chrono::steady_clock::now() < deadline) {
        up = runningManagerName(display) == "Openbox";
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XSetErrorHandler(old);
    XCloseDisplay(display);
    return up;
}

} // namespace detail

} // namespace testsupport
