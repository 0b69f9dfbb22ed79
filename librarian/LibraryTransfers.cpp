// Banks and patches to and from the instrument, its edit buffer and program
// change, patch file import and panel editing of patches.
//
// The transfers are background progress runs. The work talks to the
// instrument on a worker thread, patch by patch, receiving into dumps of its
// own and sending copies made on the GUI thread; every change of the
// library, and the names stored with the device, happen on the GUI thread
// in tasks the work posts ahead of its step, so the window can paint the
// library while a run goes on.
#include "librarian/LibraryView.h"
#include "librarian/VoicesListView.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/TextConversions.h"
#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "midi/DeviceBank.h"
#include "midi/MidiDevice.h"
#include "midi/PatchDump.h"
#include "core/FileAccess.h"
#include "core/Signal.h"
#include "editor/CommonInfo.h"
#include "editor/Panel.h"
#include "editor/ParamInfo.h"
#include "midi/MidiPort.h"
#include "ui/FilePrompts.h"
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"
#include "ui/WaitCursor.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>


namespace {

// One flag per thread: it stays false on the GUI thread while a worker runs, so tasks posted there
// may change the library.
thread_local bool t_transferWorker = false;

// Marks the calling thread as a transfer's worker while it lives.
class TransferWorker
{
public:
    TransferWorker() { t_transferWorker = true; }
    // Clears the flag without restoring an earlier value, so two of these must not be nested on
    // one thread. A copy would clear it too early in the same way, hence no copying.
    ~TransferWorker() { t_transferWorker = false; }
    TransferWorker(const TransferWorker&) = delete;
    TransferWorker& operator=(const TransferWorker&) = delete;
};

const char* const kReceiveTimeout = "Receive timeout!";

// The mask keeps the program out of the bank bits: bank 0x0102 with program 5 gives 0x010205.
Patch patchOf(uint16_t bank, int program)
{
    return Patch(uint32_t(bank) << 8 | (uint32_t(program) & 0xFF));
}

std::string patchText(MidiDevice* device, Patch patch, const std::string& name)
{
    return qv::sprintf("%s %s", device->printPatch(patch), name);
}

std::string transmitError(int steps)
{
    return qv::sprintf("Error transmitting %s!", PrintNoun("patch|patches", steps));
}

// The instrument's mode as one job knows it: read once, switched only when
// a bank needs another mode.
class ModeSwitch
{
public:
    // A mode of -1 means the instrument's mode could not be read; jobs test readable() before they
    // ask for a mode.
    explicit ModeSwitch(MidiDevice* device) : m_device(device), m_current(device->getMode()) {}
    bool readable() const { return m_current != -1; }
    void need(int mode)
    {
        // A bank without a mode of its own (-1) leaves the instrument as it is. Starting in mode
        // 2, banks needing 2, 2 and 3 cause one switch, before the third.
        if (mode == -1 || mode == m_current)
            return;
        m_device->setMode(mode);
        m_current = mode;
    }

private:
    MidiDevice* m_device;
    int m_current;
};

// A dump the job owns until a GUI task takes it (a posted task must be
// copyable).
using SharedDump = std::shared_ptr<std::unique_ptr<PatchDump>>;

// A copy of the dump made on the GUI thread; null for a missing or empty
// dump, or when the device makes no dumps of its type.
std::unique_ptr<PatchDump> guiCopy(MidiDevice* device, const PatchDump* dump)
{
    // The dump is tested and copied in one task, so an edit on the GUI thread cannot fall between
    // the two. The caller gets a dump of its own, which it may change while sending.
    return CoreApp::send([device, dump]() -> std::unique_ptr<PatchDump> {
        if (dump == nullptr || dump->empty())
            return nullptr;
        std::unique_ptr<PatchDump> copy = device->createPatchDump(dump->type());
        if (copy)
            copy->copyPatchDump(*dump);
        return copy;
    });
}

// Received bytes replace the library dump's messages; its comment stays.
void takeReceived(PatchDump* target, const PatchDump& received)
{
    if (target != nullptr)
        target->copyBulkDump(received);
}

void markEdited(LibraryView* window)
{
    window->setDocumentModified(true);
    window->undoCheck();
}

bool connected(LibraryView& view)
{
    // The pointer tests come first because the last call goes through the device; the connection
    // is tried last, when there is a library to work on.
    return view.device() != nullptr && view.library() != nullptr && view.libraryDocument() != nullptr &&
           view.device()->verifyConnection();
}

// One bank of a whole-bank transfer: its program count, the group that
// holds it in the library (null: none) and the group's rows when the
// transfer starts.
struct BankJob
{
    uint16_t bank;
    int programs;
    PatchGroup* group;
    int slots;
};

// The banks of the set in order, each with the library's bank group of it,
// else (`typeGroups`) the type group of the bank's dump type.
std::vector<BankJob> bankJobs(const BankSet& banks, Library& library, MidiDevice& device, bool typeGroups)
{
    std::vector<BankJob> jobs;
    for (const DeviceBank* bank : banks.banks) {
        // The cast holds because the lookups return bank or type groups, both of them PatchGroup.
        auto* group = static_cast<PatchGroup*>(library.getBankPatchGroup(bank->bank));
        if (group == nullptr && typeGroups)
            group = static_cast<PatchGroup*>(library.getTypePatchGroup(device.bankType(bank->bank)));
        // Taken before the run starts, so the worker has the row count without reading the group's
        // list. For a type group it is no limit, since received dumps are appended.
        const int slots = group != nullptr ? group->itemCount() : 0;
        jobs.push_back({bank->bank, static_cast<int>(bank->names.size()), group, slots});
    }
    return jobs;
}

} // namespace

