// The FFT's butterfly passes per vector target, their exports and the
// dispatching functions.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/fft_hwy.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <cstddef>
#include <cstdint>

#include <hwy/highway.h>

#include "dsp/fft_hwy.h"

HWY_BEFORE_NAMESPACE();
namespace fft_hwy {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// (xr + i xi) × (wr + i wi), or by the conjugate factor for the inverse.
template <bool Inverse, class V>
HWY_INLINE void Twiddle(V xr, V xi, V wr, V wi, V& outR, V& outI)
{
    if constexpr (Inverse) {
        outR = hn::MulAdd(xi, wi, hn::Mul(xr, wr));
        outI = hn::NegMulAdd(xr, wi, hn::Mul(xi, wr));
    } else {
        outR = hn::NegMulAdd(xi, wi, hn::Mul(xr, wr));
        outI = hn::MulAdd(xr, wi, hn::Mul(xi, wr));
    }
}

// Blocks b0..b3 at offsets 0, m, 2m, 3m hold the transforms of the points
// 0, 2, 1 and 3 (mod 4) of the block's sequence; with a = b0, b = W^2j b1,
// c = W^j b2, d = W^3j b3 (W = e^(∓2πi/4m)) the outputs at j, j + m, j + 2m,
// j + 3m are (a+b)+(c+d), (a−b)∓i(c−d), (a+b)−(c+d), (a−b)±i(c−d).
template <bool Inverse, class D>
HWY_INLINE void Radix4(D d, double* HWY_RESTRICT re, double* HWY_RESTRICT im, std::size_t n, std::size_t m,
                       const double* HWY_RESTRICT w)
{
    const std::size_t L = hn::Lanes(d);
    const double* w1r = w;
    const double* w1i = w + m;
    const double* w2r = w + 2 * m;
    const double* w2i = w + 3 * m;
    const double* w3r = w + 4 * m;
    const double* w3i = w + 5 * m;
    for (std::size_t base = 0; base < n; base += 4 * m) {
        double* r0 = re + base;
        double* i0 = im + base;
        for (std::size_t j = 0; j < m; j += L) {
            const auto ar = hn::LoadU(d, r0 + j), ai = hn::LoadU(d, i0 + j);
            decltype(hn::Zero(d)) br, bi, cr, ci, dr, di;
            Twiddle<Inverse>(hn::LoadU(d, r0 + m + j), hn::LoadU(d, i0 + m + j), hn::LoadU(d, w2r + j),
                             hn::LoadU(d, w2i + j), br, bi);
            Twiddle<Inverse>(hn::LoadU(d, r0 + 2 * m + j), hn::LoadU(d, i0 + 2 * m + j), hn::LoadU(d, w1r + j),
                             hn::LoadU(d, w1i + j), cr, ci);
            Twiddle<Inverse>(hn::LoadU(d, r0 + 3 * m + j), hn::LoadU(d, i0 + 3 * m + j), hn::LoadU(d, w3r + j),
                             hn::LoadU(d, w3i + j), dr, di);
            const auto sr = hn::Add(ar, br), si = hn::Add(ai, bi);
            const auto tr = hn::Sub(ar, br), ti = hn::Sub(ai, bi);
            const auto ur = hn::Add(cr, dr), ui = hn::Add(ci, di);
            const auto vr = hn::Sub(cr, dr), vi = hn::Sub(ci, di);
            hn::StoreU(hn::Add(sr, ur), d, r0 + j);
            hn::StoreU(hn::Add(si, ui), d, i0 + j);
            hn::StoreU(hn::Sub(sr, ur), d, r0 + 2 * m + j);
            hn::StoreU(hn::Sub(si, ui), d, i0 + 2 * m + j);
            if constexpr (Inverse) {
                // (t) + i(v) at j + m, (t) − i(v) at j + 3m
                hn::StoreU(hn::Sub(tr, vi), d, r0 + m + j);
                hn::StoreU(hn::Add(ti, vr), d, i0 + m + j);
                hn::StoreU(hn::Add(tr, vi), d, r0 + 3 * m + j);
                hn::StoreU(hn::Sub(ti, vr), d, i0 + 3 * m + j);
            } else {
                // (t) − i(v) at j + m, (t) + i(v) at j + 3m
                hn::StoreU(hn::Add(tr, vi), d, r0 + m + j);
                hn::StoreU(hn::Sub(ti, vr), d, i0 + m + j);
                hn::StoreU(hn::Sub(tr, vi), d, r0 + 3 * m + j);
                hn::StoreU(hn::Add(ti, vr), d, i0 + 3 * m + j);
            }
        }
    }
}

void Radix4Pass(double* re, double* im, int n, int m, const double* w, bool inverse)
{
    const auto N = static_cast<std::size_t>(n), M = static_cast<std::size_t>(m);
    const hn::ScalableTag<double> full;
    if (M % hn::Lanes(full) == 0) {
        if (inverse)
            Radix4<true>(full, re, im, N, M, w);
        else
            Radix4<false>(full, re, im, N, M, w);
        return;
    }
    // Blocks shorter than a full vector (m = 4 on the widest targets).
    const hn::CappedTag<double, 4> part;
    if (inverse)
        Radix4<true>(part, re, im, N, M, w);
    else
        Radix4<false>(part, re, im, N, M, w);
}

template <bool Inverse>
HWY_INLINE void Radix2(double* HWY_RESTRICT re, double* HWY_RESTRICT im, std::size_t m,
                       const double* HWY_RESTRICT wr, const double* HWY_RESTRICT wi)
{
    const hn::ScalableTag<double> d;
    const std::size_t L = hn::Lanes(d);
    for (std::size_t j = 0; j < m; j += L) {
        const auto ar = hn::LoadU(d, re + j), ai = hn::LoadU(d, im + j);
        decltype(hn::Zero(d)) tr, ti;
        Twiddle<Inverse>(hn::LoadU(d, re + m + j), hn::LoadU(d, im + m + j), hn::LoadU(d, wr + j),
                         hn::LoadU(d, wi + j), tr, ti);
        hn::StoreU(hn::Add(ar, tr), d, re + j);
        hn::StoreU(hn::Add(ai, ti), d, im + j);
        hn::StoreU(hn::Sub(ar, tr), d, re + m + j);
        hn::StoreU(hn::Sub(ai, ti), d, im + m + j);
    }
}

void Radix2Pass(double* re, double* im, int m, const double* wr, const double* wi, bool inverse)
{
    if (inverse)
        Radix2<true>(re, im, static_cast<std::size_t>(m), wr, wi);
    else
        Radix2<false>(re, im, static_cast<std::size_t>(m), wr, wi);
}

// The first radix-4 pass read from another array in natural order: the four
// points of group r (r < n/4) are r, r + n/2, r + n/4, r + 3n/4, and its four
// outputs go to rev[r] .. rev[r] + 3. Four groups at a time, transposed so
// that each group's outputs are stored together. A null im is all zeros.
// Returns false (nothing done) where vectors hold fewer than four doubles.
template <bool Inverse>
HWY_INLINE bool FirstGather(double* HWY_RESTRICT outRe, double* HWY_RESTRICT outIm, const double* HWY_RESTRICT re,
                            const double* HWY_RESTRICT im, const uint32_t* HWY_RESTRICT rev, std::size_t n)
{
    const hn::CappedTag<double, 4> d;
    if constexpr (hn::MaxLanes(d) < 4) {
        return false;
    } else {
        const std::size_t half = n / 2, quarter = n / 4;
        using V = decltype(hn::Zero(d));
        const V zero = hn::Zero(d);
        auto store4 = [&](V x0, V x1, V x2, V x3, double* out, std::size_t r) HWY_ATTR {
            const auto t0 = hn::InterleaveLower(d, x0, x1);
            const auto t1 = hn::InterleaveUpper(d, x0, x1);
            const auto t2 = hn::InterleaveLower(d, x2, x3);
            const auto t3 = hn::InterleaveUpper(d, x2, x3);
            hn::StoreU(hn::ConcatLowerLower(d, t2, t0), d, out + rev[r]);
            hn::StoreU(hn::ConcatLowerLower(d, t3, t1), d, out + rev[r + 1]);
            hn::StoreU(hn::ConcatUpperUpper(d, t2, t0), d, out + rev[r + 2]);
            hn::StoreU(hn::ConcatUpperUpper(d, t3, t1), d, out + rev[r + 3]);
        };
        for (std::size_t r = 0; r < quarter; r += 4) {
            const auto ar = hn::LoadU(d, re + r), br = hn::LoadU(d, re + r + half);
            const auto cr = hn::LoadU(d, re + r + quarter), dr = hn::LoadU(d, re + r + half + quarter);
            const auto ai = im ? hn::LoadU(d, im + r) : zero, bi = im ? hn::LoadU(d, im + r + half) : zero;
            const auto ci = im ? hn::LoadU(d, im + r + quarter) : zero;
            const auto di = im ? hn::LoadU(d, im + r + half + quarter) : zero;
            const auto sr = hn::Add(ar, br), si = hn::Add(ai, bi), tr = hn::Sub(ar, br), ti = hn::Sub(ai, bi);
            const auto ur = hn::Add(cr, dr), ui = hn::Add(ci, di), vr = hn::Sub(cr, dr), vi = hn::Sub(ci, di);
            const auto x0r = hn::Add(sr, ur), x0i = hn::Add(si, ui), x2r = hn::Sub(sr, ur), x2i = hn::Sub(si, ui);
            V x1r, x1i, x3r, x3i;
            if constexpr (Inverse) {
                x1r = hn::Sub(tr, vi);
                x1i = hn::Add(ti, vr);
                x3r = hn::Add(tr, vi);
                x3i = hn::Sub(ti, vr);
            } else {
                x1r = hn::Add(tr, vi);
                x1i = hn::Sub(ti, vr);
                x3r = hn::Sub(tr, vi);
                x3i = hn::Add(ti, vr);
            }
            store4(x0r, x1r, x2r, x3r, outRe, r);
            store4(x0i, x1i, x2i, x3i, outIm, r);
        }
        return true;
    }
}

bool FirstPassGather(double* outRe, double* outIm, const double* re, const double* im, const uint32_t* rev, int n,
                     bool inverse)
{
    const auto N = static_cast<std::size_t>(n);
    return inverse ? FirstGather<true>(outRe, outIm, re, im, rev, N) : FirstGather<false>(outRe, outIm, re, im, rev, N);
}

} // namespace HWY_NAMESPACE
} // namespace fft_hwy
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fft_hwy {
HWY_EXPORT(Radix4Pass);
HWY_EXPORT(Radix2Pass);
HWY_EXPORT(FirstPassGather);
} // namespace fft_hwy

namespace fft_kernels {

void radix4Pass(double* re, double* im, int n, int m, const double* w, bool inverse)
{
    HWY_DYNAMIC_DISPATCH(fft_hwy::Radix4Pass)(re, im, n, m, w, inverse);
}

void radix2Pass(double* re, double* im, int m, const double* wr, const double* wi, bool inverse)
{
    HWY_DYNAMIC_DISPATCH(fft_hwy::Radix2Pass)(re, im, m, wr, wi, inverse);
}

bool firstPassGather(double* outRe, double* outIm, const double* re, const double* im, const std::uint32_t* reversed,
                     int n, bool inverse)
{
    return HWY_DYNAMIC_DISPATCH(fft_hwy::FirstPassGather)(outRe, outIm, re, im, reversed, n, inverse);
}

} // namespace fft_kernels
#endif // HWY_ONCE
