/*
 * Turns piano clicks and computer keys into notes on a MIDI device, and follows the device's
 * traffic to light keys and feed a phrase recorder. Outgoing notes pass through sendNote; messages
 * sent or received come back through Listener, or straight from the owner window, into
 * takeMessage, which updates the lights first and the recording second. The recorder's state is
 * recordArmed, playing and the phrase itself: arming only waits, and the first sounding note
 * begins the take. A patch change in either direction stops the recorder and clears the lights.
 */
#include "editor/KeyboardDlg.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/NoteNames.h"
#include "core/StringUtils.h"
#include "editor/PianoCtrl.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPanel.h"
#include "midi/MidiPort.h"
#include "ui/Button.h"
#include "ui/ColorSettings.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Painter.h"

#include <chrono>
#include <filesystem>

namespace {

// Unit lengths of the recorder bar.
constexpr int BarMargin = 4;
// The layout row and draw() both compute the bar height as ButtonSide + 2 * BarMargin, 27 + 8 = 35
// units, so the painted background matches the space reserved for the buttons.
constexpr int ButtonSide = 27;

} // namespace

// Hears what the device sends and receives through the application's panel
// list, for as long as the dialog lives.
class KeyboardDlg::Listener : public MidiPanel
{
public:
    explicit Listener(KeyboardDlg& dlg) : m_dlg(dlg)
    {
        // Without an application there is no panel list to join, and the dialog hears nothing by
        // this route.
        if (MidiApp* app = theMidiApp())
            app->addPanel(this);
    }
    ~Listener() override
    {
        if (MidiApp* app = theMidiApp())
            app->removePanel(this);
    }
    bool hasMidiControls() const override { return true; }
    void onReceive(MidiInPort& port, MidiMessage m) override { m_dlg.onReceive(port, m); }
    void onReceive(MidiInPort& port, Patch p, int channel) override { m_dlg.onReceive(port, p, channel); }
    void onSend(MidiOutPort& port, MidiMessage m) override { m_dlg.onSend(port, m); }
    void onSend(MidiOutPort& port, Patch p, int channel) override { m_dlg.onSend(port, p, channel); }

private:
    KeyboardDlg& m_dlg;
};

KeyboardDlg::KeyboardDlg(MidiDevice* device, WindowId parent, bool withRecorder)
    : ui::Dialog("MIDI Keyboard", parent), MidiDeviceClient(device), phrase(device), m_withRecorder(withRecorder)
{
    keyboard = new PianoCtrl(int(0.5 * ui::Scaler::getMetric(5)), 3.85f, *this);
    connect(keyboard->noteChanged, [this](bool on, int key, MidiValue v) { sendNote(on, key, v); });

    auto* layout = new ui::VLayout(*this);
    setWindowLayout(layout);
    if (withRecorder) {
        const std::string path = recFileName();
        // With an error code, exists() reports a failed lookup as false instead of throwing out of
        // the constructor; the phrase then simply starts without a loaded file.
        std::error_code ec;
        if (!path.empty() && std::filesystem::exists(path, ec))
            phrase.fromFile(path);

        recordButton = new ui::Button(std::string(), *this);
        recordButton->setFlat(true);
        recordButton->setCheckable(true);
        recordButton->setIcon("symbol:record");
        recordButton->setTip("Record (*)");
        connect(recordButton->clicked, [this] { record(); });
        playButton = new ui::Button(std::string(), *this);
        playButton->setFlat(true);
        playButton->setCheckable(true);
        playButton->setIcon("symbol:play");
        playButton->setTip("Play (Space)");
        connect(playButton->clicked, [this] { play(); });
        label = new ui::Label(*this);

        auto* bar = new ui::HLayout(*this);
        bar->setMargins(0, BarMargin, 0, BarMargin);
        bar->addSpacer(*this, BarMargin);
        bar->addFixedWithSize(recordButton, ButtonSide, ButtonSide);
        bar->addSpacer(*this, 1);
        bar->addFixedWithSize(playButton, ButtonSide, ButtonSide);
        bar->addSpacer(*this, 14);
        bar->addExpanded(label, 1);
        layout->addFixed(bar, ButtonSide + 2 * BarMargin);
    }
    layout->addRow(keyboard);
    setClientSizeFixed();
    persistWindowPos("Keyboard");
    m_listener = std::make_unique<Listener>(*this);
    m_startTimer.callback = [this] { playStart(); };
    if (withRecorder)
        startIdle(std::chrono::milliseconds(100));
}

