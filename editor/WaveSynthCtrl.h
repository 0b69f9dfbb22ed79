#pragma once
// WaveSynthCtrl: the strip of a document window with which the user plays
// and shapes the preview synthesizer: nine knobs, the pitch-bend and
// modulation wheels and an on-screen keyboard. Each control is bound to one
// synthesizer parameter by index: turning it writes the parameter, and every
// change the audio thread applies (MIDI controllers included) comes back to
// the control. Keys played here play the synthesizer; every note it is given
// lights its key.
#include "core/Color.h"
#include "midi/MidiPanel.h"
#include "ui/CompositeWidget.h"

#include <functional>
#include <unordered_map>

class PianoCtrl;
class RangeCtrl;
class SynthDevice;

class WaveSynthCtrl : public ui::CompositeWidget, public MidiPanel
{
public:
    // `synth` is not owned. White keys are keyWidth units wide (truncated)
    // and keyHeight key widths high.
    WaveSynthCtrl(SynthDevice* synth, float keyWidth, float keyHeight, ui::Window& window);
    ~WaveSynthCtrl() override;

    // Shows the value on the control bound to the parameter, if any.
    void onSynthParamUpdated(int index, int value) override;
    bool hasMidiControls() const override { return true; }

    SynthDevice* synth;
    // The colour all painting of the panel derives from.
    std::function<Color()> panelColor;
    PianoCtrl* piano = nullptr;
    // Parameter index to the control bound to it (the layout owns them).
    std::unordered_map<int, RangeCtrl*> controls;
};
