#pragma once
// Installs the librarian's makers of the instrument's libraries and bank
// groups for one test and puts the previous ones back.
#include "librarian/ZodoverLibrary.h"
#include "midi/zodover/Zodover.h"

namespace librariantest {

class ScopedZodoverMakers
{
public:
    ScopedZodoverMakers() { librarian::InstallZodoverLibrary(); }
    ~ScopedZodoverMakers()
    {
        Zodover::libraryMaker = library;
        Zodover::groupMaker = group;
    }
    ScopedZodoverMakers(const ScopedZodoverMakers&) = delete;
    ScopedZodoverMakers& operator=(const ScopedZodoverMakers&) = delete;

private:
    Zodover::LibraryMaker library = Zodover::libraryMaker;
    Zodover::GroupMaker group = Zodover::groupMaker;
};

} // namespace librariantest
