// Operating-system services: user folders and names, free space, file sizes,
// launching without a shell, file URLs and debugger detection.
#include "core/OSServices.h"

#include "core/FileAccess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

using testsupport::ScopedEnv;

// Captures what would be started instead of starting it.
struct CapturedLaunch
{
    // Both lists grow together, so argvs[i] and waits[i] describe the same launch.
    std::vector<std::vector<std::string>> argvs;
    std::vector<bool> waits;
    CapturedLaunch()
    {
        // The launcher keeps a pointer to this object, so the object must not move and the
        // destructor must replace the launcher before the lists go away.
        qv::set_launcher([this](const std::vector<std::string>& argv, bool wait) {
            argvs.push_back(argv);
            waits.push_back(wait);
        });
    }
    ~CapturedLaunch() { qv::set_launcher({}); }
};

// The NUL-separated arguments a recording script wrote.
std::vector<std::string> recordedArgs(const std::string& path)
{
    // An argument counts only once its NUL is found: "a\0b\0" gives two entries, two NULs in a row
    // give an empty one, and text after the last NUL is dropped.
    std::vector<std::string> args;
    const std::string all = qv::file_to_string(path);
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\0') {
            args.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    return args;
}

// A script that records its arguments into `out` and then exits.
std::string recorder(const TempDir& t, const std::string& name, const std::string& out)
{
    // The arguments go to a ".part" file that is renamed when complete, so whoever sees `out`
    // exist can read it whole. The shell text puts the path in single quotes, so the path itself
    // must contain none.
    const std::string path = t.write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + out +
                                               ".part'\nmv '" + out + ".part' '" + out + "'\n");
    // Without the execute permission the script could not be started as a program.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Runs `body` in a forked process, so changes to the environment or tracing state end with the
// child. _exit skips exit handlers and the flushing of stdio buffers copied from the parent. A
// failed fork, or a child ended by a signal, gives -1. Test assertions made in the child would not
// reach the parent's results, so `body` reports through its return value, which must fit 0 to 255.
int childExitCode(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace

// HOME is the base for every folder here, and an absolute XDG_CONFIG_HOME replaces only the
// ".config" part.
TEST(OSServices, FoldersFollowHomeAndXdg)
{
    ScopedEnv home("HOME", "/home/ann");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(UserHomePath(), "/home/ann");
        EXPECT_EQ(UserDataPath(), "/home/ann/.config");
        EXPECT_EQ(DesktopPath(), "/home/ann/Desktop");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/conf");
        EXPECT_EQ(UserDataPath(), "/srv/conf");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/conf"); // not absolute: ignored
        EXPECT_EQ(UserDataPath(), "/home/ann/.config");
    }
    ScopedEnv user("USER", "ann");
    EXPECT_EQ(GetLoginName(), "ann");
}

TEST(OSServices, EmptyEnvironmentFallsBackToPasswd)
{
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    // getpwuid may reuse its storage on a later call, so the texts are copied before the code
    // under test runs.
    const std::string home = pw->pw_dir, name = pw->pw_name;
    EXPECT_EQ(childExitCode([&] {
                  // Clearing happens in the child only, since the other tests need PATH and HOME.
                  // The codes 1 to 4 tell which fallback failed.
                  clearenv();
                  if (UserHomePath() != home) return 1;
                  if (GetLoginName() != name) return 2;
                  if (UserDataPath() != home + "/.config") return 3;
                  if (DesktopPath() != home + "/Desktop") return 4;
                  return 0;
              }),
              0);
}

TEST(OSServices, ExecutableAndSystem)
{
    const std::string exe = GetExecutableFileName();
    ASSERT_FALSE(exe.empty());
    // Compares the files themselves, not their spelling, because /proc/self/exe is a link to the
    // running program.
    EXPECT_TRUE(fs::equivalent(exe, "/proc/self/exe"));
    EXPECT_EQ(GetPluginFileName(), exe);
    EXPECT_EQ(GetModuleInstance(), fs::path(exe).parent_path().string());
    EXPECT_EQ(Mac_GetVersion(), 1100);

    int major = -1, minor = -1, patch = -1;
    const std::string os = GetOSDisplayString();
    ASSERT_EQ(std::sscanf(os.c_str(), "Linux %d.%d.%d", &major, &minor, &patch), 3) << os;
    EXPECT_GT(major, 0);
}

