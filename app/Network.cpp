/*
 * Sends set-up and clean-up to the installed hooks; each falls back to libcurl separately when its
 * own hook is empty.
 */
#include "app/Network.h"

#include <curl/curl.h>
#include <utility>

namespace {
CurlGlobalBackend& backend()
{
    // Constructed on first call, so use during static initialisation works.
    static CurlGlobalBackend current;
    return current;
}
} // namespace

int curlInit()
{
    if (backend().init)
        return backend().init();
    return static_cast<int>(curl_global_init(CURL_GLOBAL_ALL));
}

void curlShutdown()
{
    if (backend().shutdown) {
        backend().shutdown();
        return;
    }
    curl_global_cleanup();
}

CurlGlobalBackend SetCurlGlobalBackend(CurlGlobalBackend next)
{
    return std::exchange(backend(), std::move(next));
}
