// The clip functions: thresholds, infinities, NaN and −0.0 in the vector body
// and in the scalar tail of every target, the tanh-like accuracy of the
// rational shapes, and the two table shapes.
#include "dsp/clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/StaticTables.h"
#include "tests/dsp/SimdTestSupport.h"

namespace {

using simdtest::forEachTarget;
using simdtest::sameBits;
using simdtest::ulpDistance;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Index 0 lies in the vector body and index kLast in the scalar tail for 2,
// 4 and 8 lanes.
constexpr int kLength = 35;
// 35 = 17 * 2 + 1 = 8 * 4 + 3 = 4 * 8 + 3, so index 34 is left over at each width.
constexpr int kLast = kLength - 1;

struct Shape {
    const char* name;
    // Also serves as the shape's identity: the tests compare it to choose the expected values and
    // the formula.
    simd::ClipFunction fn;
};

const Shape kSquare{"square", simd::clip_square};
const Shape kCubic{"cubic", simd::clip_cubic};
const Shape kParab{"parab", simd::clip_parab};
const Shape kTanhx{"tanhx", simd::clip_tanhx};
const Shape kVox1{"vox1", simd::clip_vox1};
const Shape kVox2{"vox2", simd::clip_vox2};
const Shape kVox3{"vox3", simd::clip_vox3};
const Shape kTarvx{"tarvx", simd::clip_tarvx};
const Shape kSqrt{"sqrt", simd::clip_sqrt};
const Shape kHyper{"hyper", simd::clip_hyper};

// The two table shapes are kept apart in kTables, because they turn -0.0 into 0.0 and follow their
// curves to 1e-4, not to the last bits.
const std::vector<Shape> kKernels{kSquare, kCubic, kParab, kTanhx, kVox1, kVox2, kVox3, kTarvx, kSqrt, kHyper};

// The value that `x` turns into at index `at` of a block of kLength values.
double clipAt(const Shape& shape, double x, int at)
{
    // The filler 0.25 is below every threshold, so x is the one special value among its lanes.
    std::vector<double> block(kLength, 0.25);
    block[static_cast<std::size_t>(at)] = x;
    shape.fn(block);
    return block[static_cast<std::size_t>(at)];
}

// NaN expects a NaN; a zero expects its exact bits; anything else is allowed
// `ulps` units in the last place.
void expectClip(double actual, double expected, std::uint64_t ulps)
{
    // The order matters: NaN compares unequal to everything, so it goes first. -0.0 == 0.0 holds,
    // so the zero branch takes both signs and tells them apart by their bits.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else if (expected == 0.0) {
        EXPECT_TRUE(sameBits(actual, expected)) << actual << " vs " << expected;
    } else {
        EXPECT_LE(ulpDistance(actual, expected), ulps) << actual << " vs " << expected;
    }
}

struct Case {
    Shape shape;
    double x;
    double body; // expected in the vector body
    double tail; // expected in the scalar tail
    std::uint64_t ulps;
};

