/*
 * Reads and writes standard MIDI files, and plays and records their events in time. Loading splits
 * the file into chunks and turns each track chunk into events with absolute ticks; storing turns
 * these back into deltas. While playing, a timer converts elapsed time into ticks, and playTimer
 * plays the events that fall in that window. Tracks must stay sorted by tick, since playback stops
 * at the first event beyond its window. m_lock guards the position, counters, loop and tempo, and
 * tempo callbacks run after it is released because they read that state through locking methods.
 */
#include "midi/MIDI_Document.h"

#include "core/Archive.h"
#include "core/BufferT.h"
#include "core/CoreApp.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/StringUtils.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

namespace {

constexpr int kMetaTrackName = 0x03;
constexpr int kMetaMarker = 0x06;
constexpr int kMetaEndOfTrack = 0x2F;
constexpr int kMetaTempo = 0x51;
constexpr int kMetaTimeSignature = 0x58;
// The largest number that fits in the four 7-bit groups of a MIDI variable-length quantity.
constexpr long long kMaxVarLength = 0x0FFFFFFF;

int clampToInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// A tick as an int: truncated, NaN as 0, clamped to the int range.
int tickOf(double ticks)
{
    // Clamping lets NaN through, and converting NaN to int is undefined, so it is sorted out
    // first.
    if (std::isnan(ticks))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(ticks), double(INT_MIN), double(INT_MAX)));
}

// The body of a text event up to its first zero byte.
std::string textOf(const qv::vector<uint8_t>& body)
{
    const auto end = std::find(body.begin(), body.end(), uint8_t(0));
    return std::string(body.begin(), end);
}

qv::vector<uint8_t> readBody(Archive& archive)
{
    const int length = archive.readVarLength();
    // A negative length counts as 0. The bytes are then copied, so the event owns its body
    // independently of the archive's buffer.
    const std::span<const unsigned char> bytes = archive.readData(std::max(length, 0));
    return qv::vector<uint8_t>(bytes.begin(), bytes.end());
}

void writeBody(Archive& archive, const qv::vector<uint8_t>& body)
{
    // The length and the data share one cap, so the prefix matches the bytes that follow.
    archive.writeVarLength(static_cast<int>(std::min<std::size_t>(body.size(), kMaxVarLength)));
    archive.writeData(std::span<const unsigned char>(body.data(), std::min<std::size_t>(body.size(), kMaxVarLength)));
}

bool hasOneDataByte(uint8_t status)
{
    // Program change and channel pressure (0xC0-0xDF), time code quarter frame and song select
    // carry one data byte. Reading and writing both ask here, so they agree on event lengths.
    return (status >= 0xC0 && status <= 0xDF) || status == 0xF1 || status == 0xF3;
}

// Microseconds per quarter of a tempo body; 0 for a body too short or 0.
int64_t tempoOf(const MidiEvent& event)
{
    if (event.data.size() < 3)
        return 0;
    // The bytes 07 A1 20 give 500000, which is 120 beats per minute.
    return int64_t(event.data[0]) << 16 | int64_t(event.data[1]) << 8 | int64_t(event.data[2]);
}

// A time-signature body that can be used: numerator 1 or more, a
// denominator exponent of 0-7.
bool signatureOf(const MidiEvent& event, int& numerator, int& denominator)
{
    if (event.data.size() < 2 || event.data[0] < 1 || event.data[1] > 7)
        return false;
    numerator = event.data[0];
    // The file stores the denominator as a power of two: exponent 3 gives 8, so the body 06 03
    // means 6/8.
    denominator = 1 << event.data[1];
    return true;
}

// The digit width of a tick: the number of decimal digits of tpq (0 counts
// as 100).
int tickWidth(int tpq)
{
    const int q = tpq == 0 ? 100 : tpq;
    if (q < 10)
        return 1;
    if (q < 100)
        return 2;
    if (q < 1000)
        return 3;
    if (q <= 9999)
        return 4;
    return 5;
}

// An optional "-" and decimal digits; false for anything else. The value is
// kept within a range that cannot overflow the sums made of it.
bool parseNumber(const std::string& piece, long long& value)
{
    std::size_t i = 0;
    const bool negative = !piece.empty() && piece[0] == '-';
    if (negative)
        i = 1;
    // An empty piece or a lone "-" is not a number.
    if (i >= piece.size())
        return false;
    long long v = 0;
    for (; i < piece.size(); ++i) {
        if (piece[i] < '0' || piece[i] > '9')
            return false;
        // Capping after every digit keeps v * 10 + 9 well within long long however many digits
        // follow.
        v = std::min<long long>(v * 10 + (piece[i] - '0'), INT_MAX);
    }
    value = negative ? -v : v;
    return true;
}

std::vector<std::string> splitPieces(const std::string& text)
{
    std::vector<std::string> pieces;
    // Empty text gives no pieces, while "1:" gives "1" and an empty second piece, so each piece
    // keeps its place.
    if (text.empty())
        return pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        pieces.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return pieces;
}

// Bar or beat: the value minus 1, 0 when that is negative or the piece is
// not a number.
long long countPiece(const std::vector<std::string>& pieces, std::size_t index)
{
    long long v = 0;
    if (index >= pieces.size() || !parseNumber(pieces[index], v))
        return 0;
    // Bars and beats are shown from 1 and counted from 0: "3" gives 2, and both "1" and "0" give
    // 0.
    return std::max<long long>(v - 1, 0);
}

