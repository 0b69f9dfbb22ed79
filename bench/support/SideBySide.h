// Our code beside the library a user would otherwise reach for, timed in the
// same iterations of one run: each iteration runs both (in alternating order,
// so that neither always finds the caches warm), and the row reports the
// median time of each and their ratio (ours / peer; lower is better).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace benchsupport {

// The median of the values (0 when there are none).
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

class SideBySide
{
public:
    template <class Ours, class Peer>
    void iteration(benchmark::State& state, Ours&& ours, Peer&& peer)
    {
        const bool oursFirst = (m_ours.size() & 1) == 0;
        double o = 0.0, p = 0.0;
        if (oursFirst) {
            o = time(ours);
            p = time(peer);
        } else {
            p = time(peer);
            o = time(ours);
        }
        m_ours.push_back(o);
        m_peer.push_back(p);
        state.SetIterationTime(o);
    }

    // Median times in milliseconds and their ratio, as counters of the row.
    void report(benchmark::State& state)
    {
        if (m_ours.empty())
            return;
        const double o = benchsupport::median(m_ours), p = benchsupport::median(m_peer);
        state.counters["ours_ms"] = o * 1e3;
        state.counters["peer_ms"] = p * 1e3;
        state.counters["ratio"] = p > 0.0 ? o / p : 0.0;
    }

private:
    template <class F>
    static double time(F&& f)
    {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    std::vector<double> m_ours, m_peer;
};

// A folder for generated inputs, removed at exit.
inline const std::string& scratchFolder()
{
    static const std::string folder = [] {
        std::string f = (std::filesystem::temp_directory_path() / "frw_peer_XXXXXX").string();
        return mkdtemp(f.data()) ? f : std::string();
    }();
    // Registered once the name exists, so that the removal runs before the
    // name is destroyed at exit (a handler registered while the name was
    // being made would run after that and remove nothing).
    static const bool removedAtExit = folder.empty() || std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratchFolder(), ec);
    }) == 0;
    (void)removedAtExit;
    return folder;
}

// The size of a file in bytes (0 when it cannot be found).
inline long long fileSize(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// A size field of this process's status ("VmRSS", "VmHWM": the resident
// size and its peak) in KiB; 0 when it is not there.
inline long long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size()));
    return 0;
}

// Runs a tool with an argument vector (no shell), its output silenced; true
// when it exits with 0.
inline bool runTool(std::vector<std::string> args)
{
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace benchsupport
