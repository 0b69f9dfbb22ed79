/*
 * Writes the imaginary bins of three wave shapes and cuts a spectrum to its low harmonics. The
 * generators clear both halves first, then place harmonics in conjugate pairs, which makes the
 * inverse transform real. The bin count comes from s.re alone, so s.im must be at least as long.
 */
#include "dsp/Spectrum.h"

#include <algorithm>
#include <cstdint>

namespace Spectrum {

namespace {

int binCount(split_complex_ref<double> s)
{
    return static_cast<int>(s.re.size());
}

void clear(split_complex_ref<double> s)
{
    std::fill(s.re.begin(), s.re.end(), 0.0);
    std::fill(s.im.begin(), s.im.end(), 0.0);
}

// im[k] = v and im[N − k] = mirror × v
void setPair(split_complex_ref<double> s, int n, int k, double v, double mirror)
{
    s.im[static_cast<std::size_t>(k)] = v;
    s.im[static_cast<std::size_t>(n - k)] = mirror * v;
}

} // namespace

void BandLimitSpectrum(split_complex_ref<double> s, int h)
{
    const int n = binCount(s);
    // With 2048 bins and h = 1023 the count is 1, so just bin 1024 is cleared; with h = 1024 it is
    // negative and nothing changes.
    const int count = n - 2 * h - 1;
    if (h < 0 || count <= 0)
        return;
    const auto first = static_cast<std::size_t>(h) + 1;
    std::fill_n(s.re.begin() + static_cast<std::ptrdiff_t>(first), count, 0.0);
    std::fill_n(s.im.begin() + static_cast<std::ptrdiff_t>(first), count, 0.0);
}

void MakeTri(split_complex_ref<double> s)
{
    clear(s);
    const int n = binCount(s);
    if (n < 4)
        return;
    for (int k = 1; k < n / 2; k += 2) {
        // Widening before the product keeps k * k from overflowing int for k above 46340.
        const double magnitude = 1.0 / static_cast<double>(static_cast<std::int64_t>(k) * k);
        setPair(s, n, k, k % 4 == 1 ? -magnitude : magnitude, -1.0);
    }
}

void MakeSaw(split_complex_ref<double> s)
{
    clear(s);
    const int n = binCount(s);
    if (n < 4)
        return;
    for (int k = 1; k <= n / 2 - 1; ++k)
        setPair(s, n, k, 1.0 / k, -1.0);
}

void MakeSquare(split_complex_ref<double> s)
{
    clear(s);
    const int n = binCount(s);
    if (n < 4)
        return;
    for (int k = 1; k < n / 2; k += 2)
        setPair(s, n, k, -1.0 / k, -1.0);
}

} // namespace Spectrum
