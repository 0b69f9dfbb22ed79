/*
 * Copies go through a LibraryDoc created for the clipboard, and rootGroup points into it, so later
 * edits in the source window leave them unchanged.
 */
#include "librarian/PatchClipboard.h"

#include "core/Document.h"
#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "librarian/LibraryView.h"

PatchClipboard::PatchClipboard() = default;
PatchClipboard::~PatchClipboard() = default;

void PatchClipboard::copyPatches(LibraryView* view, PatchGroup* group, const qv::vector<int>& copied)
{
    if (view == nullptr || group == nullptr || copied.empty())
        return;
    sourceView = view;
    sourceGroup = group;
    sourceKind = group->type();
    rows = copied;

    std::unique_ptr<Document> fresh(view->createDocument(view->docTemplateId));
    // The old rootGroup lies in the document that the next line destroys. Clearing it first means
    // a new document that is no LibraryDoc leaves null, and rootItemCount() gives 0.
    rootGroup = nullptr;
    document = std::move(fresh);

    LibraryDoc* doc = libraryDocument();
    if (doc == nullptr)
        return;
    rootGroup = doc->copyPatches(view->libraryDocument(), group, rows, nullptr, {});
    doc->dependencies.calculate();
}

LibraryDoc* PatchClipboard::libraryDocument() const
{
    return dynamic_cast<LibraryDoc*>(document.get());
}

Library* PatchClipboard::library() const
{
    LibraryDoc* doc = libraryDocument();
    return doc ? doc->library() : nullptr;
}

int PatchClipboard::rootItemCount() const
{
    return rootGroup ? rootGroup->nonEmptyPatchesCount() : 0;
}