long long valuePiece(const std::vector<std::string>& pieces, std::size_t index)
{
    long long v = 0;
    if (index >= pieces.size() || !parseNumber(pieces[index], v))
        return 0;
    return v;
}

void sortByTick(qv::vector<MidiEvent>& events)
{
    // The sort is stable because the order of events on one tick matters, for instance a program
    // change placed before the note it is meant for.
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
}

} // namespace

// ---------------------------------------------------------------------------
// MidiEvent
// ---------------------------------------------------------------------------

MidiEvent MidiEvent::FromArchive(Archive& archive, int& tick, uint8_t& runningStatus)
{
    MidiEvent event;
    // The file holds the distance from the previous event; the caller's tick carries the running
    // sum through the track.
    tick = clampToInt(static_cast<long long>(tick) + archive.readVarLength());
    event.tick = tick;
    const uint8_t c = archive.readBYTE();
    // A first byte below 0x80 is already data, and the status of the previous channel event
    // applies. After 90 3C 40, the bytes 3E 40 are another note-on, for key 3E.
    if ((c & 0x80) == 0) {
        event.status = runningStatus;
        event.data1 = c;
        // Without any earlier status the event keeps status 0 and takes two data bytes; toArchive
        // writes it back the same way.
        if (runningStatus == 0 || !hasOneDataByte(runningStatus))
            event.data2 = archive.readBYTE();
        return event;
    }
    event.status = c;
    // Channel messages set the running status and 0xF0-0xF7 cancel it; 0xF8 and above leave it as
    // it is.
    if (c < 0xF0)
        runningStatus = c;
    else if (c <= 0xF7)
        runningStatus = 0;
    switch (c) {
    case 0xF0:
    case 0xF7: event.data = readBody(archive); break;
    case 0xFF:
        event.metaType = archive.readBYTE();
        event.data = readBody(archive);
        break;
    case 0xF6: break;
    default:
        // Real-time messages have no data bytes.
        if (c >= 0xF8)
            break;
        event.data1 = archive.readBYTE();
        if (!hasOneDataByte(c))
            event.data2 = archive.readBYTE();
        break;
    }
    return event;
}

void MidiEvent::toArchive(Archive& archive, int& lastTick, uint8_t* runningStatus) const
{
    // An event before lastTick is written with a delta of 0, so tracks need to be sorted for their
    // times to survive. With lastTick 480 and tick 600 the delta is 120.
    archive.writeVarLength(static_cast<int>(std::clamp<long long>(static_cast<long long>(tick) - lastTick, 0, kMaxVarLength)));
    lastTick = tick;
    if (status >= 0xF0) {
        // System and meta events always carry their status byte. Clearing the running status up to
        // 0xF7 mirrors what FromArchive does, so the next channel event writes its status in full.
        archive.writeBYTE(status);
        if (runningStatus != nullptr && status <= 0xF7)
            *runningStatus = 0;
    } else if (status >= 0x80 && (runningStatus == nullptr || *runningStatus != status)) {
        // Written when it differs from the last one, or every time if the caller passes null. A
        // status below 0x80 is left out, as it was on reading.
        archive.writeBYTE(status);
        if (runningStatus != nullptr)
            *runningStatus = status;
    }
    switch (status) {
    case 0xF0:
    case 0xF7: writeBody(archive, data); return;
    case 0xFF:
        archive.writeBYTE(metaType);
        writeBody(archive, data);
        return;
    case 0xF6: return;
    default:
        if (status >= 0xF8)
            return;
        archive.writeBYTE(data1);
        if (status == 0 || !hasOneDataByte(status))
            archive.writeBYTE(data2);
        return;
    }
}

