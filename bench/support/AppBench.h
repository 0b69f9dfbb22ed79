#pragma once
// Once per benchmark process of the application's rows: ALSA's null output,
// an X display (a private Xvfb when none is set), GTK, the program's
// start-up services and its resources. False when no display can be had.
#include "app/StartupServices.h"
#include "core/CoreApp.h"
#include "platform/AppShell.h"
#include "platform/ResourcePath.h"
#include "tests/support/Xvfb.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtk/gtk.h>
#include <thread>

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

// Runs the GUI tasks and the window events until `done` or the limit; false
// at the limit.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        CoreApp::processTasks();
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace benchsupport
