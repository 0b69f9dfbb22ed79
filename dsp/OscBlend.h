// Oscillators that morph between triangle, saw and square by one blend value
// in [0, 1], through curved dry/wet crossfades read from tables built once at
// start-up.
#pragma once

#include <utility>

#include "core/LookupTable.h"
#include "dsp/BlepOsc.h"

namespace xfade_curves {

using table = qv::lookup_table_t<1024>;
// {first table, second table} of a crossfade: the first fades the second
// signal in below the middle, the second fades the first signal out above it.
using pair = std::pair<const table*, const table*>;

// The crossfade from a to b at u: a + b × T1(2u) below 0.5, a × T2(2(1 − u))
// + b from 0.5 on. The table position is limited to [0, 1] (NaN reads 0), so
// any u reads inside the tables; within [0, 1] nothing changes.
double crossfade(const pair& curves, double a, double b, double u);

} // namespace xfade_curves

namespace osc {
extern const xfade_curves::table xfade_table;
extern const xfade_curves::pair xfade;
} // namespace osc

namespace lfo_lo {
extern const xfade_curves::table xfade1_table1;
extern const xfade_curves::table xfade1_table2;
extern const xfade_curves::table xfade2_table1;
extern const xfade_curves::table xfade2_table2;
extern const xfade_curves::pair xfade1;
extern const xfade_curves::pair xfade2;
} // namespace lfo_lo

namespace lfo_hi {
extern const xfade_curves::table xfade1_table1;
extern const xfade_curves::table xfade1_table2;
extern const xfade_curves::table xfade2_table1;
extern const xfade_curves::table xfade2_table2;
extern const xfade_curves::pair xfade1;
extern const xfade_curves::pair xfade2;
} // namespace lfo_hi

// Three band-limited oscillators (triangle, saw, pulse) mixed at audio rate.
// All three advance on every sample, whatever the blend.
struct OscBlend
{
    // One sample. `sync`, when not null, is another blend already ticked for
    // this sample: each oscillator is hard-synced to its counterpart there.
    double tick(OscBlend* sync);

    double sampleRate = 48000.0;
    double invSampleRate = 1.0 / 48000.0;
    double frequency = 440.0;
    double step = 440.0 / 48000.0;
    double invStep = 48000.0 / 440.0;
    BlepOsc<VAOscType::Triangle, blep::Tovan<32, 64>> osc1;
    BlepOsc<VAOscType::Saw, blep::Tovan<32, 64>> osc2;
    BlepOsc<VAOscType::Pulse, blep::Tovan<32, 64>> osc3;
    double blend = 0.0; // 0 triangle, 0.5 saw, 1 pulse
};

// A modulation oscillator that computes the three shapes from one phase.
struct LfoBlend
{
    // Triangle → saw → unipolar square; above 124.5/127 the plain 0/1 square.
    double tick_lo();
    // Triangle → saw → bipolar square (−0.53 / 0.47).
    double tick_hi();

    double sampleRate = 22050.0;
    double invSampleRate = 1.0 / 22050.0;
    double frequency = 1.0;
    double step = 1.0 / 22050.0;
    double invStep = 22050.0;
    double startPhase = 0.0;
    double phase = 0.0;
    double width = 0.5;
    double blend = 0.0;
};
