/*
 * Lets the user edit the connection settings of one MIDI device in a modal dialog. The constructor
 * puts the device through its disconnect step, builds a selector for each setting its capability
 * queries report and fills it with the current value. On OK, done() writes the selectors back and
 * schedules a reconnect; any other result keeps the old settings and reconnects at once. Selectors
 * for features the device lacks stay null, which is how done() knows what to skip.
 * InstallMidiSetup() hooks the dialog into MidiApp.
 */
#include "librarian/MidiSetupDlg.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/StringUtils.h"
#include "midi/MidiApp.h"
#include "midi/MidiPort.h"
#include "ui/GroupWidget.h"
#include "ui/Layout.h"
#include "ui/ValueCombo.h"

#include <array>
#include <chrono>

namespace {

// The selector and the device exchange the position in this table, not the milliseconds: position
// 3 means 30 ms and position 10 means 100 ms. Reordering or inserting entries would change the
// meaning of values already set.
constexpr std::array<int, 19> BulkIntervals = {0,   10,  20,  30,  40,  50,  60,  70,  80, 90,
                                               100, 200, 300, 400, 500, 600, 700, 800, 900};
constexpr int LabelWidth = 100;
constexpr int PortWidth = 220;
constexpr int NumberWidth = 135;

} // namespace

MidiSetupDlg::MidiSetupDlg(MidiDevice* d) : ui::Dialog("MIDI Setup", nullptr), MidiDeviceClient(d)
{
    MidiDevice& dev = *device();
    // Disconnecting comes before the ports are initialised and the settings read; each path
    // through done() must therefore lead to a reconnect.
    dev.onDeviceDisconnect();
    InitMidiPorts();

    const bool hasId = dev.hasDeviceId();
    const bool secondary = dev.hasSecondaryPorts();
    const bool toneGenerator = dev.isToneGenerator();
    const bool rec8 = dev.hasRec8();
    const bool keyboard = dev.hasKeyboard();

    bulkInterval = new ui::ValueCombo(*this, false);
    if (hasId)
        deviceNumber = new ui::ValueCombo(*this, false);
    mainIn = new ui::ValueCombo(*this, false);
    mainOut = new ui::ValueCombo(*this, false);
    if (secondary) {
        secondaryIn = new ui::ValueCombo(*this, false);
        secondaryOut = new ui::ValueCombo(*this, false);
    }
    if (toneGenerator)
        auxIn = new ui::ValueCombo(*this, false);
    if (rec8)
        receiveChannels = new ui::ValueCombo(*this, true);
    if (keyboard)
        auxOut = new ui::ValueCombo(*this, false);

    qv::vector<std::string> intervals;
    for (int ms : BulkIntervals)
        intervals << qv::sprintf("%dms", ms);
    bulkInterval->setItems(std::move(intervals));
    bulkInterval->silentSetValue(dev.bulkInterval(), {});
    // Only receive type 1 selects "1-8"; any other type, such as 0 or 2, shows as "Single".
    if (receiveChannels) {
        receiveChannels->setItems(qx<char>::split("Single;1-8", ';'));
        receiveChannels->silentSetValue(dev.receiveType() == 1 ? 1 : 0, {});
    }

    InitMidiPortCombo(*mainIn, dev.mainInPort());
    InitMidiPortCombo(*mainOut, dev.mainOutPort());
    if (secondary) {
        InitMidiPortCombo(*secondaryIn, dev.secondaryInPort());
        InitMidiPortCombo(*secondaryOut, dev.secondaryOutPort());
    }
    if (auxIn)
        InitMidiPortCombo(*auxIn, dev.auxInPort());
    if (auxOut)
        InitMidiPortCombo(*auxOut, dev.auxOutPort());

    if (deviceNumber) {
        // The captions count from 1 but the stored id counts from 0, so id 0 shows as "1" and id
        // 15 as "16".
        qv::vector<std::string> numbers;
        for (int i = 1; i <= 16; ++i)
            numbers << qv::itos(i);
        deviceNumber->setItems(std::move(numbers));
        deviceNumber->silentSetValue(dev.deviceId(), {});
    }

    // Without a model name the group captions fall back to a generic one instead of starting with
    // a blank.
    const std::string model = dev.model().empty() ? std::string("MIDI Device") : dev.model();
    auto* layout = new ui::VLayout(*this, 12);
    layout->setMargins(12, 12, 12, 12);
    // One caption width for every row keeps the selectors aligned across the groups.
    auto row = [this](ui::VLayout* rows, const std::string& caption, ui::ValueCombo* combo, int width) {
        rows->addRow(caption, LabelWidth, 8, combo, width, *this);
    };

    auto* setup = new ui::GroupWidget(qv::sprintf("%s Setup", model), "midi.png", 0, *this);
    row(setup->contents(), "MIDI In", mainIn, PortWidth);
    row(setup->contents(), "MIDI Out", mainOut, PortWidth);
    if (deviceNumber)
        row(setup->contents(), "Device Id", deviceNumber, NumberWidth);
    row(setup->contents(), "Bulk Interval", bulkInterval, NumberWidth);
    layout->addRow(setup);

    if (secondary) {
        auto* group = new ui::GroupWidget(qv::sprintf("%s Secondary Ports", model), "midi.png", 0, *this);
        row(group->contents(), "MIDI In", secondaryIn, PortWidth);
        row(group->contents(), "MIDI Out", secondaryOut, PortWidth);
        layout->addRow(group);
    }
    if (toneGenerator || keyboard) {
        auto* group = new ui::GroupWidget(qv::sprintf("%s Ports", dev.printAuxType()), "piano.png", 0, *this);
        if (toneGenerator) {
            row(group->contents(), "MIDI In", auxIn, PortWidth);
            if (receiveChannels)
                row(group->contents(), "Receive Channels", receiveChannels, NumberWidth);
        }
        if (auxOut)
            row(group->contents(), "MIDI Out", auxOut, PortWidth);
        layout->addRow(group);
    }

    addButtons(layout, ui::ResultOK | ui::ResultCancel);
    setWindowLayout(layout);
    setClientSizeFixed();
}

