/*
 * Checks tables that sample a function at evenly spaced points and interpolate between them, then
 * the curves, polylines and crossfade laws of the same header. A plain table takes inputs from 0
 * to 1, while a transform table maps its own range onto the samples and clamps what lies outside.
 * Curves are compared with known midpoints, with their inverses or with each other, and tables
 * with the curves that filled them. Exact comparison is used where a sample must be reproduced bit
 * for bit, a tolerance where rounding may enter.
 */
#include "core/LookupTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A table of 1024 steps has samples 0 to 1024 and a guard that repeats the last one, 1026 values
// in all. Each delta is the step to the next sample; the last two are zero, so interpolation from
// the final sample or the guard adds nothing.
TEST(LookupTable, LayoutHasGuardAndZeroTailDifferences)
{
    const qv::lookup_table_t<1024> t([](double x) { return x * x + 0.25; });
    ASSERT_EQ(t.values.size(), 1026u);
    ASSERT_EQ(t.delta.size(), 1026u);
    EXPECT_EQ(t.values[1025], t.values[1024]);
    EXPECT_EQ(t.delta[1024], 0.0);
    EXPECT_EQ(t.delta[1025], 0.0);
    for (std::size_t i = 0; i < 1024; ++i) EXPECT_EQ(t.delta[i], t.values[i + 1] - t.values[i]) << i;

    const qv::lookup_table_t<4096> big([](double x) { return -x; });
    ASSERT_EQ(big.values.size(), 4098u);
    EXPECT_EQ(big.values[4097], -1.0);
    EXPECT_EQ(big.delta[4096], 0.0);
    EXPECT_EQ(big.delta[4097], 0.0);
}

TEST(LookupTable, CallsTheFunctionOncePerSampleInAscendingOrder)
{
    std::vector<double> calls;
    const qv::lookup_table_t<1024> t([&](double x) {
        calls.push_back(x);
        return 2.0 * x;
    });
    // There are 1025 calls for 1026 values: the guard is a copy and not one more call, which a
    // function with side effects would notice.
    ASSERT_EQ(calls.size(), 1025u);
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], static_cast<double>(i) / 1024.0);
}

TEST(LookupTable, ReadsEndsAndInterpolatesLinearly)
{
    const qv::lookup_table_t<1024> t([](double x) { return std::sin(3.0 * x) + 2.0; });
    EXPECT_EQ(t(0.0), t.values[0]);
    EXPECT_EQ(t(1.0), t.values[1024]);
    const double mid = (100.5) / 1024.0; // halfway between samples 100 and 101
    EXPECT_DOUBLE_EQ(t(mid), (t.values[100] + t.values[101]) / 2.0);
}

// The scale is steps per unit of input: 1024 / (5 - -5) = 102.4. Input 0.0 thus lies 5 * 102.4 =
// 512 steps in, right on a sample.
TEST(TransformLookupTable, SamplesTheRangeAndClampsOutside)
{
    std::vector<double> calls;
    const qv::transform_lookup_table_t<1024> t(-5.0, 5.0, [&](double x) {
        calls.push_back(x);
        return x * x * x;
    });
    ASSERT_EQ(calls.size(), 1025u);
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], -5.0 + 10.0 * static_cast<double>(i) / 1024.0);
    EXPECT_EQ(t.min, -5.0);
    EXPECT_EQ(t.max, 5.0);
    EXPECT_EQ(t.scale, 102.4);
    EXPECT_EQ(t(-7.0), -125.0);
    EXPECT_EQ(t(12.0), 125.0);
    EXPECT_EQ(t(-5.0), -125.0);
    EXPECT_EQ(t(5.0), 125.0);
    EXPECT_EQ(t(0.0), 0.0);
    // NaN reads the lower end, as -7.0 does. Turning it into an index unchecked would be undefined
    // behaviour.
    EXPECT_EQ(t(std::nan("")), -125.0);
}

