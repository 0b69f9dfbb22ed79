// INI files (the device tables) through IniFile::addFile.
#include "core/IniFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IniFile ini;
    ini.addFile(fuzz::writeInput(data, size, "input.ini"));
    for (const auto& [title, section] : ini.sections)
        (void)section->intValues.size();
    return 0;
}
