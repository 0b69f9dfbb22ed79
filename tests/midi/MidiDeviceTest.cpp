// The device model: settings, ports, connection, the receive table, the
// pass-through, the send side and the pause after system-exclusive sends.
#include "core/MessageBoxes.h"
#include "midi/BulkDump.h"
#include "midi/SysexSignal.h"
#include "tests/midi/MidiDeviceTestSupport.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace devicetest;
using testsupport::FakeMidiBackend;
using testsupport::ScopedMidiBackend;

namespace {

// The waits requested through either hook, in order. It is global because the hooks are free
// functions, and SetUp empties it.
std::vector<int> g_sleeps;
// Returns at once, so waits cost no time and tests can compare their lengths exactly.
void recordSleep(int ms)
{
    g_sleeps.push_back(ms);
}

// Keeps message boxes as pairs of text and title, in that order, instead of showing them. Both
// arrive as views and are copied.
class RecordingBoxes : public qv::IMessageBoxes
{
public:
    void show(qv::MessageBoxKind, std::string_view text, std::string_view title, WindowId__*) override
    {
        shown.emplace_back(text, title);
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

class MidiDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before a port is opened, so that no test really sleeps in an event wait. Sysex
        // pauses have their own hook, which WaitSysexPause sets for itself.
        MidiDevice::setEventWaitFunction(&recordSleep);
        g_sleeps.clear();
        synthOut = backend->addDestination("Synth");
        synthIn = backend->addSource("Synth");
        auxSrc = backend->addSource("Keys");
        auxDst = backend->addDestination("Sound Module");
        // The endpoints are added first, so that they exist when the ports are initialised.
        InitMidiPorts();
    }
    void TearDown() override
    {
        // Closing comes first, so no new input can queue work. The remaining tasks then run while
        // the device and the hooks still exist.
        device.closePorts();
        CoreApp::runPendingTasks();
        MidiDevice::setEventWaitFunction(nullptr);
        MidiDevice::setSysexSleepFunction(nullptr);
    }
    // Sends the packets from a source and runs the GUI tasks they caused.
    void input(MidiEndpoint source, std::vector<MidiBytes> packets)
    {
        backend->input(source, std::move(packets));
        // The backend has to be idle before the queue is emptied, or a task posted late would be
        // missed and the checks would depend on timing.
        backend->waitIdle();
        CoreApp::runPendingTasks();
    }
    void openMain()
    {
        device.setPorts("Synth", "Synth");
        device.openPorts();
        ASSERT_TRUE(device.mainInPort().isOpen());
        ASSERT_TRUE(device.mainOutPort().isOpen());
    }

    // Members are destroyed in reverse order, so the device goes first, while the backend and the
    // application it uses still exist.
    ScopedCoreApp core;
    ScopedMidiBackend<FakeMidiBackend> backend;
    MidiEndpoint synthOut = 0, synthIn = 0, auxSrc = 0, auxDst = 0;
    TestSynth device;
};

} // namespace

TEST_F(MidiDeviceTest, MakesItsUserFolderAndRoundTripsItsSettings)
{
    // Constructing the device was enough to make the folder.
    EXPECT_TRUE(std::filesystem::is_directory(core->configFolder() + "/CMidiDevice/TestSynth"));
    EXPECT_EQ(device.userFolder(), core->configFolder() + "/CMidiDevice/TestSynth");

    device.setBulkInterval(7);
    device.setDeviceId(3);
    device.setReceiveType(1);
    device.mainInPort().name = "A";
    device.mainOutPort().name = "B";
    device.auxOutPort().name = "F";
    device.toRegistry();
    // -5 is the default given to the read, so getting it back shows that nothing was stored.
    EXPECT_EQ(core->readProfileInt("", "ReceiveType", -5), -5); // only with hasRec8()
    device.rec8 = true;
    device.toRegistry();
    EXPECT_EQ(core->readProfileInt("", "ReceiveType", -5), 1);

    TestSynth other;
    other.rec8 = true;
    other.fromRegistry();
    EXPECT_EQ(other.bulkInterval(), 7);
    EXPECT_EQ(other.deviceId(), 3);
    EXPECT_EQ(other.receiveType(), 1);
    EXPECT_EQ(other.mainInPort().name, "A");
    EXPECT_EQ(other.mainOutPort().name, "B");
    EXPECT_EQ(other.auxOutPort().name, "F");
    // This name was not set, so an empty result shows that the four port names are stored
    // separately.
    EXPECT_EQ(other.auxInPort().name, "");
}

