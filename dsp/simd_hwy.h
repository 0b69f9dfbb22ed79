// The frame of the run-time dispatched vector kernels.
//
// The kernels live in namespace simd_hwy, one nested namespace per Highway
// target (simd_hwy::N_AVX3_DL, N_AVX3, N_AVX2, N_SSE4, N_SSSE3), each written once and
// compiled once per target. Every kernel is exported to Highway's dynamic
// dispatch; the functions of namespace simd reach a kernel only through its
// export (see simd.h). The processor's targets are detected by the first
// dispatched call of any kernel, on whichever thread makes it; simdInit() makes
// that call at start-up so that the choice is made on the main thread.
//
// A unit of kernels defines HWY_TARGET_INCLUDE as its own path, includes
// <hwy/foreach_target.h>, <hwy/highway.h> and "dsp/simd_hwy-inl.h" (the shared
// element-wise loop), defines its kernels inside HWY_BEFORE_NAMESPACE() /
// namespace simd_hwy::HWY_NAMESPACE / HWY_AFTER_NAMESPACE(), and under HWY_ONCE
// exports each with HWY_EXPORT and defines the simd functions that call it
// through HWY_DYNAMIC_DISPATCH (see simd_hwy.cpp).
//
// Kernel calling convention: raw pointers (sources first, then scalars in the
// order of the formula, then the destination), count last as an int. A count
// of zero or less touches nothing.
#pragma once

#include <cassert>
#include <climits>
#include <cstddef>

// Chooses the processor's kernel set; called once at start-up.
void simdInit();

// Dispatches the empty Init kernel, which detects the processor's targets if
// no dispatched call has done so yet.
void hwyInit();

namespace simd_hwy {

// The element count a kernel receives: a span's length narrowed to int.
// Spans handed to the vector functions hold fewer than 2^31 elements.
inline int kernelCount(std::size_t n)
{
    assert(n <= static_cast<std::size_t>(INT_MAX) && "span too long for a vector kernel");
    return static_cast<int>(n);
}

} // namespace simd_hwy