TEST(Curves, ExponentialPassesThroughTheBend)
{
    // The bend is the curve's height at t = 0.5, tried from 0.05 to 0.95. The log curve with the
    // same bend must undo the exponential one.
    for (int n = 1; n <= 19; ++n) {
        const double b = 0.05 * n;
        const auto e = qv::make_exp_curve(b);
        const auto l = qv::make_log_curve(b);
        EXPECT_EQ(e(0.0), 0.0) << b;
        EXPECT_EQ(e(1.0), 1.0) << b;
        // Bend 0.5 stands for k = 2^-23, a nearly straight line.
        EXPECT_NEAR(e(0.5), b, n == 10 ? 2e-8 : 1e-12) << b;
        for (double t = 0.0; t <= 1.0; t += 1.0 / 64.0) EXPECT_NEAR(l(e(t)), t, 1e-9) << b << " " << t;
    }
}

TEST(Curves, BendToExponent)
{
    // These values fit k = 2 * ln((1 - b) / b): bend 0.2 gives 2 * ln(0.8 / 0.2) = 2 * ln 4, and
    // 0.8 the same with the sign turned. At 0.5 that would be zero, so a tiny k stands in, for NaN
    // too; at 0 and 1 it would be infinite, yet k stays finite at about 2 * ln(2^23) = 31.885.
    EXPECT_EQ(qv::bend_to_k(0.5), 0x1p-23);
    EXPECT_EQ(qv::bend_to_k(std::nan("")), 0x1p-23);
    EXPECT_NEAR(qv::bend_to_k(0.0), 31.885, 1e-3);
    EXPECT_NEAR(qv::bend_to_k(1.0), -31.885, 1e-3);
    EXPECT_NEAR(qv::bend_to_k(0.2), 2.0 * std::log(4.0), 1e-12);
    EXPECT_NEAR(qv::bend_to_k(0.8), -2.0 * std::log(4.0), 1e-12);

    const auto straight = qv::make_exp_curve(0.5);
    for (double t = 0.0; t <= 1.0; t += 1.0 / 128.0) EXPECT_NEAR(straight(t), t, 1e-6);

    const auto t0 = qv::make_exp_table(0.0);
    const auto t1 = qv::make_exp_table(1.0);
    // With k = 2 * ln(2^23) the midpoint is 1 / (1 + 2^23), about 1.19e-7.
    EXPECT_NEAR(t0(0.5), 1.19e-7, 0.01e-7);
    EXPECT_NEAR(t1(0.5), 1.0 - 1.19e-7, 0.01e-7);
    for (std::size_t i = 0; i < t0.values.size(); ++i) {
        EXPECT_TRUE(std::isfinite(t0.values[i]));
        EXPECT_TRUE(std::isfinite(t1.values[i]));
    }
}

TEST(Curves, DecibelCurve)
{
    // The values fit (r^t - 1) / (r - 1) with r = 1 + 10^(-dB / 20). For -6 dB r is about 2.995
    // and the midpoint 1 / (1 + sqrt(r)) = 0.3662; for 0 dB r is 2, which leaves 2^t - 1.
    const auto d6 = qv::make_db_curve(-6.0);
    EXPECT_NEAR(d6(0.5), 0.3662, 1e-4);
    EXPECT_NEAR(d6(0.0), 0.0, 1e-15);
    EXPECT_NEAR(d6(1.0), 1.0, 1e-15);
    const auto d0 = qv::make_db_curve(0.0);
    for (double t = 0.0; t <= 1.0; t += 0.125) EXPECT_NEAR(d0(t), std::exp2(t) - 1.0, 1e-15);
    const auto table = qv::make_db_table(-6.0);
    EXPECT_NEAR(table(0.5), 0.3662, 1e-4);
}

