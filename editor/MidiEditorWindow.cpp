/*
 * Drives the main window of a MIDI editor: it connects the device, opens files and launch
 * arguments, moves focus among panels, receives patches and banks, and shows MIDI traffic. A
 * connection signal leads through onConnect to onConnecting and then to a launched file or
 * onConnected, which starts a receive. A patch selection starts receiveTimer, and its receive ends
 * with storing the dump's name. Bank receives run in a worker that shares ReceiveRuns with the
 * window, so the destructor can wait for it while the device still exists. Send notifications
 * reach the widgets through onGui.
 */
#include "editor/MidiEditorWindow.h"

#include "core/BufferT.h"
#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/Paths.h"
#include "core/RichText.h"
#include "core/ScopeGuard.h"
#include "core/Startup.h"
#include "editor/KeyboardDlg.h"
#include "editor/MidiPatchEdit.h"
#include "editor/Panel.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "midi/PatchDump.h"
#include "midi/Sysex.h"
#include "ui/Clipboard.h"
#include "ui/Command.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"
#include "ui/StatusBar.h"
#include "ui/WaitCursor.h"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

// The pane indexes follow the order of the addFixedPane calls in the constructor, so both places
// must change together.
constexpr int kConnectionPane = 0;
constexpr int kSysexPane = 1;
constexpr std::chrono::milliseconds kIdlePeriod{250};

// The first two bytes of the file (fewer for a shorter file); nullopt when
// it cannot be opened.
std::optional<std::vector<uint8_t>> fileHead(const std::string& path)
{
    std::error_code ec;
    // On some platforms fopen succeeds on a directory, so directories are refused first. The
    // error_code overload keeps a bad path from throwing.
    if (std::filesystem::is_directory(path, ec))
        return std::nullopt;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return std::nullopt;
    std::vector<uint8_t> head(2);
    // Shrinks the buffer to what was read: a one-byte file gives size 1 and an empty file size 0,
    // which callers must check before indexing.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    return head;
}

} // namespace

// The bank receives of the window's workers: the window stops them and waits
// for those that run before its device goes; a work that starts later finds
// the window gone and does nothing.
struct MidiEditorWindow::ReceiveRuns
{
    // Atomic because the worker polls it between patches without taking the lock.
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable ended;
    int active = 0;

    // Registers a worker, or returns false once stopping has begun. Each successful call needs
    // exactly one finish(), otherwise stopAndWait() blocks forever.
    bool begin()
    {
        std::lock_guard guard(lock);
        if (stop)
            return false;
        ++active;
        return true;
    }
    void finish()
    {
        {
            std::lock_guard guard(lock);
            --active;
        }
        // Notified after the lock is released, so the woken thread can take it at once. The
        // worker's shared_ptr keeps this object alive even if the window finishes its destruction
        // in between.
        ended.notify_all();
    }
    void stopAndWait()
    {
        std::unique_lock guard(lock);
        // Set under the same lock that begin() takes: a worker is either counted in active already
        // or sees stop and backs out. None can slip in between the flag and the wait.
        stop = true;
        ended.wait(guard, [this] { return active == 0; });
    }
};

MidiEditorWindow::MidiEditorWindow(std::unique_ptr<MidiDevice>&& device) : MidiApp(std::move(device)), m_receiveRuns(std::make_shared<ReceiveRuns>())
{
    setWindowTitle(AppTitle());
    if (MidiDevice* dev = this->device())
        dev->fromRegistry();
    statusBar = new StatusBar(*this);
    statusBar->addFixedPane(100);
    statusBar->addFixedPane(80);
    receiveTimer.callback = [this] { onReceiveTimer(); };
    setDragDropEnabled(true);
}

