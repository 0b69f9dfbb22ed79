// The oscillator shape kernels, compiled once per Highway target, their
// exports and the shape functions of namespace simd (simd_osc.h).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/simd_osc_hwy.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <cmath>

#include <hwy/highway.h>

#include "dsp/simd_hwy-inl.h"

HWY_BEFORE_NAMESPACE();
namespace simd_hwy {
namespace HWY_NAMESPACE {

// Each step is one IEEE operation: p + p is exact, (p + p) − 1 is rounded
// once, the absolute value and the doubling are exact, and the final
// subtraction is rounded once; so every target gives the scalar bits.

// dst = 1 − 2·|2·src − 1|
void OscTri(double* dst, const double* src, int count)
{
    const hn::ScalableTag<double> d;
    const auto one = hn::Set(d, 1.0);
    ElementWise(
        dst, count,
        [one](auto p) HWY_ATTR {
            const auto a = hn::Abs(hn::Sub(hn::Add(p, p), one));
            return hn::Sub(one, hn::Add(a, a));
        },
        [](double p) HWY_ATTR {
            const double a = std::fabs((p + p) - 1.0);
            return 1.0 - (a + a);
        },
        src);
}

// dst = peak − |2·src − 1|
void OscTriHalf(double* dst, const double* src, double peak, int count)
{
    const hn::ScalableTag<double> d;
    const auto one = hn::Set(d, 1.0);
    const auto top = hn::Set(d, peak);
    ElementWise(
        dst, count, [one, top](auto p) HWY_ATTR { return hn::Sub(top, hn::Abs(hn::Sub(hn::Add(p, p), one))); },
        [peak](double p) HWY_ATTR { return peak - std::fabs((p + p) - 1.0); }, src);
}

// dst = src < 0.5 ? first : second, an ordered comparison (NaN gives second)
void OscSquare(double* dst, const double* src, double first, double second, int count)
{
    const hn::ScalableTag<double> d;
    const auto half = hn::Set(d, 0.5);
    const auto a = hn::Set(d, first);
    const auto b = hn::Set(d, second);
    ElementWise(
        dst, count, [half, a, b](auto p) HWY_ATTR { return hn::IfThenElse(hn::Lt(p, half), a, b); },
        [first, second](double p) HWY_ATTR { return p < 0.5 ? first : second; }, src);
}

} // namespace HWY_NAMESPACE
} // namespace simd_hwy
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <numbers>

#include "dsp/simd.h"
#include "dsp/simd_hwy.h"
#include "dsp/simd_osc.h"

namespace simd_hwy {

HWY_EXPORT(OscTri);
HWY_EXPORT(OscTriHalf);
HWY_EXPORT(OscSquare);

} // namespace simd_hwy

namespace simd {

using simd_hwy::kernelCount;

namespace {

void square(std::span<double> dst, std::span<const double> phase, double first, double second)
{
    HWY_DYNAMIC_DISPATCH(simd_hwy::OscSquare)(dst.data(), phase.data(), first, second, kernelCount(dst.size()));
}

void triangleHalf(std::span<double> dst, std::span<const double> phase, double peak)
{
    HWY_DYNAMIC_DISPATCH(simd_hwy::OscTriHalf)(dst.data(), phase.data(), peak, kernelCount(dst.size()));
}

} // namespace

void osc_sin(std::span<double> dst, std::span<const double> phase)
{
    copy_mul(dst, phase.first(dst.size()), 2.0 * std::numbers::pi);
    copy_sin(dst, dst);
}

void osc_tri(std::span<double> dst, std::span<const double> phase)
{
    HWY_DYNAMIC_DISPATCH(simd_hwy::OscTri)(dst.data(), phase.data(), kernelCount(dst.size()));
}

void osc_tri_05(std::span<double> dst, std::span<const double> phase)
{
    triangleHalf(dst, phase, 0.5);
}

void osc_tri_048(std::span<double> dst, std::span<const double> phase)
{
    triangleHalf(dst, phase, 0.48);
}

void osc_saw(std::span<double> dst, std::span<const double> phase)
{
    copy_mul_add(dst, phase.first(dst.size()), 2.0, -1.0);
}

void osc_saw_rev(std::span<double> dst, std::span<const double> phase)
{
    copy_mul_add(dst, phase.first(dst.size()), -2.0, 1.0);
}

void osc_square(std::span<double> dst, std::span<const double> phase)
{
    square(dst, phase, 1.0, -1.0);
}

void osc_square_rev(std::span<double> dst, std::span<const double> phase)
{
    square(dst, phase, -1.0, 1.0);
}

void osc_uni_saw(std::span<double> dst, std::span<const double> phase)
{
    copy(dst, phase.first(dst.size()));
}

void osc_uni_saw_rev(std::span<double> dst, std::span<const double> phase)
{
    copy_mul_add(dst, phase.first(dst.size()), -1.0, 1.0);
}

void osc_uni_square(std::span<double> dst, std::span<const double> phase)
{
    square(dst, phase, 1.0, 0.0);
}

void osc_uni_square_rev(std::span<double> dst, std::span<const double> phase)
{
    square(dst, phase, 0.0, 1.0);
}

} // namespace simd

#endif // HWY_ONCE
