#include "editor/WaveSynthCtrl.h"

#include "audio/SynthDevice.h"
#include "core/NumberText.h"
#include "editor/PianoCtrl.h"
#include "editor/RangeCtrl.h"
#include "midi/MidiApp.h"
#include "ui/ColorSettings.h"
#include "ui/DrawableCtrl.h"
#include "ui/Layout.h"
#include "ui/Painter.h"
#include "ui/Window.h"

#include <array>

namespace {

struct ControlSpec
{
    const char* label;
    bool wheel;
    int param;
};

// In creation order.
constexpr std::array<ControlSpec, 11> Controls{{
    {"Volume", false, 0},
    {"Reverb", false, 5},
    {"Chorus", false, 6},
    {"Cutoff", false, 7},
    {"Reso", false, 8},
    {"Attack", false, 9},
    {"Decay", false, 10},
    {"Sustain", false, 11},
    {"Release", false, 12},
    {"Pitch Bend", true, 1},
    {"Modulation Wheel", true, 3},
}};

constexpr int KnobWidth = 28;
constexpr int KnobHeight = 30;
constexpr int WheelWidth = 8;
constexpr int WheelHeight = 25;

} // namespace

WaveSynthCtrl::WaveSynthCtrl(SynthDevice* synthDevice, float keyWidth, float keyHeight, ui::Window& window)
    : ui::CompositeWidget(window), synth(synthDevice)
{
    panelColor = [this] { return colorSettings().panelColor(); };
    piano = new PianoCtrl(int(keyWidth), keyHeight, window);

    controls.max_load_factor(1.0f);
    std::array<RangeCtrl*, Controls.size()> made{};
    for (std::size_t i = 0; i < Controls.size(); ++i) {
        const ControlSpec& spec = Controls[i];
        RangeCtrl* c = spec.wheel ? static_cast<RangeCtrl*>(new WheelCtrl(spec.label, window))
                                  : static_cast<RangeCtrl*>(new KnobCtrl(spec.label, window));
        made[i] = c;
        controls[spec.param] = c;
    }

    if (synth) {
        connect(piano->noteChanged, [this](bool on, int note, MidiValue velocity) { synth->playNote(on, note, velocity); });
        connect(synth->notePlayed, [this](bool on, int note, MidiValue velocity) {
            piano->piano.setKeyVelocity(note, on ? velocity : MidiValue(0.0));
            piano->invalidate();
        });
        connect(synth->notesOff, [this] {
            piano->piano.resetKeyVelocities();
            piano->invalidate();
        });
        for (const auto& [index, control] : controls) {
            const AtomicParam& p = synth->params[std::size_t(index)];
            control->minimum = p.min;
            control->maximum = p.max;
            control->restValue = p.defaultValue;
            control->invalidate();
            const int param = index;
            connect(control->valueChanged, [this, param](int v) { synth->writeParam(param, v); });
        }
        connect(synth->paramUpdated, *this, &WaveSynthCtrl::onSynthParamUpdated);
    }

    auto* layout = new ui::VLayout(window);
    setWidgetLayout(layout);
    layout->addSeparator(window, [this] { return panelColor().brighter(0.75); });

    auto* controlRow = new ui::DrawableCtrl<ui::CompositeWidget>(window);
    auto* knobs = new ui::HLayout(window, 12);
    knobs->setMargins(9, 9, 9, 9);
    controlRow->setWidgetLayout(knobs);
    controlRow->setDrawFunction([this](ui::Painter& painter, ui::Rect r) {
        const Color c = panelColor();
        painter.fillGradient(r, c.luminated(0.68), c.luminated(0.55), ui::Vertical);
    });
    auto knob = [&](std::size_t i) {
        knobs->addFixedWithSize(made[i], KnobWidth, KnobHeight, ui::VAlignCenterTrunc, window);
    };
    knobs->addSpacer(window, 42);
    knob(0);
    knobs->addSpacer(window, 32);
    knob(1);
    knob(2);
    knobs->addSpacer(window, 32);
    knob(3);
    knob(4);
    knobs->addSpacer(window, 32);
    for (std::size_t i = 5; i <= 8; ++i)
        knob(i);
    layout->addRow(controlRow);

    layout->addSeparator(window, [this] { return panelColor().brighter(0.38); });

    auto* keyRow = new ui::DrawableCtrl<ui::CompositeWidget>(window);
    auto* keys = new ui::HLayout(window);
    keyRow->setWidgetLayout(keys);
    keyRow->setDrawFunction([this](ui::Painter& painter, ui::Rect r) { painter.fillRect(r, panelColor().brighter(0.54)); });
    keys->addSpacer(window, 15);
    keys->addFixedWithSize(made[9], WheelWidth, WheelHeight, ui::VAlignCenterTrunc, window);
    keys->addSpacer(window, 6);
    keys->addFixedWithSize(made[10], WheelWidth, WheelHeight, ui::VAlignCenterTrunc, window);
    keys->addSpacer(window, 12);
    keys->addExpandedWithHeight(piano, ui::dyn_height(piano), 1);
    keys->addSpacer(window, 10);
    layout->addRow(keyRow);

    layout->addSeparator(window, [this] { return panelColor().brighter(0.38); });

    if (MidiApp* app = theMidiApp())
        app->addPanel(this);
}

WaveSynthCtrl::~WaveSynthCtrl()
{
    if (MidiApp* app = theMidiApp())
        app->removePanel(this);
    // No slot may reach the panel once its members start to go.
    disconnectAll();
}

void WaveSynthCtrl::onSynthParamUpdated(int index, int value)
{
    const auto found = controls.find(index);
    if (found == controls.end())
        return;
    RangeCtrl* control = found->second;
    // Shown as it is: no value signal, so nothing is written back.
    if (control->value != value)
        control->value = value;
    control->setText(qv::itos(value));
    control->invalidate();
}
