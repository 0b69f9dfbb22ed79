// The "MIDI Keyboard" dialog in real windows under Xvfb on a spying device:
// computer keys and mouse play notes on the right channels, sent and
// received notes light keys, the recorder arms, records and loops, and the
// phrase file survives the dialog (also when damaged).
#include "editor/ControlServices.h"
#include "editor/KeyboardDlg.h"
#include "editor/PianoCtrl.h"
#include "editor/RangeCtrl.h"
#include "midi/MidiPort.h"
#include "platform/AppShell.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "platform/SystemServices.h"
#include "tests/editor/RealWindowFixture.h"
#include "tests/platform/RealDisplay.h"
#include "tests/support/EventLimit.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/ui/EventMakers.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/WindowPrivate.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

using realwin::grab;
using realwin::pixelOf;
using realwin::pumpFor;
using realwin::pumpUntil;
using realwin::toplevelOf;
using uitest::key;

// xdotool, then 30 ms of pumping for what it caused.
bool xdotool(const std::vector<std::string>& args)
{
    // The qualified name matters: an unqualified call would resolve to this wrapper and recurse
    // without end. The result is kept first so that the pumping runs even when the command failed.
    const bool ok = realwin::xdotool(args);
    pumpFor(30ms);
    return ok;
}

// hasRec8() answers from a plain field, so a test can switch the device over halfway and see how
// the same dialog then addresses its notes.
class Rec8Device : public testsupport::FakeMidiDevice
{
public:
    bool hasRec8() override { return rec8; }
    bool rec8 = false;
};

// Each test drives a KeyboardDlg that sends to the spying device, and then reads the device's log,
// the dialog's own state or the pixels on screen.
class KeyboardDlgTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves out the test body, but gtest still runs TearDown, which therefore has
        // to cope with an application that was never created.
        if (!display.start())
            GTEST_SKIP() << "no X display";
        // The application is created once the display is up, and TearDown takes them down in the
        // reverse order.
        app.emplace();
        device.spy = true;
        // Channel 5 is the fallback the tests look for: it ends up in the note strings whenever no
        // note channel is set.
        device.setOutChannel(5);
    }
    void TearDown() override
    {
        if (!app)
            return;
        // Tests that have already reset dlg skip this. The wait is bounded and its result ignored,
        // so a window that won't close can't hang the teardown.
        if (dlg) {
            dlg->closeWindow();
            pumpUntil([&] { return dlg->isDismissed(); }, 2s);
        }
        dlg.reset();
        // GTK may still have events queued from the destroyed window, and they must be handled
        // while the application exists.
        pumpFor(20ms);
        app.reset();
        display.stop();
    }

    // Returns true once the window is really mapped, within 3 s at most. The new dialog is
    // constructed before the assignment destroys an old one, so a test that needs the old one's
    // phrase file written first must reset dlg itself.
    bool open(bool recorder = true)
    {
        dlg = std::make_unique<KeyboardDlg>(&device, nullptr, recorder);
        dlg->showModeless();
        GtkWidget* top = toplevelOf(*dlg);
        return top && pumpUntil([&] { return gtk_widget_get_mapped(top) != FALSE; }, 3s);
    }
    // The short messages sent so far as "on|off key velocity channel", then forgets them.
    std::vector<std::string> takeNotes()
    {
        // The upper four status bits decide the word: 0x90 gives "on" and any other short message
        // "off". Key 36 struck at 102 on channel 5 becomes "on 36 102 5".
        std::vector<std::string> out;
        for (const auto& m : device.sent)
            if (m.kind == "short")
                out.push_back(std::string((m.status & 0xF0) == 0x90 ? "on " : "off ") + std::to_string(m.bytes[0]) +
                              " " + std::to_string(m.bytes[1]) + " " + std::to_string(m.channel));
        // Emptying the log makes the next call report just what was sent after this one.
        device.sent.clear();
        return out;
    }
    MidiInPort& inPort() { return *in; }

    pt::RealDisplay display;
    // The settings folder, and whether the display started.
    const testsupport::TempDir& config = display.config();
    const pt::RealDisplay& saved = display;
    // Optional, because the application may not exist before SetUp has started the display.
    std::optional<Application> app;
    Rec8Device device;
    // Has no device behind it; it serves as the source argument of onReceive().
    std::unique_ptr<MidiInPort> in = std::make_unique<MidiInPort>(nullptr);
    // Declared after the device it points to, so that even without TearDown it would be destroyed
    // first.
    std::unique_ptr<KeyboardDlg> dlg;
};

} // namespace

