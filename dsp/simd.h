// The vector functions: element-wise arithmetic, conversions, reductions,
// split complex vectors, levels, windows and crossfade laws over spans of
// float and double.
//
// Conventions for every function unless its comment says otherwise:
// - the destination comes first, then the operands; where a scalar and a span
//   may stand in either order, the order selects the overload and the formula
//   (copy_sub(dst, a, x) is a − x, copy_sub(dst, x, a) is x − a);
// - the destination's length n governs; every source is read for n elements
//   and must hold at least that many; reductions use their first span's length;
// - the destination may be the very same span as a source (same start, same
//   length); any other overlap is allowed only for move and shift_right;
// - an empty destination reads and writes nothing;
// - element-wise functions exist for float and double alike; the split complex,
//   level, window and crossfade functions are double only;
// - nothing allocates, locks, throws or checks its arguments; spans hold fewer
//   than 2^31 elements.
// The dispatched rows (copy_mul with c, copy_div by a scalar, copy_add_mul,
// copy_sub_mul, add_product, copy_add_products, copy_div_sum, modf) run the
// processor's vector kernel (simd_hwy.h) and give the same bits on every target,
// except add_product and copy_add_products, whose last step is one fused
// multiply-add on AVX2 and AVX-512 and two roundings on SSE4 and SSSE3.
#pragma once

#include <complex>
#include <span>
#include <utility>

#include "dsp/SplitComplex.h"

