#include "audio/KeybankOsc.h"

#include <algorithm>
#include <cmath>

#include "dsp/simd.h"

void KeybankOsc::setSampleRate(Rate rate)
{
    outputPeriod = 1.0 / rate.get();
    updateStep();
}

void KeybankOsc::updateStep()
{
    // A wave without a positive rate does not advance (the readers decline
    // such rates; this keeps a wave built some other way from running
    // backwards).
    step = wave && wave->rate > 0.0 ? wave->rate * outputPeriod : 0.0;
}

int KeybankOsc::frameCount() const
{
    if (!wave)
        return 0;
    std::size_t n = wave->left.size();
    if (wave->channels >= 2)
        n = std::min(n, wave->right.size());
    return static_cast<int>(std::min<std::size_t>(n, 0x7FFFFFFF));
}

void KeybankOsc::attach(const Wave* w, const Keybank& z)
{
    wave = w;
    zone = z;
    const int frames = frameCount();
    zone.start = std::clamp(zone.start, 0, frames);
    zone.loopStart = std::clamp(zone.loopStart, 0, frames);
    zone.loopEnd = std::clamp(zone.loopEnd, 0, frames);
    if (zone.loopMode != 0 && zone.loopEnd <= zone.loopStart)
        zone.loopMode = 0;
    updateStep();
}

void KeybankOsc::keyOn(double fraction) const
{
    const double start = zone.start;
    if (fraction == 0.0) {
        position.exchange(start);
        return;
    }
    double e;
    if (zone.loopStart > zone.start)
        e = zone.loopStart;
    else if (zone.loopEnd > zone.start)
        e = zone.loopEnd;
    else
        e = frameCount();
    position.exchange(start + (e - start) * fraction);
}

bool KeybankOsc::render(std::span<double> pitch, std::span<double> left, std::span<double> right)
{
    const std::uint64_t pending = pendingPosition.exchange(0, std::memory_order_acq_rel);
    if (pending & kJumpRequest) {
        const std::int64_t p = static_cast<std::int64_t>(pending & 0xFFFFFFFFu);
        if (p >= zone.start && p <= zone.loopEnd)
            position.store(static_cast<double>(p));
    }
    simd::note_ratio(pitch, static_cast<double>(zone.rootKey), step);
    if (zone.loopMode != 0) {
        renderLooping(pitch, left, right);
        return false;
    }
    return renderNoLooping(pitch, left, right);
}

namespace {

inline bool stereo(const Wave* w)
{
    return w->channels >= 2 && !w->right.empty();
}

// One frame of a looping zone at position x (0 <= x < le): linear
// interpolation towards the next frame, the loop start after the last.
inline void loopFrame(const double* dl, const double* dr, double x, int ls, int le, double& left, double& right)
{
    const int k = static_cast<int>(x);
    const double f = x - k;
    const int next = k + 1 < le ? k + 1 : ls;
    left = dl[k] + (dl[next] - dl[k]) * f;
    if (dr)
        right = dr[k] + (dr[next] - dr[k]) * f;
}

// Frames from position x on with a constant step that can be rendered as a
// run: every sum x + step rounds to x plus the same whole number of spacings
// of the doubles there while the positions stay in x's binade, so frame j of
// the run sits exactly at (P + j·increment)·u, the value the one-by-one sums
// reach. 0 when no run can be taken (a tie in the rounding, a position or
// step out of the usual range). The run stops before the position reaches
// `end` and before its binade's end (with two steps of margin).
struct Run
{
    double P = 0.0, increment = 0.0, u = 0.0;
    std::size_t frames = 0;
};

inline Run stepRun(double x, double step, double end, std::size_t most)
{
    Run run;
    if (!(x >= 1.0) || !(step > 0.0))
        return run;
    int e = 0;
    std::frexp(x, &e); // x in [2^(e-1), 2^e)
    const double u = std::ldexp(1.0, e - 53);
    const double q = step / u;
    if (!(q < 0x1p52))
        return run;
    const double whole = std::floor(q);
    const double fraction = q - whole;
    if (fraction == 0.5)
        return run; // a tie: the rounding depends on the position
    const double increment = fraction > 0.5 ? whole + 1.0 : whole;
    if (increment == 0.0)
        return run;
    const double P = x / u;
    const double inBinade = std::floor((0x1p53 - P - q) / increment) - 2.0;
    // Frames whose position stays below the end: P + j·increment < end / u.
    const double beforeEnd = std::ceil((end / u - P) / increment) - 1.0;
    const double frames = std::min({inBinade, beforeEnd, static_cast<double>(most)});
    if (frames >= 2.0) {
        run.P = P;
        run.increment = increment;
        run.u = u;
        run.frames = static_cast<std::size_t>(frames);
    }
    return run;
}

} // namespace