TEST_F(KeyboardDlgTest, ComputerKeysPlayAndLightTheKeyboard)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(dlg->windowTitle(), "MIDI Keyboard");
    const float s = dlg->scaleUIX();
    // The button sides are 27 units, scaled and cut to whole pixels: a scale of 1.25 gives 33.75
    // and so 33.
    EXPECT_EQ(dlg->recordButton->rect().width, std::trunc(27 * s));
    EXPECT_EQ(dlg->playButton->rect().height, std::trunc(27 * s));
    EXPECT_EQ(dlg->keyboard->rect().width, dlg->keyboard->defaultWidth());
    pumpFor(150ms);
    // This picture is for looking at, so failing to get one is tolerated; the grabs further down
    // are asserted because their pixels are checked.
    if (GdkPixbuf* shot = grab(*dlg)) {
        realwin::saveShot(shot, "keyboard-dialog");
        g_object_unref(shot);
    }

    GtkWidget* top = toplevelOf(*dlg);
    // Synthetic keys go to the focused window, so the dialog is searched by its exact title and
    // focused first; %1 stands for the first window found.
    ASSERT_TRUE(xdotool({"search", "--name", "^MIDI Keyboard$", "windowfocus", "--sync", "%1"}));
    pumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(top)) != FALSE; }, 2s);
    ASSERT_TRUE(xdotool({"keydown", "z"}));
    ASSERT_TRUE(pumpUntil([&] { return !device.sent.empty(); }, 5s));
    // The Z key plays key 36 at velocity 0.8: 0.8 * 127 = 101.6, sent as 102.
    EXPECT_EQ(takeNotes(), (std::vector<std::string>{"on 36 102 5"}));
    // The piano keeps the fraction itself. Reading it back from the sent byte would give 102 / 127
    // = 0.803, which this tolerance rejects.
    EXPECT_NEAR(dlg->keyboard->piano.keyVelocity(36), 0.8, 1e-9);

    const ui::Rect kr = dlg->keyboard->rect();
    const ui::Rect k36 = dlg->keyboard->piano.keyRect(kr, 36);
    // Key rectangles are in layout units and the screenshot in device pixels, hence the factor.
    // The point lies 4 units above the lower edge of the key, well below the black keys.
    const int sx = int((k36.x + k36.width / 2) * float(dlg->scaleDPI()));
    const int sy = int((k36.y + k36.height - 4) * float(dlg->scaleDPI()));
    pumpFor(150ms);
    GdkPixbuf* lit = grab(*dlg);
    ASSERT_NE(lit, nullptr);
    realwin::saveShot(lit, "key36-pressed");
    const auto pressed = pixelOf(lit, sx, sy);
    g_object_unref(lit);
    // The colour of a sounding key; it doesn't depend on the velocity, as the painting test gets
    // the same values at 0.5.
    EXPECT_NEAR(pressed[0], 240, 2);
    EXPECT_NEAR(pressed[1], 192, 2);
    EXPECT_NEAR(pressed[2], 128, 2);

    ASSERT_TRUE(xdotool({"keyup", "z"}));
    ASSERT_TRUE(pumpUntil([&] { return !device.sent.empty(); }, 5s));
    // Releases carry velocity 0.5: 63.5, sent as 64.
    EXPECT_EQ(takeNotes(), (std::vector<std::string>{"off 36 64 5"}));
    pumpFor(150ms);
    GdkPixbuf* plain = grab(*dlg);
    ASSERT_NE(plain, nullptr);
    realwin::saveShot(plain, "key36-released");
    const auto released = pixelOf(plain, sx, sy);
    g_object_unref(plain);
    EXPECT_NEAR(released[0], 255, 2);
    EXPECT_NEAR(released[1], 255, 2);
    EXPECT_NEAR(released[2], 224, 2);

    // An automatic repeat (a press of a key already down) sends nothing.
    dlg->onKeyDown(key('Z'));
    // Drops the note-on of the first press, so that the next check sees the repeats alone.
    takeNotes();
    dlg->onKeyDown(key('Z', 2));
    dlg->onKeyDown(key('Z', 2));
    EXPECT_TRUE(takeNotes().empty());
    // A single release ends the note, however many repeats came before it.
    dlg->onKeyUp(key('Z'));
    EXPECT_EQ(takeNotes(), (std::vector<std::string>{"off 36 64 5"}));
}