TEST_F(MidiDeviceTest, SetPortsWithAnEmptyNameWritesNothing)
{
    openMain();
    // An empty name closes both ports, even though the other name is given. The names change in
    // the device, but the stored "Synth" stays for the next start.
    device.setPorts("", "X");
    EXPECT_FALSE(device.mainInPort().isOpen());
    EXPECT_FALSE(device.mainOutPort().isOpen());
    EXPECT_EQ(device.mainInPort().name, "");
    EXPECT_EQ(device.mainOutPort().name, "X");
    EXPECT_EQ(device.secondaryCalls, 1); // from openMain only
    EXPECT_EQ(core->readProfileString("", "MidiOut", "?"), "Synth");
}

TEST_F(MidiDeviceTest, SecondaryInputNamedLikeTheMainOneOpensOnce)
{
    device.secondary = true;
    // The name is set before openMain, because the comparison with the main input matters when the
    // ports are opened.
    device.secondaryInPort().name = "Synth";
    openMain();
    EXPECT_FALSE(device.secondaryInPort().isOpen());
    const auto names = backend->portNames();
    // A second opening of the input would make this 3.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Synth"), 2); // one input, one output
}

TEST_F(MidiDeviceTest, ConnectionSignalAndFirstConnection)
{
    MidiDevice::resetFirstConnect();
    std::vector<std::pair<bool, bool>> seen;
    device.connection.connect([&](bool c, bool f) { seen.emplace_back(c, f); });
    EXPECT_EQ(device.connectionStatus(), "Not connected");
    device.connectModel("TestSynth");
    device.connectModel("TestSynth");
    EXPECT_EQ(device.connectionStatus(), "TestSynth connected");
    device.connectModel("");
    device.connectModel("TestSynth");
    // Four calls give three signals, as repeating the connected model is silent. The second flag
    // is true for the first connection alone and stays false after a disconnect and a new
    // connection.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}, {true, false}}));
    TestSynth second;
    // Starts as true, so the check below also fails when the signal does not arrive.
    bool first = true;
    second.connection.connect([&](bool, bool f) { first = f; });
    second.connectModel("TestSynth");
    EXPECT_FALSE(first); // once per process
}

TEST_F(MidiDeviceTest, VerifyConnectionWithoutReplyAsksTwiceThenWarns)
{
    RecordingBoxes boxes;
    qv::IMessageBoxes* previous = qv::SetMessageBoxes(&boxes);
    openMain();
    // Marks the device as connected without any reply, so that verifyConnection has a connection
    // to lose.
    device.connectModel("TestSynth");
    // Opening the ports may already have sent something, and only the requests of the next call
    // are to be counted.
    backend->clearSent();
    EXPECT_FALSE(device.verifyConnection());
    // Put back before the checks, since the recorder is a local object and a fatal failure would
    // leave the function early.
    qv::SetMessageBoxes(previous);
    int requests = 0;
    for (const MidiBytes& p : backend->packets(synthOut))
        requests += isIdentityRequest(p);
    EXPECT_EQ(requests, 2);
    // One wait of a second lies between two requests. A failed check then shows the warning,
    // clears the connection and closes the input.
    EXPECT_EQ(g_sleeps, std::vector<int>{1000});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].first, "TestSynth is not connected!");
    EXPECT_EQ(boxes.shown[0].second, "");
    EXPECT_FALSE(device.isConnected());
    EXPECT_FALSE(device.mainInPort().isOpen());
}

