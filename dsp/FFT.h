// A complex fast Fourier transform of one fixed power-of-two length, in split
// form, unscaled both ways: a forward transform followed by an inverse one
// multiplies by the length, and each caller scales as it needs.
//
//   forward  X[k] = Σ x[m] e^(−2πi km/N)
//   inverse  x[m] = Σ X[k] e^(+2πi km/N)
//
// Decimation in time, with the twiddle factors of every stage and the
// bit-reversal order made once in the constructor; the transforms allocate
// nothing. Short lengths run radix-2 passes; from 64 points on, the first
// radix-4 pass reads the bit-reversed order itself and the further radix-4
// passes (and a closing radix-2 pass for odd powers of two) run on the
// processor's widest vectors. Every span and half of a split reference handed in holds at least
// N elements (lengths are not compared); an output may be the very array it
// is computed from, but must not overlap another array partially.
// An FFT belongs to one owner and is used by one thread at a time.
#pragma once

#include <memory>
#include <span>

#include "dsp/SplitComplex.h"

class FFT {
public:
    // n: a power of two of at least 2; anything else throws std::invalid_argument.
    explicit FFT(int n);
    ~FFT();

    FFT(const FFT&) = delete;
    FFT& operator=(const FFT&) = delete;

    int size() const;

    // Forward: in place on data; from `in` into data; the real signal `in`
    // into data; the real signal `in` into `out`.
    void processFwd();
    void processFwd(split_complex_ref<const double> in);
    void processFwd(std::span<const double> in);
    void processFwd(split_complex_ref<double> out, std::span<const double> in);

    // Inverse: in place on data; from `in` into data; from data with the real
    // parts into `out` and the imaginary parts over data.im (data.re is left
    // as it was); from `in` with the real parts into `out` and the imaginary
    // parts into data.im.
    void processInv();
    void processInv(split_complex_ref<const double> in);
    void processInv(std::span<double> out);
    void processInv(std::span<double> out, split_complex_ref<const double> in);

    // The transform's own complex buffer of n points, which the operations
    // without an explicit output write; callers read and write it directly.
    split_complex<double> data;

    struct impl;

private:
    std::unique_ptr<impl> m_impl;
};
