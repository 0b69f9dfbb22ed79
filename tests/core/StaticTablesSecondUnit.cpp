// A second unit that includes the shared-table headers, to show that every
// unit sees the same objects, and that a static of this unit can read the
// tables during its own static initialisation.
#include "core/EnvelopeTables.h"
#include "core/StaticTables.h"

#include "StaticTablesSecondUnit.h"

namespace {

struct EarlyReader
{
    double sine;
    double level;
    std::size_t sineSize;
    int builds;
};

// Initialised during static initialisation, after the headers' tables.
const EarlyReader early{sin_2pi_table(0.25), p6::aeg_level(1.0), sin_2pi_table.values.size(),
                        qv::detail::shared_table_builds.load()};

} // namespace

namespace second_unit {

SharedAddresses addresses()
{
    return {&sin_2pi_table, &tan_pi_table,         &rc_decay_table,         &moog_decay_table,
            &moog_K_table,  &SYSEX_GM_INIT,        &SYSEX_XG_INIT,          &res::Inter_VariableFont_slnt_wght_ttf,
            &qv::detail::clip_exp_table, &qv::detail::clip_tanh_table, &p6::aeg_atk_curve, &p6::aeg_dec_curve,
            &p6::aeg_rel_curve, &p6::aeg_atk_time, &p6::aeg_dec_time, &p6::aeg_rel_time, &p6::aeg_level};
}

double earlySine() { return early.sine; }
double earlyLevel() { return early.level; }
std::size_t earlySineSize() { return early.sineSize; }
int earlyBuildCount() { return early.builds; }

} // namespace second_unit
