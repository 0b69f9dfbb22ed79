#pragma once
// The framework of the program's MIDI-driven software synthesizers.
//
// SynthDevice: an abstract synthesizer that is both a MIDI processor (it sees
// incoming short messages on the MIDI thread before the instrument device)
// and an audio source (the mixer renders it on the audio thread). Its
// parameters live in a fixed table of AtomicParam records that any thread may
// write and the audio thread reads without locks.
// SynthVoice: one voice, itself an audio source, with a stop hand-shake
// between the GUI thread and the audio thread.
// SynthDeviceOwner / SynthApp: the owner of the application's synthesizer,
// and the application's MIDI object extended with it.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio/IAudioSource.h"
#include "core/Signal.h"
#include "core/Vector.h"
#include "midi/MidiApp.h"
#include "midi/MidiClient.h"
#include "midi/MidiMessage.h"
#include "midi/MidiValue.h"

// One synthesizer parameter. The live fields (value, changed) own the first
// 128-byte line of the record; the descriptive fields follow on the next ones.
//
// Hand-over: writers store the value, then raise `changed` (release); the
// audio thread lowers `changed` with an exchange (acquire) and then reads the
// value, so a write landing during a block is applied in the next one.
struct alignas(128) AtomicParam
{
    std::atomic<int> value{-1};
    std::atomic<bool> changed{false};

    alignas(128) int index = -1; // -1: a free record
    std::string name;
    int defaultValue = 0;
    int min = 0;
    int max = 127;
    int offset = 0; // shown value = value + offset
    std::string unit;
    qv::vector<std::string> values;
    std::function<void(int)> callback; // audio thread, with the new value

    void init(int index, std::string_view name, int defaultValue, std::function<void(int)> callback, int min = 0,
              int max = -1, int offset = 0, const std::string& unit = {},
              const qv::vector<std::string>& values = {});

    // Write rule: ignored on a free record; -1 writes the default.
    void write(int v) noexcept;
    // Read rule: a free record reads 0.
    int read() const noexcept;
    bool isFree() const noexcept { return index == -1; }

    // Audio thread: if a write is pending, lowers `changed`, reads the value
    // into `out` and returns true.
    bool take(int& out) noexcept;
};

class SynthDevice : public IMidiProcessor, public IAudioSource
{
public:
    static constexpr int kMaxParams = 4096;

    SynthDevice() = default;
    ~SynthDevice() override = default;
    SynthDevice(const SynthDevice&) = delete;
    SynthDevice& operator=(const SynthDevice&) = delete;

    // MIDI thread. A channel message on another channel returns false; notes
    // go to playNote, controllers, channel aftertouch and pitch bend write
    // their mapped parameter; everything else returns true.
    bool processMidiInput(MidiInPort& port, MidiMessage message) override;

    virtual void startSynth() {}
    virtual bool stopSynth() { return false; }
    virtual bool soundsOff() { return false; }
    virtual int latency() const { return 0; }
    // The number of initialised records at the start of the table.
    virtual int paramCount() const;
    virtual int mapMidiController(int controller) const;
    virtual int mapChannelAfterTouch() const;
    virtual int mapPitchBend() const;
    virtual void playNote(bool on, int note, MidiValue velocity);
    virtual std::string_view paramName(int index) const;

    // The first initialised record named exactly `name`, or null.
    const AtomicParam* paramNamed(std::string_view name) const;
    AtomicParam* paramNamed(std::string_view name);
    // Every initialised parameter but "ProgramChange" to its default.
    void initPatch();
    // paramUpdated(index, value) for every index below paramCount().
    void requestParams();
    // Write rule on parameter `index` (ignored outside the table).
    void writeParam(int index, int value) noexcept;
    // Read rule (0 outside the table).
    int readParam(int index) const noexcept;

    qv::signal<> notesOff;
    qv::signal<bool, int, MidiValue> notePlayed;
    qv::signal<int, int> paramUpdated;
    int channel = 0;
    std::array<AtomicParam, kMaxParams> params;
};

class SynthVoice : public IAudioSource
{
public:
    SynthVoice() = default;
    ~SynthVoice() override = default;
    SynthVoice(const SynthVoice&) = delete;
    SynthVoice& operator=(const SynthVoice&) = delete;

    // Ignored while the output is closed and for the note already held.
    void noteOn(int note, std::optional<MidiValue> velocity);
    void noteOff(MidiValue velocity);
    // Any thread but the audio thread: stops the voice through the audio
    // thread, or itself while no callback can run. Returns with the voice
    // idle.
    void stopVoice();
    // Audio thread (or while no callback runs).
    void doStopVoice();

    virtual void onNoteOn(MidiValue) {}
    virtual void onNoteOff(MidiValue) {}
    virtual void onPedalOn() {}
    virtual void onPedalOff() {}
    virtual void onStop() {}
    virtual bool shouldRetrig() const { return !keyDown.load(std::memory_order_acquire); }

    uint8_t note = 0;
    MidiValue velocity{0.0};
    std::atomic<bool> keyDown{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> stopRequest{false};
};

class SynthDeviceOwner : public SynthClient
{
public:
    SynthDeviceOwner() = default;
    ~SynthDeviceOwner() override = default;
    // Replaces (and deletes) the owned device.
    void setDevice(std::unique_ptr<SynthDevice> newDevice) { device = std::move(newDevice); }

    std::unique_ptr<SynthDevice> device;
};

class SynthApp : public MidiApp, public SynthDeviceOwner
{
public:
    // `device` names the synthesizer; the MIDI device is MidiApp::device().
    using SynthDeviceOwner::device;
    // To every open panel, in registration order.
    void onSynthParamUpdated(int index, int value) override;
    virtual void beginEditParam(int index);
    // Write rule on the owned device's parameter.
    virtual void onEditParam(int index, int value);
    virtual void endEditParam(int index);
};
