// The dispatched kernels on every target this build and processor support:
// exact results, lengths, remainders, in-place use and the dispatch itself.
//
// This unit builds a dispatch table of its own over the library's per-target
// kernels, so that a kernel can also be called with a count no span can carry.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once for each target to compile, so the path must
// lead back to this very file from the include root. Each pass sees another HWY_NAMESPACE, while
// the part under HWY_ONCE is compiled a single time.
#define HWY_TARGET_INCLUDE "tests/dsp/SimdKernelTest.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

namespace simd_hwy {
namespace HWY_NAMESPACE {
// These are declarations only, repeated in each target's namespace. They must match the library's
// definitions parameter for parameter, because C++ encodes the parameter types in the symbol and a
// mismatch would surface only as a link error.
void CMulVMulVF(float, const float*, const float*, float*, int);
void CMulVMulVD(double, const double*, const double*, double*, int);
void VDivCF(const float*, float, float*, int);
void VDivCD(const double*, double, double*, int);
void VAddCMulCF(const float*, float, float, float*, int);
void VAddCMulCD(const double*, double, double, double*, int);
void VAddCMulVF(const float*, float, const float*, float*, int);
void VAddCMulVD(const double*, double, const double*, double*, int);
void VAddVMulCF(const float*, const float*, float, float*, int);
void VAddVMulCD(const double*, const double*, double, double*, int);
void VAddVMulVF(const float*, const float*, const float*, float*, int);
void VAddVMulVD(const double*, const double*, const double*, double*, int);
void VSubCMulCF(const float*, float, float, float*, int);
void VSubCMulCD(const double*, double, double, double*, int);
void VSubCMulVF(const float*, float, const float*, float*, int);
void VSubCMulVD(const double*, double, const double*, double*, int);
void VSubVMulCF(const float*, const float*, float, float*, int);
void VSubVMulCD(const double*, const double*, double, double*, int);
void VSubVMulVF(const float*, const float*, const float*, float*, int);
void VSubVMulVD(const double*, const double*, const double*, double*, int);
void AddProduct3F(float, const float*, const float*, float*, int);
void AddProduct3D(double, const double*, const double*, double*, int);
void AddProductsF(const float*, const float*, const float*, const float*, float*, int);
void AddProductsD(const double*, const double*, const double*, const double*, double*, int);
void CDivSumCVF(float, float, const float*, float*, int);
void CDivSumCVD(double, double, const double*, double*, int);
void CDivSumVVF(float, const float*, const float*, float*, int);
void CDivSumVVD(double, const double*, const double*, double*, int);
void ModfF(float*, int);
void ModfD(double*, int);
} // namespace HWY_NAMESPACE
} // namespace simd_hwy

#if HWY_ONCE

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/simd.h"
#include "dsp/simd_hwy.h"
#include "tests/dsp/SimdTestSupport.h"