std::vector<Case> cases()
{
    const double twoThirds = 2.0 / 3.0, fourThirds = 4.0 / 3.0;
    // Worked for clip_square: at 2/3 the middle piece gives 1 - (2 - 1)^2 / 3 = 2/3, at 1 it gives
    // 1 - 0.25 / 3 = 11/12 and at 4/3 it reaches 1, so the pieces join without a jump.
    std::vector<Case> list{
        {kCubic, 1.5, 1.0, 1.0, 0},
        {kParab, 2.0, 1.0, 1.0, 0},
        {kTanhx, 3.0, 1.0, 1.0, 0},
        {kSquare, twoThirds, twoThirds, twoThirds, 1},
        {kSquare, 1.0, 11.0 / 12.0, 11.0 / 12.0, 1},
        {kSquare, fourThirds, 1.0, 1.0, 0},
        {kVox3, 10.0, 1.00033, 1.00033, 0}, // compared within 1e-5 below
        {kHyper, 1.0, 0.5, 0.5, 0},
        {kSqrt, 1.0, 1.0 / std::sqrt(2.0), 1.0 / std::sqrt(2.0), 1},
        // NaN: ClipSquare gives magnitude 1 (the NaN's sign in the body, −1
        // in the tail), every other kernel NaN.
        {kSquare, kNaN, 1.0, -1.0, 0},
        {kSquare, -kNaN, -1.0, -1.0, 0},
        // −0.0 stays −0.0 except in ClipSquare's tail.
        {kSquare, -0.0, -0.0, 0.0, 0},
    };
    for (const Shape& s : kKernels) {
        if (s.fn != simd::clip_square) {
            list.push_back({s, kNaN, kNaN, kNaN, 0});
            list.push_back({s, -0.0, -0.0, -0.0, 0});
            list.push_back({s, 0.0, 0.0, 0.0, 0});
        }
        // These four compare with a threshold and return 1 for infinity; the others divide
        // infinity by infinity and get NaN.
        const bool threshold = s.fn == simd::clip_square || s.fn == simd::clip_cubic ||
                               s.fn == simd::clip_parab || s.fn == simd::clip_tanhx;
        list.push_back({s, kInf, threshold ? 1.0 : kNaN, threshold ? 1.0 : kNaN, 0});
    }
    // The negative inputs give the negated values (NaN and zeros excepted).
    const std::size_t positive = list.size();
    // The loop stops at the old size, because push_back makes the list longer. The case is copied,
    // not referenced, as push_back may move the elements.
    for (std::size_t i = 0; i < positive; ++i) {
        const Case c = list[i];
        if (std::isnan(c.x) || c.x == 0.0)
            continue;
        list.push_back({c.shape, -c.x, -c.body, -c.tail, c.ulps});
    }
    return list;
}

TEST(ClipKernels, SpecialValuesInBodyAndTailOnEveryTarget)
{
    const std::vector<Case> list = cases();
    forEachTarget([&](std::int64_t) {
        for (const Case& c : list) {
            SCOPED_TRACE(std::string(c.shape.name) + " of " + std::to_string(c.x));
            // The expected 1.00033 is a rounded decimal, so a distance in ulps would not fit. This
            // shape overshoots 1 slightly at 10.
            if (c.shape.fn == simd::clip_vox3 && std::fabs(c.x) == 10.0) {
                EXPECT_NEAR(clipAt(c.shape, c.x, 0), c.body, 1e-5);
                EXPECT_NEAR(clipAt(c.shape, c.x, kLast), c.tail, 1e-5);
                continue;
            }
            expectClip(clipAt(c.shape, c.x, 0), c.body, c.ulps);
            expectClip(clipAt(c.shape, c.x, kLast), c.tail, c.ulps);
        }
    });
}

// The formulas evaluated directly, in the order the kernels use.
double reference(const Shape& s, double x)
{
    const double a = std::fabs(x), q = x * x;
    if (s.fn == simd::clip_square) {
        const double r = a < 2.0 / 3.0 ? a : (a < 4.0 / 3.0 ? 1.0 - (2.0 - 1.5 * a) * (2.0 - 1.5 * a) / 3.0 : 1.0);
        return std::copysign(r, x);
    }
    // Each polynomial meets its limit at the threshold: 1.5 - 4/27 * 3.375 = 1 here, 2 - 4/4 = 1
    // for clip_parab and 3 * 36 / 108 = 1 for clip_tanhx. A threshold moved on its own would put a
    // jump in the curve.
    if (s.fn == simd::clip_cubic)
        return x > 1.5 ? 1.0 : (x < -1.5 ? -1.0 : x - 4.0 / 27.0 * x * q);
    if (s.fn == simd::clip_parab)
        return x > 2.0 ? 1.0 : (x < -2.0 ? -1.0 : x - x * a / 4.0);
    if (s.fn == simd::clip_tanhx)
        return x > 3.0 ? 1.0 : (x < -3.0 ? -1.0 : x * (q + 27.0) / (9.0 * q + 27.0));
    if (s.fn == simd::clip_vox1) {
        const double y = x * ((0.215166815390934 * q * a + 1.05622909486427) * q + a + 1.0);
        return y / (std::fabs(y) + 1.02718982441289);
    }
    if (s.fn == simd::clip_vox2) {
        const double y = x * (a + 0.773062670268356 + q * a * (0.0139332362248817 * q * q + 0.757118539838817));
        return y / (std::fabs(y) + 0.795956503022967);
    }
    if (s.fn == simd::clip_vox3)
        return x * ((0.821226666969744 * a + 0.893229853513558) * q + 2.45550750702956 * (a + 1.0)) /
               (std::fabs(x * (0.814642734961073 * a + 1.0)) * (q + 2.44506634652299) + 2.44506634652299);
    if (s.fn == simd::clip_tarvx) {
        const double y = x * (1.0 + 0.16489087 * q + 0.00985468 * q * q);
        return y / std::sqrt(y * y + 1.0);
    }
    if (s.fn == simd::clip_sqrt)
        return x / std::sqrt(q + 1.0);
    // Reached for clip_hyper, and also for a shape without a branch above, so a new kernel needs
    // its formula added before this line.
    return x / (a + 1.0);
}

