// The FFT: impulse, round trips over every length, a naive DFT, the agreement
// of the eight overloads, the imaginary hand-over of processInv(out), refused
// lengths and no allocation in the transforms.
#include "dsp/FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "tests/support/AllocationCounter.h"
#include "tests/dsp/SimdTestSupport.h"

namespace {

using Doubles = std::vector<double>;

// Values lie between −1 and 1, and the same seed gives the same vector, so tests use different
// seeds wherever signals must differ.
Doubles seeded(std::uint64_t seed, int n)
{
    return simdtest::seededVector<double>(seed, static_cast<std::size_t>(n), -1.0, 1.0);
}

TEST(FFT, ImpulseGivesFlatSpectrumAndBack)
{
    FFT fft(8);
    const Doubles impulse{1, 0, 0, 0, 0, 0, 0, 0};
    // The single 1 sits at index 0, where the factor is 1 for every bin, so the spectrum is
    // exactly 1 + 0i throughout and needs no tolerance.
    fft.processFwd(std::span<const double>(impulse));
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(fft.data.re[static_cast<std::size_t>(k)], 1.0) << k;
        EXPECT_EQ(fft.data.im[static_cast<std::size_t>(k)], 0.0) << k;
    }
    // Filled with −1 so that an entry the inverse failed to write would show.
    Doubles out(8, -1.0);
    fft.processInv(std::span<double>(out));
    // The inverse does not divide by the length: eight bins of 1 add up to 8 at index 0 and cancel
    // elsewhere.
    EXPECT_EQ(out, (Doubles{8, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FFT, ForwardThenInverseGivesLengthTimesInput)
{
    for (int n = 2; n <= 16384; n *= 2) {
        SCOPED_TRACE(n);
        FFT fft(n);
        const Doubles re = seeded(1, n), im = seeded(2, n);
        fft.data.re.assign(re.begin(), re.end());
        fft.data.im.assign(im.begin(), im.end());
        fft.processFwd();
        fft.processInv();
        double error = 0.0, norm = 0.0;
        for (int i = 0; i < n; ++i) {
            const auto u = static_cast<std::size_t>(i);
            // Since neither direction scales, the round trip gives n times the input, and the
            // difference is taken against that.
            const double er = fft.data.re[u] - n * re[u], ei = fft.data.im[u] - n * im[u];
            error += er * er + ei * ei;
            norm += n * n * (re[u] * re[u] + im[u] * im[u]);
        }
        // Error and norm are summed over the whole array, so the limit is relative and can be the
        // same for all lengths from 2 to 16384.
        EXPECT_LT(std::sqrt(error / norm), 1e-12);
    }
}

TEST(FFT, MatchesNaiveTransform)
{
    for (const int n : {64, 1024}) {
        SCOPED_TRACE(n);
        const Doubles re = seeded(3, n), im = seeded(4, n);
        std::vector<long double> wantRe(static_cast<std::size_t>(n)), wantIm(static_cast<std::size_t>(n));
        // The definition written out, with n² terms summed in long double so that the reference
        // adds little rounding of its own. That cost is why just two lengths are tried.
        for (int k = 0; k < n; ++k) {
            long double sr = 0, si = 0;
            for (int m = 0; m < n; ++m) {
                // The factor repeats every n steps, so k·m is reduced modulo n first. This keeps
                // the angle below one turn and the cosine accurate; for n = 1024 the product is at
                // most 1023², which fits an int.
                const long double angle =
                    -2.0L * std::numbers::pi_v<long double> * static_cast<long double>((k * m) % n) / n;
                const long double c = std::cos(angle), s = std::sin(angle);
                // The complex product (re + i·im)(c + i·s), split into its real and imaginary
                // sums.
                sr += re[static_cast<std::size_t>(m)] * c - im[static_cast<std::size_t>(m)] * s;
                si += re[static_cast<std::size_t>(m)] * s + im[static_cast<std::size_t>(m)] * c;
            }
            wantRe[static_cast<std::size_t>(k)] = sr;
            wantIm[static_cast<std::size_t>(k)] = si;
        }
        FFT fft(n);
        fft.processFwd(split_complex_ref<const double>(std::span<const double>(re), std::span<const double>(im)));
        // The tolerance is scaled by the largest bin. A bin that happens to be nearly zero still
        // carries rounding from the large ones and could not meet a limit based on its own size.
        long double largest = 0;
        for (int k = 0; k < n; ++k)
            largest = std::max(largest, std::hypot(wantRe[static_cast<std::size_t>(k)],
                                                   wantIm[static_cast<std::size_t>(k)]));
        for (int k = 0; k < n; ++k) {
            const auto u = static_cast<std::size_t>(k);
            EXPECT_LT(std::fabs(fft.data.re[u] - wantRe[u]), 1e-12 * largest) << k;
            EXPECT_LT(std::fabs(fft.data.im[u] - wantIm[u]), 1e-12 * largest) << k;
        }
    }
}

TEST(FFT, OverloadsAgree)
{
    const int n = 256;
    const Doubles x = seeded(5, n), y = seeded(6, n);
    const Doubles zeros(static_cast<std::size_t>(n), 0.0);

    // Forward of the real signal x, four ways.
    FFT a(n), b(n), c(n), d(n);
    // Only the real half is filled; this relies on a new FFT having a zero imaginary half, which
    // the comparison with b and its explicit zeros confirms.
    a.data.re.assign(x.begin(), x.end());
    a.processFwd();
    b.processFwd(split_complex_ref<const double>(std::span<const double>(x), std::span<const double>(zeros)));
    c.processFwd(std::span<const double>(x));
    split_complex<double> out(static_cast<std::size_t>(n));
    // Here the result goes to out, so that is what gets compared, not d.data.
    d.processFwd(out, std::span<const double>(x));
    // Exact equality, as the overloads are expected to do the same arithmetic whichever way the
    // input arrives.
    EXPECT_EQ(a.data.re, b.data.re);
    EXPECT_EQ(a.data.im, b.data.im);
    EXPECT_EQ(a.data.re, c.data.re);
    EXPECT_EQ(a.data.im, c.data.im);
    EXPECT_EQ(a.data.re, out.re);
    EXPECT_EQ(a.data.im, out.im);

    // Inverse of the spectrum (x, y), four ways.
    const split_complex_ref<const double> spectrum{std::span<const double>(x), std::span<const double>(y)};
    FFT e(n), f(n), g(n), h(n);
    e.data.re.assign(x.begin(), x.end());
    e.data.im.assign(y.begin(), y.end());
    e.processInv();
    f.processInv(spectrum);
    g.data.re.assign(x.begin(), x.end());
    g.data.im.assign(y.begin(), y.end());
    Doubles gOut(static_cast<std::size_t>(n));
    // The real result goes to gOut and the imaginary one to g.data.im, overwriting the spectrum's
    // imaginary half.
    g.processInv(std::span<double>(gOut));
    Doubles hOut(static_cast<std::size_t>(n));
    // The spectrum comes from outside, yet the imaginary result still lands in the object's own
    // data.im.
    h.processInv(std::span<double>(hOut), spectrum);
    EXPECT_EQ(e.data.re, f.data.re);
    EXPECT_EQ(e.data.im, f.data.im);
    EXPECT_TRUE(std::equal(gOut.begin(), gOut.end(), e.data.re.begin()));
    EXPECT_EQ(g.data.im, e.data.im);
    EXPECT_TRUE(std::equal(hOut.begin(), hOut.end(), e.data.re.begin()));
    EXPECT_EQ(h.data.im, e.data.im);
    // processInv(out) leaves the real half as it was.
    EXPECT_TRUE(std::equal(x.begin(), x.end(), g.data.re.begin()));

    // In place through the explicit overloads: input and output the same arrays.
    FFT p(n);
    split_complex<double> same(static_cast<std::size_t>(n));
    same.re.assign(x.begin(), x.end());
    // The input is the real half of the output, so the transform must read each sample before
    // overwriting it. The result has to equal that of separate arrays.
    p.processFwd(same, std::span<const double>(same.re));
    EXPECT_EQ(same.re, a.data.re);
    EXPECT_EQ(same.im, a.data.im);
}

TEST(FFT, InverseIntoOutKeepsRealHalfAndWritesImaginaryResult)
{
    const int n = 64;
    FFT fft(n);
    const Doubles x = seeded(7, n);
    fft.processFwd(std::span<const double>(x));
    // A copy of the real half before the inverse, to compare with afterwards.
    const auto re = fft.data.re;
    Doubles out(static_cast<std::size_t>(n));
    fft.processInv(std::span<double>(out));
    for (int i = 0; i < n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // Compared with sameBits instead of a tolerance, because this half must be left untouched,
        // not merely restored to a close value.
        EXPECT_TRUE(simdtest::sameBits(fft.data.re[u], re[u])) << i;
        EXPECT_NEAR(out[u], n * x[u], 1e-12) << i;
        EXPECT_NEAR(fft.data.im[u], 0.0, 1e-12) << i; // the spectrum of a real signal is conjugate-symmetric
    }
    // A spectrum that is not conjugate-symmetric leaves its imaginary result there.
    std::fill(fft.data.re.begin(), fft.data.re.end(), 0.0);
    // Both halves need clearing: the real one still holds the old spectrum and the imaginary one
    // the result of the last inverse.
    std::fill(fft.data.im.begin(), fft.data.im.end(), 0.0);
    fft.data.re[1] = 1.0; // e^(+2πi m/n)
    fft.processInv(std::span<double>(out));
    // A single bin at index 1 gives one turn of a complex exponential, so the cosine is in out and
    // the sine in data.im.
    for (int m = 0; m < n; ++m) {
        const double angle = 2.0 * std::numbers::pi * m / n;
        EXPECT_NEAR(out[static_cast<std::size_t>(m)], std::cos(angle), 1e-15);
        EXPECT_NEAR(fft.data.im[static_cast<std::size_t>(m)], std::sin(angle), 1e-15);
    }
}

// The vector passes (from 64 points on) against a plain radix-2 transform in
// long double, for every length up to 65536, forward and inverse, read from
// another array (bit-reversed on the fly), in place and from a real signal.
TEST(FFT, VectorPassesMatchPlainTransform)
{
    // Plain radix-2 reference. It takes its arrays by value because it works in place and the same
    // inputs are used again for later calls.
    auto reference = [](std::vector<long double> re, std::vector<long double> im, bool inverse) {
        const std::size_t n = re.size();
        for (std::size_t i = 1, j = 0; i < n; ++i) {
            std::size_t bit = n >> 1;
            // Adds one to j with the carry running from the top bit down, which keeps j the bit
            // reversal of i. For n = 8, j goes 4, 2, 6, 1, 5, 3, 7.
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            // Swaps a pair only from its smaller index; otherwise the second visit would undo the
            // first. For n = 8 that is 1 with 4 and 3 with 6.
            if (i < j) {
                std::swap(re[i], re[j]);
                std::swap(im[i], im[j]);
            }
        }
        // Joins blocks of m points into blocks of 2m, so m runs 1, 2, 4 up to n/2. It needs the
        // bit-reversed order made above.
        for (std::size_t m = 1; m < n; m *= 2)
            for (std::size_t j = 0; j < m; ++j) {
                // Worked out afresh for each j, not by repeated multiplication, so errors do not
                // build up. The direction changes just the sign.
                const long double angle = (inverse ? 1.0L : -1.0L) * std::numbers::pi_v<long double> * j / m;
                const long double wr = std::cos(angle), wi = std::sin(angle);
                for (std::size_t b = 0; b < n; b += 2 * m) {
                    const long double tr = re[b + m + j] * wr - im[b + m + j] * wi;
                    const long double ti = re[b + m + j] * wi + im[b + m + j] * wr;
                    // The upper entry is written first, while re[b + j] and im[b + j] still hold
                    // their old values; the lower ones are updated after that.
                    re[b + m + j] = re[b + j] - tr;
                    im[b + m + j] = im[b + j] - ti;
                    re[b + j] += tr;
                    im[b + j] += ti;
                }
            }
        return std::make_pair(re, im);
    };
    // Root of the summed squared error over the summed squared reference, so the reference must
    // not be all zero. Random input sees to that.
    auto relativeError = [](const auto& want, std::span<const double> re, std::span<const double> im) {
        long double error = 0, norm = 0;
        for (std::size_t i = 0; i < re.size(); ++i) {
            const long double er = re[i] - want.first[i], ei = im[i] - want.second[i];
            error += er * er + ei * ei;
            norm += want.first[i] * want.first[i] + want.second[i] * want.second[i];
        }
        return static_cast<double>(std::sqrt(error / norm));
    };
    // Starts at 32, one length below the vector passes, so both sides of that border are covered.
    for (int n = 32; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        const auto N = static_cast<std::size_t>(n);
        const Doubles re = seeded(11, n), im = seeded(12, n);
        const std::vector<long double> lre(re.begin(), re.end()), lim(im.begin(), im.end());
        const std::vector<long double> zeros(N, 0.0L);
        FFT fft(n);
        const split_complex_ref<const double> in{std::span<const double>(re), std::span<const double>(im)};
        for (const bool inverse : {false, true}) {
            // The reference is slow and does not depend on how the input arrives, so one result
            // serves the two comparisons below.
            const auto want = reference(lre, lim, inverse);
            if (inverse)
                fft.processInv(in);
            else
                fft.processFwd(in);
            EXPECT_LT(relativeError(want, fft.data.re, fft.data.im), 1e-12) << inverse;
            // The first transform left its output in data, so the input is loaded again for the
            // in-place run.
            fft.data.re.assign(re.begin(), re.end());
            fft.data.im.assign(im.begin(), im.end());
            if (inverse)
                fft.processInv();
            else
                fft.processFwd();
            EXPECT_LT(relativeError(want, fft.data.re, fft.data.im), 1e-12) << inverse << " in place";
        }
        // A real signal must act as a complex one with zero imaginary part. data.im still holds
        // the last inverse result here, so the overload has to replace it.
        fft.processFwd(std::span<const double>(re));
        EXPECT_LT(relativeError(reference(lre, zeros, false), fft.data.re, fft.data.im), 1e-12) << "real";
    }
}

TEST(FFT, RefusesLengthsThatAreNotPowersOfTwo)
{
    // Includes 1, which is a power of two but is refused as well: the shortest length is 2. Zero
    // and a negative length must throw too.
    for (const int n : {6, 0, 1, -4, 1000, 3})
        EXPECT_THROW(FFT{n}, std::invalid_argument) << n;
    EXPECT_NO_THROW(FFT{2});
    EXPECT_EQ(FFT(4096).size(), 4096);
}

TEST(FFT, TransformsAllocateNothing)
{
    if (!testsupport::allocationHooksInstalled())
        GTEST_SKIP() << "needs a sanitizer build to count allocations";
    FFT fft(1024);
    const Doubles x = seeded(8, 1024);
    // Outputs are created before counting, so that anything counted comes from the transforms.
    Doubles out(1024);
    split_complex<double> spectrum(1024);
    // Goes through all eight overloads in one count. The values are of no interest, so the
    // in-place calls simply work on what the call before left in data.
    const int allocations = testsupport::countAllocations([&] {
        fft.processFwd(std::span<const double>(x));
        fft.processFwd();
        fft.processFwd(spectrum, std::span<const double>(x));
        fft.processFwd(spectrum);
        fft.processInv();
        fft.processInv(spectrum);
        fft.processInv(std::span<double>(out));
        fft.processInv(std::span<double>(out), spectrum);
    });
    EXPECT_EQ(allocations, 0);
}

} // namespace
