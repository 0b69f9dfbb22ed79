#include "audio/KeybankOsc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "dsp/BinadeStep.h"
#include "dsp/simd.h"
#include "dsp/simd_sampler.h"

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
    return wave ? wave->frameCount() : 0;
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

void KeybankOsc::takePendingPosition()
{
    const std::uint64_t pending = pendingPosition.exchange(0, std::memory_order_acq_rel);
    if (pending & kJumpRequest) {
        const std::int64_t p = static_cast<std::int64_t>(pending & 0xFFFFFFFFu);
        if (p >= zone.start && p <= zone.loopEnd)
            position.store(static_cast<double>(p));
    }
}

bool KeybankOsc::renderNote(double note, std::span<double> left, std::span<double> right, bool copyMono)
{
    takePendingPosition();
    const std::size_t n = std::min(left.size(), right.size());
    const double constantStep = simd::note_ratio_of(note, static_cast<double>(zone.rootKey), step);
    if (zone.loopMode != 0) {
        loopFrames(nullptr, constantStep, left.data(), right.data(), n, copyMono);
        return false;
    }
    return oneShotFrames(nullptr, constantStep, left.data(), right.data(), n, copyMono);
}

bool KeybankOsc::render(std::span<double> pitch, std::span<double> left, std::span<double> right)
{
    takePendingPosition();
    const std::size_t n = std::min({pitch.size(), left.size(), right.size()});
    // A pitch that holds still for the block: one step, computed once.
    const double* steps = nullptr;
    double constantStep = 0.0;
    if (n > 0 && simd::is_constant(pitch.first(n))) {
        constantStep = simd::note_ratio_of(pitch[0], static_cast<double>(zone.rootKey), step);
    } else {
        simd::note_ratio(pitch, static_cast<double>(zone.rootKey), step);
        steps = pitch.data();
    }
    if (zone.loopMode != 0) {
        loopFrames(steps, constantStep, left.data(), right.data(), n);
        return false;
    }
    return oneShotFrames(steps, constantStep, left.data(), right.data(), n);
}

namespace {

inline bool stereo(const Wave* w)
{
    return w->channels >= 2 && !w->right.empty();
}

// The frames, from position x on, that a constant step s advances without
// leaving x's binade and below `limit`, at most `most`: there the positions
// the additions reach are x + j·dx exactly (BinadeStep). 0 where that does
// not hold: x below 1 or not below the limit, a step that is not positive or
// not a number, a tie.
std::size_t evenRun(double x, double s, double limit, std::size_t most, double& dx)
{
    BinadeStep b;
    if (!(x >= 1.0 && x < limit) || !b.set(x, s))
        return 0;
    dx = b.increment * b.spacing;
    if (b.increment == 0.0)
        return most; // every sum rounds back to x
    // top − x is exact (x ≤ top ≤ 2x) and a whole number of spacings.
    const double top = std::min(limit, b.binadeEnd);
    const auto room = static_cast<std::uint64_t>((top - x) * b.perSpacing);
    const auto increment = static_cast<std::uint64_t>(b.increment);
    const auto frames = increment == 1 ? room : (room + increment - 1) / increment;
    return static_cast<std::size_t>(std::min<std::uint64_t>(most, frames));
}

} // namespace

bool KeybankOsc::stereoWave() const
{
    return wave && stereo(wave);
}

void KeybankOsc::renderLooping(std::span<const double> steps, std::span<double> left, std::span<double> right)
{
    const std::size_t n = std::min({steps.size(), left.size(), right.size()});
    if (n > 0 && simd::is_constant(steps.first(n)))
        loopFrames(nullptr, steps[0], left.data(), right.data(), n);
    else
        loopFrames(steps.data(), 0.0, left.data(), right.data(), n);
}

bool KeybankOsc::renderNoLooping(std::span<const double> steps, std::span<double> left, std::span<double> right)
{
    const std::size_t n = std::min({steps.size(), left.size(), right.size()});
    if (n > 0 && simd::is_constant(steps.first(n)))
        return oneShotFrames(nullptr, steps[0], left.data(), right.data(), n);
    return oneShotFrames(steps.data(), 0.0, left.data(), right.data(), n);
}

