/*
 * Starts programs by PATH search with this process's environment, and reaps them. The pid from
 * startProgram goes to waitForProgram, which polls so that the caller's pump can run meanwhile;
 * runProgram joins the two, while startDetached leaves the reaping to a thread.
 */
#include "tests/support/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace testsupport {

pid_t startProgram(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    return pid;
}

pid_t startServerProcess(const std::vector<std::string>& argv, int closeInChild)
{
    if (argv.empty())
        return -1;
    // setpriv replaces itself with the server, so the pid returned is the server's. A server that
    // cannot be found still yields a pid, since the spawn itself only needs setpriv.
    std::vector<std::string> all{"setpriv", "--pdeathsig", "TERM", "--"};
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const std::string& a : all)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order added, so this close comes before the standard streams are
    // reopened.
    if (closeInChild >= 0)
        posix_spawn_file_actions_addclose(&actions, closeInChild);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool waitForProgram(pid_t pid, const std::function<void()>& pump, std::chrono::milliseconds limit)
{
    if (pid < 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // No child is left to wait for, for instance because it was reaped elsewhere; its status
        // is lost and counts as success.
        if (r < 0 && errno == ECHILD)
            return true;
        // Tested after the poll, so a program that has already ended is not killed, even with a
        // limit of zero.
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        if (pump)
            pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool runProgram(const std::vector<std::string>& argv)
{
    return waitForProgram(startProgram(argv), {}, std::chrono::hours(24));
}

bool startDetached(const std::vector<std::string>& argv)
{
    const pid_t pid = startProgram(argv);
    if (pid < 0)
        return false;
    // Without this wait the ended child would stay a zombie for as long as this process lives.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace testsupport
