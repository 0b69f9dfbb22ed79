// The vector functions: operand orders, shifting, reductions, split complex
// vectors, levels, windows, crossfade laws, float twins and empty spans.
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/SplitComplex.h"
#include "dsp/simd.h"
#include "tests/dsp/SimdTestSupport.h"

namespace {

using simdtest::sameBits;
using simdtest::seededVector;
using simdtest::ulpDistance;
using Vec = std::vector<double>;

// ---- Operand orders

template <class T>
void checkOperandOrders()
{
    using V = std::vector<T>;
    // All sums and products of these values are exact even in float, so fused and unfused targets
    // agree and a plain comparison is enough. The values are also lopsided enough that exchanged
    // operands show: the first x − y is −1.75, and y − x would be 1.75.
    const V x{T(0.25), T(3), T(-2)}, y{T(2), T(0.5), T(4)}, z{T(-1), T(8), T(0.125)};
    const T a = T(5), b = T(-3);
    V dst(3);
    // One row pairs a call with the scalar formula that must come out for the element of a given
    // index; the name only labels failures.
    struct Row {
        const char* name;
        std::function<void(V&)> call;
        std::function<T(std::size_t)> expected;
    };
    // Overloads of one name differ just in which arguments are scalars and which are arrays. For
    // the first element, x · a + y is 3.25 while x · y + a is 5.5, so picking the wrong overload
    // cannot go unnoticed.
    const std::vector<Row> rows{
        {"copy_sub(dst, 1, x)", [&](V& d) { simd::copy_sub(d, T(1), x); }, [&](auto i) { return T(1) - x[i]; }},
        {"copy_sub(dst, x, 1)", [&](V& d) { simd::copy_sub(d, x, T(1)); }, [&](auto i) { return x[i] - T(1); }},
        {"copy_sub(dst, x, y)", [&](V& d) { simd::copy_sub(d, x, y); }, [&](auto i) { return x[i] - y[i]; }},
        {"copy_div(dst, x, y)", [&](V& d) { simd::copy_div(d, x, y); }, [&](auto i) { return x[i] / y[i]; }},
        {"copy_div(dst, a, x)", [&](V& d) { simd::copy_div(d, a, x); }, [&](auto i) { return a / x[i]; }},
        {"copy_mul_add(dst, x, a, b)", [&](V& d) { simd::copy_mul_add(d, x, a, b); },
         [&](auto i) { return x[i] * a + b; }},
        {"copy_mul_add(dst, x, a, y)", [&](V& d) { simd::copy_mul_add(d, x, a, y); },
         [&](auto i) { return x[i] * a + y[i]; }},
        {"copy_mul_add(dst, x, y, a)", [&](V& d) { simd::copy_mul_add(d, x, y, a); },
         [&](auto i) { return x[i] * y[i] + a; }},
        {"copy_mul_add(dst, x, y, z)", [&](V& d) { simd::copy_mul_add(d, x, y, z); },
         [&](auto i) { return x[i] * y[i] + z[i]; }},
        {"copy_add(dst, x, a)", [&](V& d) { simd::copy_add(d, x, a); }, [&](auto i) { return x[i] + a; }},
        {"copy_add(dst, x, y)", [&](V& d) { simd::copy_add(d, x, y); }, [&](auto i) { return x[i] + y[i]; }},
        {"copy_mul(dst, x, a)", [&](V& d) { simd::copy_mul(d, x, a); }, [&](auto i) { return x[i] * a; }},
        {"copy_mul(dst, x, y)", [&](V& d) { simd::copy_mul(d, x, y); }, [&](auto i) { return x[i] * y[i]; }},
        {"copy_mul(dst, c, x, y)", [&](V& d) { simd::copy_mul(d, b, x, y); },
         [&](auto i) { return x[i] * y[i] * b; }},
        {"copy_neg(dst, x)", [&](V& d) { simd::copy_neg(d, x); }, [&](auto i) { return -x[i]; }},
        {"copy_abs(dst, x)", [&](V& d) { simd::copy_abs(d, x); }, [&](auto i) { return std::fabs(x[i]); }},
        {"copy_pow(dst, y, 3)", [&](V& d) { simd::copy_pow(d, y, T(3)); },
         [&](auto i) { return y[i] * y[i] * y[i]; }},
        {"copy_div_sum(dst, a, b, x)", [&](V& d) { simd::copy_div_sum(d, a, b, x); },
         [&](auto i) { return a / (x[i] + b); }},
        {"copy_div_sum(dst, a, x, y)", [&](V& d) { simd::copy_div_sum(d, a, x, y); },
         [&](auto i) { return a / (x[i] + y[i]); }},
        {"copy_sub_mul(dst, x, a, y)", [&](V& d) { simd::copy_sub_mul(d, x, a, y); },
         [&](auto i) { return (x[i] - a) * y[i]; }},
        {"copy_add_mul(dst, x, y, b)", [&](V& d) { simd::copy_add_mul(d, x, y, b); },
         [&](auto i) { return (x[i] + y[i]) * b; }},
    };
    for (const Row& row : rows) {
        // The destination is reset for each row, because an element left unwritten could otherwise
        // pass with the value of the row before. None of the formulas yields 99.
        std::fill(dst.begin(), dst.end(), T(99));
        row.call(dst);
        for (std::size_t i = 0; i < dst.size(); ++i)
            EXPECT_EQ(dst[i], row.expected(i)) << row.name << " element " << i;
    }
}

TEST(SimdApi, OperandOrderSelectsTheFormula)
{
    checkOperandOrders<double>();
    checkOperandOrders<float>();
}

// 1/4 is exactly 0.25, so the reciprocal adds no rounding and the product can be compared bit for
// bit. With a divisor such as 3 the result may differ from a true division.
TEST(SimdApi, DivisionByAScalarIsAProductWithTheReciprocal)
{
    const Vec x = seededVector<double>(1, 37);
    Vec dst(x.size());
    simd::copy_div(dst, x, 4.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_TRUE(sameBits(dst[i], x[i] * 0.25)) << i;
}

TEST(SimdApi, AddProductAccumulatesAndModfKeepsTheSign)
{
    Vec dst{1, 1};
    // The old content takes part: 1 + 2·1·3 is 7 and 1 + 2·2·4 is 17.
    simd::add_product(dst, 2.0, Vec{1, 2}, Vec{3, 4});
    EXPECT_EQ(dst, (Vec{7, 17}));

    // Truncation goes towards zero, so −2.75 loses −2 and keeps −0.75; rounding down instead would
    // give 0.25.
    Vec x{2.75, -2.75};
    simd::modf(x);
    EXPECT_EQ(x, (Vec{0.75, -0.75}));
}

// ---- Copying, filling, ramps, conversion and shifting

TEST(SimdApi, ShiftRightMovesOnlyInsideTheSpan)
{
    struct Case {
        int k;
        bool fill;
        Vec expected;
    };
    // Without a fill value, the places that are vacated keep their old content: a shift by 2 turns
    // 1 2 3 4 5 into 1 2 1 2 3. A shift by the whole length or more leaves the span as it is, or
    // fills it completely if a value is given. Zero and negative shifts change nothing.
    const Case cases[] = {
        {2, false, {1, 2, 1, 2, 3}}, {2, true, {0, 0, 1, 2, 3}},  {5, false, {1, 2, 3, 4, 5}},
        {5, true, {0, 0, 0, 0, 0}},  {7, false, {1, 2, 3, 4, 5}}, {7, true, {0, 0, 0, 0, 0}},
        {0, false, {1, 2, 3, 4, 5}}, {0, true, {1, 2, 3, 4, 5}},  {-1, false, {1, 2, 3, 4, 5}},
        {4, true, {0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Vec v{1, 2, 3, 4, 5};
        if (c.fill)
            simd::shift_right(v, c.k, 0.0);
        else
            simd::shift_right(v, c.k);
        EXPECT_EQ(v, c.expected) << "k = " << c.k << (c.fill ? " with fill" : "");
    }
    // A fill value other than zero shows that the argument is really used.
    std::vector<float> f{1, 2, 3, 4, 5};
    simd::shift_right(f, 2, 9.0f);
    EXPECT_EQ(f, (std::vector<float>{9, 9, 1, 2, 3}));
}

TEST(SimdApi, CopyFillRampAndConvert)
{
    Vec x{1.5, -2, 3};
    Vec dst(3);
    simd::copy(dst, x);
    EXPECT_EQ(dst, x);
    // dst still holds the earlier copy, so the comparison after this call shows that x came
    // through unchanged.
    simd::copy(x, x); // the very same span is allowed
    EXPECT_EQ(dst, x);

    Vec overlapping{1, 2, 3, 4, 5};
    // Source and destination overlap by three elements, with the destination one place later. A
    // simple forward copy would read elements it had just overwritten and spread the first 1 over
    // the whole span.
    simd::move(std::span(overlapping).subspan(1, 4), std::span(overlapping).first(4));
    EXPECT_EQ(overlapping, (Vec{1, 1, 2, 3, 4}));

    simd::fill(dst, 2.5);
    EXPECT_EQ(dst, (Vec{2.5, 2.5, 2.5}));
    simd::zero(dst);
    // The bits are compared because −0 would also be equal to 0.
    for (const double v : dst)
        EXPECT_TRUE(sameBits(v, 0.0));

    Vec ramp(4);
    // The arguments are the first value and the step, so element i is 1 + i · 0.5.
    simd::ramp(ramp, 1.0, 0.5);
    EXPECT_EQ(ramp, (Vec{1, 1.5, 2, 2.5}));

    std::vector<float> narrow(2);
    // Narrowing rounds 0.1 to the nearest float, and −1e300, far outside the float range, becomes
    // negative infinity.
    simd::convert(narrow, Vec{0.1, -1e300});
    EXPECT_EQ(narrow[0], 0.1f);
    EXPECT_EQ(narrow[1], -std::numeric_limits<float>::infinity());
    Vec wide(2);
    simd::convert(wide, std::vector<float>{0.1f, 3.0f});
    // Widening is exact, so the result is the float's own value and not the double 0.1.
    EXPECT_EQ(wide, (Vec{double(0.1f), 3.0}));
}

TEST(SimdApi, ClampLimitsInPlace)
{
    Vec v{-2, -1, 0.5, 1, 3};
    // The lower limit comes first, and values equal to a limit stay as they are.
    simd::clamp(v, -1.0, 1.0);
    EXPECT_EQ(v, (Vec{-1, -1, 0.5, 1, 1}));
}

// ---- Reductions

TEST(SimdApi, Reductions)
{
    // The largest magnitude comes from the negative element, which a plain maximum would pass
    // over.
    EXPECT_EQ(simd::max_abs(Vec{-3, 2}), 3.0);
    // Empty input gives zero for the sum and for the largest magnitude, in both element types.
    EXPECT_EQ(simd::sum(Vec{}), 0.0);
    EXPECT_EQ(simd::max_abs(Vec{}), 0.0);
    EXPECT_EQ(simd::sum(std::vector<float>{}), 0.0f);
    EXPECT_EQ(simd::max_abs(std::vector<float>{}), 0.0f);
    EXPECT_EQ(simd::sum(Vec{1, 2, 3.5}), 6.5);
    EXPECT_EQ(simd::max(Vec{-3, 2, -7}), 2.0);
    // With only negative elements, a maximum that started its search from zero would wrongly
    // return 0.
    EXPECT_EQ(simd::max(Vec{-3, -7}), -3.0);
    // The squares 9 and 16 have the mean 12.5.
    EXPECT_DOUBLE_EQ(simd::rms(Vec{3, -4}), std::sqrt(12.5));
    // The first span sets the length: 4 + 10 + 18 is 32, and the extra 100 in the longer second
    // span is not used.
    EXPECT_EQ(simd::dot_product(Vec{1, 2, 3}, Vec{4, 5, 6, 100}), 32.0);

    // The sum is 40, so the mean is 5, and the squared deviations add up to 32. The expected 2.138
    // is √(32/7), the sample form that divides by one less than the count; dividing by 8 would
    // give exactly 2.
    const auto [mean, deviation] = simd::mean_and_standard_deviation(Vec{2, 4, 4, 4, 5, 5, 7, 9});
    EXPECT_DOUBLE_EQ(mean, 5.0);
    EXPECT_NEAR(deviation, 2.138, 1e-3);
    const auto [fmean, fdeviation] = simd::mean_and_standard_deviation(std::vector<float>{2, 4, 4, 4, 5, 5, 7, 9});
    EXPECT_FLOAT_EQ(fmean, 5.0f);
    EXPECT_NEAR(fdeviation, 2.138f, 1e-3f);

    // A single value leaves zero degrees of freedom, so the deviation is NaN while the mean is
    // still defined.
    const auto [single, undefined] = simd::mean_and_standard_deviation(Vec{1.25});
    EXPECT_EQ(single, 1.25);
    EXPECT_TRUE(std::isnan(undefined));
}

// ---- Split complex vectors

struct Spectrum {
    // The seeds are fixed, so separate objects of this type hold the same 1000 numbers. The real
    // and imaginary parts use different seeds to keep them independent.
    Vec re = seededVector<double>(40, 1000, -100.0, 100.0);
    Vec im = seededVector<double>(41, 1000, -100.0, 100.0);
    std::complex<double> at(std::size_t i) const { return {re[i], im[i]}; }
    // The view only refers to the two vectors, so it must not outlive the object it was taken
    // from.
    split_complex_ref<const double> view() const { return {re, im}; }
};

// Measures the distance in representable steps, so the same limit fits large and small results
// alike.
void expectWithinUlps(double actual, double expected, std::uint64_t ulps, const std::string& what)
{
    EXPECT_LE(ulpDistance(actual, expected), ulps) << what << ": " << actual << " against " << expected;
}

TEST(SimdComplex, MagnitudePhaseAndPowerMatchStdComplex)
{
    const Spectrum w;
    Vec magn(1000), phase(1000), power(1000), mag(1000), ph(1000);
    simd::magn(magn, w.view());
    simd::phase(phase, w.view());
    simd::power_spectrum(power, w.view());
    // Writes into arrays of its own, so the combined function is checked against the standard
    // library independently of magn and phase.
    simd::to_polar(mag, ph, w.view());
    for (std::size_t i = 0; i < 1000; ++i) {
        const std::string at = " at " + std::to_string(i);
        expectWithinUlps(magn[i], std::abs(w.at(i)), 4, "magn" + at);
        expectWithinUlps(phase[i], std::arg(w.at(i)), 4, "phase" + at);
        expectWithinUlps(power[i], std::norm(w.at(i)), 4, "power_spectrum" + at);
        expectWithinUlps(mag[i], std::abs(w.at(i)), 4, "to_polar magnitude" + at);
        expectWithinUlps(ph[i], std::arg(w.at(i)), 4, "to_polar phase" + at);
    }
}

TEST(SimdComplex, AbsAndNormRewriteTheRealHalfAndClearTheImaginary)
{
    const Spectrum w;
    // The functions work in place, so they get copies and w keeps the inputs for the expected
    // values.
    Vec re = w.re, im = w.im;
    simd::abs(split_complex_ref<double>(re, im));
    for (std::size_t i = 0; i < 1000; ++i) {
        expectWithinUlps(re[i], std::abs(w.at(i)), 4, "abs at " + std::to_string(i));
        EXPECT_TRUE(sameBits(im[i], 0.0));
    }
    // Both halves have to be restored, since abs has replaced the real half and cleared the
    // imaginary one.
    re = w.re;
    im = w.im;
    simd::norm(split_complex_ref<double>(re, im));
    for (std::size_t i = 0; i < 1000; ++i) {
        expectWithinUlps(re[i], std::norm(w.at(i)), 4, "norm at " + std::to_string(i));
        EXPECT_TRUE(sameBits(im[i], 0.0));
    }
}

TEST(SimdComplex, EachHalfIsHandledOverItsOwnLength)
{
    // Halves of 6 and 3 elements inside longer arrays whose rest must stay.
    Vec re(8, 7.0), im(8, 7.0);
    // The halves have different lengths on purpose: code that used the real length for both would
    // write into im[3] to im[5], which must keep their 7.
    const split_complex_ref<double> z{std::span<double>(re).first(6), std::span<double>(im).first(3)};
    auto restUntouched = [&](const char* what) {
        EXPECT_EQ(re[6], 7.0) << what;
        EXPECT_EQ(re[7], 7.0) << what;
        for (std::size_t i = 3; i < 8; ++i)
            EXPECT_EQ(im[i], 7.0) << what << " im " << i;
    };
    // From here on each call works on what the previous one left, so the expected numbers depend
    // on the order of these steps.
    simd::fill(z, {1.0, -2.0});
    EXPECT_EQ(re[5], 1.0);
    EXPECT_EQ(im[2], -2.0);
    restUntouched("fill");
    simd::mul(z, 3.0);
    EXPECT_EQ(re[5], 3.0);
    EXPECT_EQ(im[2], -6.0);
    restUntouched("mul by a scalar");
    // The last factor is 2 and turns 3 into 6. The imaginary half uses only the first three
    // factors.
    simd::mul(z, Vec{1, 1, 1, 1, 1, 2});
    EXPECT_EQ(re[5], 6.0);
    restUntouched("mul by a real vector");
    // A real source leaves nothing for the imaginary part, so that half is set to zero over its
    // own three elements.
    simd::copy(z, Vec{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(re[5], 6.0);
    EXPECT_EQ(im[2], 0.0);
    restUntouched("copy from real");
    // The sources are longer than either half; only 6 and 3 of their elements may be taken.
    const Vec wre{9, 8, 7, 6, 5, 4, 3, 2}, wim{1, 2, 3, 4, 5, 6, 7, 8};
    simd::copy(z, split_complex_ref<const double>(wre, wim));
    EXPECT_EQ(re[5], 4.0);
    EXPECT_EQ(im[2], 3.0);
    restUntouched("copy");
    // With halves of unequal length only the memory behind them is checked here; the values are
    // covered by the tests with equal halves.
    simd::abs(z);
    restUntouched("abs");
    simd::norm(z);
    restUntouched("norm");
    simd::zero(z);
    EXPECT_EQ(re[0], 0.0);
    EXPECT_EQ(im[0], 0.0);
    restUntouched("zero");
}

TEST(SimdComplex, ExpAndLogOfSingleValues)
{
    // This is e^(iπ). The stored π is not exact, so its sine is a tiny number instead of zero and
    // the imaginary part needs a tolerance.
    Vec re{0.0}, im{std::numbers::pi}, scratch(1);
    simd::exp(split_complex_ref<double>(re, im), scratch);
    EXPECT_DOUBLE_EQ(re[0], -1.0);
    EXPECT_NEAR(im[0], 0.0, 1e-15);

    // The logarithm of −1 has the real part ln 1 = 0 and the imaginary part +π; the positive sign
    // follows from the imaginary input being +0.
    re = {-1.0};
    im = {0.0};
    simd::log(split_complex_ref<double>(re, im), scratch);
    EXPECT_EQ(re[0], 0.0);
    EXPECT_DOUBLE_EQ(im[0], std::numbers::pi);
}

TEST(SimdComplex, ExpAndLogMatchStdComplex)
{
    const Spectrum w;
    Vec re(1000), im(1000), scratch(1024, 123.0); // a longer scratch span is fine
    for (std::size_t i = 0; i < 1000; ++i) {
        // The division brings the real parts from ±100 down to ±2, so e^re stays between about
        // 0.14 and 7.4.
        re[i] = w.re[i] / 50; // keep e^re in range
        im[i] = w.im[i];
    }
    // Keeps the inputs, because exp overwrites them; they serve for the expected values and as a
    // fresh start for log.
    const Vec re0 = re, im0 = im;
    simd::exp(split_complex_ref<double>(re, im), scratch);
    for (std::size_t i = 0; i < 1000; ++i) {
        const std::complex<double> expected = std::exp(std::complex<double>(re0[i], im0[i]));
        // The tolerance follows the magnitude of the whole number, not of the single part, because
        // one part can lie close to zero while the other is large.
        EXPECT_NEAR(re[i], expected.real(), 1e-13 * std::abs(expected)) << i;
        EXPECT_NEAR(im[i], expected.imag(), 1e-13 * std::abs(expected)) << i;
    }
    re = re0;
    im = im0;
    simd::log(split_complex_ref<double>(re, im), scratch);
    for (std::size_t i = 0; i < 1000; ++i) {
        const std::complex<double> expected = std::log(std::complex<double>(re0[i], im0[i]));
        // The limit is absolute for values below 1 and relative above, so results near zero are
        // not held to an impossibly small error.
        EXPECT_NEAR(re[i], expected.real(), 1e-14 * std::max(1.0, std::fabs(expected.real()))) << i;
        EXPECT_NEAR(im[i], expected.imag(), 1e-15 * std::max(1.0, std::fabs(expected.imag()))) << i;
    }
}

// ---- Levels, pitch, windows and crossfade laws

TEST(SimdLevels, NotesBecomeRatiosAndFrequencies)
{
    // With 69 as the reference note, 81 is twelve semitones up and doubles the ratio, while 57 is
    // twelve down and halves it.
    Vec notes{69, 81, 57};
    simd::note_ratio(notes, 69.0);
    EXPECT_DOUBLE_EQ(notes[0], 1.0);
    EXPECT_DOUBLE_EQ(notes[1], 2.0);
    EXPECT_DOUBLE_EQ(notes[2], 0.5);

    // Note 69 is 440 Hz, and note 60 lies nine semitones below: 440 · 2^(−9/12) is about 261.6256.
    Vec freq{69, 60};
    simd::note_to_freq(freq);
    EXPECT_NEAR(freq[0], 440.0, 1e-9);
    EXPECT_NEAR(freq[1], 261.6256, 1e-4);
}

// Runs of one note reuse their ratio: the result is that of the plain
// element-wise formula, bit for bit, for held notes, glides and odd values.
TEST(SimdLevels, NoteRatioRunsMatchElementwiseFormula)
{
    Vec notes;
    // The first 300 elements hold one note, the next 200 change with each element, and the last
    // 200 hold another note, so runs begin and end inside the block.
    for (int i = 0; i < 700; ++i)
        notes.push_back(i < 300 ? 60.013 : i < 500 ? 48.0 + 0.001 * i : 72.5);
    // Four odd values interrupt the held run. The two zeros compare equal although their bits
    // differ, NaN is unequal even to itself, and 1e300 makes the exponential overflow to infinity.
    notes[10] = -0.0;
    notes[11] = 0.0;
    notes[12] = std::numeric_limits<double>::quiet_NaN();
    notes[13] = 1e300;
    const Vec original = notes;
    Vec want = notes;
    // The expected values apply subtraction, product and exponential to each element with no reuse
    // of earlier results.
    simd::copy_sub_mul(want, want, 61.0, 0.057762265046662105);
    simd::copy_exp(want, want);
    // Both copies must be taken now, before note_ratio overwrites notes in place.
    Vec scaled = notes, wantScaled = want;
    // The scale is a separate product after the exponential; merging it into the exponent would
    // round differently.
    simd::copy_mul(wantScaled, wantScaled, 0.37);
    simd::note_ratio(notes, 61.0);
    simd::note_ratio(scaled, 61.0, 0.37);
    ASSERT_EQ(notes.size(), want.size());
    // The comparison works on memory because a vector comparison would fail at the NaN, even with
    // equal bits.
    EXPECT_EQ(std::memcmp(notes.data(), want.data(), notes.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(scaled.data(), wantScaled.data(), notes.size() * sizeof(double)), 0);
    // One note's value, as a held pitch takes it without an array.
    for (const std::size_t i : {0, 10, 11, 12, 13, 400, 699}) {
        // The chosen indices are a held note, the four odd values, one glide element and the last
        // element. The untouched original supplies the input, since notes already holds ratios.
        const double one = simd::note_ratio_of(original[i], 61.0, 0.37);
        EXPECT_EQ(std::memcmp(&one, &wantScaled[i], sizeof one), 0) << i;
    }
}

// A block is constant when every element has the first one's bits: a zero of
// the other sign or one changed element anywhere (in the first group, across
// a group's end, in the last element) makes it not; NaNs of one pattern are.
TEST(SimdLevels, IsConstantComparesEveryElementsBits)
{
    // An empty block counts as constant, so callers must not take a true result as proof that a
    // first element exists.
    EXPECT_TRUE(simd::is_constant({}));
    for (const std::size_t n : {1u, 31u, 32u, 33u, 100u, 512u}) {
        const Vec held(n, 0.37);
        EXPECT_TRUE(simd::is_constant(held)) << n;
        const Vec nan(n, std::numeric_limits<double>::quiet_NaN());
        EXPECT_TRUE(simd::is_constant(nan)) << n;
        // A single element has nothing to differ from and stays constant whatever its value, so
        // the negative checks below need at least two.
        if (n < 2)
            continue;
        for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32}, n - 1}) {
            if (at >= n)
                continue;
            Vec moved = held;
            // The change is tiny, so a comparison with a tolerance would miss it.
            moved[at] = 0.3700000000000001;
            EXPECT_FALSE(simd::is_constant(moved)) << n << " " << at;
            Vec zeros(n, 0.0);
            // An ordinary comparison would treat −0 and 0 as equal; only the bits tell them apart.
            zeros[at] = -0.0;
            EXPECT_FALSE(simd::is_constant(zeros)) << n << " " << at;
        }
    }
}

TEST(SimdLevels, Decibels)
{
    // Levels are amplitudes: a factor of ten is 20 dB, and zero becomes negative infinity instead
    // of an error.
    Vec levels{1, 10, 0.1, 0};
    simd::to_db(levels);
    EXPECT_NEAR(levels[0], 0.0, 1e-12);
    EXPECT_NEAR(levels[1], 20.0, 1e-12);
    EXPECT_NEAR(levels[2], -20.0, 1e-12);
    EXPECT_EQ(levels[3], -std::numeric_limits<double>::infinity());

    // With a range, −60 dB maps to 0 and 0 dB to 1, and anything outside is limited. 0.0001 is −80
    // dB and gives 0, 2 is about +6 dB and gives 1, and √0.001 is −30 dB, halfway, and gives 0.5.
    Vec ranged{0.001, 1, 0.0001, 2, 0, std::sqrt(0.001)};
    simd::to_db(ranged, -60.0, 0.0);
    EXPECT_NEAR(ranged[0], 0.0, 1e-12);
    EXPECT_NEAR(ranged[1], 1.0, 1e-12);
    EXPECT_EQ(ranged[2], 0.0);
    EXPECT_EQ(ranged[3], 1.0);
    EXPECT_EQ(ranged[4], 0.0);
    EXPECT_NEAR(ranged[5], 0.5, 1e-12);
}

TEST(SimdWindows, SymmetricWindowsCloseOnTheirFirstValue)
{
    Vec hann(5), hamming(5), blackman(5);
    simd::hann_window(hann);
    simd::hamming_window(hamming);
    simd::blackman_window(blackman);
    // Five points span four intervals, so the angle at point k is 2πk/4. The second Blackman
    // value, for example, is 0.42 − 0.5·0 + 0.08·(−1) = 0.34.
    const Vec expectedHann{0, 0.5, 1, 0.5, 0}, expectedHamming{0.08, 0.54, 1, 0.54, 0.08},
        expectedBlackman{0, 0.34, 1, 0.34, 0};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(hann[k], expectedHann[k], 1e-15) << k;
        EXPECT_NEAR(hamming[k], expectedHamming[k], 1e-15) << k;
        EXPECT_NEAR(blackman[k], expectedBlackman[k], 1e-15) << k;
    }
    // The last value must equal the first in its bits, which a cosine evaluated separately at 0
    // and 2π need not give.
    EXPECT_TRUE(sameBits(hann[4], hann[0]));
    EXPECT_TRUE(sameBits(hamming[4], hamming[0]));
    EXPECT_TRUE(sameBits(blackman[4], blackman[0]));

    // One point has no interval to divide by, so all three functions leave the element as it was.
    Vec one{0.3};
    simd::hann_window(one);
    simd::hamming_window(one);
    simd::blackman_window(one);
    EXPECT_EQ(one[0], 0.3);
}

TEST(SimdCrossfades, GainLaws)
{
    const Vec x{0, 0.25, 0.5, 0.75, 1};
    Vec dry(5), wet(5);
    // Both gains stay at 1 in the middle, and only one of them falls on either side: at 0.25 the
    // wet gain is 2 · 0.25 = 0.5, and at 0.75 the dry gain is 2 · (1 − 0.75) = 0.5.
    simd::xfade_drywet(dry, wet, x);
    EXPECT_EQ(dry, (Vec{1, 1, 1, 0.5, 0}));
    EXPECT_EQ(wet, (Vec{0, 0.5, 1, 1, 1}));

    Vec ga(5), gb(5);
    // The two gains add up to 1 at each position.
    simd::xfade_linear(ga, gb, x);
    EXPECT_EQ(ga, (Vec{1, 0.75, 0.5, 0.25, 0}));
    EXPECT_EQ(gb, x);

    // In the middle both gains are about 0.7071, whose squares add up to 1, so the total power is
    // kept.
    simd::xfade_constant_power(ga, gb, x);
    EXPECT_NEAR(ga[2], 0.7071, 1e-4);
    EXPECT_NEAR(gb[2], 0.7071, 1e-4);
    EXPECT_EQ(ga[0], 1.0);
    EXPECT_EQ(gb[0], 0.0);
    EXPECT_EQ(gb[4], 1.0);

    // Each output over its own length.
    Vec shortDry(2, 9.0), longWet(4, 9.0);
    simd::xfade_drywet(shortDry, longWet, x);
    EXPECT_EQ(shortDry, (Vec{1, 1}));
    EXPECT_EQ(longWet, (Vec{0, 0.5, 1, 1}));
}

// ---- Float twins and empty destinations

// Every element-wise function, as a call on (dst, x, y, z, a, b) that works
// for either element type; visit(name, call) is run for each.
template <class Visit>
void forEachElementWise(Visit visit)
{
    // The parameters are all auto, so one entry works for float and double spans alike. Scalars
    // must already have the element type, and operands a function does not need are ignored. A new
    // element-wise function added here is covered by both the twin test and the empty-span test.
    visit("copy", [](auto d, auto x, auto, auto, auto, auto) { simd::copy(d, x); });
    visit("move", [](auto d, auto x, auto, auto, auto, auto) { simd::move(d, x); });
    visit("zero", [](auto d, auto, auto, auto, auto, auto) { simd::zero(d); });
    visit("fill", [](auto d, auto, auto, auto, auto a, auto) { simd::fill(d, a); });
    visit("ramp", [](auto d, auto, auto, auto, auto a, auto b) { simd::ramp(d, a, b); });
    // Works on the destination's own content, as do the other in-place functions in this list, so
    // callers have to fill d with meaningful data first.
    visit("shift_right", [](auto d, auto, auto, auto, auto, auto) { simd::shift_right(d, 3); });
    visit("shift_right fill", [](auto d, auto, auto, auto, auto a, auto) { simd::shift_right(d, 3, a); });
    visit("copy_neg", [](auto d, auto x, auto, auto, auto, auto) { simd::copy_neg(d, x); });
    visit("copy_abs", [](auto d, auto x, auto, auto, auto, auto) { simd::copy_abs(d, x); });
    visit("copy_add x a", [](auto d, auto x, auto, auto, auto a, auto) { simd::copy_add(d, x, a); });
    visit("copy_add x y", [](auto d, auto x, auto y, auto, auto, auto) { simd::copy_add(d, x, y); });
    visit("copy_sub a x", [](auto d, auto x, auto, auto, auto a, auto) { simd::copy_sub(d, a, x); });
    visit("copy_sub x a", [](auto d, auto x, auto, auto, auto a, auto) { simd::copy_sub(d, x, a); });
    visit("copy_sub x y", [](auto d, auto x, auto y, auto, auto, auto) { simd::copy_sub(d, x, y); });
    visit("copy_mul x a", [](auto d, auto x, auto, auto, auto a, auto) { simd::copy_mul(d, x, a); });
    visit("copy_mul x y", [](auto d, auto x, auto y, auto, auto, auto) { simd::copy_mul(d, x, y); });
    visit("copy_div a x", [](auto d, auto x, auto, auto, auto a, auto) { simd::copy_div(d, a, x); });
    visit("copy_div x y", [](auto d, auto x, auto y, auto, auto, auto) { simd::copy_div(d, x, y); });
    visit("copy_mul_add x a b", [](auto d, auto x, auto, auto, auto a, auto b) { simd::copy_mul_add(d, x, a, b); });
    visit("copy_mul_add x a y", [](auto d, auto x, auto y, auto, auto a, auto) { simd::copy_mul_add(d, x, a, y); });
    visit("copy_mul_add x y a", [](auto d, auto x, auto y, auto, auto a, auto) { simd::copy_mul_add(d, x, y, a); });
    visit("copy_mul_add x y z", [](auto d, auto x, auto y, auto z, auto, auto) { simd::copy_mul_add(d, x, y, z); });
    visit("copy_pow", [](auto d, auto x, auto, auto, auto a, auto) { simd::copy_pow(d, x, a); });
    // The limits are passed as b then a, because the twin test uses b = 0.75 and a = 1.25 and the
    // lower limit must come first.
    visit("clamp", [](auto d, auto, auto, auto, auto a, auto b) { simd::clamp(d, b, a); });
    visit("copy_sin", [](auto d, auto x, auto, auto, auto, auto) { simd::copy_sin(d, x); });
    visit("copy_cos", [](auto d, auto x, auto, auto, auto, auto) { simd::copy_cos(d, x); });
    visit("copy_tan", [](auto d, auto x, auto, auto, auto, auto) { simd::copy_tan(d, x); });
    visit("copy_exp", [](auto d, auto x, auto, auto, auto, auto) { simd::copy_exp(d, x); });
    visit("copy_log", [](auto d, auto x, auto, auto, auto, auto) { simd::copy_log(d, x); });
    visit("copy_mul c x y", [](auto d, auto x, auto y, auto, auto a, auto) { simd::copy_mul(d, a, x, y); });
    visit("copy_div x c", [](auto d, auto x, auto, auto, auto a, auto) { simd::copy_div(d, x, a); });
    visit("copy_add_mul x a b", [](auto d, auto x, auto, auto, auto a, auto b) { simd::copy_add_mul(d, x, a, b); });
    visit("copy_add_mul x a y", [](auto d, auto x, auto y, auto, auto a, auto) { simd::copy_add_mul(d, x, a, y); });
    visit("copy_add_mul x y b", [](auto d, auto x, auto y, auto, auto, auto b) { simd::copy_add_mul(d, x, y, b); });
    visit("copy_add_mul x y z", [](auto d, auto x, auto y, auto z, auto, auto) { simd::copy_add_mul(d, x, y, z); });
    visit("copy_sub_mul x a b", [](auto d, auto x, auto, auto, auto a, auto b) { simd::copy_sub_mul(d, x, a, b); });
    visit("copy_sub_mul x a y", [](auto d, auto x, auto y, auto, auto a, auto) { simd::copy_sub_mul(d, x, a, y); });
    visit("copy_sub_mul x y b", [](auto d, auto x, auto y, auto, auto, auto b) { simd::copy_sub_mul(d, x, y, b); });
    visit("copy_sub_mul x y z", [](auto d, auto x, auto y, auto z, auto, auto) { simd::copy_sub_mul(d, x, y, z); });
    visit("add_product", [](auto d, auto x, auto y, auto, auto a, auto) { simd::add_product(d, a, x, y); });
    // Four sources are needed but only three are at hand, so x is used twice.
    visit("copy_add_products",
          [](auto d, auto x, auto y, auto z, auto, auto) { simd::copy_add_products(d, x, y, z, x); });
    visit("copy_div_sum a b x", [](auto d, auto x, auto, auto, auto a, auto b) { simd::copy_div_sum(d, a, b, x); });
    visit("copy_div_sum a x y", [](auto d, auto x, auto y, auto, auto a, auto) { simd::copy_div_sum(d, a, x, y); });
    visit("modf", [](auto d, auto, auto, auto, auto, auto) { simd::modf(d); });
}

template <class T>
struct Operands {
    // The destination is an operand too, since accumulating and in-place functions read it.
    std::vector<T> dst, x, y, z;
};

// Positive operands that single precision holds exactly, so that the twins
// differ only by the rounding of each step.
template <class T>
Operands<T> twinOperands()
{
    auto exactly = [](std::uint64_t seed) {
        // 257 is one more than a multiple of 16, so 2, 4, 8 and 16 lanes all leave exactly one
        // element for the remainder.
        std::vector<T> v(257);
        // Each value passes through float before it is stored, so the double version starts from
        // exactly the same number. Otherwise the rounding of the inputs would count as an error of
        // the function.
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<T>(static_cast<float>(simdtest::seededValue(seed, i, 0.5, 2.0)));
        return v;
    };
    return {exactly(50), exactly(51), exactly(52), exactly(53)};
}

TEST(SimdTwins, FloatMatchesDoubleOnRandomData)
{
    forEachElementWise([](const char* name, auto call) {
        Operands<double> d = twinOperands<double>();
        Operands<float> f = twinOperands<float>();
        const double a = 1.25, b = 0.75; // exact in both
        // The spans are spelled out because generic parameters would otherwise deduce vectors and
        // pass them by value, and the results would be lost in a copy.
        call(std::span<double>(d.dst), std::span<const double>(d.x), std::span<const double>(d.y),
             std::span<const double>(d.z), a, b);
        call(std::span<float>(f.dst), std::span<const float>(f.x), std::span<const float>(f.y),
             std::span<const float>(f.z), float(a), float(b));
        for (std::size_t i = 0; i < d.dst.size(); ++i) {
            const double expected = d.dst[i];
            // The relative limit allows for a few float roundings; the small absolute term keeps
            // the limit above zero where the expected value is 0. A failure ends the check of this
            // function only, and the next one still runs.
            ASSERT_LE(std::fabs(double(f.dst[i]) - expected), 1e-6 * std::fabs(expected) + 1e-30)
                << name << " element " << i << ": " << f.dst[i] << " against " << expected;
        }
    });
}

// Calls each element-wise function with spans of length zero that point at real memory, so a
// function that handles at least one element or one whole vector regardless would change the
// canary.
template <class T>
void checkEmptyDestinations()
{
    forEachElementWise([](const char* name, auto call) {
        std::array<T, 8> canary{1, 2, 3, 4, 5, 6, 7, 8};
        const std::array<T, 8> source{1, 2, 3, 4, 5, 6, 7, 8};
        const auto original = canary;
        call(std::span<T>(canary.data(), 0), std::span<const T>(source.data(), 0),
             std::span<const T>(source.data(), 0), std::span<const T>(source.data(), 0), T(2), T(3));
        EXPECT_EQ(canary, original) << name;
    });
}

TEST(SimdEmpty, EmptyDestinationsAreLeftAlone)
{
    checkEmptyDestinations<float>();
    checkEmptyDestinations<double>();

    // The double-only functions.
    std::array<double, 4> canary{1, 2, 3, 4};
    const auto original = canary;
    // The empty span serves as destination, source and scratch space below, so a write through any
    // of them would land in canary.
    const std::span<double> none(canary.data(), 0);
    const split_complex_ref<double> z(none, none);
    const split_complex_ref<const double> w(none, none);
    simd::zero(z);
    simd::fill(z, {1.0, 2.0});
    simd::copy(z, std::span<const double>(none));
    simd::copy(z, w);
    simd::mul(z, 2.0);
    simd::mul(z, std::span<const double>(none));
    simd::magn(none, w);
    simd::phase(none, w);
    simd::to_polar(none, none, w);
    simd::power_spectrum(none, w);
    simd::abs(z);
    simd::norm(z);
    simd::exp(z, none);
    simd::log(z, none);
    simd::to_db(none);
    simd::to_db(none, -60.0, 0.0);
    simd::note_ratio(none, 69.0);
    simd::note_to_freq(none);
    simd::hann_window(none);
    simd::hamming_window(none);
    simd::blackman_window(none);
    simd::xfade_linear(none, none, none);
    simd::xfade_drywet(none, none, none);
    simd::xfade_constant_power(none, none, none);
    // The conversions need an empty span of each element type, and narrow acts once as destination
    // and once as source.
    std::array<float, 2> narrow{1, 2};
    simd::convert(std::span<float>(narrow.data(), 0), std::span<const double>(none));
    simd::convert(none, std::span<const float>(narrow.data(), 0));
    EXPECT_EQ(canary, original);
    EXPECT_EQ(narrow, (std::array<float, 2>{1, 2}));
}

} // namespace
