#pragma once
// The program's application delegate: it owns the instrument device, the
// preview synthesizer, the audio mixer that feeds the output, the audio
// settings and the start-up and colouring options; it starts them when the
// program has launched and stores and closes them when it ends.
#include "audio/Audio.h"
#include "audio/MultiAudioSource.h"
#include "audio/SynthDevice.h"
#include "core/Color.h"
#include "core/Signal.h"
#include "librarian/DependencyOptions.h"
#include "ui/Application.h"

#include <cstdint>

class AppDelegate : public ApplicationDelegate, public SynthApp
{
public:
    AppDelegate() = default;
    ~AppDelegate() override;

    // Appearance, colours, splash, preview synthesizer, volume, instrument
    // device, audio output and options, in that order. Always true.
    bool appInit() override;
    // A new main window (Ferrowin), unshown.
    ui::Window* createWindow() override;
    // Stores the options and the volume, takes the synthesizer out of the
    // mixer, closes the output and the device's ports.
    void appShutdown() override;

    // Emitted (GUI thread) after the audio settings changed and the output
    // was opened again.
    qv::signal<> m_audio_changed;
    int m_on_start = 0;
    bool m_ctrl_reset = false;
    DependencyOptions m_dependency_options;
    Audio::Settings m_audio_settings;
    MultiAudioSource m_mixer;

private:
    bool m_audioStarted = false;
};

// The application's delegate as the program's own, or null.
AppDelegate* TheAppDelegate();
