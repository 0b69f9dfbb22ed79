/*
 * Edits one sample's wave and its start, loop and end points, using a work document whose first
 * item is the keybank being edited. The wave editor and the three number fields show the same
 * points: a change in one is passed to the other and stored in that keybank. Finished wave edits
 * and point drags add checkpoints to the undo list, and undo and redo reload the whole display
 * from the work document. The editor's voice is in the application's mixer from the end of
 * construction until done() or the destructor removes it. Only OK copies the result to the target
 * keybank.
 */
#include "app/LoopEditDlg.h"

#include "app/AppDelegate.h"
#include "app/MetalWidget.h"
#include "app/WaveEditorUI.h"
#include "audio/MultiAudioSource.h"
#include "instrument/XS_Keybank.h"
#include "ui/Button.h"
#include "ui/ColorSettings.h"
#include "ui/Command.h"
#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/RichLabel.h"
#include "ui/ToolBar.h"
#include "ui/ValueEdit.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string_view>

namespace {

const char* const kPlayTitle = "Play (Space) / Loop Play (Shift+Space)";
const char* const kStopTitle = "Stop (Space)";

// Null when there is no application delegate; callers then skip the mixer and the dialog works
// without it.
MultiAudioSource* appMixer()
{
    AppDelegate* delegate = TheAppDelegate();
    return delegate ? &delegate->m_mixer : nullptr;
}

// A point field that shows its point in the editor when it takes the focus.
class PointEdit : public ui::ValueEdit
{
public:
    PointEdit(ui::Window& window, std::function<void()> focused)
        : ui::ValueEdit(window), m_focused(std::move(focused))
    {
    }
    void onSetFocus() override
    {
        // The base class handles the focus first, then the callback moves the view.
        ui::ValueEdit::onSetFocus();
        m_focused();
    }

private:
    std::function<void()> m_focused;
};

} // namespace

int LoopEditDlg::framesOf(const XS_Keybank& k)
{
    // Bytes per frame over all channels. For 16-bit stereo this is 2 * 2 = 4, so 1000 bytes left
    // and 1000 right make 2000 / 4 = 500 frames. Fewer than 8 bits or no channels give a width of
    // 0, which must not reach the division.
    const long long width = static_cast<long long>(k.audio.bits / 8) * k.audio.channels;
    if (width <= 0)
        return 0;
    const long long bytes = static_cast<long long>(k.audio.left.size()) + static_cast<long long>(k.audio.right.size());
    // The sum is kept in 64 bits and limited before the cast, so a huge wave yields INT_MAX
    // instead of an overflowed count.
    return static_cast<int>(std::min<long long>(bytes / width, INT_MAX));
}

