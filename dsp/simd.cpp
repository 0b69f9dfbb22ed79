// The vector functions that need no dispatched kernel: plain loops over the
// spans (which the compiler vectorises for the build's base target) and the C
// library's maths per element. Every loop evaluates its formula with one IEEE
// operation per step in the grouping written; nothing is contracted.
#include "dsp/simd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/simd_hwy.h"

namespace simd {
namespace {

// dst[i] = f(x[i]) for the destination's length.
template <class T, class F>
void map(std::span<T> dst, std::span<const T> x, F f)
{
    // The length of x is never checked, so it must be at least as long as dst. Each element is
    // read before the same index is written, which lets dst be x itself, as the in-place callers
    // further down rely on. A dst that overlaps x at a shifted position could read values already
    // replaced.
    T* d = dst.data();
    const T* s = x.data();
    const std::size_t n = dst.size();
    for (std::size_t i = 0; i < n; ++i)
        d[i] = f(s[i]);
}

// dst[i] = f(x[i], y[i]) for the destination's length.
template <class T, class F>
void map2(std::span<T> dst, std::span<const T> x, std::span<const T> y, F f)
{
    // Both sources must hold at least dst.size() elements. Either may be dst itself, because both
    // inputs of index i are loaded before d[i] is stored; abs and norm depend on this when they
    // write over z.re.
    T* d = dst.data();
    const T* s = x.data();
    const T* t = y.data();
    const std::size_t n = dst.size();
    for (std::size_t i = 0; i < n; ++i)
        d[i] = f(s[i], t[i]);
}

// dst[i] = f(dst[i]) in place.
template <class T, class F>
void apply(std::span<T> dst, F f)
{
    for (T& v : dst)
        v = f(v);
}

// Serves both copy and move, so either tolerates overlapping spans. The length comes from dst, and
// x must be at least that long.
template <class T>
void moveElements(std::span<T> dst, std::span<const T> x)
{
    // An empty span may carry a null pointer, which memmove does not accept even for a size of
    // zero.
    if (!dst.empty())
        std::memmove(dst.data(), x.data(), dst.size() * sizeof(T));
}

template <class T>
void fillElements(std::span<T> dst, T v)
{
    std::fill(dst.begin(), dst.end(), v);
}

template <class T>
void rampElements(std::span<T> dst, T start, T step)
{
    // A signed 32-bit index converts in vectors (an unsigned 64-bit one does
    // not below AVX-512); the value converted is the same.
    const int n = simd_hwy::kernelCount(dst.size());
    // Each value is computed from its index instead of by adding step to the previous one, so
    // rounding errors do not build up along the span. Start 1 and step 0.5 give 1, 1.5, 2, and so
    // on.
    T* out = dst.data();
    for (int i = 0; i < n; ++i)
        out[i] = start + static_cast<T>(i) * step;
}

// Moves the elements k places towards the end and drops the last k. The first k places keep their
// old values: a b c d e shifted by 2 becomes a b a b c. A k of zero or less, or one that reaches
// the length, changes nothing.
template <class T>
void shiftRight(std::span<T> dst, int k)
{
    const int n = simd_hwy::kernelCount(dst.size());
    // Source and destination overlap whenever k is less than n − k, hence memmove. The test n > k
    // also keeps n − k positive before it is converted to an unsigned size.
    if (k > 0 && n > k)
        std::memmove(dst.data() + k, dst.data(), static_cast<std::size_t>(n - k) * sizeof(T));
}

// The shift has to come before the fill, which overwrites the first k elements that the shift
// still reads. With k = 2, a b c d e becomes v v a b c.
template <class T>
void shiftRight(std::span<T> dst, int k, T v)
{
    shiftRight(dst, k);
    const int n = simd_hwy::kernelCount(dst.size());
    // A k beyond the length is cut to n, so the whole span becomes v even though the shift itself
    // did nothing. A negative k stays negative and fills nothing.
    const int filled = std::min(k, n);
    if (filled > 0)
        fillElements(dst.first(static_cast<std::size_t>(filled)), v);
}

template <class T>
void clampElements(std::span<T> dst, T lo, T hi)
{
    // Both comparisons are false for a NaN, which therefore passes through unchanged. Infinities
    // are brought to the nearer bound, which to_db with limits uses for silence.
    apply(dst, [lo, hi](T v) { return v < lo ? lo : (v > hi ? hi : v); });
}

// Reductions accumulate float spans in double.
template <class T>
using Accumulator = double;

// Adding in double keeps small terms that a float total would lose: 16777216 + 1 + 1 stays at
// 16777216 in float but reaches 16777218 here. Only the final total is rounded to T. An empty span
// sums to 0.
template <class T>
T sumOf(std::span<const T> x)
{
    Accumulator<T> total = 0;
    for (T v : x)
        total += v;
    return static_cast<T>(total);
}

template <class T>
T maxOf(std::span<const T> x)
{
    // Starting from minus infinity lets spans of purely negative values work, and it is also the
    // result for an empty span. A NaN element never compares greater, so it is skipped.
    T best = -std::numeric_limits<T>::infinity();
    for (T v : x)
        if (v > best)
            best = v;
    return best;
}

template <class T>
T maxAbsOf(std::span<const T> x)
{
    // Zero is a valid floor because absolute values are not negative; it is also the result for an
    // empty span. NaN elements fail the comparison and are ignored.
    T best = 0;
    for (T v : x)
        if (std::fabs(v) > best)
            best = std::fabs(v);
    return best;
}

template <class T>
T rmsOf(std::span<const T> x)
{
    // Without this exit an empty span would compute 0 ÷ 0 and return NaN.
    if (x.empty())
        return 0;
    Accumulator<T> squares = 0;
    // The value is widened before it is squared, so a large float cannot overflow in the product.
    // For 3 and 4 the squares total 25, and the result is √12.5, about 3.54.
    for (T v : x)
        squares += Accumulator<T>(v) * Accumulator<T>(v);
    return static_cast<T>(std::sqrt(squares / static_cast<Accumulator<T>>(x.size())));
}

// Returns the mean and the sample standard deviation in two passes, since the second needs the
// finished mean. For 1, 2, 3 the mean is 2 and the squares total 2; √(2/3) ≈ 0.8165 times √(3/2) ≈
// 1.2247 gives 1. The correction divides by n − 1, so a defined deviation takes at least two
// elements.
template <class T>
std::pair<T, T> meanAndDeviation(std::span<const T> x)
{
    using A = Accumulator<T>;
    const std::size_t n = x.size();
    A total = 0;
    for (T v : x)
        total += v;
    const A mean = total / static_cast<A>(n);
    A squares = 0;
    for (T v : x) {
        const A d = A(v) - mean;
        squares += d * d;
    }
    // The deviation over n, then the sample correction computed in T.
    const T deviation = static_cast<T>(std::sqrt(squares / static_cast<A>(n)));
    // The count is made signed so that count − 1 is an ordinary −1 for an empty span instead of
    // wrapping round to a huge unsigned number.
    const auto count = static_cast<std::ptrdiff_t>(n);
    const T factor = std::sqrt(static_cast<T>(count) / static_cast<T>(count - 1));
    return {static_cast<T>(mean), deviation * factor};
}

// The length is taken from x, and y must be at least as long. An empty x gives 0.
template <class T>
T dotOf(std::span<const T> x, std::span<const T> y)
{
    Accumulator<T> total = 0;
    const std::size_t n = x.size();
    // The product is formed in T and only then widened, so for float each term is a float product
    // while the running total is kept in double. Widening the factors first, as rmsOf does, would
    // change the results.
    for (std::size_t i = 0; i < n; ++i)
        total += Accumulator<T>(x[i] * y[i]);
    return static_cast<T>(total);
}

} // namespace

// clang-format off
#define FERROWIN_SIMD_TWINS(X) X(float) X(double)
// clang-format on

#define FERROWIN_SIMD_DEFINE(T)                                                                      \
    void copy(std::span<T> dst, std::span<const T> x) { moveElements(dst, x); }                      \
    void move(std::span<T> dst, std::span<const T> x) { moveElements(dst, x); }                      \
    void zero(std::span<T> dst) { fillElements(dst, T(0)); }                                         \
    void fill(std::span<T> dst, T v) { fillElements(dst, v); }                                       \
    void ramp(std::span<T> dst, T start, T step) { rampElements(dst, start, step); }                 \
    void shift_right(std::span<T> dst, int k) { shiftRight(dst, k); }                                \
    void shift_right(std::span<T> dst, int k, T v) { shiftRight(dst, k, v); }                        \
    void copy_neg(std::span<T> dst, std::span<const T> x)                                            \
    {                                                                                                \
        map(dst, x, [](T v) { return v * T(-1); });                                                  \
    }                                                                                                \
    void copy_abs(std::span<T> dst, std::span<const T> x)                                            \
    {                                                                                                \
        map(dst, x, [](T v) { return std::fabs(v); });                                               \
    }                                                                                                \
    void copy_add(std::span<T> dst, std::span<const T> x, T a)                                       \
    {                                                                                                \
        map(dst, x, [a](T v) { return v + a; });                                                     \
    }                                                                                                \
    void copy_add(std::span<T> dst, std::span<const T> x, std::span<const T> y)                      \
    {                                                                                                \
        map2(dst, x, y, [](T u, T v) { return u + v; });                                             \
    }                                                                                                \
    void copy_sub(std::span<T> dst, T a, std::span<const T> x)                                       \
    {                                                                                                \
        map(dst, x, [a](T v) { return v * T(-1) + a; });                                             \
    }                                                                                                \
    void copy_sub(std::span<T> dst, std::span<const T> x, T a)                                       \
    {                                                                                                \
        const T minusA = -a;                                                                         \
        map(dst, x, [minusA](T v) { return v + minusA; });                                           \
    }                                                                                                \
    void copy_sub(std::span<T> dst, std::span<const T> x, std::span<const T> y)                      \
    {                                                                                                \
        map2(dst, x, y, [](T u, T v) { return u - v; });                                             \
    }                                                                                                \
    void copy_mul(std::span<T> dst, std::span<const T> x, T a)                                       \
    {                                                                                                \
        map(dst, x, [a](T v) { return v * a; });                                                     \
    }                                                                                                \
    void copy_mul(std::span<T> dst, std::span<const T> x, std::span<const T> y)                      \
    {                                                                                                \
        map2(dst, x, y, [](T u, T v) { return u * v; });                                             \
    }                                                                                                \
    void copy_div(std::span<T> dst, T a, std::span<const T> x)                                       \
    {                                                                                                \
        map(dst, x, [a](T v) { return a / v; });                                                     \
    }                                                                                                \
    void copy_div(std::span<T> dst, std::span<const T> x, std::span<const T> y)                      \
    {                                                                                                \
        map2(dst, x, y, [](T u, T v) { return u / v; });                                             \
    }                                                                                                \
    void copy_mul_add(std::span<T> dst, std::span<const T> x, T a, T b)                              \
    {                                                                                                \
        map(dst, x, [a, b](T v) { return v * a + b; });                                              \
    }                                                                                                \
    void copy_mul_add(std::span<T> dst, std::span<const T> x, T a, std::span<const T> y)             \
    {                                                                                                \
        map2(dst, x, y, [a](T u, T v) { return u * a + v; });                                        \
    }                                                                                                \
    void copy_mul_add(std::span<T> dst, std::span<const T> x, std::span<const T> y, T a)             \
    {                                                                                                \
        map2(dst, x, y, [a](T u, T v) { return u * v + a; });                                        \
    }                                                                                                \
    void copy_mul_add(std::span<T> dst, std::span<const T> x, std::span<const T> y,                  \
                      std::span<const T> z)                                                          \
    {                                                                                                \
        const T* w = z.data();                                                                       \
        const T* u = x.data();                                                                       \
        const T* v = y.data();                                                                       \
        for (std::size_t i = 0; i < dst.size(); ++i)                                                 \
            dst[i] = u[i] * v[i] + w[i];                                                             \
    }                                                                                                \
    void copy_pow(std::span<T> dst, std::span<const T> x, T e)                                       \
    {                                                                                                \
        map(dst, x, [e](T v) { return std::pow(v, e); });                                            \
    }                                                                                                \
    void clamp(std::span<T> dst, T lo, T hi) { clampElements(dst, lo, hi); }                         \
    void copy_sin(std::span<T> dst, std::span<const T> x)                                            \
    {                                                                                                \
        map(dst, x, [](T v) { return std::sin(v); });                                                \
    }                                                                                                \
    void copy_cos(std::span<T> dst, std::span<const T> x)                                            \
    {                                                                                                \
        map(dst, x, [](T v) { return std::cos(v); });                                                \
    }                                                                                                \
    void copy_tan(std::span<T> dst, std::span<const T> x)                                            \
    {                                                                                                \
        map(dst, x, [](T v) { return std::tan(v); });                                                \
    }                                                                                                \
    void copy_exp(std::span<T> dst, std::span<const T> x)                                            \
    {                                                                                                \
        map(dst, x, [](T v) { return std::exp(v); });                                                \
    }                                                                                                \
    void copy_log(std::span<T> dst, std::span<const T> x)                                            \
    {                                                                                                \
        map(dst, x, [](T v) { return std::log(v); });                                                \
    }                                                                                                \
    T sum(std::span<const T> x) { return sumOf(x); }                                                 \
    T max(std::span<const T> x) { return maxOf(x); }                                                 \
    T max_abs(std::span<const T> x) { return maxAbsOf(x); }                                          \
    T rms(std::span<const T> x) { return rmsOf(x); }                                                 \
    std::pair<T, T> mean_and_standard_deviation(std::span<const T> x) { return meanAndDeviation(x); } \
    T dot_product(std::span<const T> x, std::span<const T> y) { return dotOf(x, y); }

// Defines the whole set twice, as ordinary float and double overloads chosen by the type of the
// spans. The element-wise functions take their length from dst and go through map, map2 or apply,
// so dst may also be a source; the reductions take theirs from x. The double set is what the
// complex, level, window and crossfade functions below are built from, mostly in place, so a
// changed formula or evaluation order here reaches them too.
FERROWIN_SIMD_TWINS(FERROWIN_SIMD_DEFINE)

#undef FERROWIN_SIMD_DEFINE
#undef FERROWIN_SIMD_TWINS

void convert(std::span<float> dst, std::span<const double> x)
{
    // Narrowing rounds values that float cannot represent, so a round trip through float does not
    // in general give back the original double. x must be at least as long as dst.
    const std::size_t n = dst.size();
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<float>(x[i]);
}

// Widening is exact: every float value has an equal double.
void convert(std::span<double> dst, std::span<const float> x)
{
    const std::size_t n = dst.size();
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<double>(x[i]);
}

// ---- Complex vectors in split form

void zero(split_complex_ref<double> z)
{
    zero(z.re);
    zero(z.im);
}

void fill(split_complex_ref<double> z, std::complex<double> c)
{
    fill(z.re, c.real());
    fill(z.im, c.imag());
}

// Turns a real signal into a complex one with a zero imaginary part. x must cover z.re.
void copy(split_complex_ref<double> z, std::span<const double> x)
{
    copy(z.re, x);
    zero(z.im);
}

void copy(split_complex_ref<double> z, split_complex_ref<const double> w)
{
    copy(z.re, w.re);
    copy(z.im, w.im);
}

// Scales both halves in place; source and destination are the same span, which map permits.
void mul(split_complex_ref<double> z, double a)
{
    copy_mul(z.re, z.re, a);
    copy_mul(z.im, z.im, a);
}

// Multiplies point by point with a real vector, not a complex one: a positive factor changes the
// magnitude and keeps the angle, a negative one also turns the point by half a circle. x must
// cover both halves.
void mul(split_complex_ref<double> z, std::span<const double> x)
{
    copy_mul(z.re, z.re, x);
    copy_mul(z.im, z.im, x);
}

void magn(std::span<double> dst, split_complex_ref<const double> w)
{
    // The squares are formed without scaling, so a component beyond about 1.3e154 overflows to
    // infinity. 3 + 4i gives 5.
    map2(dst, w.re, w.im, [](double re, double im) { return std::sqrt(re * re + im * im); });
}

void phase(std::span<double> dst, split_complex_ref<const double> w)
{
    // The imaginary part is the first argument of atan2, which takes both signs into account and
    // covers the full circle from −π to π. A point of 0 + 0i needs no special case and yields 0.
    map2(dst, w.re, w.im, [](double re, double im) { return std::atan2(im, re); });
}

// The angles are read from w after mag has been written, so mag must not share memory with either
// half of w.
void to_polar(std::span<double> mag, std::span<double> ph, split_complex_ref<const double> w)
{
    magn(mag, w);
    phase(ph, w);
}

void power_spectrum(std::span<double> dst, split_complex_ref<const double> w)
{
    // The squared magnitude, without the root that magn takes: 3 + 4i gives 25.
    map2(dst, w.re, w.im, [](double re, double im) { return re * re + im * im; });
}

void abs(split_complex_ref<double> z)
{
    // The result replaces the real half, so z ends up as |z| + 0i. The imaginary half may be
    // cleared only afterwards, since magn reads it.
    magn(z.re, z);
    zero(z.im);
}

void norm(split_complex_ref<double> z)
{
    // Leaves the squared magnitude in the real half, not the magnitude: 3 + 4i becomes 25 + 0i,
    // where abs gives 5 + 0i.
    power_spectrum(z.re, z);
    zero(z.im);
}

void exp(split_complex_ref<double> z, std::span<double> scratch)
{
    // e^(a + ib) = e^a (cos b + i sin b); z.im is read for the cosine before
    // the sine overwrites it. The exponentials are formed for the real half's
    // length, so a longer scratch span is never read past z.re.
    copy_exp(scratch.first(std::min(scratch.size(), z.re.size())), z.re);
    // The real half may be overwritten from here on because its exponentials are already saved in
    // scratch.
    copy_cos(z.re, z.im);
    copy_sin(z.im, z.im);
    // Here scratch is read over the full length of each half, so it must be at least as long as
    // both and must not share memory with z. As a check, 0 + iπ becomes −1 with an imaginary part
    // of nearly 0.
    copy_mul(z.re, z.re, scratch);
    copy_mul(z.im, z.im, scratch);
}

void log(split_complex_ref<double> z, std::span<double> scratch)
{
    // ln(a + ib) = ln|z| + i arg z. The angles are formed for the length of the
    // halves, so a longer scratch span is never read past them.
    phase(scratch.first(std::min({scratch.size(), z.re.size(), z.im.size()})), z);
    // The angles had to be saved in scratch first, because this step destroys the real half they
    // are computed from. scratch must therefore be separate from z.
    magn(z.re, z);
    copy_log(z.re, z.re);
    // Reads scratch for the whole imaginary half, so scratch must be at least that long. An input
    // of i ends as 0 + iπ/2; a zero point gets minus infinity as its real part.
    copy(z.im, scratch);
}

// ---- Levels, pitch, windows and crossfade laws

namespace {

// Multiplying a natural logarithm by this gives decibels of an amplitude, so to_db needs only one
// logarithm and one product per element.
constexpr double kDecibelsPerNeper = 8.685889638065037; // 20 × log10(e)
constexpr double kLn2Over12 = 0.057762265046662105;     // ln 2 ÷ 12
// Subtracting this from a note number leaves the distance in semitones from 1 Hz, so note_to_freq
// gets the frequency from the exponential alone, without a multiplication by 440.
constexpr double kNoteOfOneHertz = -36.37631656229591;  // 69 − 12 × log2(440)
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

// The periodic window of n − 1 points into dst[0 … n − 2], then dst[n − 1] =
// dst[0]: the symmetric window of n points. One point is left as it was.
template <class F>
void symmetricWindow(std::span<double> dst, F periodic)
{
    if (dst.empty())
        return;
    const std::size_t m = dst.size() - 1;
    // The division is by m = n − 1, not n. For five points the angles are 0, π/2, π and 3π/2, and
    // a Hann window becomes 0, 0.5, 1, 0.5 and then the copied 0.
    for (std::size_t k = 0; k < m; ++k)
        dst[k] = periodic(kTwoPi * static_cast<double>(k) / static_cast<double>(m));
    // Copying makes both ends exactly equal, which evaluating the formula at a rounded 2π would
    // not guarantee. It also stays in range for one point, where m is 0.
    dst[m] = dst[0];
}

} // namespace

// Converts amplitudes to decibels in place: 0.5 has the logarithm −0.6931 and becomes about −6.02.
// Zero gives minus infinity and a negative amplitude NaN; this form has no limits to catch the
// infinity.
void to_db(std::span<double> dst)
{
    copy_log(dst, dst);
    copy_mul(dst, dst, kDecibelsPerNeper);
}

// Maps decibels between lo and hi onto 0 to 1. With lo = −60 and hi = 0, an amplitude of 0.5 is
// about −6.02 dB and ends near 0.9. The clamp must precede the scaling so that the minus infinity
// of a zero amplitude becomes lo and then 0. lo must be below hi.
void to_db(std::span<double> dst, double lo, double hi)
{
    copy_log(dst, dst);
    copy_mul(dst, dst, kDecibelsPerNeper);
    clamp(dst, lo, hi);
    copy_sub_mul(dst, dst, lo, 1.0 / (hi - lo));
}

// Compares bit patterns, not values: 0.0 and −0.0 count as different, while NaNs with identical
// bits count as equal. An empty span is constant.
bool is_constant(std::span<const double> x)
{
    if (x.empty())
        return true;
    std::uint64_t first;
    std::memcpy(&first, x.data(), sizeof first);
    // Collects every differing bit with OR and has no early exit, so the loop stays free of
    // branches and can be vectorised. The result is zero only if all n patterns match the first.
    auto differ = [first](const double* v, std::size_t n) {
        std::uint64_t d = 0;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t bits;
            std::memcpy(&bits, v + i, sizeof bits);
            d |= bits ^ first;
        }
        return d != 0;
    };
    // Groups of 32 (vectorised within), so that a curve that moves is told
    // from its first group on.
    constexpr std::size_t kGroup = 32;
    std::size_t i = 0;
    // Stopping is possible only between groups. A span of 70 is checked as two groups of 32 and a
    // tail of 6.
    for (; i + kGroup <= x.size(); i += kGroup)
        if (differ(x.data() + i, kGroup))
            return false;
    // The tail holds 0 to 31 elements; with none left, differ returns false and the span is
    // constant.
    return !differ(x.data() + i, x.size() - i);
}

