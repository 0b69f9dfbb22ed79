// Standard MIDI files: events with running status, the header's tempo and
// signature, time texts, tracks, the file written and read back, event
// texts, playback steps through a recording port, hostile files and
// playback on the real timer while the GUI thread moves the position.
#include "core/Archive.h"
#include "core/BufferT.h"
#include "core/CoreApp.h"
#include "midi/MIDI_Document.h"
#include "midi/MidiPort.h"
#include "tests/midi/MidiDeviceTestSupport.h"
#include "tests/midi/MidiPortTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using testsupport::FakeMidiBackend;
using testsupport::MidiBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// Most significant byte first, as MIDI files store their numbers: 480 becomes 00 00 01 E0.
Bytes be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// A negative declared size means the true size of the body. Any other value goes into the length
// field as given while the body stays unchanged, which lets a test build a chunk that lies about
// its length.
Bytes chunk(const char* id, const Bytes& body, int64_t declared = -1)
{
    Bytes out(id, id + 4);
    const Bytes size = be32(declared < 0 ? uint32_t(body.size()) : uint32_t(declared));
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The body is six bytes whatever length says, so length 4 claims two bytes fewer than really
// follow. A division of 480 is stored as 01 E0.
Bytes header(int format, int ntracks, int division, int length = 6)
{
    Bytes body = {uint8_t(format >> 8), uint8_t(format), uint8_t(ntracks >> 8), uint8_t(ntracks),
                  uint8_t(division >> 8), uint8_t(division)};
    return chunk("MThd", body, length);
}

// The left operand is a copy that gets extended, so sums can be chained without changing their
// parts.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes archiveBytes(Archive& archive)
{
    Buffer buffer;
    archive.toBuffer(buffer);
    return Bytes(buffer.begin(), buffer.end());
}

// Uses EXPECT_TRUE because a fatal assertion cannot return a value; after a failed store the
// caller still gets whatever bytes were written.
Bytes stored(MIDI_Document& document)
{
    Archive archive;
    EXPECT_TRUE(document.storeDocument(archive));
    return archiveBytes(archive);
}

// Clears the document first, so nothing from an earlier load can pass for the content of this
// file.
bool load(MIDI_Document& document, const Bytes& file)
{
    document.clearDocument();
    Archive archive;
    archive.openBufferRead(file);
    return document.loadDocument(archive);
}

MidiEvent shortEvent(int tick, uint8_t status, uint8_t data1, uint8_t data2)
{
    MidiEvent e;
    e.tick = tick;
    e.status = status;
    e.data1 = data1;
    e.data2 = data2;
    return e;
}

// The body is the payload alone, without the type and length bytes that precede it in a file.
MidiEvent meta(int tick, uint8_t type, Bytes body)
{
    MidiEvent e;
    e.tick = tick;
    e.status = 0xFF;
    e.metaType = type;
    e.data = qv::vector<uint8_t>(body.begin(), body.end());
    return e;
}

// Cuts a stream of short messages into one per message.
std::vector<MidiMessage> messagesOf(const MidiBytes& bytes)
{
    std::vector<MidiMessage> out;
    for (std::size_t i = 0; i < bytes.size();) {
        // Each message must begin with its own status byte, since running status is not resolved
        // here. With 90 3C 40 B0 7B 00 the index goes 0, 3, 6 and two messages come out; data
        // bytes cut off at the end read as 0.
        const uint8_t status = bytes[i];
        const int length = MidiMessage::lengthOf(status);
        const uint8_t d1 = length > 1 && i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const uint8_t d2 = length > 2 && i + 2 < bytes.size() ? bytes[i + 2] : 0;
        out.emplace_back(status, d1, d2);
        i += std::size_t(length);
    }
    return out;
}

// A device whose main output goes to the fake backend's "Synth".
class PlayerTest : public FakeMidiTest
{
protected:
    PlayerTest()
    {
        // The order matters: the destination exists before the ports are initialised, and the port
        // has its name before it is opened.
        synth = fake->addDestination("Synth");
        InitMidiPorts();
        device.mainOutPort().name = "Synth";
        EXPECT_TRUE(device.mainOutPort().open());
    }
    // Members are destroyed after this body, so tasks still queued run while the device is alive.
    ~PlayerTest() override { CoreApp::runPendingTasks(); }

    // Takes the log and empties it, so each call returns only what was sent since the last one. A
    // call whose result is dropped serves to discard earlier output.
    std::vector<MidiMessage> sent()
    {
        const std::vector<MidiMessage> out = messagesOf(fake->bytes(synth));
        fake->clearSent();
        return out;
    }

    MidiEndpoint synth = 0;
    devicetest::TestSynth device;
};

} // namespace

