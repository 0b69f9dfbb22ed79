// Ferrowin program entry.
#include "app/StartupServices.h"
#include "core/SanitizerSuppressions.h"
#include "core/Startup.h"

extern "C" {
// Sanitizer builds: one-time allocations of the system's font and GUI
// libraries (font configuration, caches) live until the process ends.
const char* __lsan_default_suppressions()
{
    return "leak:libglib\nleak:libgobject\nleak:libgio\nleak:libgtk\nleak:libgdk\nleak:libfontconfig\n"
           "leak:libpango\nleak:libcairo\nleak:libX11\nleak:libharfbuzz\nleak:libfreetype\nleak:libdbus\n"
           "leak:libatk\nleak:libasound\nleak:libportaudio\nleak:librsvg\n";
}
// Thread sanitizer builds: races inside the system libraries not built for
// it (core/SanitizerSuppressions.h).
const char* __tsan_default_suppressions()
{
    return kThreadSanitizerSuppressions;
}
}

int main(int argc, char** argv)
{
    InstallStartupServices();
    return qv_main(argc, argv);
}
