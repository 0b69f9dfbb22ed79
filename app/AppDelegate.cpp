#include "app/AppDelegate.h"

#include "app/Ferrowin.h"
#include "app/HttpRequest.h"
#include "audio/AudioOut.h"
#include "audio/WaveSynth.h"
#include "core/ResourceBuffer.h"
#include "midi/zodover/Zodover.h"
#include "ui/ThemeList.h"
#include "ui/Window.h"

#include <memory>

namespace {
// The colours of the dependency options, as (red, green, blue).
Color rgb(int r, int g, int b)
{
    Color c;
    c.setRgb(r, g, b).setAlpha(255);
    return c;
}
const char* const kRoot = "";
constexpr int kGrayColorScheme = 12;
} // namespace

AppDelegate::~AppDelegate() = default;

bool AppDelegate::appInit()
{
    Application* app = Application::instance();
    if (app) {
        app->loadAppearance(ui::DefaultTheme(), 0);
        app->loadColors(kGrayColorScheme, {});
        app->showSplash("splash_MG.png");
    }

    // The preview synthesizer (its records are 128-byte aligned, and so is
    // the object).
    setDevice(std::make_unique<WaveSynth>());
    SynthDevice* synth = SynthDeviceOwner::device.get();
    synth->initPatch();

    // The volume: a stored -1 selects the parameter's default.
    const int volume = app ? app->readProfileInt(kRoot, "Volume", 100) : 100;
    if (AtomicParam* p = synth->paramNamed("Volume"))
        p->write(volume);

    // The instrument device, fed by its description; incoming MIDI reaches
    // the synthesizer first.
    m_device = std::make_unique<Zodover>();
    m_device->addXml(LoadResourceString("Ferrowin.xml"));
    m_device->addIni(LoadResourceString("Ferrowin.ini"));
    m_device->fromRegistry();
    // The device's bank names ("User 1") print the performance numbers of
    // every list from the first window on.
    m_device->loadBankSet("VOICES");
    m_device->openPorts();
    m_device->addMidiProcessor(synth);

    // The audio output plays the mixer; a machine without output starts
    // silent.
    Audio::init();
    m_audio_settings.fromRegistry();
    AudioOut::setAudioSource(&m_mixer);
    (void)AudioOut::open(m_audio_settings);
    m_mixer.addSource(synth);
    m_audioStarted = true;

    if (app) {
        m_on_start = app->readProfileInt(kRoot, "OnStart", 2);
        m_ctrl_reset = app->readProfileInt(kRoot, "CtrlReset", 1) != 0;
        m_dependency_options.colorize = app->readProfileInt(kRoot, "Colorize", 1) != 0 ? 1 : 0;
        m_dependency_options.color1 = app->readProfileColor(kRoot, "Color1", rgb(0, 0, 204));
        m_dependency_options.color2 = app->readProfileColor(kRoot, "Color2", rgb(0, 0, 160));
        m_dependency_options.color3 = app->readProfileColor(kRoot, "Color3", rgb(127, 0, 127));
    }
    return true;
}

ui::Window* AppDelegate::createWindow()
{
    return new Ferrowin;
}

void AppDelegate::appShutdown()
{
    // Update checks still waiting for the server end now.
    CancelVersionRequests();
    SynthDevice* synth = SynthDeviceOwner::device.get();
    if (Application* app = Application::instance()) {
        app->writeProfileInt(kRoot, "OnStart", m_on_start);
        app->writeProfileInt(kRoot, "CtrlReset", m_ctrl_reset ? 1 : 0);
        app->writeProfileInt(kRoot, "Colorize", m_dependency_options.colorize ? 1 : 0);
        app->writeProfileColor(kRoot, "Color1", m_dependency_options.color1);
        app->writeProfileColor(kRoot, "Color2", m_dependency_options.color2);
        app->writeProfileColor(kRoot, "Color3", m_dependency_options.color3);
        const AtomicParam* volume = synth ? synth->paramNamed("Volume") : nullptr;
        app->writeProfileInt(kRoot, "Volume", volume ? volume->read() : 0);
    }

    // A refused start leaves nothing open.
    if (m_audioStarted) {
        // The synthesizer leaves the mixer before the stream closes.
        m_mixer.removeSource(synth);
        AudioOut::close();
        AudioOut::setAudioSource(nullptr);
        m_audio_settings.toRegistry();
        Audio::shutdown();
        m_audioStarted = false;
    }

    if (m_device) {
        if (synth)
            m_device->removeMidiProcessor(synth);
        m_device->closePorts();
        m_device->toRegistry();
    }
}

AppDelegate* TheAppDelegate()
{
    Application* app = Application::instance();
    return app ? dynamic_cast<AppDelegate*>(app->delegate()) : nullptr;
}
