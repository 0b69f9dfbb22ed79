#pragma once
// MIDI_Document: a standard MIDI file (a header and tracks of timed events)
// as a document. It reads and writes the file, keeps each track in time
// order, converts between ticks, seconds and bar:beat:tick texts, records
// short messages into a track at the play position, and plays the tracks
// through the main output port of its device on a repeating 2 ms timer,
// with optional loop points.
//
// Threads: playback steps run on the timer thread. The play position, the
// loop, the next-event counters and the record track are shared with the
// GUI thread under one lock; tracks, tempo and signature are changed on the
// GUI thread only while playback is stopped (the timer step itself applies
// tempo and signature events under the lock).
#include "core/Document.h"
#include "core/Signal.h"
#include "core/Timer.h"
#include "core/Vector.h"
#include "midi/MidiMessage.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class Archive;
class MidiDevice;
class MIDI_Document;

struct MidiEvent
{
    int32_t tick = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    // The type of a meta event (status FF).
    uint8_t metaType = 0;
    // The body of a system-exclusive event (the bytes after F0, F7
    // included) or of a meta event.
    qv::vector<uint8_t> data;

    // Reads one event: its delta is added to `tick`; `runningStatus` is the
    // status in force (0 for none) and is updated.
    static MidiEvent FromArchive(Archive& archive, int& tick, uint8_t& runningStatus);
    // Writes the event after the one at `lastTick`; a null `runningStatus`
    // writes every status byte.
    void toArchive(Archive& archive, int& lastTick, uint8_t* runningStatus) const;
    // F0 followed by the body.
    qv::vector<uint8_t> makeSysex() const;
    // The monitor text; with a document, " (t=<tick> (<bar:beat:tick>))"
    // follows.
    std::string toString(const MIDI_Document* document) const;
    // A track-name meta event.
    static MidiEvent MakeTrackName(const std::string& name, int tick);

    bool isMeta(int type) const { return status == 0xFF && metaType == type; }
    MidiMessage message() const { return MidiMessage(status, data1, data2); }
};

// The name of a meta event type: "Tempo", "Marker" ... "### meta 0x%02X".
std::string printMeta(int type);

struct MidiTime
{
    int32_t bar = 0;
    int32_t beat = 0;
    int32_t tick = 0;
};

struct MidiMarker
{
    int32_t tick = 0;
    std::string text;
};

class MidiTrack
{
public:
    // The text of the first track-name event (up to a zero byte); empty
    // when none.
    std::string trackName() const;
    // Removes every track-name event and puts one at tick 0 in front.
    void setTrackName(const std::string& name);
    qv::vector<MidiMarker> getMarkers() const;
    // Moves the recorded events in, ends the track with one end-of-track
    // event and names a track without a name "New Track".
    void validateTrack();
    // Sorts the events by tick (equal ticks keep their order) and ends the
    // track with exactly one end-of-track event at the last event's tick.
    void addEOT();
    void deleteMeta(int type);

    qv::vector<MidiEvent> events;
    qv::vector<MidiEvent> recorded;
};

struct MIDI_MThd
{
    uint16_t format = 0;
    uint16_t ntracks = 0;
    uint16_t division = 480;

    void fromArchive(Archive& archive);
    void toArchive(Archive& archive) const;
    // Ticks per quarter note: the division, or its low byte for a time-code
    // division (bit 15 set).
    int tpq() const { return (division & 0x8000) != 0 ? division & 0xFF : division; }
};

// Told about playback; position changes come from the timer thread.
class MidiPlayObserver
{
public:
    virtual ~MidiPlayObserver() = default;
    virtual void onPlayingChanged(bool playing) = 0;
    virtual void onPositionChanged() = 0;
};

class MIDI_Document : public Document
{
public:
    // A chunk of any id, kept as it is.
    struct Chunk
    {
        std::string id;
        uint32_t size = 0;
        qv::vector<uint8_t> data;

        void read(Archive& archive, const std::string& chunkId, uint32_t chunkSize);
        void write(Archive& archive) const;
    };

    explicit MIDI_Document(MidiDevice* device);
    // Stops first.
    ~MIDI_Document() override;