bool librarian::mayChangeLibrary()
{
    return !t_transferWorker;
}


// Receives whole banks into their bank groups, or as new rows into a type group where the library
// has no group for the bank. Programs without a place still count as steps, because the loop steps
// over them.
void LibraryView::receiveAll(const BankSet& banks)
{
    if (!connected(*this))
        return;
    MidiDevice* device = this->device();
    const std::vector<BankJob> jobs = bankJobs(banks, *library(), *device, true);
    int steps = 0;
    for (const BankJob& job : jobs)
        steps += job.programs;
    if (steps <= 0)
        return;
    LibraryView* window = this;
    RunProgress(
        "Receive All", steps,
        [device, jobs, steps](ProgressDlg& dlg) {
            TransferWorker worker;
            dlg.message(qv::sprintf("Receiving %s...", PrintNounCount("patch|patches", steps)));
            // The run's result flag: 0 until a row is added to a type group. It is set in posted
            // tasks and read when the run ends.
            CoreApp::post([&dlg] { dlg.data = 0; });
            ModeSwitch mode(device);
            if (!mode.readable()) {
                dlg.abort(kReceiveTimeout);
                return;
            }
            for (const BankJob& job : jobs) {
                // A bank with no group to receive it, and programs past a
                // bank group's dumps, are stepped over so the run still ends.
                if (job.group != nullptr && job.programs > 0)
                    mode.need(device->getBankMode(job.bank));
                // A bank group has fixed rows that are overwritten, while a type group grows; the
                // slot limit and the way of storing both depend on this.
                const bool bankGroup = job.group != nullptr && job.group->type() == Library::BankGroup;
                for (int k = 0; k < job.programs; ++k) {
                    if (dlg.wasCanceled())
                        return;
                    // With 128 programs and a bank group of 100 rows, programs 100 to 127 are
                    // passed over without asking the instrument.
                    if (job.group == nullptr || (bankGroup && k >= job.slots)) {
                        dlg.step();
                        continue;
                    }
                    const Patch patch = patchOf(job.bank, k);
                    SharedDump dump = std::make_shared<std::unique_ptr<PatchDump>>(
                        device->createPatchDump(job.group->dumpType()));
                    if (!*dump || !(*dump)->fromPatch(patch, true)) {
                        // One failed patch ends the whole run; the patches already posted stay in
                        // the library.
                        dlg.abort(kReceiveTimeout);
                        return;
                    }
                    // Read before the task is posted: the task may give the dump away, and the
                    // name is still needed for the step text.
                    const std::string name = (*dump)->fullName();
                    PatchGroup* group = job.group;
                    CoreApp::post([&dlg, device, group, bankGroup, k, dump, patch, name] {
                        if (bankGroup) {
                            takeReceived(group->patchDumpAt(k), **dump);
                        } else if (!(*dump)->empty()) {
                            // Ownership passes to the group here. Empty patches are not added to a
                            // type group, though their names are stored with the device below.
                            group->addPatchDump(dump->release(), -1);
                            dlg.data = 1;
                        }
                        device->storePatchName(patch, name);
                    });
                    dlg.step(patchText(device, patch, name));
                }
            }
        },
        [window](ProgressDlg& dlg) {
            // Each patch is posted before its step, so without a step nothing was stored and the
            // document stays unmodified.
            if (dlg.position() < 1)
                return;
            // The pointer form of the cast gives null instead of throwing when the data holds no
            // int. A nonzero flag tells the view that rows were added.
            const int* added = std::any_cast<int>(&dlg.data);
            window->updateView(added != nullptr && *added != 0);
            markEdited(window);
        });
}

