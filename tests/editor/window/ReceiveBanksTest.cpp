// The bank receive of the editor window: requests from the progress run's
// worker thread to the fake instrument, the texts of the run, names stored,
// mode switches, a failed request, cancelling, and a window closed while the
// run still works. These tests also run under ThreadSanitizer.
#include "tests/editor/window/EditorWindowFixture.h"

#include "core/BufferT.h"
#include "ui/ProgressDlg.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

using namespace edwin;

namespace {

using Log = std::vector<std::string>;

// The real progress dialog that also records the texts it is given.
class RecordingProgressDlg : public ProgressDlg
{
public:
    // The text is recorded before the hook runs, so the count passed to it includes this step. The
    // lock is released first, because a hook may block the worker while the GUI thread reads the
    // steps.
    void step(const std::string& text) override
    {
        int count = 0;
        {
            std::lock_guard lock(m_lock);
            m_steps.push_back(text);
            count = int(m_steps.size());
        }
        if (onStep)
            onStep(count);
        ProgressDlg::step(text);
    }
    void message(const std::string& text) override
    {
        {
            std::lock_guard lock(m_lock);
            m_messages.push_back(text);
        }
        ProgressDlg::message(text);
    }
    // Returns a copy made under the lock, as the worker may still be adding steps while the test
    // looks at them.
    Log steps() const
    {
        std::lock_guard lock(m_lock);
        return m_steps;
    }
    Log messages() const
    {
        std::lock_guard lock(m_lock);
        return m_messages;
    }
    // Called on the worker with the number of steps so far.
    std::function<void(int)> onStep;

private:
    mutable std::mutex m_lock;
    Log m_steps;
    Log m_messages;
};

// Replaces the way progress runs are started: the work gets a thread of its own, and the dialog
// stays available after the run for the test to inspect. The test's thread plays the GUI thread
// and has to pump events for a run to finish.
class EditorWindowThreads : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        if (!app)
            return;
        m_oldRun = SetRunProgressBackend([this](const std::string& title, int steps,
                                                std::function<void(ProgressDlg&)> work,
                                                std::function<void(ProgressDlg&)> done, const std::string& text) {
            ++runs;
            runTitle = title;
            runSteps = steps;
            // A new dialog for every run, so the recorded steps start empty. The hook is copied
            // into it here, and a test must therefore set onStep before it starts the run.
            dialog = std::make_unique<RecordingProgressDlg>();
            dialog->processEvents = false;
            dialog->onStep = onStep;
            RecordingProgressDlg* d = dialog.get();
            // The flag is set last. Once waitClosed returns, the done handler has run and the
            // caption is stored.
            closedConnection = d->closed.connect([this, d, done] {
                closedCaption = d->caption();
                if (done)
                    done(*d);
                closed = true;
            });
            d->start(title, steps, text);
            // Assigning to a thread that is still joinable ends the program, so a test joins the
            // worker before it starts another run.
            worker = std::thread([this, d, work] {
                work(*d);
                // The dialog is closed on the GUI thread. By then it may have been replaced or
                // destroyed, so the pointer is compared before it is used.
                CoreApp::post([this, d] {
                    if (dialog.get() == d)
                        d->closeProgress();
                });
            });
        });
    }
    void TearDown() override
    {
        if (!app)
            return;
        // The worker uses the dialog, so it has to end before the dialog goes. Pumping afterwards
        // lets the closing it posted run while the dialog still exists.
        if (worker.joinable())
            worker.join();
        realwin::pumpFor(20ms);
        closedConnection.disconnect();
        dialog.reset();
        SetRunProgressBackend(m_oldRun);
        EditorWindowTest::TearDown();
    }

    // Two banks of three patches; the instrument knows every name.
    BankSet twoBanks(TestEditorWindow& w)
    {
        BankSet set;
        w.synth().addBank(set, 0x0100, "A", {"x", "y", "z"});
        w.synth().addBank(set, 0x0200, "B", {"x", "y", "z"});
        // The names are shared with the instrument's side, which may look them up on another
        // thread. A key is the bank's high byte followed by the program, so 0x201 is program 1 of
        // bank 0x0200.
        std::lock_guard lock(namesLock);
        names = {{0x100, "Alpha"}, {0x101, "Beta"}, {0x102, "Gamma"},
                 {0x200, "Delta"}, {0x201, "Eps"},  {0x202, "Zeta"}};
        return set;
    }
    bool waitClosed() { return realwin::pumpUntil([&] { return closed.load(); }, 20s); }
    Log bankNames(TestEditorWindow& w, uint16_t bank)
    {
        const DeviceBank* b = w.synth().getBank(bank);
        return b ? Log(b->names.begin(), b->names.end()) : Log{};
    }
    int received() const
    {
        // Peeks, so the entries stay and the count grows over several runs until a test takes the
        // journal.
        const Log seen = journal.peek();
        return int(std::count(seen.begin(), seen.end(), "banks received"));
    }

    int runs = 0;
    std::string runTitle;
    int runSteps = 0;
    std::unique_ptr<RecordingProgressDlg> dialog;
    std::function<void(int)> onStep;
    std::thread worker;
    std::atomic<bool> closed{false};
    std::string closedCaption;
    qv::connection closedConnection;