MidiEditorWindow::~MidiEditorWindow()
{
    // Must come first: running workers hold a raw device pointer, and the device is destroyed with
    // the base class after this body. The wait lasts until the worker reaches its next stop check
    // or gives up on a receive.
    m_receiveRuns->stopAndWait();
    stopIdle();
    receiveTimer.cancel();
    receiveTimer.callback = nullptr;
    patchDump.reset();
    keyboardDlg.reset();
}

// Runs f at once on the GUI thread, otherwise posts it. A posted f runs after the caller has gone
// on, so it must capture values rather than references to the caller's data. The liveness check
// happens when f is about to run, which drops calls that outlive the window.
void MidiEditorWindow::onGui(std::function<void()> f)
{
    if (CoreApp::isGuiThread()) {
        f();
        return;
    }
    CoreApp::post([alive = liveness(), f = std::move(f)] {
        if (!alive.expired())
            f();
    });
}

// ---- Window -------------------------------------------------------------------------------

void MidiEditorWindow::onInitWindow()
{
    ui::Window::onInitWindow();
    persistWindowPos("MainWindow");
    MidiDevice* dev = device();
    if (dev != nullptr) {
        // Connected before deviceConnect() so that a signal raised during the connection attempt
        // is not missed.
        connect(dev->connection, [this](bool connected, bool first) { onConnect(connected, first); });
        statusBar->setPaneText(kConnectionPane, dev->connectionStatus());
        dev->deviceConnect();
    }
    CoreApp* core = CoreApp::instance();
    if (core != nullptr && core->readProfileInt("", "ShowKeyboard", 0) != 0)
        showKeyboard();
    activateWindow();
    startIdle(kIdlePeriod);
}

void MidiEditorWindow::onConnect(bool connected, bool first)
{
    if (MidiDevice* dev = device())
        statusBar->setPaneText(kConnectionPane, dev->connectionStatus());
    CoreApp::repeatProcessEvents(1);
    if (!connected)
        return;
    // While busy is set, selectPatch() ignores selections, so selector changes made during
    // connection setup start no receive. The guard clears the flag on the early return too.
    busy = true;
    const qv::scope_guard done([this] { busy = false; });
    onConnecting(first);
    if (first) {
        const std::string launched = AppShellFilename();
        // A launch file that opens successfully takes the place of the normal onConnected() step.
        // If it fails to open, the normal step still runs.
        if (!launched.empty() && openFile(launched))
            return;
    }
    onConnected(first);
}

void MidiEditorWindow::onConnected(bool)
{
    prepareDevice();
    MidiReceive();
}

bool MidiEditorWindow::onCloseWindow()
{
    if (MidiDevice* dev = device()) {
        dev->deviceDisconnect();
        dev->toRegistry();
    }
    // onInitWindow reads this value back to reopen the keyboard at the next start.
    if (CoreApp* core = CoreApp::instance())
        core->writeProfileInt("", "ShowKeyboard", keyboardDlg && keyboardDlg->isWindowVisible() ? 1 : 0);
    return true;
}

void MidiEditorWindow::onIdle()
{
    // Polled on the idle timer, so the check mark also follows a keyboard dialog that was closed
    // by other means than the command.
    if (keyboardCommand != nullptr)
        keyboardCommand->setChecked(keyboardDlg && keyboardDlg->isWindowVisible());
}

void MidiEditorWindow::showKeyboard()
{
    ToggleModeless(keyboardDlg, device(), windowId(), keyboardWithRecorder);
    // The toggle may just have hidden the dialog, so traffic and tempo are requested only when it
    // is now showing.
    if (keyboardDlg && keyboardDlg->isWindowVisible()) {
        keyboardDlg->takeTrafficFromOwner();
        requestTempo();
    }
}

bool MidiEditorWindow::dragAcceptsFiles(const qv::vector<std::string>& paths) const
{
    return !paths.empty();
}

// ---- Files and launch arguments ---------------------------------------------------------------

bool MidiEditorWindow::isUpdate(const std::string& path)
{
    return path == "--update";
}