void LibraryView::receivePatches(const std::set<Patch>& patches, const std::string& title)
{
    if (!connected(*this) || patches.empty())
        return;
    MidiDevice* device = this->device();
    Library* library = this->library();
    std::vector<std::pair<Patch, PatchDump*>> targets;
    // The dumps are looked up before the worker starts. A patch whose bank or row the library
    // lacks gives null and is stepped over later.
    for (const Patch patch : patches)
        targets.emplace_back(patch, library->getPatchDump(patch));
    const int steps = static_cast<int>(targets.size());
    LibraryView* window = this;
    RunProgress(
        title, steps,
        [device, targets, steps](ProgressDlg& dlg) {
            TransferWorker worker;
            dlg.message(qv::sprintf("Receiving %s...", PrintNounCount("patch|patches", steps)));
            ModeSwitch mode(device);
            if (!mode.readable()) {
                dlg.abort(kReceiveTimeout);
                return;
            }
            for (const auto& [patch, target] : targets) {
                if (dlg.wasCanceled())
                    return;
                mode.need(device->getBankMode(static_cast<uint16_t>(patch.bank())));
                if (target == nullptr) {
                    dlg.step();
                    continue;
                }
                SharedDump dump = std::make_shared<std::unique_ptr<PatchDump>>(device->createPatchDump(target->type()));
                if (!*dump || !(*dump)->fromPatch(patch, true)) {
                    dlg.abort(kReceiveTimeout);
                    return;
                }
                const std::string name = (*dump)->fullName();
                // Plain copies for the task to capture, so that it holds no reference to the
                // loop's bindings when it runs later.
                PatchDump* into = target;
                const Patch at = patch;
                CoreApp::post([device, into, dump, at, name] {
                    takeReceived(into, **dump);
                    device->storePatchName(at, name);
                });
                dlg.step(patchText(device, patch, name));
            }
        },
        [window, patches](ProgressDlg& dlg) {
            window->updateView(false);
            if (dlg.position() < 1)
                return;
            // The received patches are marked before any question, so that a
            // child transfer that fails at once loses nothing.
            markEdited(window);
            LibraryDoc* doc = window->libraryDocument();
            if (doc == nullptr)
                return;
            // The received patches may refer to other patches than their predecessors did, so the
            // references must be worked out again before the children are asked for.
            doc->dependencies.calculate();
            const std::set<Patch> children = doc->dependencies.getChildren(patches);
            if (children.empty())
                return;
            const std::string question =
                qv::sprintf("Receive %s?", PrintNounCount("Child Patch|Child Patches", static_cast<int>(children.size())));
            if (okCancel(question, "Receive Child Patches", window->windowId()))
                window->receivePatches(children, "Receive Child Patches");
        });
}

