#include "dsp/FFT.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AlignedAllocator.h"
#include "dsp/fft_hwy.h"

namespace {

using AlignedDoubles = std::vector<double, qv::aligned_allocator<double, 64>>;

bool isPowerOfTwoOfAtLeastTwo(int n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

// Shorter transforms run the radix-2 passes alone; from this length on, radix-4
// passes over vectors do the work.
constexpr int kVectorLength = 64;

// e^(−2πi k / n) straight from cos and sin, the quarter turns exact.
void factor(long long k, long long n, double& re, double& im)
{
    k %= n;
    if (k == 0) {
        re = 1.0;
        im = 0.0;
    } else if (4 * k == n) {
        re = 0.0;
        im = -1.0;
    } else if (2 * k == n) {
        re = -1.0;
        im = 0.0;
    } else if (4 * k == 3 * n) {
        re = 0.0;
        im = 1.0;
    } else {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        re = std::cos(angle);
        im = -std::sin(angle);
    }
}

} // namespace

struct FFT::impl {
    int size = 0;
    int log2Size = 0;
    // The bit-reversed index of every position.
    std::vector<std::uint32_t> reversed;
    // The twiddle factors e^(−2πi j / 2m) of the stage that joins blocks of m
    // points, for j = 0 .. m − 1, stored from index m on (m = 1, 2, 4, … n/2).
    AlignedDoubles twiddleRe;
    AlignedDoubles twiddleIm;
    // Lengths of kVectorLength and more: the factors of each radix-4 pass
    // after the first (m = 4, 16, 64 ...: 6m values each, one after another,
    // laid out as radix4Pass reads them) and of the closing radix-2 pass when
    // the length is an odd power of two (m = n/2: real parts, then imaginary
    // parts).
    AlignedDoubles radix4Factors;
    AlignedDoubles radix2Factors;
    // Copies of sources that are outputs too (vector passes only).
    AlignedDoubles scratchRe;
    AlignedDoubles scratchIm;
    bool vectorPasses = false;

    explicit impl(int n)
        : size(n), log2Size(static_cast<int>(std::log2(static_cast<double>(n)))),
          reversed(static_cast<std::size_t>(n)), twiddleRe(static_cast<std::size_t>(n)),
          twiddleIm(static_cast<std::size_t>(n)), vectorPasses(n >= kVectorLength)
    {
        for (int i = 0; i < n; ++i) {
            std::uint32_t r = 0;
            for (int b = 0; b < log2Size; ++b)
                r |= ((static_cast<std::uint32_t>(i) >> b) & 1u) << (log2Size - 1 - b);
            reversed[static_cast<std::size_t>(i)] = r;
        }
        // Each factor straight from cos and sin (a recurrence would drift over
        // the long stages); the quarter turn is set exactly.
        for (int m = 1; m < n; m *= 2) {
            for (int j = 0; j < m; ++j) {
                const auto at = static_cast<std::size_t>(m + j);
                if (2 * j == m) {
                    twiddleRe[at] = 0.0;
                    twiddleIm[at] = -1.0;
                    continue;
                }
                const double angle = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(2 * m);
                twiddleRe[at] = std::cos(angle);
                twiddleIm[at] = -std::sin(angle);
            }
        }
        if (!vectorPasses)
            return;
        scratchRe.resize(static_cast<std::size_t>(n));
        scratchIm.resize(static_cast<std::size_t>(n));
        int m = 4;
        for (; 4 * m <= n; m *= 4) {
            const std::size_t at = radix4Factors.size();
            const auto M = static_cast<std::size_t>(m);
            radix4Factors.resize(at + 6 * M);
            double* w = radix4Factors.data() + at;
            for (int j = 0; j < m; ++j) {
                const auto J = static_cast<std::size_t>(j);
                for (int p = 1; p <= 3; ++p) {
                    const std::size_t row = 2 * static_cast<std::size_t>(p - 1) * M;
                    factor(static_cast<long long>(p) * j, 4LL * m, w[row + J], w[row + M + J]);
                }
            }
        }
        if (m < n) {
            const auto M = static_cast<std::size_t>(m);
            radix2Factors.resize(2 * M);
            for (int j = 0; j < m; ++j) {
                const auto J = static_cast<std::size_t>(j);
                factor(j, 2LL * m, radix2Factors[J], radix2Factors[M + J]);
            }
        }
    }

    // dst = src in bit-reversed order; src == dst permutes in place, a null
    // src fills zeros.
    void reorder(double* dst, const double* src) const
    {
        const std::size_t n = static_cast<std::size_t>(size);
        if (src == nullptr) {
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = 0.0;
        } else if (src == dst) {
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t r = reversed[i];
                if (i < r)
                    std::swap(dst[i], dst[r]);
            }
        } else {
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = src[reversed[i]];
        }
    }

    // The butterflies of all stages over data in bit-reversed order; the
    // inverse uses the conjugate factors.
    template <bool Inverse>
    void butterflies(double* __restrict re, double* __restrict im) const
    {
        const std::size_t n = static_cast<std::size_t>(size);
        for (std::size_t i = 0; i < n; i += 2) {
            const double ar = re[i], ai = im[i], br = re[i + 1], bi = im[i + 1];
            re[i] = ar + br;
            im[i] = ai + bi;
            re[i + 1] = ar - br;
            im[i + 1] = ai - bi;
        }
        const double sign = Inverse ? -1.0 : 1.0;
        for (std::size_t m = 2; m < n; m *= 2) {
            const double* wr = twiddleRe.data() + m;
            const double* wiForward = twiddleIm.data() + m;
            for (std::size_t base = 0; base < n; base += 2 * m) {
                double* __restrict ar = re + base;
                double* __restrict ai = im + base;
                double* __restrict br = ar + m;
                double* __restrict bi = ai + m;
                for (std::size_t j = 0; j < m; ++j) {
                    const double wi = sign * wiForward[j];
                    const double tr = br[j] * wr[j] - bi[j] * wi;
                    const double ti = br[j] * wi + bi[j] * wr[j];
                    br[j] = ar[j] - tr;
                    bi[j] = ai[j] - ti;
                    ar[j] = ar[j] + tr;
                    ai[j] = ai[j] + ti;
                }
            }
        }
    }

