#pragma once
// The amplitude-envelope tables shared by every envelope and sound source.
//
// Curves give the shape of the attack, decay and release segments (progress
// 0..1 to fraction 0..1), the time tables turn a parameter x = value / 127
// into seconds, and the level table turns the envelope's output into an
// amplitude factor. All are read with the lookup of qv::lookup_table_t and
// never change after start-up (see core/StaticTables.h for the build-once
// rule of shared inline tables).
#include "core/LookupTable.h"

namespace p6 {

inline const qv::lookup_table_t<1024> aeg_atk_curve = qv::detail::build_shared_table([] {
    return qv::make_exp_table(0.92);
});
inline const qv::lookup_table_t<1024> aeg_dec_curve = qv::detail::build_shared_table([] {
    return qv::make_exp_table(0.92);
});
inline const qv::lookup_table_t<1024> aeg_rel_curve = qv::detail::build_shared_table([] {
    return qv::make_exp_table(0.7);
});

// Seconds: 1 ms, 2 ms and 20 ms at x = 0; 22 s at x = 1.
inline const qv::lookup_table_t<1024> aeg_atk_time = qv::detail::build_shared_table([] {
    return qv::make_param_table(0.05, 0.001, 22.0);
});
inline const qv::lookup_table_t<1024> aeg_dec_time = qv::detail::build_shared_table([] {
    return qv::make_param_table(0.05, 0.002, 22.0);
});
inline const qv::lookup_table_t<1024> aeg_rel_time = qv::detail::build_shared_table([] {
    return qv::make_param_table(0.045, 0.02, 22.0);
});

// Envelope output to gain: the curve of bend 0.87 followed by the curve of
// bend 0.0005.
inline const qv::lookup_table_t<1024> aeg_level = qv::detail::build_shared_table([] {
    return qv::make_sigmoid_table(0.0005, 0.87);
});

} // namespace p6