void LibraryView::transmitAll(const BankSet& banks)
{
    if (!connected(*this))
        return;
    MidiDevice* device = this->device();
    // No type groups here: their rows have no program number, so there would be no place in the
    // instrument to send them to.
    std::vector<BankJob> jobs = bankJobs(banks, *library(), *device, false);
    // Only the banks the library holds are sent.
    std::erase_if(jobs, [](const BankJob& job) { return job.group == nullptr; });
    int steps = 0;
    for (const BankJob& job : jobs)
        steps += job.group->nonEmptyPatchesCount();
    if (steps <= 0)
        return;
    RunProgress(
        "Transmit All", steps,
        [device, jobs, steps](ProgressDlg& dlg) {
            TransferWorker worker;
            dlg.message(qv::sprintf("Transmitting %s...", PrintNounCount("patch|patches", steps)));
            ModeSwitch mode(device);
            if (!mode.readable()) {
                dlg.abort(transmitError(steps));
                return;
            }
            for (const BankJob& job : jobs) {
                mode.need(device->getBankMode(job.bank));
                for (int i = 0; i < job.slots; ++i) {
                    if (dlg.wasCanceled())
                        return;
                    PatchGroup* group = job.group;
                    // The row is looked up when its turn comes, so the run sends what the row
                    // holds then. The first call fetches the dump, the second copies it.
                    std::unique_ptr<PatchDump> copy = guiCopy(device, CoreApp::send([group, i] {
                        return group->patchDumpAt(i);
                    }));
                    if (!copy)
                        continue;
                    const Patch patch = patchOf(job.bank, i);
                    const std::string name = copy->fullName();
                    // Shown before sending, so the text names the patch being sent; the step
                    // afterwards has no text.
                    dlg.message(patchText(device, patch, name));
                    if (!copy->toPatch(patch)) {
                        dlg.abort(transmitError(steps));
                        return;
                    }
                    // Posted after the send has succeeded, so the device does not record the name
                    // of a patch that failed to go out.
                    CoreApp::post([device, patch, name] { device->storePatchName(patch, name); });
                    dlg.step();
                }
            }
        },
        [device](ProgressDlg& dlg) {
            // One patch sent is enough, also when the run stopped before its end.
            if (dlg.position() > 0)
                device->storeAllPatches();
        });
}

void LibraryView::transmitPatches(const std::set<Patch>& patches, const std::string& title)
{
    if (!connected(*this) || patches.empty())
        return;
    MidiDevice* device = this->device();
    Library* library = this->library();
    std::vector<std::pair<Patch, PatchDump*>> targets;
    for (const Patch patch : patches)
        targets.emplace_back(patch, library->getPatchDump(patch));
    // Every requested patch counts as a step, whether it holds data or not, unlike in transmitAll;
    // so the loop must also step for those it does not send.
    const int steps = static_cast<int>(targets.size());
    LibraryView* window = this;
    RunProgress(
        title, steps,
        [device, targets, steps](ProgressDlg& dlg) {
            TransferWorker worker;
            dlg.message(qv::sprintf("Transmitting %s...", PrintNounCount("patch|patches", steps)));
            ModeSwitch mode(device);
            if (!mode.readable()) {
                dlg.abort(transmitError(steps));
                return;
            }
            for (const auto& [patch, target] : targets) {
                if (dlg.wasCanceled())
                    return;
                if (std::unique_ptr<PatchDump> copy = guiCopy(device, target)) {
                    const std::string name = copy->fullName();
                    dlg.message(patchText(device, patch, name));
                    // Asked for after the copy is made, so a missing or empty patch causes no mode
                    // switch.
                    mode.need(device->getBankMode(static_cast<uint16_t>(patch.bank())));
                    if (!copy->toPatch(patch)) {
                        dlg.abort(transmitError(steps));
                        return;
                    }
                    const Patch at = patch;
                    CoreApp::post([device, at, name] { device->storePatchName(at, name); });
                }
                dlg.step();
            }
        },
        [window, device, patches](ProgressDlg& dlg) {
            if (dlg.position() < 1)
                return;
            LibraryDoc* doc = window->libraryDocument();
            // Uses the references as last calculated; sending leaves the library's patches
            // unchanged, so there is no recalculation as after receiving.
            const std::set<Patch> children = doc != nullptr ? doc->dependencies.getChildren(patches) : std::set<Patch>();
            if (!children.empty()) {
                const std::string question = qv::sprintf(
                    "Transmit %s?", PrintNounCount("Child Patch|Child Patches", static_cast<int>(children.size())));
                if (okCancel(question, "Transmit Child Patches", window->windowId())) {
                    window->transmitPatches(children, "Transmit Child Patches");
                    // Leaves storeAllPatches to the child run, so the call comes after the
                    // children are sent and not between the levels. Without children, or when the
                    // user declines, it is made here.
                    return;
                }
            }
            device->storeAllPatches();
        });
}

// ---- The patch list's requests ---------------------------------------------------

