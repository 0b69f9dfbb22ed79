#pragma once
// Global set-up of the HTTP library. The calls go to a replaceable backend;
// the default initialises libcurl with all its features and cleans it up.
#include <functional>

// Global initialisation of the HTTP library; returns its result code.
int curlInit();
// Global clean-up of the HTTP library.
void curlShutdown();

struct CurlGlobalBackend
{
    std::function<int()> init;
    std::function<void()> shutdown;
};
// Installs a backend and returns the previous one; a backend with empty
// members restores the libcurl calls.
CurlGlobalBackend SetCurlGlobalBackend(CurlGlobalBackend backend);