TEST_F(MidiDeviceTest, DeviceConnectConnectsOnTheThirdAnswer)
{
    std::atomic<int> asked{0};
    backend->setResponder([&](FakeMidiBackend& b, MidiEndpoint, const MidiPacketList& packets) {
        // The count rises for identity requests alone, because && skips the increment for other
        // packets. The first two requests stay unanswered.
        if (isIdentityRequest(packets.bytes()) && ++asked == 3)
            b.input(synthIn, {identityReply()});
    });
    openMain();
    device.deviceConnect();
    CoreApp::runPendingTasks();
    backend->setResponder({});
    EXPECT_EQ(asked.load(), 3);
    // Three requests come with three waits of growing length, which gives a slow instrument more
    // time at each attempt.
    EXPECT_EQ(g_sleeps, (std::vector<int>{300, 600, 1000}));
    EXPECT_EQ(device.connectionStatus(), "TestSynth v1.02.3 connected");
}

TEST_F(MidiDeviceTest, DeviceConnectWithoutAnswerStaysSilentlyDisconnected)
{
    openMain();
    device.deviceConnect();
    CoreApp::runPendingTasks();
    EXPECT_FALSE(device.isConnected());
    // Three waits without an answer end the attempts. In contrast to verifyConnection, the failure
    // is not followed by a warning.
    EXPECT_EQ(g_sleeps.size(), 3u);
}

TEST_F(MidiDeviceTest, ReceiveTable)
{
    openMain();
    // A program number alone does not identify a patch, so nothing is delivered until both halves
    // of the bank number are known.
    input(synthIn, {{0xC0, 0x05}}); // no bank select yet
    EXPECT_TRUE(device.patches.empty());
    input(synthIn, {{0xB0, 0x00, 0x00}, {0xB0, 0x20, 0x00}, {0xC0, 0x05}});
    ASSERT_EQ(device.patches.size(), 1u);
    // The value holds bank MSB, bank LSB and program in one byte each, so 0x000005 is program 5 of
    // bank 0,0.
    EXPECT_EQ(device.patches[0].first, Patch(0x000005));
    EXPECT_EQ(device.patches[0].second, 0);
    // Controllers 99 and 98 select the parameter, 6 sets the upper data byte, and 38 sets the
    // lower one and triggers the delivery.
    input(synthIn, {{0xB1, 99, 1}, {0xB1, 98, 2}, {0xB1, 6, 3}, {0xB1, 38, 4}});
    // The first message reuses the remembered 1, 2, 3 and delivers at once. The second changes the
    // remembered upper byte to 9 but waits for a controller 38.
    input(synthIn, {{0xB1, 38, 5}, {0xB1, 6, 9}});
    ASSERT_EQ(device.nrpns.size(), 2u);
    EXPECT_EQ(device.nrpns[0].first, NrpnMessage(1, 2, 3, 4));
    EXPECT_EQ(device.nrpns[1].first, NrpnMessage(1, 2, 3, 5)); // controller 6 alone delivered nothing
    EXPECT_EQ(device.nrpns[0].second, 1);
    // The clock (F8) and active sensing (FE) are filtered out before delivery, so the controller
    // is the one short message left.
    input(synthIn, {{0xB0, 7, 100}, {0xF8}, {0xFE}});
    EXPECT_EQ(device.shorts, std::vector<MidiMessage>{MidiMessage(0xB0, 7, 100)});
}

TEST_F(MidiDeviceTest, NrpnDataLsbAloneRepeatsTheParameter)
{
    openMain();
    input(synthIn, {{0xB2, 99, 1}, {0xB2, 98, 2}, {0xB2, 6, 3}, {0xB2, 38, 4}, {0xB2, 38, 5}});
    // Five controllers give two deliveries, one for each controller 38, even when they arrive in
    // one batch.
    ASSERT_EQ(device.nrpns.size(), 2u);
    EXPECT_EQ(device.nrpns[1].first, NrpnMessage(1, 2, 3, 5));
}

