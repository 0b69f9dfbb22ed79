#pragma once
// Runs a program the harness tests try (the probe, the summary script) and
// gathers what it printed.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace harness {

struct Outcome
{
    std::string output; // output and error output together
    int status = -1;    // as waitpid gives it
    bool closed = false; // every process holding the output ended
};

// Runs a program with this process's environment, less its share's and its
// record's variables and its display, plus `extra` ("NAME=value"). Reads the
// output until every process holding it has ended, two minutes at most (then
// the processes are killed).
inline Outcome run(std::vector<std::string> args, const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name.rfind("GTEST_", 0) != 0 && name.rfind("FERROWIN_TEST_", 0) != 0 && name != "DISPLAY")
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Outcome result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // A group of its own, so that what it leaves running can be ended.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result.closed = true;
            break;
        }
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (!result.closed)
        kill(-pid, SIGKILL);
    waitpid(pid, &result.status, 0);
    return result;
}

// A number printed after `label` in `text`, or -1.
inline int printed(const std::string& text, const std::string& label)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(label + " :?([0-9]+)")))
        return -1;
    return std::stoi(m[1]);
}

} // namespace harness