TEST(ClipKernels, FollowTheirFormulasOverLongAndShortBlocks)
{
    forEachTarget([&](std::int64_t) {
        // The lengths cover an empty block, very short ones, and 9 = 8 + 1 and 1001 = 125 * 8 + 1,
        // which leave a single value for the tail at 2, 4 and 8 lanes.
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{9},
                                    std::size_t{1001}}) {
            // The range of -5 to 5 crosses each threshold, the highest being 3.
            const std::vector<double> input = simdtest::seededVector<double>(n, n, -5.0, 5.0);
            for (const Shape& s : kKernels) {
                SCOPED_TRACE(std::string(s.name) + " n=" + std::to_string(n));
                std::vector<double> block = input;
                s.fn(block);
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_NEAR(block[i], reference(s, input[i]), 4e-16) << "at " << input[i];
            }
        }
    });
}

TEST(ClipKernels, EmptySpanIsNoOp)
{
    for (const Shape& s : kKernels)
        s.fn({});
    simd::clip_tanh({});
    simd::clip_exp({});
}

TEST(ClipKernels, SlopeAtZeroAndDistanceFromTanh)
{
    struct Expect {
        Shape shape;
        double slope;
        double deviation; // largest |f − tanh| over [−10, 10], 0 when not compared
    };
    const std::vector<Expect> expects{
        {kSquare, 1.0, 0.0},
        {kCubic, 1.0, 0.0},
        {kParab, 1.0, 0.0},
        {kTanhx, 1.0, 0.0},
        {kSqrt, 1.0, 0.0},
        {kHyper, 1.0, 0.0},
        {kVox1, 1.0 / 1.02718982441289, 0.0026},
        {kVox2, 0.773062670268356 / 0.795956503022967, 0.00084},
        {kVox3, 2.45550750702956 / 2.44506634652299, 0.00044},
        {kTarvx, 1.0, 0.00019},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.shape.name);
        // Nine equal values put index 0 in a vector and index 8 in the tail. At 1e-9 the terms
        // beyond the first are of the order of 1e-9 relative to it, far inside the tolerance of
        // 1e-7, so the quotient is the slope.
        std::vector<double> tiny{1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9};
        e.shape.fn(tiny);
        EXPECT_NEAR(tiny[0] / 1e-9, e.slope, 1e-7);
        EXPECT_NEAR(tiny[8] / 1e-9, e.slope, 1e-7);
        if (e.deviation == 0.0)
            continue;
        std::vector<double> grid(20001);
        for (std::size_t i = 0; i < grid.size(); ++i)
            grid[i] = -10.0 + 0.001 * static_cast<double>(i);
        std::vector<double> out = grid;
        e.shape.fn(out);
        double worst = 0.0;
        for (std::size_t i = 0; i < grid.size(); ++i)
            worst = std::max(worst, std::fabs(out[i] - std::tanh(grid[i])));
        EXPECT_LT(worst, e.deviation * 1.1);
        // Bounded from below as well, so that a changed curve is noticed even if it comes closer
        // to tanh. For clip_vox1 the window is 0.00208 to 0.00286.
        EXPECT_GT(worst, e.deviation * 0.8);
    }
}