LoopEditDlg::LoopEditDlg(WindowId parent, XS_Keybank* keybank) : ui::Dialog({}, parent), targetKeybank(keybank)
{
    // Without a keybank the work document stays empty, keybank() returns null and the dialog shows
    // no wave.
    if (keybank)
        workDocument.initialize({}, qv::vector<XS_Keybank*>{keybank});
    setWindowTitle("Sample Editor");
    const float s = scaleUIX();
    persistWindowSize("LoopEditDlg", ui::Size{760 * s, 530 * s});

    undoCommand = std::make_unique<ui::Command>("Undo (Ctrl+Z)", std::string(), "undo4.svg");
    redoCommand = std::make_unique<ui::Command>("Redo (Ctrl+Y)", std::string(), "redo4.svg");
    playCommand = std::make_unique<ui::Command>(kPlayTitle, std::string(), "symbol:play");
    connect(playCommand->triggered, [this] { togglePlay(); });
    connect(undoCommand->triggered, [this] { undo(); });
    connect(redoCommand->triggered, [this] { redo(); });

    // Has to exist before the tool bar is filled, because most of the bar's commands belong to the
    // editor.
    editor = new WaveEditorUI(*this, true);

    toolBar = new ToolBar(*this, ToolBar::Small);
    toolBar->addCommand(*playCommand);
    toolBar->addSeparator();
    for (ui::Command* c : {editor->zoomInCommand.get(), editor->zoomOutCommand.get(), editor->fitCommand.get()})
        toolBar->addCommand(*c);
    toolBar->addSeparator();
    toolBar->addCommand(*undoCommand);
    toolBar->addCommand(*redoCommand);
    toolBar->addSeparator();
    for (ui::Command* c : {editor->normalizeCommand.get(), editor->fadeInCommand.get(), editor->fadeOutCommand.get(),
                           editor->crossfadeCommand.get(), editor->pingpongCommand.get()})
        toolBar->addCommand(*c);
    toolBar->addSeparator();
    toolBar->addCommand(*editor->reverseCommand);
    toolBar->addSeparator();
    toolBar->addCommand(*editor->trimCommand);
    const Color text = colorSettings().textColor();
    for (auto& [command, button] : toolBar->buttons)
        button->setAlteredIconColors(std::make_pair(Color(0.0f, 0.0f, 0.0f, 1.0f), text));

    auto* root = new ui::VLayout(*this);
    root->addRow(toolBar);
    root->addSeparator(*this);
    auto* panel = new ui::VLayout(*this, 4);
    panel->setMargins(12, 12, 12, 12);
    panel->addExpanded(editor, 1);
    panel->addSpacer(*this, 8);
    auto* row = new ui::HLayout(*this, 9);

    // Builds one label and field pair and stores both through the reference parameters into the
    // members. The callbacks made inside outlive this constructor, so they capture point and the
    // colour by value. Clicking the label and focusing the field share one callback, which centres
    // the view on the point as it is at that moment.
    auto makeColumn = [&](const char* title, Color colour, double factor, RichLabel*& label, ui::ValueEdit*& edit,
                          int point) {
        label = new RichLabel(*this);
        const Color shown = colour.brighter(factor);
        label->addColorText(title, [shown] { return shown; });
        auto centre = [this, point] {
            editor->centerTo(point == 0 ? editor->startPoint() : point == 1 ? editor->loopPoint() : editor->endPoint());
        };
        connect(label->clicked, centre);
        edit = new PointEdit(*this, centre);
        auto* column = new ui::VLayout(*this, 2);
        column->addRow(label);
        column->addRow(edit);
        row->addFixed(column, 80);
    };
    makeColumn("Start Point", Color::fromHtml("#FF0000"), 0.7, startLabel, startEdit, 0);
    makeColumn("Loop Point", Color::fromHtml("#80C0FF"), 0.5, loopLabel, loopEdit, 1);
    makeColumn("End Point", Color::fromHtml("#00FF00"), 0.5, endLabel, endEdit, 2);
    auto* buttons = new ui::VLayout(*this);
    buttons->addExpanded(new ui::SpacerItem(*this), 1);
    addButtons(buttons, ui::ResultOK | ui::ResultCancel);
    row->addExpanded(buttons, 1);
    panel->addRow(row);
    // A composite gets its layout before it is placed.
    auto* metal = new MetalWidget(*this);
    metal->setWidgetLayout(panel);
    root->addExpanded(metal, 1);
    setWindowLayout(root);

    // Filled before the signals below are connected, so that setting the first values does not run
    // the change handlers.
    displayKeybank();

    connect(editor->pointsChanged, *this, &LoopEditDlg::onWavePointsChanged);
    connect(editor->waveChanged, *this, &LoopEditDlg::onWaveChanged);
    connect(editor->pointDragged, *this, &LoopEditDlg::onWavePointDrag);
    connect(startEdit->valueChanged, *this, &LoopEditDlg::onStartChanged);
    connect(loopEdit->valueChanged, *this, &LoopEditDlg::onLoopChanged);
    connect(endEdit->valueChanged, *this, &LoopEditDlg::onEndChanged);

    // Records the untouched sample as the first history entry. onIdle therefore enables Undo only
    // from the second entry on.
    undoList.checkPoint();
    startIdle(std::chrono::milliseconds(100));
    addVoice();
}

LoopEditDlg::~LoopEditDlg()
{
    // The timer stops first, so onIdle cannot run while the dialog is being taken apart.
    stopIdle();
    // The voice never outlives the dialog in the mixer, whether or not the
    // dialog ran.
    removeVoice();
    disconnectAll();
}

XS_Keybank* LoopEditDlg::keybank() const
{
    // Looked up at each use and not kept, as undo, redo and closing work on the document that owns
    // the item.
    return workDocument.items.empty() ? nullptr : workDocument.items[0];
}

void LoopEditDlg::addVoice()
{
    // The mixer gets the address of a source inside the editor, so the source must be taken out
    // again before the editor is destroyed.
    if (MultiAudioSource* mixer = appMixer())
        mixer->addSource(&editor->source);
}

void LoopEditDlg::removeVoice()
{
    // Runs twice when a dialog is closed through done() and then destroyed, so stopping and
    // removing both have to bear repetition. The voice is stopped even when there is no mixer.
    editor->source.stopVoice();
    if (MultiAudioSource* mixer = appMixer())
        mixer->removeSource(&editor->source);
}

