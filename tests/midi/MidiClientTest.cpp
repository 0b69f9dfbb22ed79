#include "midi/MidiClient.h"

#include "core/CoreApp.h"
#include "midi/MidiDevice.h"
#include "midi/Sysex.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The interfaces only pass ports through; no port object is needed while
// the defaults run, so a reference to raw storage stands in for one.
alignas(64) unsigned char g_portStorage[256];
MidiOutPort& outPort()
{
    return *reinterpret_cast<MidiOutPort*>(g_portStorage);
}
MidiInPort& inPort()
{
    return *reinterpret_cast<MidiInPort*>(g_portStorage);
}

class PlainClient : public MidiClient
{
};

// Fills the port stand-in with a pattern and tells whether anything wrote
// into it since.
struct PortStorageWatch
{
    PortStorageWatch()
    {
        for (size_t i = 0; i < sizeof g_portStorage; ++i)
            g_portStorage[i] = static_cast<unsigned char>(0xA5 ^ i);
    }
    bool unchanged() const
    {
        for (size_t i = 0; i < sizeof g_portStorage; ++i)
            if (g_portStorage[i] != static_cast<unsigned char>(0xA5 ^ i))
                return false;
        return true;
    }
};

} // namespace

TEST(MidiClient, SenderDefaultsAllowEverything)
{
    PlainClient client;
    IMidiSender& sender = client;
    MidiMessage message(0x90, 60, 100);
    Sysex sysex;
    sysex.createParamRequest(MidiParam(0x310018, 1, false));
    Patch patch(63, 0, 5);
    for (const SendMethod method : {SendNormal, SendSilent}) {
        EXPECT_TRUE(sender.canSend(outPort(), message, method));
        EXPECT_TRUE(sender.canSend(outPort(), sysex, method));
        EXPECT_TRUE(sender.canSend(outPort(), patch, 0, method));
        EXPECT_TRUE(sender.canSend(outPort(), NrpnMessage(1, 2, 3, 4), 0, method));
    }
    EXPECT_EQ(message, MidiMessage(0x90, 60, 100));
    EXPECT_EQ(patch.value, Patch(63, 0, 5).value);
    EXPECT_EQ(sender.deviceId(), 127);
    EXPECT_EQ(sender.effectiveOutChannel(-1), -1);
    EXPECT_EQ(sender.effectiveOutChannel(3), 3);
    const std::vector<uint8_t> sysexBytes(sysex.bytes().begin(), sysex.bytes().end());
    CoreApp::runPendingTasks();
    const PortStorageWatch watch;
    sender.onSend(outPort(), message);
    sender.onSend(outPort(), sysex);
    sender.onSend(outPort(), patch, 0);
    sender.onSend(outPort(), NrpnMessage(), 0);
    sender.onDrvSend(outPort(), message);
    sender.onDrvSend(outPort(), sysex.bytes());
    sender.waitSysex(sysex.bytes());
    sender.onError();
    // The hooks after a send leave the port, the messages and the sender as
    // they were.
    EXPECT_TRUE(watch.unchanged());
    EXPECT_EQ(std::vector<uint8_t>(sysex.bytes().begin(), sysex.bytes().end()), sysexBytes);
    EXPECT_EQ(message, MidiMessage(0x90, 60, 100));
    EXPECT_EQ(sender.deviceId(), 127);
    EXPECT_EQ(CoreApp::processTasks(), 0) << "a default hook queued work";
}

TEST(MidiClient, ReceiverDefaultsIgnoreEverything)
{
    PlainClient client;
    IMidiReceiver& receiver = client;
    Sysex sysex;
    sysex.createParamRequest(MidiParam(0x310018, 1, false));
    const std::vector<uint8_t> sysexBytes(sysex.bytes().begin(), sysex.bytes().end());
    CoreApp::runPendingTasks();
    const PortStorageWatch watch;
    receiver.drvReceive(inPort(), MidiMessage(0x90, 60, 1));
    receiver.drvReceive(inPort(), sysex.bytes());
    receiver.MidiReceive();
    receiver.onReceive(inPort(), MidiMessage(0x90, 60, 1));
    receiver.onReceive(inPort(), sysex);
    receiver.onReceive(inPort(), Patch(), 0);
    receiver.onReceive(inPort(), NrpnMessage(), 0);
    // Ignored: the port is not touched, the message is unchanged, and nothing
    // is queued for the GUI thread.
    EXPECT_TRUE(watch.unchanged());
    EXPECT_EQ(std::vector<uint8_t>(sysex.bytes().begin(), sysex.bytes().end()), sysexBytes);
    EXPECT_EQ(CoreApp::processTasks(), 0) << "a default hook queued work";
}

TEST(MidiClient, DefaultPartnersExistOnce)
{
    EXPECT_EQ(&DefaultMidiReceiver(), &DefaultMidiReceiver());
    EXPECT_EQ(&DefaultMidiSender(), &DefaultMidiSender());
    EXPECT_EQ(DefaultMidiSender().deviceId(), 127);
    EXPECT_EQ(DefaultMidiSender().effectiveOutChannel(-1), -1);
}

TEST(MidiClient, DeviceClientsAndDevice)
{
    MidiDevice device("Yamaha", "Zodover");
    const MidiDeviceClient client(&device);
    EXPECT_EQ(client.device(), &device);
    const IMidiDeviceClient none;
    EXPECT_EQ(none.device(), nullptr);
    EXPECT_EQ(device.effectiveOutChannel(-1), 0); // a device sends on its own channel
    EXPECT_EQ(device.deviceId(), 0); // the device number, 0 until set
    SynthClient synth;
    synth.onSynthParamUpdated(1, 2);
}
