/*
 * Wires tool bar commands and a context menu to operations on the audio that the base class holds
 * in source.wave. An edit takes its parameters from a modal dialog where it has one, turns
 * percentages into fractions or frame ranges, and hands the wave to Effects. Edits that keep the
 * frame count pass through applyEdit. The alternating loop lengthens the wave and does the same
 * steps itself, in its own order. Listeners learn of a finished edit through waveChanged, which is
 * emitted last.
 */
#include "app/WaveEditorUI.h"

#include "app/EffectDialogs.h"
#include "audio/Effects.h"
#include "ui/Command.h"
#include "ui/Menu.h"
#include "ui/MessageBox.h"
#include "ui/WaitCursor.h"
#include "ui/Window.h"

#include <new>

// Both hooks are static, so one that is set serves all editors until it is emptied again.
std::function<int(ui::Dialog&)> WaveEditorUI::runDialog;
std::function<void()> WaveEditorUI::beforeAllocation;

namespace {

std::unique_ptr<ui::Command> makeCommand(const char* title, const char* icon)
{
    return std::make_unique<ui::Command>(title, std::string(), icon);
}

} // namespace

WaveEditorUI::WaveEditorUI(ui::Window& window, bool editable) : WaveEditor(window, editable)
{
    // The key letters and wheel gestures in the titles are only text; this constructor binds
    // nothing but the triggered signals.
    zoomInCommand = makeCommand("Zoom In (Ctrl+Wheel Up)", "zoomin.png");
    zoomOutCommand = makeCommand("Zoom Out (Ctrl+Wheel Down)", "zoomout.png");
    fitCommand = makeCommand("Fit (Double Click)", "wave_fit.png");
    normalizeCommand = makeCommand("Normalize (N)", "wave_norm.png");
    fadeInCommand = makeCommand("Fade In (I)", "wave_fadein.png");
    fadeOutCommand = makeCommand("Fade Out (O)", "wave_fadeout.png");
    crossfadeCommand = makeCommand("Crossfade (X)", "wave_xfade.png");
    pingpongCommand = makeCommand("Alternating Loop (A)", "wave_pp.png");
    reverseCommand = makeCommand("Reverse (R)", "wave_reverse.png");
    trimCommand = makeCommand("Trim (T)", "wave_trim.png");

    connect(zoomInCommand->triggered, [this] { zoomIn(); });
    connect(zoomOutCommand->triggered, [this] { zoomOut(); });
    connect(fitCommand->triggered, [this] { fit(); });
    connect(normalizeCommand->triggered, [this] { normalize(); });
    connect(fadeInCommand->triggered, [this] { fadeIn(); });
    connect(fadeOutCommand->triggered, [this] { fadeOut(); });
    connect(crossfadeCommand->triggered, [this] { crossfade(); });
    connect(pingpongCommand->triggered, [this] { pingpong(); });
    connect(reverseCommand->triggered, [this] { reverse(); });
    connect(trimCommand->triggered, [this] { trim(); });
}

// The command slots capture this, so they are cut here while the object is still whole, before the
// commands themselves are destroyed.
WaveEditorUI::~WaveEditorUI() { disconnectAll(); }

int WaveEditorUI::runModal(ui::Dialog& dialog) { return runDialog ? runDialog(dialog) : dialog.doModal(); }

void WaveEditorUI::applyEdit(const std::function<void()>& edit)
{
    // The voice plays from the same wave that the edit writes to, so it stops first.
    source.stopVoice();
    // The scroller takes its length from the frame count before the edit runs. An edit that adds
    // or removes frames therefore cannot come through here; pingpong calls waveEdited after its
    // change instead.
    waveEdited();
    edit();
    invalidate();
    waveChanged();
}

void WaveEditorUI::normalize()
{
    if (frameCount() == 0)
        return;
    NormalizeDlg dialog(parent()->windowId());
    if (runModal(dialog) != ui::ResultOK)
        return;
    // The dialog works in percent and the effect takes a fraction: 90 becomes 0.9.
    const double amount = dialog.ratio / 100.0;
    applyEdit([&] { Effects::normalize(source.wave, amount); });
}