qv::vector<uint8_t> MidiEvent::makeSysex() const
{
    qv::vector<uint8_t> bytes;
    bytes.reserve(data.size() + 1);
    // The stored body starts after the 0xF0 of the file, so the byte is put back for sending.
    bytes.push_back(0xF0);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::string printMeta(int type)
{
    switch (type) {
    case 0x00: return "Sequence No";
    case 0x01: return "Text";
    case 0x02: return "Copyright";
    case 0x03: return "Track name";
    case 0x04: return "Instrument name";
    case 0x05: return "Lyric";
    case 0x06: return "Marker";
    case 0x07: return "Cue point";
    case 0x20: return "Channel Prefix";
    case 0x21: return "Port Prefix";
    case 0x2F: return "EOT";
    case 0x51: return "Tempo";
    case 0x54: return "SMPTE Offset";
    case 0x58: return "Time Signature";
    case 0x59: return "Key Signature";
    case 0x7F: return "Seq specific";
    default: return qv::sprintf("### meta 0x%02X", type & 0xFF);
    }
}

std::string MidiEvent::toString(const MIDI_Document* document) const
{
    std::string text;
    const std::span<const unsigned char> body(data.data(), data.size());
    int n = 0, d = 0;
    if (status == 0xF0) {
        text = "F0 " + PrintBufferWithLimit(body, 32);
    } else if (status == 0xFF) {
        // Types 1-7 are the text events. A tempo or signature body that cannot be used falls
        // through to the plain byte dump, which also avoids dividing by a tempo of 0.
        if (metaType >= 1 && metaType <= 7)
            text = qv::sprintf("%s '%s'", printMeta(metaType), textOf(data));
        else if (metaType == kMetaTimeSignature && signatureOf(*this, n, d))
            text = qv::sprintf("Time %d/%d", n, d);
        else if (metaType == kMetaTempo && tempoOf(*this) > 0)
            text = qv::sprintf("Tempo %.2f", MIDI_Document::MPQN2Tempo(tempoOf(*this)));
        else
            text = qv::sprintf("%s %s", printMeta(metaType), PrintBuffer(body));
    } else {
        text = message().toString();
    }
    // The tick in bars and beats depends on the document's signature, so it is printed when a
    // document is given.
    if (document != nullptr)
        text += qv::sprintf(" (t=%06d (%s))", tick, document->printMidiTime(tick));
    return text;
}

MidiEvent MidiEvent::MakeTrackName(const std::string& name, int tick)
{
    MidiEvent event;
    event.tick = tick;
    event.status = 0xFF;
    event.metaType = kMetaTrackName;
    event.data = qv::vector<uint8_t>(name.begin(), name.end());
    return event;
}

// ---------------------------------------------------------------------------
// MidiTrack
// ---------------------------------------------------------------------------

std::string MidiTrack::trackName() const
{
    // The first name event decides, even if its text is empty.
    for (const MidiEvent& event : events)
        if (event.isMeta(kMetaTrackName))
            return textOf(event.data);
    return {};
}

void MidiTrack::setTrackName(const std::string& name)
{
    // Old names go first so that the track ends up with exactly one, placed before everything else
    // at tick 0.
    deleteMeta(kMetaTrackName);
    events.insert(events.begin(), MidiEvent::MakeTrackName(name, 0));
}

qv::vector<MidiMarker> MidiTrack::getMarkers() const
{
    qv::vector<MidiMarker> markers;
    for (const MidiEvent& event : events)
        if (event.isMeta(kMetaMarker))
            markers.push_back({event.tick, textOf(event.data)});
    return markers;
}

void MidiTrack::deleteMeta(int type)
{
    events.erase(std::remove_if(events.begin(), events.end(), [type](const MidiEvent& e) { return e.isMeta(type); }),
                 events.end());
}

void MidiTrack::addEOT()
{
    // The old marker is removed before the end is measured. One that lay beyond the last event
    // would otherwise keep the track long; the new one sits on the tick of the last remaining
    // event.
    deleteMeta(kMetaEndOfTrack);
    sortByTick(events);
    MidiEvent end;
    end.tick = events.empty() ? 0 : events.back().tick;
    end.status = 0xFF;
    end.metaType = kMetaEndOfTrack;
    events.push_back(std::move(end));
}

void MidiTrack::validateTrack()
{
    // Recorded events are just appended here; the sort inside addEOT puts them in place, after
    // existing events of the same tick.
    for (MidiEvent& event : recorded)
        events.push_back(std::move(event));
    recorded.clear();
    addEOT();
    // Naming comes last, and inserting at the front leaves the end marker at the back.
    if (trackName().empty())
        setTrackName("New Track");
}

// ---------------------------------------------------------------------------
// MIDI_MThd and chunks
// ---------------------------------------------------------------------------

void MIDI_MThd::fromArchive(Archive& archive)
{
    // Three 16-bit numbers with the high byte first, in the order the file format fixes; toArchive
    // must keep to it.
    format = static_cast<uint16_t>(archive.readValue_BE(2));
    ntracks = static_cast<uint16_t>(archive.readValue_BE(2));
    division = static_cast<uint16_t>(archive.readValue_BE(2));
}

void MIDI_MThd::toArchive(Archive& archive) const
{
    archive.writeValue_BE(format, 2);
    archive.writeValue_BE(ntracks, 2);
    archive.writeValue_BE(division, 2);
}

void MIDI_Document::Chunk::read(Archive& archive, const std::string& chunkId, uint32_t chunkSize)
{
    id = chunkId;
    size = chunkSize;
    const std::span<const unsigned char> bytes = archive.readData(chunkSize);
    data = qv::vector<uint8_t>(bytes.begin(), bytes.end());
}

void MIDI_Document::Chunk::write(Archive& archive) const
{
    archive.writeText(id, 4);
    // The length comes from the size field and not from the data, so whoever changes data must
    // keep size in step.
    archive.writeValue_BE(size, 4);
    archive.writeData(std::span<const unsigned char>(data.data(), data.size()));
}

// ---------------------------------------------------------------------------
// MIDI_Document: file
// ---------------------------------------------------------------------------

MIDI_Document::MIDI_Document(MidiDevice* device)
    : device(device), m_alive(std::make_shared<MIDI_Document*>(this))
{
    // The callback holds the address of this object, so it must stay where it is while the timer
    // can run.
    m_timer.callback = [this] { timerStep(); };
    clearDocument();
}

MIDI_Document::~MIDI_Document()
{
    // No step runs after stop(); a stop it posted before finds the handle
    // gone (both run on the GUI thread).
    stop();
    m_alive.reset();
}

bool MIDI_Document::checkHeader(const std::string& path) const
{
    return CheckFileHeader<256>(path, {"MThd"});
}

void MIDI_Document::clearDocument()
{
    clearTracks();
    header = MIDI_MThd{};
    title.clear();
    notice.clear();
    numerator = 4;
    denominator = 4;
    // 500000 microseconds per quarter are 120 beats per minute. setMPQN takes the lock itself, so
    // it is called without holding it.
    setMPQN(500000);
    allSoundOff = false;
    // A negative value marks the beat length as not yet known; meter() reports it as 0, and
    // getMidiTime then returns an empty time.
    ticksPerBeat = -1;
}

void MIDI_Document::clearTracks()
{
    // Stopping comes first, so that no timer step reads tracks being deleted. It also takes
    // m_lock, so it has to finish before the lock below.
    stop();
    tracks.clear();
    header.ntracks = 0;
    std::lock_guard lock(m_lock);
    m_counters.clear();
    m_position = 0;
    m_loopStart = 0;
    // An end below the start keeps looping inactive until real points are set.
    m_loopEnd = -1;
    m_loop = false;
}

MidiTrack* MIDI_Document::addTrack(const std::string& name)
{
    tracks.emplace_back();
    MidiTrack& track = tracks.back();
    if (!name.empty())
        track.events.push_back(MidiEvent::MakeTrackName(name, 0));
    // The header field has 16 bits, so the count stops at 65535 instead of wrapping.
    header.ntracks = static_cast<uint16_t>(std::min<std::size_t>(tracks.size(), 0xFFFF));
    if (tracks.size() > 1)
        header.format = 1;
    std::lock_guard lock(m_lock);
    // Resizing keeps the counters of the other tracks, so their place in playback is not lost.
    m_counters.resize(tracks.size(), 0);
    return &track;
}

void MIDI_Document::copyMidi(const MIDI_Document& other)
{
    if (&other == this)
        return;
    // Stops on the old device before it is replaced. Position, loop and recording state are not
    // taken over from the other document.
    stop();
    device = other.device;
    observer = other.observer;
    header = other.header;
    title = other.title;
    notice = other.notice;
    tracks = other.tracks;
    numerator = other.numerator;
    denominator = other.denominator;
    // Worked out again from the copied header: 480 ticks per quarter and denominator 8 give 240.
    // An unknown value stays unknown.
    ticksPerBeat = other.ticksPerBeat >= 0 && denominator > 0 ? header.tpq() * 4 / denominator : -1;
    {
        std::lock_guard lock(m_lock);
        m_counters = qv::vector<int>(tracks.size(), 0);
    }
    // Comes last because it announces the tempo, and listeners should find the tracks and
    // signature already copied.
    setMPQN(other.mpqn);
}

void MIDI_Document::readChunk(Archive& archive, const std::string&, uint32_t size)
{
    // The default skips a foreign chunk. The target is limited to the archive's size in case the
    // chunk claims more than is left.
    archive.seek(std::min<long long>(archive.pos() + size, archive.size()));
}

void MIDI_Document::onReadMidiEvent(const MidiEvent&) {}

void MIDI_Document::readTrack(MidiTrack& track, Archive& archive, int size)
{
    const long long end = std::min<long long>(archive.pos() + std::max(size, 0), archive.size());
    // Ticks and running status start afresh in every track.
    int tick = 0;
    uint8_t status = 0;
    while (archive.pos() < end) {
        MidiEvent event = MidiEvent::FromArchive(archive, tick, status);
        onReadMidiEvent(event);
        track.events.push_back(std::move(event));
    }
    sortByTick(track.events);
    // An event may read past the declared end, or the loop may stop right on it; either way the
    // next chunk starts here.
    archive.seek(end);
}

bool MIDI_Document::loadDocument(Archive& archive)
{
    while (archive.pos() < archive.size()) {
        const std::string id(archive.readText(4));
        // A file that ends within a chunk heading is not an error; what was read so far is kept.
        if (archive.pos() >= archive.size())
            break;
        const uint32_t length = archive.readValue_BE(4);
        if (archive.pos() >= archive.size())
            break;
        const long long start = archive.pos();
        const long long end = std::min<long long>(start + length, archive.size());
        if (id == "MThd") {
            header.fromArchive(archive);
            // Time conversions divide by this number, so a file without it is refused.
            if (header.tpq() == 0) {
                status = "Illegal file";
                return false;
            }
            // A header longer than its three fields is skipped to its declared end; a shorter one
            // does not move the archive back.
            archive.seek(std::max(archive.pos(), end));
        } else if (id == "MTrk") {
            // addTrack counts the tracks really found, replacing the number the header declared.
            addTrack("");
            readTrack(tracks.back(), archive, static_cast<int>(std::min<long long>(end - start, INT_MAX)));
        } else {
            readChunk(archive, id, length);
        }
    }
    {
        std::lock_guard lock(m_lock);
        // Waits until all chunks are read, since the header sets the ticks per quarter. A
        // signature in the first track may replace it below.
        ticksPerBeat = header.tpq() * 4 / denominator;
    }
    if (tracks.empty())
        return true;
    bool tempoChanged = false;
    for (const MidiEvent& event : tracks.front().events) {
        // Just the meta events at tick 0 of the first track set the starting values; later ones
        // take effect when they are played.
        if (event.tick != 0 || event.status != 0xFF)
            continue;
        std::string text = textOf(event.data);
        std::lock_guard lock(m_lock);
        switch (event.metaType) {
        case 0x02: notice = qx<char>::trim(text); break;
        case kMetaTrackName: title = qx<char>::trim(text); break;
        // applyTempo stands on the left of the || so that it runs for every tempo event, even
        // after one has already succeeded.
        case kMetaTempo: tempoChanged = applyTempo(event) || tempoChanged; break;
        case kMetaTimeSignature: applySignature(event); break;
        default: break;
        }
    }
    // notifyTempo takes the lock itself, so it waits until the loop has released it.
    if (tempoChanged)
        notifyTempo();
    return true;
}

void MIDI_Document::writeTrack(const MidiTrack& track, Archive& archive, bool useRunningStatus) const
{
    // Delta time and running status restart for each track, as the reader expects.
    int lastTick = 0;
    uint8_t status = 0;
    for (const MidiEvent& event : track.events)
        event.toArchive(archive, lastTick, useRunningStatus ? &status : nullptr);
}

bool MIDI_Document::storeDocument(Archive& archive)
{
    // The header is brought in line with the tracks before it is written, since code may have
    // changed the list directly.
    header.ntracks = static_cast<uint16_t>(std::min<std::size_t>(tracks.size(), 0xFFFF));
    if (tracks.size() > 1)
        header.format = 1;
    archive.writeText("MThd", 4);
    // The length is known only once the body is written, so each body stands between these two
    // size calls.
    archive.willPutSize();
    header.toArchive(archive);
    archive.putSizeBE(true);
    for (const MidiTrack& track : tracks) {
        archive.writeText("MTrk", 4);
        archive.willPutSize();
        writeTrack(track, archive, runningStatus);
        archive.putSizeBE(true);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tempo and signature
// ---------------------------------------------------------------------------

double MIDI_Document::MPQN2Tempo(int64_t microseconds)
{
    // 500000 microseconds give 60 / 0.5 = 120. Callers keep 0 out, as it would divide by zero.
    return 60.0 / (double(microseconds) / 1000000.0);
}

void MIDI_Document::setTempo(double beatsPerMinute)
{
    // The negated test also catches NaN. 12000000 microseconds are 5 beats per minute, the slowest
    // tempo; the cap of 300 below gives 200000.
    if (!(beatsPerMinute >= 5)) {
        setMPQN(12000000);
        return;
    }
    setMPQN(static_cast<int64_t>(60000000.0 / std::min(beatsPerMinute, 300.0)));
}

void MIDI_Document::setMPQN(int64_t microseconds)
{
    if (microseconds <= 0)
        return;
    const double beatsPerMinute = MPQN2Tempo(microseconds);
    {
        // Both numbers change under one lock, so they always describe the same tempo. The
        // callbacks follow outside it because they may ask for the time or position.
        std::lock_guard lock(m_lock);
        mpqn = microseconds;
        bpm = beatsPerMinute;
    }
    onMPQN();
    tempo(beatsPerMinute);
}

void MIDI_Document::onMPQN() {}

void MIDI_Document::setSignature(int n, int d)
{
    if (n < 1 || d < 1)
        return;
    std::lock_guard lock(m_lock);
    numerator = n;
    denominator = d;
    // Ticks of one beat: 480 per quarter in 6/8 give 240. The division drops any fraction.
    ticksPerBeat = header.tpq() * 4 / d;
}

// With the lock held; the caller tells about a change after releasing it.
bool MIDI_Document::applyTempo(const MidiEvent& event)
{
    const int64_t us = tempoOf(event);
    if (us <= 0)
        return false;
    mpqn = us;
    bpm = MPQN2Tempo(us);
    return true;
}

void MIDI_Document::applySignature(const MidiEvent& event)
{
    int n = 0, d = 0;
    // An unusable body leaves the current signature in force. Like applyTempo, this expects the
    // caller to hold the lock.
    if (!signatureOf(event, n, d))
        return;
    numerator = n;
    denominator = d;
    ticksPerBeat = header.tpq() * 4 / d;
}

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

double MIDI_Document::ticks_to_time(double ticks) const
{
    // One snapshot under the lock keeps tempo and resolution consistent within the sum. At 480
    // ticks per quarter and 500000 microseconds, 960 ticks last 1 second.
    const Meter m = meter();
    return m.tpq > 0 ? ticks * double(m.mpqn) / m.tpq / 1000000.0 : 0.0;
}

double MIDI_Document::time_to_ticks(double seconds) const
{
    const Meter m = meter();
    return m.mpqn > 0 ? seconds * m.tpq * 1000000.0 / double(m.mpqn) : 0.0;
}

MidiTime MIDI_Document::getMidiTime(double ticks) const
{
    const Meter m = meter();
    const long long tpb = m.beatTicks;
    const long long bar = tpb * m.numerator;
    // Without a beat length there is nothing to divide by, so the time stays at its default.
    if (tpb == 0 || bar <= 0)
        return {};
    const long long n = tickOf(ticks);
    // With 480 ticks per beat in 4/4 a bar has 1920, so tick 2500 is bar 1, beat 1, tick 100, all
    // counted from 0.
    return {clampToInt(n / bar), clampToInt(n % bar / tpb), clampToInt(n % bar % tpb)};
}

int MIDI_Document::getTicks(const MidiTime& time) const
{
    const Meter m = meter();
    // The inverse of getMidiTime: (1 * 4 + 1) * 480 + 100 = 2500. The sum is made in long long and
    // clamped at the end.
    return clampToInt((static_cast<long long>(time.bar) * m.numerator + time.beat) * m.beatTicks + time.tick);
}

std::string MIDI_Document::printMidiTime(const MidiTime& time) const
{
    if (time.bar < 0 || time.beat < 0 || time.tick < 0)
        return {};
    // Bars and beats are printed from 1 but ticks from 0, so bar 1, beat 1, tick 100 becomes
    // "2:2:100".
    return qv::sprintf("%d:%d:%s", time.bar + 1, time.beat + 1, qv::itos_width(time.tick, tickWidth(header.tpq())));
}

std::string MIDI_Document::printMidiTime(double ticks) const
{
    return printMidiTime(getMidiTime(ticks));
}

std::string MIDI_Document::printCurrentMidiTime() const
{
    return printMidiTime(position());
}

int MIDI_Document::parseMidiTime(const std::string& text) const
{
    const std::vector<std::string> pieces = splitPieces(text);
    // Pieces are read from the left and missing ones count as 0: in 4/4 with 480 ticks per beat,
    // "3" is the start of the third bar, tick 3840.
    const long long bar = countPiece(pieces, 0);
    const long long beat = countPiece(pieces, 1);
    const long long tick = valuePiece(pieces, 2);
    const Meter m = meter();
    return clampToInt((bar * m.numerator + beat) * m.beatTicks + tick);
}

std::string MIDI_Document::printMidiDuration(const MidiTime& time) const
{
    // A duration counts from 0 and folds bars into beats: 1 bar, 1 beat and 100 ticks in 4/4 print
    // as "5:100".
    const long long beats = static_cast<long long>(time.bar) * meter().numerator + time.beat;
    if (beats == 0)
        return qv::itos(time.tick);
    return qv::sprintf("%lld:%s", beats, qv::itos_width(time.tick, tickWidth(header.tpq())));
}

std::string MIDI_Document::printMidiDuration(double ticks) const
{
    return printMidiDuration(getMidiTime(ticks));
}

int MIDI_Document::parseMidiDuration(const std::string& text) const
{
    const std::vector<std::string> pieces = splitPieces(text);
    if (pieces.empty())
        return 0;
    // Durations are read from the right, so a lone number means ticks. "5:100" gives 5 * 480 + 100
    // = 2500 at 480 ticks per beat; pieces further left are ignored.
    const long long tick = valuePiece(pieces, pieces.size() - 1);
    const long long beats = pieces.size() >= 2 ? valuePiece(pieces, pieces.size() - 2) : 0;
    return clampToInt(beats * meter().beatTicks + tick);
}

std::string MIDI_Document::printStatus() const
{
    return qv::sprintf("'%s' %.2f %d/%d tpqn=%d q=%d", title, bpm, numerator, denominator, header.tpq(), ticksPerBeat);
}

// ---------------------------------------------------------------------------
// Transport
// ---------------------------------------------------------------------------

bool MIDI_Document::isPlaying() const
{
    return m_timer.isRunning();
}

void MIDI_Document::play()
{
    if (device == nullptr || m_timer.isRunning())
        return;
    // Runs before the timer starts, so the first step already sees the position moved to the loop
    // start.
    onPlay();
    if (observer != nullptr)
        observer->onPlayingChanged(true);
    // Both marks start at the present, so the first step does not count the time spent stopped.
    m_lastStep = m_previousStep = std::chrono::steady_clock::now();
    m_timer.start(std::chrono::milliseconds(2));
    playing();
}

void MIDI_Document::onPlay()
{
    if (device != nullptr) {
        MidiOutPort& port = device->mainOutPort();
        for (int channel = 0; channel < 16; ++channel) {
            // Controllers and pitch bend left over from earlier playing would otherwise colour the
            // new start.
            port.resetControllers(channel);
            port.resetPitchBend(channel);
        }
    }
    std::lock_guard lock(m_lock);
    // With the loop on, playing begins at its start; otherwise it goes on from the current
    // position.
    if (m_loop) {
        resetCounters();
        m_position = m_loopStart;
    }
}

void MIDI_Document::stop()
{
    // The timer stops first, so that no step reads the tracks while the
    // recorded events are merged.
    const bool wasPlaying = device != nullptr && m_timer.isRunning();
    if (wasPlaying)
        m_timer.stop();
    int recording = -1;
    {
        // Taking the track number and clearing it in one locked step makes recordMessage drop
        // whatever arrives from now on, so the merge below can work on the track without the lock.
        std::lock_guard lock(m_lock);
        recording = m_recordTrack;
        m_recordTrack = -1;
    }
    // Runs even if the timer was not going, so a recording is merged in either case.
    if (recording >= 0 && recording < static_cast<int>(tracks.size()))
        tracks[std::size_t(recording)].validateTrack();
    if (!wasPlaying)
        return;
    onStop();
    stopped();
    if (observer != nullptr) {
        observer->onPlayingChanged(false);
        observer->onPositionChanged();
    }
}

void MIDI_Document::onStop()
{
    allNotesOff();
}

void MIDI_Document::togglePlay()
{
    if (m_timer.isRunning())
        stop();
    else
        play();
}

void MIDI_Document::timerStep()
{
    const auto now = std::chrono::steady_clock::now();
    // The time really passed is measured, so a late timer call is made up for in the next window
    // instead of slowing the music.
    const double seconds = std::chrono::duration<double>(now - m_lastStep).count();
    m_previousStep = m_lastStep;
    m_lastStep = now;
    const Meter m = meter();
    // At 120 beats per minute and 480 ticks per quarter, 2 ms are 1.92 ticks; the fraction is kept
    // in m_position.
    const double ticks = m.tpq * seconds * 1000000.0 / double(m.mpqn);
    if (!playTimer(ticks))
        return;
    std::weak_ptr<MIDI_Document*> alive = m_alive;
    // The stop is posted so that the timer is not halted from within its own callback. The weak
    // handle lets a document that has since been destroyed be skipped.
    CoreApp::post([alive] {
        if (const auto document = alive.lock())
            (*document)->stop();
    });
}

void MIDI_Document::resetCounters()
{
    m_counters = qv::vector<int>(tracks.size(), 0);
}

void MIDI_Document::playWindow(std::size_t track, double from, double ticks, bool& tempoChanged)
{
    // Tracks may have been added or removed since the counters were made.
    if (m_counters.size() != tracks.size())
        m_counters.resize(tracks.size(), 0);
    const qv::vector<MidiEvent>& events = tracks[track].events;
    int& counter = m_counters[track];
    const double end = from + ticks;
    while (counter < static_cast<int>(events.size())) {
        const MidiEvent& event = events[std::size_t(counter)];
        // The window includes its start but not its end, so an event on the border of two steps
        // plays once: from 10 over 5 ticks covers 10 up to, but not including, 15.
        if (event.tick >= end)
            break;
        // After a jump the counters start at 0, and events before the window are passed over
        // without being sent.
        if (event.tick >= from)
            playEventLocked(event, tempoChanged);
        ++counter;
    }
}

bool MIDI_Document::finishedLocked() const
{
    for (const MidiTrack& track : tracks) {
        const double last = track.events.empty() ? 0 : track.events.back().tick;
        // The position must be beyond the last event, not on it, because an event on the position
        // belongs to the next window. An empty track ends at 0.
        if (!(m_position > last))
            return false;
    }
    return true;
}

bool MIDI_Document::playTimer(double ticks)
{
    if (std::isnan(ticks) || ticks < 0)
        ticks = 0;
    bool finished = false;
    bool looping = false;
    int recordTrack = -1;
    bool tempoChanged = false;
    {
        std::lock_guard lock(m_lock);
        double step = ticks;
        // A negative overshoot means no wrap in this step; 0 is a wrap that lands exactly on the
        // loop end.
        double overshoot = -1;
        const bool loopActive = m_loop && m_loopEnd > m_loopStart;
        if (loopActive && m_position + ticks >= m_loopEnd) {
            // With a loop from 0 to 1920, position 1919 and 3 ticks to go, 1 tick is played up to
            // the end and 2 from the start. The overshoot is limited to one loop length, so a long
            // delay wraps once.
            step = std::max(0.0, m_loopEnd - m_position);
            overshoot = std::min(m_position + ticks - m_loopEnd, double(m_loopEnd - m_loopStart));
        }
        for (std::size_t t = 0; t < tracks.size(); ++t)
            playWindow(t, m_position, step, tempoChanged);
        m_position += step;
        if (overshoot >= 0) {
            // Notes whose note-off lies beyond the loop end would otherwise keep sounding.
            // allNotesOff does not take the lock, so it can be called here.
            allNotesOff();
            resetCounters();
            m_position = m_loopStart;
            for (std::size_t t = 0; t < tracks.size(); ++t)
                playWindow(t, m_position, overshoot, tempoChanged);
            m_position += overshoot;
        }
        finished = finishedLocked();
        looping = m_loop;
        recordTrack = m_recordTrack;
    }
    if (tempoChanged)
        notifyTempo();
    // Called without the lock, since an observer is likely to ask for position().
    if (observer != nullptr)
        observer->onPositionChanged();
    if (!finished || looping)
        return false;
    // While recording, playing goes on past the last event until someone stops it.
    return recordTrack == -1;
}

double MIDI_Document::playTrack(int track, double from, double ticks)
{
    bool tempoChanged = false;
    {
        std::lock_guard lock(m_lock);
        // Shares the track's counter with playTimer, so events it passes are not played again
        // there until the counters are reset.
        if (track >= 0 && track < static_cast<int>(tracks.size()))
            playWindow(std::size_t(track), from, ticks, tempoChanged);
    }
    if (tempoChanged)
        notifyTempo();
    return from;
}

void MIDI_Document::playEvent(const MidiEvent& event)
{
    bool tempoChanged = false;
    {
        std::lock_guard lock(m_lock);
        playEventLocked(event, tempoChanged);
    }
    if (tempoChanged)
        notifyTempo();
}

void MIDI_Document::notifyTempo()
{
    onMPQN();
    tempo(MPQN2Tempo(meter().mpqn));
}

MIDI_Document::Meter MIDI_Document::meter() const
{
    std::lock_guard lock(m_lock);
    // An unknown beat length becomes 0, so callers need to test for just one value before
    // dividing.
    return {mpqn, numerator, ticksPerBeat > 0 ? ticksPerBeat : 0, header.tpq()};
}

void MIDI_Document::playEventLocked(const MidiEvent& event, bool& tempoChanged)
{
    // Channel messages and system exclusive go to the device, while tempo and signature change the
    // document even without one. Other events have no effect on playback.
    if (event.status >= 0x80 && event.status < 0xF0) {
        if (device != nullptr) {
            MidiMessage message = event.message();
            device->mainOutPort().sendMidiMessage(message, SendNormal);
        }
    } else if (event.status == 0xF0) {
        if (device != nullptr) {
            const qv::vector<uint8_t> bytes = event.makeSysex();
            device->mainOutPort().drvSend(std::span<const uint8_t>(bytes.data(), bytes.size()));
        }
    } else if (event.isMeta(kMetaTempo)) {
        // As on loading, the call stands first so that it is not skipped once a change is noted.
        tempoChanged = applyTempo(event) || tempoChanged;
    } else if (event.isMeta(kMetaTimeSignature)) {
        applySignature(event);
    }
}

void MIDI_Document::allNotesOff()
{
    if (device == nullptr)
        return;
    MidiOutPort& port = device->mainOutPort();
    for (int channel = 0; channel < 16; ++channel) {
        if (allSoundOff)
            port.sendSoundsOff(channel);
        else
            port.sendNotesOff(channel);
    }
}

void MIDI_Document::moveToTick(double tick)
{
    std::lock_guard lock(m_lock);
    // Counters only move forward, so a jump back needs them at 0; the next window passes over what
    // lies before the new position.
    resetCounters();
    m_position = std::isnan(tick) ? 0 : tick;
}

void MIDI_Document::setLoopPoints(int start, int end)
{
    std::lock_guard lock(m_lock);
    // Accepted in any order; playTimer loops only while the end is greater than the start.
    m_loopStart = start;
    m_loopEnd = end;
}

void MIDI_Document::setLoop(bool on)
{
    std::lock_guard lock(m_lock);
    m_loop = on;
}

void MIDI_Document::record(int track)
{
    if (track < 0 || track >= static_cast<int>(tracks.size()))
        return;
    {
        std::lock_guard lock(m_lock);
        // Set before play() so that the first timer step already knows about the recording and
        // does not end it at the last event.
        m_recordTrack = track;
    }
    play();
}

void MIDI_Document::recordMessage(MidiMessage message)
{
    // Real-time messages such as clock arrive constantly and are not part of the music.
    if (message.status() >= 0xF8)
        return;
    std::lock_guard lock(m_lock);
    if (m_recordTrack < 0 || m_recordTrack >= static_cast<int>(tracks.size()))
        return;
    MidiEvent event;
    // The position is cut to a whole tick: 479.9 is recorded at 479.
    event.tick = tickOf(m_position);
    event.status = message.status();
    event.data1 = message.data1();
    event.data2 = message.data2();
    // Kept apart from the events being played, whose order and counters stay intact; validateTrack
    // merges them after the stop.
    tracks[std::size_t(m_recordTrack)].recorded.push_back(std::move(event));
}

bool MIDI_Document::finishedPlaying() const
{
    std::lock_guard lock(m_lock);
    return finishedLocked();
}

int MIDI_Document::maxTick() const
{
    int last = 0;
    for (const MidiTrack& track : tracks)
        if (!track.events.empty())
            last = std::max(last, track.events.back().tick);
    // Relies on sorted tracks, where the last event has the greatest tick.
    return last;
}

qv::vector<int> MIDI_Document::getPeriodNotes(int channel, int fromTick, int toTick, int lowKey, int highKey) const
{
    // The set removes repeated keys and returns them in rising order.
    std::set<int> keys;
    const uint8_t noteOn = static_cast<uint8_t>(0x90 | (channel & 0x0F));
    for (const MidiTrack& track : tracks) {
        // The binary search needs the track sorted; the span includes fromTick but not toTick.
        auto it = std::lower_bound(track.events.begin(), track.events.end(), fromTick,
                                   [](const MidiEvent& e, int tick) { return e.tick < tick; });
        for (; it != track.events.end() && it->tick < toTick; ++it)
            if (it->status == noteOn && it->data2 > 0 && it->data1 >= lowKey && it->data1 <= highKey)
                keys.insert(it->data1);
    }
    return qv::vector<int>(keys.begin(), keys.end());
}

double MIDI_Document::position() const
{
    // The timer step changes this value under the same lock, so readers take it too.
    std::lock_guard lock(m_lock);
    return m_position;
}

int MIDI_Document::loopStart() const
{
    std::lock_guard lock(m_lock);
    return m_loopStart;
}

int MIDI_Document::loopEnd() const
{
    std::lock_guard lock(m_lock);
    return m_loopEnd;
}

bool MIDI_Document::loop() const
{
    std::lock_guard lock(m_lock);
    return m_loop;
}

int MIDI_Document::recordTrack() const
{
    std::lock_guard lock(m_lock);
    return m_recordTrack;
}