bool MidiEditorWindow::isPartEdit(const std::string& path)
{
    // Only the prefix is compared, so any text after it is accepted.
    return path.starts_with("-partedit");
}

// Recognises file names of the form patchedit_number, optionally followed by another underscore
// and free text. For example, patchedit_258_lead.syx has the stem patchedit_258_lead and the
// number 258, which is 0x000102: bank 1, patch 2. When it returns false, patch is left untouched.
bool MidiEditorWindow::isPatchEdit(const std::string& path, Patch& patch)
{
    const std::string stem = std::filesystem::path(path).stem().string();
    const size_t first = stem.find('_');
    if (first == std::string::npos || stem.substr(0, first) != "patchedit")
        return false;
    const size_t second = stem.find('_', first + 1);
    const std::string number =
        stem.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    int value = 0;
    const char* begin = number.data();
    const char* end = begin + number.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text must be a number: a missing, malformed or overflowing one, such as 12a,
    // counts as 0. The function still returns true then, because the name itself matched.
    if (number.empty() || ec != std::errc() || ptr != end)
        value = 0;
    // Patches are 24-bit: -1 reads as no patch.
    patch = Patch(static_cast<uint32_t>(value) & 0xFFFFFF);
    return true;
}

// Handles the two launch switches first, then treats the path as a file to transmit. Returns false
// without a device, a path or a verified connection, and also after reporting a missing or
// unsuitable file.
bool MidiEditorWindow::openFile(const std::string& path)
{
    MidiDevice* dev = device();
    if (dev == nullptr || path.empty() || !dev->verifyConnection())
        return false;
    // Ends a running keyboard session before anything is requested from or sent to the instrument.
    if (keyboardDlg && keyboardDlg->isSessionActive())
        keyboardDlg->stop();
    if (isUpdate(path)) {
        if (MidiPatchEdit* selector = patchSelector())
            selector->setPatch(Patch());
        MidiReceive();
        return true;
    }
    if (isPartEdit(path)) {
        onEdit();
        return true;
    }
    Patch patch;
    // A patchedit name does not end the work here: the patch is selected first and the file is
    // then checked and transmitted like any other.
    if (isPatchEdit(path, patch) && patch != Patch()) {
        // The mode belonging to the patch's bank is set before the patch is sent, since the
        // selection is meant for that mode.
        dev->setMode(dev->getBankMode(static_cast<uint16_t>(patch.bank())));
        silentSelectPatch(patch);
    }
    const std::optional<std::vector<uint8_t>> head = fileHead(path);
    if (!head) {
        error(fileNotFoundText(path), {}, windowId());
        return false;
    }
    // Only the bytes the file has are looked at.
    const bool sysex = (!head->empty() && (*head)[0] == 0xF0) || (head->size() > 1 && (*head)[1] == 0x43);
    if (!sysex) {
        error(qv::sprintf("Illegal file\n\n%s", GetCompactPath(path)), {}, windowId());
        return false;
    }
    WaitCursor wait(true);
    prepareDevice();
    dev->transmitFile(path, static_cast<unsigned>(fileBulkAddress()));
    // Reads back from the instrument after the transfer so that the editor can show the new state.
    MidiReceive();
    return true;
}

// ---- Patches ------------------------------------------------------------------------------------

void MidiEditorWindow::silentSelectPatch(Patch patch)
{
    if (MidiDevice* dev = device()) {
        Patch sent = patch;
        // Sends a local copy because the port takes the patch by reference; the selector below
        // gets the value the caller passed.
        dev->mainOutPort().sendPatch(sent, -1, SendSilent);
    }
    if (MidiPatchEdit* selector = patchSelector())
        selector->setPatch(patch);
}

