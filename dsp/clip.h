// Waveshaping (soft-clipping) functions: each replaces every sample x of a
// block in place by an odd, bounded function of x that follows x near 0 and
// levels off near ±1.
//
// All twelve share one signature, so a caller can keep the shape in a single
// function-pointer field (ClipFunction). The first ten run the processor's
// vector kernel (clip_hwy.cpp); the whole vectors of a block and its last
// count mod L values (done one at a time) may differ in the last bits, as may
// the targets. clip_tanh and clip_exp read the shared clip tables over
// [−5, 5] with linear interpolation and hold their end values beyond.
// Nothing allocates, locks or reports an error; any thread may call them.
#pragma once

#include <span>

namespace simd {

using ClipFunction = void (*)(std::span<double>);

// Identity up to 2/3, a quadratic knee, ±1 from 4/3 on (NaN gives magnitude 1).
void clip_square(std::span<double> x);
// x − (4/27) x³, ±1 beyond ±1.5
void clip_cubic(std::span<double> x);
// x − x |x| / 4, ±1 beyond ±2
void clip_parab(std::span<double> x);
// x (x² + 27) / (9 x² + 27), ±1 beyond ±3
void clip_tanhx(std::span<double> x);
// Rational approximations of tanh (no thresholds: ±∞ gives NaN).
void clip_vox1(std::span<double> x);
void clip_vox2(std::span<double> x);
void clip_vox3(std::span<double> x); // slightly above 1 for large |x| (about 1.008 at the limit)
// y / √(y² + 1) with y = x (1 + 0.16489087 x² + 0.00985468 x⁴)
void clip_tarvx(std::span<double> x);
// x / √(x² + 1)
void clip_sqrt(std::span<double> x);
// x / (|x| + 1)
void clip_hyper(std::span<double> x);
// tanh(x) from the shared table, tanh(±5) beyond ±5; a NaN stays NaN.
void clip_tanh(std::span<double> x);
// sign(x) (1 − e^(−|x|)) from the shared table, its value at ±5 beyond ±5;
// a NaN stays NaN.
void clip_exp(std::span<double> x);

} // namespace simd