namespace {

// dst = 2^((dst − ref) ÷ 12) × scale, with the operations of copy_sub_mul,
// copy_exp and copy_mul. Pitch curves mostly hold runs of one note: each run's
// value is computed once.
template <bool Scaled>
double noteRatio(double note, double ref, double scale)
{
    // Twelve semitones above ref the exponent is 12 × kLn2Over12 = ln 2, so the ratio is 2; at ref
    // itself it is 1.
    const double value = std::exp((note - ref) * kLn2Over12);
    if constexpr (Scaled)
        return value * scale;
    else
        return value;
}

template <bool Scaled>
void noteRatioRuns(std::span<double> dst, double ref, double scale)
{
    if (dst.empty())
        return;
    // A curve that holds one note throughout costs a single exponential and a fill. For a moving
    // curve the check usually ends within the first group.
    if (is_constant(dst)) {
        std::fill(dst.begin(), dst.end(), noteRatio<Scaled>(dst[0], ref, scale));
        return;
    }
    // The flag marks whether lastValue has been computed at all; without it a first note of 0
    // would match the initial lastNote and receive the value 0.
    double lastNote = 0.0, lastValue = 0.0;
    bool have = false;
    for (double& x : dst) {
        // Since 0.0 == −0.0, the sign bits are compared too, which keeps the two zeros apart just
        // as is_constant does. A NaN never equals itself, so it is recomputed each time. With ref
        // 60, the notes 60, 60, 62, 62 need two exponentials and give 1, 1, 1.122, 1.122.
        if (!have || x != lastNote || std::signbit(x) != std::signbit(lastNote)) {
            lastNote = x;
            lastValue = noteRatio<Scaled>(x, ref, scale);
            have = true;
        }
        // The note is overwritten by its ratio here, which is why the comparison uses the saved
        // lastNote and not the previous element.
        x = lastValue;
    }
}

} // namespace

