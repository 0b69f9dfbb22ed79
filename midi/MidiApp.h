#pragma once
// MidiApp: the application's owner of the one MIDI device and the place
// where the device's traffic meets the user interface. The device forwards
// every received and sent message to it and asks it last whether a message
// may go out; the editor's panels register here to see that traffic (always
// on the GUI thread). theMidiApp() returns the newest instance.
#include "midi/MidiClient.h"
#include "midi/MidiPanel.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Color.h"
#include "core/Vector.h"

class MidiDevice;
class ParamMenu;

// Owns one device.
class MidiDeviceOwner : public IMidiDeviceClient
{
public:
    MidiDeviceOwner() = default;
    explicit MidiDeviceOwner(std::unique_ptr<MidiDevice>&& device);
    ~MidiDeviceOwner() override;
    MidiDeviceOwner(const MidiDeviceOwner&) = delete;
    MidiDeviceOwner& operator=(const MidiDeviceOwner&) = delete;

    MidiDevice* device() const override;

protected:
    std::unique_ptr<MidiDevice> m_device;
};

// What a long MIDI job reports to while it runs on a worker thread: steps,
// a message line, cancellation, and on success a result and a final text.
class MidiProgress
{
public:
    virtual ~MidiProgress() = default;
    virtual void step(const std::string& text) = 0;
    virtual void message(const std::string& text) = 0;
    virtual bool wasCanceled() = 0;
    virtual void complete(const std::string& text) = 0;
    // What the job found; read by the completion.
    std::vector<std::string> result;
};

// What panels and controls report to the application.
class AbstractPanel;
struct CommonInfo;
class IMidiCtrl;
class Panel;
class TabPanel;
class XmlElement;
namespace ui {
class BoxLayout;
}

class MidiApp : public MidiClient, public MidiDeviceOwner
{
public:
    // The newest instance becomes theMidiApp() until it is destroyed.
    MidiApp();
    explicit MidiApp(std::unique_ptr<MidiDevice>&& device);
    ~MidiApp() override;
    MidiApp(const MidiApp&) = delete;
    MidiApp& operator=(const MidiApp&) = delete;

    // GUI thread. Null panels and panels without MIDI controls are ignored;
    // registering a panel twice keeps one entry.
    void addPanel(MidiPanel* panel);
    void removePanel(MidiPanel* panel);
    const std::vector<MidiPanel*>& openPanels() const { return m_panels; }
    void setAddressItems(unsigned address, const std::string& text);

    // To every registered panel on the GUI thread.
    void onReceive(MidiInPort& port, MidiMessage message) override;
    void onReceive(MidiInPort& port, const Sysex& message) override;
    void onReceive(MidiInPort& port, Patch patch, int channel) override;
    void onReceive(MidiInPort& port, NrpnMessage message, int channel) override;
    // To every registered panel; from another thread the call is posted to
    // the GUI thread (a port that is gone by then drops it).
    void onSend(MidiOutPort& port, MidiMessage message) override;
    void onSend(MidiOutPort& port, const Sysex& message) override;
    void onSend(MidiOutPort& port, Patch patch, int channel) override;
    void onSend(MidiOutPort& port, NrpnMessage message, int channel) override;

    // What panels and controls report; nothing by default. (GUI thread.)
    virtual void onValueUpdated(IMidiCtrl* control, int value, int previous);
    virtual void onValueChanged(IMidiCtrl* control, int value, int previous);
    virtual void onPatchesSelected(int count);
    virtual void onTabPanelMenu(TabPanel* panel, int tab);
    // A control of the description that the panel does not know itself,
    // asked while the panel loads its controls.
    virtual void addCustomCtrl(Panel* panel, ui::BoxLayout* layout, const XmlElement* element,
                               const CommonInfo& common);
    virtual void onPanelFocused(Panel* panel);
    virtual void onPanelMenu(Panel* panel);
    virtual void onPanelDoubleClicked(Panel* panel);
    virtual void onPanelLoad(AbstractPanel* panel);
    virtual void onPanelReceive(Panel* panel);
    virtual void onPanelUnload(AbstractPanel* panel);
    virtual void onPanelClose(AbstractPanel* panel);
    virtual void onPanelDrop(AbstractPanel* panel, const qv::vector<int>& items, int position);

    // Turns a colour text into a colour (see core/ColorNames.h).
    virtual std::function<Color(std::string_view)> colorProvider(std::string_view) const;
    // Asked before each item of a value menu with the item's names (its
    // submenu titles, then its title); false leaves the item out. Always
    // true here.
    virtual bool canAppendParamMenu(ParamMenu* menu, const qv::vector<std::string>& names);

    // Shows the MIDI set-up dialog for the device (through midiSetupHook).
    void midiSetup();
    // Searches every MIDI destination for the instrument under a progress
    // run; on success the device takes the ports found and connects.
    void autoConnect();

    // Runs `work` on a worker thread under a progress display titled
    // `title` with `steps` steps, then `done` on the GUI thread; `failText`
    // is shown when the work did not complete. The dialogs install the real
    // one; by default the work runs on a thread of its own without display.
    using RunProgressFunction = std::function<void(const std::string& title, int steps,
                                                   std::function<void(MidiProgress&)> work,
                                                   std::function<void(MidiProgress&)> done,
                                                   const std::string& failText)>;
    static RunProgressFunction runProgress;
    // Shows the MIDI set-up dialog modally; nothing by default.
    static std::function<void(MidiDevice&)> midiSetupHook;
    // How long the search lets the temporary ports settle (milliseconds).
    static int autoConnectSettleMs;

private:
    std::vector<MidiPanel*> m_panels;
    MidiApp* m_previous = nullptr;
};

// The application's MIDI object, or null when none exists.
MidiApp* theMidiApp();
