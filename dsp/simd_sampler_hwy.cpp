// The sample playback kernels, compiled once per Highway target, their exports
// and the functions of namespace simd that dispatch to them (simd_sampler.h).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/simd_sampler_hwy.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <algorithm>
#include <cstddef>

#include <hwy/highway.h>

#include "dsp/simd_hwy-inl.h"

HWY_BEFORE_NAMESPACE();
namespace simd_hwy {
namespace HWY_NAMESPACE {

// Frame j of a run, the scalar formula every target reproduces.
HWY_INLINE double InterpFrame(const double* src, double x0, double dx, int end, int wrapTo, std::size_t j)
{
    const double x = x0 + static_cast<double>(j) * dx;
    const int k = static_cast<int>(x);
    const double f = x - k;
    const double b = k + 1 < end ? src[k + 1] : wrapTo < 0 ? 0.0 : src[wrapTo];
    return src[k] + (b - src[k]) * f;
}

// Gathers are slow on the processors that have them, and a run's positions
// are close together: with AVX-512 the 16 frames from the first lane's frame
// are loaded (masked near the end of the wave, so nothing past it is read)
// and each lane takes its two frames from them with one two-table permute.
// The last vector of a run is stored in part; runs with steps above 2 take
// the scalar loop.
void InterpLinearRun(const double* src, int frames, double x0, double dx, int end, int wrapTo, double* dst,
                     int count)
{
    if (count <= 0)
        return;
    const std::size_t n = static_cast<std::size_t>(count);
    std::size_t i = 0;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    // With steps of at most 2, the eight lanes' frames k and k + 1 lie
    // within 15 of the first lane's: ⌊x0 + 7·dx⌋ − ⌊x0⌋ ≤ ⌈7·dx⌉ ≤ 14.
    if (dx <= 2.0) {
        const hn::Full512<double> d;
        const hn::RebindToSigned<decltype(d)> di;
        const auto vx0 = hn::Set(d, x0);
        const auto vdx = hn::Set(d, dx);
        const auto one = hn::Set(d, 1.0);
        const auto eight = hn::Set(d, 8.0);
        const auto vend = hn::Set(d, static_cast<double>(end));
        const auto past = hn::Set(d, wrapTo < 0 ? 0.0 : src[wrapTo]);
        const auto magic = hn::Set(d, 0x1p52);
        const auto magicBits = hn::BitCast(di, magic);
        // Lanes past the run (in its last vector) read only inside the window
        // too, and are not stored.
        auto frame8 = [&](auto j) HWY_ATTR {
            const auto x = hn::Add(vx0, hn::Mul(j, vdx));
            const auto k = hn::Floor(x);
            const auto f = hn::Sub(x, k);
            const auto k1 = hn::Add(k, one);
            const double first = hn::GetLane(k);
            const int k0 = static_cast<int>(first);
            // Window offsets as integers: 2^52 + m holds m in its low bits.
            const auto base = hn::Set(d, first);
            const auto ia = hn::Sub(hn::BitCast(di, hn::Add(hn::Sub(k, base), magic)), magicBits);
            const auto ib = hn::Add(ia, hn::Set(di, 1));
            hn::Vec512<double> w0, w1;
            const int left = frames - k0;
            if (left >= 16) {
                w0 = hn::LoadU(d, src + k0);
                w1 = hn::LoadU(d, src + k0 + 8);
            } else {
                w0 = hn::MaskedLoad(hn::FirstN(d, static_cast<std::size_t>(std::min(left, 8))), d, src + k0);
                w1 = hn::MaskedLoad(hn::FirstN(d, static_cast<std::size_t>(std::max(left - 8, 0))), d,
                                    src + k0 + std::min(left, 8));
            }
            const hn::Vec512<double> a{_mm512_permutex2var_pd(w0.raw, ia.raw, w1.raw)};
            hn::Vec512<double> b{_mm512_permutex2var_pd(w0.raw, ib.raw, w1.raw)};
            b = hn::IfThenElse(hn::Lt(k1, vend), b, past);
            return hn::Add(a, hn::Mul(hn::Sub(b, a), f));
        };
        auto j = hn::Iota(d, 0.0);
        for (; i + 8 <= n; i += 8) {
            hn::StoreU(frame8(j), d, dst + i);
            j = hn::Add(j, eight);
        }
        if (i < n) {
            hn::BlendedStore(frame8(j), hn::FirstN(d, n - i), d, dst + i);
            i = n;
        }
    }
#else
    (void)frames;
#endif
    for (; i < n; ++i)
        dst[i] = InterpFrame(src, x0, dx, end, wrapTo, i);
}

template <int How>
HWY_INLINE void MixZoneAs(double* dst, const double* src, double g, double w, int count)
{
    const hn::ScalableTag<double> d;
    const auto vg = hn::Set(d, g);
    const auto vw = hn::Set(d, w);
    const auto zero = hn::Zero(d);
    if constexpr (How == 0) {
        ElementWise(
            dst, count, [&](auto s) HWY_ATTR { return hn::Add(zero, hn::Mul(hn::Mul(vg, s), vw)); },
            [g, w](double s) HWY_ATTR { return 0.0 + g * s * w; }, src);
    } else if constexpr (How == 1) {
        ElementWise(
            dst, count, [&](auto a, auto s) HWY_ATTR { return hn::Add(a, hn::Mul(hn::Mul(vg, s), vw)); },
            [g, w](double a, double s) HWY_ATTR { return a + g * s * w; }, dst, src);
    } else {
        ElementWise(
            dst, count,
            [&](auto a, auto s) HWY_ATTR { return hn::Add(a, hn::Add(zero, hn::Mul(hn::Mul(vg, s), vw))); },
            [g, w](double a, double s) HWY_ATTR { return a + (0.0 + g * s * w); }, dst, src);
    }
}

void MixZone(double* dst, const double* src, double g, double w, int how, int count)
{
    if (how == 0)
        MixZoneAs<0>(dst, src, g, w, count);
    else if (how == 1)
        MixZoneAs<1>(dst, src, g, w, count);
    else
        MixZoneAs<2>(dst, src, g, w, count);
}

} // namespace HWY_NAMESPACE
} // namespace simd_hwy
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "dsp/simd_sampler.h"

namespace simd_hwy {

HWY_EXPORT(InterpLinearRun);
HWY_EXPORT(MixZone);

} // namespace simd_hwy

namespace simd {

void interp_linear_run(double* dst, const double* src, int frames, double x0, double dx, int end, int wrapTo,
                       int count)
{
    HWY_DYNAMIC_DISPATCH(simd_hwy::InterpLinearRun)(src, frames, x0, dx, end, wrapTo, dst, count);
}

void voice_mix(double* dst, const double* src, double g, double w, VoiceMix how, int count)
{
    HWY_DYNAMIC_DISPATCH(simd_hwy::MixZone)(dst, src, g, w, static_cast<int>(how), count);
}

} // namespace simd

#endif // HWY_ONCE
