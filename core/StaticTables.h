#pragma once
// Program-wide shared tables and constants.
//
// Each object is a C++17 inline variable: one object in the whole program,
// whose initialiser is emitted in every unit that includes this header and
// guarded so that it runs once, before main. The first unit to initialise
// builds the object and registers its destructor; every later copy finds it
// built. A unit that reads a table during its own static initialisation must
// include this header before defining its statics, so that the table is built
// first.
//
// The tables are read by the inline interpolation of qv::lookup_table_t; none
// is ever changed after start-up, so any thread may read them, the audio
// thread included.
#include "core/BufferT.h"
#include "core/LookupTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

// Indexed with a comparison to apply a sign without a branch: [0] is -1.0,
// [1] is +1.0.
inline constexpr double one_or_minus_one[2] = {-1.0, 1.0};

} // namespace qv

// sin(2 pi x) over one period.
inline const qv::lookup_table_t<1024> sin_2pi_table = qv::detail::build_shared_table([] {
    return qv::lookup_table_t<1024>([](double x) { return std::sin(2.0 * std::numbers::pi * x); });
});

// tan(pi x) for x up to 0.5 and tan(pi / 2) beyond: prewarped filter
// coefficients, read at frequency / sample rate.
inline const qv::lookup_table_t<4096> tan_pi_table = qv::detail::build_shared_table([] {
    return qv::lookup_table_t<4096>([](double x) { return std::tan(std::numbers::pi * std::min(x, 0.5)); });
});

// exp(-2 pi x) below 0.5, 0 from 0.5 on: one-pole coefficients, read at
// frequency / sample rate.
inline const qv::lookup_table_t<1024> rc_decay_table = qv::detail::build_shared_table([] {
    return qv::lookup_table_t<1024>([](double x) { return x < 0.5 ? std::exp(-2.0 * std::numbers::pi * x) : 0.0; });
});

// Polynomial fits of the Moog ladder's per-stage decay and gain correction.
inline const qv::lookup_table_t<1024> moog_decay_table = qv::detail::build_shared_table([] {
    return qv::lookup_table_t<1024>([](double x) {
        if (!(x < 0.5)) return 0.0;
        const double w = 2.0 * std::numbers::pi * x;
        return 1.0 - (0.9892 * w - 0.4342 * w * w + 0.1381 * w * w * w - 0.0202 * w * w * w * w);
    });
});

inline const qv::lookup_table_t<1024> moog_K_table = qv::detail::build_shared_table([] {
    return qv::lookup_table_t<1024>([](double x) {
        if (!(x < 0.5)) return 0.0;
        const double w = 2.0 * std::numbers::pi * x;
        return 1.0029 + 0.0526 * w - 0.0926 * w * w + 0.0218 * w * w * w;
    });
});

// General MIDI System On (universal non-real-time system exclusive).
inline const ShortBuffer SYSEX_GM_INIT{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
// Yamaha XG System On.
inline const ShortBuffer SYSEX_XG_INIT{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

namespace res {

// The UI font file "Inter-VariableFont_slnt,wght.ttf"; empty until the
// resources are loaded at start-up.
inline Buffer Inter_VariableFont_slnt_wght_ttf;

} // namespace res

namespace qv::detail {

// Soft clipping curves over [-5, 5], read by the vector clippers; inputs
// outside the range read the end values. Sample i is taken at
// -5 + 10 i / 1024, which is exact, so the exponential table is exactly odd.

// sign(x) (1 - exp(-|x|)), computed as c expm1(x c) with c = -1 for x >= 0
// and +1 below 0 (so the middle sample is +0.0).
inline const transform_lookup_table_t<1024> clip_exp_table = build_shared_table([] {
    return transform_lookup_table_t<1024>(-5.0, 5.0, [](double x) {
        const double c = one_or_minus_one[x < 0.0];
        return c * std::expm1(x * c);
    });
});

inline const transform_lookup_table_t<1024> clip_tanh_table = build_shared_table([] {
    return transform_lookup_table_t<1024>(-5.0, 5.0, [](double x) { return std::tanh(x); });
});

} // namespace qv::detail
