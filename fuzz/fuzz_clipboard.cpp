// The program's clipboard files (one per item kind) through the items
// document's path-based load; the first byte chooses the item kind.
#include "fuzz/FuzzSupport.h"
#include "instrument/XS_Clipboard.h"

namespace {

template <class T>
void load(const std::string& path)
{
    XS_ItemsDoc<T> doc;
    doc.fromFile(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t kind = fuzz::takeChoice(data, size, 7);
    const std::string path = fuzz::writeInput(data, size, "xi_0.tmp");
    switch (kind) {
    case 0: load<XS_Perf>(path); break;
    case 1: load<XS_Wave>(path); break;
    case 2: load<XS_Keybank>(path); break;
    case 3: load<XS_Morph>(path); break;
    case 4: load<XS_Arp>(path); break;
    case 5: load<XS_Curve>(path); break;
    default: load<XS_Live>(path); break;
    }
    return 0;
}
