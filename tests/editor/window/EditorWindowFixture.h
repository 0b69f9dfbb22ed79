/*
 * Runs an editor window against a scripted instrument and lets a test read back what happened.
 * Requests from the window's device reach the fake backend, whose responder answers through the
 * source endpoint, and the overridden hooks of device, panels and window write text entries to one
 * shared journal. The fixture owns that journal and passes it down by reference, so it must
 * outlive the window. A test builds the window with makeWindow, brings it up with connect or
 * showConnected, then compares the journal and the sent bytes. Teardown removes the window before
 * the backend it talks to.
 */
#pragma once
// A concrete editor window for the tests: three panels with a patch field
// each (the first is the patch selector) above the status bar, and a journal
// of what the editor and its device were asked to do. The device is a fake
// instrument on the fake MIDI backend that answers identity requests and
// patch requests at once (patch names from a table), so the window connects,
// verifies and receives banks as it does with a real one.
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "editor/CommonInfo.h"
#include "editor/KeyboardDlg.h"
#include "editor/MidiEditorWindow.h"
#include "editor/MidiPatchEdit.h"
#include "editor/Panel.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "midi/Sysex.h"
#include "tests/editor/RealWindowFixture.h"
#include "tests/midi/MidiDeviceTestSupport.h"
#include "tests/support/FakeMidiBackend.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/FakePatchDump.h"
#include "ui/Clipboard.h"
#include "ui/Command.h"
#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/StatusBar.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace edwin {

using namespace std::chrono_literals;
using testsupport::FakeMidiBackend;
using testsupport::MidiBytes;

// What happened, in order, from any thread.
class Journal
{
public:
    void add(std::string entry)
    {
        std::lock_guard lock(m_lock);
        m_entries.push_back(std::move(entry));
    }
    // Copies out and empties under one lock, so an entry added at the same moment lands either in
    // this result or in the next one, not in both and not in neither.
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_entries, {});
    }
    // Returns a copy, because another thread may append while the caller searches it. It leaves
    // the entries in place, which suits polling conditions that run many times.
    std::vector<std::string> peek() const
    {
        std::lock_guard lock(m_lock);
        return m_entries;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_entries;
};

// A patch request addresses the patch's bank MSB and program.
inline int patchAddress(Patch patch)
{
    // The shift binds tighter than the OR: bank MSB 1 and program 5 give 0x0105, which is 261. The
    // keys of the fixture's `names` map have this form.
    return patch.msb() << 8 | patch.program();
}

class EditorSynth : public testsupport::FakeMidiDevice
{
public:
    explicit EditorSynth(Journal& log) : journal(log) { testsupport::useFakePatches(*this); }
    // Closes the ports while the object is still an EditorSynth. After this body the members are
    // destroyed and virtual calls resolve to the base class.
    ~EditorSynth() override { closePorts(); }

    std::string checkId(std::span<const uint8_t> b) override
    {
        // The size test must come first, since b[5] needs at least six bytes. A short or different
        // reply yields an empty name; a match yields the same name that connect() passes to
        // connectModel.
        return b.size() > 5 && b[5] == 0x43 ? "Zodover" : "";
    }
    int getMode() override
    {
        journal.add("get mode");
        return mode.load();
    }
    void setMode(int m) override
    {
        journal.add(qv::sprintf("mode %d", m));
        mode = m;
    }
    int getBankMode(uint16_t bank) override
    {
        // Uses find rather than operator[], so asking about a bank does not insert it. A bank the
        // test has not listed gives -1.
        const auto found = bankModes.find(bank);
        return found != bankModes.end() ? found->second : -1;
    }
    std::string printMode(int m) override { return m == 1 ? "Performance" : "Voice"; }
    int bulkRequestDelay() const override { return requestDelay; }
    std::string patchRequestText() const override { return requestText; }
    int getPatchAddress(Patch patch) override { return patchAddress(patch); }
    int bulkTimeout() const override { return 300; }
    bool setBulkAddress(BulkDump& dump, unsigned address) override
    {
        // Records the address in upper-case hex without a prefix, so 0x7F00 reads "address 7F00",
        // then leaves the real work to the base class.
        journal.add(qv::sprintf("address %X", address));
        return MidiDevice::setBulkAddress(dump, address);
    }

    Journal& journal;
    std::atomic<int> mode{0};
    // Unlike `mode` this is a plain map, as requestText is a plain string, so set them while no
    // other thread can be reading them.
    std::map<uint16_t, int> bankModes;
    int requestDelay = 800;
    std::string requestText;
};

