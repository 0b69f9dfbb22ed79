// Ideal spectra of the triangle, saw and square waves, and the band limit
// that cuts a spectrum to its first harmonics. A spectrum of N bins holds bin
// k at index k; bins N/2 + 1 … N − 1 are the negative frequencies. With the
// unscaled inverse transform (FFT.h) the saw rises from −π to +π over the
// cycle, the square is +π/2 over the first half and −π/2 over the second, and
// the triangle peaks at +π²/4 at phase 0.25.
#pragma once

#include "dsp/SplitComplex.h"

namespace Spectrum {

// Zeroes bins h + 1 … N − h − 1 of both halves (N the length of s.re), so
// that only bin 0, harmonics 1 … h and their mirror bins remain; nothing
// when h >= N/2.
void BandLimitSpectrum(split_complex_ref<double> s, int h);

// Each clears both halves over their own lengths and, for N >= 4, writes the
// harmonics below N/2 into the imaginary half.
void MakeTri(split_complex_ref<double> s);    // odd k: ∓1/k² (− for k = 1, 5, 9, …)
void MakeSaw(split_complex_ref<double> s);    // every k: 1/k
void MakeSquare(split_complex_ref<double> s); // odd k: −1/k

} // namespace Spectrum