    // out = transform of (re, im): the inputs are read through reorder, so
    // any of them may be the output array itself; a null im is all zeros.
    template <bool Inverse>
    void run(double* outRe, double* outIm, const double* re, const double* im)
    {
        if (!vectorPasses) {
            reorder(outRe, re);
            reorder(outIm, im);
            butterflies<Inverse>(outRe, outIm);
            return;
        }
        // The first pass reads its sources in bit-reversed order; a source
        // that is also an output is read from a copy.
        const auto bytes = static_cast<std::size_t>(size) * sizeof(double);
        if (re == outRe || re == outIm) {
            std::memcpy(scratchRe.data(), re, bytes);
            re = scratchRe.data();
        }
        if (im != nullptr && (im == outRe || im == outIm)) {
            std::memcpy(scratchIm.data(), im, bytes);
            im = scratchIm.data();
        }
        if (!fft_kernels::firstPassGather(outRe, outIm, re, im, reversed.data(), size, Inverse))
            firstPass<Inverse>(outRe, outIm, re, im);
        const double* w = radix4Factors.data();
        int m = 4;
        for (; 4 * m <= size; m *= 4) {
            fft_kernels::radix4Pass(outRe, outIm, size, m, w, Inverse);
            w += 6 * static_cast<std::size_t>(m);
        }
        if (m < size)
            fft_kernels::radix2Pass(outRe, outIm, m, radix2Factors.data(), radix2Factors.data() + m, Inverse);
    }

    // The first radix-4 pass (blocks of one point, no factors), reading the
    // sources (other arrays than the outputs; a null im is all zeros) in
    // bit-reversed order.
    template <bool Inverse>
    void firstPass(double* __restrict outRe, double* __restrict outIm, const double* re, const double* im) const
    {
        const std::size_t n = static_cast<std::size_t>(size);
        const std::size_t half = n / 2, quarter = n / 4;
        for (std::size_t k = 0; k < n; k += 4) {
            double ar, ai, br, bi, cr, ci, dr, di;
            const std::size_t r = reversed[k];
            ar = re[r];
            br = re[r + half];
            cr = re[r + quarter];
            dr = re[r + half + quarter];
            if (im) {
                ai = im[r];
                bi = im[r + half];
                ci = im[r + quarter];
                di = im[r + half + quarter];
            } else {
                ai = bi = ci = di = 0.0;
            }
            const double sr = ar + br, si = ai + bi, tr = ar - br, ti = ai - bi;
            const double ur = cr + dr, ui = ci + di, vr = cr - dr, vi = ci - di;
            outRe[k] = sr + ur;
            outIm[k] = si + ui;
            outRe[k + 2] = sr - ur;
            outIm[k + 2] = si - ui;
            if constexpr (Inverse) {
                outRe[k + 1] = tr - vi;
                outIm[k + 1] = ti + vr;
                outRe[k + 3] = tr + vi;
                outIm[k + 3] = ti - vr;
            } else {
                outRe[k + 1] = tr + vi;
                outIm[k + 1] = ti - vr;
                outRe[k + 3] = tr - vi;
                outIm[k + 3] = ti + vr;
            }
        }
    }
};

FFT::FFT(int n)
{
    if (!isPowerOfTwoOfAtLeastTwo(n))
        throw std::invalid_argument("FFT length " + std::to_string(n) + " is not a power of two of at least 2");
    data = split_complex<double>(static_cast<std::size_t>(n));
    m_impl = std::make_unique<impl>(n);
}

FFT::~FFT() = default;

int FFT::size() const
{
    return m_impl->size;
}

void FFT::processFwd()
{
    m_impl->run<false>(data.re.data(), data.im.data(), data.re.data(), data.im.data());
}

void FFT::processFwd(split_complex_ref<const double> in)
{
    m_impl->run<false>(data.re.data(), data.im.data(), in.re.data(), in.im.data());
}

void FFT::processFwd(std::span<const double> in)
{
    m_impl->run<false>(data.re.data(), data.im.data(), in.data(), nullptr);
}

void FFT::processFwd(split_complex_ref<double> out, std::span<const double> in)
{
    m_impl->run<false>(out.re.data(), out.im.data(), in.data(), nullptr);
}

void FFT::processInv()
{
    m_impl->run<true>(data.re.data(), data.im.data(), data.re.data(), data.im.data());
}

void FFT::processInv(split_complex_ref<const double> in)
{
    m_impl->run<true>(data.re.data(), data.im.data(), in.re.data(), in.im.data());
}

void FFT::processInv(std::span<double> out)
{
    m_impl->run<true>(out.data(), data.im.data(), data.re.data(), data.im.data());
}

void FFT::processInv(std::span<double> out, split_complex_ref<const double> in)
{
    m_impl->run<true>(out.data(), data.im.data(), in.re.data(), in.im.data());
}