TEST(OSServices, FreeDiskSpaceOfTheVolumeThatHoldsThePath)
{
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    struct statvfs st{};
    ASSERT_EQ(statvfs("/dev/shm", &st), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Widening both
    // before the product keeps it from wrapping where the fields are narrower.
    const uint64_t expect = uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
    // Neither the file nor its folder exists, so the answer has to come from the nearest existing
    // folder above, /dev/shm.
    const uint64_t got = GetFreeDiskSpace("/dev/shm/ferrowin-not-yet-written-" + std::to_string(getpid()) + "/x.wav");
    // The values are unsigned, so the smaller is taken from the larger. Other processes may write
    // between the two queries, hence the tolerance of 1 MiB.
    const uint64_t diff = got > expect ? got - expect : expect - got;
    EXPECT_LE(diff, uint64_t(1) << 20);

    // The file's own folder, not the root volume (when the two differ).
    TempDir t;
    EXPECT_GT(GetFreeDiskSpace(t.file("new.wav")), 0u);
}

TEST(OSServices, FdSize)
{
    TempDir t;
    const std::string p = t.write("a.bin", std::string(1234, 'x'));
    const int fd = ::open(p.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(qv::fd_size(fd), 1234);
    ::close(fd);
    // The number now names no open file, provided nothing has opened another one since; the failed
    // query must come back as 0.
    EXPECT_EQ(qv::fd_size(fd), 0); // closed
    EXPECT_EQ(qv::fd_size(-1), 0);
}

TEST(OSServices, ShellOpenPassesTheTargetAsOneArgument)
{
    TempDir t;
    const std::string out = t.file("args");
    fs::create_directory(t.path() / "bin");
    recorder(t, "bin/xdg-open", out);
    // The old search path stays behind the test's folder: the fake xdg-open is found first, and
    // the script still finds mv.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ScopedEnv path("PATH", (t.file("bin") + ":" + oldPath).c_str());

    // A shell would read the quote and the semicolon as syntax, so this text arrives unchanged
    // only if it is passed directly as one argument.
    const std::string hostile = "a'b; touch " + t.file("pwned");
    ShellOpen(hostile);
    // Can be read at once because ShellOpen waits for the started program to end.
    EXPECT_EQ(recordedArgs(out), std::vector<std::string>{hostile});
    EXPECT_FALSE(fs::exists(t.file("pwned")));

    // Removing the old record ensures that the next check cannot pass on the arguments of the
    // previous call.
    fs::remove(out);
    ShellOpen("-x.txt");
    // A leading dash would look like an option to xdg-open, so the name is made absolute first.
    EXPECT_EQ(recordedArgs(out), std::vector<std::string>{(fs::current_path() / "-x.txt").string()});

    fs::remove(out);
    ShellOpen("https://example.com/a b?q=1&r='2'");
    EXPECT_EQ(recordedArgs(out), std::vector<std::string>{"https://example.com/a b?q=1&r='2'"});
}

TEST(OSServices, ShellOpenRefusesOtherSchemes)
{
    CapturedLaunch launches;
    ShellOpen("javascript:alert(1)");
    ShellOpen("smb://host/share");
    ShellOpen("");
    EXPECT_TRUE(launches.argvs.empty());

    // The scheme is recognised in any letter case, yet the address is handed on as it was written.
    ShellOpen("HTTPS://example.com");
    ShellOpen("mailto:ann@example.com");
    ShellOpen("file:///tmp/x.wav");
    ShellOpen("/tmp/some folder/x.wav");
    ASSERT_EQ(launches.argvs.size(), 4u);
    EXPECT_EQ(launches.argvs[0], (std::vector<std::string>{"xdg-open", "HTTPS://example.com"}));
    EXPECT_EQ(launches.argvs[3], (std::vector<std::string>{"xdg-open", "/tmp/some folder/x.wav"}));
    for (const bool w : launches.waits) EXPECT_TRUE(w);

    // An existing file whose name looks like an address is opened as a file.
    TempDir t;
    t.write("javascript:x", "");
    // Only argvs is emptied; waits keeps its four entries, so the two lists no longer line up from
    // here on.
    launches.argvs.clear();
    ShellOpen(t.file("javascript:x"));
    ASSERT_EQ(launches.argvs.size(), 1u);
    EXPECT_EQ(launches.argvs[0][1], t.file("javascript:x"));
}

TEST(OSServices, ExecuteStartsTheApplicationWithTheDocument)
{
    {
        CapturedLaunch launches;
        Execute("/usr/bin/editor", "/x/My Song's.wav");
        // An empty document adds no argument at all, rather than an empty one.
        Execute("/usr/bin/editor", "");
        Execute("/usr/bin/editor", "-rf");
        ASSERT_EQ(launches.argvs.size(), 3u);
        EXPECT_EQ(launches.argvs[0], (std::vector<std::string>{"/usr/bin/editor", "/x/My Song's.wav"}));
        EXPECT_EQ(launches.argvs[1], (std::vector<std::string>{"/usr/bin/editor"}));
        EXPECT_EQ(launches.argvs[2][1], (fs::current_path() / "-rf").string());
        EXPECT_FALSE(launches.waits[0]); // returns at once
    }

    // The real launcher: the application gets the document as its own argument.
    TempDir t;
    const std::string out = t.file("args");
    const std::string app = recorder(t, "app", out);
    const std::string doc = "a'b; touch " + t.file("pwned");
    Execute(app, doc);
    // Execute does not wait, so the record is polled for up to 1000 times 10 ms, about ten
    // seconds. Thanks to the script's rename, an existing file is a complete one.
    for (int i = 0; i < 1000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(recordedArgs(out), std::vector<std::string>{doc});
    EXPECT_FALSE(fs::exists(t.file("pwned")));
}

TEST(OSServices, FileUrl)
{
    TempDir t;
    // The temporary folder may itself lie behind a link, and to_nsurl resolves links, so the
    // expected texts start from the resolved path.
    const std::string h = fs::canonical(t.path()).string();
    ScopedEnv home("HOME", h.c_str());
    EXPECT_EQ(to_nsurl("~/x.txt"), "file://" + h + "/x.txt");
    EXPECT_EQ(to_nsurl("~"), "file://" + h);
    EXPECT_EQ(to_nsurl("~/My Song.wav"), "file://" + h + "/My%20Song.wav");
    // '%', '#' and '?' have a meaning of their own in a URL and are escaped, while the slashes
    // stay as separators.
    EXPECT_EQ(to_nsurl("/a/100%#?.wav"), "file:///a/100%25%23%3F.wav");

    // Links are resolved.
    t.write("real/f.wav", "x");
    fs::create_directory_symlink(t.path() / "real", t.path() / "link");
    EXPECT_EQ(to_nsurl(t.file("link/f.wav")), "file://" + h + "/real/f.wav");
}

TEST(OSServices, DebuggerDetection)
{
    // This check fails when the test program itself is run under a debugger.
    EXPECT_FALSE(IsDebuggerActive());
    const int code = childExitCode([] {
        // PTRACE_TRACEME makes the parent the tracer of the child, which looks like an attached
        // debugger. Code 2 means the call was refused, 1 that tracing went unnoticed and 0 that it
        // was detected.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) return 2;
        return IsDebuggerActive() ? 0 : 1;
    });
    if (code == 2) GTEST_SKIP() << "ptrace is not permitted here";
    EXPECT_EQ(code, 0);
}