KeyboardDlg::~KeyboardDlg()
{
    // The order matters: idle calls, the delayed start and the listener are all cut off before the
    // phrase stops, so none of them can call into a dialog that is being destroyed. The phrase is
    // saved only after it has stopped.
    stopIdle();
    m_startTimer.cancel();
    m_listener.reset();
    phrase.stop();
    if (m_withRecorder) {
        const std::string path = recFileName();
        if (!path.empty())
            phrase.toFile(path);
    }
}

void KeyboardDlg::takeTrafficFromOwner()
{
    // Once the owner forwards the traffic, a listener still in place would deliver the same
    // message twice, and a recording would hold each note double.
    m_listener.reset();
}

std::string KeyboardDlg::recFileName() const
{
    CoreApp* app = CoreApp::instance();
    if (app == nullptr)
        return {};
    // The path is built afresh on each call, so loading and saving meet in one file only while the
    // folder and the title stay the same.
    return qv::sprintf("%s/%s.mid", app->configFolder(), qx<char>::to_greeklish(app->title));
}

void KeyboardDlg::draw(ui::Painter& painter, ui::Rect)
{
    if (!m_withRecorder)
        return;
    const float s = scaleUIX();
    const Color c = colorSettings().buttonColor();
    const float w = clientSize().width;
    // The height is cut to whole pixels: at scale 1.25, 35 units give 43.75 and the bar is 43
    // high.
    const float h = float(int(float(ButtonSide + 2 * BarMargin) * s));
    const float lw = float(painter.lineWidth());
    const ui::Rect bar{0, 0, w, h};
    painter.setVerticalGradient(bar, c, c.brighter(0.92));
    painter.fillRect(bar);
    painter.fillRect({0, 0, w, lw}, c.brighter(1.25));
    painter.fillRect({0, h - lw, w, lw}, c.brighter(0.75));
}

// ---- Notes

void KeyboardDlg::sendNote(bool on, int key, MidiValue velocity)
{
    MidiDevice* dev = device();
    if (dev == nullptr)
        return;
    MidiOutPort& port = dev->mainOutPort();
    // A device with hasRec8() gets the note on channels 0 to 7 at once, and its note channel is
    // not consulted.
    if (dev->hasRec8()) {
        for (int channel = 0; channel < 8; ++channel)
            port.sendNote(on, key, velocity, channel);
        return;
    }
    // The mask turns a note channel of -1 into 255, so both spellings fall back to the device's
    // output channel.
    int channel = dev->noteChannel() & 0xFF;
    if (channel == 255)
        channel = dev->outChannel();
    port.sendNote(on, key, velocity, channel);
}

void KeyboardDlg::updateNotes(MidiMessage m)
{
    const int type = m.type();
    if (type == 0x80 || type == 0x90) {
        if (m.data1() >= 128)
            return;
        // A note-off, or a note-on with velocity 0, gives 0 and releases the key. Otherwise 1 to
        // 127 is scaled to at most 1.0, so 127 lights fully and 64 about half.
        const int v = type == 0x90 ? m.data2() : 0;
        keyboard->piano.setKeyVelocity(m.data1(), MidiValue(double(v) / 127.0));
    } else if (type == 0xB0 && (m.data1() == 123 || m.data1() == 120)) {
        // Controllers 123 (All Notes Off) and 120 (All Sound Off) end notes without naming them,
        // so the whole keyboard is cleared.
        keyboard->piano.resetKeyVelocities();
    } else {
        return;
    }
    keyboard->invalidate();
}

void KeyboardDlg::takeMessage(MidiMessage m)
{
    updateNotes(m);
    // This runs before the recording test below so that the note which starts the take is also its
    // first recorded message. A note-on with velocity 0 is a release and starts nothing.
    if (m.type() == 0x90 && m.data1() < 128 && m.data2() > 0)
        recStart();
    if (phrase.recordTrack() != -1)
        phrase.recordMessage(m);
}

void KeyboardDlg::onSend(MidiOutPort&, MidiMessage message)
{
    takeMessage(message);
}

void KeyboardDlg::onReceive(MidiInPort&, MidiMessage message)
{
    takeMessage(message);
}

void KeyboardDlg::patchChanged()
{
    // Stopping comes first, so the lights are cleared after the phrase has been told to end.
    stop();
    keyboard->piano.resetKeyVelocities();
    keyboard->invalidate();
}