    // ---- the file ----------------------------------------------------------
    bool checkHeader(const std::string& path) const override;
    void clearDocument() override;
    // False with the status "Illegal file" for a header whose ticks per
    // quarter note are 0; anything else loads as far as the data goes.
    bool loadDocument(Archive& archive) override;
    bool storeDocument(Archive& archive) override;
    virtual void play();
    virtual void stop();
    // Called for a chunk that is neither "MThd" nor "MTrk"; the default
    // passes over it.
    virtual void readChunk(Archive& archive, const std::string& id, uint32_t size);
    virtual void onReadMidiEvent(const MidiEvent& event);
    // Resets the controllers and pitch bend of the 16 channels and, with the
    // loop on, moves to its start.
    virtual void onPlay();
    // All notes off.
    virtual void onStop();
    // One playback step of `ticks`; true when the end was reached.
    virtual bool playTimer(double ticks);
    // After every change of the tempo.
    virtual void onMPQN();

    void clearTracks();
    MidiTrack* addTrack(const std::string& name);
    void copyMidi(const MIDI_Document& other);
    void writeTrack(const MidiTrack& track, Archive& archive, bool runningStatus) const;
    void readTrack(MidiTrack& track, Archive& archive, int size);

    // ---- tempo and signature ------------------------------------------------
    void setTempo(double bpm);
    void setMPQN(int64_t microseconds);
    static double MPQN2Tempo(int64_t microseconds);
    // Ignores a numerator or denominator below 1.
    void setSignature(int numerator, int denominator);

    // ---- time ---------------------------------------------------------------
    double ticks_to_time(double ticks) const;
    double time_to_ticks(double seconds) const;
    MidiTime getMidiTime(double ticks) const;
    int getTicks(const MidiTime& time) const;
    std::string printMidiTime(double ticks) const;
    std::string printMidiTime(const MidiTime& time) const;
    std::string printCurrentMidiTime() const;
    int parseMidiTime(const std::string& text) const;
    std::string printMidiDuration(double ticks) const;
    std::string printMidiDuration(const MidiTime& time) const;
    int parseMidiDuration(const std::string& text) const;
    std::string printStatus() const;

    // ---- transport ------------------------------------------------------------
    void togglePlay();
    bool isPlaying() const;
    void moveToTick(double tick);
    void setLoopPoints(int start, int end);
    void setLoop(bool on);
    void record(int track);
    void recordMessage(MidiMessage message);
    bool finishedPlaying() const;
    int maxTick() const;
    void allNotesOff();
    double playTrack(int track, double from, double ticks);
    void playEvent(const MidiEvent& event);
    // The keys of the note-ons with a velocity on the channel in [from, to)
    // between the two keys, each once, ascending.
    qv::vector<int> getPeriodNotes(int channel, int fromTick, int toTick, int lowKey, int highKey) const;

    double position() const;
    int loopStart() const;
    int loopEnd() const;
    bool loop() const;
    int recordTrack() const;

    // ---- state ----------------------------------------------------------------
    qv::vector<MidiTrack> tracks;
    MIDI_MThd header;
    std::string title;
    std::string notice;
    int64_t mpqn = 500000;
    double bpm = 120;
    int numerator = 4;
    int denominator = 4;
    // -1 until a file is read or a signature is set.
    int ticksPerBeat = -1;
    MidiDevice* device = nullptr;
    MidiPlayObserver* observer = nullptr;
    // Stopping sends All Sound Off instead of All Notes Off.
    bool allSoundOff = false;
    // Writing leaves out repeated status bytes.
    bool runningStatus = true;

    qv::signal<> playing;
    qv::signal<> stopped;
    qv::signal<double> tempo;

private:
    // Tempo and signature as one consistent reading; beatTicks is 0 when
    // there is no signature.
    struct Meter
    {
        int64_t mpqn;
        int numerator;
        int beatTicks;
        int tpq;
    };
    Meter meter() const;
    // With the lock held: true when the tempo changed.
    bool applyTempo(const MidiEvent& event);
    void applySignature(const MidiEvent& event);
    // Without the lock: onMPQN and the tempo signal.
    void notifyTempo();
    void playEventLocked(const MidiEvent& event, bool& tempoChanged);
    // Plays one track's events in [from, from + ticks) from its counter.
    void playWindow(std::size_t track, double from, double ticks, bool& tempoChanged);
    bool finishedLocked() const;
    void timerStep();
    void resetCounters();

    // Recursive: a send made by a step may come back (a processor recording
    // what goes out) on the same thread.
    mutable std::recursive_mutex m_lock;
    double m_position = 0;
    qv::vector<int> m_counters;
    int m_loopStart = 0;
    int m_loopEnd = -1;
    bool m_loop = false;
    int m_recordTrack = -1;
    Timer m_timer;
    std::chrono::steady_clock::time_point m_lastStep;
    std::chrono::steady_clock::time_point m_previousStep;
    // Tasks posted to the GUI thread run only while the document lives.
    std::shared_ptr<MIDI_Document*> m_alive;
};
