/*
 * Routes MIDI traffic between a device and the registered panels, and searches the system's ports
 * for the device. Received messages go straight to the panels on the calling thread, while sent
 * ones are moved to the GUI thread first. The connect run has two halves handed to a replaceable
 * runner: one probes the output ports and stores what it found in the progress object, the other
 * applies that result to the device. The current application object is a global that constructors
 * set and the destructor puts back.
 */
#include "midi/MidiApp.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "midi/Sysex.h"
#include "midi/SysexSignal.h"
#include "core/ColorNames.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// The most recently constructed application, or null; each object remembers the one it replaced.
MidiApp* g_midiApp = nullptr;

// Progress of a run without display: records what it is told.
class HeadlessProgress : public MidiProgress
{
public:
    void step(const std::string&) override {}
    void message(const std::string&) override {}
    // Without a display nobody can cancel, so a run ends only when its work returns.
    bool wasCanceled() override { return false; }
    void complete(const std::string&) override {}
};

// Returns at once: the work runs on a detached thread, and `done` is posted to the GUI thread
// after it. The shared pointer keeps the progress object, and the result in it, alive across both.
void headlessRunProgress(const std::string&, int, std::function<void(MidiProgress&)> work,
                         std::function<void(MidiProgress&)> done, const std::string&)
{
    auto progress = std::make_shared<HeadlessProgress>();
    std::thread([progress, work = std::move(work), done = std::move(done)] {
        work(*progress);
        CoreApp::post([progress, done] { done(*progress); });
    }).detach();
}

// Calls `call(panel, port)` for every registered panel on the GUI thread:
// at once there, posted from elsewhere (dropped when the port or the
// application is gone by then).
template <class F>
void toPanelsOnGui(MidiApp* app, MidiOutPort& port, F call)
{
    if (CoreApp::isGuiThread()) {
        // A copy, so that a panel registering or removing itself during its call does not
        // invalidate the iteration.
        const std::vector<MidiPanel*> panels = app->openPanels();
        for (MidiPanel* panel : panels)
            call(*panel, port);
        return;
    }
    // The posted task may run after the port is destroyed, so it carries the serial and looks the
    // port up again instead of keeping the reference.
    const uint64_t serial = port.serial();
    CoreApp::post([app, serial, call] {
        // Only the pointer value is compared here; `app` must not be dereferenced before this test
        // passes.
        if (theMidiApp() != app)
            return;
        MidiPort* p = MidiPort::find(serial);
        if (p == nullptr)
            return;
        const std::vector<MidiPanel*> panels = app->openPanels();
        for (MidiPanel* panel : panels)
            call(*panel, static_cast<MidiOutPort&>(*p));
    });
}

} // namespace

// ---- MidiDeviceOwner

MidiDeviceOwner::MidiDeviceOwner(std::unique_ptr<MidiDevice>&& device) : m_device(std::move(device)) {}

// Defined here because deleting the device through the unique_ptr needs the complete MidiDevice
// type.
MidiDeviceOwner::~MidiDeviceOwner() = default;

MidiDevice* MidiDeviceOwner::device() const
{
    return m_device.get();
}

// ---- MidiApp

MidiApp::RunProgressFunction MidiApp::runProgress = headlessRunProgress;
std::function<void(MidiDevice&)> MidiApp::midiSetupHook;
// Milliseconds between opening the ports and sending the first identity request.
int MidiApp::autoConnectSettleMs = 300;

MidiApp::MidiApp() : m_previous(g_midiApp)
{
    g_midiApp = this;
}

MidiApp::MidiApp(std::unique_ptr<MidiDevice>&& device) : MidiDeviceOwner(std::move(device)), m_previous(g_midiApp)
{
    g_midiApp = this;
}

MidiApp::~MidiApp()
{
    m_panels.clear();
    // When a later object is current, the global is left alone.
    if (g_midiApp == this)
        g_midiApp = m_previous;
    // The device goes with the owner; it must not forward to this object
    // meanwhile, so it is deleted while theMidiApp() no longer names it.
    m_device.reset();
}