void note_ratio(std::span<double> dst, double ref)
{
    // The 1.0 is only a placeholder: the unscaled variant never multiplies by it.
    noteRatioRuns<false>(dst, ref, 1.0);
}

void note_ratio(std::span<double> dst, double ref, double scale)
{
    noteRatioRuns<true>(dst, ref, scale);
}

double note_ratio_of(double note, double ref, double scale)
{
    // Uses the same noteRatio as the scaled span version, so a single note goes through the same
    // steps as an element of a curve.
    return noteRatio<true>(note, ref, scale);
}

void note_to_freq(std::span<double> dst)
{
    // The exponent is the natural logarithm of the frequency. Note 69 gives (69 + 36.3763) ×
    // 0.0577623 ≈ 6.0868, whose exponential is 440 Hz; note 57, an octave lower, gives 220 Hz.
    copy_sub_mul(dst, dst, kNoteOfOneHertz, kLn2Over12);
    copy_exp(dst, dst);
}

void hamming_window(std::span<double> dst)
{
    // The ends sit at 0.54 − 0.46 = 0.08, not at zero. The peak of 1 falls on a sample only for
    // odd lengths, where one angle is π.
    symmetricWindow(dst, [](double angle) { return 0.54 - 0.46 * std::cos(angle); });
}

