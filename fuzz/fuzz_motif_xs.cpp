// Motif XS, Motif XF and MOXF files through the importer the program opens
// them with; the first byte chooses the file name extension.
#include "audio/InstrumentFile.h"
#include "fuzz/FuzzSupport.h"
#include "instrument/X7_Import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kExtensions[] = {"X3A", "X3V", "X3W", "X0A", "X0V", "X0W", "X6A", "X6V", "X6W"};
    const size_t choice = fuzz::takeChoice(data, size, std::size(kExtensions));
    InstrumentFile file;
    Import_XS(file, fuzz::writeInput(data, size, std::string("input.") + kExtensions[choice]));
    return 0;
}
