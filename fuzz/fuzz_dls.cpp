// DLS and GigaSampler files through the document reader's path-based load.
#include "audio/GIG_Document.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GIG_Document doc;
    doc.fromFile(fuzz::writeInput(data, size, "input.dls"));
    return 0;
}