namespace {
// Gives a fixed verdict and counts how often it was asked. The counter is atomic, so it can be
// raised on another thread than the one reading it.
class Gate : public IMidiProcessor
{
public:
    explicit Gate(bool pass) : pass(pass) {}
    bool processMidiInput(MidiInPort&, MidiMessage) override
    {
        ++calls;
        return pass;
    }
    bool pass;
    std::atomic<int> calls{0};
};
} // namespace

TEST_F(MidiDeviceTest, ARefusingProcessorStopsTheMessageButOthersAreAsked)
{
    Gate no(false), yes(true);
    device.addMidiProcessor(&no);
    device.addMidiProcessor(&yes);
    // Registering the same processor again has no effect: it is asked once for each message, and
    // one removal below is enough.
    device.addMidiProcessor(&no);
    openMain();
    input(synthIn, {{0x90, 60, 100}});
    EXPECT_EQ(no.calls.load(), 1);
    // The refusal of the first processor does not end the round, so later ones still see the
    // message although it is not delivered.
    EXPECT_EQ(yes.calls.load(), 1);
    EXPECT_TRUE(device.shorts.empty());
    device.removeMidiProcessor(&no);
    input(synthIn, {{0x90, 60, 100}});
    EXPECT_EQ(no.calls.load(), 1);
    EXPECT_EQ(device.shorts.size(), 1u);
}

TEST_F(MidiDeviceTest, MainInputPassesThroughToTheAuxiliaryOutput)
{
    device.auxOutPort().name = "Sound Module";
    openMain();
    ASSERT_TRUE(device.auxOutPort().isOpen());
    backend->input(synthIn, {{0x90, 60, 100}, {0xF8}, {0xFE}});
    backend->waitIdle(); // at once, on the MIDI thread
    // The note and the clock go through, while active sensing (FE) is held back. No GUI task has
    // run yet, so the pass-through does not depend on that thread.
    EXPECT_EQ(backend->bytes(auxDst), (MidiBytes{0x90, 60, 100, 0xF8}));
    CoreApp::runPendingTasks();
}

TEST_F(MidiDeviceTest, AuxiliaryInputPlaysEightChannelsWithReceiveTypeOne)
{
    device.rec8 = true;
    device.setReceiveType(1);
    device.auxInPort().name = "Keys";
    openMain();
    ASSERT_TRUE(device.auxInPort().isOpen());
    backend->clearSent();
    input(auxSrc, {{0x93, 60, 100}});
    MidiBytes expected;
    // The note came on channel index 3, but receive type 1 repeats it on indexes 0 to 7, as status
    // bytes 0x90 to 0x97.
    for (uint8_t c = 0; c < 8; ++c)
        expected.insert(expected.end(), {uint8_t(0x90 | c), 60, 100});
    EXPECT_EQ(backend->bytes(synthOut), expected);
    backend->clearSent();
    // The type takes effect while the ports are open. With 0 the message keeps its own channel.
    device.setReceiveType(0);
    input(auxSrc, {{0x93, 60, 100}});
    EXPECT_EQ(backend->bytes(synthOut), (MidiBytes{0x93, 60, 100}));
}

TEST_F(MidiDeviceTest, AuxiliaryInputNamingTheMainPortPassesNothing)
{
    device.auxInPort().name = "Synth";
    openMain();
    backend->clearSent();
    input(synthIn, {{0x93, 60, 100}});
    // Passing the note on would send the instrument's own output back to it.
    EXPECT_TRUE(backend->bytes(synthOut).empty());
}