// Shows the patch in the selector at once and delays the receive. Each further selection restarts
// the timer, so stepping quickly through patches requests just the last one. Selecting the patch
// already shown does nothing, which also stops a selector's own change from looping back here.
void MidiEditorWindow::selectPatch(Patch patch, int delayMs)
{
    MidiPatchEdit* selector = patchSelector();
    if (busy || (selector != nullptr && selector->patch() == patch))
        return;
    if (selector != nullptr)
        selector->setPatch(patch);
    if (device() != nullptr && !device()->patchRequestText().empty())
        receiveTimer.restart(std::chrono::milliseconds(delayMs));
}

void MidiEditorWindow::initiateMidiReceive(std::optional<int> delayMs)
{
    MidiDevice* dev = device();
    if (dev == nullptr || dev->patchRequestText().empty())
        return;
    // An explicit delay of 0 counts as given; the device's own delay applies only when the
    // optional is empty.
    receiveTimer.restart(std::chrono::milliseconds(delayMs ? *delayMs : dev->bulkRequestDelay()));
}

Patch MidiEditorWindow::selectedPatch()
{
    MidiPatchEdit* selector = patchSelector();
    return selector != nullptr ? selector->patch() : Patch();
}

void MidiEditorWindow::onReceiveTimer()
{
    // Cleared before the receive so that, if nothing arrives, storePatchDumpName() finds an empty
    // dump instead of filing the earlier name under the newly selected patch.
    if (patchDump)
        patchDump->clear();
    MidiReceive();
    storePatchDumpName();
}

void MidiEditorWindow::storePatchDumpName()
{
    MidiPatchEdit* selector = patchSelector();
    if (selector == nullptr || selector->patch() == Patch() || !patchDump || patchDump->empty() || device() == nullptr)
        return;
    device()->storePatchName(selector->patch(), patchDump->name());
}

// ---- Panels and keys --------------------------------------------------------------------------

AbstractPanel* MidiEditorWindow::activePanel() const
{
    for (AbstractPanel* panel : panels)
        if (panel->hasFocus())
            return panel;
    return nullptr;
}

// Moves the focus to the next visible panel in list order, wrapping around, and returns its index.
// Without a focused panel it takes the first visible one. Returns -1 when no panel is visible.
int MidiEditorWindow::nextPanel(bool backwards)
{
    const int count = static_cast<int>(panels.size());
    int active = -1;
    bool anyVisible = false;
    for (int i = 0; i < count; ++i) {
        anyVisible = anyVisible || panels[size_t(i)]->isVisible();
        if (active == -1 && panels[size_t(i)]->hasFocus())
            active = i;
    }
    // Guarantees that the searches below find a panel; otherwise index would stay -1 and be used
    // as a subscript.
    if (!anyVisible)
        return -1;
    int index = -1;
    if (active == -1) {
        for (int i = 0; i < count && index == -1; ++i)
            if (panels[size_t(i)]->isVisible())
                index = i;
    } else {
        // Stepping by count - 1 modulo count equals stepping back by one without negative numbers.
        // With 4 panels and panel 1 active, backwards visits 0, 3, 2 and finally 1, so a sole
        // visible panel gets the focus again.
        const int step = backwards ? count - 1 : 1;
        for (int k = 1; k <= count && index == -1; ++k) {
            const int i = (active + k * step) % count;
            if (panels[size_t(i)]->isVisible())
                index = i;
        }
    }
    panels[size_t(index)]->setFocus(0);
    return index;
}

void MidiEditorWindow::onKeyDown(const KeyEvent& e)
{
    const KeyboardState state;
    if (state.ctrl() && (e.key == Key::Tab || e.key == Key::Backtab)) {
        nextPanel(e.key == Key::Backtab || state.shift());
        e.handled = true;
        return;
    }
    if (state.none()) {
        // Iterates over a copy, so a key handler that changes the panel list does not invalidate
        // the loop.
        const std::vector<AbstractPanel*> all = panels;
        for (AbstractPanel* panel : all)
            panel->onKey(e.key);
    }
    ui::Window::onKeyDown(e);
}

