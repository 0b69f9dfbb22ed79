// qv::signal, connections and Connector.
#include "core/CoreApp.h"
#include "core/HeadlessGuiDriver.h"
#include "core/Signal.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Allocation counting through the sanitizer runtime's malloc hook (every build
// of the tests runs under a sanitizer). Counts only on a thread that asked.
// ---------------------------------------------------------------------------
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace {
thread_local bool countAllocations = false;
thread_local int allocationCount = 0;

// Runs inside the allocator, so it touches only plain thread-local values; an allocation here
// would enter the hook again.
void onMalloc(const volatile void*, std::size_t)
{
    if (countAllocations)
        ++allocationCount;
}
// Frees are not counted, but the install call takes the two hooks as a pair.
void onFree(const volatile void*) {}

bool allocationHookInstalled()
{
    // The weak declaration leaves the address null when no sanitizer runtime is linked, so it is
    // tested before the call. The static makes the installation happen once per process, however
    // often a test asks; a result of 0 means that it failed.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr
        && __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}
} // namespace

namespace {

using Log = std::vector<std::string>;

// A receiver that logs its calls and owns its connections.
class Receiver : public Connector
{
public:
    Receiver(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    virtual ~Receiver() = default;

    void onEvent(int v) { log_.push_back(name_ + ":" + std::to_string(v)); }
    virtual void onVirtual(std::string s) { log_.push_back(name_ + " base " + s); }

protected:
    // A reference, so the log must outlive the receiver; the tests declare it first.
    Log& log_;
    std::string name_;
};

class DerivedReceiver : public Receiver
{
public:
    using Receiver::Receiver;
    void onVirtual(std::string s) override { log_.push_back(name_ + " derived " + s); }
};

// Drains the queue on both sides of each test. Several tests compare pump() with an exact count,
// which a task left over from an earlier test would upset.
class SignalTest : public ::testing::Test
{
protected:
    void SetUp() override { CoreApp::runPendingTasks(); }
    void TearDown() override { CoreApp::runPendingTasks(); }