TEST_F(MidiDeviceTest, UnaskedIdentityReplyConnectsFromTheMainInputOnly)
{
    device.auxInPort().name = "Keys";
    openMain();
    device.versionText = "2.00";
    backend->input(auxSrc, {identityReply()});
    backend->waitIdle();
    CoreApp::runPendingTasks();
    EXPECT_FALSE(device.isConnected());
    // The reply on the auxiliary input does not connect, yet its version text is kept and shows up
    // in the status after the main input answers.
    EXPECT_EQ(device.version(), "2.00");
    device.versionText.clear(); // an empty version keeps the known one
    input(synthIn, {identityReply()});
    EXPECT_EQ(device.connectionStatus(), "TestSynth v2.00 connected");
    // Identity replies are handled by the device itself and are not passed on as ordinary
    // system-exclusive messages.
    EXPECT_TRUE(device.sysex.empty());
}

TEST_F(MidiDeviceTest, SendSideCompletesProgramChanges)
{
    openMain();
    backend->clearSent();
    MidiMessage pc(0xC0, 5);
    // No bank is known for this channel yet, so the program change is refused and nothing goes
    // out, which keeps the instrument from choosing the program in an unknown bank.
    EXPECT_FALSE(device.mainOutPort().sendMidiMessage(pc, SendNormal));
    EXPECT_TRUE(backend->bytes(synthOut).empty());
    MidiMessage msb(0xB0, 0, 63), lsb(0xB0, 32, 2);
    device.mainOutPort().sendMidiMessage(msb, SendNormal);
    device.mainOutPort().sendMidiMessage(lsb, SendNormal);
    // The bank controllers are held back until the program change, and then all three go out in
    // the order MSB, LSB, program.
    EXPECT_TRUE(backend->bytes(synthOut).empty());
    device.mainOutPort().sendMidiMessage(pc, SendNormal);
    EXPECT_EQ(backend->bytes(synthOut), (MidiBytes{0xB0, 0x00, 0x3F, 0xB0, 0x20, 0x02, 0xC0, 0x05}));
    EXPECT_EQ(device.sentPatch(0), Patch(63, 2, 5));
}

TEST_F(MidiDeviceTest, InitBankMsbKeepsLsbAndProgram)
{
    openMain();
    input(synthIn, {{0xB1, 0, 5}, {0xB1, 32, 3}});
    device.initBankMsb();
    // 0xB1 is channel index 1. Its bank was 5,3, so a reset of the whole entry would lose the 3.
    EXPECT_EQ(device.receivedPatch(1).msb(), 0);
    EXPECT_EQ(device.receivedPatch(1).lsb(), 3);
}

TEST_F(MidiDeviceTest, DeviceNumberGoesIntoSysexWhenAllowed)
{
    device.deviceNumber = true;
    device.setDeviceId(5);
    openMain();
    backend->clearSent();
    Sysex s;
    s.createParamRequest(MidiParam(0x000001, 1, false));
    ASSERT_TRUE(device.sendSysexMain(s, SendNormal));
    const MidiBytes out = backend->bytes(synthOut);
    // The bytes are indexed below, so a shorter message has to end the test here.
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[1], 0x43);
    EXPECT_EQ(out[2], 0x35); // request kind 0x30 with device number 5
}

TEST_F(MidiDeviceTest, WaitSysexPause)
{
    MidiDevice::setSysexSleepFunction(&recordSleep);
    const std::vector<uint8_t> hundred(100), eight(8);
    device.setBulkInterval(10);
    device.waitSysex(hundred);
    device.setBulkInterval(25);
    device.waitSysex(hundred);
    device.setBulkInterval(0);
    device.waitSysex(eight);
    // Three calls leave two recorded pauses, so one call returns without sleeping. The lengths
    // depend on the message size and the bulk interval, not on a clock.
    EXPECT_EQ(g_sleeps, (std::vector<int>{106, 6}));
}

