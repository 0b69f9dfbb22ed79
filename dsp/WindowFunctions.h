// Analysis windows, windowed-sinc functions and the low-pass FIR design of
// the filters.
//
// A window is a plain function of the position x inside it as a fraction of
// its length: 0 at the first point, 1 at the last, 0.5 at the centre, where
// it reaches 1. A kernel holds FIR coefficients in time order in 64-byte
// aligned storage. Everything here is a pure function of its arguments.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "core/AlignedAllocator.h"

namespace qv {

using window_function = double (*)(double) noexcept;

double hamming_window(double x) noexcept;         // 0.54 − 0.46 cos 2πx
double hann_window(double x) noexcept;            // 0.5 − 0.5 cos 2πx
double blackman_window(double x) noexcept;        // 0.42 − 0.5 cos 2πx + 0.08 cos 4πx
double blackman_harris_window(double x) noexcept; // four terms, 0.00006 at the ends
double blackman_nuttall_window(double x) noexcept; // four terms, 0.0003628 at the ends
double nuttall_window(double x) noexcept;          // four terms, 0 at the ends

// f(x) = window(x) · sin(t) / t with t = (x − 0.5) k π, and 1 in place of the
// quotient where t is 0: k/2 zero crossings on each side of the centre.
std::function<double(double)> windowed_sinc(window_function window, double k);

} // namespace qv

namespace fir {

using kernel = std::vector<double, qv::aligned_allocator<double, 64>>;

// A linear-phase low-pass kernel of N taps (N >= 2) with the cut-off fc in
// cycles per sample, Nuttall-windowed sinc, scaled to sum to 1. N = 0 gives
// an empty kernel; a negative N throws std::length_error.
kernel make_lp(int N, double fc);

// The polyphase split of h into n sub-kernels of ⌈len / n⌉ taps: phase p
// holds h[p], h[p + n], …, padded with zeros at the end. A negative n throws
// std::length_error; n = 0 gives no sub-kernels.
std::vector<kernel> make_subcoeffs(std::span<const double> h, int n);

} // namespace fir
