#include "tests/support/TestWatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// FERROWIN_TEST_TIMEOUT in seconds; 0 (no limit) when it is unset or not a
// number.
int limitSeconds()
{
    const char* text = std::getenv("FERROWIN_TEST_TIMEOUT");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || value < 0 || value > 7 * 24 * 3600)
        return 0;
    return static_cast<int>(value);
}

std::string fullName(const testing::TestInfo& test)
{
    return std::string(test.test_suite_name()) + "." + test.name();
}

// The GTEST_SKIP messages of a result, on one line.
std::string skipMessages(const testing::TestResult& result)
{
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult& part = result.GetTestPartResult(i);
        if (!part.skipped())
            continue;
        std::string message = part.message();
        for (char& c : message)
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        message.erase(0, message.find_first_not_of(' '));
        message.erase(message.find_last_not_of(' ') + 1);
        if (!message.empty())
            reason += (reason.empty() ? "" : "; ") + message;
    }
    return reason;
}

// Why a skipped test was skipped: its own GTEST_SKIP, or its suite's set-up's.
std::string skipReason(const testing::TestInfo& test)
{
    std::string reason = skipMessages(*test.result());
    if (reason.empty())
        if (const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite())
            reason = skipMessages(suite->ad_hoc_test_result());
    return reason.empty() ? "no reason given" : reason;
}

struct Process
{
    pid_t pid;
    std::string name;
};

// A process's parent, name and state from /proc/<pid>/stat; false when it is
// gone.
bool readStat(pid_t pid, pid_t& parent, std::string& name, char& state)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return false;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    long ppid = 0;
    if (!(rest >> state >> ppid))
        return false;
    parent = static_cast<pid_t>(ppid);
    return true;
}

// The processes this one started, and the ones they started.
std::vector<Process> descendants()
{
    std::multimap<pid_t, Process> children;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string file = entry.path().filename().string();
        if (file.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(file));
        pid_t parent = 0;
        std::string name;
        char state = 0;
        if (readStat(pid, parent, name, state) && state != 'Z' && state != 'X')
            children.emplace(parent, Process{pid, name});
    }
    std::vector<Process> found;
    std::vector<pid_t> parents{getpid()};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            found.push_back(it->second);
            parents.push_back(it->second.pid);
        }
    }
    return found;
}

// Asks the processes to end (an Xvfb then removes its lock and socket), and
// kills those still running after a while.
void endProcesses(const std::vector<Process>& processes)
{
    for (const Process& p : processes)
        kill(p.pid, SIGTERM);
    const auto anyRunning = [&processes] {
        for (const Process& p : processes)
            if (processRunning(p.pid))
                return true;
        return false;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (anyRunning() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const Process& p : processes)
        if (processRunning(p.pid))
            kill(p.pid, SIGKILL);
}

void writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (fd >= 0 && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// The watch of one process's tests. It is never destroyed: a test's forked
// child that leaves through exit() must not wait for a watchdog thread that
// only its parent has.
class Watch
{
public:
    Watch(std::string record, int limitSeconds) : m_record(std::move(record)), m_limitSeconds(limitSeconds) {}

    void programStart(const testing::UnitTest& unit)
    {
        if (!m_record.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(m_record).parent_path(), ec);
            m_fd = ::open(m_record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        }
        std::string tests;
        for (int i = 0; i < unit.total_test_suite_count(); ++i) {
            const testing::TestSuite& suite = *unit.GetTestSuite(i);
            for (int j = 0; j < suite.total_test_count(); ++j)
                if (suite.GetTestInfo(j)->should_run())
                    tests += "test " + fullName(*suite.GetTestInfo(j)) + "\n";
        }
        writeAll(m_fd, tests);
        // A thread that holds nothing of its own on the heap: in a forked
        // child (which does not have it) the leak check finds nothing that
        // only its stack held.
        if (m_limitSeconds > 0)
            m_watching = pthread_create(&m_watchdog, nullptr, &Watch::run, this) == 0;
    }

    void testStart(const testing::TestInfo& test)
    {
        std::lock_guard lock(m_mutex);
        m_current = fullName(test);
        m_deadline = Clock::now() + std::chrono::seconds(m_limitSeconds);
        ++m_serial;
        writeAll(m_fd, "start " + m_current + "\n");
        m_wake.notify_all();
    }

    void testEnd(const testing::TestInfo& test)
    {
        std::lock_guard lock(m_mutex);
        if (test.result()->Skipped())
            writeAll(m_fd, "skip " + fullName(test) + " " + skipReason(test) + "\n");
        else
            writeAll(m_fd, "done " + fullName(test) + "\n");
        m_current.clear();
        ++m_serial;
        m_wake.notify_all();
    }

    void programEnd()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            writeAll(m_fd, "end\n");
            m_wake.notify_all();
        }
        if (m_watching)
            pthread_join(m_watchdog, nullptr);
        m_watching = false;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    static void* run(void* self)
    {
        static_cast<Watch*>(self)->watch();
        return nullptr;
    }

    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (m_current.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const unsigned serial = m_serial;
            if (!m_wake.wait_until(lock, m_deadline, [&] { return m_stopping || m_serial != serial; }))
                stop();
        }
    }

    // Names the test that ran too long, ends what it started and aborts.
    [[noreturn]] void stop()
    {
        writeAll(m_fd, "hung " + m_current + " " + std::to_string(m_limitSeconds) + "\n");
        const std::vector<Process> processes = descendants();
        std::string message = "\n" + m_current + " has run longer than " + std::to_string(m_limitSeconds)
                              + " s: stopping " + program_invocation_short_name;
        if (!processes.empty()) {
            message += " and the processes it started (";
            for (size_t i = 0; i < processes.size(); ++i)
                message += (i ? ", " : "") + std::to_string(processes[i].pid) + " " + processes[i].name;
            message += ")";
        }
        writeAll(STDERR_FILENO, message + "\n");
        endProcesses(processes);
        std::abort();
    }

    const std::string m_record;
    const int m_limitSeconds;
    int m_fd = -1;
    pthread_t m_watchdog{};
    bool m_watching = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_current;
    Clock::time_point m_deadline;
    unsigned m_serial = 0;
    bool m_stopping = false;
};

// Hands GoogleTest's events to the watch (GoogleTest deletes its listeners at
// exit; the watch stays).
class WatchListener final : public testing::EmptyTestEventListener
{
public:
    explicit WatchListener(Watch& watch) : m_watch(watch) {}

    void OnTestProgramStart(const testing::UnitTest& unit) override { m_watch.programStart(unit); }
    void OnTestStart(const testing::TestInfo& test) override { m_watch.testStart(test); }
    void OnTestEnd(const testing::TestInfo& test) override { m_watch.testEnd(test); }
    void OnTestProgramEnd(const testing::UnitTest&) override { m_watch.programEnd(); }

private:
    Watch& m_watch;
};

} // namespace

bool processRunning(int pid)
{
    pid_t parent = 0;
    std::string name;
    char state = 0;
    return readStat(pid, parent, name, state) && state != 'Z' && state != 'X';
}

void watchTests()
{
    // A death test's child runs one statement for its parent and ends.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
        return;
    // The record is this process's own: a test binary that a test runs again
    // must not write over it.
    const char* text = std::getenv("FERROWIN_TEST_RECORD");
    const std::string record = text ? text : "";
    unsetenv("FERROWIN_TEST_RECORD");
    const int limit = limitSeconds();
    if (record.empty() && limit == 0)
        return;
    static Watch* const watch = new Watch(record, limit);
    testing::UnitTest::GetInstance()->listeners().Append(new WatchListener(*watch));
}

} // namespace testsupport
