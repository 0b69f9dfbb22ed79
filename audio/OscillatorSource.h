#pragma once
// OscillatorSource: a mono voice of one oscillator times the amplitude
// envelope, added to both channels of the output. The oscillator is one of
// eleven kinds held in a variant (index order):
//   0 SimdFunctionOsc (a vector shape function, the sine by default)
//   1-3 BlepOsc triangle, sawtooth, pulse
//   4-5 MinBlepOsc sawtooth, pulse
//   6-8 PolyBlepOsc triangle, sawtooth, pulse
//   9 WaveTableOsc (a band-limited sawtooth)
//   10 WhiteNoise
#include <atomic>
#include <span>
#include <variant>
#include <vector>

#include "audio/ADSRSource.h"
#include "core/AlignedAllocator.h"
#include "dsp/BlepOsc.h"
#include "dsp/MinBlepOsc.h"
#include "dsp/PolyBlepOsc.h"
#include "dsp/SimdFunctionOsc.h"
#include "dsp/WaveTableOsc.h"
#include "dsp/WhiteNoise.h"

class OscillatorSource : public ADSRSource
{
public:
    using Oscillator = std::variant<SimdFunctionOsc, TriangleOsc, SawOsc, PulseOsc, MinBlepSawOsc, MinBlepPulseOsc,
                                    PolyBlepTriangleOsc, PolyBlepSawOsc, PolyBlepPulseOsc, WaveTableOsc, WhiteNoise>;
    static constexpr int kKinds = 11;
    static constexpr int kNoise = 10;

    // Two 64-byte aligned scratch arrays of the prepared block size.
    struct SimdBuffers
    {
        using Array = std::vector<double, qv::aligned_allocator<double, 64>>;
        Array envelope;
        Array output;
        void resize(int blockSize);
        int blockSize() const { return static_cast<int>(output.size()); }
    };

    OscillatorSource();
    ~OscillatorSource() override;

    // As ADSRSource; every kind but noise takes the rate, the function kind
    // restarts at its start phase, and the scratch arrays are sized.
    void prepareSource(Rate sampleRate, int blockSize) override;
    // Retriggers the envelope and the oscillator's pending corrections when
    // the voice retriggers; in every case the frequency and the gain follow
    // the note. All of it is handed to the audio thread, which applies it at
    // the start of its next block.
    void onNoteOn(MidiValue velocity) override;
    // Audio thread: adds oscillator × envelope × velocity × 0.2 to channels 0
    // and 1; fades a block with a stop request to 0 and stops the voice.
    void getNextBlock(AudioBufferRef<double> buffer) override;

    // A 1 kHz sine (phase 0) at the voice's rate and block size. Only while
    // the voice is not playing.
    void setSine();
    // Replaces the oscillator by a new one of `kind` (0 … 10), prepared at
    // the voice's rate and block size and set to the current note's
    // frequency. Only while the voice is not playing.
    void setKind(int kind);
    int kind() const { return static_cast<int>(osc.index()); }

    // 440 Hz × 2^((note − 69) / 12).
    static double noteFrequency(double note);

    Oscillator osc;
    SimdBuffers buffers;

private:
    void configure();
    void render(std::span<double> out, std::span<double> env, double velocity);

    double m_rate = 22050.0;
    int m_blockSize = 2;
    double m_applied = 0.0; // the frequency the oscillator has (audio thread)
    // From the GUI thread to the audio thread, taken once per block.
    std::atomic<double> m_frequency{1000.0};
    std::atomic<bool> m_retrigger{false};
    std::atomic<double> m_velocity{0.0}; // the note's velocity, for the gain
};
