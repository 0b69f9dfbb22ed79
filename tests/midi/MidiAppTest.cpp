// The MIDI application: the panel registry, traffic to the panels on the GUI
// thread, and the automatic search for the instrument.
#include "midi/SysexSignal.h"
#include "tests/midi/MidiDeviceTestSupport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace devicetest;
using testsupport::FakeMidiBackend;
using testsupport::ScopedMidiBackend;

namespace {

// A device that leaves delivery to the application.
class AppSynth : public MidiDevice
{
public:
    explicit AppSynth(const std::string& model = "TestSynth") : MidiDevice("Yamaha", model) {}
    // In an identity reply (F0 7E, channel, 06 02) the maker's number follows at index 5. The size
    // is tested first, so a shorter message is not read past its end; an empty result means the
    // instrument was not recognised.
    std::string checkId(std::span<const uint8_t> b) override { return b.size() > 5 && b[5] == 0x43 ? "TestSynth" : ""; }
    int paramTimeout() const override { return 100; }
};

// Stores what the application delivers. The vectors have no lock, which is sufficient as long as
// deliveries arrive on the GUI thread that also reads them.
class TestPanel : public MidiPanel
{
public:
    explicit TestPanel(bool controls = true) : controls(controls) {}
    bool hasMidiControls() const override { return controls; }
    void onReceive(MidiInPort&, MidiMessage m) override { received.push_back(m); }
    void onSend(MidiOutPort&, MidiMessage m) override
    {
        sent.push_back(m);
        // The thread can be identified just during the call, so the answer is stored beside the
        // message.
        sentOnGui.push_back(CoreApp::isGuiThread());
    }
    void setAddressItems(unsigned address, const std::string&) override { addresses.push_back(address); }
    bool controls;
    std::vector<MidiMessage> received, sent;
    std::vector<bool> sentOnGui;
    std::vector<unsigned> addresses;
};

// The record of one search. The worker thread writes the steps and messages, then posts the task
// that fills in the completion on the GUI thread; tests read it once waitForRun has returned.
struct SearchRun
{
    std::string title, failText;
    int steps = 0;
    std::vector<std::string> messages;
    int stepsTaken = 0;
    std::string completed;
    bool done = false;
};

// Writes into the fixture's SearchRun by reference, so it must not be used after the fixture is
// gone. It reports no cancellation, which lets the search run to its own end.
class RecordingProgress : public MidiProgress
{
public:
    explicit RecordingProgress(SearchRun& run) : run(run) {}
    void step(const std::string&) override { ++run.stepsTaken; }
    void message(const std::string& text) override { run.messages.push_back(text); }
    bool wasCanceled() override { return false; }
    void complete(const std::string& text) override { run.completed = text; }
    SearchRun& run;
};

class MidiAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousRun = MidiApp::runProgress;
        // No pause for ports to settle, so the searches run without that delay. TearDown puts 300
        // back as a literal, so a changed default has to be changed there too.
        MidiApp::autoConnectSettleMs = 0;
        // Stands in for the progress window: the work runs on its own thread, and its completion
        // is posted to the GUI queue.
        MidiApp::runProgress = [this](const std::string& title, int steps, std::function<void(MidiProgress&)> work,
                                      std::function<void(MidiProgress&)> done, const std::string& failText) {
            run.title = title;
            run.steps = steps;
            run.failText = failText;
            // The worker and the posted task each hold a share, so the object lives until the
            // later of the two has finished with it.
            auto progress = std::make_shared<RecordingProgress>(run);
            // The thread is detached and captures the fixture, so a test that starts a search has
            // to call waitForRun before it ends.
            std::thread([this, progress, work, done] {
                work(*progress);
                CoreApp::post([this, progress, done] {
                    // done comes before the flag, so that the connection is in its final state
                    // when waitForRun sees run.done.
                    done(*progress);
                    run.done = true;
                });
            }).detach();
        };
    }
    void TearDown() override
    {
        // Queued tasks may refer to the fixture, so they run while it still exists.
        CoreApp::runPendingTasks();
        MidiApp::runProgress = previousRun;
        MidiApp::autoConnectSettleMs = 300;
    }
    // Pumps the GUI queue until the run has completed.
    void waitForRun()
    {
        // The deadline turns a search that hangs into a failed test instead of a blocked one.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!run.done && std::chrono::steady_clock::now() < end) {
            // run.done is set by a task that runs inside this call, on the same thread as the
            // loop, so a plain bool is enough.
            CoreApp::processTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A fatal failure leaves just this function. The test body goes on, which lets tests with
        // threads still join them.
        ASSERT_TRUE(run.done);
        CoreApp::runPendingTasks();
    }

    ScopedCoreApp core;
    ScopedMidiBackend<FakeMidiBackend> backend;
    MidiApp::RunProgressFunction previousRun;
    SearchRun run;
};

} // namespace

