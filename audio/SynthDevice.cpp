/*
 * Carries parameter changes and notes from MIDI input and panels to a software synthesizer, and
 * stops its voices across threads. MIDI messages become either playNote calls or parameter writes;
 * panel edits take the same writeParam path. Each write leaves a pending flag that take()
 * consumes, so neither side locks. Voices keep separate key and playing flags, and a stop is a
 * request that doStopVoice() acknowledges by clearing it.
 */
#include "audio/SynthDevice.h"

#include "audio/AudioOut.h"
#include "core/Event.h"

// ---- AtomicParam

void AtomicParam::init(int idx, std::string_view n, int def, std::function<void(int)> cb, int mn, int mx, int off,
                       const std::string& u, const qv::vector<std::string>& vals)
{
    index = idx;
    name = std::string(n);
    defaultValue = def;
    callback = std::move(cb);
    min = mn;
    // -1 means no maximum was given and keeps the record's current one, 127 in a fresh record.
    if (mx != -1)
        max = mx;
    offset = off;
    unit = u;
    values = vals;
    value.store(def, std::memory_order_relaxed);
    // Raised from the start, so the first take() delivers the default.
    changed.store(true, std::memory_order_release);
}

void AtomicParam::write(int v) noexcept
{
    if (index == -1)
        return;
    // No clamping to min and max happens here: 500 written to a 0..127 parameter is stored as 500.
    value.store(v == -1 ? defaultValue : v, std::memory_order_relaxed);
    changed.store(true, std::memory_order_release);
}

int AtomicParam::read() const noexcept
{
    return index == -1 ? 0 : value.load(std::memory_order_acquire);
}

bool AtomicParam::take(int& out) noexcept
{
    // The plain load spares the costlier exchange when nothing is pending.
    if (index == -1 || !changed.load(std::memory_order_relaxed))
        return false;
    // The flag must drop before the value is read. If 20 is written just after the exchange, this
    // call may already return 20 and the next returns it again; in the opposite order that write
    // could be lost.
    if (!changed.exchange(false, std::memory_order_acquire))
        return false;
    out = value.load(std::memory_order_relaxed);
    return true;
}

// ---- SynthDevice

bool SynthDevice::processMidiInput(MidiInPort&, MidiMessage message)
{
    const int status = message.status();
    const int type = status & 0xF0;
    if (status >= 0x80 && status <= 0xEF && (status & 0x0F) != channel)
        return false;
    const int d1 = message.data1();
    const int d2 = message.data2();
    switch (type) {
    case 0x80:
        playNote(false, d1, MidiValue(d2 / 127.0));
        break;
    case 0x90:
        // A note-on with velocity 0 is a release by MIDI convention; it carries no release
        // velocity, so the middle value 64 stands in.
        if (d2 > 0)
            playNote(true, d1, MidiValue(d2 / 127.0));
        else
            playNote(false, d1, MidiValue(64 / 127.0));
        break;
    case 0xB0:
        writeParam(mapMidiController(d1), d2);
        break;
    case 0xD0:
        writeParam(mapChannelAfterTouch(), d1);
        break;
    case 0xE0:
        // Two 7-bit halves, low one first: data bytes 0 and 64 give 8192, the centre, and 127 and
        // 127 give 16383.
        writeParam(mapPitchBend(), d2 * 128 + d1);
        break;
    default:
        break;
    }
    return true;
}

int SynthDevice::paramCount() const
{
    int n = 0;
    // The first free record ends the count, so parameters must be initialised without gaps: with
    // 0, 1 and 3 set, the count is 2.
    while (n < kMaxParams && params[static_cast<std::size_t>(n)].index != -1)
        ++n;
    return n;
}

int SynthDevice::mapMidiController(int) const
{
    return -1;
}

int SynthDevice::mapChannelAfterTouch() const
{
    return -1;
}

int SynthDevice::mapPitchBend() const
{
    return -1;
}

void SynthDevice::playNote(bool, int, MidiValue) {}

