// The preview synthesizer panel in real windows under Xvfb: its bindings on a
// synthesizer of made-up parameter records, the parameter traffic both ways,
// notes from the keyboard and from MIDI input with the real preview
// synthesizer and a test-driven audio block, two panels on one synthesizer
// (one destroyed with updates still queued), and the painted rows.
#include "audio/AudioOut.h"
#include "audio/SynthDevice.h"
#include "audio/WaveSynth.h"
#include "dsp/AudioBuffer.h"
#include "editor/PianoCtrl.h"
#include "editor/RangeCtrl.h"
#include "editor/WaveSynthCtrl.h"
#include "midi/MidiPort.h"
#include "tests/editor/RealWindowFixture.h"
#include "tests/support/EventLimit.h"
#include "ui/ColorSettings.h"
#include "ui/Layout.h"
#include "ui/Window.h"

#include <cmath>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using realwin::pumpFor;
using realwin::pumpUntil;

// Thirteen records whose ranges and defaults all differ, so that a control
// bound to the wrong record shows it.
class FakeSynth : public SynthDevice
{
public:
    FakeSynth()
    {
        static const char* const names[] = {"Volume",     "PitchBend", "ChannelAfterTouch", "ModWheel", "SustainSw",
                                            "Reverb",     "Chorus",    "Cutoff",            "Reso",     "AEG_Attack",
                                            "AEG_Decay",  "AEG_Sustain", "AEG_Release"};
        for (int i = 0; i < 13; ++i)
            params[std::size_t(i)].init(i, names[i], 20 + i, {}, i, 100 + i);
        params[1].init(1, "PitchBend", 8192, {}, 0, 16383);
    }
    int paramCount() const override { return 13; }
    void prepareSource(Rate, int) override {}
    void getNextBlock(AudioBufferRef<double>) override {}
};

// A thread standing in for the audio thread: one block of the synthesizer.
void renderBlock(SynthDevice& synth)
{
    std::thread([&synth] {
        AudioBuffer<double> buffer(2, 512);
        synth.getNextBlock(buffer.ref());
    }).join();
}

// A top-level window holding one panel (owned by its layout).
struct PanelWindow
{
    PanelWindow(SynthDevice* synth, ui::Rect frame)
    {
        window = std::make_unique<ui::Window>();
        auto* layout = new ui::VLayout(*window);
        panel = layout->addRow(new WaveSynthCtrl(synth, 8, 4.45f, *window));
        window->setWindowLayout(layout);
        window->setWindowRect(frame);
        if (synth)
            synth->requestParams();
    }
    ~PanelWindow()
    {
        window->closeWindow();
        pumpUntil([&] { return window->isDismissed(); }, 2s);
    }
    bool show()
    {
        window->showWindow(true);
        GtkWidget* top = realwin::toplevelOf(*window);
        return top && pumpUntil([&] { return gtk_widget_get_mapped(top) != FALSE; }, 3s);
    }
    RangeCtrl& control(int param) const { return *panel->controls.at(param); }

    std::unique_ptr<ui::Window> window;
    WaveSynthCtrl* panel = nullptr;
};

// The range controls of the panel in layout order, with their captions.
std::vector<std::pair<std::string, RangeCtrl*>> rangeControls(const WaveSynthCtrl& panel)
{
    std::vector<std::pair<std::string, RangeCtrl*>> out;
    panel.widgetLayout()->visitWidgets([&](ui::AnyWidget any) {
        if (auto* k = dynamic_cast<KnobCtrl*>(any.widget()))
            out.emplace_back(k->name, k);
        else if (auto* w = dynamic_cast<WheelCtrl*>(any.widget()))
            out.emplace_back(w->name, w);
    });
    return out;
}

class WaveSynthCtrlTest : public realwin::RealWindowTest
{
};

TEST_F(WaveSynthCtrlTest, ElevenControlsBoundToTheirParameterRecords)
{
    FakeSynth synth;
    PanelWindow w(&synth, {100, 100, 720, 160});
    const std::vector<std::pair<std::string, int>> table{
        {"Volume", 0}, {"Reverb", 5},  {"Chorus", 6},   {"Cutoff", 7},     {"Reso", 8},     {"Attack", 9},
        {"Decay", 10}, {"Sustain", 11}, {"Release", 12}, {"Pitch Bend", 1}, {"Modulation Wheel", 3}};
    const auto found = rangeControls(*w.panel);
    ASSERT_EQ(found.size(), table.size());
    ASSERT_EQ(w.panel->controls.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].first);
        EXPECT_EQ(found[i].first, table[i].first);
        const int param = table[i].second;
        ASSERT_EQ(w.panel->controls.count(param), 1u);
        RangeCtrl& c = *w.panel->controls.at(param);
        EXPECT_EQ(&c, found[i].second);
        const AtomicParam& p = synth.params[std::size_t(param)];
        EXPECT_EQ(c.minimum, p.min);
        EXPECT_EQ(c.maximum, p.max);
        EXPECT_EQ(c.restValue, p.defaultValue);
        EXPECT_EQ(c.value, p.read());
        EXPECT_EQ(c.text(), std::to_string(p.read()));
    }
    EXPECT_EQ(w.panel->controls.count(2), 0u); // ChannelAfterTouch
    EXPECT_EQ(w.panel->controls.count(4), 0u); // SustainSw
    EXPECT_EQ(w.control(1).text(), "8192");
    EXPECT_LE(w.panel->controls.load_factor(), 1.0f);
}