namespace simd_hwy {
// Each export builds a table of function pointers with one entry per compiled target. It therefore
// has to come after all passes have declared the kernels, and in the namespace that encloses
// HWY_NAMESPACE. A kernel added above needs its line here before HWY_DYNAMIC_DISPATCH can find it.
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

namespace {

using simdtest::bitsOf;
using simdtest::forEachTarget;
using simdtest::fusedTarget;
using simdtest::sameBits;
using simdtest::seededVector;

// Long enough that every target has whole vectors: index 0 lies in the vector
// body and index kLast in the scalar remainder for 2, 4, 8 and 16 lanes.
constexpr int kLength = 35;
// 35 is 17·2 + 1, 8·4 + 3, 4·8 + 3 and 2·16 + 3, so index 34 lies past the last whole vector for
// each of these widths. Changing kLength to a multiple of a lane count would lose the remainder
// check there.
constexpr int kLast = kLength - 1;

// One kernel as reached through its simd entry point, with its scalar
// reference: the formula's grouping, fused exactly where the target fuses.
template <class T>
struct KernelCase {
    std::string name;
    // The sweep creates this many arrays and copies one element of each into a four-element array,
    // so four is the upper limit.
    int sources;   // arrays read besides the destination
    bool readsDst; // the destination is read as well (accumulating, in place)
    // The two scalars arrive as s and t; a row that needs only one or none ignores the rest.
    std::function<void(std::span<T>, const std::vector<std::vector<T>>&, T, T)> call;
    // The second argument is the destination's value from before the call, which only accumulating
    // and in-place kernels use.
    std::function<T(const T*, T, T, T, bool)> reference; // (sources at i, dst at i, s, t, fused)
};

// Builds the table for one element type. A reference has to round in the same places as its
// kernel, so the parentheses matter: (a · b) · s and a · (b · s) can differ in the last bit. Rows
// without a product inside a sum have nothing to fuse and ignore the flag. The unfused formulas
// also depend on the compiler not contracting them into a fused operation by itself.
template <class T>
std::vector<KernelCase<T>> kernelCases()
{
    using V = std::vector<std::vector<T>>;
    using S = std::span<T>;
    return {
        {"CMulVMulV", 2, false, [](S d, const V& v, T s, T) { simd::copy_mul(d, s, v[0], v[1]); },
         [](const T* a, T, T s, T, bool) { return (a[0] * a[1]) * s; }},
        {"VDivC", 1, false, [](S d, const V& v, T s, T) { simd::copy_div(d, v[0], s); },
         [](const T* a, T, T s, T, bool) { return a[0] * (T(1) / s); }},
        {"VAddCMulC", 1, false, [](S d, const V& v, T s, T t) { simd::copy_add_mul(d, v[0], s, t); },
         [](const T* a, T, T s, T t, bool) { return (a[0] + s) * t; }},
        {"VAddCMulV", 2, false, [](S d, const V& v, T s, T) { simd::copy_add_mul(d, v[0], s, v[1]); },
         [](const T* a, T, T s, T, bool) { return (a[0] + s) * a[1]; }},
        {"VAddVMulC", 2, false, [](S d, const V& v, T s, T) { simd::copy_add_mul(d, v[0], v[1], s); },
         [](const T* a, T, T s, T, bool) { return (a[0] + a[1]) * s; }},
        {"VAddVMulV", 3, false, [](S d, const V& v, T, T) { simd::copy_add_mul(d, v[0], v[1], v[2]); },
         [](const T* a, T, T, T, bool) { return (a[0] + a[1]) * a[2]; }},
        {"VSubCMulC", 1, false, [](S d, const V& v, T s, T t) { simd::copy_sub_mul(d, v[0], s, t); },
         [](const T* a, T, T s, T t, bool) { return (a[0] - s) * t; }},
        {"VSubCMulV", 2, false, [](S d, const V& v, T s, T) { simd::copy_sub_mul(d, v[0], s, v[1]); },
         [](const T* a, T, T s, T, bool) { return (a[0] - s) * a[1]; }},
        {"VSubVMulC", 2, false, [](S d, const V& v, T s, T) { simd::copy_sub_mul(d, v[0], v[1], s); },
         [](const T* a, T, T s, T, bool) { return (a[0] - a[1]) * s; }},
        {"VSubVMulV", 3, false, [](S d, const V& v, T, T) { simd::copy_sub_mul(d, v[0], v[1], v[2]); },
         [](const T* a, T, T, T, bool) { return (a[0] - a[1]) * a[2]; }},
        {"AddProduct3", 2, true, [](S d, const V& v, T s, T) { simd::add_product(d, s, v[0], v[1]); },
         [](const T* a, T acc, T s, T, bool fused) {
             // The first product is rounded on its own in both variants; only its product with s
             // goes into the sum unrounded when the target fuses. Fusing the other pair would give
             // different bits.
             const T p = a[0] * a[1];
             return fused ? std::fma(p, s, acc) : acc + p * s;
         }},
        {"AddProducts", 4, false,
         [](S d, const V& v, T, T) { simd::copy_add_products(d, v[0], v[1], v[2], v[3]); },
         [](const T* a, T, T, T, bool fused) {
             // The second product is rounded first, and the first product is the one that enters
             // the sum unrounded. The order matters because a fused operation can spare only one
             // of the two products its rounding.
             const T q = a[2] * a[3];
             return fused ? std::fma(a[0], a[1], q) : a[0] * a[1] + q;
         }},
        {"CDivSumCV", 1, false, [](S d, const V& v, T s, T t) { simd::copy_div_sum(d, s, t, v[0]); },
         [](const T* a, T, T s, T t, bool) { return s / (a[0] + t); }},
        {"CDivSumVV", 2, false, [](S d, const V& v, T s, T) { simd::copy_div_sum(d, s, v[0], v[1]); },
         [](const T* a, T, T s, T, bool) { return s / (a[0] + a[1]); }},
        {"Modf", 0, true, [](S d, const V&, T, T) { simd::modf(d); },
         [](const T*, T x, T, T, bool) { return x - std::trunc(x); }},
    };
}

// Runs each kernel at each length on freshly made data and compares the result with the reference
// bit by bit. The target argument only decides which reference applies; forEachTarget has to have
// selected that target for dispatch already.
template <class T>
void sweepLengths(std::int64_t target)
{
    const bool fused = fusedTarget(target);
    // Neither scalar has an exact binary form, so products with them normally round and a wrong
    // grouping or a missing fusion can show up in the bits. The two differ in sign and size, so
    // that exchanging them shows as well.
    const T s = static_cast<T>(1.3719);
    const T t = static_cast<T>(-0.6113);
    for (const KernelCase<T>& kernel : kernelCases<T>()) {
        SCOPED_TRACE(kernel.name + (std::is_same_v<T, float> ? "F" : "D"));
        // Zero is the empty call, and 33 is two whole vectors of 16 lanes plus one element, so
        // narrower widths meet each of their remainder lengths too.
        for (int n = 0; n <= 33; ++n) {
            SCOPED_TRACE("n = " + std::to_string(n));
            const auto count = static_cast<std::size_t>(n);
            // Exactly n elements each, so that any access at or past n is caught.
            std::vector<std::vector<T>> sources;
            // Each source has its own seed, so a kernel that mixes up its operands cannot pass by
            // reading equal data.
            for (int k = 0; k < kernel.sources; ++k)
                sources.push_back(seededVector<T>(10 + static_cast<std::uint64_t>(k), count));
            // The copy serves twice: it shows whether the kernel wrote to a source, and it feeds
            // the reference with inputs the kernel cannot have altered.
            const std::vector<std::vector<T>> original = sources;
            // The destination starts with real data, not zeros, because accumulating kernels add
            // to it; for the others a skipped element would keep its old value and fail the
            // comparison.
            std::vector<T> dst = seededVector<T>(99, count, -1000.0, 1000.0);
            const std::vector<T> before = dst;

            kernel.call(dst, sources, s, t);

            EXPECT_EQ(sources, original) << "a source changed";
            for (std::size_t i = 0; i < count; ++i) {
                // Slots beyond the kernel's own sources stay zero and are not read by its
                // reference.
                std::array<T, 4> at{};
                for (int k = 0; k < kernel.sources; ++k)
                    at[static_cast<std::size_t>(k)] = original[static_cast<std::size_t>(k)][i];
                // The old destination value must come from the saved copy, since dst already holds
                // the result.
                const T expected = kernel.reference(at.data(), before[i], s, t, fused);
                // Comparing bits also tells −0 from +0. A failure leaves this function, so the
                // remaining lengths and kernels of this element type are skipped for the current
                // target.
                ASSERT_EQ(bitsOf(dst[i]), bitsOf(expected)) << "element " << i << ": " << dst[i]
                                                             << " instead of " << expected;
            }
        }
    }
}

TEST(SimdKernels, EveryLengthGivesTheScalarReferenceOnEveryTarget)
{
    forEachTarget([](std::int64_t target) {
        sweepLengths<float>(target);
        sweepLengths<double>(target);
    });
}

// Calls the kernels through this unit's own table with counts of 0 and −1, and checks that neither
// destinations nor in-place operands change.
TEST(SimdKernels, CountBelowOneTouchesNothing)
{
    forEachTarget([](std::int64_t) {
        for (const int n : {0, -1}) {
            std::array<float, 4> f{1, 2, 3, 4}, g{5, 6, 7, 8}, fd{9, 10, 11, 12};
            std::array<double, 4> d{1, 2, 3, 4}, e{5, 6, 7, 8}, dd{9, 10, 11, 12};
            // Mind the names: f0 keeps the destination fd and ff keeps the operand f. In the
            // double line below, d0 keeps dd and dd0 keeps d.
            const auto f0 = fd, ff = f;
            const auto d0 = dd, dd0 = d;
            using namespace simd_hwy;
            // The table entry is looked up at the moment of the call, so it follows the target
            // selected for this round. The arrays are not reset between calls; a stray write shows
            // only in the comparisons at the end, which do not tell which kernel made it.
            HWY_DYNAMIC_DISPATCH(CMulVMulVF)(2.0f, f.data(), g.data(), fd.data(), n);
            HWY_DYNAMIC_DISPATCH(CMulVMulVD)(2.0, d.data(), e.data(), dd.data(), n);
            HWY_DYNAMIC_DISPATCH(VDivCF)(f.data(), 2.0f, fd.data(), n);
            HWY_DYNAMIC_DISPATCH(VDivCD)(d.data(), 2.0, dd.data(), n);
            HWY_DYNAMIC_DISPATCH(VAddCMulCF)(f.data(), 1.0f, 2.0f, fd.data(), n);
            HWY_DYNAMIC_DISPATCH(VAddCMulCD)(d.data(), 1.0, 2.0, dd.data(), n);
            HWY_DYNAMIC_DISPATCH(VAddCMulVF)(f.data(), 1.0f, g.data(), fd.data(), n);
            HWY_DYNAMIC_DISPATCH(VAddCMulVD)(d.data(), 1.0, e.data(), dd.data(), n);
            HWY_DYNAMIC_DISPATCH(VAddVMulCF)(f.data(), g.data(), 2.0f, fd.data(), n);
            HWY_DYNAMIC_DISPATCH(VAddVMulCD)(d.data(), e.data(), 2.0, dd.data(), n);
            HWY_DYNAMIC_DISPATCH(VAddVMulVF)(f.data(), g.data(), f.data(), fd.data(), n);
            HWY_DYNAMIC_DISPATCH(VAddVMulVD)(d.data(), e.data(), d.data(), dd.data(), n);
            HWY_DYNAMIC_DISPATCH(VSubCMulCF)(f.data(), 1.0f, 2.0f, fd.data(), n);
            HWY_DYNAMIC_DISPATCH(VSubCMulCD)(d.data(), 1.0, 2.0, dd.data(), n);
            HWY_DYNAMIC_DISPATCH(VSubCMulVF)(f.data(), 1.0f, g.data(), fd.data(), n);
            HWY_DYNAMIC_DISPATCH(VSubCMulVD)(d.data(), 1.0, e.data(), dd.data(), n);
            HWY_DYNAMIC_DISPATCH(VSubVMulCF)(f.data(), g.data(), 2.0f, fd.data(), n);
            HWY_DYNAMIC_DISPATCH(VSubVMulCD)(d.data(), e.data(), 2.0, dd.data(), n);
            HWY_DYNAMIC_DISPATCH(VSubVMulVF)(f.data(), g.data(), f.data(), fd.data(), n);
            HWY_DYNAMIC_DISPATCH(VSubVMulVD)(d.data(), e.data(), d.data(), dd.data(), n);
            HWY_DYNAMIC_DISPATCH(AddProduct3F)(2.0f, f.data(), g.data(), fd.data(), n);
            HWY_DYNAMIC_DISPATCH(AddProduct3D)(2.0, d.data(), e.data(), dd.data(), n);
            HWY_DYNAMIC_DISPATCH(AddProductsF)(f.data(), g.data(), f.data(), g.data(), fd.data(), n);
            HWY_DYNAMIC_DISPATCH(AddProductsD)(d.data(), e.data(), d.data(), e.data(), dd.data(), n);
            HWY_DYNAMIC_DISPATCH(CDivSumCVF)(1.0f, 2.0f, f.data(), fd.data(), n);
            HWY_DYNAMIC_DISPATCH(CDivSumCVD)(1.0, 2.0, d.data(), dd.data(), n);
            HWY_DYNAMIC_DISPATCH(CDivSumVVF)(1.0f, f.data(), g.data(), fd.data(), n);
            HWY_DYNAMIC_DISPATCH(CDivSumVVD)(1.0, d.data(), e.data(), dd.data(), n);
            // This kernel works in place, so its operand is f itself and the comparison with ff is
            // the one that covers it.
            HWY_DYNAMIC_DISPATCH(ModfF)(f.data(), n);
            HWY_DYNAMIC_DISPATCH(ModfD)(d.data(), n);
            EXPECT_EQ(fd, f0) << "n = " << n;
            EXPECT_EQ(dd, d0) << "n = " << n;
            EXPECT_EQ(f, ff) << "n = " << n;
            EXPECT_EQ(d, dd0) << "n = " << n;
            // Null pointers with such a count are never dereferenced either.
            HWY_DYNAMIC_DISPATCH(ModfD)(nullptr, n);
            HWY_DYNAMIC_DISPATCH(AddProductsD)(nullptr, nullptr, nullptr, nullptr, nullptr, n);
        }
    });
}

TEST(SimdKernelsDeathTest, SpanTooLongForTheKernelCountIsCaughtInDebugBuilds)
{
    // Never dereferenced: the narrowing of the length is checked first. In a
    // build without assertions the narrowed count is negative and touches nothing.
    double one = 1.0;
    // The length is 2147483648, one more than an int can hold, and narrows to −2147483648. Only
    // one double really exists behind the pointer, so the test relies on no element being
    // accessed.
    const std::span<double> tooLong(&one, std::size_t{1} << 31);
    EXPECT_DEBUG_DEATH(simd::modf(tooLong), "span too long");
    // One element less is the largest length that passes the narrowing unchanged.
    EXPECT_EQ(simd_hwy::kernelCount((std::size_t{1} << 31) - 1), 2147483647);
}

// Puts `value` at the first element (vector body) and the last (remainder) of
// otherwise ordinary data.
template <class T>
std::vector<T> bodyAndTail(T value, std::uint64_t seed)
{
    // The length is fixed at kLength, so destinations used with this data must have at least that
    // many elements.
    std::vector<T> v = seededVector<T>(seed, kLength);
    v[0] = value;
    v[kLast] = value;
    return v;
}

// 1/3 rounds to a double slightly below a third. Five times that value rounds to
// 1.6666666666666665, one step below the correctly rounded quotient 5/3, so the exact comparison
// shows which way the kernel computes.
TEST(SimdKernels, DivisionByAConstantMultipliesByTheRoundedReciprocal)
{
    forEachTarget([](std::int64_t) {
        const std::vector<double> x = bodyAndTail(5.0, 1);
        std::vector<double> dst(kLength);
        simd::copy_div(dst, x, 3.0);
        EXPECT_EQ(dst[0], 1.6666666666666665);
        EXPECT_EQ(dst[kLast], 1.6666666666666665);
        EXPECT_NE(dst[0], 5.0 / 3.0);
    });
}

// The data make the two ways of rounding visible: (1 + 2^-52)² is exactly 1 + 2^-51 + 2^-104, and
// rounding it to a double drops the last term. After 1 + 2^-51 is subtracted, an unfused target is
// left with +0 and a fused one with 2^-104.
TEST(SimdKernels, ProductSumsFuseOnlyOnTargetsWithFusedMultiplyAdd)
{
    const double e51 = std::ldexp(1.0, -51), e52 = std::ldexp(1.0, -52);
    const double fusedResult = std::ldexp(1.0, -104);
    forEachTarget([&](std::int64_t target) {
        const double expected = fusedTarget(target) ? fusedResult : 0.0;

        // The array product is 1 · (1 + 2^-52), which is exact. The only rounding that can differ
        // is thus the one after multiplying by the scalar 1 + 2^-52.
        std::vector<double> dst = bodyAndTail(-(1 + e51), 2);
        const std::vector<double> a = bodyAndTail(1.0, 3);
        const std::vector<double> b = bodyAndTail(1 + e52, 4);
        simd::add_product(dst, 1 + e52, a, b);
        EXPECT_TRUE(sameBits(dst[0], expected)) << "add_product body: " << dst[0];
        EXPECT_TRUE(sameBits(dst[kLast], expected)) << "add_product tail: " << dst[kLast];

        // Here p · p is the product that may be fused, and r · s is exactly −(1 + 2^-51), so
        // rounding that one first loses nothing.
        const std::vector<double> p = bodyAndTail(1 + e52, 5);
        const std::vector<double> r = bodyAndTail(-1.0, 6);
        const std::vector<double> s = bodyAndTail(1 + e51, 7);
        std::vector<double> out(kLength);
        simd::copy_add_products(out, p, p, r, s);
        EXPECT_TRUE(sameBits(out[0], expected)) << "copy_add_products body: " << out[0];
        EXPECT_TRUE(sameBits(out[kLast], expected)) << "copy_add_products tail: " << out[kLast];
    });
}

// The sum 1 + (−1) is +0 in the default rounding mode, so the sign of the infinity comes from the
// numerator alone, and 0/0 gives NaN.
TEST(SimdKernels, DivisionByAZeroSumFollowsIeee)
{
    forEachTarget([](std::int64_t) {
        const std::vector<double> x = bodyAndTail(1.0, 8);
        const std::vector<double> y = bodyAndTail(-1.0, 9);
        struct Case {
            double numerator;
            int sign; // of the infinity; 0 for NaN
        };
        for (const Case c : {Case{2.0, +1}, Case{-2.0, -1}, Case{0.0, 0}}) {
            SCOPED_TRACE(c.numerator);
            std::vector<double> vv(kLength), cv(kLength);
            simd::copy_div_sum(vv, c.numerator, x, y);
            // The constant −1 takes the place of y, so this form meets the same zero sum in the
            // places where x is 1.
            simd::copy_div_sum(cv, c.numerator, -1.0, x);
            for (const double v : {vv[0], vv[kLast], cv[0], cv[kLast]}) {
                if (c.sign == 0) {
                    EXPECT_TRUE(std::isnan(v)) << v;
                } else {
                    EXPECT_TRUE(std::isinf(v)) << v;
                    EXPECT_EQ(std::signbit(v), c.sign < 0) << v;
                }
            }
        }
    });
}

template <class T>
struct ModfCase {
    T value;
    T expected; // NaN: any NaN
};

// Places each value once in the vector body and once in the remainder, because the two may take
// different code paths yet must agree.
template <class T>
void checkModf(const std::vector<ModfCase<T>>& cases)
{
    for (const ModfCase<T>& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        std::vector<T> x = bodyAndTail(c.value, 11);
        const std::vector<T> original = x;
        simd::modf(x);
        for (const int i : {0, kLast}) {
            // NaN is unequal to itself and its bit pattern is left open, so it gets a check of its
            // own instead of the bit comparison.
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(std::isnan(x[static_cast<std::size_t>(i)])) << "index " << i;
            } else {
                // An expected 0.0 means +0 here, also for negative whole numbers: −3 − (−3) is +0,
                // and so is −0 − (−0).
                EXPECT_TRUE(sameBits(x[static_cast<std::size_t>(i)], c.expected))
                    << "index " << i << ": " << x[static_cast<std::size_t>(i)];
            }
        }
        // Ordinary elements around them are fractional parts too.
        EXPECT_TRUE(sameBits(x[1], original[1] - std::trunc(original[1])));
    }
}

TEST(SimdKernels, FractionalPartKeepsTheSignForEveryMagnitude)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    forEachTarget([&](std::int64_t) {
        // The values cover each range where truncation may need care: beyond int32, just below
        // 2^52 where the spacing of doubles is 0.5, and above it where no fraction exists. An
        // infinity minus itself gives NaN.
        checkModf<double>({{1.75, 0.75},
                           {-1.25, -0.25},
                           {3000000000.5, 0.5},
                           {-3000000000.25, -0.25},
                           {1e300, 0.0},
                           {-1e300, 0.0},
                           {4503599627370495.5, 0.5}, // just below 2^52
                           {-4503599627370495.5, -0.5},
                           {4503599627370497.0, 0.0}, // 2^52 + 1
                           {-3.0, 0.0},
                           {-0.0, 0.0},
                           {inf, nan},
                           {-inf, nan},
                           {nan, nan}});
        // The same borders for float, whose last fractions lie just below 2^23: 8388607.5 still
        // has one, 8388608 has none.
        checkModf<float>({{1.75f, 0.75f},
                          {-1.25f, -0.25f},
                          {8388607.5f, 0.5f},   // just below 2^23
                          {-8388607.5f, -0.5f},
                          {8388608.0f, 0.0f},   // 2^23
                          {-8388609.0f, 0.0f},
                          {3e9f, 0.0f},         // beyond the int32 range
                          {-1e30f, 0.0f},
                          {-0.0f, 0.0f},
                          {finf, fnan},
                          {-finf, fnan},
                          {fnan, fnan}});
    });
}