struct TableShape {
    const char* name;
    simd::ClipFunction fn;
    // Just the address is taken while the globals are set up. The values are read inside the
    // tests, so it doesn't matter which is initialised first.
    const qv::transform_lookup_table_t<1024>* table;
    double end; // the value at 5
};

const std::vector<TableShape> kTables{
    {"tanh", simd::clip_tanh, &qv::detail::clip_tanh_table, 0.9999092042625951},
    {"exp", simd::clip_exp, &qv::detail::clip_exp_table, 0.9932620530009145},
};

TEST(ClipTables, FollowTheirCurvesWithinATenThousandth)
{
    // tanh over [−6, 6] (beyond ±5 it is held at tanh(±5), 9e−5 away), the
    // exponential curve over its table's range.
    std::vector<double> x(12001);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = -6.0 + 0.001 * static_cast<double>(i);
    std::vector<double> y = x;
    simd::clip_tanh(y);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], std::tanh(x[i]), 1e-4) << "at " << x[i];
    std::vector<double> e = x;
    simd::clip_exp(e);
    // Indices 1000 to 11000 are x from -5 to 5. Beyond that the curve is held at its end value,
    // and at 6 the true one is 0.9975 against 0.9933, well over the tolerance.
    for (std::size_t i = 1000; i <= 11000; ++i)
        ASSERT_NEAR(e[i], std::copysign(1.0 - std::exp(-std::fabs(x[i])), x[i]), 1e-4) << "at " << x[i];
}

TEST(ClipTables, EndsZeroesAndNaN)
{
    for (const TableShape& t : kTables) {
        SCOPED_TRACE(t.name);
        const std::vector<double>& values = t.table->table.values;
        // 1024 intervals have 1025 end points; the further entry keeps index + 1 inside the table
        // when the index is 1024.
        ASSERT_EQ(values.size(), 1026u);
        EXPECT_EQ(values[1024], t.end);
        EXPECT_EQ(values[0], -t.end);
        std::vector<double> x{5.0, 5.5, 1e300, kInf, -5.0, -7.0, -kInf, 0.0, -0.0, kNaN, -kNaN, 4.999999};
        t.fn(x);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(x[static_cast<std::size_t>(i)], values[1024]) << i;
        for (int i = 4; i < 7; ++i)
            EXPECT_EQ(x[static_cast<std::size_t>(i)], values[0]) << i;
        EXPECT_TRUE(sameBits(x[7], 0.0));
        // Both zeros belong to the same middle position, 512, so the sign of -0.0 is lost.
        EXPECT_TRUE(sameBits(x[8], 0.0));
        EXPECT_TRUE(std::isnan(x[9]));
        EXPECT_TRUE(std::isnan(x[10]));
        // 4.999999 is 1e-6 below the end, against a spacing of 10 / 1024, so it has to be
        // interpolated between the last two points and not held at the end value.
        EXPECT_LT(x[11], values[1024]);
        EXPECT_GT(x[11], values[1023]);
    }
}

TEST(ClipTables, OneLongBlockOfMixedValuesStaysInsideTheTable)
{
    // Every position class in one block that is also long enough for whole
    // vectors in the mapping kernel; ASan would report a read outside.
    std::vector<double> x;
    // 40 rounds of eight values make 320, a multiple of 2, 4 and 8, so the block is made of whole
    // vectors at each width.
    for (int i = 0; i < 40; ++i)
        x.insert(x.end(), {kNaN, -kInf, kInf, 1e308, -1e308, 4.99999999999, -4.99999999999, 0.3});
    for (const TableShape& t : kTables) {
        std::vector<double> y = x;
        t.fn(y);
        for (std::size_t i = 0; i < y.size(); ++i) {
            // Tested first, since a NaN would fail the comparison with t.end.
            if (std::isnan(x[i])) {
                EXPECT_TRUE(std::isnan(y[i]));
            } else {
                EXPECT_LE(std::fabs(y[i]), t.end);
            }
        }
    }
}

} // namespace
