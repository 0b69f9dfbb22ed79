// The clip kernels, compiled once per Highway target, their exports and the
// clip functions of namespace simd (clip.h).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/clip_hwy.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <cmath>

#include <hwy/highway.h>

#include "core/StaticTables.h"
#include "dsp/simd_hwy-inl.h"

HWY_BEFORE_NAMESPACE();
namespace simd_hwy {
namespace HWY_NAMESPACE {

// Every kernel is branch-free over whole vectors (lane masks and selects pick
// between the formula and the limits) and does the remaining values with a
// scalar form of the same shape. Both evaluate the formula in the grouping
// written beside it; the scalar form of ClipSquare applies the sign by a
// factor, which turns NaN into −1 and −0.0 into +0.0 where the vector form
// copies the sign bit.

namespace clip {
constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kFourThirds = 4.0 / 3.0;
constexpr double kMinusThird = -1.0 / 3.0;
constexpr double kFourOver27 = 4.0 / 27.0;
} // namespace clip

template <class VecFn, class ScalarFn>
HWY_INLINE void ClipInPlace(double* x, int n, VecFn vec, ScalarFn scalar)
{
    ElementWise(x, n, vec, scalar, static_cast<const double*>(x));
}

// r = a below 2/3, 1 − g²/3 with g = 2 − 1.5 a below 4/3, else 1; out = r
// signed like x.
void ClipSquare(double* x, int n)
{
    using namespace clip;
    const hn::ScalableTag<double> d;
    const auto one = hn::Set(d, 1.0), two = hn::Set(d, 2.0), oneHalf = hn::Set(d, 1.5);
    const auto minusThird = hn::Set(d, kMinusThird), lo = hn::Set(d, kTwoThirds), hi = hn::Set(d, kFourThirds);
    ClipInPlace(
        x, n,
        [=](auto v) HWY_ATTR {
            const auto a = hn::Abs(v);
            const auto g = hn::Sub(two, hn::Mul(oneHalf, a));
            const auto knee = hn::Add(hn::Mul(hn::Mul(g, minusThird), g), one);
            const auto r = hn::IfThenElse(a < lo, a, hn::IfThenElse(a < hi, knee, one));
            return hn::CopySignToAbs(r, v);
        },
        [](double v) HWY_ATTR {
            const double a = std::fabs(v);
            double r = 1.0;
            if (a < kTwoThirds) {
                r = a;
            } else if (a < kFourThirds) {
                const double g = 2.0 - 1.5 * a;
                r = g * kMinusThird * g + 1.0;
            }
            return r * qv::one_or_minus_one[v >= 0.0];
        });
}

// ±1 beyond ±1.5, else (1 − (4/27) x²) x
void ClipCubic(double* x, int n)
{
    using namespace clip;
    const hn::ScalableTag<double> d;
    const auto one = hn::Set(d, 1.0), minusOne = hn::Set(d, -1.0), k = hn::Set(d, kFourOver27);
    const auto hi = hn::Set(d, 1.5), lo = hn::Set(d, -1.5);
    ClipInPlace(
        x, n,
        [=](auto v) HWY_ATTR {
            const auto f = hn::Mul(hn::Sub(one, hn::Mul(k, hn::Mul(v, v))), v);
            return hn::IfThenElse(v > hi, one, hn::IfThenElse(v < lo, minusOne, f));
        },
        [](double v) HWY_ATTR {
            if (v > 1.5)
                return 1.0;
            if (v < -1.5)
                return -1.0;
            return (1.0 - kFourOver27 * (v * v)) * v;
        });
}

// ±1 beyond ±2, else (1 − 0.25 |x|) x
void ClipParab(double* x, int n)
{
    const hn::ScalableTag<double> d;
    const auto one = hn::Set(d, 1.0), minusOne = hn::Set(d, -1.0), quarter = hn::Set(d, 0.25);
    const auto hi = hn::Set(d, 2.0), lo = hn::Set(d, -2.0);
    ClipInPlace(
        x, n,
        [=](auto v) HWY_ATTR {
            const auto f = hn::Mul(hn::Sub(one, hn::Mul(quarter, hn::Abs(v))), v);
            return hn::IfThenElse(v > hi, one, hn::IfThenElse(v < lo, minusOne, f));
        },
        [](double v) HWY_ATTR {
            if (v > 2.0)
                return 1.0;
            if (v < -2.0)
                return -1.0;
            return (1.0 - 0.25 * std::fabs(v)) * v;
        });
}

// ±1 beyond ±3, else ((x² + 27) / (9 x² + 27)) x; the scalar form divides
// (x² + 27) x by 9 x² + 27.
void ClipTanhx(double* x, int n)
{
    const hn::ScalableTag<double> d;
    const auto one = hn::Set(d, 1.0), minusOne = hn::Set(d, -1.0);
    const auto nine = hn::Set(d, 9.0), k27 = hn::Set(d, 27.0);
    const auto hi = hn::Set(d, 3.0), lo = hn::Set(d, -3.0);
    ClipInPlace(
        x, n,
        [=](auto v) HWY_ATTR {
            const auto s = hn::Mul(v, v);
            const auto f = hn::Mul(hn::Div(hn::Add(s, k27), hn::Add(hn::Mul(nine, s), k27)), v);
            return hn::IfThenElse(v > hi, one, hn::IfThenElse(v < lo, minusOne, f));
        },
        [](double v) HWY_ATTR {
            if (v > 3.0)
                return 1.0;
            if (v < -3.0)
                return -1.0;
            const double s = v * v;
            return (s + 27.0) * v / (9.0 * s + 27.0);
        });
}

namespace vox {
constexpr double k1a = 0.215166815390934, k1b = 1.05622909486427, k1c = 1.02718982441289;
constexpr double k2a = 0.773062670268356, k2b = 0.0139332362248817, k2c = 0.757118539838817,
                 k2d = 0.795956503022967;
constexpr double k3a = 0.821226666969744, k3b = 0.893229853513558, k3c = 2.45550750702956,
                 k3d = 0.814642734961073, k3e = 2.44506634652299;
constexpr double kTa = 0.16489087, kTb = 0.00985468;
} // namespace vox

// y = x ((k1a x² |x| + k1b) x² + (|x| + 1)); out = y / (|y| + k1c)
void ClipVox1(double* x, int n)
{
    using namespace vox;
    const hn::ScalableTag<double> d;
    const auto one = hn::Set(d, 1.0), a1 = hn::Set(d, k1a), b1 = hn::Set(d, k1b), c1 = hn::Set(d, k1c);
    ClipInPlace(
        x, n,
        [=](auto v) HWY_ATTR {
            const auto a = hn::Abs(v);
            const auto s = hn::Mul(v, v);
            const auto p = hn::Add(hn::Mul(hn::Add(hn::Mul(hn::Mul(a1, s), a), b1), s), hn::Add(a, one));
            const auto y = hn::Mul(v, p);
            return hn::Div(y, hn::Add(hn::Abs(y), c1));
        },
        [](double v) HWY_ATTR {
            const double a = std::fabs(v);
            const double s = v * v;
            const double y = v * ((k1a * s * a + k1b) * s + (a + 1.0));
            return y / (std::fabs(y) + k1c);
        });
}

// y = x ((|x| + k2a) + x² |x| (k2b x⁴ + k2c)); out = y / (|y| + k2d)
void ClipVox2(double* x, int n)
{
    using namespace vox;
    const hn::ScalableTag<double> d;
    const auto a2 = hn::Set(d, k2a), b2 = hn::Set(d, k2b), c2 = hn::Set(d, k2c), d2 = hn::Set(d, k2d);
    ClipInPlace(
        x, n,
        [=](auto v) HWY_ATTR {
            const auto a = hn::Abs(v);
            const auto s = hn::Mul(v, v);
            const auto q = hn::Add(hn::Mul(b2, hn::Mul(s, s)), c2);
            const auto y = hn::Mul(v, hn::Add(hn::Add(a, a2), hn::Mul(hn::Mul(s, a), q)));
            return hn::Div(y, hn::Add(hn::Abs(y), d2));
        },
        [](double v) HWY_ATTR {
            const double a = std::fabs(v);
            const double s = v * v;
            const double y = v * ((a + k2a) + s * a * (k2b * (s * s) + k2c));
            return y / (std::fabs(y) + k2d);
        });
}

// x ((k3a |x| + k3b) x² + (k3c |x| + k3c)) / (|x (k3d |x| + 1)| (x² + k3e) + k3e)
void ClipVox3(double* x, int n)
{
    using namespace vox;
    const hn::ScalableTag<double> d;
    const auto one = hn::Set(d, 1.0), a3 = hn::Set(d, k3a), b3 = hn::Set(d, k3b), c3 = hn::Set(d, k3c);
    const auto d3 = hn::Set(d, k3d), e3 = hn::Set(d, k3e);
    ClipInPlace(
        x, n,
        [=](auto v) HWY_ATTR {
            const auto a = hn::Abs(v);
            const auto s = hn::Mul(v, v);
            const auto num =
                hn::Mul(v, hn::Add(hn::Mul(hn::Add(hn::Mul(a3, a), b3), s), hn::Add(hn::Mul(c3, a), c3)));
            const auto den = hn::Add(hn::Mul(hn::Abs(hn::Mul(v, hn::Add(hn::Mul(d3, a), one))), hn::Add(s, e3)), e3);
            return hn::Div(num, den);
        },
        [](double v) HWY_ATTR {
            const double a = std::fabs(v);
            const double s = v * v;
            const double num = v * ((k3a * a + k3b) * s + (k3c * a + k3c));
            const double den = std::fabs(v * (k3d * a + 1.0)) * (s + k3e) + k3e;
            return num / den;
        });
}

// y = (x² kTa + 1 + kTb x⁴) x; out = y / √(y² + 1)
void ClipTarvx(double* x, int n)
{
    using namespace vox;
    const hn::ScalableTag<double> d;
    const auto one = hn::Set(d, 1.0), ta = hn::Set(d, kTa), tb = hn::Set(d, kTb);
    ClipInPlace(
        x, n,
        [=](auto v) HWY_ATTR {
            const auto s = hn::Mul(v, v);
            const auto y = hn::Mul(hn::Add(hn::Add(hn::Mul(s, ta), one), hn::Mul(tb, hn::Mul(s, s))), v);
            return hn::Div(y, hn::Sqrt(hn::Add(hn::Mul(y, y), one)));
        },
        [](double v) HWY_ATTR {
            const double s = v * v;
            const double y = (s * kTa + 1.0 + kTb * (s * s)) * v;
            return y / std::sqrt(y * y + 1.0);
        });
}

// x / √(x² + 1)
void ClipSqrt(double* x, int n)
{
    const hn::ScalableTag<double> d;
    const auto one = hn::Set(d, 1.0);
    ClipInPlace(
        x, n, [=](auto v) HWY_ATTR { return hn::Div(v, hn::Sqrt(hn::Add(hn::Mul(v, v), one))); },
        [](double v) HWY_ATTR { return v / std::sqrt(v * v + 1.0); });
}

// x / (|x| + 1)
void ClipHyper(double* x, int n)
{
    const hn::ScalableTag<double> d;
    const auto one = hn::Set(d, 1.0);
    ClipInPlace(
        x, n, [=](auto v) HWY_ATTR { return hn::Div(v, hn::Add(hn::Abs(v), one)); },
        [](double v) HWY_ATTR { return v / (std::fabs(v) + 1.0); });
}

} // namespace HWY_NAMESPACE
} // namespace simd_hwy
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "dsp/clip.h"
#include "dsp/simd.h"
#include "dsp/simd_hwy.h"

