// The fused arithmetic kernels, compiled once per Highway target, their
// exports and the dispatching functions of namespace simd that reach them.
#undef HWY_TARGET_INCLUDE
// Highway's foreach_target.h includes the path named here once per further target, so the code
// down to HWY_AFTER_NAMESPACE is compiled several times, each time in a different HWY_NAMESPACE.
// The templates there hold the formulas, and the F and D wrappers give them fixed signatures. The
// tail under HWY_ONCE is compiled a single time. It builds a table of wrappers per kernel and lets
// the span functions call through it. The path must resolve to this same source, or the other
// targets would lack their kernels.
#define HWY_TARGET_INCLUDE "dsp/simd_hwy.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <cmath>

#include <hwy/highway.h>

#include "dsp/simd_hwy-inl.h"

// From here to HWY_AFTER_NAMESPACE functions may use the current target's instructions. The
// standard headers are included above it, so that their inline functions are not compiled for a
// processor the program may not run on.
HWY_BEFORE_NAMESPACE();
namespace simd_hwy {
namespace HWY_NAMESPACE {

// Does nothing; dispatching it makes Highway detect the processor's targets.
void Init() {}

// Every kernel evaluates its formula with one IEEE operation of T per step, in
// the grouping written, in the vector body and in the remainder alike. Only
// AddProduct3 and AddProducts fuse, and only where kFusedMulAdd holds.

// dst = (a × b) × s
template <class T>
HWY_INLINE void CMulVMulV(T s, const T* a, const T* b, T* dst, int n)
{
    // The scalar is spread over all lanes once, outside the loop. The vector lambda captures that
    // vector and the scalar lambda the plain value, so both parts of the loop use the same number.
    const auto vs = hn::Set(hn::ScalableTag<T>(), s);
    // HWY_ATTR is repeated on each lambda because a lambda does not take over the target
    // attributes of the function around it. The grouping shows in the result: for float, a = b =
    // 1e30 and s = 1e-30 give infinity, as a × b overflows before s can scale it back.
    ElementWise(
        dst, n, [vs](auto va, auto vb) HWY_ATTR { return hn::Mul(hn::Mul(va, vb), vs); },
        [s](T x, T y) HWY_ATTR { return (x * y) * s; }, a, b);
}

// dst = a × r with r = 1 / s formed once
template <class T>
HWY_INLINE void VDivC(const T* a, T s, T* dst, int n)
{
    // One division replaces one per element, at the price of a second rounding: in double, 49 × (1
    // / 49) gives 0.9999999999999999. A zero s makes r infinite, so zero elements become NaN and
    // other numbers infinite. A tiny s such as 1e-310 in double also overflows r, although a / s
    // itself could be finite.
    const T r = T(1) / s;
    const auto vr = hn::Set(hn::ScalableTag<T>(), r);
    ElementWise(
        dst, n, [vr](auto va) HWY_ATTR { return hn::Mul(va, vr); },
        [r](T x) HWY_ATTR { return x * r; }, a);
}

// dst = (a + s) × t
template <class T>
HWY_INLINE void VAddCMulC(const T* a, T s, T t, T* dst, int n)
{
    const hn::ScalableTag<T> d;
    const auto vs = hn::Set(d, s);
    const auto vt = hn::Set(d, t);
    // The sum is rounded before the product, and multiplying out would not be equivalent: a = 2, s
    // = −1 and an infinite t give infinity here, but a × t + s × t would be NaN.
    ElementWise(
        dst, n, [vs, vt](auto va) HWY_ATTR { return hn::Mul(hn::Add(va, vs), vt); },
        [s, t](T x) HWY_ATTR { return (x + s) * t; }, a);
}

// dst = (a + s) × b
template <class T>
HWY_INLINE void VAddCMulV(const T* a, T s, const T* b, T* dst, int n)
{
    const auto vs = hn::Set(hn::ScalableTag<T>(), s);
    // Each step loads its elements of a and b before it stores, which is why dst may be either of
    // them. With a partial overlap, a store could change source elements that a later step still
    // has to load.
    ElementWise(
        dst, n, [vs](auto va, auto vb) HWY_ATTR { return hn::Mul(hn::Add(va, vs), vb); },
        [s](T x, T y) HWY_ATTR { return (x + s) * y; }, a, b);
}

// dst = (a + b) × s
template <class T>
HWY_INLINE void VAddVMulC(const T* a, const T* b, T s, T* dst, int n)
{
    const auto vs = hn::Set(hn::ScalableTag<T>(), s);
    ElementWise(
        dst, n, [vs](auto va, auto vb) HWY_ATTR { return hn::Mul(hn::Add(va, vb), vs); },
        [s](T x, T y) HWY_ATTR { return (x + y) * s; }, a, b);
}

// dst = (a + b) × c
template <class T>
HWY_INLINE void VAddVMulV(const T* a, const T* b, const T* c, T* dst, int n)
{
    // With three sources the order of the lambda parameters follows the trailing a, b, c. Swapping
    // a and b is harmless for a sum, but c must stay last because it is the factor.
    ElementWise(
        dst, n, [](auto va, auto vb, auto vc) HWY_ATTR { return hn::Mul(hn::Add(va, vb), vc); },
        [](T x, T y, T z) HWY_ATTR { return (x + y) * z; }, a, b, c);
}

// dst = (a − s) × t
template <class T>
HWY_INLINE void VSubCMulC(const T* a, T s, T t, T* dst, int n)
{
    const hn::ScalableTag<T> d;
    const auto vs = hn::Set(d, s);
    const auto vt = hn::Set(d, t);
    // Shifts and scales in one pass: a = 7, s = 5, t = 0.25 gives 0.5. An infinite element with an
    // equal infinite s gives NaN, whatever t is.
    ElementWise(
        dst, n, [vs, vt](auto va) HWY_ATTR { return hn::Mul(hn::Sub(va, vs), vt); },
        [s, t](T x) HWY_ATTR { return (x - s) * t; }, a);
}

// dst = (a − s) × b
template <class T>
HWY_INLINE void VSubCMulV(const T* a, T s, const T* b, T* dst, int n)
{
    const auto vs = hn::Set(hn::ScalableTag<T>(), s);
    ElementWise(
        dst, n, [vs](auto va, auto vb) HWY_ATTR { return hn::Mul(hn::Sub(va, vs), vb); },
        [s](T x, T y) HWY_ATTR { return (x - s) * y; }, a, b);
}

// dst = (a − b) × s
template <class T>
HWY_INLINE void VSubVMulC(const T* a, const T* b, T s, T* dst, int n)
{
    const auto vs = hn::Set(hn::ScalableTag<T>(), s);
    // Equal finite elements give a difference of exactly 0, so the result is a zero with the sign
    // of s, or NaN if s is infinite or NaN.
    ElementWise(
        dst, n, [vs](auto va, auto vb) HWY_ATTR { return hn::Mul(hn::Sub(va, vb), vs); },
        [s](T x, T y) HWY_ATTR { return (x - y) * s; }, a, b);
}

// dst = (a − b) × c
template <class T>
HWY_INLINE void VSubVMulV(const T* a, const T* b, const T* c, T* dst, int n)
{
    // Unlike in the sum kernels, the order of a and b matters here: a = 5, b = 3, c = 2 gives 4,
    // and exchanging the first two gives −4.
    ElementWise(
        dst, n, [](auto va, auto vb, auto vc) HWY_ATTR { return hn::Mul(hn::Sub(va, vb), vc); },
        [](T x, T y, T z) HWY_ATTR { return (x - y) * z; }, a, b, c);
}

// dst = dst + (a × b) × s; fused: fma(a × b, s, dst)
template <class T>
HWY_INLINE void AddProduct3(T s, const T* a, const T* b, T* dst, int n)
{
    const auto vs = hn::Set(hn::ScalableTag<T>(), s);
    // dst is passed a second time as the last source, so the old value arrives as vd or acc. It is
    // loaded before the store to the same place, and each element is therefore accumulated exactly
    // once per call.
    ElementWise(
        dst, n,
        [vs](auto va, auto vb, auto vd) HWY_ATTR {
            // a × b is rounded on its own even on fused targets; only the scaling by s and the
            // addition share one rounding.
            const auto p = hn::Mul(va, vb);
            // The fused form can keep bits the other loses. In double, p = s = 1 + 2^-27 and dst =
            // −(1 + 2^-26) give 2^-54 when fused, but 0 when p × s is rounded first.
            if constexpr (kFusedMulAdd)
                return hn::MulAdd(p, vs, vd);
            else
                return hn::Add(vd, hn::Mul(p, vs));
        },
        [s](T x, T y, T acc) HWY_ATTR {
            const T p = x * y;
            // This choice must mirror the one in the vector lambda. std::fma rounds once even
            // where the processor has no such instruction, so using it on every target would make
            // the last n mod N elements follow another rounding than the rest.
            if constexpr (kFusedMulAdd)
                return std::fma(p, s, acc);
            else
                return acc + p * s;
        },
        a, b, static_cast<const T*>(dst));
}

// dst = (a × b) + (c × d); fused: fma(a, b, c × d)
template <class T>
HWY_INLINE void AddProducts(const T* a, const T* b, const T* c, const T* d, T* dst, int n)
{
    ElementWise(
        dst, n,
        [](auto va, auto vb, auto vc, auto vd) HWY_ATTR {
            // c × d is rounded first and a × b enters the fused step exactly, so the two pairs are
            // not interchangeable to the last bit. In double, a = b = d = 1 + 2^-27 and c = −a
            // give 2^-54 when fused and 0 otherwise, although the true sum is 0.
            const auto q = hn::Mul(vc, vd);
            if constexpr (kFusedMulAdd)
                return hn::MulAdd(va, vb, q);
            else
                return hn::Add(hn::Mul(va, vb), q);
        },
        [](T w, T x, T y, T z) HWY_ATTR {
            // The parameters w, x, y, z stand for a, b, c, d in that order, so y × z is the pair
            // rounded beforehand, as in the vector lambda.
            const T q = y * z;
            if constexpr (kFusedMulAdd)
                return std::fma(w, x, q);
            else
                return w * x + q;
        },
        a, b, c, d);
}

// dst = s / (a + t), a true division
template <class T>
HWY_INLINE void CDivSumCV(T s, T t, const T* a, T* dst, int n)
{
    const hn::ScalableTag<T> d;
    const auto vs = hn::Set(d, s);
    const auto vt = hn::Set(d, t);
    // The divisor differs per element, so no reciprocal can be shared as in VDivC. With s = 1 and
    // t = 1, a = 3 gives 0.25. A sum of zero is not caught: a nonzero s then gives an infinity and
    // s = 0 gives NaN.
    ElementWise(
        dst, n, [vs, vt](auto va) HWY_ATTR { return hn::Div(vs, hn::Add(va, vt)); },
        [s, t](T x) HWY_ATTR { return s / (x + t); }, a);
}

// dst = s / (a + b), a true division
template <class T>
HWY_INLINE void CDivSumVV(T s, const T* a, const T* b, T* dst, int n)
{
    const auto vs = hn::Set(hn::ScalableTag<T>(), s);
    // Two roundings per element, one for the sum and one for the quotient. Opposite elements such
    // as 2 and −2 add to zero and so give an infinity for a nonzero finite s.
    ElementWise(
        dst, n, [vs](auto va, auto vb) HWY_ATTR { return hn::Div(vs, hn::Add(va, vb)); },
        [s](T x, T y) HWY_ATTR { return s / (x + y); }, a, b);
}

// trunc(v), exact for every value. On SSSE3 Highway truncates doubles through
// an emulated conversion to int64; rounding |v| to an integer by adding and
// subtracting 2^52 and stepping down where that rounded up is exact and much
// faster. Magnitudes of 2^52 and more, infinities and NaN are kept as they are.
template <class V>
HWY_INLINE V TruncTowardZero(V v)
{
#if HWY_TARGET == HWY_SSSE3
    // Only 8-byte lanes take the detour; float vectors on this target go on to hn::Trunc below.
    if constexpr (sizeof(hn::TFromV<V>) == 8) {
        const hn::DFromV<V> d;
        // From 2^52 up to 2^53 neighbouring doubles are exactly 1 apart, so adding this to a
        // smaller magnitude leaves no room for a fraction.
        const auto big = hn::Set(d, 4503599627370496.0); // 2^52
        const auto magnitude = hn::Abs(v);
        // The addition rounds to the nearest integer with ties to even, and the subtraction
        // removes 2^52 again exactly: 2.3 gives 2, 2.7 gives 3, 2.5 gives 2. It relies on the
        // operations being kept in this order; floating-point options that let the compiler cancel
        // big would return the magnitude unrounded.
        const auto nearest = hn::Sub(hn::Add(magnitude, big), big);
        // Takes back 1 in the lanes that were rounded up: 2.7 became 3, which is greater, so it
        // ends at 2, while 2.3 stays at 2. The result is never negative, as CopySignToAbs below
        // requires.
        const auto floored = hn::Sub(nearest, hn::IfThenElseZero(nearest > magnitude, hn::Set(d, 1.0)));
        // Restores the sign, so −2.7 gives −2 and −0.3 gives −0.0. The comparison is false for NaN
        // as well as for large values, so these lanes return v itself.
        return hn::IfThenElse(magnitude < big, hn::CopySignToAbs(floored, v), v);
    }
#endif
    return hn::Trunc(v);
}

// x = x − trunc(x): the fractional part with the sign of the value; integral
// values (−0.0 included) give +0.0, ±∞ and NaN give NaN. No integer cast, so
// every magnitude follows the rule.
template <class T>
HWY_INLINE void Modf(T* x, int n)
{
    // Works in place, with x as both source and destination. −2.75 gives −2.75 − (−2) = −0.75 and
    // 3.0 gives 0. The vector part goes through TruncTowardZero and the remainder through
    // std::trunc; both must truncate exactly for an element's result not to depend on its
    // position.
    ElementWise(
        x, n, [](auto v) HWY_ATTR { return hn::Sub(v, TruncTowardZero(v)); },
        [](T v) HWY_ATTR { return v - std::trunc(v); }, static_cast<const T*>(x));
}

// The exported instances: the kernel's name with F for float, D for double.
void CMulVMulVF(float s, const float* a, const float* b, float* dst, int n)
{
    // The wrappers are plain functions because HWY_EXPORT below takes a bare function name and
    // stores its address. They sit inside HWY_NAMESPACE so that each target has its own copy under
    // the same name and signature.
    CMulVMulV<float>(s, a, b, dst, n);
}
void CMulVMulVD(double s, const double* a, const double* b, double* dst, int n)
{
    CMulVMulV<double>(s, a, b, dst, n);
}
void VDivCF(const float* a, float s, float* dst, int n)
{
    VDivC<float>(a, s, dst, n);
}
void VDivCD(const double* a, double s, double* dst, int n)
{
    VDivC<double>(a, s, dst, n);
}
// s is added and t multiplies. Both have the same type, so exchanging them anywhere along the call
// chain would compile without a message.
void VAddCMulCF(const float* a, float s, float t, float* dst, int n)
{
    VAddCMulC<float>(a, s, t, dst, n);
}
void VAddCMulCD(const double* a, double s, double t, double* dst, int n)
{
    VAddCMulC<double>(a, s, t, dst, n);
}
void VAddCMulVF(const float* a, float s, const float* b, float* dst, int n)
{
    VAddCMulV<float>(a, s, b, dst, n);
}
void VAddCMulVD(const double* a, double s, const double* b, double* dst, int n)
{
    VAddCMulV<double>(a, s, b, dst, n);
}
void VAddVMulCF(const float* a, const float* b, float s, float* dst, int n)
{
    VAddVMulC<float>(a, b, s, dst, n);
}
void VAddVMulCD(const double* a, const double* b, double s, double* dst, int n)
{
    VAddVMulC<double>(a, b, s, dst, n);
}
void VAddVMulVF(const float* a, const float* b, const float* c, float* dst, int n)
{
    VAddVMulV<float>(a, b, c, dst, n);
}
void VAddVMulVD(const double* a, const double* b, const double* c, double* dst, int n)
{
    VAddVMulV<double>(a, b, c, dst, n);
}
void VSubCMulCF(const float* a, float s, float t, float* dst, int n)
{
    VSubCMulC<float>(a, s, t, dst, n);
}
void VSubCMulCD(const double* a, double s, double t, double* dst, int n)
{
    VSubCMulC<double>(a, s, t, dst, n);
}
void VSubCMulVF(const float* a, float s, const float* b, float* dst, int n)
{
    VSubCMulV<float>(a, s, b, dst, n);
}
void VSubCMulVD(const double* a, double s, const double* b, double* dst, int n)
{
    VSubCMulV<double>(a, s, b, dst, n);
}
void VSubVMulCF(const float* a, const float* b, float s, float* dst, int n)
{
    VSubVMulC<float>(a, b, s, dst, n);
}
void VSubVMulCD(const double* a, const double* b, double s, double* dst, int n)
{
    VSubVMulC<double>(a, b, s, dst, n);
}
void VSubVMulVF(const float* a, const float* b, const float* c, float* dst, int n)
{
    VSubVMulV<float>(a, b, c, dst, n);
}
void VSubVMulVD(const double* a, const double* b, const double* c, double* dst, int n)
{
    VSubVMulV<double>(a, b, c, dst, n);
}
// dst is read as well as written, so it must hold valid values before the call.
void AddProduct3F(float s, const float* a, const float* b, float* dst, int n)
{
    AddProduct3<float>(s, a, b, dst, n);
}
void AddProduct3D(double s, const double* a, const double* b, double* dst, int n)
{
    AddProduct3<double>(s, a, b, dst, n);
}
void AddProductsF(const float* a, const float* b, const float* c, const float* d, float* dst, int n)
{
    AddProducts<float>(a, b, c, d, dst, n);
}
void AddProductsD(const double* a, const double* b, const double* c, const double* d, double* dst, int n)
{
    AddProducts<double>(a, b, c, d, dst, n);
}
// Here s is the numerator and t the amount added to each element, and both precede the array.
void CDivSumCVF(float s, float t, const float* a, float* dst, int n)
{
    CDivSumCV<float>(s, t, a, dst, n);
}
void CDivSumCVD(double s, double t, const double* a, double* dst, int n)
{
    CDivSumCV<double>(s, t, a, dst, n);
}
void CDivSumVVF(float s, const float* a, const float* b, float* dst, int n)
{
    CDivSumVV<float>(s, a, b, dst, n);
}
void CDivSumVVD(double s, const double* a, const double* b, double* dst, int n)
{
    CDivSumVV<double>(s, a, b, dst, n);
}
void ModfF(float* x, int n)
{
    Modf<float>(x, n);
}
void ModfD(double* x, int n)
{
    Modf<double>(x, n);
}

} // namespace HWY_NAMESPACE
} // namespace simd_hwy
// Ends the target-specific code. What follows is built for the baseline instruction set, so it can
// run before the processor's abilities are known.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "dsp/simd.h"
#include "dsp/simd_hwy.h"

