#pragma once
// The application's own entry: qmain runs the application with the program's
// delegate. Tests may put a backend in its place.
#include "ui/Application.h"

#include <functional>
#include <memory>

// Builds the application object, installs a delegate of type T and runs the
// event loop; the application lives exactly as long as the call.
template <class T>
int RunApplication()
{
    Application app;
    if (app.isRunning()) {
        app.passToInstance();
        return 0;
    }
    app.installDelegate(std::make_unique<T>());
    return app.exec();
}

// Runs RunApplication<AppDelegate> (or the installed backend); returns after
// the application has been destroyed.
int qmain();

// Installs a backend (empty: the default) and returns the previous one.
std::function<int()> SetQMainBackend(std::function<int()> backend);