namespace {

// The node as a patch group (bank or type group); null for a folder.
PatchGroup* asGroup(Library* library)
{
    // Relies on the order of Library::Kind: the two group kinds are 0 and 1 and the folders
    // follow. A new kind placed among the first two would break the cast.
    return library != nullptr && library->type() <= Library::TypeGroup ? static_cast<PatchGroup*>(library) : nullptr;
}

} // namespace

void VoicesListView::transmitSelectedPatches()
{
    std::set<Patch> patches;
    // Rows without data are left out, as there is nothing to send; receiveSelectedPatches passes
    // true because an empty slot can be filled.
    for (const int row : selectedItems(false))
        patches.insert(patchAt(row));
    // The list runs no transfer itself but hands on the patches and the title for the progress
    // window.
    if (!patches.empty())
        transmitRequested(patches, "Transmit Patches");
}

void VoicesListView::receiveSelectedPatches()
{
    std::set<Patch> patches;
    for (const int row : selectedItems(true))
        patches.insert(patchAt(row));
    if (!patches.empty())
        receiveRequested(patches, "Receive Patches");
}

namespace {

// The children of the selected patches that hold data, asked for with
// "<verb> %s?"; empty when there are none or the user cancels.
std::set<Patch> confirmedChildren(VoicesListView& list, const char* verb, const char* title)
{
    // A set, so a child shared by two selected patches is counted once in the question and
    // transferred once. These are direct children; deeper levels are not collected here.
    std::set<Patch> children;
    LibraryDoc* doc = list.libraryDocument();
    if (doc == nullptr)
        return children;
    for (const int row : list.selectedItems(false))
        for (const Patch child : doc->dependencies.childrenOf(list.patchAt(row)))
            children.insert(child);
    if (children.empty())
        return children;
    const std::string question =
        qv::sprintf("%s %s?", verb, PrintNounCount("patch|patches", static_cast<int>(children.size())));
    // Declining gives the same empty result as having no children, so the callers need a single
    // test.
    if (!okCancel(question, title, list.window().windowId()))
        children.clear();
    return children;
}

} // namespace

void VoicesListView::receiveChildren()
{
    const std::set<Patch> children = confirmedChildren(*this, "Receive", "Receive Child Patches");
    if (!children.empty())
        receiveRequested(children, "Receive Child Patches");
}

void VoicesListView::transmitChildren()
{
    const std::set<Patch> children = confirmedChildren(*this, "Transmit", "Transmit Child Patches");
    if (!children.empty())
        transmitRequested(children, "Transmit Child Patches");
}

// ---- Edit buffer -----------------------------------------------------------------------

bool VoicesListView::sendProgramChange(int row)
{
    // Having nothing to select counts as success, so that sendToEditBuffer goes on to send the
    // dump.
    if (row == -1 || m_library == nullptr || m_library->device() == nullptr)
        return true;
    MidiDevice* device = m_library->device();
    const Patch patch = patchAt(row);
    // A slot of a bank has a program number, so the instrument can be switched to exactly that
    // patch, after the bank's mode is set.
    if (bankPatchGroup() != nullptr && patch != Patch()) {
        ModeSwitch mode(device);
        if (!mode.readable())
            return false;
        mode.need(device->getBankMode(static_cast<uint16_t>(patch.bank())));
        // What the port reports is the result: a program change that did
        // not go out fails the send.
        Patch sent = patch;
        return device->mainOutPort().sendPatch(sent, -1, SendNormal);
    }
    // Rows of a type group have no program number; the device gets the dump type instead. The
    // outcome of this call does not affect the result.
    if (PatchGroup* group = asGroup(m_library))
        if (group->patchDumpAt(row) != nullptr)
            device->patchChangeByType(group->dumpType(), -1);
    return true;
}

