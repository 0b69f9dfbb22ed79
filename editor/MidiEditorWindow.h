#pragma once
// MidiEditorWindow: the main window of an editor for one MIDI device. It owns
// the device (as the MIDI application), shows the connection state and the
// last system-exclusive message sent in its status bar, keeps its panels in
// navigation order (Ctrl+Tab moves between them), opens the keyboard dialog,
// sends dropped or opened system-exclusive files to the device, receives the
// patch names of banks under a progress dialog, and asks before switching the
// device's mode. A concrete editor supplies the address that files are sent
// to, its patch selector and the preparation of the device.
#include "core/Timer.h"
#include "midi/DeviceBank.h"
#include "midi/MidiApp.h"
#include "ui/Window.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class AbstractPanel;
class KeyboardDlg;
class MidiPatchEdit;
class PatchDump;
class RichText;
class StatusBar;
namespace ui {
class Command;
}

class MidiEditorWindow : public MidiApp, public ui::Window
{
public:
    // Takes the device and reads its settings; the window is not shown.
    explicit MidiEditorWindow(std::unique_ptr<MidiDevice>&& device);
    // Releases the receive timer, the patch dump, the keyboard dialog, the
    // window and then the device, in this order. Waits for a bank receive
    // that still runs.
    ~MidiEditorWindow() override;

    // ---- What a concrete editor supplies or may replace --------------------
    // After the patch names of banks were received.
    virtual void onBanksReceived() {}
    int colorSettingsId() const override { return 0; }
    // The address a system-exclusive file is sent to.
    virtual int fileBulkAddress() = 0;
    // The launch argument "-partedit".
    virtual void onEdit() {}
    // The selector that shows the current patch, or null.
    virtual MidiPatchEdit* patchSelector() = 0;
    // Asks the device for its tempo after the keyboard dialog opened.
    virtual void requestTempo() {}
    // Brings the device into the state the editor needs: after it
    // connected, after a mode switch was accepted, before a file is sent.
    virtual void prepareDevice() = 0;
    virtual void onConnecting(bool first) { (void)first; }
    // prepareDevice, then MidiReceive.
    virtual void onConnected(bool first);
    // Stores the received dump's name for the shown patch.
    virtual void storePatchDumpName();
    // Moves the focus to the next (previous) visible panel, wrapping; the
    // first visible one when none has the focus. Its index; -1 without
    // visible panels.
    virtual int nextPanel(bool backwards);

    // ---- Window ----------------------------------------------------------------
    void onInitWindow() override;
    bool onCloseWindow() override;
    // A system-exclusive file (first byte F0 or second byte 43) is sent to
    // the device; the launch arguments "--update" and "-partedit" and file
    // names "patchedit_<n>" select what the editor does first.
    bool openFile(const std::string& path) override;
    void onIdle() override;
    // Ctrl+Tab and Ctrl+Shift+Tab move between the panels; keys without a
    // modifier go to every panel first.
    void onKeyDown(const KeyEvent& e) override;
    // Any dropped file goes to openFile, which tells what it is.
    bool dragAcceptsFiles(const qv::vector<std::string>& paths) const override;

    // ---- MIDI traffic --------------------------------------------------------
    using MidiApp::canSend;
    using MidiApp::onReceive;
    bool canSend(MidiOutPort& port, MidiMessage& message, SendMethod method) override;
    bool canSend(MidiOutPort& port, Sysex& message, SendMethod method) override;
    bool canSend(MidiOutPort& port, Patch& patch, int channel, SendMethod method) override;
    void onReceive(MidiInPort& port, MidiMessage message) override;
    void onReceive(MidiInPort& port, const Sysex& message) override;
    void onReceive(MidiInPort& port, Patch patch, int channel) override;
    void onSend(MidiOutPort& port, MidiMessage message) override;
    void onSend(MidiOutPort& port, const Sysex& message) override;
    void onSend(MidiOutPort& port, Patch patch, int channel) override;
    void onSend(MidiOutPort& port, NrpnMessage message, int channel) override;

    // ---- Operations ------------------------------------------------------------
    // The device's connection changed.
    void onConnect(bool connected, bool first);
    // Opens or closes the keyboard dialog.
    void showKeyboard();
    // The launch argument "--update" (the whole argument).
    static bool isUpdate(const std::string& path);
    // An argument beginning with "-partedit".
    static bool isPartEdit(const std::string& path);
    // A file named "patchedit_<n>[...].<ext>": true, and `patch` is n (0 when
    // n is not a decimal number that fits an int; a negative n is no patch).
    static bool isPatchEdit(const std::string& path, Patch& patch);
    // Selects the patch on the device without a sound change and shows it.
    void silentSelectPatch(Patch patch);
    // Shows the patch and, when the device reads patches, reads it after
    // `delayMs`. Ignored while a connection is handled and for the patch
    // shown already.
    void selectPatch(Patch patch, int delayMs);
    // Reads the current patch after the delay (the device's bulk request
    // delay without one), when the device reads patches.
    void initiateMidiReceive(std::optional<int> delayMs = std::nullopt);
    // The selector's patch; no patch without a selector.
    Patch selectedPatch();
    // The first panel that holds the focus, or null.
    AbstractPanel* activePanel() const;
    // Asks "Switch to <mode> mode?"; on OK the device is prepared.
    bool askToSwitch(int mode);
    // Receives the names of every patch of the banks under a progress dialog
    // titled `title`, switching the device to each bank's mode first when
    // asked; then onBanksReceived.
    void receiveBanks(const std::string& title, const BankSet& banks, bool switchModes);
    // The last system-exclusive or NRPN message sent, as text.
    void copySysexToClipboard();

    // ---- State -------------------------------------------------------------------
    // In navigation order; the layout owns them.
    std::vector<AbstractPanel*> panels;
    // Pane 0: the connection; pane 1: the last system-exclusive message
    // sent. The subclass places it in its layout.
    StatusBar* statusBar = nullptr;
    // Shows as on while the keyboard dialog is visible; may be null.
    ui::Command* keyboardCommand = nullptr;
    std::unique_ptr<KeyboardDlg> keyboardDlg;
    bool keyboardWithRecorder = true;
    std::unique_ptr<PatchDump> patchDump;
    SingleShotTimer receiveTimer;
    bool busy = false;
    std::string lastSysexText;

private:
    struct ReceiveRuns;
    // Runs `f` now on the GUI thread, else posts it there (dropped when the
    // window is gone by then).
    void onGui(std::function<void()> f);
    void showSentMessage(std::string text, const RichText& colored);
    void onReceiveTimer();

    std::shared_ptr<ReceiveRuns> m_receiveRuns;
};
