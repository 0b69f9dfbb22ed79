// Zodover, MODX and Zodover M files opened as a window opens them, and then
// what the window's views do with what the load kept: every keybank shown
// by the waveform display and by the sample editor (both channels drawn
// into a recording painter), auditioned with Space and through the preview
// synthesizer, edited by the keybank list's operations on a copy, exported
// as a WAV file; then the document stored and read back as an undo step
// reads it. The first byte chooses the file name extension.
#include "app/WaveEditor.h"
#include "audio/AudioOut.h"
#include "audio/WaveSynth.h"
#include "core/Archive.h"
#include "core/CoreApp.h"
#include "dsp/AudioBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "instrument/X7_Document.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/RecordingPainter.h"
#include "ui/Window.h"

#include <iterator>
#include <optional>
#include <string>

namespace {

// The painter records what it is asked to draw and keeps nothing of it.
class Painter : public testsupport::RecordingPainter
{
public:
    void drawPath(const ui::Path&, float, ui::EdgeStyle) override { ++paths; }
    int paths = 0;
};

struct Setup
{
    Setup()
    {
        CoreApp::markGuiThread();
        window.emplace();
        window->setWindowSize({600, 400});
        display.emplace(*window, false);
        editor.emplace(*window, true);
        for (WaveEditor* e : {&*display, &*editor})
            e->source.prepareSource(IAudioSource::Rate(44100.0), kBlock);
        synth.prepareSource(IAudioSource::Rate(44100.0), kBlock);
    }
    static constexpr int kBlock = 256;
    testsupport::HeadlessWindows natives;
    std::optional<ui::Window> window;
    std::optional<WaveEditor> display;
    std::optional<WaveEditor> editor;
    WaveSynth synth;
    AudioBuffer<double> buffer{2, kBlock};
};

void silence(AudioBuffer<double>& buffer)
{
    for (double& v : buffer.samples())
        v = 0.0;
}

void draw(WaveEditor& e, ui::Rect r)
{
    Painter painter;
    e.setRect(r);
    e.draw(painter, {0, 0, r.width, r.height});
}

// Shows the keybank as the views do, draws it, plays it from its start for
// a few blocks and draws it again zoomed in.
void show(Setup& s, WaveEditor& e, const XS_Keybank& k, ui::Rect r)
{
    e.setKeybank(&k);
    draw(e, r);
    {
        // Notes start as with a running stream; without one, stopping
        // them waits for no audio thread.
        const AudioOut::ScopedOpenForTest open(true);
        e.togglePlay(k.play_mode == 0, false);
    }
    for (int b = 0; b < 4; ++b) {
        silence(s.buffer);
        e.source.getNextBlock(s.buffer.ref());
    }
    if (e.isPlaying())
        e.togglePlay(false, false);
    e.zoomTo(e.endPoint());
    draw(e, r);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup* const setup = new Setup;
    static const char* const kExtensions[] = {"X7U", "X7L", "X7A", "X8U", "X8L", "X8A", "Y2U", "Y2L"};
    const size_t choice = fuzz::takeChoice(data, size, std::size(kExtensions));
    const std::string path = fuzz::writeInput(data, size, std::string("input.") + kExtensions[choice]);

    X7_Document doc;
    doc.newDocument(XS_Document::TypeOfFilename(path));
    if (!doc.fromFile(path)) {
        CoreApp::runPendingTasks();
        return 0;
    }
    CoreApp::runPendingTasks();

    const std::string exported = fuzz::folder() + "/keybank.wav";
    int shown = 0;
    for (XS_Bank<XS_Wave>* bank : doc.waves)
        for (XS_Wave* wave : bank->filled()) {
            for (const XS_Keybank* k : wave->data.keybanks) {
                if (++shown > 16)
                    break;
                show(*setup, *setup->display, *k, {0, 0, 300, 120});
                show(*setup, *setup->editor, *k, {0, 0, 420, 181});
                XS_Keybank edited(*k);
                edited.trim();
                edited.normalize(0.9);
                edited.crossfade(0.5);
                edited.stereoToMono(XS_Keybank::MixBoth);
                k->exportKeybank(exported);
            }
            // The preview synthesizer plays every keybank at its root key.
            setup->synth.replaceSamples(wave->toSynthSamples(), true);
            {
                const AudioOut::ScopedOpenForTest open(true);
                for (const XS_Keybank* k : wave->data.keybanks)
                    setup->synth.playNote(true, k->note_center, MidiValue(0.8));
            }
            for (int b = 0; b < 4; ++b) {
                silence(setup->buffer);
                setup->synth.getNextBlock(setup->buffer.ref());
            }
            setup->synth.replaceSamples(SynthSamplesOwner(), false);
        }
    setup->display->setNoWave();
    setup->editor->setNoWave();

    Archive stored;
    if (doc.storeDocument(stored)) {
        Buffer bytes;
        stored.toBuffer(bytes);
        X7_Document again;
        again.newDocument(doc.kind);
        again.fromBuffer(bytes);
    }
    CoreApp::runPendingTasks();
    return 0;
}
