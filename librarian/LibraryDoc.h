#pragma once
// LibraryDoc: the document of one librarian tree. The file is the model name
// of the instrument (a short text) followed by one record per patch group in
// tree order; each group finds its own record by key (bank number or group
// name) when the file is read.
#include "core/Document.h"
#include "librarian/Dependencies.h"

#include <memory>
#include <string>

class Library;
class PatchGroup;

class LibraryDoc : public Document
{
public:
    // Takes ownership of the tree.
    explicit LibraryDoc(Library* library);
    ~LibraryDoc() override;

    bool checkHeader(const std::string& path) const override;
    void clearDocument() override;
    bool loadDocument(Archive& archive) override;
    bool storeDocument(Archive& archive) override;

    Library* library() const { return m_library.get(); }

    // Copies the patches at `sourceRows` of the source group into the target
    // group (null: this library's first group of the source's dump type); a
    // bank target takes along every user patch they refer to and rewrites
    // the references. Empty target rows: free slots (bank) or appended
    // (type group). Returns the target group, null when nothing could be
    // copied.
    PatchGroup* copyPatches(LibraryDoc* source, PatchGroup* sourceGroup, const qv::vector<int>& sourceRows,
                            PatchGroup* targetGroup, const qv::vector<int>& targetRows);

private:
    std::unique_ptr<Library> m_library;

public:
    // The references between the library's patches; not recalculated by
    // loading.
    Dependencies dependencies;
};
