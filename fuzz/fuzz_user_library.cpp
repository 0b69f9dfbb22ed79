// User and library files of the Zodover family through the importer the
// program opens them with; the first byte chooses the file name extension.
#include "audio/InstrumentFile.h"
#include "fuzz/FuzzSupport.h"
#include "instrument/X7_Import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kExtensions[] = {"Y2U", "Y2L", "X7A", "X7U", "X7L", "X8A", "X8U", "X8L"};
    const size_t choice = fuzz::takeChoice(data, size, std::size(kExtensions));
    InstrumentFile file;
    Import_MG(file, fuzz::writeInput(data, size, std::string("input.") + kExtensions[choice]));
    return 0;
}
