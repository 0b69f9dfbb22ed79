// Per-target building blocks of the vector kernels. A kernel unit defines
// HWY_TARGET_INCLUDE, includes <hwy/foreach_target.h>, <hwy/highway.h> and then
// this header, which is compiled once per target like the unit itself.
//
// Normal include guard for the per-target headers of Highway: it toggles with
// HWY_TARGET_TOGGLE so that every target pass sees the contents once.
#if defined(FERROWIN_DSP_SIMD_HWY_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef FERROWIN_DSP_SIMD_HWY_INL_H_
#undef FERROWIN_DSP_SIMD_HWY_INL_H_
#else
#define FERROWIN_DSP_SIMD_HWY_INL_H_
#endif

#include <cstddef>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace simd_hwy {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Whether this target's multiply-add is one fused operation (AVX2 and the
// AVX-512 targets) or a product and a sum rounded separately (SSE4, SSSE3).
inline constexpr bool kFusedMulAdd = HWY_NATIVE_FMA != 0;

// The loop of every element-wise kernel: whole vectors of N lanes while
// i + N <= n, with unaligned loads and stores, then the remaining n mod N
// elements one at a time with scalar code of the same formula. Nothing at or
// beyond element n - 1 is read or written; n <= 0 touches nothing.
// vec receives one loaded vector per source, scalar one element per source, in
// the order of the sources. dst may be the very same array as any source.
template <class T, class VecFn, class ScalarFn, class... Src>
HWY_INLINE void ElementWise(T* dst, int n, VecFn vec, ScalarFn scalar, const Src*... src)
{
    if (n <= 0)
        return;
    const hn::ScalableTag<T> d;
    const std::size_t count = static_cast<std::size_t>(n);
    const std::size_t lanes = hn::Lanes(d);
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        hn::StoreU(vec(hn::LoadU(d, src + i)...), d, dst + i);
    for (; i < count; ++i)
        dst[i] = scalar(src[i]...);
}

} // namespace HWY_NAMESPACE
} // namespace simd_hwy
HWY_AFTER_NAMESPACE();

#endif // FERROWIN_DSP_SIMD_HWY_INL_H_
