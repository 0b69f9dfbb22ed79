// Runs of the program's work in fresh processes, for the benchmarks that time
// what a user meets once per program run: the benchmark executable starts
// itself again ("--run <mode> ..."), and the child prints one line
// "<milliseconds of the work> <peak KiB over its start> <check value>".
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace benchsupport {

struct RunResult
{
    double wallMs = 0.0;  // from start to exit
    double workMs = 0.0;  // the work alone, as the child timed it
    double cpuMs = 0.0;   // user and system time of the process
    double peakKiB = 0.0; // peak resident size over the child's start
    double maxRssKiB = 0.0;   // peak resident size of the whole process
    double minorFaults = 0.0; // page faults served without the disk
    double check = 0.0;
    double started = 0.0; // the steady clock when the process was started (seconds)
    std::string output;   // all that a run of this executable printed
    bool ok = false;
};

// Runs a command in a fresh process; its first output line is read when it
// is a run of this executable.
inline RunResult runFresh(std::vector<std::string> args, bool ours)
{
    RunResult r;
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        return r;
    const auto t0 = std::chrono::steady_clock::now();
    r.started = std::chrono::duration<double>(t0.time_since_epoch()).count();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        return r;
    }
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(pipeFd[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(pipeFd[0]);
    int status = 0;
    struct rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    r.wallMs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e3;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakKiB = double(usage.ru_maxrss);
    r.maxRssKiB = double(usage.ru_maxrss);
    r.minorFaults = double(usage.ru_minflt);
    r.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    if (ours)
        r.output = text;
    if (ours && r.ok)
        r.ok = std::sscanf(text.c_str(), "%lf %lf %lf", &r.workMs, &r.peakKiB, &r.check) == 3;
    return r;
}

// The arguments of a run of this executable in mode `mode`.
inline std::vector<std::string> self(const char* mode, const std::string& in, const std::string& out = "")
{
    std::vector<std::string> a{"/proc/self/exe", "--run", mode, in};
    if (!out.empty())
        a.push_back(out);
    return a;
}

} // namespace benchsupport