TEST(MidiEvents, RunningStatusIsReadAndLeftOutWhenWriting)
{
    // Note on, then a running-status note; a meta event and a real-time byte
    // keep the running status, a system-exclusive message clears it.
    const Bytes track = {0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C, 0x00, 0x00, 0xFF, 0x01, 0x01, 'A', 0x00, 0x3D,
                         0x00, 0x00, 0xF8, 0x05, 0x3E, 0x00, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x3F, 0x01};
    Archive archive;
    archive.openBufferRead(track);
    MidiTrack read;
    MIDI_Document document(nullptr);
    // The bytes are bare track content without a chunk header, so the length is passed in
    // separately.
    document.readTrack(read, archive, int(track.size()));
    struct Expected
    {
        int tick;
        uint8_t status, data1, data2;
    };
    // Ticks are running sums of the deltas, so the single delta of 5 moves each later event to
    // tick 5. The final pair 3F 01 follows the system-exclusive message, has no status left to
    // reuse, and is kept with status 0.
    const std::vector<Expected> expected = {{0, 0x90, 0x3C, 0x40}, {0, 0x90, 0x3C, 0x00}, {0, 0xFF, 0, 0},
                                            {0, 0x90, 0x3D, 0x00}, {0, 0xF8, 0, 0},       {5, 0x90, 0x3E, 0x00},
                                            {5, 0xF0, 0, 0},       {5, 0x00, 0x3F, 0x01}};
    ASSERT_EQ(read.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.events[i].tick, expected[i].tick);
        EXPECT_EQ(read.events[i].status, expected[i].status);
        EXPECT_EQ(read.events[i].data1, expected[i].data1);
        EXPECT_EQ(read.events[i].data2, expected[i].data2);
    }
    // The leading F0 lives in the status field and not in the data; makeSysex() puts it back in
    // front.
    EXPECT_EQ(read.events[6].data, (qv::vector<uint8_t>{0xF7}));
    EXPECT_EQ(read.events[6].makeSysex(), (qv::vector<uint8_t>{0xF0, 0xF7}));

    MidiTrack two;
    two.events = {read.events[0], read.events[1]};
    Archive with, without;
    document.writeTrack(two, with, true);
    document.writeTrack(two, without, false);
    // The last argument of writeTrack() turns running status on: the second note then drops its
    // repeated 0x90 and the output is 7 bytes instead of 8. No end-of-track event is added in
    // either case.
    EXPECT_EQ(archiveBytes(with), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C, 0x00}));
    EXPECT_EQ(archiveBytes(without), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0x90, 0x3C, 0x00}));
}