// ---- Display ------------------------------------------------------------------------------

void LoopEditDlg::setRanges(int frames)
{
    // The upper limit is the number of frames, one more than the index of the last frame, so a
    // point may lie just behind the final frame.
    for (ui::ValueEdit* edit : {startEdit, loopEdit, endEdit})
        edit->setRange(0, frames, {});
}

void LoopEditDlg::showPoints(int start, int loop, int end)
{
    startEdit->setValue(start);
    loopEdit->setValue(loop);
    endEdit->setValue(end);
}

void LoopEditDlg::displayKeybank()
{
    XS_Keybank* k = keybank();
    if (!k) {
        setRanges(0);
        editor->setNoWave();
        return;
    }
    // The editor first: the fields' echoes then find the new wave's range.
    editor->setKeybank(k);
    setRanges(framesOf(*k));
    // The points are read back from the editor, not from the keybank, so the fields show what the
    // editor really uses.
    showPoints(editor->startPoint(), editor->loopPoint(), editor->endPoint());
}

// ---- Slots ----------------------------------------------------------------------------------

void LoopEditDlg::onWavePointsChanged(int start, int loop, int end)
{
    // Stored before the fields are updated: a field that reports its new value then only repeats
    // what the keybank and the editor already hold.
    if (XS_Keybank* k = keybank()) {
        k->start_point = static_cast<uint32_t>(start);
        k->loop_point = static_cast<uint32_t>(loop);
        k->end_point = static_cast<uint32_t>(end);
    }
    showPoints(start, loop, end);
}

void LoopEditDlg::onStartChanged(int v)
{
    // The editor takes the value first and is then asked for its point, so the keybank gets the
    // position the editor settled on even if that differs from what was typed. The loop and end
    // handlers work the same way.
    editor->setStartPoint(v);
    if (XS_Keybank* k = keybank())
        k->start_point = static_cast<uint32_t>(editor->startPoint());
}

void LoopEditDlg::onLoopChanged(int v)
{
    editor->setLoopPoint(v);
    if (XS_Keybank* k = keybank())
        k->loop_point = static_cast<uint32_t>(editor->loopPoint());
}

void LoopEditDlg::onEndChanged(int v)
{
    editor->setEndPoint(v);
    if (XS_Keybank* k = keybank())
        k->end_point = static_cast<uint32_t>(editor->endPoint());
}

void LoopEditDlg::onWaveChanged()
{
    XS_Keybank* k = keybank();
    // A compressed sample is neither written back nor given a history step.
    if (!k || k->isCompressed())
        return;
    // Only a wave the editor could decode is written back.
    if ((k->audio.bits == 8 || k->audio.bits == 16) && (k->audio.channels == 1 || k->audio.channels == 2))
        editor->getAudioWave(k->audio);
    // The order matters: framesOf reads the audio just written back, and the fields need the new
    // range before their new values, since trimming can change the length.
    setRanges(framesOf(*k));
    showPoints(editor->startPoint(), editor->loopPoint(), editor->endPoint());
    // Taken last, so that the step holds both the new wave and its points.
    undoList.checkPoint();
}

// Only adds a history step; the points themselves reach the keybank through onWavePointsChanged.
void LoopEditDlg::onWavePointDrag() { undoList.checkPoint(); }

// ---- Commands -------------------------------------------------------------------------------

void LoopEditDlg::togglePlay() { editor->togglePlay(true, KeyboardState().shift()); }

void LoopEditDlg::undo()
{
    undoList.undo();
    // Fetches the keybank afresh, so nothing here relies on a pointer from before the undo.
    displayKeybank();
}

void LoopEditDlg::redo()
{
    undoList.redo();
    displayKeybank();
}

void LoopEditDlg::onIdle()
{
    // Playback is polled, so the button also changes back when a voice ends by itself and not
    // through togglePlay().
    if (editor->isPlaying()) {
        playCommand->setTitle(kStopTitle);
        playCommand->setIcon("symbol:stop");
    } else {
        playCommand->setTitle(kPlayTitle);
        playCommand->setIcon("symbol:play");
    }
    // The single entry made by the constructor is the starting state and leaves nothing to undo;
    // one edit makes it two and enables the command.
    undoCommand->setEnabled(undoList.enabled && undoList.owner && undoList.owner->document() &&
                            undoList.undoList.size() > 1);
    redoCommand->setEnabled(!undoList.redoList.empty());
}