// Asks the user and prepares the device on consent. The mode serves only for the question's text;
// switching to it is left to the caller.
bool MidiEditorWindow::askToSwitch(int mode)
{
    MidiDevice* dev = device();
    if (dev == nullptr)
        return false;
    const bool ok = okCancel(qv::sprintf("Switch to %s mode?", dev->printMode(mode)), {}, windowId());
    if (ok)
        prepareDevice();
    return ok;
}

// ---- Bank receive -------------------------------------------------------------------------------

void MidiEditorWindow::receiveBanks(const std::string& title, const BankSet& banks, bool switchModes)
{
    MidiDevice* dev = device();
    const int total = banks.totalPatchesCount();
    if (dev == nullptr || total <= 0)
        return;
    // What the worker needs of the banks is read here, on the GUI thread that
    // owns them; the worker talks to the instrument only.
    struct Job
    {
        uint16_t bank = 0;
        int type = -1;
        int mode = -1;
        std::vector<std::string> texts;
    };
    // Shared ownership keeps the jobs alive for the worker after this function has returned.
    auto jobs = std::make_shared<std::vector<Job>>();
    for (const DeviceBank* bank : banks.banks) {
        Job job;
        job.bank = bank->bank;
        job.type = dev->bankType(bank->bank);
        // -1 means no mode switch for this bank; the worker checks for it.
        job.mode = switchModes ? dev->getBankMode(bank->bank) : -1;
        // The bank fills the bits above the low byte and the slot the low byte: bank 2, slot 5
        // gives 0x0205, or 517. The worker builds its patches the same way, so texts[i] always
        // describes slot i.
        for (size_t i = 0; i < bank->names.size(); ++i)
            job.texts.push_back(dev->printPatch(Patch(uint32_t(bank->bank) << 8 | uint32_t(i))));
        jobs->push_back(std::move(job));
    }
    const std::shared_ptr<ReceiveRuns> runs = m_receiveRuns;
    const std::weak_ptr<void> alive = liveness();

    auto work = [dev, jobs, runs, alive, total, switchModes](ProgressDlg& progress) {
        if (!runs->begin())
            return;
        // Reports the end on every way out, including timeouts and cancellation, so the
        // destructor's wait can finish.
        const qv::scope_guard ended([runs] { runs->finish(); });
        progress.message(qv::sprintf("Receiving %d...", total));
        int mode = -1;
        if (switchModes) {
            // The current mode is asked for once and then tracked locally, so banks that share a
            // mode cause no repeated switching.
            mode = dev->getMode();
            if (mode == -1) {
                progress.abort("Receive timeout!");
                return;
            }
        }
        for (const Job& job : *jobs) {
            if (switchModes && job.mode != -1 && job.mode != mode) {
                dev->setMode(job.mode);
                mode = job.mode;
            }
            for (size_t i = 0; i < job.texts.size(); ++i) {
                // Checked before each patch, so closing or cancelling takes effect once the
                // current request is over. Names already received stay stored.
                if (runs->stop || progress.wasCanceled())
                    return;
                const Patch patch(uint32_t(job.bank) << 8 | uint32_t(i));
                std::unique_ptr<PatchDump> dump = dev->createPatchDump(job.type);
                if (!dump || !dump->fromPatch(patch, false)) {
                    progress.abort("Receive timeout!");
                    return;
                }
                const std::string name = dump->name();
                // Names are stored on the GUI thread, which owns the banks. The raw device pointer
                // is used only after the liveness check, since the post may run after the window
                // has gone.
                CoreApp::post([alive, dev, patch, name] {
                    if (!alive.expired())
                        dev->storePatchName(patch, name);
                });
                progress.step(qv::sprintf("%s %s", job.texts[i], name));
            }
        }
    };
    auto done = [this, alive](ProgressDlg&) {
        if (!alive.expired())
            onBanksReceived();
    };
    RunProgress(title, total, std::move(work), std::move(done));
}

// ---- MIDI traffic --------------------------------------------------------------------------------

