/*
 * Compares the envelope tables of p6 with reference values at five evenly spaced indexes, and
 * checks their shape and exact end points. The first test runs one set of checks over a list of
 * rows, each holding a reference to a table with the expected values and tolerances. The second
 * looks at the curves and the level table by name and also calls tables with a position from 0 to
 * 1. The tables are only read, so the tests can run in any order.
 */
#include "core/EnvelopeTables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row
{
    std::string name;
    const qv::lookup_table_t<1024>& table;
    double at[5];     // indexes 0, 256, 512, 768, 1024
    double within[5]; // half a unit of the last digit given
};

TEST(EnvelopeTables, ValuesAtTheQuarters)
{
    const Row rows[] = {
        {"aeg_atk_curve", p6::aeg_atk_curve, {0, 0.710488, 0.92, 0.981782, 1}, {0, 5e-7, 5e-3, 5e-7, 0}},
        {"aeg_dec_curve", p6::aeg_dec_curve, {0, 0.710488, 0.92, 0.981782, 1}, {0, 5e-7, 5e-3, 5e-7, 0}},
        {"aeg_rel_curve", p6::aeg_rel_curve, {0, 0.423049, 0.7, 0.881307, 1}, {0, 5e-7, 5e-2, 5e-7, 0}},
        {"aeg_atk_time", p6::aeg_atk_time, {0.001, 0.206257, 1.10095, 5.00083, 22}, {0, 5e-7, 5e-6, 5e-6, 0}},
        {"aeg_dec_time", p6::aeg_dec_time, {0.002, 0.207247, 1.1019, 5.0016, 22}, {0, 5e-7, 5e-5, 5e-5, 0}},
        {"aeg_rel_time", p6::aeg_rel_time, {0.02, 0.196412, 1.0091, 4.75296, 22}, {0, 5e-7, 5e-5, 5e-6, 0}},
        {"aeg_level", p6::aeg_level, {0, 0.00347184, 0.138608, 0.576422, 1}, {0, 5e-9, 5e-7, 5e-7, 0}},
    };
    for (const Row& r : rows) {
        // 1024 steps need 1025 points, and one more entry repeats the last. With the zero delta at
        // 1024, the checks below pin a flat end past position 1.
        ASSERT_EQ(r.table.values.size(), 1026u) << r.name;
        for (int q = 0; q < 5; ++q) {
            const double v = r.table.values[static_cast<std::size_t>(q) * 256];
            // A tolerance of zero asks for the exact value, as at both ends of each row.
            if (r.within[q] == 0.0) EXPECT_EQ(v, r.at[q]) << r.name << " at " << q * 256;
            else EXPECT_NEAR(v, r.at[q], r.within[q]) << r.name << " at " << q * 256;
        }
        EXPECT_EQ(r.table.values[1025], r.table.values[1024]) << r.name;
        EXPECT_EQ(r.table.delta[1024], 0.0) << r.name;
        // Neighbours may be equal but must never fall.
        for (std::size_t i = 0; i < 1024; ++i) EXPECT_LE(r.table.values[i], r.table.values[i + 1]) << r.name << " " << i;
    }
}

TEST(EnvelopeTables, CurvesAndLevelEndExactly)
{
    for (const auto* t : {&p6::aeg_atk_curve, &p6::aeg_dec_curve, &p6::aeg_rel_curve, &p6::aeg_level}) {
        EXPECT_EQ(t->values[0], 0.0);
        EXPECT_EQ(t->values[1024], 1.0);
    }
    EXPECT_NEAR(p6::aeg_atk_curve.values[512], 0.92, 1e-12);
    EXPECT_NEAR(p6::aeg_rel_curve.values[512], 0.7, 1e-12);
    EXPECT_EQ(p6::aeg_atk_time.values[1024], 22.0);
    EXPECT_EQ(p6::aeg_atk_time(1.0), 22.0);
    EXPECT_EQ(p6::aeg_rel_time(0.0), 0.02);
    EXPECT_EQ(p6::aeg_level(1.0), 1.0);
    EXPECT_EQ(p6::aeg_level(0.0), 0.0);
    // Position 0.5 falls on index 512, listed above as 0.138608.
    EXPECT_NEAR(p6::aeg_level(0.5), 0.1386, 1e-4);
    // The rows expect the same values from both curves, yet they must be separate objects.
    EXPECT_NE(&p6::aeg_atk_curve, &p6::aeg_dec_curve);
}

} // namespace
