/*
 * Checks that tables and buffers defined in headers are one object for the whole program, are
 * ready before statics that read them, and hold the right values. A second unit reports the
 * addresses it sees and what it read during its own static initialisation, and the first two tests
 * compare these with the view from here. The other tests compare stored entries and lookups with
 * the math library or with fixed bytes; lookups that fall between entries get a tolerance.
 */
#include "core/EnvelopeTables.h"
#include "core/StaticTables.h"

#include "StaticTablesSecondUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Read during this unit's static initialisation.
const int buildsSeenHere = qv::detail::shared_table_builds.load();

// Tells whether the content lies within the object's own bytes, by comparing the data range with
// the sizeof range, and not in separately allocated memory.
template <class T>
bool storedInline(const T& buffer)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(&buffer);
    const auto* data = reinterpret_cast<const unsigned char*>(buffer.data());
    return data >= begin && data + buffer.size() <= begin + sizeof(buffer);
}

TEST(StaticTables, OneObjectPerTableBuiltOnce)
{
    // Compared by position with the second unit's list, so a new object must be added at the same
    // place in both, and the array size raised.
    const second_unit::SharedAddresses here = {&sin_2pi_table,
                                               &tan_pi_table,
                                               &rc_decay_table,
                                               &moog_decay_table,
                                               &moog_K_table,
                                               &SYSEX_GM_INIT,
                                               &SYSEX_XG_INIT,
                                               &res::Inter_VariableFont_slnt_wght_ttf,
                                               &qv::detail::clip_exp_table,
                                               &qv::detail::clip_tanh_table,
                                               &p6::aeg_atk_curve,
                                               &p6::aeg_dec_curve,
                                               &p6::aeg_rel_curve,
                                               &p6::aeg_atk_time,
                                               &p6::aeg_dec_time,
                                               &p6::aeg_rel_time,
                                               &p6::aeg_level};
    const auto there = second_unit::addresses();
    for (std::size_t i = 0; i < here.size(); ++i) EXPECT_EQ(here[i], there[i]) << i;

    // Seven tables of the shared header and seven envelope tables, each built
    // exactly once however many units include the headers.
    EXPECT_EQ(qv::detail::shared_table_builds.load(), 14);
    // The count is already full during static initialisation, so no table waits for its first use.
    EXPECT_EQ(buildsSeenHere, 14);
    EXPECT_EQ(second_unit::earlyBuildCount(), 14);
}

TEST(StaticTables, CompleteDuringAnotherUnitsStaticInitialisation)
{
    EXPECT_EQ(second_unit::earlySineSize(), 1026u);
    // 0.25 falls exactly on entry 256 of 1024, so the result needs no tolerance.
    EXPECT_EQ(second_unit::earlySine(), 1.0);
    EXPECT_EQ(second_unit::earlyLevel(), 1.0);
}

TEST(StaticTables, Sine)
{
    // 1024 steps over a full turn, the end point, and a copy of it, so that entry 1024 also has a
    // right-hand neighbour.
    EXPECT_EQ(sin_2pi_table.values.size(), 1026u);
    EXPECT_EQ(sin_2pi_table.values[0], 0.0);
    // M_PI is a rounded value, so the sine of a full turn is not exactly zero.
    EXPECT_EQ(sin_2pi_table.values[1024], -2.4492935982947064e-16);
    EXPECT_EQ(sin_2pi_table.values[1025], sin_2pi_table.values[1024]);
    EXPECT_EQ(sin_2pi_table.values[256], 1.0);
    // 0.1 * 1024 = 102.4 lies between entries 102 and 103.
    EXPECT_NEAR(sin_2pi_table(0.1), std::sin(0.2 * M_PI), 2e-5);
}

TEST(StaticTables, Tangent)
{
    EXPECT_EQ(tan_pi_table.values.size(), 4098u);
    EXPECT_NEAR(tan_pi_table(0.25), 1.0, 0x1p-52);
    EXPECT_EQ(tan_pi_table(0.25), tan_pi_table.values[1024]);
    EXPECT_EQ(tan_pi_table(0.5), tan_pi_table.values[2048]);
    // M_PI / 2 is slightly off the true pole, so the tangent is huge but finite. The later entries
    // checked below repeat this value instead of turning negative.
    EXPECT_EQ(tan_pi_table.values[2048], std::tan(M_PI / 2.0));
    EXPECT_EQ(tan_pi_table.values[3000], tan_pi_table.values[2048]);
    EXPECT_EQ(tan_pi_table.values[4096], 1.633123935319537e16);
    EXPECT_EQ(tan_pi_table.values[4097], 1.633123935319537e16);
}