// Records what reaches it and hands sent and received short messages to a
// test's hook.
class TestPanel : public Panel
{
public:
    TestPanel(ui::Window& window, MidiDevice* device, Journal& log, int number)
        : Panel(window, device, ui::Horizontal), journal(log), index(number)
    {
    }
    using Panel::onReceive;
    using Panel::onSend;
    void onKey(int key) override
    {
        journal.add(qv::sprintf("panel %d key %X", index, key));
        Panel::onKey(key);
    }
    // The hook runs before the base class handles the message and gets its own copy, so it can
    // observe the message but not alter what is passed on. An unset hook is skipped, because
    // calling an empty std::function throws. onReceive works the same way.
    void onSend(MidiOutPort& port, MidiMessage m) override
    {
        if (heard)
            heard(m);
        Panel::onSend(port, m);
    }
    void onReceive(MidiInPort& port, MidiMessage m) override
    {
        if (heard)
            heard(m);
        Panel::onReceive(port, m);
    }

    Journal& journal;
    int index;
    std::function<void(MidiMessage)> heard;
};

class TestEditorWindow : public MidiEditorWindow
{
public:
    static constexpr int kBulkAddress = 0x7F00;
    static constexpr int kKeyboardCommand = 300;

    // The base class is initialised before the members, so the device has to be given `log`; the
    // `journal` reference is not bound yet at that point. Without a selector the three fields
    // still exist, but patchSelector() returns null.
    TestEditorWindow(Journal& log, bool withSelector = true)
        : MidiEditorWindow(std::make_unique<EditorSynth>(log)), journal(log), m_withSelector(withSelector)
    {
        auto* root = new ui::VLayout(*this, 0);
        setWindowLayout(root);
        for (int i = 0; i < 3; ++i) {
            auto* panel = new TestPanel(*this, device(), log, i);
            ui::BoxLayout* row = panel->widgetLayout();
            row->setMargins(8, 4, 8, 4);
            PatchEditInfo info;
            info.title = qv::sprintf("Patch %d", i + 1);
            // The field is registered twice for two purposes: addControl makes it known to the
            // panel, addExpanded gives it the row's space. Both happen before onLoad, so the panel
            // already has its field by then. Titles count from 1 while journal entries count from
            // 0: "Patch 1" belongs to "panel 0".
            auto* field = new MidiPatchEdit(*this, panel, info);
            panel->addControl(field);
            row->addExpanded(field, 1);
            root->addItemFixed(panel, 34);
            panel->onLoad();
            panels.push_back(panel);
            fields.push_back(field);
            testPanels.push_back(panel);
        }
        root->addRow(statusBar);
        keyboardCommand = addCommand(kKeyboardCommand, "MIDI Keyboard");
        keyboardCommand->setCheckable(true);
        connect(keyboardCommand->triggered, [this] { showKeyboard(); });
        // Passes a function instead of a fixed size, so the height comes from the layout when it
        // is asked for, with the panels and the status bar already in it.
        setClientSize([this] { return ui::Size{420, float(rootLayout()->defaultHeight())}; });
    }

    ~TestEditorWindow() override
    {
        // At this point neither the members nor the base class have been torn down, so the hook
        // can still use the fields, the panels and the device.
        if (onDestroy)
            onDestroy();
    }

    // The cast holds because the constructor hands an EditorSynth to the base class as its device.
    EditorSynth& synth() const { return static_cast<EditorSynth&>(*device()); }

    int fileBulkAddress() override { return kBulkAddress; }
    MidiPatchEdit* patchSelector() override { return m_withSelector ? fields[0] : nullptr; }
    void prepareDevice() override
    {
        journal.add("prepare");
        if (duringPrepare)
            duringPrepare();
    }
    void MidiReceive() override
    {
        // Logs the dump held on entry: its size, or -1 when there is none. With receivedName set,
        // the new dump replaces it only afterwards, so a first read still logs "receive -1". With
        // an empty name the dump stays as it was.
        journal.add(qv::sprintf("receive %d", patchDump ? int(patchDump->size()) : -1));
        if (receivedName.empty())
            return;
        patchDump = testsupport::namedPatch(synth(), 5, receivedName);
    }
    // This hook and its neighbours requestTempo, onConnecting and onBanksReceived only leave an
    // entry, whereas onConnected and canSend also go on to the base class.
    void onEdit() override { journal.add("edit"); }
    void requestTempo() override { journal.add("tempo"); }
    void onConnecting(bool first) override { journal.add(qv::sprintf("connecting %d", int(first))); }
    void onConnected(bool first) override
    {
        journal.add(qv::sprintf("connected %d", int(first)));
        MidiEditorWindow::onConnected(first);
    }
    void onBanksReceived() override { journal.add("banks received"); }
    using MidiEditorWindow::canSend;
    bool canSend(MidiOutPort& port, Patch& patch, int channel, SendMethod method) override
    {
        journal.add(qv::sprintf("send patch %d", int(method)));
        return MidiEditorWindow::canSend(port, patch, channel, method);
    }

