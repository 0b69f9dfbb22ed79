#pragma once
// WaveSynth_Global: everything of the preview synthesizer that is not per
// voice - the sample list, the smoothed controller curves the voices and the
// filter read, the vibrato oscillator, the voices' shared scratch arrays, and
// the processing of the summed voices: a resonant low-pass filter with soft
// saturation, chorus, reverb and the output volume.
#include <array>
#include <span>
#include <vector>

#include "audio/SynthSample.h"
#include "core/AlignedAllocator.h"
#include "core/LookupTable.h"
#include "core/StrongType.h"
#include "dsp/AudioBuffer.h"
#include "dsp/ChorusLCR.h"
#include "dsp/Effect.h"
#include "dsp/LFO.h"
#include "dsp/ReverbSC.h"

namespace wavesynth {

// Volume control 0..1 to gain 0..1 (-24 dB curve).
const qv::lookup_table_t<1024>& volume_24();
// Modulation wheel 0..1 to vibrato depth 0..1.
const qv::lookup_table_t<1024>& mw_table();
// Velocity 0..1 to gain 0..1.
const qv::lookup_table_t<1024>& velo_curve();
// Cutoff control 0..1 to 10 .. 16000 Hz.
const qv::lookup_table_t<1024>& cutoff_table();
// Resonance control 0..1 to 0..1.
const qv::lookup_table_t<1024>& reso_table();

// A table read at x clamped to [0, 1].
inline double lookup(const qv::lookup_table_t<1024>& t, double x)
{
    return t(x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x);
}

} // namespace wavesynth

using AlignedDoubles = std::vector<double, qv::aligned_allocator<double, 64>>;

// A value that follows its target in a linear 24 ms ramp while the audio
// output is open (at once while it is closed), rendered one value per frame.
struct SmoothParam
{
    double current = 0.0;
    double target = 0.0;
    int steps = 0;
    double increment = 0.0;
    double sampleRate = 22050.0;
    int size = 2;
    AlignedDoubles buffer = AlignedDoubles(2, 0.0);

    void setTarget(double x);
    void prepare(double rate, int blockSize);
    // Renders n frames into buffer (n is limited to the prepared length).
    void tick(int n);
    // Whether the last tick wrote the target into every frame (no ramp ran).
    bool held = true;
    // Leading frames of buffer known to hold the target since a tick
    // without a ramp (a later such tick leaves them).
    int settled = 0;
};

// The output volume: a gain ramp read through a curve table.
class Volume : public IEffect
{
public:
    explicit Volume(const qv::lookup_table_t<1024>& table) : table(table) {}

    void prepareEffect(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize) override;
    void processBuffer(AudioBufferRef<double> buffer) override;
    void setMix(double x) override { gain.setTarget(x); }
    // processBuffer for a block known to be silent: the gain runs on, the
    // zeros stay.
    void passSilence(int frames);

    SmoothParam gain;
    const qv::lookup_table_t<1024>& table;
};

struct WaveSynth_Global
{
    // The scratch arrays the voices share (they render one after another).
    struct SimdBuffers
    {
        std::span<double> W, P, E, L, R, AL, AR;
        std::array<AlignedDoubles, 7> storage;
        int allocated = 0;
        int length = 0;

        void allocate(int n);
        // Points the views at the first n frames (n limited to the allocated
        // length).
        void setLength(int n);
    };

    WaveSynth_Global();
    WaveSynth_Global(const WaveSynth_Global&) = delete;
    WaveSynth_Global& operator=(const WaveSynth_Global&) = delete;

    void prepareGlobal(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize);
    // Once per rendered block, before the voices (frames at most the
    // prepared block size).
    void tickParams(int frames);
    // After the voices: filter, chorus, reverb, volume, in place.
    void processBuffer(AudioBufferRef<double> buffer);

    // Resonance control (0..1) to the filter's Q.
    static double qOf(double resonance) { return 0.7071067811865476 + 32.392893218813455 * resonance; }
    void updateFilterCoefficients();
    // The filter's cutoff and resonance at frame i of the block's curves;
    // the coefficients are computed again when either changed.
    void followControls(int i);

    SynthSamplesOwner samples;
    int pitchBendParam = 1;
    int afterTouchParam = 2;
    std::array<int, 128> controllerMap{};

    Volume volume;
    ReverbSC reverb;
    ChorusLCR chorus;
    SmoothParam cutoff, resonance, modWheel, pitchBend, afterTouch;
    // Whether pitch bend, modulation wheel and after-touch each hold their
    // target over the current block (set by tickParams).
    bool controlsSteady = false;

    double filterCutoff = 16000.0;
    double filterResonance = 0.0;
    double filterRate = 0.0;
    double filterPeriod = 0.0;
    double leftS1 = 0.0, leftS2 = 0.0, rightS1 = 0.0, rightS2 = 0.0;
    double filterG = 0.0;
    double filterA1 = 0.0;

    LFO vibrato;
    SimdBuffers buffers;

    // Whether the chorus and the reverb were left out of the last block: an
    // effect whose mix rests at 0 adds nothing to the signal and is not run.
    // When its mix leaves 0 it starts again from silence.
    bool chorusResting = false;
    bool reverbResting = false;

private:
    // Runs the effect on the block unless its mix rests at 0 (see above).
    static void runEffect(Effect& effect, bool& resting, AudioBufferRef<double> part);
};