void hann_window(std::span<double> dst)
{
    // The cosine is 1 at the first point, so both ends are 0.
    symmetricWindow(dst, [](double angle) { return 0.5 * (1.0 - std::cos(angle)); });
}

void blackman_window(std::span<double> dst)
{
    // The ends are 0.42 − 0.5 + 0.08, zero apart from rounding, and the middle of an odd length is
    // 0.42 + 0.5 + 0.08 = 1.
    symmetricWindow(dst, [](double angle) {
        return 0.42 - 0.5 * std::cos(angle) + 0.08 * std::cos(2.0 * angle);
    });
}

void xfade_linear(std::span<double> ga, std::span<double> gb, std::span<const double> x)
{
    // ga is written before x is read again for gb, so ga must not share memory with x. The two
    // gains add up to 1, apart from rounding.
    copy_sub(ga, 1.0, x);
    copy(gb, x);
}

void xfade_drywet(std::span<double> dry, std::span<double> wet, std::span<const double> x)
{
    copy_sub(dry, 1.0, x);
    copy(wet, x);
    // Doubling and then clamping holds one side at full gain while the other fades. At x = 0.25
    // dry is 1.5, cut to 1, and wet is 0.5; at x = 0.5 both are 1; at 0.75 dry is 0.5 and wet is
    // 1.
    copy_mul(dry, dry, 2.0);
    copy_mul(wet, wet, 2.0);
    clamp(dry, 0.0, 1.0);
    clamp(wet, 0.0, 1.0);
}

void xfade_constant_power(std::span<double> ga, std::span<double> gb, std::span<const double> x)
{
    copy_sub(ga, 1.0, x);
    copy(gb, x);
    // The positions become angles between 0 and π/2 for x from 0 to 1. As sin((1 − x)π/2) equals
    // cos(xπ/2), the squares of the gains add up to 1: at x = 0.5 both are about 0.7071. x is not
    // clamped, so it should already lie in that range.
    copy_mul(ga, ga, kHalfPi);
    copy_mul(gb, gb, kHalfPi);
    copy_sin(ga, ga);
    copy_sin(gb, gb);
}

} // namespace simd