TEST_F(WaveSynthCtrlTest, ParameterTrafficBothWays)
{
    FakeSynth synth;
    PanelWindow w(&synth, {100, 100, 720, 160});
    RangeCtrl& cutoff = w.control(7);
    AtomicParam& p7 = synth.params[7];

    // A user change writes the parameter and raises its flag.
    cutoff.changeValue(90);
    EXPECT_EQ(p7.value.load(), 90);
    EXPECT_TRUE(p7.changed.exchange(false));
    // -1 stands for the default.
    cutoff.valueChanged(-1);
    EXPECT_EQ(p7.value.load(), p7.defaultValue);
    EXPECT_TRUE(p7.changed.exchange(false));

    // An applied value comes back without being written again.
    synth.paramUpdated(7, 60);
    EXPECT_EQ(cutoff.value, 60);
    EXPECT_EQ(cutoff.text(), "60");
    EXPECT_FALSE(p7.changed.load());
    EXPECT_EQ(p7.value.load(), p7.defaultValue);

    // Parameters without a control change nothing on the panel.
    std::map<int, std::pair<int, std::string>> before;
    for (const auto& [index, c] : w.panel->controls)
        before[index] = {c->value, c->text()};
    synth.paramUpdated(2, 99);
    synth.paramUpdated(4, 100);
    for (const auto& [index, c] : w.panel->controls)
        EXPECT_EQ(before[index], std::make_pair(c->value, c->text())) << index;
}

TEST_F(WaveSynthCtrlTest, RealSynthesizerControllersAndNotes)
{
    WaveSynth synth;
    synth.prepareSource(IAudioSource::Rate(44100.0), 512);
    PanelWindow w(&synth, {100, 100, 720, 160});
    ASSERT_TRUE(w.show());
    MidiInPort port(nullptr);
    auto fromMidi = [&](MidiMessage m) { std::thread([&] { synth.processMidiInput(port, m); }).join(); };
    RangeCtrl& cutoff = w.control(7);
    EXPECT_EQ(cutoff.text(), "127");

    // Controller 74 reaches the knob once a block has applied it.
    fromMidi(MidiMessage(0xB0, 74, 90));
    pumpFor(20ms);
    EXPECT_EQ(cutoff.value, 127);
    renderBlock(synth);
    ASSERT_TRUE(pumpUntil([&] { return cutoff.value == 90; }, 2s));
    EXPECT_EQ(cutoff.text(), "90");

    Piano& keys = w.panel->piano->piano;
    {
        // With the output open, MIDI notes are queued and light their keys.
        AudioOut::ScopedOpenForTest open(true);
        const auto queued = synth.writeIndex.load();
        fromMidi(MidiMessage(0x90, 60, 100));
        ASSERT_TRUE(pumpUntil([&] { return keys.keyVelocity(60) > 0; }, 2s));
        EXPECT_NEAR(keys.keyVelocity(60), 100 / 127.0, 1e-9);
        EXPECT_EQ(synth.writeIndex.load(), queued + 1);
        fromMidi(MidiMessage(0x80, 60, 64));
        ASSERT_TRUE(pumpUntil([&] { return keys.keyVelocity(60) == 0; }, 2s));

        // A key clicked with the mouse plays the synthesizer.
        PianoCtrl& kb = *w.panel->piano;
        const ui::Rect k = keys.keyRect({0, 0, kb.rect().width, kb.rect().height}, 64);
        const ui::Point at = kb.toScreen(ui::Point{k.x + k.width / 2, k.y + k.height - 3});
        const auto beforeClick = synth.writeIndex.load();
        ASSERT_TRUE(realwin::xdotool({"mousemove", std::to_string(int(at.x)), std::to_string(int(at.y))}));
        ASSERT_TRUE(realwin::xdotool({"mousedown", "1"}));
        ASSERT_TRUE(pumpUntil([&] { return synth.writeIndex.load() == beforeClick + 1; }, testsupport::kEventLimit));
        EXPECT_GT(keys.keyVelocity(64), 0.9);
        ASSERT_TRUE(realwin::xdotool({"mouseup", "1"}));
        ASSERT_TRUE(pumpUntil([&] { return synth.writeIndex.load() == beforeClick + 2; }, testsupport::kEventLimit));
        pumpFor(20ms);
        EXPECT_EQ(keys.keyVelocity(64), 0);

        // notesOff clears every lit key once the audio thread has done it.
        fromMidi(MidiMessage(0x90, 48, 127));
        fromMidi(MidiMessage(0x90, 72, 127));
        ASSERT_TRUE(pumpUntil([&] { return keys.keyVelocity(48) > 0 && keys.keyVelocity(72) > 0; }, 2s));
        synth.requestNotesOff();
        renderBlock(synth);
        ASSERT_TRUE(pumpUntil([&] { return keys.keyVelocity(48) == 0 && keys.keyVelocity(72) == 0; }, 2s));
    }
    {
        // With the output closed nothing is queued and nothing lights.
        AudioOut::ScopedOpenForTest closed(false);
        const auto queued = synth.writeIndex.load();
        fromMidi(MidiMessage(0x90, 62, 100));
        pumpFor(50ms);
        EXPECT_EQ(synth.writeIndex.load(), queued);
        EXPECT_EQ(keys.keyVelocity(62), 0);
    }
}

