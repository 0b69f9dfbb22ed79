#pragma once
// LibraryDoc: the document of one librarian tree. The file is the model name
// of the instrument (a short text) followed by one record per patch group in
// tree order; each group finds its own record by key (bank number or group
// name) when the file is read.
#include "core/Document.h"

#include <memory>
#include <string>

class Library;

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

private:
    std::unique_ptr<Library> m_library;
};