private:
    RunProgressBackend m_oldRun;
};

} // namespace

TEST_F(EditorWindowThreads, ReceivesTheNameOfEveryPatch)
{
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(showConnected(w));
    const BankSet set = twoBanks(w);
    // Dumps may have been created before the run, so the difference is what counts.
    const int before = w.synth().patchDumpsCreated;
    w.receiveBanks("Receive Banks", set, false);
    ASSERT_TRUE(waitClosed());
    worker.join();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(runTitle, "Receive Banks");
    EXPECT_EQ(runSteps, 6);
    EXPECT_EQ(dialog->messages(), Log{"Receiving 6..."});
    // The texts follow the order of the banks and of the patches in them. For bank 0x0200 and
    // index 1 the patch is 0x020001 and its name is found under 0x201.
    Log expected;
    for (uint16_t bank : {0x0100, 0x0200})
        for (int i = 0; i < 3; ++i)
            expected.push_back(w.synth().printPatch(Patch(uint32_t(bank) << 8 | uint32_t(i))) + " " +
                               names[(bank >> 8) << 8 | i]);
    EXPECT_EQ(dialog->steps(), expected);
    EXPECT_EQ(w.synth().patchDumpsCreated - before, 6);
    // The names are stored on the GUI thread and may still be on their way when the worker has
    // ended. The wait is for the last one, after which the others are compared.
    ASSERT_TRUE(realwin::pumpUntil([&] { return bankNames(w, 0x0200)[2] == "Zeta"; }, 5s));
    EXPECT_EQ(bankNames(w, 0x0100), (Log{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(bankNames(w, 0x0200), (Log{"Delta", "Eps", "Zeta"}));
    EXPECT_EQ(received(), 1);
    // The requests went out on the main output from the worker: the status
    // bar shows the last one.
    Sysex last;
    last.createBulkRequest(0x0202);
    EXPECT_EQ(w.lastSysexText, PrintBuffer(last.bytes()));
}

TEST_F(EditorWindowThreads, SwitchesOnlyToAnotherModeAndNeedsTheMode)
{
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(showConnected(w));
    const BankSet set = twoBanks(w);
    // The instrument is already in mode 0, so the first bank needs no switch. The second one needs
    // mode 1, which makes exactly one switch for the run.
    w.synth().bankModes = {{0x0100, 0}, {0x0200, 1}};
    w.synth().mode = 0;
    w.receiveBanks("Receive Banks", set, true);
    ASSERT_TRUE(waitClosed());
    worker.join();
    Log modes;
    for (const std::string& e : journal.take())
        if (e.find("mode") != std::string::npos)
            modes.push_back(e);
    EXPECT_EQ(modes, (Log{"get mode", "mode 1"}));
    EXPECT_EQ(dialog->steps().size(), 6u);

    // Without an answer to the mode request nothing is asked.
    closed = false;
    w.synth().mode = -1;
    const int before = w.synth().patchDumpsCreated;
    w.receiveBanks("Receive Banks", set, true);
    ASSERT_TRUE(waitClosed());
    worker.join();
    EXPECT_EQ(closedCaption, "Receive timeout!");
    EXPECT_TRUE(dialog->steps().empty());
    EXPECT_EQ(w.synth().patchDumpsCreated.load(), before);
    // The run ends with its closing entry even when it was given up before the first patch.
    EXPECT_EQ(journal.take(), (Log{"get mode", "banks received"}));
}

TEST_F(EditorWindowThreads, FailedRequestAbortsAndCancelStops)
{
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(showConnected(w));
    const BankSet set = twoBanks(w);
    {
        std::lock_guard lock(namesLock);
        // The instrument no longer knows this name and leaves the second request without an
        // answer.
        names.erase(0x101);
    }
    w.receiveBanks("Receive Banks", set, false);
    ASSERT_TRUE(waitClosed());
    worker.join();
    EXPECT_EQ(closedCaption, "Receive timeout!");
    // A patch gets its step after its answer, so the failed one adds none. The third patch is not
    // tried, although the instrument could answer for it, and its old name stays.
    EXPECT_EQ(dialog->steps().size(), 1u);
    ASSERT_TRUE(realwin::pumpUntil([&] { return bankNames(w, 0x0100)[0] == "Alpha"; }, 5s));
    EXPECT_EQ(bankNames(w, 0x0100), (Log{"Alpha", "y", "z"}));
    EXPECT_EQ(received(), 1);

    // The user cancels after the second patch: no third request.
    {
        std::lock_guard lock(namesLock);
        names[0x101] = "Beta";
    }
    closed = false;
    std::mutex lock;
    std::condition_variable canceled;
    bool cancelDone = false;
    onStep = [&](int count) {
        if (count != 2)
            return;
        // The dialog is cancelled on the GUI thread while the worker waits inside its second step.
        // Without the wait the third request could go out before the cancellation is seen. The
        // predicate covers the case that the notification comes before the wait begins.
        CoreApp::post([&] {
            dialog->done(2);
            std::lock_guard guard(lock);
            cancelDone = true;
            canceled.notify_all();
        });
        std::unique_lock guard(lock);
        canceled.wait(guard, [&] { return cancelDone; });
    };
    const int before = w.synth().patchDumpsCreated;
    w.receiveBanks("Receive Banks", set, false);
    ASSERT_TRUE(waitClosed());
    worker.join();
    EXPECT_EQ(dialog->steps().size(), 2u);
    EXPECT_EQ(w.synth().patchDumpsCreated - before, 2);
    // One entry from each of the two runs: a cancelled run reports its end too.
    EXPECT_EQ(received(), 2);
}

TEST_F(EditorWindowThreads, EmptySetOpensNoProgress)
{
    TestEditorWindow& w = makeWindow();
    BankSet empty;
    w.receiveBanks("Receive Banks", empty, true);
    BankSet none;
    // A bank without patches leaves nothing to request, so it counts like an empty set. The
    // journal shows that not even the mode is asked for.
    w.synth().addBank(none, 0x0300, "Empty", {});
    w.receiveBanks("Receive Banks", none, true);
    realwin::pumpFor(50ms);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(journal.take(), Log{});
}

TEST_F(EditorWindowThreads, WindowClosedDuringTheRunWaitsForIt)
{
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(showConnected(w));
    const BankSet set = twoBanks(w);
    std::atomic<bool> firstStep{false};
    std::mutex destroyLock;
    std::condition_variable destroying;
    bool destroyBegun = false;
    // Called when the destruction of the window begins, and it releases the worker held in its
    // first step below.
    w.onDestroy = [&] {
        std::lock_guard guard(destroyLock);
        destroyBegun = true;
        destroying.notify_all();
    };
    // The worker holds its first step until the window's destruction has
    // begun, so that the window goes while the run still has work.
    onStep = [&](int count) {
        if (count != 1)
            return;
        firstStep = true;
        std::unique_lock guard(destroyLock);
        destroying.wait(guard, [&] { return destroyBegun; });
    };
    w.receiveBanks("Receive Banks", set, false);
    // Makes sure that the worker is inside the run before the window is destroyed. Otherwise the
    // window could go before there was any work to stop.
    ASSERT_TRUE(realwin::pumpUntil([&] { return firstStep.load(); }, 10s));
    // Destroyed at once, its device still connected.
    window.reset();
    // The worker stopped with the window; what it still posted finds no
    // window.
    EXPECT_LT(dialog->steps().size(), 6u);
    // Runs what the worker posted now that the window is gone. An entry for received banks would
    // show that such a call still reached it.
    realwin::pumpFor(100ms);
    EXPECT_EQ(received(), 0);
}
