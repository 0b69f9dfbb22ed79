#pragma once
// Snapshot undo and redo of whole documents.
//
// After every edit the document's owner takes a snapshot (checkPoint): the
// document stores itself into a temporary file, and the snapshot keeps
// beside it what the document knows beyond what it stores
// (Document::snapshotState). Undo and redo reload the document from another
// snapshot and hand that back. No edit needs an undo operation of its own.
// The list limits the number of snapshots, drops them all for documents too
// large to snapshot, and reports through `changed` whether undo and redo are
// possible. GUI thread only.
#include "core/Archive.h"
#include "core/Document.h"
#include "core/Signal.h"
#include "core/Vector.h"

#include <cstdint>
#include <memory>

// One snapshot: the document's store, in a temporary file, and what the
// document kept beside it.
class UndoSnapshot : public Archive
{
public:
    std::unique_ptr<Document::SnapshotState> state;
};

// Whatever shows a document (a document window, the loop dialog).
class IDocumentOwner
{
public:
    virtual ~IDocumentOwner();
    // The owner's document, null while it has none.
    virtual Document* document() = 0;
};

class UndoList
{
public:
    // Documents whose estimated size reaches this many bytes get no undo.
    static constexpr uint64_t kMaxSnapshotSize = 135266304; // 129 MiB

    // Empty lists, enabled, no limit; emits `changed` (false, false).
    explicit UndoList(IDocumentOwner* owner);
    // Deletes every snapshot, which removes its file.
    ~UndoList();
    UndoList(const UndoList&) = delete;
    UndoList& operator=(const UndoList&) = delete;

    // Takes a snapshot of the current document.
    void checkPoint();
    // Goes back one snapshot.
    void undo();
    // Goes forward one snapshot.
    void redo();
    // Deletes all snapshots of both lists and emits `changed`.
    void reset();

    // Emitted with (can-undo, can-redo) after every change of the lists.
    qv::signal<bool, bool> changed;
    // Snapshots, oldest first; the newest is the document's current state.
    qv::ptr_vector<UndoSnapshot> undoList;
    // Snapshots undone; the one to redo first is at the end.
    qv::ptr_vector<UndoSnapshot> redoList;
    IDocumentOwner* owner;
    // Switched by the owner; switching off goes with reset().
    bool enabled = true;
    // The most undo steps kept (limit + 1 snapshots); 0 means no limit.
    int limit = 0;

    // Shows (true) or hides (false) the busy cursor around undo and redo.
    // The UI installs its wait cursor here; null shows nothing.
    using BusyCursorFunction = void (*)(bool show);
    static BusyCursorFunction busyCursor;

private:
    Document* currentDocument() const;
    bool canUndo() const;
    bool canRedo() const;
    void emitChanged();
    // Moves the last snapshot of `from` to the end of `to` and reloads the
    // document from the newest snapshot of the undo list; puts everything
    // back when that fails.
    void step(qv::ptr_vector<UndoSnapshot>& from, qv::ptr_vector<UndoSnapshot>& to, bool isUndo);
};
