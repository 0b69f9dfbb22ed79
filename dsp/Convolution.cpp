#include "dsp/Convolution.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/AlignedAllocator.h"
#include "dsp/simd.h"

struct Convolution::impl {
    int signalSize = 0; // the lengths of the previous call
    int kernelSize = 0;
    // The signal with kernelSize − 1 zeros before and after it; only the
    // middle is ever written, so the zeros stay.
    std::vector<double, qv::aligned_allocator<double, 64>> padded;
    std::vector<double, qv::aligned_allocator<double, 64>> result;

    explicit impl(int n) : padded(static_cast<std::size_t>(n)), result(static_cast<std::size_t>(n)) {}
};

Convolution::Convolution(int n) : m_impl(std::make_unique<impl>(std::max(n, 0))) {}

Convolution::~Convolution() = default;

std::span<const double> Convolution::process(std::span<const double> x, std::span<const double> h)
{
    // An empty operand has an empty convolution (and would give the buffers a
    // negative length).
    if (x.empty() || h.empty())
        return {};
    impl& d = *m_impl;
    const int na = static_cast<int>(x.size());
    const int nb = static_cast<int>(h.size());
    if (na != d.signalSize || nb != d.kernelSize) {
        d.signalSize = na;
        d.kernelSize = nb;
        const auto paddedSize = static_cast<std::size_t>(na) + 2 * static_cast<std::size_t>(nb) - 2;
        d.padded.assign(paddedSize, 0.0);
        d.result.resize(static_cast<std::size_t>(na) + static_cast<std::size_t>(nb) - 1);
    }
    const auto offset = static_cast<std::size_t>(nb - 1);
    std::copy(x.begin(), x.end(), d.padded.begin() + static_cast<std::ptrdiff_t>(offset));

    // result[m] = Σ_{p = 0}^{nb − 1} padded[m + p] · h[nb − 1 − p], summed in
    // order of p, one tap over the whole output at a time.
    const std::size_t len = d.result.size();
    const std::span<double> y(d.result);
    const std::span<const double> padded(d.padded);
    simd::copy_mul(y, padded.first(len), h[offset]);
    for (std::size_t p = 1; p <= offset; ++p)
        simd::copy_mul_add(y, padded.subspan(p, len), h[offset - p], std::span<const double>(y));
    return y;
}