bool KeyboardDlg::canSend(MidiOutPort&, Patch&, int, SendMethod)
{
    // The patch is never refused; the question only serves as early notice that one is about to go
    // out.
    patchChanged();
    return true;
}

void KeyboardDlg::onSend(MidiOutPort&, Patch, int)
{
    patchChanged();
}

void KeyboardDlg::onReceive(MidiInPort&, Patch, int)
{
    patchChanged();
}

// ---- Computer keys

void KeyboardDlg::onKeyPress(int ch)
{
    if (ch == ' ') {
        play();
        return;
    }
    if (ch == '*') {
        // These are the same steps as in record(), so the key and the button act alike.
        phrase.stop();
        playing = false;
        recordArmed = !recordArmed;
        return;
    }
    const int note = KeyToNote(ch);
    if (note < 0)
        return;
    keyboard->playNote(note, MidiValue(0.8));
    keyboard->invalidate();
}

void KeyboardDlg::onKeyDown(const KeyEvent& e)
{
    if (e.key == ' ' || e.key == '*' || KeyToNote(e.key) >= 0) {
        e.handled = true;
        // Auto-repeat is marked as handled but does nothing, so a held key neither restarts its
        // note nor flips the play and record states.
        if (e.repeat == 1)
            onKeyPress(e.key);
        return;
    }
    ui::Dialog::onKeyDown(e);
}

void KeyboardDlg::onKeyUp(const KeyEvent& e)
{
    const int note = KeyToNote(e.key);
    if (note < 0) {
        ui::Dialog::onKeyUp(e);
        return;
    }
    e.handled = true;
    if (e.repeat != 1)
        return;
    // Velocity 0 ends the note that the key press began.
    keyboard->playNote(note, MidiValue(0.0));
    keyboard->invalidate();
}

// ---- Recorder

void KeyboardDlg::record()
{
    phrase.stop();
    playing = false;
    recordArmed = !recordArmed;
}

void KeyboardDlg::play()
{
    // This has to be read before stop(), because it decides whether the new loop must wait.
    const bool wasRunning = phrase.isPlaying();
    phrase.stop();
    recordArmed = false;
    playing = !playing;
    if (!playing)
        return;
    // A running player gets 150 ms to fall silent before the loop starts.
    if (wasRunning)
        m_startTimer.restart(std::chrono::milliseconds(150));
    else
        playStart();
}

void KeyboardDlg::playStart()
{
    // The timer may fire after the user has switched playing off, or after a further press has
    // already started the loop; both cases end here.
    if (!playing || phrase.isPlaying())
        return;
    const int bar = phrase.header.tpq() * phrase.numerator;
    if (bar <= 0)
        return;
    const int last = phrase.maxTick();
    // The loop end is rounded up to a full bar. With 480 ticks per quarter and a numerator of 4 a
    // bar is 1920 ticks: a last tick of 1920 gives 1920, while 1921 gives 3840. An empty phrase,
    // with last at 0, still loops over one bar.
    const int end = bar * ((last - 1) / bar + 1);
    phrase.setLoopPoints(0, end);
    phrase.setLoop(true);
    phrase.allSoundOff = true;
    phrase.play();
}

void KeyboardDlg::stop()
{
    m_startTimer.cancel();
    phrase.stop();
    recordArmed = false;
    playing = false;
}

void KeyboardDlg::recStart()
{
    // The second test keeps later notes of a running take from clearing what has been recorded so
    // far.
    if (!recordArmed || phrase.recordTrack() != -1)
        return;
    phrase.clearTracks();
    phrase.addTrack("My Phrase");
    phrase.setLoop(false);
    phrase.moveToTick(0);
    phrase.record(0);
}

void KeyboardDlg::recStop()
{
    phrase.stop();
}

void KeyboardDlg::setTempo(int bpm)
{
    phrase.setTempo(bpm);
}

bool KeyboardDlg::isSessionActive() const
{
    // An armed recorder counts as active even before its first note.
    return phrase.isPlaying() || phrase.recordTrack() != -1 || recordArmed;
}

bool KeyboardDlg::onCloseWindow()
{
    // Closing the window need not destroy the dialog, so the sound and a pending start are ended
    // here; the file is written by the destructor.
    stop();
    return true;
}

void KeyboardDlg::onIdle()
{
    if (!m_withRecorder)
        return;
    // Keys and patch changes alter the flags without touching the buttons, so the checked states
    // are copied from the flags on each idle call. The buttons exist only with the recorder.
    playButton->setChecked(playing);
    recordButton->setChecked(recordArmed);
}