TEST_F(KeyboardDlgTest, MouseGlissandoInTheWindow)
{
    ASSERT_TRUE(open(false));
    EXPECT_EQ(dlg->recordButton, nullptr);
    PianoCtrl& kb = *dlg->keyboard;
    const ui::Rect kr = kb.rect();
    // x is the middle of the key, but y is a fraction of the whole keyboard's height. Black keys
    // take up the upper 68 percent, so 0.3 lands on key 61 while 0.9 reaches the white keys 60 and
    // 62.
    auto screenOf = [&](int key, float yFraction) {
        const ui::Rect r = kb.piano.keyRect(kr, key);
        const ui::Point p = dlg->toScreen(ui::Point{r.x + r.width / 2, kr.y + kr.height * yFraction});
        return std::vector<std::string>{"mousemove", std::to_string(int(p.x)), std::to_string(int(p.y))};
    };
    ASSERT_TRUE(xdotool(screenOf(60, 0.9f)));
    pumpFor(50ms);
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // The press sends one message, each change of key two more (off, then on) and the release the
    // last: 1, 3, 5, 6. Waiting after each step keeps the pointer moves from being merged, which
    // could skip key 61.
    ASSERT_TRUE(pumpUntil([&] { return device.sent.size() >= 1; }, testsupport::kEventLimit));
    ASSERT_TRUE(xdotool(screenOf(61, 0.3f)));
    ASSERT_TRUE(pumpUntil([&] { return device.sent.size() >= 3; }, testsupport::kEventLimit));
    ASSERT_TRUE(xdotool(screenOf(62, 0.9f)));
    ASSERT_TRUE(pumpUntil([&] { return device.sent.size() >= 5; }, 5s));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return device.sent.size() >= 6; }, testsupport::kEventLimit));
    std::vector<std::string> notes = takeNotes();
    ASSERT_EQ(notes.size(), 6u);
    const char* expected[] = {"on 60", "off 60 64", "on 61", "off 61 64", "on 62", "off 62 64"};
    // Compared by prefix: the strike velocity depends on where the key was hit, so it is left out
    // for the "on" entries, as is the channel for both kinds.
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(notes[i].rfind(expected[i], 0), 0u) << notes[i];
}

TEST_F(KeyboardDlgTest, ChannelsOfTheNotes)
{
    ASSERT_TRUE(open(false));
    // A note channel that has been set wins over the output channel 5.
    device.setNoteChannel(3);
    dlg->sendNote(true, 40, MidiValue(1.0));
    EXPECT_EQ(takeNotes(), (std::vector<std::string>{"on 40 127 3"}));
    // With 255 as the note channel the note falls back to the output channel.
    device.setNoteChannel(255);
    dlg->sendNote(false, 40, MidiValue(0.5));
    EXPECT_EQ(takeNotes(), (std::vector<std::string>{"off 40 64 5"}));
    // Now one call sends the note eight times, on channels 0 to 7 in order, instead of once on
    // channel 5.
    device.rec8 = true;
    dlg->sendNote(true, 41, MidiValue(0.5));
    std::vector<std::string> eight;
    for (int c = 0; c < 8; ++c)
        eight.push_back("on 41 64 " + std::to_string(c));
    EXPECT_EQ(takeNotes(), eight);
}