TEST_F(WaveSynthCtrlTest, TwoPanelsFollowOneSynthesizerAndAClosedOneIsNotReached)
{
    WaveSynth synth;
    synth.prepareSource(IAudioSource::Rate(44100.0), 512);
    SynthApp app;
    auto first = std::make_unique<PanelWindow>(&synth, ui::Rect{100, 100, 720, 160});
    auto second = std::make_unique<PanelWindow>(&synth, ui::Rect{100, 300, 720, 160});
    EXPECT_EQ(app.openPanels(), (std::vector<MidiPanel*>{first->panel, second->panel}));

    synth.writeParam(8, 33);
    renderBlock(synth);
    ASSERT_TRUE(pumpUntil([&] { return first->control(8).value == 33 && second->control(8).value == 33; }, 2s));
    EXPECT_EQ(second->control(8).text(), "33");

    // Updates queued by the audio thread, then the second window goes.
    synth.writeParam(5, 44);
    renderBlock(synth);
    second.reset();
    EXPECT_EQ(app.openPanels(), (std::vector<MidiPanel*>{first->panel}));
    ASSERT_TRUE(pumpUntil([&] { return first->control(5).value == 44; }, 2s));

    // The application reaches the panels it has.
    app.onSynthParamUpdated(3, 77);
    EXPECT_EQ(first->control(3).value, 77);
    EXPECT_EQ(first->control(3).text(), "77");
}

std::array<int, 3> rgbOf(Color c)
{
    return {c.red(), c.green(), c.blue()};
}

void expectPixel(GdkPixbuf* shot, float x, float y, Color expected, const char* what)
{
    const auto got = realwin::pixelOf(shot, int(x), int(y));
    const auto want = rgbOf(expected);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[std::size_t(i)], want[std::size_t(i)], 3) << what << " channel " << i;
}

TEST_F(WaveSynthCtrlTest, PaintedRows)
{
    FakeSynth synth;
    PanelWindow w(&synth, {100, 100, 720, 160});
    ASSERT_TRUE(w.show());
    pumpFor(150ms);
    GdkPixbuf* shot = realwin::grab(*w.window);
    ASSERT_NE(shot, nullptr);
    realwin::saveShot(shot, "wave-synth-panel");

    const auto& rows = w.panel->widgetLayout()->children();
    ASSERT_EQ(rows.size(), 5u);
    const float d = w.window->scaleDPI();
    const Color panel = w.panel->panelColor();
    const ui::Rect top = rows[0]->rect();
    const ui::Rect controlRow = rows[1]->rect();
    const ui::Rect middle = rows[2]->rect();
    const ui::Rect keyRow = rows[3]->rect();
    const ui::Rect bottom = rows[4]->rect();
    const float x = controlRow.x + 4;
    expectPixel(shot, x * d, top.y * d, panel.brighter(0.75), "top separator");
    expectPixel(shot, x * d, controlRow.y * d, panel.luminated(0.68), "control row, first line");
    expectPixel(shot, x * d, (controlRow.y + controlRow.height) * d - 1, panel.luminated(0.55),
                "control row, last line");
    expectPixel(shot, x * d, middle.y * d, panel.brighter(0.38), "middle separator");
    expectPixel(shot, x * d, (keyRow.y + 2) * d, panel.brighter(0.54), "keyboard row");
    expectPixel(shot, x * d, bottom.y * d, panel.brighter(0.38), "bottom separator");
    g_object_unref(shot);

    // Knobs of 28 x 30 units, centred in their row.
    const float s = w.panel->scaleUIX();
    for (int param : {0, 5, 7, 12}) {
        const ui::Rect k = w.control(param).rect();
        EXPECT_EQ(k.width, std::trunc(28 * s)) << param;
        EXPECT_EQ(k.height, std::trunc(30 * s)) << param;
        const float above = k.y - controlRow.y;
        const float below = controlRow.y + controlRow.height - (k.y + k.height);
        EXPECT_NEAR(above, below, 1.0f) << param;
    }
    // Wheels of 8 x 25 units; the keyboard with white keys 8 units wide.
    EXPECT_EQ(w.control(1).rect().width, std::trunc(8 * s));
    EXPECT_EQ(w.control(3).rect().height, std::trunc(25 * s));
    EXPECT_EQ(w.panel->piano->rect().height, float(int(float(w.panel->piano->piano.whiteKeyWidth()) * 4.45f)));
}

} // namespace