void WaveEditorUI::fade(bool in)
{
    // An empty wave or an end point at or before the start point leaves nothing to fade, so not
    // even the dialog opens.
    const int start = startPoint();
    const int end = endPoint();
    const int len = end - start;
    if (frameCount() == 0 || len <= 0)
        return;
    FadeInDlg dialog(in, parent()->windowId());
    if (runModal(dialog) != ui::ResultOK)
        return;
    // The fade takes a share of the start..end range, rounded down. With start 1000, end 5000 and
    // 25 percent, length is 1000: a fade in gets 1000..2000, a fade out 4000..5000.
    const int length = static_cast<int>(dialog.ratio / 100.0 * len);
    const int rate = dialog.intensity;
    applyEdit([&] {
        if (in)
            Effects::fadein(source.wave, rate, start, start + length);
        else
            Effects::fadeout(source.wave, rate, end - length, end);
    });
}

void WaveEditorUI::fadeIn() { fade(true); }

void WaveEditorUI::fadeOut() { fade(false); }

void WaveEditorUI::crossfade()
{
    CrossfadeDlg dialog(parent()->windowId());
    if (runModal(dialog) != ui::ResultOK || frameCount() == 0)
        return;
    // The effect is given the complement of the dialog's percentage: 30 becomes 0.7.
    const double ratio = 1.0 - dialog.ratio / 100.0;
    const int loop = loopPoint();
    const int end = endPoint();
    applyEdit([&] { Effects::crossfade(source.wave, 0, ratio, loop, end); });
}

void WaveEditorUI::pingpong()
{
    if (frameCount() == 0)
        return;
    const int loop = loopPoint();
    const int end = endPoint();
    WaitCursor busy(true);
    source.stopVoice();
    // The edit works on a copy so that running out of memory leaves the
    // wave as it was.
    Wave edited;
    try {
        if (beforeAllocation)
            beforeAllocation();
        edited = source.wave;
        Effects::pingpong(edited, loop, end);
    } catch (const std::bad_alloc&) {
        // The wait cursor ends before the message box waits for the user. The wave, the points and
        // the view are untouched at this point, and waveChanged is not emitted.
        busy.close();
        ::error("Error: Out of memory", "", parent()->windowId());
        return;
    }
    // From here on nothing is copied: the finished result is moved in, the source is attached to
    // it, and the scroller gets the new length before fit shows the whole wave.
    source.wave = std::move(edited);
    source.attachWave();
    waveEdited();
    // With loop 100 and end 500, the 400 frames between them follow once more reversed, so the end
    // point moves to 900.
    setEndPoint(2 * end - loop);
    fit();
    invalidate();
    waveChanged();
}

void WaveEditorUI::onContextMenu(const MouseEvent& e)
{
    const ui::Rect r = waveRect();
    // The right and bottom edges lie outside: with x 10 and width 100, pixels 10 to 109 open the
    // menu.
    if (!(e.x >= r.x && e.y >= r.y && e.x < r.x + r.width && e.y < r.y + r.height))
        return;
    // The actions keep the pixel and turn it into a frame only when they run. Those that place a
    // marker emit waveChanged as well; those that move the view do not.
    const float x = float(e.x);
    ui::Menu menu;
    auto add = [&](const char* title, const char* shortcut, std::function<void()> action) {
        // The menu's commands die with it: their slots need no connector.
        menu.addCommand(title, shortcut)->triggered.connect(std::move(action));
    };
    add("Set Start Point Here", "", [this, x] {
        setStartPoint(frameAt(x));
        waveChanged();
    });
    add("Set Loop Point Here", "", [this, x] {
        setLoopPoint(frameAt(x));
        waveChanged();
    });
    add("Set End Point Here", "", [this, x] {
        setEndPoint(frameAt(x));
        waveChanged();
    });
    menu.addSeparator();
    add("View Start Point", "", [this] { centerTo(startPoint()); });
    add("View Loop Point", "", [this] { centerTo(loopPoint()); });
    add("View End Point", "", [this] { centerTo(endPoint()); });
    menu.addSeparator();
    add("Zoom Here", "", [this, x] { zoomTo(frameAt(x)); });
    add("Zoom To Start Point", "Shift+S", [this] { zoomTo(startPoint()); });
    add("Zoom To Loop Point", "Shift+L", [this] { zoomTo(loopPoint()); });
    add("Zoom To End Point", "Shift+E", [this] { zoomTo(endPoint()); });
    menu.execCommand();
}