TEST_F(KeyboardDlgTest, LightingFromTrafficAndPatches)
{
    ASSERT_TRUE(open());
    Piano& piano = dlg->keyboard->piano;
    dlg->onReceive(inPort(), MidiMessage(0x90, 60, 100));
    // A different channel lights its key just the same; the piano doesn't tell channels apart.
    dlg->onReceive(inPort(), MidiMessage(0x91, 64, 127));
    EXPECT_NEAR(piano.keyVelocity(60), 100.0 / 127.0, 1e-9);
    EXPECT_NEAR(piano.keyVelocity(64), 1.0, 1e-9);
    // A note-on with velocity 0 is a release in MIDI. It goes out here while the key was lit by an
    // incoming note, so both directions work on the same key state.
    dlg->onSend(device.mainOutPort(), MidiMessage(0x90, 64, 0));
    EXPECT_EQ(piano.keyVelocity(64), 0.0);
    dlg->onReceive(inPort(), MidiMessage(0x90, 200, 100)); // key byte out of range: ignored
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(piano.keyVelocity(k), k == 60 ? 100.0 / 127.0 : 0.0) << k;
    // Controllers 123 (all notes off) and 120 (all sound off) must each darken the whole keyboard.
    // A key is lit again before each, so the second pass proves something too.
    for (int cc : {123, 120}) {
        dlg->onReceive(inPort(), MidiMessage(0x90, 50, 90));
        dlg->onReceive(inPort(), MidiMessage(0xB0, uint8_t(cc), 0));
        for (int k = 0; k < 128; ++k)
            EXPECT_EQ(piano.keyVelocity(k), 0.0) << cc << " " << k;
    }

    dlg->onKeyDown(key('*'));
    EXPECT_TRUE(dlg->recordArmed);
    dlg->onReceive(inPort(), MidiMessage(0x90, 52, 90));
    EXPECT_TRUE(dlg->isSessionActive());
    Patch patch{};
    // canSend() lets the patch through, but has side effects: it disarms the recorder, stops the
    // phrase and clears the lit keys, which the checks below go through one by one.
    EXPECT_TRUE(dlg->canSend(device.mainOutPort(), patch, 0, SendNormal));
    EXPECT_FALSE(dlg->recordArmed);
    EXPECT_FALSE(dlg->playing);
    EXPECT_EQ(dlg->phrase.recordTrack(), -1);
    EXPECT_FALSE(dlg->phrase.isPlaying());
    EXPECT_EQ(piano.keyVelocity(52), 0.0);
    EXPECT_FALSE(dlg->isSessionActive());
}

TEST_F(KeyboardDlgTest, RecordThenLoop)
{
    ASSERT_TRUE(open());
    MIDI_Document& phrase = dlg->phrase;
    // An old track and a set loop flag are left over on purpose: starting a recording has to
    // replace the one and clear the other.
    phrase.addTrack("Old");
    phrase.setLoop(true);
    dlg->onKeyDown(key('*'));
    EXPECT_TRUE(dlg->recordArmed);
    // The buttons are brought in line with the state in onIdle(), so it is called by hand before
    // they are read.
    dlg->onIdle();
    EXPECT_TRUE(dlg->recordButton->isChecked());
    EXPECT_TRUE(dlg->isSessionActive());
    // Arming alone records nothing; no track is chosen until a note arrives.
    EXPECT_EQ(phrase.recordTrack(), -1);

    // The first note starts the recording: the old tracks give way to a single "My Phrase", and
    // the phrase begins to run.
    dlg->onSend(device.mainOutPort(), MidiMessage(0x90, 60, 100));
    ASSERT_EQ(phrase.tracks.size(), 1u);
    EXPECT_EQ(phrase.tracks[0].trackName(), "My Phrase");
    EXPECT_FALSE(phrase.loop());
    EXPECT_EQ(phrase.recordTrack(), 0);
    EXPECT_TRUE(phrase.isPlaying());
    dlg->onSend(device.mainOutPort(), MidiMessage(0x80, 60, 64));
    dlg->recStop();
    const auto& events = phrase.tracks[0].events;
    int noteEvents = 0;
    // The mask 0xE0 leaves 0x80 for both note-off (0x80) and note-on (0x90), on any channel. Two
    // hits mean that the note which started the recording was itself recorded.
    for (const MidiEvent& e : events)
        noteEvents += (e.status & 0xE0) == 0x80 && e.data1 == 60;
    EXPECT_EQ(noteEvents, 2);

    // Three notes over a bar and a half at 480 ticks per quarter in 4/4.
    MidiTrack& t = phrase.tracks[0];
    t.events.clear();
    for (int tick : {0, 960, 1920}) {
        MidiEvent on;
        on.tick = tick;
        on.status = 0x90;
        on.data1 = 60;
        on.data2 = 100;
        t.events.push_back(on);
        MidiEvent off = on;
        off.tick = tick + 960;
        off.status = 0x80;
        off.data2 = 64;
        t.events.push_back(off);
    }
    t.addEOT();
    phrase.header.division = 480;
    phrase.setSignature(4, 4);
    // Space toggles playback, so the phrase is stopped first to make the next press a start.
    dlg->stop();
    dlg->onKeyDown(key(' '));
    EXPECT_TRUE(dlg->playing);
    EXPECT_TRUE(phrase.isPlaying());
    EXPECT_EQ(phrase.loopStart(), 0);
    // A bar is 4 * 480 = 1920 ticks. The last note ends at 2880, and the loop end is rounded up to
    // the next full bar, 3840.
    EXPECT_EQ(phrase.loopEnd(), 3840);
    EXPECT_TRUE(phrase.loop());
    EXPECT_TRUE(phrase.allSoundOff);
    dlg->onIdle();
    EXPECT_TRUE(dlg->playButton->isChecked());
    EXPECT_FALSE(dlg->recordButton->isChecked());
    EXPECT_TRUE(dlg->isSessionActive());
    dlg->onKeyDown(key(' '));
    EXPECT_FALSE(dlg->playing);
    EXPECT_FALSE(phrase.isPlaying());
    dlg->onIdle();
    EXPECT_FALSE(dlg->playButton->isChecked());
    EXPECT_FALSE(dlg->isSessionActive());

    // A signature of no beats gives no bar: Space leaves the dialog idle.
    phrase.numerator = 0;
    dlg->play();
    EXPECT_FALSE(phrase.isPlaying());
}