// The in-place forms that callers rely on give the same bits as separate arrays.
template <class T>
void checkInPlace()
{
    // Depending on the lane count, these lengths give a remainder alone, whole vectors alone (8
    // with 2, 4 or 8 lanes) or both (33 is 32 + 1).
    for (const int n : {1, 3, 8, 17, 33}) {
        SCOPED_TRACE(n);
        const auto count = static_cast<std::size_t>(n);
        const std::vector<T> x = seededVector<T>(20, count), b = seededVector<T>(21, count),
                             c = seededVector<T>(22, count), d = seededVector<T>(23, count);
        std::vector<T> separate(count), inPlace;

        simd::copy_sub_mul(separate, x, T(0.25), T(3.5));
        // The input is restored before each in-place call, since the previous one has overwritten
        // it.
        inPlace = x;
        simd::copy_sub_mul(inPlace, inPlace, T(0.25), T(3.5));
        EXPECT_EQ(inPlace, separate) << "copy_sub_mul";

        simd::copy_div(separate, x, T(7));
        inPlace = x;
        simd::copy_div(inPlace, inPlace, T(7));
        EXPECT_EQ(inPlace, separate) << "copy_div";

        simd::copy_add_mul(separate, x, T(1), T(0.5));
        inPlace = x;
        simd::copy_add_mul(inPlace, inPlace, T(1), T(0.5));
        EXPECT_EQ(inPlace, separate) << "copy_add_mul";

        simd::copy_add_products(separate, x, b, c, d);
        inPlace = x;
        // Only the first operand shares the destination's memory; the other three stay separate.
        simd::copy_add_products(inPlace, inPlace, b, c, d);
        EXPECT_EQ(inPlace, separate) << "copy_add_products";
    }
}

