// XML files read whole and parsed into an element tree.
#include "core/FileAccess.h"
#include "core/XmlElement.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlElement root;
    root.fromString(qv::file_to_string(fuzz::writeInput(data, size, "input.xml")));
    return 0;
}
