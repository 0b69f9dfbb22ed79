// The instrument's library files through the two imports; the first byte
// chooses the whole-library or the performance-library import.
#include "fuzz/FuzzSupport.h"
#include "midi/zodover/Zodover.h"
#include "librarian/ZodoverLibrary.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The comma expression turns the install call into a static initializer, so it runs once per
    // process and not for each input.
    static const bool installed = (librarian::InstallZodoverLibrary(), true);
    (void)installed;
    // One device serves every input of the process.
    static Zodover device;
    const size_t choice = fuzz::takeChoice(data, size, 2);
    const std::string path = fuzz::writeInput(data, size, "input.lib");
    if (choice == 0) {
        std::unique_ptr<Library> all(device.createLibrary(0));
        // Two banks with rows, whatever the description holds.
        for (uint16_t bank : {uint16_t(0x4020), Zodover::kLiveSetBank}) {
            BankPatchGroup* group = device.createBankPatchGroup(bank);
            for (int row = 0; row < 4; ++row)
                group->addPatchDump(nullptr, -1);
            // Both groups, with four rows each, are attached before importFile, so the import
            // meets a library that already has banks.
            all->children.push_back(group);
        }
        static_cast<MoAll_Library*>(all.get())->importFile(path);
        (void)all->nonEmptyPatchesCount();
    } else {
        std::unique_ptr<Library> list(device.createLibrary(1));
        static_cast<MoPLib_Library*>(list.get())->importFile(path);
        // The row cap bounds the work per input, however many items the import leaves: a list of
        // 500 has its first 16 read.
        for (int row = 0; row < list->itemCount() && row < 16; ++row)
            for (int column = 0; column < list->columns(); ++column)
                (void)list->itemText(row, column);
    }
    return 0;
}