void MidiEditorWindow::copySysexToClipboard()
{
    ui::CopyTextToClipboard(lastSysexText);
}

void MidiEditorWindow::showSentMessage(std::string text, const RichText& colored)
{
    // Both the clipboard text and the pane change on the GUI thread, so copySysexToClipboard()
    // reads the text of the message last shown.
    onGui([this, text = std::move(text), colored] {
        lastSysexText = text;
        statusBar->setPaneText(kSysexPane, colored);
    });
}

bool MidiEditorWindow::canSend(MidiOutPort&, MidiMessage&, SendMethod)
{
    return true;
}

bool MidiEditorWindow::canSend(MidiOutPort&, Sysex&, SendMethod)
{
    return true;
}

bool MidiEditorWindow::canSend(MidiOutPort& port, Patch& patch, int channel, SendMethod method)
{
    if (CoreApp::isGuiThread()) {
        // The dialog gets the caller's own patch here and can change it before it is sent. Its
        // result is not used, so sending is allowed either way.
        if (keyboardDlg)
            keyboardDlg->canSend(port, patch, channel, method);
    } else {
        // The port is captured by serial number and looked up again when the call runs, because it
        // may have gone by then. The dialog works on a copy of the patch here, so its changes do
        // not reach the sender.
        onGui([this, serial = port.serial(), patch, channel, method] {
            Patch p = patch;
            if (MidiPort* found = MidiPort::find(serial); found != nullptr && keyboardDlg)
                keyboardDlg->canSend(static_cast<MidiOutPort&>(*found), p, channel, method);
        });
    }
    return true;
}

void MidiEditorWindow::onReceive(MidiInPort& port, MidiMessage message)
{
    if (keyboardDlg)
        keyboardDlg->onReceive(port, message);
    MidiApp::onReceive(port, message);
}

void MidiEditorWindow::onReceive(MidiInPort& port, const Sysex& message)
{
    MidiApp::onReceive(port, message);
}

void MidiEditorWindow::onReceive(MidiInPort& port, Patch patch, int channel)
{
    if (keyboardDlg)
        keyboardDlg->onReceive(port, patch, channel);
    MidiApp::onReceive(port, patch, channel);
}

void MidiEditorWindow::onSend(MidiOutPort& port, MidiMessage message)
{
    // The serial number stands in for the port reference, which may no longer be valid when a
    // posted call runs.
    onGui([this, serial = port.serial(), message] {
        if (MidiPort* found = MidiPort::find(serial); found != nullptr && keyboardDlg)
            keyboardDlg->onSend(static_cast<MidiOutPort&>(*found), message);
    });
    MidiApp::onSend(port, message);
}

void MidiEditorWindow::onSend(MidiOutPort& port, Patch patch, int channel)
{
    onGui([this, serial = port.serial(), patch, channel] {
        if (MidiPort* found = MidiPort::find(serial); found != nullptr && keyboardDlg)
            keyboardDlg->onSend(static_cast<MidiOutPort&>(*found), patch, channel);
    });
    MidiApp::onSend(port, patch, channel);
}

void MidiEditorWindow::onSend(MidiOutPort& port, const Sysex& message)
{
    // Only traffic of the main output port is shown. The text is built here, on the sending
    // thread, because the message is a reference that need not outlive this call.
    if (device() != nullptr && &port == &device()->mainOutPort())
        showSentMessage(PrintBuffer(message.bytes()), message._printColored());
    MidiApp::onSend(port, message);
}

void MidiEditorWindow::onSend(MidiOutPort& port, NrpnMessage message, int channel)
{
    if (device() != nullptr && &port == &device()->mainOutPort()) {
        // Resolves the channel the message goes out on, so that the text and the colored form show
        // the same bytes.
        const int ch = device()->effectiveOutChannel(channel);
        showSentMessage(message.toDataString(ch), message.printColored(ch));
    }
    MidiApp::onSend(port, message, channel);
}