void KeybankOsc::loopFrames(const double* steps, double constantStep, double* left, double* right, std::size_t n,
                            bool copyMono)
{
    const int frames = frameCount();
    const int ls = std::clamp(zone.loopStart, 0, frames);
    const int le = std::clamp(zone.loopEnd, 0, frames);
    if (!wave || frames == 0 || le <= ls) {
        // Nothing to loop over: silence (attach never leaves a looping zone
        // like this, but the loops may be called directly).
        std::fill(left, left + n, 0.0);
        std::fill(right, right + n, 0.0);
        return;
    }
    const double* dl = wave->left.data();
    const double* dr = stereo(wave) ? wave->right.data() : nullptr;
    const double length = le - ls;
    double x = position.load(std::memory_order_relaxed);
    if (!(x >= 0.0))
        x = 0.0;
    std::size_t i = 0;
    while (i < n) {
        if (x >= le) {
            x -= length;
            if (x >= le)
                x = ls + std::fmod(x - ls, length);
        }
        if (!(x >= 0.0 && x < le))
            x = ls; // not a number, or a wrap that rounding left at the end

        if (!steps) {
            double dx = 0.0;
            const std::size_t run = evenRun(x, constantStep, le, std::min<std::size_t>(n - i, INT_MAX), dx);
            if (run > 0) {
                const int count = static_cast<int>(run);
                simd::interp_linear_run(left + i, dl, frames, x, dx, le, ls, count);
                if (dr)
                    simd::interp_linear_run(right + i, dr, frames, x, dx, le, ls, count);
                // The last frame's position, then the step as the frame adds it.
                x = (x + static_cast<double>(count - 1) * dx) + constantStep;
                i += run;
                continue;
            }
        }
        const int k = static_cast<int>(x);
        const double f = x - k;
        const int next = k + 1 < le ? k + 1 : ls;
        left[i] = dl[k] + (dl[next] - dl[k]) * f;
        if (dr)
            right[i] = dr[k] + (dr[next] - dr[k]) * f;
        x += steps ? steps[i] : constantStep;
        ++i;
    }
    if (!dr && copyMono)
        std::copy(left, left + n, right);
    position.store(x, std::memory_order_relaxed);
}

bool KeybankOsc::oneShotFrames(const double* steps, double constantStep, double* left, double* right,
                               std::size_t n, bool copyMono)
{
    const int frames = frameCount();
    const int e = std::min(zone.loopEnd > 0 ? zone.loopEnd : frames, frames);
    double x = position.load(std::memory_order_relaxed);
    if (!(x >= 0.0))
        x = 0.0;
    const double* dl = wave && frames > 0 ? wave->left.data() : nullptr;
    const double* dr = dl && stereo(wave) ? wave->right.data() : nullptr;
    std::size_t i = 0;
    while (i < n) {
        // The end, a position run back before the start (a negative step),
        // or one that is not a number: the zone has finished.
        if (!dl || !(x >= 0.0 && x < e)) {
            std::fill(left + i, left + n, 0.0);
            std::fill(right + i, right + n, 0.0);
            position.store(x, std::memory_order_relaxed);
            return true;
        }
        if (!steps) {
            double dx = 0.0;
            const std::size_t run = evenRun(x, constantStep, e, std::min<std::size_t>(n - i, INT_MAX), dx);
            if (run > 0) {
                const int count = static_cast<int>(run);
                simd::interp_linear_run(left + i, dl, frames, x, dx, e, -1, count);
                if (dr)
                    simd::interp_linear_run(right + i, dr, frames, x, dx, e, -1, count);
                else if (copyMono)
                    std::copy(left + i, left + i + run, right + i);
                x = (x + static_cast<double>(count - 1) * dx) + constantStep;
                i += run;
                continue;
            }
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
        x += steps ? steps[i] : constantStep;
        ++i;
    }
    position.store(x, std::memory_order_relaxed);
    return false;
}