TEST_F(MidiDeviceTest, GetStringParamWithoutAnswersIsEmpty)
{
    openMain();
    backend->setResponder([&](FakeMidiBackend& b, MidiEndpoint, const MidiPacketList& packets) {
        const auto r = packets.bytes();
        // A parameter request has 10 bytes and kind 0x30 in the upper bits of its third byte. The
        // mask 0x70 drops the device number, so 0x35 counts as well. Even addresses get a reply
        // with value 0 and odd ones stay silent: 0x100 is answered, 0x101 would not be.
        if (r.size() == 10 && (r[2] & 0x70) == 0x30 && r[8] % 2 == 0) {
            Sysex s;
            s.createParamChange(MidiParam(int32_t(r[6] << 16 | r[7] << 8 | r[8]), 1, false), 0);
            b.input(synthIn, {MidiBytes(s.bytes().begin(), s.bytes().end())});
        }
    });
    EXPECT_EQ(device.getStringParam(0x100, 8), "");
    backend->setResponder({});
}

TEST(MidiDevicePrinting, ProgramNumbersAndGmBanks)
{
    const Patch p(0, 0, 18);
    // Programs count from 0, so 18 prints as 19. In groups of 16 it is entry 3 of group B, "B03",
    // as 18 = 1 * 16 + 2. In groups of 8 it is entry 3 of group 3, "A33", as 18 = 2 * 8 + 2.
    const char* expected[] = {"19", "19", "019", "B03", "019 (B03)", "A33", "019 (A33)", "18"};
    for (int type = 0; type < 8; ++type)
        EXPECT_EQ(MidiDevice::PrintProgram(p, type), expected[type]) << type;
    // 127 = 15 * 8 + 7. Group index 15 is the eighth group under the letter B, and remainder 7 is
    // its eighth entry.
    EXPECT_EQ(MidiDevice::PrintProgram(Patch(0, 0, 127), 5), "B88");
    EXPECT_TRUE(MidiDevice::isGMBank(0x7F00));
    EXPECT_TRUE(MidiDevice::isGMBank(0));
    EXPECT_FALSE(MidiDevice::isGMBank(0x7F01));
}

TEST_F(MidiDeviceTest, BulkTransmitAlteredReplacesTheMessageOfItsAddress)
{
    openMain();
    auto bulk = [](uint32_t address, uint8_t fill) {
        Sysex s;
        s.createBulkDump(address, std::vector<uint8_t>(4, fill));
        return s;
    };
    BulkDump dump(&device);
    dump.push_back(bulk(0x300000, 1));
    dump.push_back(bulk(0x300100, 2));
    // Has the address of the second message but different data, so the output shows which of the
    // two was sent.
    const std::vector<Sysex> altered{bulk(0x300100, 9)};
    ASSERT_TRUE(dump[0].isValidBulk());
    backend->clearSent();
    EXPECT_TRUE(device.bulkTransmitAltered(dump, altered, 0x300000));
    // The order of the dump is kept: the first message goes out as it is, and the altered one
    // takes the place of the second.
    MidiBytes expected(dump[0].bytes().begin(), dump[0].bytes().end());
    expected.insert(expected.end(), altered[0].bytes().begin(), altered[0].bytes().end());
    EXPECT_EQ(backend->bytes(synthOut), expected);
    EXPECT_EQ(device.framedAt, std::vector<unsigned>{0x300000});

    backend->clearSent();
    device.refuseAddress = true;
    EXPECT_FALSE(device.bulkTransmitAltered(dump, altered, 0x300000));
    // A refused address stops the transfer before its first byte, so the instrument does not
    // receive half a dump.
    EXPECT_TRUE(backend->bytes(synthOut).empty());
    device.refuseAddress = false;
    device.mainOutPort().close();
    EXPECT_FALSE(device.bulkTransmitAltered(dump, altered, 0x300000));
    EXPECT_FALSE(device.bulkTransmitAltered(dump, altered, unsigned(-1)));
}

namespace {
// Counts the calls that begin after its removal has been announced. The members are atomic because
// the test thread sets and reads them while input is being handled.
class WatchedProcessor : public IMidiProcessor
{
public:
    bool processMidiInput(MidiInPort&, MidiMessage) override
    {
        if (removed.load())
            ++lateCalls;
        ++calls;
        return true;
    }
    std::atomic<bool> removed{false};
    std::atomic<int> lateCalls{0};
    std::atomic<int> calls{0};
};
} // namespace