namespace simd {

// ---- Copying, filling, ramps, conversion and shifting

// dst = x. Unlike the C library's memcpy this is defined for dst == x; other
// overlaps belong to move.
void copy(std::span<float> dst, std::span<const float> x);
void copy(std::span<double> dst, std::span<const double> x);
// dst = x, any overlap allowed.
void move(std::span<float> dst, std::span<const float> x);
void move(std::span<double> dst, std::span<const double> x);
// dst = +0
void zero(std::span<float> dst);
void zero(std::span<double> dst);
// dst = v
void fill(std::span<float> dst, float v);
void fill(std::span<double> dst, double v);
// dst[i] = start + i × step
void ramp(std::span<float> dst, float start, float step);
void ramp(std::span<double> dst, double start, double step);
// dst = x rounded to single precision
void convert(std::span<float> dst, std::span<const double> x);
// dst = x, widened exactly
void convert(std::span<double> dst, std::span<const float> x);
// In place: if 0 < k < n the first n − k elements move up by k places and
// dst[0 … k − 1] keep their old values; otherwise nothing changes.
void shift_right(std::span<float> dst, int k);
void shift_right(std::span<double> dst, int k);
// The same move, then dst[0 … min(k, n) − 1] = v (k >= n fills the whole span).
void shift_right(std::span<float> dst, int k, float v);
void shift_right(std::span<double> dst, int k, double v);

// ---- Element-wise arithmetic

void copy_neg(std::span<float> dst, std::span<const float> x); // −x
void copy_neg(std::span<double> dst, std::span<const double> x);
void copy_abs(std::span<float> dst, std::span<const float> x); // |x|
void copy_abs(std::span<double> dst, std::span<const double> x);
void copy_add(std::span<float> dst, std::span<const float> x, float a); // x + a
void copy_add(std::span<double> dst, std::span<const double> x, double a);
void copy_add(std::span<float> dst, std::span<const float> x, std::span<const float> y); // x + y
void copy_add(std::span<double> dst, std::span<const double> x, std::span<const double> y);
void copy_sub(std::span<float> dst, float a, std::span<const float> x); // a − x, as x × (−1) + a
void copy_sub(std::span<double> dst, double a, std::span<const double> x);
void copy_sub(std::span<float> dst, std::span<const float> x, float a); // x − a, as x + (−a)
void copy_sub(std::span<double> dst, std::span<const double> x, double a);
void copy_sub(std::span<float> dst, std::span<const float> x, std::span<const float> y); // x − y
void copy_sub(std::span<double> dst, std::span<const double> x, std::span<const double> y);
void copy_mul(std::span<float> dst, std::span<const float> x, float a); // x × a
void copy_mul(std::span<double> dst, std::span<const double> x, double a);
void copy_mul(std::span<float> dst, std::span<const float> x, std::span<const float> y); // x × y
void copy_mul(std::span<double> dst, std::span<const double> x, std::span<const double> y);
void copy_div(std::span<float> dst, float a, std::span<const float> x); // a ÷ x
void copy_div(std::span<double> dst, double a, std::span<const double> x);
void copy_div(std::span<float> dst, std::span<const float> x, std::span<const float> y); // x ÷ y
void copy_div(std::span<double> dst, std::span<const double> x, std::span<const double> y);
void copy_mul_add(std::span<float> dst, std::span<const float> x, float a, float b); // x × a + b
void copy_mul_add(std::span<double> dst, std::span<const double> x, double a, double b);
void copy_mul_add(std::span<float> dst, std::span<const float> x, float a, std::span<const float> y); // x × a + y
void copy_mul_add(std::span<double> dst, std::span<const double> x, double a, std::span<const double> y);
void copy_mul_add(std::span<float> dst, std::span<const float> x, std::span<const float> y, float a); // x × y + a
void copy_mul_add(std::span<double> dst, std::span<const double> x, std::span<const double> y, double a);
void copy_mul_add(std::span<float> dst, std::span<const float> x, std::span<const float> y,
                  std::span<const float> z); // x × y + z
void copy_mul_add(std::span<double> dst, std::span<const double> x, std::span<const double> y,
                  std::span<const double> z);
void copy_pow(std::span<float> dst, std::span<const float> x, float e); // x raised to e
void copy_pow(std::span<double> dst, std::span<const double> x, double e);
// In place: elements below lo become lo, above hi become hi.
void clamp(std::span<float> dst, float lo, float hi);
void clamp(std::span<double> dst, double lo, double hi);
void copy_sin(std::span<float> dst, std::span<const float> x); // sin x, radians
void copy_sin(std::span<double> dst, std::span<const double> x);
void copy_cos(std::span<float> dst, std::span<const float> x);
void copy_cos(std::span<double> dst, std::span<const double> x);
void copy_tan(std::span<float> dst, std::span<const float> x);
void copy_tan(std::span<double> dst, std::span<const double> x);
void copy_exp(std::span<float> dst, std::span<const float> x); // e raised to x
void copy_exp(std::span<double> dst, std::span<const double> x);
void copy_log(std::span<float> dst, std::span<const float> x); // natural logarithm
void copy_log(std::span<double> dst, std::span<const double> x);

// ---- Element-wise arithmetic on the dispatched kernels

// (x × y) × c
void copy_mul(std::span<float> dst, float c, std::span<const float> x, std::span<const float> y);
void copy_mul(std::span<double> dst, double c, std::span<const double> x, std::span<const double> y);
// x × (1 ÷ c), the reciprocal formed once per call: can differ from x ÷ c in
// the last bit
void copy_div(std::span<float> dst, std::span<const float> x, float c);
void copy_div(std::span<double> dst, std::span<const double> x, double c);
// (x + a) × b, (x + a) × y, (x + y) × b, (x + y) × z
void copy_add_mul(std::span<float> dst, std::span<const float> x, float a, float b);
void copy_add_mul(std::span<double> dst, std::span<const double> x, double a, double b);
void copy_add_mul(std::span<float> dst, std::span<const float> x, float a, std::span<const float> y);
void copy_add_mul(std::span<double> dst, std::span<const double> x, double a, std::span<const double> y);
void copy_add_mul(std::span<float> dst, std::span<const float> x, std::span<const float> y, float b);
void copy_add_mul(std::span<double> dst, std::span<const double> x, std::span<const double> y, double b);
void copy_add_mul(std::span<float> dst, std::span<const float> x, std::span<const float> y,
                  std::span<const float> z);
void copy_add_mul(std::span<double> dst, std::span<const double> x, std::span<const double> y,
                  std::span<const double> z);
// (x − a) × b, (x − a) × y, (x − y) × b, (x − y) × z
void copy_sub_mul(std::span<float> dst, std::span<const float> x, float a, float b);
void copy_sub_mul(std::span<double> dst, std::span<const double> x, double a, double b);
void copy_sub_mul(std::span<float> dst, std::span<const float> x, float a, std::span<const float> y);
void copy_sub_mul(std::span<double> dst, std::span<const double> x, double a, std::span<const double> y);
void copy_sub_mul(std::span<float> dst, std::span<const float> x, std::span<const float> y, float b);
void copy_sub_mul(std::span<double> dst, std::span<const double> x, std::span<const double> y, double b);
void copy_sub_mul(std::span<float> dst, std::span<const float> x, std::span<const float> y,
                  std::span<const float> z);
void copy_sub_mul(std::span<double> dst, std::span<const double> x, std::span<const double> y,
                  std::span<const double> z);
// dst = dst + (x × y) × c, accumulating into dst
void add_product(std::span<float> dst, float c, std::span<const float> x, std::span<const float> y);
void add_product(std::span<double> dst, double c, std::span<const double> x, std::span<const double> y);
// dst = p × q + r × s
void copy_add_products(std::span<float> dst, std::span<const float> p, std::span<const float> q,
                       std::span<const float> r, std::span<const float> s);
void copy_add_products(std::span<double> dst, std::span<const double> p, std::span<const double> q,
                       std::span<const double> r, std::span<const double> s);
// a ÷ (x + b), a true division
void copy_div_sum(std::span<float> dst, float a, float b, std::span<const float> x);
void copy_div_sum(std::span<double> dst, double a, double b, std::span<const double> x);
// a ÷ (x + y), a true division
void copy_div_sum(std::span<float> dst, float a, std::span<const float> x, std::span<const float> y);
void copy_div_sum(std::span<double> dst, double a, std::span<const double> x, std::span<const double> y);
// In place: x − trunc(x), the fractional part with the sign of the value;
// integral values give +0, infinities and NaN give NaN.
void modf(std::span<float> x);
void modf(std::span<double> x);

// ---- Reductions

// The sum of the elements; 0 for an empty span.
float sum(std::span<const float> x);
double sum(std::span<const double> x);
// The largest element; −∞ for an empty span.
float max(std::span<const float> x);
double max(std::span<const double> x);
// The largest absolute value; 0 for an empty span.
float max_abs(std::span<const float> x);
double max_abs(std::span<const double> x);
// The square root of the mean of the squares; 0 for an empty span.
float rms(std::span<const float> x);
double rms(std::span<const double> x);
// (mean, sample standard deviation with divisor n − 1); one element gives
// (that element, NaN).
std::pair<float, float> mean_and_standard_deviation(std::span<const float> x);
std::pair<double, double> mean_and_standard_deviation(std::span<const double> x);
// The sum of x × y over the length of x.
float dot_product(std::span<const float> x, std::span<const float> y);
double dot_product(std::span<const double> x, std::span<const double> y);

// ---- Complex vectors in split form (each half over its own length)

// z.re = 0, z.im = 0
void zero(split_complex_ref<double> z);
// z.re = real part of c, z.im = imaginary part of c
void fill(split_complex_ref<double> z, std::complex<double> c);
// z.re = x over the length of z.re, then z.im = 0
void copy(split_complex_ref<double> z, std::span<const double> x);
// z.re = w.re, z.im = w.im
void copy(split_complex_ref<double> z, split_complex_ref<const double> w);
// Every element scaled by a, or by the real factor x[i].
void mul(split_complex_ref<double> z, double a);
void mul(split_complex_ref<double> z, std::span<const double> x);
// dst = square root of (w.re² + w.im²)
void magn(std::span<double> dst, split_complex_ref<const double> w);
// dst = atan2(w.im, w.re)
void phase(std::span<double> dst, split_complex_ref<const double> w);
// mag = magnitude over the length of mag, then ph = phase over the length of ph
void to_polar(std::span<double> mag, std::span<double> ph, split_complex_ref<const double> w);
// dst = w.re² + w.im²
void power_spectrum(std::span<double> dst, split_complex_ref<const double> w);
// z.re = magnitude, then z.im = 0
void abs(split_complex_ref<double> z);
// z.re = z.re² + z.im², then z.im = 0
void norm(split_complex_ref<double> z);
// z = e raised to z, in place; scratch holds at least as many elements as each half.
void exp(split_complex_ref<double> z, std::span<double> scratch);
// z = principal natural logarithm of z, in place; scratch as for exp.
void log(split_complex_ref<double> z, std::span<double> scratch);

// ---- Levels, pitch, windows and crossfade laws (double only)

// In place: 20 × log10(dst), as ln(dst) × 8.685889638065037
void to_db(std::span<double> dst);
// Decibels limited to [lo, hi] and mapped so that lo gives 0 and hi gives 1;
// needs hi > lo.
void to_db(std::span<double> dst, double lo, double hi);
// In place: 2 raised to ((dst − ref) ÷ 12), the frequency ratio of note dst over note ref.
void note_ratio(std::span<double> dst, double ref);
// Whether every element has the bits of the first (true for none).
bool is_constant(std::span<const double> x);
// In place: that ratio × scale (as note_ratio followed by copy_mul by scale).
void note_ratio(std::span<double> dst, double ref, double scale);
// The value note_ratio(dst, ref, scale) gives an element that holds `note`.
double note_ratio_of(double note, double ref, double scale);
// In place: note number to frequency in Hz, note 69 at 440 Hz.
void note_to_freq(std::span<double> dst);
// Symmetric windows of N = n points (n >= 1; one point stays as it was):
// Hamming 0.54 − 0.46 cos(2πk ÷ (N − 1)), Hann 0.5 (1 − cos(2πk ÷ (N − 1))),
// Blackman 0.42 − 0.5 cos(2πk ÷ (N − 1)) + 0.08 cos(4πk ÷ (N − 1)).
void hamming_window(std::span<double> dst);
void hann_window(std::span<double> dst);
void blackman_window(std::span<double> dst);
// Gain curves from mix positions x (0 all first signal, 1 all second), each
// output over its own length; the outputs are distinct from x and each other.
// ga = 1 − x, gb = x
void xfade_linear(std::span<double> ga, std::span<double> gb, std::span<const double> x);
// dry = 2 × (1 − x), wet = 2 × x, each limited to [0, 1]
void xfade_drywet(std::span<double> dry, std::span<double> wet, std::span<const double> x);
// ga = sin((1 − x) × π/2), gb = sin(x × π/2)
void xfade_constant_power(std::span<double> ga, std::span<double> gb, std::span<const double> x);

} // namespace simd
