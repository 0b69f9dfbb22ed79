/*
 * Loads, stores and copies patches for the document of one librarian tree. Reading empties the
 * tree, tests the model name at the head of the archive and lets the tree read its own records;
 * storing writes the same two parts in the same order. Copying into a bank first places the chosen
 * patches, then follows their references level by level, giving referenced patches slots in the
 * target library and rewriting the references. The map from source patch to target slot is shared
 * by all levels of one copy run, which keeps the references consistent.
 */
#include "librarian/LibraryDoc.h"

#include "core/Archive.h"
#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "librarian/Library.h"
#include "midi/MidiDevice.h"
#include "midi/PatchDump.h"

#include <algorithm>
#include <unordered_map>
#include "ui/WaitCursor.h"

namespace {

// Without a device, or with a device that reports no model, a generic name stands in, so stored
// documents still begin with a model text.
std::string deviceModel(const Library* library)
{
    const MidiDevice* device = library ? library->device() : nullptr;
    std::string model = device ? device->model() : std::string();
    return model.empty() ? std::string("MIDI Device") : model;
}

std::string productTitle()
{
    const CoreApp* app = CoreApp::instance();
    return app && !app->title.empty() ? app->title : std::string("Ferrowin");
}

using PlacedMap = std::unordered_map<Patch, Patch>;

// Two source patches can end in one target slot, since equal contents are matched to one dump.
// Listing that dump twice would have its references rewritten twice.
void addOnce(qv::vector<PatchDump*>& dumps, PatchDump* dump)
{
    if (std::find(dumps.begin(), dumps.end(), dump) == dumps.end())
        dumps << dump;
}

// Copies one level of referenced patches into the target, then the next.
// `placed` maps every source patch of this copy run to its target slot: a
// patch met again is only mapped, never copied or followed twice, so cycles
// of references end.
void copyBankPatches(LibraryDoc* source, LibraryDoc* target, qv::vector<PatchDump*>* parents,
                     std::set<Patch> children, PlacedMap& placed)
{
    if (children.empty())
        return;
    {
        PlacedMap map;
        qv::vector<PatchDump*> copied;
        std::set<Patch> copiedPatches;
        for (Patch child : children) {
            // With A referring to B and B back to A, A is already placed when B is followed: B's
            // reference is mapped to A's slot and A is not copied again.
            if (const auto found = placed.find(child); found != placed.end()) {
                map[child] = found->second;
                continue;
            }
            const PatchDump* from = source->library()->getPatchDump(child);
            if (from == nullptr)
                continue;
            // A patch the target library already holds with the same content is reused; a free
            // slot is taken when there is none.
            Patch slot = target->library()->findPatchDump(from);
            if (slot == Patch())
                slot = target->library()->findEmptySlotOfType(from->type());
            PatchDump* to = target->library()->getPatchDump(slot);
            if (to == nullptr) {
                qv::warning("Not all patches could be copied!", "");
                // Running out of slots ends this level, but the references to the patches placed
                // so far are still rewritten below.
                break;
            }
            if (from->empty())
                to->init();
            else
                to->copyPatchDump(*from);
            map[child] = slot;
            placed[child] = slot;
            copiedPatches.insert(child);
            addOnce(copied, to);
        }
        if (parents != nullptr)
            Dependencies::reindexDumps(*parents, map);
        // The next level rewrites the references of this level's copies.
        copyBankPatches(source, target, &copied, source->dependencies.getChildren(copiedPatches), placed);
    }
}

} // namespace

LibraryDoc::LibraryDoc(Library* library) : m_library(library), dependencies(library) {}

// Runs while the tree still exists, as members are destroyed after this body.
LibraryDoc::~LibraryDoc() { dependencies.clear(); }

bool LibraryDoc::checkHeader(const std::string&) const { return true; }

void LibraryDoc::clearDocument()
{
    if (m_library)
        m_library->clear();
}