TEST_F(MidiAppTest, PanelRegistry)
{
    MidiApp app(std::make_unique<AppSynth>());
    EXPECT_EQ(theMidiApp(), &app);
    TestPanel a, b, none(false);
    app.addPanel(&a);
    // Adding a panel twice, adding one without MIDI controls and adding null all change nothing,
    // so two entries remain, in the order they were added.
    app.addPanel(&a);
    app.addPanel(&none);
    app.addPanel(nullptr);
    app.addPanel(&b);
    EXPECT_EQ(app.openPanels(), (std::vector<MidiPanel*>{&a, &b}));
    app.setAddressItems(0x1234, "x");
    EXPECT_EQ(b.addresses, std::vector<unsigned>{0x1234});
    app.removePanel(&a);
    // This panel was not registered, and removing it must not disturb the others.
    app.removePanel(&none);
    EXPECT_EQ(app.openPanels(), std::vector<MidiPanel*>{&b});
    {
        MidiApp newer;
        EXPECT_EQ(theMidiApp(), &newer);
    }
    // The newest application is the current one, and when it goes the earlier one takes its place
    // again.
    EXPECT_EQ(theMidiApp(), &app);
}

TEST_F(MidiAppTest, ReceivedAndSentMessagesReachThePanelsOnTheGuiThread)
{
    const MidiEndpoint out = backend->addDestination("Synth");
    const MidiEndpoint in = backend->addSource("Synth");
    (void)out;
    MidiApp app(std::make_unique<AppSynth>());
    MidiDevice& device = *app.device();
    TestPanel panel;
    app.addPanel(&panel);
    device.setPorts("Synth", "Synth");
    device.openPorts();
    backend->input(in, {{0x90, 60, 1}});
    // The MIDI side has finished here, so an empty list means that the message waits in the GUI
    // queue and not that it is still on its way.
    backend->waitIdle();
    EXPECT_TRUE(panel.received.empty()); // not on the MIDI thread
    CoreApp::runPendingTasks();
    EXPECT_EQ(panel.received, std::vector<MidiMessage>{MidiMessage(0x90, 60, 1)});

    // The thread is joined before the check, so the send has completed and its notice to the
    // panels can only be queued.
    std::thread([&] { device.mainOutPort().sendNoteOn(61, MidiValue(1.0), 0); }).join();
    EXPECT_TRUE(panel.sent.empty());
    CoreApp::runPendingTasks();
    ASSERT_EQ(panel.sent.size(), 1u);
    EXPECT_EQ(panel.sent[0].data1(), 61);
    EXPECT_TRUE(panel.sentOnGui[0]);
    device.closePorts();
}

TEST_F(MidiAppTest, AutoConnectStopsAtTheFirstDestinationThatAnswers)
{
    const MidiEndpoint msSynth = backend->addDestination("Microsoft GS Wavetable Synth");
    const MidiEndpoint dead = backend->addDestination("Dead");
    const MidiEndpoint synthOut = backend->addDestination("Synth");
    const MidiEndpoint later = backend->addDestination("Zeta");
    const MidiEndpoint synthIn = backend->addSource("Synth");
    // Only "Synth" replies, through the source of the same name. This is how the search can find
    // an input for the output it asked.
    backend->setResponder([&](FakeMidiBackend& b, MidiEndpoint to, const MidiPacketList& packets) {
        if (to == synthOut && isIdentityRequest(packets.bytes()))
            b.input(synthIn, {identityReply()});
    });
    MidiApp app(std::make_unique<AppSynth>());
    // Whether a first connection has happened is kept for the whole process, so an earlier test
    // would otherwise influence this one.
    MidiDevice::resetFirstConnect();
    app.autoConnect();
    waitForRun();
    // The responder refers to local variables of this test and has to be removed before they go.
    backend->setResponder({});

    EXPECT_EQ(run.title, "TestSynth Connect");
    EXPECT_EQ(run.failText, "TestSynth not found...");
    // The announced steps match the four destinations, but the search ends at the second one it
    // tries, so two steps are taken.
    EXPECT_EQ(run.steps, 4);
    EXPECT_EQ(run.messages, (std::vector<std::string>{"Trying Dead...", "Trying Synth..."}));
    EXPECT_EQ(run.stepsTaken, 2);
    EXPECT_EQ(run.completed, "TestSynth connected!");
    auto asked = [&](MidiEndpoint to) {
        int n = 0;
        for (const MidiBytes& p : backend->packets(to))
            n += isIdentityRequest(p);
        return n;
    };
    // The system's software synthesizer is left out of the search: it gets no request and no
    // "Trying" message. "Zeta" gets none either, because "Synth" has already answered.
    EXPECT_EQ(asked(msSynth), 0);
    EXPECT_EQ(asked(dead), 1);
    EXPECT_EQ(asked(synthOut), 1);
    EXPECT_EQ(asked(later), 0);
    MidiDevice& device = *app.device();
    EXPECT_EQ(device.mainInPort().name, "Synth");
    EXPECT_EQ(device.mainOutPort().name, "Synth");
    EXPECT_TRUE(device.mainOutPort().isOpen());
    EXPECT_EQ(device.connectionStatus(), "TestSynth connected");
    device.closePorts();
}

