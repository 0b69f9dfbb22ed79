// Ferrowin program entry.
#include "app/StartupServices.h"
#include "core/Startup.h"

int main(int argc, char** argv)
{
    InstallStartupServices();
    return qv_main(argc, argv);
}
