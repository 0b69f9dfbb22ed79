// Akai programs through the document reader's path-based load.
#include "audio/AKP_Document.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AKP_Document doc;
    doc.fromFile(fuzz::writeInput(data, size, "input.akp"));
    return 0;
}
