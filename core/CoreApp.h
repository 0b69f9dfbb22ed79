#pragma once

// The application core. One instance per process; several process-wide services
// (the GUI task queue, the record of which thread is the GUI thread, the shared
// single-shot timer) are static members that work before, during and after the
// life of that instance.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <stdexcept>
#include <type_traits>
#include <utility>

// Application core
#include "core/Settings.h"
#include "core/ThreadPool.h"

#include <mutex>
#include <string>
#include <vector>

namespace qv {
class scoped_connection;
}

class CoreApp
{
public:
    // =====================================================================
    // GUI thread and task queue (process-wide; every member here is static)
    // =====================================================================

    // The one application core, or null before its construction and after its
    // destruction.
    static CoreApp* instance() noexcept;

    // True only on the thread marked as the GUI thread (by the constructor of
    // the application core, or by the platform backend / a headless driver).
    static bool isGuiThread() noexcept;

    // Marks the calling thread as the GUI thread.
    static void markGuiThread() noexcept;

    // Appends a copy of `f` to the GUI task queue. Any thread, any time, also
    // while no instance exists. Nothing wakes the GUI thread: `f` runs at the
    // next drain. `f` must not be empty.
    static void post(std::function<void()> f);

    // Runs every task queued at the moment of the call, in posting order, on the
    // calling thread (the GUI thread), and returns how many ran. Tasks posted
    // while these run wait for the next drain. A task that throws is reported
    // on stderr; the tasks behind it still run.
    static int processTasks();

    // Calls processTasks until a drain finds nothing to run.
    static void runPendingTasks();

    // Runs `f` on the GUI thread and returns its value (or rethrows what it
    // threw). From a worker it posts `f` and blocks until the GUI thread has run
    // it; on the GUI thread itself it calls `f` at once. Once the destruction
    // of the application core has begun, no event loop serves the queue: a
    // worker's send then throws SendRefused instead, `f` unrun, and so does a
    // send that was still waiting.
    template <class F>
    static std::invoke_result_t<F&> send(F&& f);

    // What a refused send throws: its function has not run and never will.
    class SendRefused : public std::runtime_error
    {
    public:
        SendRefused() : std::runtime_error("The program is ending.") {}
    };

    // Runs `f` once on the GUI thread after `delay`, through the one
    // process-wide single-shot timer. A later call replaces a pending shot; a
    // shot requested from inside `f` is withdrawn when `f` returns.
    static void shot(std::chrono::milliseconds delay, const std::function<void()>& f);

    // Waits `duration` while keeping the user interface alive. On the GUI
    // thread: runs the queued tasks (processTasks) and the native-events step
    // once, then, while time remains, sleeps a slice of at most 16 ms and runs
    // them again, so 40 ms sleeps 16, 16 and 8 ms and runs them four times;
    // 0 or less runs them once. On any other thread it only sleeps (nothing
    // for 0 or less).
    static void repeatProcessEvents(std::chrono::milliseconds duration);
    static void repeatProcessEvents(int milliseconds)
    {
        repeatProcessEvents(std::chrono::milliseconds(milliseconds));
    }
    static constexpr std::chrono::milliseconds kProcessEventsSlice{16};

    // The step that handles the platform's pending events inside
    // repeatProcessEvents; none by default (the platform layer installs
    // its own). Returns the step replaced.
    using NativeEventsStep = std::function<void()>;
    static NativeEventsStep setNativeEventsStep(NativeEventsStep step);
    // How repeatProcessEvents sleeps; std::this_thread::sleep_for by default
    // (tests record the slices). An empty function restores the default.
    // Returns the sleeper replaced.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;
    static Sleeper setSleeper(Sleeper sleeper);

    // ---- Real-time entry --------------------------------------------------
    // The audio thread must neither lock nor allocate, so it cannot use `post`.
    // It hands work to the GUI thread through a fixed-size lock-free ring with a
    // single producer (the one real-time thread) that processTasks drains before
    // the ordinary queue. A task is a plain function pointer plus a context
    // pointer and a few words of payload, copied by value.
    struct RealtimeTask
    {
        void (*fn)(const RealtimeTask&) = nullptr;
        void* context = nullptr;
        std::uint64_t data[4] = {};
    };
    static constexpr std::size_t kRealtimeQueueCapacity = 1024;

    // Single producer only. Returns false (and drops the task) when the ring is
    // full or `task.fn` is null. Never locks, never allocates.
    static bool postRealtime(const RealtimeTask& task) noexcept;

private:
    // Called by the constructor and destructor of the application core: sets
    // (or clears) the instance pointer; registering also marks the calling
    // thread as the GUI thread. Both let the GUI thread serve sends again.
    static void registerInstance(CoreApp* app) noexcept;
    static void unregisterInstance(CoreApp* app) noexcept;