TEST(SimdKernels, InPlaceCallsGiveTheSameBitsAsSeparateArrays)
{
    forEachTarget([](std::int64_t) {
        checkInPlace<float>();
        checkInPlace<double>();
    });
}

// A result that depends on the target, so the two calls below are compared
// against each other across detection.
std::vector<double> dispatchedSample()
{
    // The seeds are fixed, so two calls work on identical data and can differ only through the
    // target chosen. 21 elements give whole vectors and a remainder for 2, 4, 8 and 16 lanes.
    std::vector<double> dst = seededVector<double>(30, 21);
    simd::add_product(dst, 1.000000001, seededVector<double>(31, 21), seededVector<double>(32, 21));
    std::vector<double> div(21);
    simd::copy_div(div, seededVector<double>(33, 21), 3.0);
    dst.insert(dst.end(), div.begin(), div.end());
    return dst;
}

TEST(SimdDispatch, CallBeforeStartUpGivesTheSameBitsAsAfter)
{
    // Zero lifts any restriction to a single target that an earlier test may have left behind.
    hwy::SetSupportedTargetsForTest(0);
    // Clearing the chosen target puts dispatch back into its state before first use, so the next
    // kernel call has to run the detection itself.
    hwy::GetChosenTarget().DeInit();
    ASSERT_FALSE(hwy::GetChosenTarget().IsInitialized());
    const std::vector<double> before = dispatchedSample();
    EXPECT_TRUE(hwy::GetChosenTarget().IsInitialized()) << "the first call detects the targets";

    // Without this second reset, simdInit() would find the target already chosen by the call above
    // and the comparison would prove nothing about it.
    hwy::GetChosenTarget().DeInit();
    simdInit();
    EXPECT_TRUE(hwy::GetChosenTarget().IsInitialized());
    const std::vector<double> after = dispatchedSample();
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(sameBits(before[i], after[i])) << "element " << i;
}

