#pragma once
// PatchClipboard: the patches the patch list copied, kept as copies in a
// private library document of the same instrument together with every user
// patch they use, so that a later paste, swap or drop into any library
// repeats the copy from there.
#include "core/Vector.h"

#include <memory>

class Document;
class Library;
class LibraryDoc;
class LibraryView;
class PatchGroup;

class PatchClipboard
{
public:
    PatchClipboard();
    ~PatchClipboard();
    PatchClipboard(const PatchClipboard&) = delete;
    PatchClipboard& operator=(const PatchClipboard&) = delete;

    // Replaces the clipboard with copies of the group's patches at `rows`
    // (and what they use), made in a new document of the view's type.
    // Nothing happens without a view, a group or rows.
    void copyPatches(LibraryView* view, PatchGroup* group, const qv::vector<int>& rows);

    LibraryDoc* libraryDocument() const;
    Library* library() const;
    // The number of patches the root group holds; what a paste inserts.
    int rootItemCount() const;

    // The window the patches were copied from; not owned.
    LibraryView* sourceView = nullptr;
    // The group of that window's library they came from; not owned.
    PatchGroup* sourceGroup = nullptr;
    // The source group's kind at the time of the copy.
    int sourceKind = -1;
    // The source rows, in the order given.
    qv::vector<int> rows;
    // The clipboard document (a library document).
    std::unique_ptr<Document> document;
    // The group of the clipboard document that holds the copies.
    PatchGroup* rootGroup = nullptr;
};
