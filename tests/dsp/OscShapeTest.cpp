// The twelve oscillator shape functions on every target this build and
// processor support: the table of values, NaN phases, block remainders and
// in-place use.
#include "dsp/simd_osc.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dsp/SimdTestSupport.h"

namespace {

using simdtest::forEachTarget;
using simdtest::sameBits;

// How a shape answers a NaN phase. A shape computed by arithmetic passes the NaN on, while a
// square picks one of two constants. Any ordered comparison with NaN is false, so the table
// expects the constant of the second half of the cycle.
enum class NaNResult { NaN, First, Second };

// One row of the table: a shape function and what it must return. The field second is read when
// nan is not NaNResult::NaN; the other rows hold a 0 there that no test looks at.
struct ShapeCase {
    const char* name;
    simd::osc_function fn;
    double at[4]; // phases 0, 0.25, 0.5, 0.75
    NaNResult nan;
    double second; // the squares' value for a NaN phase
};

const std::vector<ShapeCase>& shapeCases()
{
    // Built on the first call and then shared by reference. The osc_tri_048 row spells its values
    // as subtractions so that they carry the same rounding as the formula 0.48 - a, with a = 1,
    // 0.5, 0 and 0.5 at the four phases; rounded literals could miss the bitwise comparison.
    static const std::vector<ShapeCase> cases = {
        {"osc_sin", simd::osc_sin, {0, 1, 0, -1}, NaNResult::NaN, 0},
        {"osc_tri", simd::osc_tri, {-1, 0, 1, 0}, NaNResult::NaN, 0},
        {"osc_tri_05", simd::osc_tri_05, {-0.5, 0, 0.5, 0}, NaNResult::NaN, 0},
        {"osc_tri_048", simd::osc_tri_048, {0.48 - 1.0, 0.48 - 0.5, 0.48, 0.48 - 0.5}, NaNResult::NaN, 0},
        {"osc_saw", simd::osc_saw, {-1, -0.5, 0, 0.5}, NaNResult::NaN, 0},
        {"osc_saw_rev", simd::osc_saw_rev, {1, 0.5, 0, -0.5}, NaNResult::NaN, 0},
        {"osc_square", simd::osc_square, {1, 1, -1, -1}, NaNResult::Second, -1},
        {"osc_square_rev", simd::osc_square_rev, {-1, -1, 1, 1}, NaNResult::Second, 1},
        {"osc_uni_saw", simd::osc_uni_saw, {0, 0.25, 0.5, 0.75}, NaNResult::NaN, 0},
        {"osc_uni_saw_rev", simd::osc_uni_saw_rev, {1, 0.75, 0.5, 0.25}, NaNResult::NaN, 0},
        {"osc_uni_square", simd::osc_uni_square, {1, 1, 0, 0}, NaNResult::Second, 0},
        {"osc_uni_square_rev", simd::osc_uni_square_rev, {0, 0, 1, 1}, NaNResult::Second, 1},
    };
    return cases;
}

// Phases for the block tests: a spread over [0, 1) with the switch points.
std::vector<double> somePhases(std::size_t n)
{
    std::vector<double> p = simdtest::seededVector<double>(17, n, 0.0, 1.0);
    // Indices 1 to 3 must exist before they are overwritten; a short request comes back without
    // the switch points.
    if (n > 4) {
        p[1] = 0.5;
        p[2] = 0.0;
        // The largest double below 0.5 still belongs to the first half, while the 0.5 in p[1]
        // belongs to the second, so the pair pins down which side the switch falls on.
        p[3] = std::nextafter(0.5, 0.0);
    }
    return p;
}

TEST(OscShapes, TableValuesOnEveryTarget)
{
    forEachTarget([](std::int64_t) {
        for (const ShapeCase& c : shapeCases()) {
            SCOPED_TRACE(c.name);
            // Each phase both in the vector body and in the scalar remainder.
            std::vector<double> phase;
            // Nine rounds of four phases make 36, and i % 4 finds the expected value again. With
            // eight lanes, 32 go through the vector body and 4 remain, one of each phase.
            for (int r = 0; r < 9; ++r)
                phase.insert(phase.end(), {0.0, 0.25, 0.5, 0.75});
            // No shape yields 99, so an element the function failed to write shows up as a
            // mismatch.
            std::vector<double> out(phase.size(), 99.0);
            c.fn(out, phase);
            for (std::size_t i = 0; i < phase.size(); ++i) {
                const double want = c.at[i % 4];
                // The sine gets a tolerance because its zeros and peaks come from an
                // approximation; the other shapes must hit the table values exactly.
                if (c.fn == simd::osc_sin) {
                    EXPECT_NEAR(out[i], want, 1e-15) << "phase " << phase[i];
                } else {
                    EXPECT_TRUE(sameBits(out[i], want)) << "phase " << phase[i] << ": " << out[i];
                }
            }
        }
    });
}

TEST(OscShapes, TriangleFormulaExactAndPeakOf048)
{
    // 0.48 is the double nearest to 0.48 and the triangles follow the scalar
    // formula bit for bit.
    forEachTarget([](std::int64_t) {
        // An odd length leaves a remainder for any even number of lanes, so both code paths are
        // compared with the formula.
        const std::vector<double> phase = somePhases(37);
        std::vector<double> tri(phase.size()), half(phase.size()), low(phase.size());
        simd::osc_tri(tri, phase);
        simd::osc_tri_05(half, phase);
        simd::osc_tri_048(low, phase);
        for (std::size_t i = 0; i < phase.size(); ++i) {
            // Folds the phase into a distance from mid-cycle: 1 at phase 0, 0 at 0.5. Phase 0.25
            // gives a = 0.5, hence 0 for osc_tri, 0 for osc_tri_05 and about -0.02 for
            // osc_tri_048. The order of operations matters, since the comparison is bitwise.
            const double a = std::fabs((phase[i] + phase[i]) - 1.0);
            EXPECT_TRUE(sameBits(tri[i], 1.0 - (a + a))) << i;
            EXPECT_TRUE(sameBits(half[i], 0.5 - a)) << i;
            EXPECT_TRUE(sameBits(low[i], 0.48 - a)) << i;
        }
    });
}

TEST(OscShapes, NaNPhaseGivesNaNOrTheSecondValue)
{
    forEachTarget([](std::int64_t) {
        for (const ShapeCase& c : shapeCases()) {
            SCOPED_TRACE(c.name);
            // 19 is odd as well, so NaN reaches the remainder as well as the vector body.
            const std::vector<double> phase(19, std::numeric_limits<double>::quiet_NaN());
            std::vector<double> out(phase.size(), 99.0);
            c.fn(out, phase);
            for (double v : out) {
                if (c.nan == NaNResult::NaN) {
                    EXPECT_TRUE(std::isnan(v));
                } else {
                    EXPECT_EQ(v, c.second);
                }
            }
        }
    });
}

TEST(OscShapes, ShortBlocksMatchALongOneInPlaceAndApart)
{
    forEachTarget([](std::int64_t) {
        const std::vector<double> phase = somePhases(64);
        for (const ShapeCase& c : shapeCases()) {
            SCOPED_TRACE(c.name);
            std::vector<double> whole(phase.size());
            // The 64-frame run is the reference for the short ones; the furthest element they use
            // is 5 + 9 - 1 = 13.
            c.fn(whole, phase);
            // None of these lengths is a multiple of two, so each ends in a remainder. 7 stops one
            // short of eight lanes and 9 goes one past them.
            for (std::size_t n : {1u, 3u, 7u, 9u}) {
                SCOPED_TRACE(n);
                for (std::size_t start : {0u, 5u}) {
                    const std::span<const double> src(phase.data() + start, n);
                    // One element more than the function is told about; its 42 must survive the
                    // call.
                    std::vector<double> apart(n + 1, 42.0);
                    c.fn(std::span<double>(apart.data(), n), src);
                    // A copy, because the in-place call overwrites its own phases and the
                    // originals are needed for the next case.
                    std::vector<double> inPlace(src.begin(), src.end());
                    // Source and destination are the same memory here, so a phase has to be read
                    // before its slot is written.
                    c.fn(inPlace, inPlace);
                    for (std::size_t i = 0; i < n; ++i) {
                        EXPECT_TRUE(sameBits(apart[i], whole[start + i])) << i;
                        EXPECT_TRUE(sameBits(inPlace[i], whole[start + i])) << i;
                    }
                    EXPECT_EQ(apart[n], 42.0); // nothing beyond the destination
                }
            }
        }
    });
}

TEST(OscShapes, EmptyDestinationWritesNothing)
{
    forEachTarget([](std::int64_t) {
        for (const ShapeCase& c : shapeCases()) {
            std::vector<double> out{7.0};
            // The destination has a valid pointer but length zero, and the source is a default
            // span without data, so neither may be accessed.
            c.fn(std::span<double>(out.data(), 0), std::span<const double>());
            EXPECT_EQ(out[0], 7.0) << c.name;
        }
    });
}

TEST(OscShapes, PhaseOutsideTheCycleGoesThroughTheFormula)
{
    forEachTarget([](std::int64_t) {
        // For 1.25, a = |2.5 - 1| = 1.5 and 1 - 3 = -2. Wrapping the phase to 0.25 first would
        // give 0 instead, so the test fixes that the caller does the wrapping.
        std::vector<double> phase(11, 1.25);
        std::vector<double> out(phase.size());
        simd::osc_tri(out, phase);
        for (double v : out)
            EXPECT_EQ(v, -2.0);
    });
}

} // namespace
