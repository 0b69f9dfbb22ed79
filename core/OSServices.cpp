/*
 * Answers questions about the user, the process and the disk from environment variables, the
 * passwd database, /proc and system calls, and starts other programs. Opening a target or an
 * application goes through one internal launch step, which uses the installed launcher if there is
 * one and posix_spawnp otherwise. That launcher is the state shared here, and a mutex guards it.
 * Failures come back as empty texts, zero, false or -1 with errno, so callers have to check the
 * result.
 */
#include "core/OSServices.h"

#include "core/Formatter.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// Handed to posix_spawnp, so a started program inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string envValue(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The passwd entry of the real user: home folder or login name.
std::string passwdField(bool home)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, so a fixed starting size is used.
    if (size <= 0) size = 16384;
    std::string buffer(static_cast<size_t>(size), '\0');
    struct passwd pw{};
    struct passwd* result = nullptr;
    // ERANGE means the entry did not fit; the buffer doubles and the call is repeated until it
    // reaches 1 MiB. No entry, or another error, leaves result null.
    while (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!result) return {};
    const char* field = home ? result->pw_dir : result->pw_name;
    // The fields point into the local buffer, so the text is copied before the function returns.
    return field ? std::string(field) : std::string();
}

std::mutex& launcherMutex()
{
    static std::mutex m;
    return m;
}

// Read and write this only with launcherMutex held. As a function-local static it is built on
// first use, whatever the order in which other globals are initialised.
qv::launcher_fn& launcherSlot()
{
    static qv::launcher_fn f;
    return f;
}

// The result of spawn_process; an installed launcher counts as success.
int launch(const std::vector<std::string>& argv, bool wait)
{
    qv::launcher_fn f;
    {
        // The launcher is copied under the lock and called after its release, so it may call
        // set_launcher itself without a deadlock.
        std::lock_guard lock(launcherMutex());
        f = launcherSlot();
    }
    if (!f)
        return qv::spawn_process(argv, wait);
    f(argv, wait);
    return 0;
}

// A target that begins with '-' would be read as an option, and a relative
// file name with a colon as an address: both are made absolute.
std::string notAnOption(const std::string& target, bool makeAbsolute = false)
{
    if (!target.empty() && (target[0] == '-' || (makeAbsolute && target[0] != '/'))) {
        std::error_code ec;
        const fs::path abs = fs::absolute(fs::path(target), ec);
        return ec ? "./" + target : abs.string();
    }
    return target;
}

