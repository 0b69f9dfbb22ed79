/*
 * Passes host API queries to the PortAudio backend and moves the user's choice to and from the
 * application profile. The type number of an API, not its name, decides which extra options it
 * offers. The backend must be initialised before the settings are read, since the stored index is
 * checked against the current API count.
 */
#include "audio/Audio.h"

#include "audio/portaudio_p.h"
#include "core/CoreApp.h"

namespace {

constexpr int kTypeAsio = 3;    // paASIO
constexpr int kTypeWasapi = 13; // paWASAPI

} // namespace

void Audio::init()
{
    pa::backend().initialize();
}

void Audio::shutdown()
{
    pa::backend().terminate();
}

void Audio::rescan()
{
    pa::backend().terminate();
    pa::backend().initialize();
}

int Audio::apiCount()
{
    return pa::backend().hostApiCount();
}

std::string Audio::apiName(int hostApi)
{
    pa::HostApi api;
    if (!pa::backend().hostApiInfo(hostApi, api))
        return {};
    if (api.type == kTypeWasapi)
        return "WASAPI";
    return api.name;
}

bool Audio::hasSetup(int hostApi)
{
    return pa::apiType(hostApi) == kTypeAsio;
}

bool Audio::hasExclusiveCheck(int hostApi)
{
    return pa::apiType(hostApi) == kTypeWasapi;
}

void Audio::Settings::fromRegistry()
{
    CoreApp* app = CoreApp::instance();
    // Without an application core the settings keep the values they had.
    if (!app)
        return;
    apiIndex = app->readProfileInt("Audio", "ApiIndex", 0);
    // The APIs present can differ between runs, so an index now out of range falls back to 0.
    if (apiIndex < 0 || apiIndex >= Audio::apiCount())
        apiIndex = 0;
    deviceName = app->readProfileString("Audio", "DeviceName", "");
    exclusive = app->readProfileInt("Audio", "Exclusive", 0) != 0;
}

void Audio::Settings::toRegistry() const
{
    CoreApp* app = CoreApp::instance();
    if (!app)
        return;
    app->writeProfileInt("Audio", "ApiIndex", apiIndex);
    if (!deviceName.empty())
        app->writeProfileString("Audio", "DeviceName", deviceName);
    app->writeProfileInt("Audio", "Exclusive", exclusive ? 1 : 0);
}
