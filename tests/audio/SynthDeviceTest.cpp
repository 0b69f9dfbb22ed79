// The synthesizer framework: MIDI input, the parameter table, voices and the
// application object.
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "audio/AudioOut.h"
#include "audio/SynthDevice.h"
#include "core/CoreApp.h"
#include "tests/audio/FakeAudioBackend.h"

namespace {

struct NoteCall
{
    bool on;
    int note;
    double velocity;
};

// A minimal device for the tests: it makes no sound, sets up four parameters and writes down each
// call of playNote, so that a test can see what processMidiInput made of a message.
class TestSynth : public SynthDevice
{
public:
    TestSynth()
    {
        params[0].init(0, "Volume", 100, nullptr);
        params[1].init(1, "PitchBend", 8192, nullptr, 0, 16383, -8192);
        params[2].init(2, "ProgramChange", 0, nullptr);
        params[3].init(3, "ChannelAfterTouch", 0, nullptr);
    }
    // Covers the three outcomes of a lookup: 7 leads to a record in use, 9 to record 50, which the
    // constructor leaves free, and other controllers get -1, no mapping.
    int mapMidiController(int controller) const override { return controller == 7 ? 0 : controller == 9 ? 50 : -1; }
    int mapChannelAfterTouch() const override { return 3; }
    int mapPitchBend() const override { return 1; }
    void prepareSource(Rate, int) override {}
    void getNextBlock(AudioBufferRef<double>) override {}
    void playNote(bool on, int note, MidiValue velocity) override { notes.push_back({on, note, velocity.get()}); }
    std::vector<NoteCall> notes;
};

// The port argument is not used by the device.
MidiInPort& anyPort()
{
    alignas(64) static char storage[64];
    return reinterpret_cast<MidiInPort&>(storage);
}

// Lowers every `changed` flag, as the audio thread does after a block.
void settle(SynthDevice& d)
{
    // The values are thrown away; what counts is that take lowers the flag. The constructor's init
    // calls leave theirs raised, so without this a test could not tell a new write from the
    // set-up.
    for (auto& p : d.params) {
        int v;
        p.take(v);
    }
}

} // namespace

TEST(SynthDevice, MidiInputTable)
{
    struct Case
    {
        uint8_t status, d1, d2;
        bool result;
        std::vector<NoteCall> notes;
        int param; // index written, -1 none
        int value;
    };
    // Velocities are divided by 127, so 0x20 gives 32/127, but a note on with velocity 0 must
    // arrive as a note off at 64/127. Pitch bend joins two 7-bit bytes, low one first: 0x7F, 0x7F
    // gives 127 + 127 * 128 = 16383, and 0x00, 0x40 gives 64 * 128 = 8192.
    const Case cases[] = {
        {0x90, 0x3C, 0x00, true, {{false, 60, 64 / 127.0}}, -1, 0},
        {0x90, 0x40, 0x7F, true, {{true, 64, 1.0}}, -1, 0},
        {0x80, 0x40, 0x20, true, {{false, 64, 32 / 127.0}}, -1, 0},
        {0x91, 0x3C, 0x40, false, {}, -1, 0},  // note on channel 2
        {0xB1, 0x07, 0x40, false, {}, -1, 0},  // controller on channel 2
        {0xB0, 0x0A, 0x40, true, {}, -1, 0},   // unmapped controller
        {0xB0, 0x09, 0x40, true, {}, -1, 0},   // mapped to a free record
        {0xB0, 0x07, 0x21, true, {}, 0, 0x21},
        {0xD0, 0x55, 0x00, true, {}, 3, 0x55},
        {0xE0, 0x7F, 0x7F, true, {}, 1, 16383},
        {0xE0, 0x00, 0x40, true, {}, 1, 8192},
        {0xC0, 0x05, 0x00, true, {}, -1, 0},   // program change
        {0xA0, 0x3C, 0x10, true, {}, -1, 0},   // polyphonic aftertouch
        {0xF8, 0x00, 0x00, true, {}, -1, 0},   // clock
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.status) + " " + std::to_string(c.d1) + " " + std::to_string(c.d2);
        auto owned = std::make_unique<TestSynth>();
        TestSynth& synth = *owned;
        // Moves pitch bend away from its default of 8192. Otherwise the row that expects 8192
        // would find that value even if the message had written nothing.
        synth.params[1].write(100);
        settle(synth);
        EXPECT_EQ(synth.processMidiInput(anyPort(), MidiMessage(c.status, c.d1, c.d2)), c.result) << what;
        ASSERT_EQ(synth.notes.size(), c.notes.size()) << what;
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            EXPECT_EQ(synth.notes[i].on, c.notes[i].on) << what;
            EXPECT_EQ(synth.notes[i].note, c.notes[i].note) << what;
            EXPECT_DOUBLE_EQ(synth.notes[i].velocity, c.notes[i].velocity) << what;
        }
        for (int i = 0; i < 64; ++i) {
            const AtomicParam& p = synth.params[static_cast<std::size_t>(i)];
            // The expected record must be raised and the others must not. With param -1 no index
            // matches, so none of the 64 may be raised.
            EXPECT_EQ(p.changed.load(), i == c.param) << what << " param " << i;
            if (i == c.param) {
                EXPECT_EQ(p.value.load(), c.value) << what;
            }
        }
        // Controller 9 is mapped here, yet a write to a free record must leave it free, with its
        // value still -1.
        EXPECT_TRUE(synth.params[50].isFree());
        EXPECT_EQ(synth.params[50].value.load(), -1);
    }
}