namespace simd_hwy {

// Each line builds a table with one function pointer per compiled target. It must stand in the
// namespace that encloses HWY_NAMESPACE, and a new kernel needs its own line here before it can be
// dispatched below.
HWY_EXPORT(Init);
HWY_EXPORT(CMulVMulVF);
HWY_EXPORT(CMulVMulVD);
HWY_EXPORT(VDivCF);
HWY_EXPORT(VDivCD);
HWY_EXPORT(VAddCMulCF);
HWY_EXPORT(VAddCMulCD);
HWY_EXPORT(VAddCMulVF);
HWY_EXPORT(VAddCMulVD);
HWY_EXPORT(VAddVMulCF);
HWY_EXPORT(VAddVMulCD);
HWY_EXPORT(VAddVMulVF);
HWY_EXPORT(VAddVMulVD);
HWY_EXPORT(VSubCMulCF);
HWY_EXPORT(VSubCMulCD);
HWY_EXPORT(VSubCMulVF);
HWY_EXPORT(VSubCMulVD);
HWY_EXPORT(VSubVMulCF);
HWY_EXPORT(VSubVMulCD);
HWY_EXPORT(VSubVMulVF);
HWY_EXPORT(VSubVMulVD);
HWY_EXPORT(AddProduct3F);
HWY_EXPORT(AddProduct3D);
HWY_EXPORT(AddProductsF);
HWY_EXPORT(AddProductsD);
HWY_EXPORT(CDivSumCVF);
HWY_EXPORT(CDivSumCVD);
HWY_EXPORT(CDivSumVVF);
HWY_EXPORT(CDivSumVVD);
HWY_EXPORT(ModfF);
HWY_EXPORT(ModfD);

} // namespace simd_hwy