TEST(SimdDispatch, StartUpChoosesTheBestTargetOfTheProcessor)
{
    hwy::SetSupportedTargetsForTest(0);
    hwy::GetChosenTarget().DeInit();
    simdInit();
    // A target counts only if the processor supports it and the build contains it, hence the
    // intersection of the two masks.
    const std::int64_t usable = hwy::SupportedTargets() & HWY_TARGETS;
    ASSERT_NE(usable, 0);
    // The expression keeps the lowest set bit alone; for example, binary 1100 becomes 0100.
    const std::int64_t best = usable & -usable; // lower bits are better targets
    // The target bit is moved to its place in the chosen-target mask, and the zeros below it give
    // the position in the dispatch tables. The mask must not be zero here, which the assertion
    // above ensures.
    const auto expectedIndex = hwy::Num0BitsBelowLS1Bit_Nonzero64(
        static_cast<std::uint64_t>(HWY_CHOSEN_TARGET_SHIFT(best)));
    EXPECT_EQ(hwy::GetChosenTarget().GetIndex(), expectedIndex) << "best: " << hwy::TargetName(best);
    // The static target is always there to fall back on.
    EXPECT_NE(usable & HWY_STATIC_TARGET, 0);
    // Pins the baseline the build is compiled for, so a change of compiler flags that raises or
    // lowers it fails here.
    EXPECT_EQ(HWY_STATIC_TARGET, HWY_SSSE3);
}

} // namespace

#endif // HWY_ONCE
