/*
 * Turns control changes into per-frame curves and runs the summed voices through a resonant
 * low-pass filter, chorus, reverb and output volume. prepareGlobal sizes the buffers; then, for
 * each block, tickParams comes first, because it renders the curves that the voices and the filter
 * read, and processBuffer comes after the voices have added their output. The curves come from
 * SmoothParam, whose held flag lets later stages do one lookup per block. The filter state carries
 * over between blocks and also decides whether a silent block can take the short path.
 */
#include "audio/WaveSynth_Global.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "audio/AudioOut.h"
#include "core/StaticTables.h"

namespace wavesynth {

const qv::lookup_table_t<1024>& volume_24()
{
    static const qv::lookup_table_t<1024> t = qv::make_db_table(-24);
    return t;
}

const qv::lookup_table_t<1024>& mw_table()
{
    static const qv::lookup_table_t<1024> t = qv::make_db_table(-14);
    return t;
}

const qv::lookup_table_t<1024>& velo_curve()
{
    static const qv::lookup_table_t<1024> t = qv::make_db_table(-3);
    return t;
}

const qv::lookup_table_t<1024>& cutoff_table()
{
    static const qv::lookup_table_t<1024> t = qv::make_param_table(0.1, 10, 16000);
    return t;
}

const qv::lookup_table_t<1024>& reso_table()
{
    static const qv::lookup_table_t<1024> t = qv::make_param_table(0.09, 0, 1);
    return t;
}

// Built before any audio thread runs, so a first use never allocates there.
namespace {
// Calling an accessor builds its local static table. A new table needs a call here too, or its
// first lookup may build it during rendering.
[[maybe_unused]] const bool g_tablesBuilt = [] {
    volume_24();
    mw_table();
    velo_curve();
    cutoff_table();
    reso_table();
    return true;
}();
} // namespace

} // namespace wavesynth

// ---- SmoothParam

void SmoothParam::setTarget(double x)
{
    target = x;
    if (AudioOut::isOpen()) {
        // At 44100 Hz this is 1058 steps. A target set during a ramp starts a new ramp of full
        // length from the value reached so far, so the curve has no jump.
        steps = static_cast<int>(sampleRate * 0.024);
        // A rate too low for a single step takes the target at once instead of dividing by zero.
        if (steps != 0) {
            increment = (x - current) / steps;
        } else {
            current = x;
            increment = 0.0;
        }
    } else {
        // This also drops a ramp under way, so the next tick holds the target from its first
        // frame.
        current = x;
        steps = 0;
        increment = 0.0;
    }
}

void SmoothParam::prepare(double rate, int blockSize)
{
    sampleRate = rate;
    buffer.resize(static_cast<std::size_t>(std::max(blockSize, 0)));
    size = blockSize;
    // Resizing may add frames that never held the target, so the next tick has to write them.
    settled = 0;
}

void SmoothParam::tick(int n)
{
    n = std::clamp(n, 0, static_cast<int>(buffer.size()));
    size = n;
    const int k = std::min(steps, n);
    held = k <= 0;
    // A target set while the output is closed leaves `settled` unchanged, so the first frame is
    // checked against it. Comparing bits rather than values makes a change from 0.0 to -0.0
    // rewrite the frames.
    if (held && settled >= n && std::bit_cast<std::uint64_t>(buffer[0]) == std::bit_cast<std::uint64_t>(target))
        return; // the frames hold the target already
    settled = held ? n : 0;
    if (k > 0) {
        // With current 0, target 1 and 4 steps left, a block of 3 frames gets 0.25, 0.5, 0.75 and
        // leaves one step. The next block gets 1.0 in its first frame, and the loop at the end
        // fills the other two with the target.
        for (int j = 0; j < k; ++j)
            buffer[static_cast<std::size_t>(j)] = current + (j + 1) * increment;
        const bool ended = k == steps;
        steps -= k;
        if (ended) {
            // Storing the target itself removes the rounding error of the summed increments.
            buffer[static_cast<std::size_t>(k - 1)] = target;
            current = target;
        } else {
            current = buffer[static_cast<std::size_t>(k - 1)];
        }
    }
    for (int j = std::max(k, 0); j < n; ++j)
        buffer[static_cast<std::size_t>(j)] = target;
}

// ---- Volume

namespace {

// The first n frames of the block: all positive zeros, zeros some of which
// are negative, or sounding.
enum class Silence { PositiveZeros, Zeros, Sounding };

// Examines at most two channels, the ones the filter and the volume process. A denormal or a NaN
// counts as sounding, and zero frames count as positive zeros.
Silence silence(AudioBufferRef<double> buffer, int n)
{
    std::uint64_t all = 0;
    for (uint64_t c = 0; c < std::min<uint64_t>(buffer.channelCount, 2); ++c) {
        const double* x = buffer.channels[c];
        // The bits of every sample or-ed together (a loop the compiler
        // vectorises): zero apart from the sign bit when all are ±0.
        std::uint64_t bits = 0;
        for (int i = 0; i < n; ++i)
            bits |= std::bit_cast<std::uint64_t>(x[i]);
        if ((bits << 1) != 0)
            return Silence::Sounding;
        all |= bits;
    }
    return all == 0 ? Silence::PositiveZeros : Silence::Zeros;
}

bool isSilent(AudioBufferRef<double> buffer, int n)
{
    return silence(buffer, n) != Silence::Sounding;
}

} // namespace