// Compares ASCII ranges directly, so the locale cannot change the answer and bytes of UTF-8
// sequences never count as letters.
bool asciiAlpha(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool asciiAlnum(unsigned char c)
{
    return asciiAlpha(c) || (c >= '0' && c <= '9');
}

// The scheme of an address ("https" of "https://x"), empty when the text does
// not start with one.
std::string schemeOf(const std::string& target)
{
    if (target.empty() || !asciiAlpha(static_cast<unsigned char>(target[0]))) return {};
    // "notes.txt" runs to the end without a colon and "a/b:c" stops at the slash, so neither has a
    // scheme; "Mailto:x" gives "mailto".
    for (size_t i = 1; i < target.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(target[i]);
        if (c == ':') {
            std::string s = target.substr(0, i);
            for (char& ch : s) if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            return s;
        }
        if (!asciiAlnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

} // namespace

std::string UserHomePath()
{
    std::string home = envValue("HOME");
    return home.empty() ? passwdField(true) : home;
}

std::string UserDataPath()
{
    const std::string xdg = envValue("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg; // relative values are invalid and ignored
    return UserHomePath() + "/.config";
}

std::string DesktopPath()
{
    return UserHomePath() + "/Desktop";
}

std::string GetLoginName()
{
    std::string user = envValue("USER");
    return user.empty() ? passwdField(false) : user;
}

std::string GetExecutableFileName()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no NUL and cuts long paths silently, so a completely filled buffer is treated
    // as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
    path.resize(static_cast<size_t>(n));
    return path;
}

std::string GetPluginFileName()
{
    return GetExecutableFileName();
}

std::string GetModuleInstance()
{
    const std::string exe = GetExecutableFileName();
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    // "/opt/app/run" gives "/opt/app"; an executable directly in the root keeps the slash instead
    // of becoming empty.
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

int Mac_GetVersion()
{
    return 1100;
}

std::string GetOSDisplayString()
{
    struct utsname u{};
    int major = 0, minor = 0, patch = 0;
    // Reading stops at the first part that does not match, so "6.5.0-14-generic" gives 6, 5 and 0,
    // and numbers not reached stay 0.
    if (::uname(&u) == 0) std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
    return qv::sprintf("Linux %d.%d.%d", major, minor, patch);
}

uint64_t GetFreeDiskSpace(std::string path)
{
    // The nearest existing folder of the path: a file that is about to be
    // written does not exist yet, but its volume does.
    if (path.empty() || path[0] != '/') {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        if (ec) return 0;
        path = (cwd / path).string();
    }
    fs::path p(path);
    for (;;) {
        struct statvfs st{};
        if (::statvfs(p.c_str(), &st) == 0)
            return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
        // Only a missing element sends the search one folder up; other errors, such as denied
        // access, end it with 0. The root is its own parent, which ends the loop.
        if (errno != ENOENT && errno != ENOTDIR) return 0;
        const fs::path parent = p.parent_path();
        if (parent == p || parent.empty()) return 0;
        p = parent;
    }
}

namespace qv {

int64_t fd_size(int fd)
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

void set_launcher(launcher_fn launcher)
{
    std::lock_guard lock(launcherMutex());
    launcherSlot() = std::move(launcher);
}

int spawn_process(const std::vector<std::string>& argv, bool wait)
{
    if (argv.empty() || argv[0].empty()) {
        errno = ENOENT;
        return -1;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // These pointers refer to the strings in argv, which must stay alive until the spawn call
    // returns. The list ends with the null pointer that exec-style calls require.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno, so it is copied there for
    // callers such as ShellOpen.
    if (const int error = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ); error != 0) {
        errno = error;
        return -1;
    }
    // Captures pid by value, because the detached thread may run this after the function has
    // returned.
    auto reap = [pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return 0; // reaped elsewhere: nothing more is known
        }
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        // A child ended by SIGKILL (9) reports 137, as shells do.
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
    };
    if (wait)
        return reap();
    std::thread([reap] { reap(); }).detach(); // collects the child when it ends, so none is left a zombie
    return 0;
}

} // namespace qv

bool ShellOpen(const std::string& target, std::string* why)
{
    const auto refused = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    if (target.empty())
        return refused("No file was given");
    std::error_code ec;
    // Existence is tested before the scheme, so an existing file called "a:b.txt" opens as a file
    // and is not refused as an address of kind "a".
    const bool isFile = fs::exists(fs::path(target), ec);
    if (!isFile) {
        const std::string scheme = schemeOf(target);
        if (!scheme.empty() && scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "file")
            return refused("Addresses of this kind are not opened");
    }
    // Waits for the opener, since its exit status is what tells success from failure. An installed
    // launcher yields 0 and so counts as opened.
    const int result = launch({"xdg-open", notAnOption(target, isFile)}, true);
    if (result == 0)
        return true;
    // A negative result means the program never started and errno holds the reason; a positive one
    // is the opener's own exit status.
    if (result < 0 && errno == ENOENT)
        return refused("No desktop opener (xdg-open) is installed");
    if (result < 0)
        return refused("The desktop opener (xdg-open) could not be started: " +
                       std::generic_category().message(errno));
    return refused("The desktop opener (xdg-open) could not open it");
}

// Does not wait and drops the launch result, so a caller learns nothing of a failed start. A
// relative document is passed as written unless it begins with '-'.
void Execute(const std::string& application, const std::string& document)
{
    if (application.empty()) return;
    if (document.empty())
        launch({application}, false);
    else
        launch({application, notAnOption(document)}, false);
}

std::string to_nsurl(std::string_view path)
{
    std::string p(path);
    // Expands "~" and "~/x" only; "~name/x" stays a literal file name.
    if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) p = UserHomePath() + p.substr(1);
    std::error_code ec;
    // Resolves the part of the path that exists and tidies the rest, so a file not yet created
    // also gets an address.
    const fs::path resolved = fs::weakly_canonical(fs::path(p), ec);
    if (!ec && !resolved.empty()) p = resolved.string();
    // A relative path with no existing leading part can still be relative here, but the URL needs
    // a leading slash.
    if (p.empty() || p[0] != '/') {
        const fs::path abs = fs::absolute(fs::path(p), ec);
        if (!ec) p = abs.string();
    }

    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    url.reserve(url.size() + p.size());
    for (const char ch : p) {
        // The unsigned byte keeps the table index within 0 to 15. A blank becomes %20, and the
        // UTF-8 bytes C3 A9 become %C3%A9.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (asciiAlnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url.push_back(ch);
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 15]);
        }
    }
    return url;
}

bool IsDebuggerActive()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number after the 10-character label is the tracer's process id, 0 when there is
        // none.
        if (line.rfind("TracerPid:", 0) == 0) return std::atol(line.c_str() + 10) != 0;
    }
    return false;
}