TEST_F(MidiAppTest, AutoConnectWithoutModelOrAnswer)
{
    backend->addDestination("Dead");
    backend->addSource("Dead");
    // Without a model the texts fall back to "MIDI Device". The destination stays silent, so the
    // search fails and its temporary ports must be closed again.
    MidiApp app(std::make_unique<AppSynth>(""));
    app.autoConnect();
    waitForRun();
    EXPECT_EQ(run.title, "MIDI Device Connect");
    EXPECT_EQ(run.failText, "MIDI Device not found...");
    EXPECT_EQ(run.completed, "");
    EXPECT_FALSE(app.device()->isConnected());
    EXPECT_FALSE(app.device()->mainInPort().isOpen());
}

TEST_F(MidiAppTest, NoteOnATemporaryPortJustBeforeItGoes)
{
    backend->addDestination("Dead");
    const MidiEndpoint src = backend->addSource("Noisy");
    MidiApp app(std::make_unique<AppSynth>());
    TestPanel panel;
    app.addPanel(&panel);
    std::atomic<bool> stop{false};
    // Sends notes without a break while the search opens and closes ports, so that some can arrive
    // just before a port goes.
    std::thread noise([&] {
        while (!stop)
            backend->input(src, {{0x90, 60, 1}});
    });
    app.autoConnect();
    waitForRun();
    stop = true;
    // The sender must have stopped before waitIdle, or new input would keep arriving while the
    // queue is emptied.
    noise.join();
    backend->waitIdle();
    CoreApp::runPendingTasks(); // deliveries of ports that are gone are dropped
    // There is no value to compare: the test fails by crashing, or by a report from a sanitizer,
    // if a delivery uses a port that has gone.
    SUCCEED();
}

TEST_F(MidiAppTest, AReplyOnAnUnnamedInputDoesNotCount)
{
    // "Alpha", asked first, answers through a system source without a name;
    // "Zeta" answers through its own source.
    const MidiEndpoint alphaOut = backend->addDestination("Alpha");
    const MidiEndpoint zetaOut = backend->addDestination("Zeta");
    const MidiEndpoint unnamedIn = backend->addSource("");
    const MidiEndpoint zetaIn = backend->addSource("Zeta");
    backend->setResponder([&](FakeMidiBackend& b, MidiEndpoint to, const MidiPacketList& packets) {
        if (!isIdentityRequest(packets.bytes()))
            return;
        // Both outputs cause a reply, so the name of the input it arrives on is the difference the
        // search has to notice.
        if (to == alphaOut)
            b.input(unnamedIn, {identityReply()});
        else if (to == zetaOut)
            b.input(zetaIn, {identityReply()});
    });
    MidiApp app(std::make_unique<AppSynth>());
    app.autoConnect();
    waitForRun();
    backend->setResponder({});

    // "Trying Zeta..." shows that the search went on after the reply to "Alpha", which had no
    // named input to connect.
    EXPECT_EQ(run.messages, (std::vector<std::string>{"Trying Alpha...", "Trying Zeta..."}));
    EXPECT_EQ(run.completed, "TestSynth connected!");
    MidiDevice& device = *app.device();
    EXPECT_EQ(device.mainInPort().name, "Zeta");
    EXPECT_EQ(device.mainOutPort().name, "Zeta");
    device.closePorts();
}