TEST(MidiDocumentFile, HeaderTrackGivesTitleTempoAndSignature)
{
    const Bytes track = Bytes{0x00, 0xFF, 0x03, 0x06, 'S', 'o', 'n', 'g', ' ', ' '} +
                        Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20} +
                        Bytes{0x00, 0xFF, 0x58, 0x04, 0x03, 0x03, 0x18, 0x08} + Bytes{0x00, 0xFF, 0x2F, 0x00};
    CoreApp::markGuiThread();
    MIDI_Document document(nullptr);
    std::vector<double> tempos;
    auto connection = document.tempo.connect([&](double bpm) { tempos.push_back(bpm); });
    ASSERT_TRUE(load(document, header(0, 1, 480) + chunk("MTrk", track)));
    // The two trailing spaces of the stored name are removed.
    EXPECT_EQ(document.title, "Song");
    // The tempo bytes 07 A1 20 are 500000 microseconds per quarter note, and 60000000 / 500000 =
    // 120 beats per minute.
    EXPECT_EQ(document.mpqn, 500000);
    EXPECT_DOUBLE_EQ(document.bpm, 120.0);
    EXPECT_EQ(document.numerator, 3);
    // The file stores the denominator as a power of two, so 3 means 8. A beat is then an eighth
    // note: 480 * 4 / 8 = 240 ticks.
    EXPECT_EQ(document.denominator, 8);
    EXPECT_EQ(document.ticksPerBeat, 240);
    EXPECT_EQ(document.printStatus(), "'Song' 120.00 3/8 tpqn=480 q=240");
    ASSERT_FALSE(tempos.empty());
    EXPECT_DOUBLE_EQ(tempos.back(), 120.0);

    // The tempo is held between 5 and 300: 400 becomes 300, or 60000000 / 300 = 200000
    // microseconds, and 3 becomes 5, or 12000000. The signal reports the limited value, not the
    // requested one.
    document.setTempo(400);
    EXPECT_EQ(document.mpqn, 200000);
    document.setTempo(3);
    EXPECT_EQ(document.mpqn, 12000000);
    EXPECT_DOUBLE_EQ(tempos.back(), 5.0);
}

TEST(MidiDocumentTime, TextsAndTheirParsing)
{
    MIDI_Document document(nullptr);
    // Without a signature every position is the start.
    EXPECT_EQ(document.printMidiTime(1930), "1:1:000");
    // Without a signature the bar and beat fields add nothing, and only the 10 ticks count.
    EXPECT_EQ(document.parseMidiTime("2:1:10"), 10);
    document.setSignature(4, 4);
    document.setSignature(4, 0); // ignored
    // Still the 4/4 value, so the zero denominator changed nothing.
    EXPECT_EQ(document.ticksPerBeat, 480);

    struct Case
    {
        std::string text;
        int ticks;
    };
    // Bars and beats count from 1 and ticks from 0, with 1920 ticks to a 4/4 bar: "2:1:010" is
    // 1920 + 0 + 10 = 1930. An unreadable or absent field adds nothing, so "x:2:5" is 480 + 5, and
    // "1:1:5q" loses its tick field altogether. Negative ticks pass through, and a result too
    // large for an int stops at its maximum.
    for (const Case& c : std::vector<Case>{{"2:1:010", 1930}, {"3", 3840}, {"0", 0}, {"1", 0}, {"", 0},
                                           {"1:2", 480}, {"x:2:5", 485}, {"1:1:-5", -5}, {"1:1:5q", 0},
                                           {"99999999999:1:0", 2147483647}}) {
        EXPECT_EQ(document.parseMidiTime(c.text), c.ticks) << c.text;
    }
    EXPECT_EQ(document.printMidiTime(1930), "2:1:010");
    EXPECT_EQ(document.printMidiTime(0), "1:1:000");
    // A negative position has no text, although the parser accepts a negative tick field.
    EXPECT_EQ(document.printMidiTime(-5), "");
    // Positions beyond the int range print like the largest int.
    EXPECT_EQ(document.printMidiTime(1e30), document.printMidiTime(2147483647.0));
    // Durations count beats from 0, unlike positions: 490 is one beat of 480 plus 10. Below one
    // beat only the ticks are printed, without padding.
    EXPECT_EQ(document.printMidiDuration(490), "1:010");
    EXPECT_EQ(document.printMidiDuration(10), "10");
    EXPECT_EQ(document.parseMidiDuration("1:010"), 490);
    // In a three-part duration the leading field is ignored, so the 7 adds nothing.
    EXPECT_EQ(document.parseMidiDuration("7:1:010"), 490);
    EXPECT_EQ(document.getTicks(document.getMidiTime(1930)), 1930);
    // No tempo has been set, so the default of half a second per quarter note applies: 960 / 480 *
    // 0.5 = 1.0.
    EXPECT_DOUBLE_EQ(document.ticks_to_time(960), 1.0);
    EXPECT_DOUBLE_EQ(document.time_to_ticks(0.5), 480);

    document.header.division = 96;
    document.setSignature(4, 4);
    // The tick field is as wide as the ticks of a beat need, two digits for 96 and three for 480.
    // The position is one bar of 384 ticks plus 5.
    EXPECT_EQ(document.printMidiTime(96 * 4 + 5), "2:1:05");
}

