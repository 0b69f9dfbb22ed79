// SoundFont 2 files through the document reader's path-based load.
#include "audio/SF2_Document.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SF2_Document doc;
    doc.fromFile(fuzz::writeInput(data, size, "input.sf2"));
    return 0;
}