TEST(SynthDevice, ParameterTable)
{
    CoreApp::markGuiThread();
    auto owned = std::make_unique<TestSynth>();
    TestSynth& synth = *owned;
    EXPECT_EQ(synth.paramCount(), 4);
    EXPECT_EQ(synth.paramName(1), "PitchBend");
    EXPECT_EQ(synth.paramName(4), "");
    EXPECT_EQ(synth.paramName(-1), "");
    ASSERT_NE(synth.paramNamed("PitchBend"), nullptr);
    EXPECT_EQ(synth.paramNamed("PitchBend")->index, 1);
    EXPECT_EQ(synth.paramNamed("PitchBend")->max, 16383);
    EXPECT_EQ(synth.paramNamed("PitchBend")->offset, -8192);
    EXPECT_EQ(synth.paramNamed("Volume")->max, 127); // max -1 keeps 127
    EXPECT_EQ(synth.paramNamed("pitchbend"), nullptr);
    // init raised `changed` with the default, so the first block applies it.
    EXPECT_TRUE(synth.params[0].changed.load());
    EXPECT_EQ(synth.params[0].value.load(), 100);

    synth.writeParam(0, 5);
    synth.writeParam(2, 9);
    synth.writeParam(1, 0);
    // The flags have to be down before initPatch. Record 2 was just written, so its flag would
    // still be up and the check below could not show that initPatch passed it by.
    settle(synth);
    synth.initPatch();
    EXPECT_EQ(synth.readParam(0), 100);
    EXPECT_EQ(synth.readParam(1), 8192);
    EXPECT_EQ(synth.readParam(2), 9); // "ProgramChange" keeps its value
    EXPECT_FALSE(synth.params[2].changed.load());

    // Write -1: the default. Free records ignore writes and read 0.
    synth.writeParam(0, 3);
    synth.writeParam(0, -1);
    EXPECT_EQ(synth.readParam(0), 100);
    synth.writeParam(70, 5);
    EXPECT_EQ(synth.params[70].value.load(), -1);
    EXPECT_EQ(synth.readParam(70), 0);
    EXPECT_EQ(synth.readParam(5000), 0);

    std::vector<std::pair<int, int>> updates;
    Connector conns;
    conns.connect(synth.paramUpdated, [&](int i, int v) { updates.emplace_back(i, v); });
    // Sends index and value for the records in use, in index order, whether or not they changed:
    // record 2 is reported with 9 although its flag has been down since settle.
    synth.requestParams();
    EXPECT_EQ(updates, (std::vector<std::pair<int, int>>{{0, 100}, {1, 8192}, {2, 9}, {3, 0}}));
}

TEST(AtomicParam, TakeLowersBeforeReading)
{
    AtomicParam p;
    int v = 0;
    EXPECT_FALSE(p.take(v)); // free
    p.init(0, "X", 10, nullptr);
    EXPECT_TRUE(p.take(v));
    EXPECT_EQ(v, 10);
    EXPECT_FALSE(p.take(v));
    p.write(20);
    // Two writes before a take merge into one: take delivers 30, and 20 is never seen.
    p.write(30);
    EXPECT_TRUE(p.take(v));
    EXPECT_EQ(v, 30);
    static_assert(alignof(AtomicParam) == 128);
    // The flag lies in the first 128 bytes and index at the start of the next 128, so that writing
    // the flag on one thread does not disturb the cache line from which another reads index.
    EXPECT_EQ(reinterpret_cast<const char*>(&p.index) - reinterpret_cast<const char*>(&p), 128);
    EXPECT_LT(reinterpret_cast<const char*>(&p.changed) - reinterpret_cast<const char*>(&p), 128);
    static_assert(alignof(SynthDevice) >= 128);
}

namespace {

// Logs the voice's hooks in the order they run. Its getNextBlock plays the audio thread's part in
// stopping: it sees stopRequest and answers with doStopVoice.
class TestVoice : public SynthVoice
{
public:
    void prepareSource(Rate, int) override {}
    void getNextBlock(AudioBufferRef<double>) override
    {
        if (stopRequest.load())
            doStopVoice();
    }
    // Back to the MIDI scale, rounded to the nearest step: 0.5 * 127 + 0.5 gives 64, and 1.0 gives
    // 127.
    void onNoteOn(MidiValue v) override { log.push_back("on " + std::to_string(int(v.get() * 127 + 0.5))); }
    void onNoteOff(MidiValue v) override { log.push_back("off " + std::to_string(int(v.get() * 127 + 0.5))); }
    void onStop() override { log.push_back("stop"); }
    std::vector<std::string> log;
};

} // namespace