bool LoopEditDlg::pointFieldHasFocus() const
{
    const ui::Widget* f = focusWidget();
    return f && (f == startEdit || f == loopEdit || f == endEdit);
}

void LoopEditDlg::onKeyDown(const KeyEvent& e)
{
    const KeyboardState keys;
    if (keys.ctrl()) {
        // Ctrl+Alt with Z or Y is not undo or redo and goes on to the window below.
        if (!keys.alt() && (e.key == 'Z' || e.key == 'Y')) {
            // Undo and redo act on the points as typed so far.
            finishTyping(true);
            e.key == 'Z' ? undo() : redo();
            e.handled = true;
            ui::Dialog::onKeyDown(e);
            return;
        }
        // Other chords are the focused field's (Ctrl+A, C, X, V edit its
        // text) and never end the dialog.
        ui::Window::onKeyDown(e);
        e.handled = true;
        return;
    }
    // The letters are commands on their own or with Shift. The commands
    // that play or edit the sample leave a point field to its typing.
    const bool letters = !keys.alt();
    // E, L and S are left out on purpose: they only move the view, so they work even while a point
    // field has the focus. N typed in a field, by contrast, does not normalize the sample.
    constexpr std::string_view kCommandKeys = " AINORTX";
    // The range test comes before the cast to char, which would otherwise fold larger key codes
    // onto letters: 0x141 would become 0x41, an 'A', and start pingpong.
    const bool commandKey = e.key >= 0x20 && e.key < 0x80 && kCommandKeys.find(char(e.key)) != kCommandKeys.npos;
    if (commandKey && (!letters || pointFieldHasFocus())) {
        ui::Dialog::onKeyDown(e);
        return;
    }
    // The commands act on the points as typed so far; digits keep typing.
    if (commandKey)
        finishTyping(true);
    const bool shift = keys.shift();
    bool handled = true;
    switch (e.key) {
    case Key::Escape:
        // While the sample plays, Escape only stops it and counts as handled. When nothing plays,
        // the key goes on to the dialog unhandled.
        if (editor->isPlaying())
            editor->source.stopVoice();
        else
            handled = false;
        break;
    case ' ':
        togglePlay();
        break;
    case 'A':
        editor->pingpong();
        break;
    case 'E':
        // These view keys skip the filter above, so Alt is tested here. The plain letter centres
        // the point and Shift zooms to it; the key stays unhandled and is still passed on.
        if (letters)
            shift ? editor->zoomTo(editor->endPoint()) : editor->centerTo(editor->endPoint());
        handled = false;
        break;
    case 'I':
        editor->fadeIn();
        break;
    case 'L':
        if (letters)
            shift ? editor->zoomTo(editor->loopPoint()) : editor->centerTo(editor->loopPoint());
        handled = false;
        break;
    case 'N':
        editor->normalize();
        break;
    case 'O':
        editor->fadeOut();
        break;
    case 'R':
        editor->reverse();
        break;
    case 'S':
        if (letters)
            shift ? editor->zoomTo(editor->startPoint()) : editor->centerTo(editor->startPoint());
        handled = false;
        break;
    case 'T':
        editor->trim();
        break;
    case 'X':
        editor->crossfade();
        break;
    default:
        handled = false;
        break;
    }
    // The flag is only ever set, never cleared, so a mark made by earlier handling survives.
    if (handled)
        e.handled = true;
    ui::Dialog::onKeyDown(e);
}

// ---- Ending ---------------------------------------------------------------------------------

bool LoopEditDlg::done(int result)
{
    // Playback ends for every result, before the sample is copied or the work document cleared.
    // Cancel then returns without touching the target.
    removeVoice();
    XS_Keybank* k = keybank();
    if (result != ui::ResultOK || !k || !targetKeybank)
        return true;
    try {
        // Called inside the try block, so a std::bad_alloc thrown by this hook takes the same path
        // as a real shortage of memory.
        if (WaveEditorUI::beforeAllocation)
            WaveEditorUI::beforeAllocation();
        // A whole copy first, so that running out of memory leaves the
        // document's keybank as it was.
        XS_Keybank copy(*k);
        *targetKeybank = std::move(copy);
    } catch (const std::bad_alloc&) {
        ::error("Error: Out of memory", "", windowId());
        // The voice was removed at the top; it goes back in so that the sample can still be played
        // after the failed OK.
        addVoice();
        return false;
    }
    // Done only after the copy has succeeded, so a failed attempt keeps all edits. The pointer k
    // must not be used from here on.
    workDocument.clearDocument();
    return true;
}
