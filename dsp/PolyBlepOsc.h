// Triangle, sawtooth and pulse oscillators corrected with two-frame
// polynomial band-limited steps (polyBLEP) and ramps (polyBLAMP). A jump of
// the value within a frame step corrects the frame before the event and the
// frame after it (with the squares of the event's position), a jump of the
// slope the same two frames (with the cubes); the frame before the event has
// already been computed when the event is found, so every value is returned
// one frame late.
#pragma once

#include "dsp/BlepOsc.h"

// Free-running only: tick() ignores its master.
template <VAOscType Type>
struct PolyBlepOsc : VAOsc<PolyBlepOsc<Type>, Type>, OscStep
{
    // For a note that starts on a silent voice: drops the pending
    // correction; the phase runs on.
    void reset()
    {
        prevWidth = 0.5;
        pending = 0.0;
    }

    double naive(double p) const;

    // One frame of the free-running oscillator: the value of the previous
    // frame.
    double next();

    double startPhase = 0.0;
    double phase = 0.0;
    double width = 0.5;
    double prevWidth = 0.5;
    double held = 0.0;    // the naive value of the frame not yet returned
    double pending = 0.0; // that frame's corrections so far

private:
    // A value jump of `amplitude`, `fraction` frames before the current frame.
    void blep(double amplitude, double fraction, double& current);
    // A slope jump of `amplitude` per frame, `fraction` frames before it.
    void blamp(double amplitude, double fraction, double& current);
};

using PolyBlepTriangleOsc = PolyBlepOsc<VAOscType::Triangle>;
using PolyBlepSawOsc = PolyBlepOsc<VAOscType::Saw>;
using PolyBlepPulseOsc = PolyBlepOsc<VAOscType::Pulse>;

template <>
double VAOsc<PolyBlepTriangleOsc, VAOscType::Triangle>::tick(const PolyBlepTriangleOsc* master);
template <>
double VAOsc<PolyBlepSawOsc, VAOscType::Saw>::tick(const PolyBlepSawOsc* master);
template <>
double VAOsc<PolyBlepPulseOsc, VAOscType::Pulse>::tick(const PolyBlepPulseOsc* master);

extern template struct PolyBlepOsc<VAOscType::Triangle>;
extern template struct PolyBlepOsc<VAOscType::Saw>;
extern template struct PolyBlepOsc<VAOscType::Pulse>;