void MidiApp::addPanel(MidiPanel* panel)
{
    if (panel == nullptr || !panel->hasMidiControls())
        return;
    // A panel registered twice would get each message twice.
    if (std::find(m_panels.begin(), m_panels.end(), panel) == m_panels.end())
        m_panels.push_back(panel);
}

void MidiApp::removePanel(MidiPanel* panel)
{
    if (panel == nullptr || !panel->hasMidiControls())
        return;
    m_panels.erase(std::remove(m_panels.begin(), m_panels.end(), panel), m_panels.end());
}

void MidiApp::setAddressItems(unsigned address, const std::string& text)
{
    const std::vector<MidiPanel*> panels = m_panels;
    for (MidiPanel* panel : panels)
        panel->setAddressItems(address, text);
}

void MidiApp::onReceive(MidiInPort& port, MidiMessage message)
{
    const std::vector<MidiPanel*> panels = m_panels;
    for (MidiPanel* panel : panels)
        panel->onReceive(port, message);
}

void MidiApp::onReceive(MidiInPort& port, const Sysex& message)
{
    const std::vector<MidiPanel*> panels = m_panels;
    for (MidiPanel* panel : panels)
        panel->onReceive(port, message);
}

void MidiApp::onReceive(MidiInPort& port, Patch patch, int channel)
{
    const std::vector<MidiPanel*> panels = m_panels;
    for (MidiPanel* panel : panels)
        panel->onReceive(port, patch, channel);
}

void MidiApp::onReceive(MidiInPort& port, NrpnMessage message, int channel)
{
    const std::vector<MidiPanel*> panels = m_panels;
    for (MidiPanel* panel : panels)
        panel->onReceive(port, message, channel);
}

// The lambda holds its own copy of the message, since a posted call can run after the caller's
// message is gone; the overloads below do the same.
void MidiApp::onSend(MidiOutPort& port, MidiMessage message)
{
    toPanelsOnGui(this, port, [message](MidiPanel& panel, MidiOutPort& p) { panel.onSend(p, message); });
}

void MidiApp::onSend(MidiOutPort& port, const Sysex& message)
{
    toPanelsOnGui(this, port, [message](MidiPanel& panel, MidiOutPort& p) { panel.onSend(p, message); });
}

void MidiApp::onSend(MidiOutPort& port, Patch patch, int channel)
{
    toPanelsOnGui(this, port, [patch, channel](MidiPanel& panel, MidiOutPort& p) { panel.onSend(p, patch, channel); });
}

void MidiApp::onSend(MidiOutPort& port, NrpnMessage message, int channel)
{
    toPanelsOnGui(this, port,
                  [message, channel](MidiPanel& panel, MidiOutPort& p) { panel.onSend(p, message, channel); });
}

bool MidiApp::canAppendParamMenu(ParamMenu*, const qv::vector<std::string>&)
{
    return true;
}