namespace simd_hwy {

HWY_EXPORT(ClipSquare);
HWY_EXPORT(ClipCubic);
HWY_EXPORT(ClipParab);
HWY_EXPORT(ClipTanhx);
HWY_EXPORT(ClipVox1);
HWY_EXPORT(ClipVox2);
HWY_EXPORT(ClipVox3);
HWY_EXPORT(ClipTarvx);
HWY_EXPORT(ClipSqrt);
HWY_EXPORT(ClipHyper);

} // namespace simd_hwy

namespace simd {

namespace {

// The table shapes: map x to the table position (x − min) × scale with the
// VSubCMulC kernel, clamp it to [0, N], then interpolate. A NaN input keeps
// its NaN position and is never used as an index.
void clipByTable(std::span<double> x, const qv::transform_lookup_table_t<1024>& t)
{
    const int n = simd_hwy::kernelCount(x.size());
    copy_sub_mul(x, x, t.min, t.scale);
    clamp(x, 0.0, 1024.0);
    const double* values = t.table.values.data();
    const double* delta = t.table.delta.data();
    double* v = x.data();
    for (int i = 0; i < n; ++i) {
        const double p = v[i];
        if (std::isnan(p))
            continue;
        const int k = static_cast<int>(p);
        const double f = p - static_cast<double>(k);
        v[i] = f * delta[k] + values[k];
    }
}

} // namespace

#define FERROWIN_CLIP_DISPATCH(name, Kernel)                                                        \
    void name(std::span<double> x)                                                                 \
    {                                                                                               \
        HWY_DYNAMIC_DISPATCH(simd_hwy::Kernel)(x.data(), simd_hwy::kernelCount(x.size()));         \
    }

FERROWIN_CLIP_DISPATCH(clip_square, ClipSquare)
FERROWIN_CLIP_DISPATCH(clip_cubic, ClipCubic)
FERROWIN_CLIP_DISPATCH(clip_parab, ClipParab)
FERROWIN_CLIP_DISPATCH(clip_tanhx, ClipTanhx)
FERROWIN_CLIP_DISPATCH(clip_vox1, ClipVox1)
FERROWIN_CLIP_DISPATCH(clip_vox2, ClipVox2)
FERROWIN_CLIP_DISPATCH(clip_vox3, ClipVox3)
FERROWIN_CLIP_DISPATCH(clip_tarvx, ClipTarvx)
FERROWIN_CLIP_DISPATCH(clip_sqrt, ClipSqrt)
FERROWIN_CLIP_DISPATCH(clip_hyper, ClipHyper)

#undef FERROWIN_CLIP_DISPATCH

void clip_tanh(std::span<double> x)
{
    clipByTable(x, qv::detail::clip_tanh_table);
}

void clip_exp(std::span<double> x)
{
    clipByTable(x, qv::detail::clip_exp_table);
}

} // namespace simd

#endif // HWY_ONCE
