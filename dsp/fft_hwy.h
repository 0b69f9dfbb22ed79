// The butterfly passes of the FFT, compiled once per vector target and reached
// through Highway's dispatch (see simd_hwy.h). Data in split form, in place;
// the transform's direction is chosen per call (the inverse uses the
// conjugate factors).
#pragma once

#include <cstdint>

namespace fft_kernels {

// The first radix-4 pass (blocks of one point), reading the sources (other
// arrays than the outputs; a null im is all zeros) in bit-reversed order
// through `reversed`, the bit-reversed index of every position. n >= 16.
// False, with nothing written, where the target's vectors are too short.
bool firstPassGather(double* outRe, double* outIm, const double* re, const double* im, const std::uint32_t* reversed,
                     int n, bool inverse);

// One radix-4 pass over n points (a multiple of 4m) in bit-reversed order:
// every run of four blocks of m points becomes one block of 4m points. w
// holds 6m factors: the real parts of e^(−2πi j/4m) for j < m, their
// imaginary parts, then the same of the 2j-th and of the 3j-th power. m is 4
// or a multiple of 8.
void radix4Pass(double* re, double* im, int n, int m, const double* w, bool inverse);

// The last radix-2 pass over n = 2m points: the factors e^(−2πi j/2m) for
// j < m, real parts in wr, imaginary parts in wi. m is a multiple of 8.
void radix2Pass(double* re, double* im, int m, const double* wr, const double* wi, bool inverse);

} // namespace fft_kernels
