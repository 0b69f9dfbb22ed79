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
    for (std::size_t i = 0; i < n; ++i) {
        if (x >= le) {
            x -= length;
            if (x >= le)
                x = ls + std::fmod(x - ls, length);
        }
        if (!(x >= 0.0 && x < le))
            x = ls; // not a number, or a wrap that rounding left at the end

        const int k = static_cast<int>(x);
        const double f = x - k;
        const int next = k + 1 < le ? k + 1 : ls;
        left[i] = dl[k] + (dl[next] - dl[k]) * f;
        if (dr)
            right[i] = dr[k] + (dr[next] - dr[k]) * f;
        x += steps[i];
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
