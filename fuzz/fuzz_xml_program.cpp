// XML programs through the document reader's path-based load.
#include "audio/XPM_Document.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XPM_Document doc;
    doc.fromFile(fuzz::writeInput(data, size, "input.xpm"));
    return 0;
}