TEST(SynthVoice, NoteOnAndOff)
{
    TestVoice v;
    {
        AudioOut::ScopedOpenForTest closed(false);
        v.noteOn(60, MidiValue(1.0));
        EXPECT_FALSE(v.playing.load());
        EXPECT_TRUE(v.log.empty());
    }
    AudioOut::ScopedOpenForTest open(true);
    v.noteOn(60, MidiValue(1.0));
    EXPECT_TRUE(v.keyDown.load());
    EXPECT_TRUE(v.playing.load());
    EXPECT_EQ(v.note, 60);
    v.noteOn(60, MidiValue(0.5)); // the held note: nothing
    EXPECT_EQ(v.log, (std::vector<std::string>{"on 127"}));
    // Lifting the key does not end the sound: playing stays true, and the same note may now start
    // again.
    v.noteOff(MidiValue(0.0));
    EXPECT_FALSE(v.keyDown.load());
    EXPECT_TRUE(v.playing.load());
    EXPECT_TRUE(v.shouldRetrig());
    // The stored velocity is the 1.0 of the first call. The 0.5 given for the held note was
    // ignored whole, and the release velocity is not kept in its place either.
    v.noteOn(60, std::nullopt); // starts again, with the stored velocity
    EXPECT_EQ(v.log, (std::vector<std::string>{"on 127", "off 0", "on 127"}));
    v.noteOn(62, MidiValue(0.5));
    EXPECT_EQ(v.note, 62);
    EXPECT_EQ(v.log.back(), "on 64");
}

TEST(SynthVoice, StopVoice)
{
    TestVoice v;
    v.stopVoice(); // idle: returns at once, nothing happens
    EXPECT_TRUE(v.log.empty());
    EXPECT_FALSE(v.stopRequest.load());
    {
        AudioOut::ScopedOpenForTest open(true);
        v.noteOn(60, MidiValue(1.0));
    }
    // Output closed: stops the voice itself, without waiting.
    ASSERT_FALSE(AudioOut::isOpen());
    v.stopVoice();
    EXPECT_FALSE(v.playing.load());
    EXPECT_FALSE(v.keyDown.load());
    EXPECT_FALSE(v.stopRequest.load());
    EXPECT_EQ(v.log, (std::vector<std::string>{"on 127", "off 64", "stop"}));
}

TEST(SynthVoice, StopVoiceThroughTheAudioThread)
{
    testsupport::FakeAudioBackend fake;
    TestVoice v;
    // The voice is a local object, so the earlier source is kept and put back at the end;
    // otherwise AudioOut would go on pointing at a destroyed voice.
    IAudioSource* previous = AudioOut::setAudioSource(&v);
    Audio::Settings s;
    s.bufferSize = 16;
    ASSERT_TRUE(AudioOut::open(s));
    v.noteOn(60, MidiValue(1.0));
    fake.startThread(16);
    // Waits until a block on the fake's thread has answered the request, so that thread has to be
    // running first. The call list then shows no stop of the stream.
    v.stopVoice();
    EXPECT_FALSE(v.playing.load());
    fake.stopThread();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"open 0", "start"})); // answered, no fallback
    // Nobody pumps: the fallback runs with the stream stopped.
    v.noteOn(61, MidiValue(1.0));
    // No block comes to answer, so the stream is stopped, the voice is ended from this thread, and
    // the stream is started again: the added "stop" and "start".
    v.stopVoice();
    EXPECT_FALSE(v.playing.load());
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"open 0", "start", "stop", "start"}));
    AudioOut::close();
    AudioOut::setAudioSource(previous);
}

namespace {
class LogPanel : public MidiPanel
{
    bool hasMidiControls() const override { return true; }

public:
    explicit LogPanel(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void onSynthParamUpdated(int i, int v) override { log.push_back(name + std::to_string(i) + "=" + std::to_string(v)); }
    std::vector<std::string>& log;
    std::string name;
};
} // namespace

TEST(SynthApp, PanelsAndEdits)
{
    SynthApp app;
    EXPECT_EQ(theMidiApp(), &app);
    app.setDevice(std::make_unique<TestSynth>());
    // SynthDevice asks for at least 128-byte alignment, which a plain allocation need not give;
    // the device has to come from the aligned new.
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(app.device.get()) % 128, 0u);
    app.onEditParam(0, 42);
    EXPECT_EQ(app.device->readParam(0), 42);
    app.onEditParam(0, -1);
    EXPECT_EQ(app.device->readParam(0), 100);
    app.onEditParam(999, 3); // free record: nothing
    EXPECT_EQ(app.device->readParam(999), 0);

    std::vector<std::string> log;
    LogPanel a(log, "a"), b(log, "b");
    app.addPanel(&a);
    app.addPanel(&b);
    app.onSynthParamUpdated(1, 7);
    EXPECT_EQ(log, (std::vector<std::string>{"a1=7", "b1=7"}));
    app.removePanel(&a);
    app.onSynthParamUpdated(2, 8);
    EXPECT_EQ(log.back(), "b2=8");
    EXPECT_EQ(log.size(), 3u);
}