bool LibraryDoc::loadDocument(Archive& archive)
{
    // Emptied before the model is tested, so a refused file leaves an empty library, not the
    // previous contents.
    clearDocument();
    const std::string model = archive.read_mfc_string();
    MidiDevice* device = m_library ? m_library->device() : nullptr;
    if (!m_library || !device || !device->validModel(model)) {
        status = "Illegal file";
        return false;
    }
    const std::string own = deviceModel(m_library.get());
    // A valid but different model is a warning, not a refusal; the file's model goes on to
    // fromArchive.
    if (model != own)
        qv::warning(qv::sprintf("This library is for the %s!\r\n%s will convert it to %s format.", model, productTitle(),
                            own),
                qv::sprintf("%s File", model));
    bool complete = false;
    {
        WaitCursor wait(true);
        complete = m_library->fromArchive(archive, model);
    }
    if (!complete) {
        // Whatever was read stays; the file is still reported as damaged.
        status = "Illegal file";
        return false;
    }
    return true;
}

bool LibraryDoc::storeDocument(Archive& archive)
{
    archive.write_mfc_string(qv::utf8_prefix(deviceModel(m_library.get()), 255));
    if (m_library)
        m_library->toArchive(archive);
    return true;
}

PatchGroup* LibraryDoc::copyPatches(LibraryDoc* source, PatchGroup* sourceGroup, const qv::vector<int>& sourceRows,
                                    PatchGroup* targetGroup, const qv::vector<int>& targetRows)
{
    if (source == nullptr || sourceGroup == nullptr || !m_library)
        return nullptr;
    const int kind = sourceGroup->dumpType();
    if (targetGroup == nullptr)
        targetGroup = static_cast<PatchGroup*>(m_library->findPatchGroupOfType(kind));
    if (targetGroup == nullptr || !m_library->typesCompatible(targetGroup->dumpType(), kind))
        return nullptr;
    const bool withRows = !targetRows.empty();
    if (targetGroup->type() == Library::BankGroup) {
        const uint16_t targetBank = static_cast<BankPatchGroup*>(targetGroup)->bank;
        const bool fromBank = sourceGroup->type() == Library::BankGroup;
        const uint16_t sourceBank = fromBank ? static_cast<BankPatchGroup*>(sourceGroup)->bank : 0;
        std::set<Patch> sourcePatches;
        qv::vector<PatchDump*> copied;
        PlacedMap placed;
        for (std::size_t k = 0; k < sourceRows.size(); ++k) {
            const int row = sourceRows[k];
            // A missing source row is skipped, but k still advances, so the remaining rows keep
            // their own target rows.
            const PatchDump* from = sourceGroup->patchDumpAt(row);
            if (from == nullptr)
                continue;
            Patch slot;
            PatchDump* to = nullptr;
            if (!withRows) {
                slot = m_library->findEmptySlotOfType(kind);
                to = m_library->getPatchDump(slot);
            } else if (k < targetRows.size()) {
                to = targetGroup->patchDumpAt(targetRows[k]);
                // Bank 0x0102 and row 5 give 0x010205, the packed form the references use.
                slot = Patch(uint32_t(targetBank) << 8 | (uint32_t(targetRows[k]) & 0xFF));
            }
            if (to == nullptr) {
                qv::warning(qv::sprintf("Not all patches could be copied to bank %s!", targetGroup->name), "");
                // Reached when no free slot is left, a target row lies outside the bank, or there
                // are fewer target rows than source rows. Patches copied before this keep their
                // place and still have their references followed.
                break;
            }
            to->copyPatchDump(*from);
            if (fromBank) {
                const Patch patch(uint32_t(sourceBank) << 8 | (uint32_t(row) & 0xFF));
                sourcePatches.insert(patch);
                // Entering the chosen patches here makes references among them point to their new
                // slots: with row 3 copied to row 7, a copied patch that referred to row 3 refers
                // to row 7.
                placed[patch] = slot;
                addOnce(copied, to);
            }
        }
        copyBankPatches(source, this, &copied, source->dependencies.getChildren(sourcePatches), placed);
        return targetGroup;
    }
    if (targetGroup->type() == Library::TypeGroup) {
        for (std::size_t k = 0; k < sourceRows.size(); ++k) {
            const PatchDump* from = sourceGroup->patchDumpAt(sourceRows[k]);
            if (from == nullptr)
                continue;
            // Insertion is before the given row, so targets 2 and 3 put the new dumps at rows 2
            // and 3. Source rows beyond the target rows are appended.
            const int at = withRows && k < targetRows.size() ? targetRows[k] : -1;
            if (PatchDump* to = targetGroup->addPatchDump(nullptr, at))
                to->copyPatchDump(*from);
        }
    }
    return targetGroup;
}