bool MidiSetupDlg::done(int result)
{
    MidiDevice* dev = device();
    // Any result but OK counts as Cancel, so it returns before the first setting is written.
    if (result != ui::ResultOK) {
        dev->onDeviceConnect(false);
        return true;
    }
    // Out-of-range values show no item and are written back unchanged.
    if (bulkInterval->value() >= 0)
        dev->setBulkInterval(bulkInterval->value());
    if (deviceNumber && deviceNumber->value() >= 0)
        dev->setDeviceId(deviceNumber->value());
    ValidateMidiPortCombo(*mainIn, dev->mainInPort());
    ValidateMidiPortCombo(*mainOut, dev->mainOutPort());
    if (secondaryIn)
        ValidateMidiPortCombo(*secondaryIn, dev->secondaryInPort());
    if (secondaryOut)
        ValidateMidiPortCombo(*secondaryOut, dev->secondaryOutPort());
    if (auxIn)
        ValidateMidiPortCombo(*auxIn, dev->auxInPort());
    if (auxOut)
        ValidateMidiPortCombo(*auxOut, dev->auxOutPort());
    // The receive mode is shown beside the tone generator's input, so it is written back only when
    // that input exists as well.
    if (auxIn && receiveChannels)
        dev->setReceiveType(receiveChannels->value() == 1 ? 1 : 0);
    // The shot holds the device: the dialog is gone when it fires.
    CoreApp::shot(std::chrono::milliseconds(100), [dev] { dev->deviceConnect(); });
    return true;
}

namespace librarian {

// Has to run before the hook is first used. The hook ignores the result of doModal() because
// done() has already applied the changes by then.
void InstallMidiSetup()
{
    MidiApp::midiSetupHook = [](MidiDevice& device) {
        MidiSetupDlg dialog(&device);
        dialog.doModal();
    };
}

} // namespace librarian