TEST(Curves, SigmoidAppliesTheInnerCurveFirst)
{
    const auto s = qv::make_sigmoid_curve(0.2, 0.9);
    const auto e1 = qv::make_exp_curve(0.2);
    const auto e2 = qv::make_exp_curve(0.9);
    for (double t = 0.0; t <= 1.0; t += 0.0625) EXPECT_EQ(s(t), e1(e2(t)));
    // Keeps the order of the two bends from being swapped unnoticed: the second argument shapes t
    // first.
    EXPECT_NE(s(0.3), e2(e1(0.3)));
    const auto table = qv::make_sigmoid_table(0.2, 0.9);
    EXPECT_EQ(table.values[512], s(0.5));
}

TEST(Curves, ParamTablesScaleTheCurve)
{
    const auto p = qv::make_param_table(0.3, 2.0, 10.0);
    EXPECT_EQ(p.values[0], 2.0);
    EXPECT_EQ(p.values[1024], 10.0);
    // Sample 512 is t = 0.5, where the curve equals its bend: 2 + (10 - 2) * 0.3 = 4.4.
    EXPECT_NEAR(p.values[512], 2.0 + 8.0 * 0.3, 1e-12);

    const auto ps = qv::make_param_sigmoid_table(0.2, 0.9, -1.0, 1.0);
    const auto s = qv::make_sigmoid_curve(0.2, 0.9);
    EXPECT_EQ(ps.values[300], -1.0 + 2.0 * s(300.0 / 1024.0));
}

TEST(Curves, TransformCurveTablesUseTheInputValue)
{
    const auto e = qv::make_exp_curve(0.8);
    const auto t = qv::make_transform_exp_table(0.0, 2.0, 0.8);
    EXPECT_EQ(t.scale, 512.0);
    // The curve gets the input 0.5 itself and so returns its bend. Were it given the position in
    // the range, 0.5 / 2 = 0.25, the result would differ.
    EXPECT_NEAR(t(0.5), 0.8, 1e-12);
    EXPECT_EQ(t(2.0), e(2.0));
    EXPECT_EQ(t(0.0), 0.0);
    EXPECT_EQ(t(-1.0), 0.0);

    const auto d = qv::make_transform_db_table(-1.0, 1.0, -6.0);
    EXPECT_EQ(d(-1.0), qv::make_db_curve(-6.0)(-1.0));
    const auto s = qv::make_transform_sigmoid_table(0.0, 1.0, 0.2, 0.9);
    EXPECT_EQ(s(0.25), qv::make_sigmoid_curve(0.2, 0.9)(0.25));
    const auto f = qv::make_transform_table(-2.0, 2.0, [](double x) { return 3.0 * x; });
    EXPECT_EQ(f(1.0), 3.0);
}

TEST(SegmentTables, Polylines)
{
    const auto triangle = qv::make_segment_table({{0.0, 0.0}, {0.5, 1.0}, {1.0, 0.0}});
    EXPECT_EQ(triangle.values[0], 0.0);
    // Sample 256 is x = 0.25, halfway up the first segment.
    EXPECT_EQ(triangle.values[256], 0.5);
    EXPECT_EQ(triangle.values[512], 1.0);
    EXPECT_EQ(triangle.values[768], 0.5);
    EXPECT_EQ(triangle.values[1024], 0.0);
    EXPECT_EQ(triangle(0.5), 1.0);

    const auto half = qv::make_segment_table({{0.0, 0.0}, {0.5, 1.0}});
    EXPECT_EQ(half.values[512], 1.0);
    // Past the last point the table drops to zero, guard included; the sample right on the point
    // still has its value.
    for (std::size_t i = 513; i <= 1025; ++i) EXPECT_EQ(half.values[i], 0.0) << i;

    // Before the first point the first segment is extended.
    const auto late = qv::make_segment_table({{0.5, 0.5}, {1.0, 1.0}});
    EXPECT_EQ(late.values[0], 0.0);
    // The segment's slope is 1, so at x = 0.25 the line has come down from 0.5 to 0.25.
    EXPECT_EQ(late.values[256], 0.25);

    // Fewer than two points make no segment, so the table is all zeros, even for a single point of
    // height 1.
    for (const auto& few : {qv::segment_points{}, qv::segment_points{{0.5, 1.0}}}) {
        const auto flat = qv::make_segment_table(few);
        for (double v : flat.values) EXPECT_EQ(v, 0.0);
        const auto signedFlat = qv::make_segment_table_signed(few);
        for (double v : signedFlat.table.values) EXPECT_EQ(v, 0.0);
    }
}

