#include "dsp/FFT.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AlignedAllocator.h"

namespace {

using AlignedDoubles = std::vector<double, qv::aligned_allocator<double, 64>>;

bool isPowerOfTwoOfAtLeastTwo(int n)
{
    return n >= 2 && (n & (n - 1)) == 0;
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

    explicit impl(int n)
        : size(n), log2Size(static_cast<int>(std::log2(static_cast<double>(n)))),
          reversed(static_cast<std::size_t>(n)), twiddleRe(static_cast<std::size_t>(n)),
          twiddleIm(static_cast<std::size_t>(n))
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
    void run(double* outRe, double* outIm, const double* re, const double* im) const
    {
        reorder(outRe, re);
        reorder(outIm, im);
        butterflies<Inverse>(outRe, outIm);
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