TEST(MidiDocumentTracks, ValidationNamesAndEndsTracks)
{
    MIDI_Document document(nullptr);
    MidiTrack* track = document.addTrack("");
    // Assigning the whole list drops anything addTrack() put there. The end-of-track event at tick
    // 5 is misplaced on purpose, ahead of notes that come later.
    track->events = {shortEvent(10, 0x90, 60, 100), meta(5, 0x2F, {}), shortEvent(10, 0x80, 60, 0),
                     shortEvent(400, 0x90, 62, 100)};
    track->recorded = {shortEvent(300, 0x80, 62, 0)};
    // Merges the recorded events, orders all by tick, adds a name at tick 0 and leaves one end
    // event at the last tick. The six events are the name, the notes at 10, 10, 300 and 400, and
    // the end at 400.
    track->validateTrack();
    EXPECT_EQ(track->trackName(), "New Track");
    EXPECT_EQ(track->events.front().tick, 0);
    ASSERT_EQ(track->events.size(), 6u);
    EXPECT_TRUE(track->events.back().isMeta(0x2F));
    EXPECT_EQ(track->events.back().tick, 400);
    EXPECT_EQ(std::count_if(track->events.begin(), track->events.end(),
                            [](const MidiEvent& e) { return e.isMeta(0x2F); }),
              1);
    // Events of one tick keep their order.
    EXPECT_EQ(track->events[1].status, 0x90);
    EXPECT_EQ(track->events[2].status, 0x80);
    EXPECT_TRUE(track->recorded.empty());
    EXPECT_EQ(document.header.format, 0);

    MidiTrack* bass = document.addTrack("Bass");
    ASSERT_FALSE(bass->events.empty());
    EXPECT_TRUE(bass->events.front().isMeta(0x03));
    EXPECT_EQ(bass->trackName(), "Bass");
    // A lone track keeps format 0; the second one switches the header to format 1.
    EXPECT_EQ(document.header.format, 1);
    EXPECT_EQ(document.header.ntracks, 2);

    bass->events.push_back(meta(20, 0x06, {'V', 'e', 'r', 's', 'e'}));
    const auto markers = bass->getMarkers();
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].tick, 20);
    EXPECT_EQ(markers[0].text, "Verse");
}

