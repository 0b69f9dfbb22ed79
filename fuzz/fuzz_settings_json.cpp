// The settings file ("config.txt", JSON) through Settings::load, then a few
// typed reads of what it holds.
#include "core/Settings.h"
#include "fuzz/FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = (setenv("XDG_CONFIG_HOME", fuzz::folder().c_str(), 1), true);
    (void)configured;
    Settings settings("FuzzVendor", "Ferrowin");
    fuzz::writeInput(data, size, "FuzzVendor/Ferrowin/config.txt");
    settings.load();
    (void)settings.readInt("", "a", 0);
    (void)settings.readDouble("Audio", "rate", 0.0);
    (void)settings.readString("Window", "x", "");
    return 0;
}