    // The worker's half of send: queues `run` and blocks until the GUI thread
    // has run it, or throws SendRefused (then `run` is never called).
    static void runOnGuiThread(const std::function<void()>& run);
    // The GUI thread stops serving sends: every send waiting now and every
    // later one throws SendRefused, until the application core's destruction
    // has ended or a new core is constructed. The destructor calls it before
    // it joins the worker pool, so that the join never waits for a worker
    // that waits for the GUI thread.
    static void refuseSends();

    // =====================================================================
    // End of GUI thread and task queue
    // =====================================================================

    // =====================================================================
    // Application core: identity, settings and profile API, worker pool,
    // the application's folders
    // =====================================================================
public:
    // Constructs the one application core on the thread that becomes the GUI
    // thread: computes the settings file's path, starts the worker pool,
    // registers the instance and reads the settings.
    CoreApp();
    // Writes the settings file (atomically; a failure is not reported),
    // refuses the workers' sends (refuseSends), waits for the worker pool's
    // tasks and joins its threads, then clears the instance.
    ~CoreApp();
    CoreApp(const CoreApp&) = delete;
    CoreApp& operator=(const CoreApp&) = delete;

    // Number of worker threads for a machine reporting `hardwareThreads`
    // (0 when unknown): 4 when unknown, else between 2 and 4.
    static unsigned workerCount(unsigned hardwareThreads) noexcept;

    // Vendor, title and version: "<vendor> Ferrowin v2.5.1".
    std::string fullName() const;

    // The per-user temporary folder of the application, made on first use
    // with access for the user only; that first call also removes the "*.tmp"
    // files that earlier runs left behind. Any thread.
    std::string tempFolder();
    // The vendor's folder in the user's configuration folder, made on first
    // use. Any thread.
    std::string configFolder();

    // Profile API (GUI thread only). The empty section is the root.
    int readProfileInt(const std::string& section, const std::string& key, int def) const;
    void writeProfileInt(const std::string& section, const std::string& key, int value);
    double readProfileDouble(const std::string& section, const std::string& key, double def) const;
    void writeProfileDouble(const std::string& section, const std::string& key, double value);
    std::string readProfileString(const std::string& section, const std::string& key,
                                  const std::string& def) const;
    void writeProfileString(const std::string& section, const std::string& key, const std::string& value);
    // Lists of texts, joined by ";" (an item holding ";" is escaped).
    Settings::StringList readProfileStrings(const std::string& section, const std::string& key) const;
    void writeProfileStrings(const std::string& section, const std::string& key,
                             const Settings::StringList& items);

    // Signal connections held by the application object; released last.
    std::vector<qv::scoped_connection> connections;
    const std::string title;
    const std::string version;
    const std::string vendor;

private:
    // Ends the instance registration when destroyed; declared before `pool`
    // so that the instance is cleared only after the pool has been joined.
    struct InstanceRegistration
    {
        CoreApp* app = nullptr;
        ~InstanceRegistration();
    };
    // The shared lock on the temporary folder held for the run (a descriptor).
    struct TempFolderLock
    {
        int fd = -1;
        ~TempFolderLock();
    };

    std::mutex folderMutex;
    std::string tempPath;
    std::string configPath;
    Settings settings;
    TempFolderLock tempLock;
    InstanceRegistration registration;

public:
    // The worker pool: other modules submit background work with submit_task.
    qv::thread_pool pool;

    // Runs `task` on the worker pool of the application core, or on a thread
    // of its own when there is none.
    static void runInBackground(std::function<void()> task);

    // Gives the pages the heap holds free back to the system, on the worker
    // pool; called where much memory has just been freed (a document
    // closed). Without an application core nothing is done: the heap's decay
    // gives them back a few seconds later.
    static void releaseFreedMemory();

    // =====================================================================
    // End of application core
    // =====================================================================
};

// ---------------------------------------------------------------------------
// Template members of the GUI task queue
// ---------------------------------------------------------------------------

template <class F>
std::invoke_result_t<F&> CoreApp::send(F&& f)
{
    using R = std::invoke_result_t<F&>;
    if (isGuiThread())
        return std::invoke(f);

    std::packaged_task<R()> task([&f]() -> R { return std::invoke(f); });
    std::future<R> result = task.get_future();
    // The task lives on this stack frame, which stays until the GUI thread has
    // run it, or until the send is refused, after which it never runs.
    runOnGuiThread([&task] { task(); });
    return result.get();
}

// ---------------------------------------------------------------------------
// The application's temporary files
// ---------------------------------------------------------------------------

// The application's temporary folder while the core exists, else the
// system's (TempFolder, which raises when that is missing).
std::string AppTempFolder();

// A new path in the application's temporary folder; creates nothing. Every
// "@" of the pattern becomes the next number of a process-wide counter (the
// same number for each "@" of one call), so "ul_@.tmp" gives ul_0.tmp, then
// ul_1.tmp. Any thread.
std::string GetTempFilePath(std::string pattern);