std::string_view SynthDevice::paramName(int index) const
{
    if (index < 0 || index >= paramCount())
        return {};
    return params[static_cast<std::size_t>(index)].name;
}

const AtomicParam* SynthDevice::paramNamed(std::string_view name) const
{
    const int count = paramCount();
    for (int i = 0; i < count; ++i)
        if (params[static_cast<std::size_t>(i)].name == name)
            return &params[static_cast<std::size_t>(i)];
    return nullptr;
}

AtomicParam* SynthDevice::paramNamed(std::string_view name)
{
    // as_const selects the const overload; without it this function would call itself forever.
    return const_cast<AtomicParam*>(std::as_const(*this).paramNamed(name));
}

void SynthDevice::initPatch()
{
    const int count = paramCount();
    for (int i = 0; i < count; ++i) {
        AtomicParam& p = params[static_cast<std::size_t>(i)];
        if (p.index != -1 && p.name != "ProgramChange")
            p.write(p.defaultValue);
    }
}

void SynthDevice::requestParams()
{
    const int count = paramCount();
    for (int i = 0; i < count; ++i)
        paramUpdated(i, params[static_cast<std::size_t>(i)].read());
}

void SynthDevice::writeParam(int index, int value) noexcept
{
    // Also drops the -1 that the default MIDI mappings return for an unmapped control.
    if (index < 0 || index >= kMaxParams)
        return;
    params[static_cast<std::size_t>(index)].write(value);
}

int SynthDevice::readParam(int index) const noexcept
{
    if (index < 0 || index >= kMaxParams)
        return 0;
    return params[static_cast<std::size_t>(index)].read();
}

// ---- SynthVoice

void SynthVoice::noteOn(int n, std::optional<MidiValue> vel)
{
    if (!AudioOut::isOpen())
        return;
    if (keyDown.load(std::memory_order_acquire) && n == note)
        return;
    note = static_cast<uint8_t>(n);
    // Without a velocity, the voice reuses its previous one.
    if (vel)
        velocity = *vel;
    onNoteOn(velocity);
    // Raised after onNoteOn, so a thread that sees either flag up also sees the prepared note.
    keyDown.exchange(true, std::memory_order_acq_rel);
    playing.exchange(true, std::memory_order_acq_rel);
}

void SynthVoice::noteOff(MidiValue vel)
{
    // playing stays up, so a release tail can still sound.
    keyDown.exchange(false, std::memory_order_acq_rel);
    onNoteOff(vel);
}

void SynthVoice::doStopVoice()
{
    keyDown.exchange(false, std::memory_order_acq_rel);
    onNoteOff(MidiValue(0.5));
    onStop();
    playing.exchange(false, std::memory_order_acq_rel);
    // Cleared last: the thread waiting in stopVoice() takes this as proof that the steps above are
    // done.
    stopRequest.store(false, std::memory_order_release);
}

void SynthVoice::stopVoice()
{
    if (!playing.load(std::memory_order_acquire))
        return;
    stopRequest.exchange(true, std::memory_order_acq_rel);
    if (AudioOut::isOpen()) {
        const bool answered = qv::busy_wait_for(AudioTimeout(), [this] {
            return !stopRequest.load(std::memory_order_acquire);
        });
        if (answered)
            return;
    }
    // No audio thread, or it did not answer in time: stop the stream first so
    // that no callback renders the voice while it is stopped here.
    const bool suspended = AudioOut::suspendStream();
    // The audio thread may have answered between the timeout and the suspension, so the request is
    // checked again to avoid stopping twice.
    if (stopRequest.load(std::memory_order_acquire))
        doStopVoice();
    if (suspended)
        AudioOut::resumeStream();
}

// ---- SynthApp

void SynthApp::onSynthParamUpdated(int index, int value)
{
    const auto panels = openPanels();
    for (SynthClient* panel : panels)
        panel->onSynthParamUpdated(index, value);
}

void SynthApp::beginEditParam(int) {}

void SynthApp::onEditParam(int index, int value)
{
    if (device)
        device->writeParam(index, value);
}

void SynthApp::endEditParam(int) {}