// Calling this early moves the cost of detecting the processor out of the first real kernel call.
// It is not a precondition: Highway's tables start with an entry that detects the processor on
// first use and then calls the right kernel.
void hwyInit()
{
    HWY_DYNAMIC_DISPATCH(simd_hwy::Init)();
}

void simdInit()
{
    hwyInit();
}

// Each entry point hands its spans' pointers, its scalars and the destination's
// length to the chosen target's kernel, in the kernel's argument order. It adds
// nothing else: an empty destination reaches the kernel with a count of 0.
namespace simd {

using simd_hwy::kernelCount;

// Yields the chosen target's function, to be followed by the argument list. The name is qualified
// because the tables live in simd_hwy while the callers are in simd. Highway pastes its table
// suffix onto the last part of the name, so Kernel must be a bare exported name.
#define FERROWIN_SIMD_DISPATCH(Kernel) HWY_DYNAMIC_DISPATCH(simd_hwy::Kernel)

// The scalar in second place separates this overload from the two-operand products. With c = 0.5,
// x = 4 and y = 3 the result is 6.
void copy_mul(std::span<float> dst, float c, std::span<const float> x, std::span<const float> y)
{
    FERROWIN_SIMD_DISPATCH(CMulVMulVF)(c, x.data(), y.data(), dst.data(), kernelCount(dst.size()));
}
void copy_mul(std::span<double> dst, double c, std::span<const double> x, std::span<const double> y)
{
    FERROWIN_SIMD_DISPATCH(CMulVMulVD)(c, x.data(), y.data(), dst.data(), kernelCount(dst.size()));
}

// The scalar comes last here; the overload with the scalar before the span divides the scalar by
// each element instead.
void copy_div(std::span<float> dst, std::span<const float> x, float c)
{
    FERROWIN_SIMD_DISPATCH(VDivCF)(x.data(), c, dst.data(), kernelCount(dst.size()));
}
void copy_div(std::span<double> dst, std::span<const double> x, double c)
{
    FERROWIN_SIMD_DISPATCH(VDivCD)(x.data(), c, dst.data(), kernelCount(dst.size()));
}

// a is the addend and b the factor: x = 3, a = −1, b = 0.5 gives 1.
void copy_add_mul(std::span<float> dst, std::span<const float> x, float a, float b)
{
    FERROWIN_SIMD_DISPATCH(VAddCMulCF)(x.data(), a, b, dst.data(), kernelCount(dst.size()));
}
void copy_add_mul(std::span<double> dst, std::span<const double> x, double a, double b)
{
    FERROWIN_SIMD_DISPATCH(VAddCMulCD)(x.data(), a, b, dst.data(), kernelCount(dst.size()));
}
// The position of the scalar picks the formula: before the second span it is added, after it, as
// in the next pair of overloads, it multiplies the sum.
void copy_add_mul(std::span<float> dst, std::span<const float> x, float a, std::span<const float> y)
{
    FERROWIN_SIMD_DISPATCH(VAddCMulVF)(x.data(), a, y.data(), dst.data(), kernelCount(dst.size()));
}
void copy_add_mul(std::span<double> dst, std::span<const double> x, double a, std::span<const double> y)
{
    FERROWIN_SIMD_DISPATCH(VAddCMulVD)(x.data(), a, y.data(), dst.data(), kernelCount(dst.size()));
}
void copy_add_mul(std::span<float> dst, std::span<const float> x, std::span<const float> y, float b)
{
    FERROWIN_SIMD_DISPATCH(VAddVMulCF)(x.data(), y.data(), b, dst.data(), kernelCount(dst.size()));
}
void copy_add_mul(std::span<double> dst, std::span<const double> x, std::span<const double> y, double b)
{
    FERROWIN_SIMD_DISPATCH(VAddVMulCD)(x.data(), y.data(), b, dst.data(), kernelCount(dst.size()));
}
// z is the factor; all three sources must reach the length of dst, because only that length is
// passed on.
void copy_add_mul(std::span<float> dst, std::span<const float> x, std::span<const float> y,
                  std::span<const float> z)
{
    FERROWIN_SIMD_DISPATCH(VAddVMulVF)(x.data(), y.data(), z.data(), dst.data(), kernelCount(dst.size()));
}
void copy_add_mul(std::span<double> dst, std::span<const double> x, std::span<const double> y,
                  std::span<const double> z)
{
    FERROWIN_SIMD_DISPATCH(VAddVMulVD)(x.data(), y.data(), z.data(), dst.data(), kernelCount(dst.size()));
}

// Suits mapping a range to 0 … 1: with a as the lower end and b as one over the width, x = 7, a =
// 5, b = 0.25 gives 0.5. Values outside the range are not limited.
void copy_sub_mul(std::span<float> dst, std::span<const float> x, float a, float b)
{
    FERROWIN_SIMD_DISPATCH(VSubCMulCF)(x.data(), a, b, dst.data(), kernelCount(dst.size()));
}
void copy_sub_mul(std::span<double> dst, std::span<const double> x, double a, double b)
{
    FERROWIN_SIMD_DISPATCH(VSubCMulCD)(x.data(), a, b, dst.data(), kernelCount(dst.size()));
}
void copy_sub_mul(std::span<float> dst, std::span<const float> x, float a, std::span<const float> y)
{
    FERROWIN_SIMD_DISPATCH(VSubCMulVF)(x.data(), a, y.data(), dst.data(), kernelCount(dst.size()));
}
void copy_sub_mul(std::span<double> dst, std::span<const double> x, double a, std::span<const double> y)
{
    FERROWIN_SIMD_DISPATCH(VSubCMulVD)(x.data(), a, y.data(), dst.data(), kernelCount(dst.size()));
}
void copy_sub_mul(std::span<float> dst, std::span<const float> x, std::span<const float> y, float b)
{
    FERROWIN_SIMD_DISPATCH(VSubVMulCF)(x.data(), y.data(), b, dst.data(), kernelCount(dst.size()));
}
void copy_sub_mul(std::span<double> dst, std::span<const double> x, std::span<const double> y, double b)
{
    FERROWIN_SIMD_DISPATCH(VSubVMulCD)(x.data(), y.data(), b, dst.data(), kernelCount(dst.size()));
}
void copy_sub_mul(std::span<float> dst, std::span<const float> x, std::span<const float> y,
                  std::span<const float> z)
{
    FERROWIN_SIMD_DISPATCH(VSubVMulVF)(x.data(), y.data(), z.data(), dst.data(), kernelCount(dst.size()));
}
void copy_sub_mul(std::span<double> dst, std::span<const double> x, std::span<const double> y,
                  std::span<const double> z)
{
    FERROWIN_SIMD_DISPATCH(VSubVMulVD)(x.data(), y.data(), z.data(), dst.data(), kernelCount(dst.size()));
}

// Adds to what dst already holds, so a caller that starts a new sum has to clear or set dst first.
// A value of 10 with c = 0.5, x = 4, y = 3 becomes 16.
void add_product(std::span<float> dst, float c, std::span<const float> x, std::span<const float> y)
{
    FERROWIN_SIMD_DISPATCH(AddProduct3F)(c, x.data(), y.data(), dst.data(), kernelCount(dst.size()));
}
void add_product(std::span<double> dst, double c, std::span<const double> x, std::span<const double> y)
{
    FERROWIN_SIMD_DISPATCH(AddProduct3D)(c, x.data(), y.data(), dst.data(), kernelCount(dst.size()));
}

// p = 2, q = 3, r = 4, s = 5 gives 26. On fused targets p × q is the unrounded pair, so exchanging
// the pairs can change the last bit.
void copy_add_products(std::span<float> dst, std::span<const float> p, std::span<const float> q,
                       std::span<const float> r, std::span<const float> s)
{
    FERROWIN_SIMD_DISPATCH(AddProductsF)(p.data(), q.data(), r.data(), s.data(), dst.data(),
                                         kernelCount(dst.size()));
}
void copy_add_products(std::span<double> dst, std::span<const double> p, std::span<const double> q,
                       std::span<const double> r, std::span<const double> s)
{
    FERROWIN_SIMD_DISPATCH(AddProductsD)(p.data(), q.data(), r.data(), s.data(), dst.data(),
                                         kernelCount(dst.size()));
}

// a is divided and b is added to the divisor: a = 1, b = 1, x = 3 gives 0.25.
void copy_div_sum(std::span<float> dst, float a, float b, std::span<const float> x)
{
    FERROWIN_SIMD_DISPATCH(CDivSumCVF)(a, b, x.data(), dst.data(), kernelCount(dst.size()));
}
void copy_div_sum(std::span<double> dst, double a, double b, std::span<const double> x)
{
    FERROWIN_SIMD_DISPATCH(CDivSumCVD)(a, b, x.data(), dst.data(), kernelCount(dst.size()));
}
void copy_div_sum(std::span<float> dst, float a, std::span<const float> x, std::span<const float> y)
{
    FERROWIN_SIMD_DISPATCH(CDivSumVVF)(a, x.data(), y.data(), dst.data(), kernelCount(dst.size()));
}
void copy_div_sum(std::span<double> dst, double a, std::span<const double> x, std::span<const double> y)
{
    FERROWIN_SIMD_DISPATCH(CDivSumVVD)(a, x.data(), y.data(), dst.data(), kernelCount(dst.size()));
}

// Unlike the C library's modf this returns no integral part; a caller that needs it must keep a
// copy of x, since the span is overwritten.
void modf(std::span<float> x)
{
    FERROWIN_SIMD_DISPATCH(ModfF)(x.data(), kernelCount(x.size()));
}
void modf(std::span<double> x)
{
    FERROWIN_SIMD_DISPATCH(ModfD)(x.data(), kernelCount(x.size()));
}

#undef FERROWIN_SIMD_DISPATCH

} // namespace simd

#endif // HWY_ONCE