void KeybankOsc::renderLooping(std::span<const double> steps, std::span<double> left, std::span<double> right)
{
    const std::size_t n = std::min({steps.size(), left.size(), right.size()});
    const int frames = frameCount();
    const int ls = std::clamp(zone.loopStart, 0, frames);
    const int le = std::clamp(zone.loopEnd, 0, frames);
    if (!wave || frames == 0 || le <= ls) {
        // Nothing to loop over: silence (attach never leaves a looping zone
        // like this, but the loops may be called directly).
        std::fill(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
        std::fill(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
        return;
    }
    const double* dl = wave->left.data();
    const double* dr = stereo(wave) ? wave->right.data() : nullptr;
    const double length = le - ls;
    double x = position.load(std::memory_order_relaxed);
    if (!(x >= 0.0))
        x = 0.0;
    // With one step for the whole block (no pitch change), runs of frames
    // are rendered from positions computed each on its own, not summed one
    // after the other; the positions are the same to the bit.
    const bool constant = n > 0 && simd::is_constant(steps.first(n));
    for (std::size_t i = 0; i < n;) {
        if (x >= le) {
            x -= length;
            if (x >= le)
                x = ls + std::fmod(x - ls, length);
        }
        if (!(x >= 0.0 && x < le))
            x = ls; // not a number, or a wrap that rounding left at the end

        if (constant) {
            const Run run = stepRun(x, steps[0], le, n - i);
            if (run.frames > 0) {
                double l = 0.0, r = 0.0;
                for (std::size_t j = 0; j < run.frames; ++j) {
                    const double at = (run.P + static_cast<double>(j) * run.increment) * run.u;
                    loopFrame(dl, dr, at, ls, le, l, r);
                    left[i + j] = l;
                    right[i + j] = r;
                }
                x = (run.P + static_cast<double>(run.frames) * run.increment) * run.u;
                i += run.frames;
                continue;
            }
        }
        loopFrame(dl, dr, x, ls, le, left[i], right[i]);
        x += steps[i];
        ++i;
    }
    if (!dr)
        std::copy(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n), right.begin());
    position.store(x, std::memory_order_relaxed);
}

bool KeybankOsc::renderNoLooping(std::span<const double> steps, std::span<double> left, std::span<double> right)
{
    const std::size_t n = std::min({steps.size(), left.size(), right.size()});
    const int frames = frameCount();
    const int e = std::min(zone.loopEnd > 0 ? zone.loopEnd : frames, frames);
    double x = position.load(std::memory_order_relaxed);
    if (!(x >= 0.0))
        x = 0.0;
    const double* dl = wave && frames > 0 ? wave->left.data() : nullptr;
    const double* dr = dl && stereo(wave) ? wave->right.data() : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        // The end, a position run back before the start (a negative step),
        // or one that is not a number: the zone has finished.
        if (!dl || !(x >= 0.0 && x < e)) {
            std::fill(left.begin() + static_cast<std::ptrdiff_t>(i), left.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
            std::fill(right.begin() + static_cast<std::ptrdiff_t>(i), right.begin() + static_cast<std::ptrdiff_t>(n),
                      0.0);
            position.store(x, std::memory_order_relaxed);
            return true;
        }
        const int k = static_cast<int>(x);
        const double f = x - k;
        const bool last = k + 1 >= e;
        const double nl = last ? 0.0 : dl[k + 1];
        left[i] = dl[k] + (nl - dl[k]) * f;
        if (dr) {
            const double nr = last ? 0.0 : dr[k + 1];
            right[i] = dr[k] + (nr - dr[k]) * f;
        } else {
            right[i] = left[i];
        }
        x += steps[i];
    }
    position.store(x, std::memory_order_relaxed);
    return false;
}