TEST_F(KeyboardDlgTest, PhraseFileSurvivesTheDialog)
{
    ASSERT_TRUE(open());
    const std::string path = dlg->recFileName();
    // The phrase file must lie in the temporary settings folder, or the test would overwrite a
    // real one.
    EXPECT_EQ(path.rfind(config.path(), 0), 0u) << path;
    EXPECT_EQ(std::filesystem::path(path).extension(), ".mid");
    MIDI_Document& phrase = dlg->phrase;
    phrase.clearTracks();
    MidiTrack* t = phrase.addTrack("My Phrase");
    // Each row is tick, status, first and second data byte. The last row uses channel 1 and
    // velocity 1, so losing either in the file would show.
    const std::vector<std::array<int, 4>> recorded = {{0, 0x90, 60, 100}, {240, 0x80, 60, 64}, {480, 0x91, 62, 1}};
    for (const auto& r : recorded) {
        MidiEvent e;
        e.tick = r[0];
        e.status = uint8_t(r[1]);
        e.data1 = uint8_t(r[2]);
        e.data2 = uint8_t(r[3]);
        t->events.push_back(e);
    }
    t->addEOT();
    // Destroying the dialog is what writes the file; nothing here saves it explicitly.
    dlg.reset();
    pumpFor(20ms);
    ASSERT_TRUE(std::filesystem::exists(path));

    ASSERT_TRUE(open());
    std::vector<std::array<int, 4>> back;
    // The tracks are read as one list, so the comparison doesn't depend on how the events are
    // spread over them. Statuses from 0xF0 up aren't channel messages and are left out.
    for (const MidiTrack& track : dlg->phrase.tracks)
        for (const MidiEvent& e : track.events)
            if (e.status < 0xF0)
                back.push_back({e.tick, e.status, e.data1, e.data2});
    EXPECT_EQ(back, recorded);

    // Damaged copies open as a harmless phrase: cut short, and a time-code division.
    std::ifstream f(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The edits below cut off 9 bytes and write to offsets 12 and 13, so the file has to be long
    // enough for both.
    ASSERT_GT(bytes.size(), 30u);
    // This has to come before the loop: the destructor writes the file and would replace a damaged
    // copy put there earlier.
    dlg.reset();
    for (int variant = 0; variant < 2; ++variant) {
        std::string copy = bytes;
        if (variant == 0) {
            copy.resize(copy.size() - 9);
        } else {
            // Bytes 12 and 13 of a standard MIDI file hold the division; a set top bit means time
            // code instead of ticks per quarter.
            copy[12] = char(0x80);
            copy[13] = 0;
        }
        // The temporary stream is closed at the end of this statement, so the whole copy is on
        // disk before the dialog opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << copy;
        ASSERT_TRUE(open()) << variant;
        // One press to start and one to stop. Whatever was loaded, the phrase must not be running
        // afterwards.
        dlg->onKeyDown(key(' '));
        pumpFor(20ms);
        dlg->onKeyDown(key(' '));
        EXPECT_FALSE(dlg->phrase.isPlaying()) << variant;
        dlg.reset();
        pumpFor(20ms);
    }

    // Nothing recorded: the file is written all the same.
    std::filesystem::remove(path);
    ASSERT_TRUE(open());
    dlg->phrase.clearTracks();
    dlg.reset();
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(KeyboardDlgTest, ToggleModelessTwiceCloses)
{
    bool withRecorder = true;
    std::unique_ptr<KeyboardDlg> holder;
    // The first call creates the dialog in the empty holder and shows it; the second finds it
    // there, destroys it and leaves the holder null.
    ToggleModeless(holder, &device, static_cast<WindowId>(nullptr), withRecorder);
    ASSERT_NE(holder, nullptr);
    GtkWidget* top = toplevelOf(*holder);
    ASSERT_TRUE(top && pumpUntil([&] { return gtk_widget_get_mapped(top) != FALSE; }, 3s));
    EXPECT_TRUE(holder->isWindowVisible());
    ToggleModeless(holder, &device, static_cast<WindowId>(nullptr), withRecorder);
    EXPECT_EQ(holder, nullptr);
    pumpFor(20ms);
}

TEST_F(KeyboardDlgTest, KnobAndWheelsDraggedWithTheHiddenPointer)
{
    // Declared before the controls, which refer to it, so that it is destroyed after them.
    ui::Window window;
    KnobCtrl volume("Volume", window);
    KnobCtrl cutoff("Cutoff", window);
    WheelCtrl bend("Pitch Bend", window);
    WheelCtrl mod("Modulation Wheel", window);
    PianoCtrl keys(11, 3.85f, window);
    volume.setRect({10, 10, 60, 70});
    cutoff.setRect({80, 10, 60, 70});
    bend.setRect({160, 10, 24, 80});
    mod.setRect({194, 10, 24, 80});
    keys.setRect({10, 100, 400, 42});
    volume.changeValue(0);
    cutoff.changeValue(64);
    // The maximum has to be raised before the value is set, since changeValue() limits the value
    // to it.
    bend.maximum = 16383;
    bend.restValue = 8192;
    bend.changeValue(8192);
    mod.changeValue(40);
    keys.piano.setKeyVelocity(60, MidiValue(1.0));
    window.setWindowRect({150, 150, 430, 160});
    window.showWindow(true);
    GtkWidget* top = toplevelOf(window);
    ASSERT_TRUE(top && pumpUntil([&] { return gtk_widget_get_mapped(top) != FALSE; }, 3s));
    pumpFor(150ms);
    if (GdkPixbuf* shot = grab(window)) {
        realwin::saveShot(shot, "knobs-wheels");
        g_object_unref(shot);
    }

    // toScreen() takes coordinates relative to the widget, so half its size is the centre and its
    // position isn't added.
    auto at = [&](const ui::Widget& w) {
        const ui::Rect r = w.rect();
        const ui::Point p = w.toScreen(ui::Point{r.width / 2, r.height / 2});
        return std::vector<std::string>{"mousemove", std::to_string(int(p.x)), std::to_string(int(p.y))};
    };
    // The knob follows a horizontal drag with the pointer hidden.
    ASSERT_TRUE(xdotool(at(cutoff)));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // The drag must have begun before the pointer moves, otherwise the first steps would be lost.
    ASSERT_TRUE(pumpUntil([&] { return cutoff.dragging; }, testsupport::kEventLimit));
    EXPECT_FALSE(IsMouseVisible());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(xdotool({"mousemove_relative", "--", "30", "0"}));
    // The direction of the change is checked and not its amount.
    ASSERT_TRUE(pumpUntil([&] { return cutoff.value > 64; }, testsupport::kEventLimit));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return !cutoff.dragging && IsMouseVisible(); }, testsupport::kEventLimit));

    // The pitch wheel moves while held and springs back to its rest value.
    std::vector<int> bends;
    // Declared after the vector, so the connection is cut before the vector it fills goes away.
    qv::scoped_connection c = bend.valueChanged.connect([&](int v) { bends.push_back(v); });
    ASSERT_TRUE(xdotool(at(bend)));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return bend.dragging; }, testsupport::kEventLimit));
    // Upwards is negative y and raises the value. The "--" keeps xdotool from reading -30 as an
    // option.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(xdotool({"mousemove_relative", "--", "0", "-30"}));
    ASSERT_TRUE(pumpUntil([&] { return bend.value > 8192; }, testsupport::kEventLimit));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return !bend.dragging; }, testsupport::kEventLimit));
    EXPECT_EQ(bend.value, 8192);
    ASSERT_FALSE(bends.empty());
    // Listeners hear of the return to rest as well, so a synthesizer following the signal doesn't
    // stay bent.
    EXPECT_EQ(bends.back(), 8192);
    pumpUntil([] { return IsMouseVisible(); }, testsupport::kEventLimit);

    // TearDown closes just the dialog in dlg, so this window is closed here.
    window.closeWindow();
    pumpUntil([&] { return window.isDismissed(); }, 2s);
}