    // As a member it exists before SetUp and until after TearDown, so both drains run with the
    // driver in place.
    HeadlessGuiDriver driver;
};

// Each run builds its own signal, receivers and log and returns the log, so cases share nothing
// and can be reordered.
struct EmissionCase
{
    const char* name;
    std::function<Log()> run;
    Log expected;
};

const std::vector<EmissionCase> emissionCases = {
    {"slots run in connection order; a callable connected twice runs twice",
     [] {
         Log log;
         qv::signal<int> sig;
         auto a = [&log](int v) { log.push_back("a" + std::to_string(v)); };
         Connector c;
         c.connect(sig, a);
         c.connect(sig, [&log](int v) { log.push_back("b" + std::to_string(v)); });
         c.connect(sig, a);
         sig(1);
         return log;
     },
     {"a1", "b1", "a1"}},
    {"a slot ending its own connection completes; later emissions skip it",
     [] {
         Log log;
         qv::signal<> sig;
         // Declared empty first, because the slot has to refer to its own connection before
         // connect() has returned it.
         std::optional<qv::scoped_connection> self;
         self.emplace(sig.connect([&] {
             // Ends the connection while its slot is still running. The next line uses the
             // captures again, so the callable has to stay alive until the call returns.
             self.reset();
             log.push_back("self after end");
         }));
         Connector c;
         c.connect(sig, [&] { log.push_back("other"); });
         sig();
         sig();
         return log;
     },
     {"self after end", "other", "other"}},
    {"an earlier slot ending a later one keeps it from running",
     [] {
         Log log;
         qv::signal<> sig;
         std::optional<qv::scoped_connection> later;
         Connector c;
         c.connect(sig, [&] {
             log.push_back("first");
             // The emission is already under way here, so the walk must look at a slot's state
             // just before calling it; a decision made at the start would still run "later".
             later.reset();
         });
         later.emplace(sig.connect([&] { log.push_back("later"); }));
         c.connect(sig, [&] { log.push_back("last"); });
         sig();
         return log;
     },
     {"first", "last"}},
    {"a slot destroying its own receiver; the receiver's later slots stop",
     [] {
         Log log;
         qv::signal<int> sig;
         auto receiver = std::make_unique<Receiver>(log, "r");
         Receiver* r = receiver.get();
         r->connect(sig, [&log, &receiver](int) {
             // Destroying the receiver destroys its Connector base and so ends both of its
             // connections, including the one now running. The captures refer to locals of the
             // case and not to the receiver, so the push afterwards is valid. The onEvent slot
             // comes next in order and must not log "r:7".
             receiver.reset(); // this slot's own receiver
             log.push_back("destroyed");
         });
         r->connect(sig, *r, &Receiver::onEvent);
         Connector other;
         other.connect(sig, [&log](int v) { log.push_back("other:" + std::to_string(v)); });
         sig(7);
         sig(8);
         return log;
     },
     {"destroyed", "other:7", "other:8"}},
    {"a nested emission runs every slot before the outer one goes on",
     [] {
         Log log;
         qv::signal<int> sig;
         Connector c;
         c.connect(sig, [&](int depth) {
             log.push_back("s1@" + std::to_string(depth));
             // Only depth 0 emits again, which bounds the recursion: s2 and s3 see 1 before they
             // see 0.
             if (depth == 0)
                 sig(1);
         });
         c.connect(sig, [&](int depth) { log.push_back("s2@" + std::to_string(depth)); });
         c.connect(sig, [&](int depth) { log.push_back("s3@" + std::to_string(depth)); });
         sig(0);
         return log;
     },
     {"s1@0", "s1@1", "s2@1", "s3@1", "s2@0", "s3@0"}},
    {"a Connector outliving its signals ends nothing and does not fail",
     [] {
         Log log;
         // On the heap so that its end can be timed: reset() runs after both signals are gone,
         // when the connections it holds have nothing left to end.
         auto c = std::make_unique<Connector>();
         {
             qv::signal<int> a;
             qv::signal<std::string> b;
             c->connect(a, [&log](int) { log.push_back("a"); });
             c->connect(b, [&log](const std::string&) { log.push_back("b"); });
             a(1);
             b("x");
         }
         c.reset();
         log.push_back("done");
         return log;
     },
     {"a", "b", "done"}},
    {"a slot connecting to the emitting signal first runs in the next emission",
     [] {
         Log log;
         qv::signal<> sig;
         Connector c;
         bool added = false;
         c.connect(sig, [&] {
             log.push_back("old");
             if (!added) {
                 // Set before connecting, so that the second emission adds nothing. Of the 64 new
                 // slots only the one with i == 0 logs, which gives a single "new", placed after
                 // "old2" because new slots join the end of the list.
                 added = true;
                 // Enough new slots to move the list's storage.
                 for (int i = 0; i < 64; ++i)
                     c.connect(sig, [&log, i] { if (i == 0) log.push_back("new"); });
             }
         });
         c.connect(sig, [&] { log.push_back("old2"); });
         sig();
         log.push_back("--");
         sig();
         return log;
     },
     {"old", "old2", "--", "old", "old2", "new"}},
    {"member slots resolve virtual overrides and receive copies",
     [] {
         Log log;
         qv::signal<std::string> sig;
         DerivedReceiver d(log, "d");
         // The pointer names the base method, yet the call goes through the virtual table and
         // reaches the override. The parameter is taken by value, so the slot gets a string of its
         // own.
         d.connect(sig, d, &Receiver::onVirtual);
         sig("x");
         return log;
     },
     {"d derived x"}},
    {"a destroyed receiver is never called again",
     [] {
         Log log;
         qv::signal<int> sig;
         {
             Receiver r(log, "r");
             r.connect(sig, r, &Receiver::onEvent);
             sig(1);
         }
         sig(2);
         return log;
     },
     {"r:1"}},
    {"emptying a Connector ends its connections and accepts new ones",
     [] {
         Log log;
         qv::signal<int> sig;
         Receiver r(log, "r");
         r.connect(sig, r, &Receiver::onEvent);
         // The receiver stays alive, so the missing "r:1" is due to this call alone and not to
         // destruction.
         r.disconnectAll();
         sig(1);
         r.connect(sig, r, &Receiver::onEvent);
         sig(2);
         return log;
     },
     {"r:2"}},
};

} // namespace

TEST_F(SignalTest, DirectEmissionCases)
{
    for (const auto& c : emissionCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.expected);
    }
}

