// Sample playback kernels: a wave read with linear interpolation at positions
// spaced evenly, as a sampler voice plays it between two events (a loop's
// wrap, a change of pitch).
#pragma once

namespace simd {

// For j < count, with x = x0 + j·dx (each x exact: x0 and dx multiples of one
// spacing of doubles whose sums stay below 2^53 of them), k = ⌊x⌋ and f = x − k:
//   dst[j] = src[k] + (b − src[k]) × f,   b = k + 1 < end ? src[k + 1] : past
// where past is src[wrapTo] (the first frame of a loop that ends at `end`), or
// 0 when wrapTo is negative (a wave that ends there). Every x must lie in
// [0, end); src holds `frames` frames (end <= frames, wrapTo < end), and
// nothing of it past them is read. dst is written, nothing else. Every target
// gives the bits of the scalar formula.
void interp_linear_run(double* dst, const double* src, int frames, double x0, double dx, int end, int wrapTo,
                       int count);

// How voice_mix combines a zone's samples, scaled by its pan gain g and its
// level w, t = (g × src) × w, with what dst holds:
enum class VoiceMix {
    First, // dst = 0 + t (the first zone, as the sum of a cleared array)
    Add,   // dst = dst + t (the zones after it)
    Out,   // dst = dst + (0 + t) (the only zone, straight into the output)
};
void voice_mix(double* dst, const double* src, double g, double w, VoiceMix how, int count);

} // namespace simd