TEST(MidiDocumentFile, ThreeTracksWriteReadAndWriteTheSameBytes)
{
    MIDI_Document document(nullptr);
    document.addTrack("Conductor")->events.push_back(meta(0, 0x51, {0x07, 0xA1, 0x20}));
    MidiTrack* piano = document.addTrack("Piano");
    piano->events.push_back(shortEvent(0, 0x90, 60, 100));
    piano->events.push_back(shortEvent(0, 0x90, 64, 100));
    piano->events.push_back(shortEvent(480, 0x80, 60, 0));
    MidiTrack* drums = document.addTrack("Drums");
    MidiEvent sysex;
    sysex.tick = 100;
    sysex.status = 0xF0;
    sysex.data = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    drums->events.push_back(sysex);
    drums->events.push_back(shortEvent(200, 0x99, 36, 127));
    // Validation gives each track its final order and end event before the first store, so both
    // stores start from the same normal form.
    for (MidiTrack& t : document.tracks)
        t.validateTrack();

    const Bytes first = stored(document);
    // The chunk name MThd, a length of 6, format 1, three tracks and the division 0x01E0 = 480.
    const Bytes start = {0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x03, 0x01, 0xE0};
    ASSERT_GE(first.size(), start.size());
    EXPECT_EQ(Bytes(first.begin(), first.begin() + long(start.size())), start);

    MIDI_Document reread(nullptr);
    ASSERT_TRUE(load(reread, first));
    ASSERT_EQ(reread.tracks.size(), 3u);
    // The title comes from the name of the first track.
    EXPECT_EQ(reread.title, "Conductor");
    // Index 1, because the name event comes first in the track.
    EXPECT_EQ(reread.tracks[2].events[1].data, sysex.data);
    // Storing the reread document must reproduce every byte, which catches anything lost or
    // reordered while loading.
    EXPECT_EQ(stored(reread), first);
}

