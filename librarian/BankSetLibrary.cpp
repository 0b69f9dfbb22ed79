// The bank sets of a library: the banks of its bank groups, grouped by the
// names of the nodes that hold them.
#include "librarian/Library.h"
#include "midi/DeviceBank.h"

BankSet::BankSet(Library* library)
{
    load(library);
}

void BankSet::load(Library* library)
{
    clear();
    loadLibrary(library, std::string());
}

void BankSet::loadLibrary(Library* library, const std::string& group)
{
    if (library == nullptr)
        return;
    if (!library->children.empty()) {
        for (Library* child : library->children)
            loadLibrary(child, library->name);
        return;
    }
    if (library->type() == Library::BankGroup)
        addBank(library->device(), static_cast<BankPatchGroup*>(library)->bank, std::string(), group,
                library->itemCount());
}