TEST_F(MidiDeviceTest, MidiThreadTrafficWhileTheGuiThreadChangesProcessors)
{
    openMain();
    constexpr int kMessages = 100000;
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        std::vector<MidiBytes> batch;
        for (int i = 0; i < kMessages; ++i) {
            // 5 and 16 have no common factor, so each of the five message kinds occurs on each of
            // the 16 channels.
            const uint8_t c = uint8_t(i % 16);
            switch (i % 5) {
            case 0: batch.push_back({uint8_t(0xB0 | c), 0, uint8_t(i % 128)}); break;
            case 1: batch.push_back({uint8_t(0xB0 | c), 32, uint8_t(i % 128)}); break;
            case 2: batch.push_back({uint8_t(0xC0 | c), uint8_t(i % 128)}); break;
            case 3: batch.push_back({uint8_t(0xB0 | c), 38, uint8_t(i % 128)}); break;
            default: batch.push_back({uint8_t(0x90 | c), 60, 1}); break;
            }
            // 100000 is a multiple of 500, so the last batch is full and no messages are left over
            // after the loop.
            if (batch.size() == 500) {
                backend->input(synthIn, std::move(batch));
                // A moved-from vector has an unspecified content, so it is emptied before it is
                // filled again.
                batch.clear();
            }
        }
        // The flag is set after the input has been handled, so the other loop keeps changing
        // processors for as long as messages are processed.
        backend->waitIdle();
        fed = true;
    });
    int rounds = 0;
    int late = 0;
    while (!fed.load()) {
        // The processor lives for one round. removeMidiProcessor therefore may not return while a
        // call into it is running, or that call would use a destroyed object.
        WatchedProcessor p;
        device.addMidiProcessor(&p);
        std::this_thread::yield();
        device.initBankMsb();
        EXPECT_EQ(device.connectionStatus(), "Not connected");
        device.removeMidiProcessor(&p);
        // Set after the removal has returned, so a call that started earlier does not count as
        // late.
        p.removed = true;
        // Works off the queue while traffic continues, so the deliveries do not pile up until the
        // end.
        CoreApp::processTasks();
        late += p.lateCalls.load();
        ++rounds;
    }
    feeder.join();
    CoreApp::runPendingTasks();
    EXPECT_EQ(late, 0);
    EXPECT_GT(rounds, 0);
}

TEST_F(MidiDeviceTest, WhileABulkRequestWaitsOtherSysexGoesToIt)
{
    openMain();
    std::atomic<bool> sent{false};
    // Signals that the request has gone out. Without this the change below could arrive before
    // anyone waits for an answer.
    backend->setResponder([&](FakeMidiBackend&, MidiEndpoint, const MidiPacketList&) { sent = true; });
    // Starts as true, so the false checked below must come from the call.
    bool answered = true;
    // syncBulkRequest blocks until it is answered or gives up, so it needs a thread of its own
    // while this one supplies the input.
    std::thread requester([&] {
        BulkDump dump(&device);
        answered = device.syncBulkRequest(dump, 0x300000);
    });
    while (!sent.load())
        std::this_thread::yield();
    Sysex change;
    change.createParamChange(MidiParam(0x123456, 1, false), 5);
    // The change is no answer for 0x300000, so the request still fails, but while it waits the
    // message is taken from the normal delivery.
    input(synthIn, {MidiBytes(change.bytes().begin(), change.bytes().end())});
    // The join makes the result safe to read and ensures that nothing is waiting when the same
    // message is sent again.
    requester.join();
    backend->setResponder({});
    CoreApp::runPendingTasks();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(device.sysex.empty());
    // With nothing waiting, the same message is delivered.
    input(synthIn, {MidiBytes(change.bytes().begin(), change.bytes().end())});
    EXPECT_EQ(device.sysex.size(), 1u);
}