    Journal& journal;
    std::vector<MidiPatchEdit*> fields;
    std::vector<TestPanel*> testPanels;
    // Run inside prepareDevice.
    std::function<void()> duringPrepare;
    // Run as the window's destruction begins, before it stops its workers.
    std::function<void()> onDestroy;
    // The name of the patch dump that MidiReceive "receives"; none when empty.
    std::string receivedName;

private:
    bool m_withSelector;
};

// The modifier keys the window reads, set by the test.
struct HeldKeys
{
    // The lambda reads `keys` through `this`, so a change counts from the next query on, and the
    // object must stay where it is while installed. Nested instances have to end in reverse order,
    // because each restores the backend it found.
    HeldKeys() { m_old = SetInputStateBackend({[this] { return keys; }, {}}); }
    ~HeldKeys() { SetInputStateBackend(std::move(m_old)); }
    int keys = 0;

private:
    InputStateBackend m_old;
};

// A connected instrument "Synth" on the fake backend, recorded boxes and
// clipboard, the device's waits cut short; the window is made by the test.
class EditorWindowTest : public realwin::RealWindowTest
{
protected:
    void SetUp() override
    {
        RealWindowTest::SetUp();
        if (!app)
            return;
        // The first-connect state is static and would carry over between tests. It is reset here
        // and again in TearDown, so that the `first` argument of the connection hooks does not
        // depend on test order.
        MidiDevice::resetFirstConnect();
        MidiDevice::setEventWaitFunction([](int) {});
        MidiDevice::setSysexSleepFunction([](int) {});
        app->writeProfileString("", "MidiIn", "Synth");
        app->writeProfileString("", "MidiOut", "Synth");
        backend.emplace();
        // The endpoint names match the profile entries written above, and both endpoints exist
        // before InitMidiPorts runs.
        synthOut = (*backend)->addDestination("Synth");
        synthIn = (*backend)->addSource("Synth");
        InitMidiPorts();
        answerIdentity(true);
        // Message boxes are answered at once with boxAnswer and their text is kept, so no test
        // waits for a click.
        m_oldBoxes = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion) {
            boxes.push_back(r.message);
            return boxAnswer;
        });
        m_oldQvBoxes = qv::SetMessageBoxes(&qvBoxes);
        ui::SetClipboardBackend({[this](const std::string& text) { clipboard = text; }, {}});
    }
    void TearDown() override
    {
        if (!app)
            return;
        // The window goes first, since its device still uses the ports and the journal. The
        // responder captures this fixture, so it is cleared before the backend is dropped; the
        // replaced box handlers are put back after that.
        closeWindow();
        if (backend)
            (*backend)->setResponder({});
        backend.reset();
        SetMessageBoxBackend(m_oldBoxes);
        qv::SetMessageBoxes(m_oldQvBoxes);
        MidiDevice::setEventWaitFunction(nullptr);
        MidiDevice::setSysexSleepFunction(nullptr);
        MidiDevice::resetFirstConnect();
        RealWindowTest::TearDown();
    }

    // Identity requests are answered at once (or never); patch requests
    // with the name in `names`.
    void answerIdentity(bool on)
    {
        // The responder reads this flag on every request, so the answer can change while a device
        // is running. Turning it off silences identity replies only; patch requests are still
        // answered.
        answering = on;
        (*backend)->setResponder([this](FakeMidiBackend& b, MidiEndpoint, const MidiPacketList& packets) {
            const std::span<const uint8_t> bytes = packets.bytes();
            if (devicetest::isIdentityRequest(bytes)) {
                if (answering)
                    b.input(synthIn, {devicetest::identityReply()});
                return;
            }
            // Only bits 4 to 6 of the third byte decide: 0x25 & 0x70 is 0x20 and passes, 0x05
            // gives 0 and is ignored. The size test protects bytes[2].
            if (bytes.size() > 2 && bytes[0] == 0xF0 && (bytes[2] & 0x70) == 0x20)
                answerPatchRequest(b, Sysex(bytes));
        });
    }
    void answerPatchRequest(FakeMidiBackend& b, const Sysex& request)
    {
        // Keeps the low 16 bits, so 0x0E0105 becomes 0x0105, the value patchAddress gives for bank
        // MSB 1 and program 5.
        const int address = request.address() & 0xFFFF;
        std::string name;
        {
            // The lock covers only the lookup, and the name is copied out, so the reply is
            // delivered without holding it. A patch missing from `names` gets no reply at all.
            std::lock_guard lock(namesLock);
            const auto found = names.find(address);
            if (found == names.end())
                return;
            name = found->second;
        }
        std::vector<uint8_t> data(testsupport::FakePatchDump::kDataSize, 0);
        // The name fills the start of a zeroed block. std::copy checks no bounds, so a name must
        // not be longer than kDataSize.
        std::copy(name.begin(), name.end(), data.begin());
        Sysex header, body, footer;
        // Header and footer carry the requested address under different top bytes, 0x0E0105 and
        // 0x0F0105 for patch 0x0105, and enclose the data block.
        header.createBulkDump(0x0E0000 | uint32_t(address), {});
        body.createBulkDump(testsupport::FakePatchDump::kBlock, data);
        footer.createBulkDump(0x0F0000 | uint32_t(address), {});
        std::vector<MidiBytes> reply;
        for (const Sysex* s : {&header, &body, &footer})
            reply.emplace_back(s->bytes().begin(), s->bytes().end());
        b.input(synthIn, std::move(reply));
    }

    // A window on a connected device; not shown.
    TestEditorWindow& makeWindow(bool withSelector = true)
    {
        window = std::make_unique<TestEditorWindow>(journal, withSelector);
        return *window;
    }
    // Opens the ports and connects as onInitWindow would.
    void connect(TestEditorWindow& w)
    {
        w.synth().openPorts();
        w.synth().connectModel("Zodover");
        realwin::pumpOnce();
    }
    bool show(TestEditorWindow& w)
    {
        w.setWindowPos({140, 120});
        w.showWindow(true);
        return realwin::pumpUntil([&] { return realwin::isMapped(w); }, 5s);
    }
    // Shown, connected and read once; the journal is emptied.
    bool showConnected(TestEditorWindow& w)
    {
        if (!show(w))
            return false;
        // Being connected does not yet mean that the patch was read, so this also waits for
        // "receive -1", the entry of a read without a dump. It peeks, so entries survive until the
        // take below.
        const bool read = realwin::pumpUntil(
            [&] {
                const std::vector<std::string> seen = journal.peek();
                return w.synth().isConnected() && std::find(seen.begin(), seen.end(), "receive -1") != seen.end();
            },
            5s);
        journal.take();
        return read;
    }
    // Whether the window reads the patch within the time.
    bool readsWithin(std::chrono::milliseconds limit)
    {
        // Any entry ends the wait, so the journal must be empty on entry, as showConnected leaves
        // it.
        return realwin::pumpUntil([&] { return !journal.peek().empty(); }, limit);
    }
    void closeWindow()
    {
        if (!window)
            return;
        // A window that was never mapped has no dismissal to wait for and is just destroyed. The
        // short pump after the reset lets leftover main loop work run. A second call does nothing,
        // so a test may close early and leave TearDown to call this again.
        if (realwin::isMapped(*window)) {
            window->closeWindow();
            realwin::pumpUntil([&] { return window->isDismissed(); }, 3s);
        }
        window.reset();
        realwin::pumpFor(20ms);
    }
    // The bytes sent to the instrument since the last call.
    std::vector<MidiBytes> takeSent()
    {
        // Fetches the packets before clearing them. Identity requests are left out, so they do not
        // disturb comparisons.
        std::vector<MidiBytes> sent = (*backend)->packets(synthOut);
        (*backend)->clearSent();
        std::vector<MidiBytes> out;
        for (MidiBytes& p : sent)
            if (!devicetest::isIdentityRequest(p))
                out.push_back(std::move(p));
        return out;
    }
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return files.write(name, std::string(bytes.begin(), bytes.end()));
    }

    std::optional<testsupport::ScopedMidiBackend<FakeMidiBackend>> backend;
    MidiEndpoint synthOut = 0, synthIn = 0;
    std::atomic<bool> answering{true};
    // Guards `names`, which the responder reads; a test that changes the map while a device is
    // running should hold it.
    std::mutex namesLock;
    std::map<int, std::string> names;
    Journal journal;
    std::unique_ptr<TestEditorWindow> window;
    std::vector<std::string> boxes;
    int boxAnswer = 1;
    qv::RecordingMessageBoxes qvBoxes;
    std::string clipboard;
    testsupport::TempDir files;

private:
    MessageBoxShow m_oldBoxes;
    qv::IMessageBoxes* m_oldQvBoxes = nullptr;
};

} // namespace edwin