TEST_F(SignalTest, DisconnectedSlotsStayUntilTheSignalDies)
{
    qv::signal<> sig;
    int calls = 0;
    for (int i = 0; i < 5; ++i) {
        // Ends at the close of each pass, so none of the five connections is live after the loop.
        qv::scoped_connection c = sig.connect([&] { ++calls; });
        EXPECT_TRUE(c.connected());
    }
    // Ending a connection leaves its entry in the list: five are counted although the emission
    // calls none of them.
    EXPECT_EQ(sig.slotCount(), 5u);
    sig();
    EXPECT_EQ(calls, 0);

    // A plain connection does not keep the slot alive, so it turns false once its signal has been
    // destroyed.
    qv::connection weak;
    {
        qv::signal<> gone;
        weak = gone.connect([] {});
        EXPECT_TRUE(weak.connected());
    }
    EXPECT_FALSE(weak.connected());
    weak.disconnect(); // the slot is gone: nothing happens
}

TEST_F(SignalTest, PostOnTheGuiThreadQueuesCopiesOfTheArguments)
{
    qv::signal<int, std::string> sig;
    Log log;
    Connector c;
    c.connect(sig, [&](int v, const std::string& s) { log.push_back(std::to_string(v) + s); });

    std::string text = "before";
    int number = 1;
    // Queues even on the GUI thread, where calling the signal directly would run the slots at
    // once. The arguments are copied here, so the assignments below must not reach the slot.
    sig.post(number, text);
    EXPECT_TRUE(log.empty());
    text = "after";
    number = 2;
    EXPECT_EQ(driver.pump(), 1);
    EXPECT_EQ(log, (Log{"1before"}));
}

TEST_F(SignalTest, QueuedEmissionWalksTheListAsItIsAtTheDrain)
{
    qv::signal<int> sig;
    Log log;
    Receiver early(log, "early");
    early.connect(sig, early, &Receiver::onEvent);
    std::optional<Receiver> ended;
    ended.emplace(log, "ended");
    ended->connect(sig, *ended, &Receiver::onEvent);

    // Only the argument is fixed at this point. The slots are looked up when the queue is drained,
    // so "late" is called although it connects afterwards, and "ended" is not although it was
    // connected in time.
    sig.post(5);
    Receiver late(log, "late");
    late.connect(sig, late, &Receiver::onEvent);
    ended.reset();
    EXPECT_TRUE(log.empty());
    driver.pump();
    EXPECT_EQ(log, (Log{"early:5", "late:5"}));
}

TEST_F(SignalTest, EmissionOnAWorkerIsDeliveredOnTheGuiThread)
{
    qv::signal<std::string> sig;
    std::vector<std::thread::id> ranOn;
    Log log;
    Connector c;
    // The slot runs on the GUI thread, which is the test's own, so the two vectors need no lock.
    c.connect(sig, [&](const std::string& s) {
        log.push_back(s);
        ranOn.push_back(std::this_thread::get_id());
    });
    std::thread worker([&] {
        std::string s = "from worker";
        // Off the GUI thread a plain call queues instead of running slots, and takes its own copy
        // of s before the next line changes it.
        sig(s);
        s = "changed";
    });
    // Joined before the log is checked, so the emission has certainly been made and an empty log
    // means that it is still queued.
    worker.join();
    EXPECT_TRUE(log.empty()); // returned before any slot ran
    EXPECT_EQ(driver.pump(), 1);
    EXPECT_EQ(log, (Log{"from worker"}));
    ASSERT_EQ(ranOn.size(), 1u);
    EXPECT_EQ(ranOn[0], std::this_thread::get_id());
}