TEST(StaticTables, Decay)
{
    EXPECT_EQ(rc_decay_table(0.0), 1.0);
    EXPECT_NEAR(rc_decay_table(0.1), std::exp(-0.2 * M_PI), 1e-5);
    // The curve is cut to exactly zero from 0.5 on, although exp(-M_PI) is still about 0.043
    // there.
    for (double x : {0.5, 0.6, 0.99, 1.0}) EXPECT_EQ(rc_decay_table(x), 0.0) << x;
    EXPECT_EQ(moog_decay_table(0.0), 1.0);
    EXPECT_EQ(moog_K_table(0.0), 1.0029);
    EXPECT_EQ(moog_decay_table(0.75), 0.0);
    EXPECT_EQ(moog_K_table(0.75), 0.0);
    // Entry 256 stands for x = 0.25, hence w = 2 * pi * 0.25. At w = 0 the polynomial leaves
    // 1.0029, the value checked above.
    const double w = 2.0 * M_PI * 0.25;
    EXPECT_DOUBLE_EQ(moog_K_table.values[256], 1.0029 + 0.0526 * w - 0.0926 * w * w + 0.0218 * w * w * w);
}

TEST(StaticTables, Clipping)
{
    const auto& tanhTable = qv::detail::clip_tanh_table;
    EXPECT_EQ(tanhTable.min, -5.0);
    EXPECT_EQ(tanhTable.max, 5.0);
    // 1024 steps over the range of 10 from -5 to 5 give 102.4 entries per unit.
    EXPECT_EQ(tanhTable.scale, 102.4);
    EXPECT_EQ(tanhTable(0.0), 0.0);
    EXPECT_EQ(tanhTable(5.0), std::tanh(5.0));
    // Input beyond the range is held at the nearest end.
    EXPECT_EQ(tanhTable(100.0), std::tanh(5.0));
    EXPECT_EQ(tanhTable(-100.0), std::tanh(-5.0));
    // (0.7 + 5) * 102.4 = 583.68, between two entries.
    EXPECT_NEAR(tanhTable(0.7), std::tanh(0.7), 1e-4);

    const auto& expTable = qv::detail::clip_exp_table;
    EXPECT_EQ(expTable.scale, 102.4);
    // Entries i and 1024 - i must be exact opposites; at i = 512 the entry meets itself, which
    // only zero passes.
    for (std::size_t i = 0; i <= 1024; ++i) EXPECT_EQ(expTable.table.values[1024 - i], -expTable.table.values[i]) << i;
    EXPECT_EQ(expTable.table.values[512], 0.0);
    // -0.0 compares equal to 0.0, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(expTable.table.values[512]));
    EXPECT_DOUBLE_EQ(expTable.table.values[1024], 1.0 - std::exp(-5.0));
    EXPECT_NEAR(expTable(-1.0), -(1.0 - std::exp(-1.0)), 1e-4);

    EXPECT_EQ(qv::one_or_minus_one[0], -1.0);
    EXPECT_EQ(qv::one_or_minus_one[1], 1.0);
}

TEST(StaticTables, SystemOnMessages)
{
    const unsigned char gm[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    const unsigned char xg[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    // Asserted, because the memcmp calls below read 6 and 9 bytes whatever the real size is.
    ASSERT_EQ(SYSEX_GM_INIT.size(), 6u);
    ASSERT_EQ(SYSEX_XG_INIT.size(), 9u);
    EXPECT_EQ(std::memcmp(SYSEX_GM_INIT.data(), gm, 6), 0);
    EXPECT_EQ(std::memcmp(SYSEX_XG_INIT.data(), xg, 9), 0);
    EXPECT_TRUE(storedInline(SYSEX_GM_INIT));
    EXPECT_TRUE(storedInline(SYSEX_XG_INIT));
    EXPECT_TRUE(res::Inter_VariableFont_slnt_wght_ttf.empty());
}

} // namespace
