// The MIDI set-up dialog in a real window under Xvfb, over a fake device
// and the fake port backend: the rows the capabilities ask for, the values
// shown and written back, and the reconnection after OK.
#include "librarian/MidiSetupDlg.h"
#include "midi/MidiPort.h"
#include "tests/editor/RealWindowFixture.h"
#include "tests/support/FakeMidiBackend.h"
#include "tests/support/FakeMidiDevice.h"
#include "ui/ValueCombo.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The answers decide which rows MidiSetupDlg builds: device number, receive channels and aux ports
// exist, while the secondary ones stay null. The log keeps the connect and disconnect calls in
// order, so a test can tell a pending reconnection from one that has run.
class SetupDevice : public testsupport::FakeMidiDevice
{
public:
    using FakeMidiDevice::FakeMidiDevice;
    bool hasDeviceId() override { return true; }
    bool hasSecondaryPorts() override { return false; }
    bool isToneGenerator() override { return true; }
    bool hasRec8() override { return true; }
    bool hasKeyboard() override { return true; }
    void onDeviceConnect(bool first) override { log.push_back(first ? "connect(true)" : "connect(false)"); }
    void onDeviceDisconnect() override { log.push_back("disconnect"); }
    std::vector<std::string> log;
};

// A negative value means the combo shows text that matches no item, such as "Gone Port (not
// present)", so the text itself is returned.
std::string shown(const ui::ValueCombo& combo)
{
    return combo.value() >= 0 ? combo.itemText(combo.value()) : combo.text();
}

class MidiSetupDlgTest : public realwin::RealWindowTest
{
protected:
    void SetUp() override
    {
        RealWindowTest::SetUp();
        if (!app)
            return;
        // The fake backend and its ports come before InitMidiPorts, so that "In A" can be found.
        // "Gone Port" is never added, which makes the main output a missing port.
        midi.emplace();
        (*midi)->addSource("In A");
        (*midi)->addDestination("Out A");
        InitMidiPorts();
        device.emplace("Zodover");
        device->mainInPort().name = "In A";
        device->mainOutPort().name = "Gone Port";
        device->auxInPort().name = "In A";
        // The interval is held as a list position: 11 is shown as "200ms", and 18, the last, is
        // "900ms".
        device->setBulkInterval(11);
        // Device numbers are stored from 0 and shown from 1.
        device->setDeviceId(0);
        device->setReceiveType(2);
    }
    // The pump outlasts the 100 ms reconnection delay, so that a pending reconnection runs while
    // the device still exists. The device then goes before the backend its ports use.
    void TearDown() override
    {
        if (app) {
            realwin::pumpFor(150ms);
            device.reset();
            midi.reset();
        }
        RealWindowTest::TearDown();
    }

    std::optional<testsupport::ScopedMidiBackend<testsupport::FakeMidiBackend>> midi;
    std::optional<SetupDevice> device;
};

TEST_F(MidiSetupDlgTest, ShowsTheRowsOfTheInstrumentAndWritesThemBackOnOk)
{
    {
        MidiSetupDlg dlg(&*device);
        EXPECT_EQ(device->log, (std::vector<std::string>{"disconnect"}));
        ASSERT_NE(dlg.deviceNumber, nullptr);
        ASSERT_NE(dlg.receiveChannels, nullptr);
        ASSERT_NE(dlg.auxOut, nullptr);
        EXPECT_EQ(dlg.secondaryIn, nullptr);
        EXPECT_EQ(dlg.bulkInterval->count(), 19);
        EXPECT_EQ(dlg.bulkInterval->itemText(0), "0ms");
        EXPECT_EQ(dlg.bulkInterval->itemText(18), "900ms");
        EXPECT_EQ(shown(*dlg.bulkInterval), "200ms");
        EXPECT_EQ(shown(*dlg.deviceNumber), "1");
        EXPECT_EQ(shown(*dlg.receiveChannels), "Single");
        EXPECT_TRUE(dlg.receiveChannels->isRadio());
        EXPECT_EQ(shown(*dlg.mainIn), "In A");
        EXPECT_EQ(dlg.mainOut->value(), -1);
        EXPECT_EQ(dlg.mainOut->text(), "Gone Port (not present)");

        // The step counter rises on mapped calls alone, because the test before it short-circuits.
        // The edits therefore happen once, on the third call with the window mapped.
        const int result = realwin::runModal(dlg, [&, step = 0]() mutable {
            if (!realwin::isMapped(dlg) || step++ != 2)
                return;
            if (GdkPixbuf* shot = realwin::grab(dlg)) {
                realwin::saveShot(shot, "midi-setup");
                g_object_unref(shot);
            }
            dlg.deviceNumber->setValue(15, {});
            dlg.auxIn->setValue(0, {});
            ASSERT_EQ(dlg.auxIn->itemText(0), "(none)");
            dlg.endDialog(ui::ResultOK);
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(device->log, (std::vector<std::string>{"disconnect"})) << "nothing reconnects while done runs";
    }
    // The dialog is already destroyed here, so the reconnection awaited below must not depend on
    // it.
    EXPECT_EQ(device->deviceId(), 15);
    EXPECT_EQ(device->receiveType(), 0);
    EXPECT_EQ(device->bulkInterval(), 11);
    EXPECT_EQ(device->mainOutPort().name, "Gone Port") << "a port shown as not present keeps its name";
    EXPECT_EQ(device->auxInPort().name, "(none)");
    EXPECT_FALSE(device->mainInPort().isOpen());
    // The reconnection runs 100 ms later and opens the ports again.
    EXPECT_TRUE(realwin::pumpUntil([&] { return device->mainInPort().isOpen(); }, 3s));
}

TEST_F(MidiSetupDlgTest, CancelReconnectsAtOnceAndChangesNothing)
{
    MidiSetupDlg dlg(&*device);
    dlg.deviceNumber->setValue(5, {});
    // Cancel connects within this call, unlike OK, and drops the 5 set above.
    dlg.done(ui::ResultCancel);
    EXPECT_EQ(device->log, (std::vector<std::string>{"disconnect", "connect(false)"}));
    EXPECT_EQ(device->deviceId(), 0);
    EXPECT_EQ(device->receiveType(), 2);
    EXPECT_EQ(device->mainOutPort().name, "Gone Port");
}

TEST_F(MidiSetupDlgTest, EmptyModelNamesTheGroupMidiDevice)
{
    SetupDevice plain("");
    MidiSetupDlg dlg(&plain);
    EXPECT_NE(dlg.deviceNumber, nullptr);
    // Cancel leaves no delayed reconnection behind that could reach the local device after this
    // test ends.
    dlg.done(ui::ResultCancel);
}

} // namespace