TEST(SegmentTables, SignedTableIsOdd)
{
    // The points describe inputs 0 to 1 and are mirrored to cover -1 to 1, so index i stands for x
    // = 2i / 1024 - 1.
    const auto identity = qv::make_segment_table_signed({{0.0, 0.0}, {1.0, 1.0}});
    EXPECT_EQ(identity.min, -1.0);
    EXPECT_EQ(identity.max, 1.0);
    EXPECT_EQ(identity.scale, 512.0);
    for (std::size_t i = 0; i <= 1024; ++i)
        EXPECT_EQ(identity.table.values[i], 2.0 * static_cast<double>(i) / 1024.0 - 1.0) << i;
    for (double x : {-1.0, -0.3, 0.0, 0.25, 1.0}) EXPECT_NEAR(identity(x), x, 1e-15) << x;
    EXPECT_EQ(identity(-3.0), -1.0);
    EXPECT_EQ(identity(3.0), 1.0);

    const auto bend = qv::make_segment_table_signed({{0.0, 0.0}, {0.5, 0.9}, {1.0, 1.0}});
    // Index 1024 - i is the mirror of i. The middle, 512, is its own mirror and must therefore be
    // zero.
    for (std::size_t i = 0; i <= 1024; ++i) EXPECT_EQ(bend.table.values[1024 - i], -bend.table.values[i]) << i;
    EXPECT_EQ(bend(0.5), 0.9);
}

TEST(Crossfade, Laws)
{
    struct Row { double x, first, second; };
    for (const Row r : {Row{0.0, 1.0, 0.0}, Row{0.25, 0.75, 0.25}, Row{1.0, 0.0, 1.0}}) {
        const auto [a, b] = qv::xfade_linear(r.x);
        EXPECT_EQ(a, r.first);
        EXPECT_EQ(b, r.second);
    }
    // Both sides are at full level in the middle, and only one fades in each half: at 0.25 dry is
    // still 1 while wet is 2 * 0.25 = 0.5.
    for (const Row r : {Row{0.0, 1.0, 0.0}, Row{0.25, 1.0, 0.5}, Row{0.5, 1.0, 1.0}, Row{0.75, 0.5, 1.0},
                        Row{1.0, 0.0, 1.0}}) {
        const auto [dry, wet] = qv::xfade_drywet(r.x);
        EXPECT_EQ(dry, r.first) << r.x;
        EXPECT_EQ(wet, r.second) << r.x;
    }
    {
        const auto [a, b] = qv::xfade_constant_power(0.0);
        EXPECT_EQ(a, 1.0);
        EXPECT_EQ(b, 0.0);
    }
    {
        const auto [a, b] = qv::xfade_constant_power(1.0);
        // Exactly zero is asked for here, though std::cos of pi / 2 in doubles gives about 6e-17.
        EXPECT_EQ(a, 0.0);
        EXPECT_EQ(b, 1.0);
    }
    {
        const auto [a, b] = qv::xfade_constant_power(0.5);
        EXPECT_NEAR(a, 0.70711, 1e-5);
        EXPECT_NEAR(b, 0.70711, 1e-5);
    }
    for (double x = 0.0; x <= 1.0; x += 1.0 / 37.0) {
        const auto [a, b] = qv::xfade_constant_power(x);
        EXPECT_NEAR(a, std::cos(x * M_PI / 2.0), 1e-7);
        EXPECT_NEAR(b, std::sin(x * M_PI / 2.0), 1e-7);
    }
}

} // namespace