void VoicesListView::sendToEditBuffer()
{
    PatchGroup* group = asGroup(m_library);
    // Must be a group without child nodes; a folder has no dump at the current row.
    if (group == nullptr || !m_library->children.empty() || m_library->device() == nullptr)
        return;
    const PatchDump* dump = group->patchDumpAt(curSel());
    if (dump == nullptr || dump->empty())
        return;
    MidiDevice* device = m_library->device();
    if (!device->verifyConnection())
        return;
    WaitCursor wait(true);
    // Sending re-addresses the messages: the work sends a copy.
    std::shared_ptr<PatchDump> copy(device->createPatchDump(dump->type()));
    if (!copy)
        return;
    copy->copyPatchDump(*dump);
    // Read here, ahead of the run, so the worker does not have to ask the library node for them.
    const std::string name = m_library->editBufferName();
    const bool programChange = m_library->editBufferSendPC();
    RunProgress(qv::sprintf("Send to %s", name), 1, [this, copy, name, programChange](ProgressDlg& dlg) {
        TransferWorker worker;
        dlg.message(qv::sprintf("Sending to %s...", name));
        bool sent = true;
        if (programChange) {
            // The current row belongs to the list, so the worker asks the GUI thread for it and
            // waits for the answer.
            const int row = CoreApp::send([this] { return curSel(); });
            sent = sendProgramChange(row);
        }
        // The program change goes first, and the dump is held back when that fails; both failures
        // end in the same message.
        if (sent)
            sent = copy->toEditBuffer();
        if (!sent) {
            dlg.abort(qv::sprintf("Error sending to %s!", name));
            return;
        }
        dlg.step();
        CoreApp::post([this] { editBufferSent(); });
    });
}

void VoicesListView::receiveFromEditBuffer()
{
    PatchGroup* group = asGroup(m_library);
    if (m_library == nullptr || m_library->device() == nullptr)
        return;
    MidiDevice* device = m_library->device();
    if (!device->verifyConnection())
        return;
    // A folder, or a bank group without a current row, has no dump to fill:
    // nothing starts.
    if (group == nullptr || !m_library->children.empty())
        return;
    const bool typeGroup = group->type() == Library::TypeGroup;
    // A type group needs no current row, since the received patch gets a new one; a bank group
    // overwrites the current row and must have it.
    if (!typeGroup && group->patchDumpAt(curSel()) == nullptr)
        return;
    const std::string name = m_library->editBufferName();
    RunProgress(
        qv::sprintf("Receive from %s", name), 1,
        [this, device, group, typeGroup](ProgressDlg& dlg) {
            TransferWorker worker;
            // Here -1 means that no row was added. A bank group leaves it so; a type group
            // replaces it with the row of the new dump.
            CoreApp::post([&dlg] { dlg.data = -1; });
            dlg.message(qv::sprintf("Receiving from %s...", m_library->editBufferName()));
            if (dlg.wasCanceled())
                return;
            const int row = CoreApp::send([this] { return curSel(); });
            // Looked up again because the selection may have changed since the test before the
            // run.
            PatchDump* target = typeGroup ? nullptr : CoreApp::send([group, row] { return group->patchDumpAt(row); });
            if (!typeGroup && target == nullptr) {
                // The row went away: end the run, which has nothing to fill.
                dlg.abort();
                return;
            }
            const int type = typeGroup ? group->dumpType() : target->type();
            SharedDump dump = std::make_shared<std::unique_ptr<PatchDump>>(device->createPatchDump(type));
            ModeSwitch mode(device);
            if (!*dump || !mode.readable()) {
                dlg.abort(kReceiveTimeout);
                return;
            }
            // The edit buffer belongs to no bank, so the mode is chosen by the dump type.
            mode.need(device->getDumpTypeMode(type));
            if (!(*dump)->fromEditBuffer(true)) {
                dlg.abort(kReceiveTimeout);
                return;
            }
            CoreApp::post([this, &dlg, group, typeGroup, target, dump, row] {
                if (!typeGroup) {
                    takeReceived(target, **dump);
                    return;
                }
                // The new dump goes below the current row: with row 4 current it becomes row 5.
                // Without a current row it goes to the end.
                const int at = row >= 0 ? row + 1 : rows();
                group->addPatchDump(dump->release(), at);
                dlg.data = at;
            });
            dlg.step();
        },
        [this](ProgressDlg& dlg) {
            if (dlg.position() < 1)
                return;
            const int* stored = std::any_cast<int>(&dlg.data);
            // A bank group arrives here with -1: its rows are unchanged in number and the
            // selection stays. For a type group the new row becomes current.
            const int row = stored != nullptr ? *stored : 0;
            contentsChanged(row != -1);
            if (row != -1)
                setCurSel(row, {});
        });
}

// ---- Patch files and panel editing -------------------------------------------------------