TEST(MidiDocumentTexts, EventTexts)
{
    MIDI_Document document(nullptr);
    document.setSignature(4, 4);
    struct Case
    {
        MidiEvent event;
        std::string text;
    };
    // Known types are decoded, and an unknown one prints its number and bytes. The last two bodies
    // give no usable value, so they fall back to the type's name and the raw bytes instead of
    // reading past a short body.
    const std::vector<Case> cases = {
        {meta(0, 0x51, {0x07, 0xA1, 0x20}), "Tempo 120.00"},
        {meta(0, 0x58, {0x03, 0x03, 0x18, 0x08}), "Time 3/8"},
        {meta(0, 0x06, {'V', 'e', 'r', 's', 'e'}), "Marker 'Verse'"},
        {meta(0, 0x7E, {0x01, 0x02}), "### meta 0x7E 01 02"},
        {meta(0, 0x51, {0x07, 0xA1}), "Tempo 07 A1"},
        {meta(0, 0x58, {0x04, 0x28}), "Time Signature 04 28"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.event.toString(nullptr), c.text);
    EXPECT_EQ(printMeta(0x2F), "EOT");
    EXPECT_EQ(printMeta(0x7E), "### meta 0x7E");

    const MidiEvent note = shortEvent(1930, 0x90, 60, 100);
    const std::string plain = note.toString(nullptr);
    // With a document the text gains the tick, padded to six digits, and the musical position:
    // 1930 is one bar of 1920 plus 10.
    EXPECT_EQ(note.toString(&document), plain + " (t=001930 (2:1:010))");
}

TEST_F(PlayerTest, ALoopStepSwitchesNotesOffWrapsAndPlaysTheRemainder)
{
    MIDI_Document document(&device);
    MidiTrack* track = document.addTrack("");
    track->events = {shortEvent(0, 0x90, 60, 100), shortEvent(10, 0x90, 62, 100), shortEvent(30, 0x90, 64, 100),
                     shortEvent(1910, 0x90, 70, 100), shortEvent(1930, 0x90, 72, 100)};
    document.setLoopPoints(0, 1920);
    document.setLoop(true);
    document.moveToTick(1900);
    // Discards anything the setup sent, so the count below covers the step alone.
    sent();

    // The step runs from 1900 to 1940, 20 ticks past the loop end. It plays the note at 1910,
    // sends controller 0x7B on all 16 channels, wraps to 0 and plays the remaining 20 ticks with
    // the notes at 0 and 10. That makes 1 + 16 + 2 = 19 messages; the notes at 30 and 1930 stay
    // silent.
    EXPECT_FALSE(document.playTimer(40));
    const std::vector<MidiMessage> messages = sent();
    ASSERT_EQ(messages.size(), 19u);
    EXPECT_EQ(messages[0], MidiMessage(0x90, 70, 100));
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(messages[std::size_t(1 + channel)], MidiMessage(uint8_t(0xB0 | channel), 0x7B, 0));
    EXPECT_EQ(messages[17], MidiMessage(0x90, 60, 100));
    EXPECT_EQ(messages[18], MidiMessage(0x90, 62, 100));
    EXPECT_DOUBLE_EQ(document.position(), 20);
}

TEST_F(PlayerTest, WithoutLoopTheLastStepReportsTheEnd)
{
    MIDI_Document document(&device);
    document.addTrack("")->events = {shortEvent(0, 0x90, 60, 100), shortEvent(100, 0x80, 60, 0)};
    document.addTrack("");
    int steps = 0;
    // The limit of 100 ends the test if the end is never reported.
    while (!document.playTimer(30) && steps < 100)
        ++steps;
    // Three steps reach tick 90 and return false; the fourth covers 90 to 120, plays the event at
    // 100 and returns true, so it is not counted.
    EXPECT_EQ(steps, 3);
    EXPECT_GT(document.position(), 100);
    EXPECT_TRUE(document.finishedPlaying());
    EXPECT_EQ(document.maxTick(), 100);
    EXPECT_EQ(messagesOf(fake->bytes(synth)),
              (std::vector<MidiMessage>{MidiMessage(0x90, 60, 100), MidiMessage(0x80, 60, 0)}));
}

TEST(MidiDocumentRecording, RecordedMessagesAreStampedAndMergedOnStop)
{
    MIDI_Document document(nullptr);
    document.addTrack("Take")->events = {shortEvent(0, 0x90, 60, 100), shortEvent(50, 0x80, 60, 0)};
    document.record(0);
    EXPECT_EQ(document.recordTrack(), 0);
    // The fraction is dropped when a message is stamped: 100.7 becomes tick 100.
    document.moveToTick(100.7);
    document.recordMessage(MidiMessage(0x90, 64, 90));
    // The real-time byte is not recorded, as the event count after the stop shows.
    document.recordMessage(MidiMessage(0xF8, 0, 0));
    // Past the last event but recording: playback does not end.
    EXPECT_FALSE(document.playTimer(10));
    document.stop();
    EXPECT_EQ(document.recordTrack(), -1);
    const MidiTrack& track = document.tracks[0];
    // The name, the two original notes, the recorded note and the end event, which moves to the
    // tick of the recorded note.
    ASSERT_EQ(track.events.size(), 5u);
    EXPECT_EQ(track.events[3].tick, 100);
    EXPECT_EQ(track.events[3].message(), MidiMessage(0x90, 64, 90));
    EXPECT_TRUE(track.events[4].isMeta(0x2F));
    EXPECT_EQ(track.events[4].tick, 100);
    document.record(5); // no such track
    EXPECT_EQ(document.recordTrack(), -1);
}

TEST(MidiDocumentNotes, PeriodNotesAreUniqueAndAscending)
{
    MIDI_Document document(nullptr);
    document.addTrack("")->events = {shortEvent(0, 0x90, 67, 100),   shortEvent(10, 0x90, 60, 100),
                                     shortEvent(20, 0x90, 73, 100),  shortEvent(30, 0x90, 62, 0),
                                     shortEvent(40, 0x91, 64, 100),  shortEvent(1920, 0x90, 65, 100)};
    document.addTrack("")->events = {shortEvent(5, 0x90, 67, 80), shortEvent(1000, 0x90, 72, 80),
                                     shortEvent(1500, 0x80, 61, 80)};
    // Takes channel 0, ticks 0 up to but not including 1920, and keys 60 to 72 inclusive, over
    // both tracks. Left out are 73 (too high), 62 (velocity 0 is a note off), 64 (channel 1), 65
    // (at tick 1920) and 61 (a note off); 67 occurs twice but is listed once.
    EXPECT_EQ(document.getPeriodNotes(0, 0, 1920, 60, 72), (qv::vector<int>{60, 67, 72}));
}

TEST_F(PlayerTest, HostileFilesLoadOrAreRefusedAndPlaySafely)
{
    const Bytes note = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00};
    Bytes twenty = header(1, 20, 480);
    // Tracks 16 to 19 share channels 0 to 3 with the first four, but the key 40 + t still tells
    // every track apart.
    for (int t = 0; t < 20; ++t)
        twenty = twenty + chunk("MTrk", Bytes{0x00, uint8_t(0x90 | (t % 16)), uint8_t(40 + t), 0x40});
    struct Case
    {
        const char* name;
        Bytes file;
        bool loads;
    };
    // Only a division without usable ticks is refused; the other damage must still load. In "body
    // past the end" the length 8F FF FF 7F means 33554431 bytes with one byte present. In "huge
    // deltas" each delta is 268435455 ticks, the largest that four bytes can hold, and their sum
    // 536870910 still fits an int.
    const std::vector<Case> cases = {
        {"short header", header(0, 1, 480, 4) + chunk("MTrk", note), true},
        {"time-code division of 0", header(0, 1, 0x8000) + chunk("MTrk", note), false},
        {"division 0", header(0, 1, 0) + chunk("MTrk", note), false},
        {"twenty tracks", twenty, true},
        {"short tempo", header(0, 1, 480) + chunk("MTrk", Bytes{0x00, 0xFF, 0x51, 0x02, 0x00, 0x10} + note), true},
        {"zero tempo", header(0, 1, 480) + chunk("MTrk", Bytes{0x00, 0xFF, 0x51, 0x03, 0, 0, 0} + note), true},
        {"huge exponent", header(0, 1, 480) + chunk("MTrk", Bytes{0x00, 0xFF, 0x58, 0x02, 0x04, 0x28} + note), true},
        {"zero numerator", header(0, 1, 480) + chunk("MTrk", Bytes{0x00, 0xFF, 0x58, 0x02, 0x00, 0x02} + note), true},
        {"track past the end", header(0, 1, 480) + chunk("MTrk", note, 0x7FFFFFF0), true},
        {"body past the end", header(0, 1, 480) + chunk("MTrk", Bytes{0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01}), true},
        {"huge deltas", header(0, 1, 1) + chunk("MTrk", Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40, 0xFF, 0xFF,
                                                               0xFF, 0x7F, 0x3C, 0x00}), true},
        {"no header", chunk("MTrk", note) + Bytes{'M', 'T'}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDI_Document document(&device);
        const bool loaded = load(document, c.file);
        EXPECT_EQ(loaded, c.loads);
        // A refused file is checked for its status text only; the rest of the loop needs a loaded
        // document.
        if (!loaded) {
            EXPECT_EQ(document.status, "Illegal file");
            continue;
        }
        // Every loadable case must end with the defaults, which shows that the malformed tempo and
        // signature events were ignored and not applied in part.
        EXPECT_EQ(document.mpqn, 500000);
        EXPECT_EQ(document.numerator, 4);
        EXPECT_EQ(document.denominator, 4);
        sent();
        // Ten seconds of 2 ms steps.
        const double step = document.time_to_ticks(0.002);
        // The result of playTimer() is ignored on purpose, so stepping goes on past the end of
        // short files. With a division of 480 a step is 1.92 ticks, 9600 in all.
        for (int i = 0; i < 5000; ++i)
            document.playTimer(step);
        EXPECT_FALSE(document.printMidiTime(document.position()).empty());
        EXPECT_FALSE(document.printCurrentMidiTime().empty());
        for (const MidiTrack& track : document.tracks)
            for (const MidiEvent& event : track.events)
                (void)event.toString(&document);
        const std::vector<MidiMessage> messages = sent();
        if (std::string(c.name) == "twenty tracks") {
            // Each note is sent exactly once and in track order, however many steps follow.
            ASSERT_EQ(messages.size(), 20u);
            for (int t = 0; t < 20; ++t)
                EXPECT_EQ(messages[std::size_t(t)], MidiMessage(uint8_t(0x90 | (t % 16)), uint8_t(40 + t), 0x40));
        }
    }
}

