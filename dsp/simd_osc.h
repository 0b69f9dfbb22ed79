// Oscillator shape functions: a block of phases (in cycles, 0 at the start of
// a cycle, 1 at the start of the next) turned into one block of a periodic
// waveform. The caller ramps and wraps the phases; a phase outside [0, 1) goes
// through the same formula (osc_tri at 1.25 gives -2).
//
// All twelve share one signature so that a caller can hold any of them in one
// function pointer. dst.size() samples are written and as many phases read;
// dst and phase may be the very same span. Nothing allocates or keeps state.
// The triangles and squares run dispatched kernels (simd_osc_hwy.cpp) and give
// the scalar formula bit for bit on every target; the squares compare with an
// ordered less-than, so a NaN phase gives their second value.
#pragma once

#include <span>

namespace simd {

using osc_function = void (*)(std::span<double> dst, std::span<const double> phase);

void osc_sin(std::span<double> dst, std::span<const double> phase);            // sin(2πp)
void osc_tri(std::span<double> dst, std::span<const double> phase);            // 1 − 2·|2p − 1|
void osc_tri_05(std::span<double> dst, std::span<const double> phase);         // 0.5 − |2p − 1|
void osc_tri_048(std::span<double> dst, std::span<const double> phase);        // 0.48 − |2p − 1|
void osc_saw(std::span<double> dst, std::span<const double> phase);            // 2p − 1
void osc_saw_rev(std::span<double> dst, std::span<const double> phase);        // 1 − 2p
void osc_square(std::span<double> dst, std::span<const double> phase);         // p < 0.5 ? 1 : −1
void osc_square_rev(std::span<double> dst, std::span<const double> phase);     // p < 0.5 ? −1 : 1
void osc_uni_saw(std::span<double> dst, std::span<const double> phase);        // p
void osc_uni_saw_rev(std::span<double> dst, std::span<const double> phase);    // 1 − p
void osc_uni_square(std::span<double> dst, std::span<const double> phase);     // p < 0.5 ? 1 : 0
void osc_uni_square_rev(std::span<double> dst, std::span<const double> phase); // p < 0.5 ? 0 : 1

} // namespace simd