void VoicesListView::importFiles(const std::string& title, const std::string& filter, const std::string& model)
{
    PatchGroup* group = asGroup(m_library);
    if (group == nullptr || group->device() == nullptr)
        return;
    const qv::vector<std::string> files = PromptFilesOpen(filter, title, std::string(), nullptr);
    if (files.empty())
        return;
    WaitCursor wait(true);
    MidiDevice* device = group->device();
    // One working dump serves all files. Reading and translating happen in it, so a file that is
    // turned down changes nothing in the library.
    std::unique_ptr<PatchDump> scratch = device->createPatchDump(group->dumpType());
    if (!scratch)
        return;
    const bool typeGroup = group->type() == Library::TypeGroup;
    int start = curSel();
    // Without a current row, a type group is extended at its end and a bank group is filled from
    // its first row.
    if (start < 0)
        start = typeGroup ? group->itemCount() : 0;
    // Advances for imported files alone, so skipped ones leave no gap: starting at 3, four files
    // with the second unreadable fill rows 3, 4 and 5.
    int position = start;
    for (const std::string& file : files) {
        std::vector<uint8_t> bytes;
        if (!qv::file_to_buffer(file, bytes))
            continue;
        BulkDump bulk(device);
        bulk.fromBuffer(bytes);
        if (bulk.empty())
            continue;
        // The first message decides the model of the whole file.
        const std::string fileModel = bulk.front().model();
        // Cleared so that nothing of the previous file remains in the working dump.
        scratch->reset();
        scratch->copyBulkDump(bulk);
        // A file of the expected model is taken as it is. Another known model must translate; a
        // file without a model is skipped.
        if (fileModel != model && (fileModel.empty() || !scratch->translateDump(fileModel, model)))
            continue;
        // A type group gets a new row, pushing later rows down, while a bank group has its
        // existing row overwritten. Past the last row of a bank there is no dump, and the
        // remaining files are dropped.
        PatchDump* target = typeGroup ? group->addPatchDump(nullptr, position) : group->patchDumpAt(position);
        if (target == nullptr)
            break;
        target->copyPatchDump(*scratch);
        ++position;
    }
    if (position == start)
        return;
    updateContents(typeGroup, false);
    qv::vector<int> imported;
    // The first imported row becomes the current one, so the list holds just the others: start 3
    // and position 6 give rows 4 and 5.
    for (int row = start + 1; row < position; ++row)
        imported.push_back(row);
    setCurSel(start, imported);
    contentsChanged(false);
}

// Opens the panel on the selected patches. A single dump is given to the dialog itself; with
// several, the edits are recorded while it is open and applied to every dump afterwards. The
// result tells whether any parameter was edited.
bool VoicesListView::editPatchDumps(const std::string& section)
{
    const qv::vector<PatchDump*> dumps = selectedPatchDumps(false);
    if (dumps.empty())
        return false;
    LaunchInfo launch;
    launch.section = section;
    launch.modal = true;
    launch.offline = true;
    if (dumps.size() == 1)
        launch.dump = dumps.front();
    PanelDlg dialog(m_window.windowId(), launch, unsigned(-1), true);
    // The last value given to each parameter; two descriptions are one
    // parameter when their effective address and bit position agree.
    std::vector<std::pair<ParamInfo, int>> record;
    std::map<std::pair<int64_t, int32_t>, std::size_t> index;
    // Declared after the record and the index, which the handler refers to, so it is destroyed
    // before them.
    qv::scoped_connection edits;
    if (auto* panel = dynamic_cast<Panel*>(dialog.panel))
        edits = panel->paramEdited.connect([&record, &index](ParamInfo param, int value) {
            const auto key = std::make_pair(param.lookupAddress(), param.bit);
            const auto found = index.find(key);
            if (found != index.end()) {
                // Moving one control from 10 to 40 leaves a single entry with 40, kept at the
                // place of its first edit.
                record[found->second].second = value;
                return;
            }
            // The size before appending is the position the new entry will get, so this line must
            // come before the append.
            index.emplace(key, record.size());
            record.emplace_back(std::move(param), value);
        });
    PanelDlg::runModal(dialog);
    // With one dump the record serves just for the result, as the dialog was given that dump. With
    // more, the final values are written in the order the parameters were first touched, and
    // untouched parameters keep their differing values.
    if (dumps.size() >= 2)
        for (const auto& [param, value] : record)
            for (PatchDump* dump : dumps)
                param.updateDump(*dump, value);
    return !record.empty();
}