std::function<Color(std::string_view)> MidiApp::colorProvider(std::string_view) const
{
    // Splits a packed colour into its bytes: 0xFF8000 gives red 255, green 128, blue 0. Alpha is
    // set to fully opaque.
    return [](std::string_view text) {
        const uint32_t rgb = StringToColors(text);
        Color c;
        c.setRgb(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
        c.setAlpha(255);
        return c;
    };
}

void MidiApp::onValueUpdated(IMidiCtrl*, int, int) {}

void MidiApp::onValueChanged(IMidiCtrl*, int, int) {}

void MidiApp::onPatchesSelected(int) {}

void MidiApp::onTabPanelMenu(TabPanel*, int) {}

void MidiApp::addCustomCtrl(Panel*, ui::BoxLayout*, const XmlElement*, const CommonInfo&) {}

void MidiApp::onPanelFocused(Panel*) {}

void MidiApp::onPanelMenu(Panel*) {}

void MidiApp::onPanelDoubleClicked(Panel*) {}

void MidiApp::onPanelLoad(AbstractPanel*) {}

void MidiApp::onPanelReceive(Panel*) {}

void MidiApp::onPanelUnload(AbstractPanel*) {}

void MidiApp::onPanelClose(AbstractPanel*) {}

void MidiApp::onPanelDrop(AbstractPanel*, const qv::vector<int>&, int) {}

void MidiApp::midiSetup()
{
    if (midiSetupHook && device())
        midiSetupHook(*device());
}

// Asks every output port in turn for a model and connects the first one that answers. With the
// default runner this returns before the search has finished.
void MidiApp::autoConnect()
{
    MidiDevice* dev = device();
    if (dev == nullptr)
        return;
    // Comes before the port check, so the device is told to disconnect even when no output port
    // exists.
    dev->deviceDisconnect();
    if (!InitMidiPorts() || MidiOutPorts().empty())
        return;
    const std::string name = dev->modelName();
    // One step per output port, matching the step reported for each port that is skipped or gives
    // no answer.
    const int steps = static_cast<int>(MidiOutPorts().size());

    auto work = [dev](MidiProgress& progress) {
        // All inputs are opened before any request goes out, because the reply may arrive on any
        // of them.
        std::vector<std::unique_ptr<MidiInPort>> inputs;
        std::vector<std::unique_ptr<MidiOutPort>> outputs;
        for (const MidiPortInfo& info : MidiInPorts()) {
            auto port = std::make_unique<MidiInPort>(dev);
            port->name = info.name;
            port->open();
            inputs.push_back(std::move(port));
        }
        for (const MidiPortInfo& info : MidiOutPorts()) {
            auto port = std::make_unique<MidiOutPort>(static_cast<IMidiSender*>(dev));
            port->name = info.name;
            port->open();
            outputs.push_back(std::move(port));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(autoConnectSettleMs));
        for (auto& out : outputs) {
            // The software synthesizer built into Windows is not queried, but still counts as a
            // step.
            if (out->name == "Microsoft GS Wavetable Synth") {
                progress.step("");
                continue;
            }
            if (progress.wasCanceled())
                break;
            progress.message(qv::sprintf("Trying %s...", out->name));
            std::string inName;
            const std::string model = dev->sysexSignal().idRequest(out.get(), &inName);
            // Both names are needed to connect. If the second of three ports answers, one step is
            // reported, then completion, and the third is never asked.
            if (!model.empty() && !inName.empty()) {
                // The order input, output, model is what `done` reads by index.
                progress.result = {inName, out->name, model};
                progress.complete(qv::sprintf("%s connected!", model));
                break;
            }
            progress.step("");
        }
        // Closed within the work, so they are no longer open when `done` has the device open its
        // own ports.
        for (auto& out : outputs)
            out->close();
        for (auto& in : inputs)
            in->close();
        // Deliveries from these ports may still wait in the GUI queue: the
        // ports are destroyed there, after them.
        auto ports = std::make_shared<std::pair<decltype(inputs), decltype(outputs)>>(std::move(inputs),
                                                                                       std::move(outputs));
        CoreApp::post([ports]() mutable { ports.reset(); });
    };
    auto done = [dev](MidiProgress& progress) {
        // Three entries mark a successful search; after a cancel or no answer the result stays
        // without them. The application or its device may also have changed during the run, so
        // `dev` is compared before it is used.
        if (progress.result.size() != 3 || theMidiApp() == nullptr || theMidiApp()->device() != dev)
            return;
        // The port names must be set before the ports are opened, and the model is connected last,
        // over the open ports.
        dev->setPorts(progress.result[0], progress.result[1]);
        dev->openPorts();
        dev->connectModel(progress.result[2]);
    };
    runProgress(qv::sprintf("%s Connect", name), steps, work, done, qv::sprintf("%s not found...", name));
}

MidiApp* theMidiApp()
{
    return g_midiApp;
}
