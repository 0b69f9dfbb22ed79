#pragma once
// The application's own entry. Until the application shell is in place, it
// goes to a replaceable backend; the default runs the application core
// without windows: it loads the settings, runs the tasks queued for the GUI
// thread and writes the settings back.
#include <functional>

// Constructs and runs the application; returns after it has been destroyed.
int qmain();

// Installs a backend (empty: the default) and returns the previous one.
std::function<int()> SetQMainBackend(std::function<int()> backend);