TEST_F(SignalTest, SignalDestroyedWhileItsEmissionIsQueuedCallsNothing)
{
    Log log;
    {
        qv::signal<std::string> sig;
        Receiver r(log, "r");
        r.connect(sig, [&log](const std::string& s) { log.push_back(s); });
        sig.post("lost");
        // Covers the second way into the queue, a plain call from another thread. The join keeps
        // the thread from using sig after its scope ends, so only the queued tasks outlive the
        // signal.
        std::thread([&] { sig("lost too"); }).join();
    }
    // Both tasks still run and are counted, but find no signal to emit, so a queued task must not
    // rely on the signal being alive.
    EXPECT_EQ(driver.pump(), 2);
    EXPECT_TRUE(log.empty());
}

TEST_F(SignalTest, DirectEmissionAllocatesNothing)
{
    qv::signal<int, std::string> sig;
    int sum = 0;
    Connector c;
    for (int i = 0; i < 3; ++i)
        c.connect(sig, [&sum](int v, const std::string& s) { sum += v + static_cast<int>(s.size()); });
    // A short string can be copied without allocating, which would hide an unwanted copy.
    const std::string text = "a text long enough to live on the heap, not inline";
    if (!allocationHookInstalled())
        GTEST_SKIP() << "allocation counting needs a sanitizer runtime";

    allocationCount = 0;
    // Nothing but the emission lies between the two flag changes, because test macros may allocate
    // themselves.
    countAllocations = true;
    sig(1, text);
    countAllocations = false;
    EXPECT_EQ(allocationCount, 0);
    EXPECT_EQ(sum, 3 * (1 + static_cast<int>(text.size())));

    // The counter works: a queued emission does allocate.
    countAllocations = true;
    // The count was 0 until here, so any growth comes from queueing. The task is never pumped in
    // this test; TearDown drains it.
    sig.post(1, text);
    countAllocations = false;
    EXPECT_GT(allocationCount, 0);
}

TEST_F(SignalTest, ConnectionsEndOnOtherThreadsWhileTheGuiThreadEmits)
{
    qv::signal<> sig;
    std::atomic<int> calls{0};
    std::vector<qv::scoped_connection> conns;
    // Filled before the thread starts. From then on only that thread touches the vector, until the
    // join.
    for (int i = 0; i < 8; ++i)
        conns.emplace_back(sig.connect([&] { ++calls; }));
    std::atomic<bool> go{false};
    std::thread ender([&] {
        // Spins instead of sleeping, so that the clearing starts close to the emission loop and
        // the two overlap.
        while (!go.load()) {
        }
        conns.clear();
    });
    go = true;
    // How many calls get through depends on timing, so nothing is asserted about the number. Only
    // after the join is the outcome fixed: one more emission must add no call.
    for (int i = 0; i < 2000; ++i)
        sig();
    ender.join();
    const int before = calls.load();
    sig();
    EXPECT_EQ(calls.load(), before);
}

TEST_F(SignalTest, ManyWorkersEmitConcurrently)
{
    qv::signal<int> sig;
    // A plain int is enough although four threads emit, because the slot adds to it on the GUI
    // thread alone.
    int sum = 0;
    Connector c;
    c.connect(sig, [&](int v) {
        EXPECT_TRUE(CoreApp::isGuiThread());
        sum += v;
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 1; i <= 100; ++i)
                sig(i);
        });
    for (auto& w : workers)
        w.join();
    // Runs after all joins, so every emission is already queued. Each worker sends 1 to 100, which
    // sums to 5050, and four of them give 20200.
    CoreApp::runPendingTasks();
    EXPECT_EQ(sum, 4 * 5050);
}