void Volume::prepareEffect(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize)
{
    sampleRate = rate.get();
    gain.prepare(rate.get(), blockSize);
}

void Volume::passSilence(int frames)
{
    // The ramp has to advance through silence, so that sound arriving later meets the gain due at
    // that time.
    gain.tick(std::min(frames, static_cast<int>(gain.buffer.size())));
}

void Volume::processBuffer(AudioBufferRef<double> buffer)
{
    const int n = std::min(buffer.frames, static_cast<int>(gain.buffer.size()));
    // Ticked before the silence test, because a silent block must still move the ramp on.
    gain.tick(n);
    if (isSilent(buffer, n))
        return; // a finite gain keeps silence silent
    // Every frame holds the target, so frame 0 stands for the block; n > 0 guards that read.
    if (gain.held && n > 0) {
        // One gain for the block.
        const double g = wavesynth::lookup(table, gain.buffer[0]);
        for (uint64_t c = 0; c < std::min<uint64_t>(buffer.channelCount, 2); ++c) {
            double* x = buffer.channels[c];
            for (int i = 0; i < n; ++i)
                x[i] *= g;
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const double g = wavesynth::lookup(table, gain.buffer[static_cast<std::size_t>(i)]);
        buffer.channels[0][i] *= g;
        if (buffer.channelCount > 1)
            buffer.channels[1][i] *= g;
    }
}

// ---- SimdBuffers

void WaveSynth_Global::SimdBuffers::allocate(int n)
{
    n = std::max(n, 0);
    for (auto& v : storage)
        v.assign(static_cast<std::size_t>(n), 0.0);
    allocated = n;
    // assign may have moved the storage, so the views have to be set again.
    setLength(n);
}

void WaveSynth_Global::SimdBuffers::setLength(int n)
{
    length = std::clamp(n, 0, allocated);
    const auto len = static_cast<std::size_t>(length);
    // The order here ties each view to its storage index. Nothing is allocated, so the length can
    // change with every block.
    std::span<double>* views[7] = {&W, &P, &E, &L, &R, &AL, &AR};
    for (std::size_t i = 0; i < 7; ++i)
        *views[i] = std::span<double>(storage[i].data(), len);
}

// ---- WaveSynth_Global

WaveSynth_Global::WaveSynth_Global() : volume(wavesynth::volume_24())
{
    // Parameters 1 and 2 have no entry, since pitch bend and after-touch are mapped through their
    // own members; 11 has none either. Controllers 93 and 94 share parameter 6.
    controllerMap.fill(-1);
    controllerMap[7] = 0;
    controllerMap[1] = 3;
    controllerMap[64] = 4;
    controllerMap[91] = 5;
    controllerMap[93] = 6;
    controllerMap[94] = 6;
    controllerMap[74] = 7;
    controllerMap[71] = 8;
    controllerMap[73] = 9;
    controllerMap[75] = 10;
    controllerMap[72] = 12;
    vibrato.type = LFO::Tri;
    vibrato.setFrequency(5.6);
}

void WaveSynth_Global::updateFilterCoefficients()
{
    // The cutoff as a fraction of the sample rate: 16000 Hz at 48000 Hz gives 0.333.
    const double x = std::clamp(filterCutoff * filterPeriod, 0.0, 1.0);
    filterG = tan_pi_table(x);
    // Q runs from about 0.707 at resonance 0 to 33.1 at resonance 1, so the division below never
    // meets zero in that range.
    const double q = qOf(filterResonance);
    filterA1 = 1.0 / (filterG * filterG + filterG / q + 1.0);
}

void WaveSynth_Global::prepareGlobal(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize)
{
    const double r = rate.get();
    buffers.allocate(blockSize);
    // Preparing again at the same rate keeps the filter state. filterRate starts at 0, so the
    // first real rate always computes the coefficients.
    if (r != filterRate) {
        filterRate = r;
        filterPeriod = r > 0.0 ? 1.0 / r : 0.0;
        leftS1 = leftS2 = rightS1 = rightS2 = 0.0;
        updateFilterCoefficients();
    }
    vibrato.setFrequency(5.6);
    vibrato.prepare(r, blockSize);
    for (SmoothParam* p : {&cutoff, &resonance, &modWheel, &pitchBend, &afterTouch})
        p->prepare(r, blockSize);
    chorus.prepareEffect(rate, blockSize);
    reverb.prepareEffect(rate, blockSize);
    volume.prepareEffect(rate, blockSize);
}

void WaveSynth_Global::tickParams(int frames)
{
    frames = std::clamp(frames, 0, buffers.allocated);
    buffers.setLength(frames);
    vibrato.tickSamples(frames);
    cutoff.tick(frames);
    resonance.tick(frames);
    modWheel.tick(frames);
    pitchBend.tick(frames);
    afterTouch.tick(frames);
    // The voices rely on this to treat pitch as constant. Cutoff and resonance are left out
    // because the filter checks their held flags itself.
    controlsSteady = pitchBend.held && modWheel.held && afterTouch.held;
}

namespace {

// The cubic reaches 1.0 with zero slope at y = 1.5, since 1.5 * (1 - 1/3) = 1, so it joins the
// flat part without a step or a kink. At y = 1 it gives 23/27, about 0.85.
inline double sat(double y)
{
    if (y > 1.5)
        return 1.0;
    if (y < -1.5)
        return -1.0;
    return y * (1.0 - (4.0 / 27.0) * y * y);
}

// One frame of one channel through the filter with states s1, s2.
inline double filterFrame(double x, double& s1, double& s2, double G, double A1)
{
    // Solves the feedback loop for this frame directly; A1 is the reciprocal of the loop's
    // denominator. Both states are then updated from the new outputs and limited to ±1, which
    // bounds the ringing at high resonance.
    const double band = (G * (x - s2) + s1) * A1;
    const double low = s2 + G * band;
    s1 = sat(2.0 * band - s1);
    s2 = sat(2.0 * low - s2);
    return low;
}

} // namespace

void WaveSynth_Global::processBuffer(AudioBufferRef<double> buffer)
{
    const int n = std::min({buffer.frames, static_cast<int>(cutoff.buffer.size()),
                            static_cast<int>(resonance.buffer.size())});
    double* left = buffer.channels[0];
    double* right = buffer.channelCount > 1 ? buffer.channels[1] : nullptr;
    AudioBufferRef<double> part(buffer.channels, buffer.channelCount, n);
    // A filter that still rings turns silent input into sound, so all four states must be zero
    // before the short path is considered.
    const Silence quiet = n > 0 && leftS1 == 0.0 && leftS2 == 0.0 && rightS1 == 0.0 && rightS2 == 0.0
                              ? silence(part, n)
                              : Silence::Sounding;
    if (quiet != Silence::Sounding) {
        // Silence through a filter at rest comes out as positive zeros and
        // leaves it at rest; only the coefficients follow the controls, and
        // they depend on the last frame's values alone.
        if (quiet == Silence::Zeros) {
            std::fill(left, left + n, 0.0);
            if (right)
                std::fill(right, right + n, 0.0);
        }
        followControls(n - 1);
        runEffect(chorus, chorusResting, part);
        runEffect(reverb, reverbResting, part);
        // runEffect has just set both flags for this block. An effect that ran may have put a tail
        // into the silence, so the volume then has to process the samples.
        if (chorusResting && reverbResting)
            volume.passSilence(n); // still silent
        else
            volume.processBuffer(part);
        return;
    }
    // The filter's state and coefficients stay in registers for the block
    // (the output arrays could alias the members, so the compiler would
    // store and reload them every frame); controls that hold their target
    // for the block are looked up once.
    double s1l = leftS1, s2l = leftS2, s1r = rightS1, s2r = rightS2;
    const bool heldControls = cutoff.held && resonance.held;
    int i = 0;
    while (i < n) {
        followControls(i);
        const double G = filterG, A1 = filterA1;
        // Held controls let the inner loop cover the whole block; otherwise it runs one frame and
        // the coefficients are checked again.
        const int stop = heldControls ? n : i + 1;
        for (; i < stop; ++i) {
            left[i] = filterFrame(left[i], s1l, s2l, G, A1);
            if (right)
                right[i] = filterFrame(right[i], s1r, s2r, G, A1);
        }
    }
    leftS1 = s1l;
    leftS2 = s2l;
    rightS1 = s1r;
    rightS2 = s2r;
    runEffect(chorus, chorusResting, part);
    runEffect(reverb, reverbResting, part);
    volume.processBuffer(part);
}

void WaveSynth_Global::followControls(int i)
{
    const double fc = wavesynth::lookup(wavesynth::cutoff_table(), cutoff.buffer[static_cast<std::size_t>(i)]);
    const double q = wavesynth::lookup(wavesynth::reso_table(), resonance.buffer[static_cast<std::size_t>(i)]);
    // Exact comparison is enough: an unchanged control reads the same table value and skips the
    // tangent and the divisions.
    if (fc != filterCutoff || q != filterResonance) {
        filterCutoff = fc;
        filterResonance = q;
        updateFilterCoefficients();
    }
}

void WaveSynth_Global::runEffect(Effect& effect, bool& resting, AudioBufferRef<double> part)
{
    // An effect with a parameter still ramping is run even when its mix is at 0.
    bool rest = effect.mix.current == 0.0 && !effect.mix.isRamping();
    for (const auto& p : effect.params)
        rest = rest && !p.isRamping();
    if (rest) {
        // Dry 1 and wet 0: the block passes unchanged.
        resting = true;
        return;
    }
    // The flag recalls the previous block, so stop() is called once on leaving rest and not on
    // every block.
    if (resting) {
        effect.stop();
        resting = false;
    }
    effect.processBuffer(part);
}
