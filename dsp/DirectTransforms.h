// Direct (non-fast) real Fourier analysis and synthesis, a running sum, and
// two helpers of second-order filter design. Pure computations.
#pragma once

#include <complex>
#include <span>
#include <utility>

#include "dsp/SplitComplex.h"

namespace qv {

// Adds the Fourier series coefficients of x to the K = X.re.size() bins of X
// (cosine terms in re, sine terms in im, period 2K samples; bin 0 holds the
// mean when x has 2K samples); callers pass X zeroed. X.im holds at least K.
void dft(split_complex_ref<double> X, std::span<const double> x);
// Adds the series of the K bins of X, evaluated with period 2K, to the
// samples of y.
void idft(std::span<double> y, split_complex_ref<const double> X);
// dst[0] = src[0], dst[i] = dst[i − 1] + src[i]; dst holds at least src.size().
void running_sum(std::span<double> dst, std::span<const double> src);

} // namespace qv

// (a1, a2) = (−2 r cos(degrees · π/180), r²): the denominator
// 1 + a1 z⁻¹ + a2 z⁻² with poles at radius r and angle ±degrees.
std::pair<double, double> polar_coeff(double r, double degrees);

// The roots of a x² + b x + c: ((s − b) / 2a, (−b − s) / 2a) with s the
// principal square root of the discriminant; a complex pair comes with the
// positive imaginary part first.
std::pair<std::complex<double>, std::complex<double>> quad_roots(double a, double b, double c);
