#pragma once
// Once per benchmark process of the application's rows: ALSA's null output,
// an X display (a private Xvfb when none is set), GTK, the program's
// start-up services and its resources. False when no display can be had.
#include "app/StartupServices.h"
#include "platform/AppShell.h"
#include "platform/ResourcePath.h"
#include "tests/support/Xvfb.h"

#include <cstdlib>

namespace benchsupport {

inline bool appSetUp()
{
    static const bool ok = [] {
        setenv("ALSA_CONFIG_PATH", FERROWIN_SOURCE_DIR "/tests/support/asound-null.conf", 1);
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            return false;
        InstallStartupServices();
        SetResourceFolder(FERROWIN_RESOURCES);
        return true;
    }();
    return ok;
}

} // namespace benchsupport
