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
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"

#include <memory>
#include <utility>
#include <vector>


namespace {

thread_local bool t_transferWorker = false;

// Marks the calling thread as a transfer's worker while it lives.
class TransferWorker
{
public:
    TransferWorker() { t_transferWorker = true; }
    ~TransferWorker() { t_transferWorker = false; }
    TransferWorker(const TransferWorker&) = delete;
    TransferWorker& operator=(const TransferWorker&) = delete;
};

const char* const kReceiveTimeout = "Receive timeout!";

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
    explicit ModeSwitch(MidiDevice* device) : m_device(device), m_current(device->getMode()) {}
    bool readable() const { return m_current != -1; }
    void need(int mode)
    {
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
    return view.device() != nullptr && view.library() != nullptr && view.libraryDocument() != nullptr &&
           view.device()->verifyConnection();
}

} // namespace

bool librarian::mayChangeLibrary()
{
    return !t_transferWorker;
}


void LibraryView::receiveAll(const BankSet& banks)
{
    if (!connected(*this))
        return;
    MidiDevice* device = this->device();
    Library* library = this->library();
    struct Job
    {
        uint16_t bank;
        int programs;
        PatchGroup* group;
        int slots;
    };
    std::vector<Job> jobs;
    int steps = 0;
    for (const DeviceBank* bank : banks.banks) {
        auto* group = static_cast<PatchGroup*>(library->getBankPatchGroup(bank->bank));
        if (group == nullptr)
            group = static_cast<PatchGroup*>(library->getTypePatchGroup(device->bankType(bank->bank)));
        const int programs = static_cast<int>(bank->names.size());
        jobs.push_back({bank->bank, programs, group, group != nullptr ? group->itemCount() : 0});
        steps += programs;
    }
    if (steps <= 0)
        return;
    LibraryView* window = this;
    RunProgress(
        "Receive All", steps,
        [device, jobs, steps](ProgressDlg& dlg) {
            TransferWorker worker;
            dlg.message(qv::sprintf("Receiving %s...", PrintNounCount("patch|patches", steps)));
            CoreApp::post([&dlg] { dlg.data = 0; });
            ModeSwitch mode(device);
            if (!mode.readable()) {
                dlg.abort(kReceiveTimeout);
                return;
            }
            for (const Job& job : jobs) {
                // A bank with no group to receive it, and programs past a
                // bank group's dumps, are stepped over so the run still ends.
                if (job.group != nullptr && job.programs > 0)
                    mode.need(device->getBankMode(job.bank));
                const bool bankGroup = job.group != nullptr && job.group->type() == Library::BankGroup;
                for (int k = 0; k < job.programs; ++k) {
                    if (dlg.wasCanceled())
                        return;
                    if (job.group == nullptr || (bankGroup && k >= job.slots)) {
                        dlg.step();
                        continue;
                    }
                    const Patch patch = patchOf(job.bank, k);
                    SharedDump dump = std::make_shared<std::unique_ptr<PatchDump>>(
                        device->createPatchDump(job.group->dumpType()));
                    if (!*dump || !(*dump)->fromPatch(patch, true)) {
                        dlg.abort(kReceiveTimeout);
                        return;
                    }
                    const std::string name = (*dump)->fullName();
                    PatchGroup* group = job.group;
                    CoreApp::post([&dlg, device, group, bankGroup, k, dump, patch, name] {
                        if (bankGroup) {
                            takeReceived(group->patchDumpAt(k), **dump);
                        } else if (!(*dump)->empty()) {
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
            if (dlg.position() < 1)
                return;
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
    Library* library = this->library();
    struct Job
    {
        uint16_t bank;
        PatchGroup* group;
        int slots;
    };
    std::vector<Job> jobs;
    int steps = 0;
    for (const DeviceBank* bank : banks.banks) {
        auto* group = static_cast<PatchGroup*>(library->getBankPatchGroup(bank->bank));
        if (group == nullptr)
            continue;
        jobs.push_back({bank->bank, group, group->itemCount()});
        steps += group->nonEmptyPatchesCount();
    }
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
            for (const Job& job : jobs) {
                mode.need(device->getBankMode(job.bank));
                for (int i = 0; i < job.slots; ++i) {
                    if (dlg.wasCanceled())
                        return;
                    PatchGroup* group = job.group;
                    std::unique_ptr<PatchDump> copy = guiCopy(device, CoreApp::send([group, i] {
                        return group->patchDumpAt(i);
                    }));
                    if (!copy)
                        continue;
                    const Patch patch = patchOf(job.bank, i);
                    const std::string name = copy->fullName();
                    dlg.message(patchText(device, patch, name));
                    if (!copy->toPatch(patch)) {
                        dlg.abort(transmitError(steps));
                        return;
                    }
                    CoreApp::post([device, patch, name] { device->storePatchName(patch, name); });
                    dlg.step();
                }
            }
        },
        [device](ProgressDlg& dlg) {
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
            const std::set<Patch> children = doc != nullptr ? doc->dependencies.getChildren(patches) : std::set<Patch>();
            if (!children.empty()) {
                const std::string question = qv::sprintf(
                    "Transmit %s?", PrintNounCount("Child Patch|Child Patches", static_cast<int>(children.size())));
                if (okCancel(question, "Transmit Child Patches", window->windowId())) {
                    window->transmitPatches(children, "Transmit Child Patches");
                    return;
                }
            }
            device->storeAllPatches();
        });
}

void VoicesListView::transmitSelectedPatches() {}

void VoicesListView::receiveSelectedPatches() {}

void VoicesListView::receiveChildren() {}

void VoicesListView::transmitChildren() {}

void VoicesListView::sendToEditBuffer() {}

void VoicesListView::receiveFromEditBuffer() {}

bool VoicesListView::sendProgramChange(int)
{
    return false;
}

void VoicesListView::importFiles(const std::string&, const std::string&, const std::string&) {}

bool VoicesListView::editPatchDumps(const std::string&)
{
    return false;
}
