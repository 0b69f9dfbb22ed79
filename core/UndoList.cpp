#include "core/UndoList.h"

#include "core/Document.h"

#include <memory>
#include <new>

namespace {

// The busy cursor for the span of one undo or redo.
class BusyScope
{
public:
    BusyScope()
    {
        if (UndoList::busyCursor) UndoList::busyCursor(true);
    }
    ~BusyScope()
    {
        if (UndoList::busyCursor) UndoList::busyCursor(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

enum class Reload { Done, NotOpened, NotLoaded };

// Reloads the document from a snapshot, and hands it what it kept beside
// the snapshot. A snapshot whose file cannot be opened leaves the document
// untouched.
Reload reloadFrom(Document& doc, UndoSnapshot& snapshot)
{
    if (!snapshot.openTempFileRead())
        return Reload::NotOpened;
    bool loaded = false;
    doc.clearDocument();
    try {
        loaded = doc.loadDocument(snapshot);
    } catch (const std::bad_alloc&) {
        loaded = false;
    }
    snapshot.close();
    if (!loaded)
        return Reload::NotLoaded;
    doc.snapshotReloaded(snapshot.state.get());
    return Reload::Done;
}

void moveLast(qv::ptr_vector<UndoSnapshot>& from, qv::ptr_vector<UndoSnapshot>& to)
{
    to.reserve(to.size() + 1);
    UndoSnapshot* item = from.back();
    from.container().pop_back();
    to.push_back(item);
}

} // namespace

UndoList::BusyCursorFunction UndoList::busyCursor = nullptr;

IDocumentOwner::~IDocumentOwner() = default;

UndoList::UndoList(IDocumentOwner* owner_) : owner(owner_)
{
    emitChanged();
}

UndoList::~UndoList() = default;

Document* UndoList::currentDocument() const
{
    return owner ? owner->document() : nullptr;
}

bool UndoList::canUndo() const
{
    return currentDocument() && enabled && undoList.size() >= 2;
}

bool UndoList::canRedo() const
{
    return currentDocument() && enabled && !redoList.empty();
}

void UndoList::emitChanged()
{
    changed(canUndo(), canRedo());
}

void UndoList::checkPoint()
{
    Document* doc = currentDocument();
    if (!enabled || !doc)
        return;
    if (doc->estimatedSize() >= kMaxSnapshotSize) {
        reset();
        return;
    }

    auto snapshot = std::make_unique<UndoSnapshot>();
    // A snapshot that has no file, could not be stored or whose file was not
    // written completely would restore nothing: it is dropped, with its file.
    if (snapshot->openTempFileWrite("ul").empty())
        return;
    const bool stored = doc->storeDocument(*snapshot);
    snapshot->close();
    if (!stored || snapshot->failed())
        return;
    snapshot->state = doc->snapshotState();

    undoList.reserve(undoList.size() + 1);
    undoList.push_back(snapshot.release());
    if (limit > 0 && undoList.size() > static_cast<size_t>(limit) + 1)
        undoList.erase(undoList.begin());
    redoList.deleteAll();
    emitChanged();
}

void UndoList::step(qv::ptr_vector<UndoSnapshot>& from, qv::ptr_vector<UndoSnapshot>& to, bool isUndo)
{
    Document* doc = currentDocument();
    BusyScope busy;
    moveLast(from, to);
    const Reload result = reloadFrom(*doc, *undoList.back());
    if (result != Reload::Done) {
        // Put both lists back as they were; a document that the failed load
        // has emptied is reloaded from the snapshot that was current.
        moveLast(to, from);
        if (result == Reload::NotLoaded)
            reloadFrom(*doc, *undoList.back());
        if (Document::errorBox)
            Document::errorBox(isUndo ? "Cannot undo: the saved state of the document could not be read."
                                      : "Cannot redo: the saved state of the document could not be read.",
                               "Document Error");
    }
    emitChanged();
}

void UndoList::undo()
{
    if (!canUndo())
        return;
    step(undoList, redoList, true);
}

void UndoList::redo()
{
    if (!canRedo())
        return;
    step(redoList, undoList, false);
}

void UndoList::reset()
{
    undoList.deleteAll();
    redoList.deleteAll();
    emitChanged();
}