TEST_F(PlayerTest, TheTimerPlaysWhileTheGuiThreadMovesAndRecords)
{
    CoreApp::markGuiThread();
    // Held by pointer so that the test can destroy the document before it runs the queued tasks.
    auto document = std::make_unique<MIDI_Document>(&device);
    MidiTrack* track = document->addTrack("Busy");
    for (int tick = 0; tick < 100000; tick += 5)
        track->events.push_back(shortEvent(tick, 0x90, uint8_t(tick % 128), 1));
    track->events.push_back(meta(5000, 0x51, {0x01, 0x00, 0x00}));
    std::atomic<int> positions{0};
    document->play();
    ASSERT_TRUE(document->isPlaying());
    document->record(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        // The counter grows by 7 each round, so its parity flips and the loop is switched on and
        // off in turn. Positions range up to 1999 while the loop end stays between 1000 and 1499,
        // so some moves land beyond the loop.
        document->moveToTick(positions.fetch_add(7) % 2000);
        document->setLoopPoints(0, 1000 + positions.load() % 500);
        document->setLoop(positions.load() % 2 == 0);
        document->recordMessage(MidiMessage(0x90, 60, 100));
        (void)document->printCurrentMidiTime();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    document->stop();
    EXPECT_FALSE(document->isPlaying());
    // Stopping has merged the recorded events into the track, so the separate list is empty again.
    EXPECT_FALSE(document->tracks[0].recorded.size() > 0);
    EXPECT_FALSE(messagesOf(fake->bytes(synth)).empty());

    // A stop posted by a last step runs nothing once the document is gone.
    document->tracks.clear();
    document->addTrack("")->events.push_back(shortEvent(0, 0x90, 1, 1));
    document->play();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The deadline keeps a timer that never finishes from hanging the test.
    while (!document->finishedPlaying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The pause leaves the last step time to post its stop. The document must go before the queue
    // runs; in the other order the task would find it alive and the case would not be tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    document.reset();
    CoreApp::runPendingTasks();
}

namespace {

// Records into the document what playback sends, on the sending thread.
class EchoSynth : public devicetest::TestSynth
{
public:
    // Called from within playTimer(), so recordMessage() is entered while the same thread is still
    // inside the playback step. Recording must not wait for something that step holds.
    void onSend(MidiOutPort& port, MidiMessage message) override
    {
        devicetest::TestSynth::onSend(port, message);
        if (document != nullptr)
            document->recordMessage(message);
    }
    // Not owned. While it is null, sends are passed on without being recorded.
    MIDI_Document* document = nullptr;
};

} // namespace

TEST_F(PlayerTest, APlaybackSendMayRecordOnTheSameThread)
{
    EchoSynth echo;
    echo.mainOutPort().name = "Synth";
    ASSERT_TRUE(echo.mainOutPort().open());
    MIDI_Document document(nullptr);
    document.addTrack("Take")->events = {shortEvent(5, 0x90, 60, 100)};
    document.addTrack("Echo");
    document.record(1);
    document.device = &echo;
    echo.document = &document;
    // The step covers ticks 0 to 10 and plays the note at 5. It passes the last event but returns
    // false, because recording keeps playback open.
    EXPECT_FALSE(document.playTimer(10));
    // Cleared before the stop, so nothing sent from here on is recorded.
    echo.document = nullptr;
    document.stop();
    // The track name, the echoed note and the end event.
    ASSERT_EQ(document.tracks[1].events.size(), 3u);
    EXPECT_EQ(document.tracks[1].events[1].message(), MidiMessage(0x90, 60, 100));
    // Stamped with the position at the start of the step.
    EXPECT_EQ(document.tracks[1].events[1].tick, 0);
}
