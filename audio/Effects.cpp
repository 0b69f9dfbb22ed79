/*
 * Edits decoded audio one channel after the other through forChannels, so both channels of a
 * stereo wave get the same gains and ranges. Fades and crossfades first build a table of gains,
 * then multiply or blend it in with the simd routines. pingpong lengthens the loop and passes it
 * on to crossfade. crossfade and trim also copy samples from the loop start past the loop end, as
 * many as a process-wide count says, so that count has to be set before they run.
 */
#include "audio/Effects.h"

#include "core/LookupTable.h"
#include "dsp/Resampler.h"
#include "dsp/simd.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>
#include <vector>

namespace {

// Relaxed access is enough, since no other data is published through this value.
std::atomic<int> g_interpolationPoints{0};

using Samples = Wave::Samples;

// The channels an operation works on.
template <class F>
void forChannels(Wave& wave, F&& f)
{
    // The left channel is visited whatever `channels` says, the right one only when it is exactly
    // 2.
    f(wave.left);
    if (wave.channels == 2)
        f(wave.right);
}

// Does no bounds check; callers first make sure that first + count stays within s.
std::span<double> range(Samples& s, size_t first, size_t count)
{
    return std::span<double>(s.data() + first, count);
}

// Gains of a fade of `len` samples: E(i / len).
Samples fadeGains(int rate, int len)
{
    Samples g(static_cast<size_t>(len));
    const qv::curve_t E = qv::make_exp_curve(rate / 127.0);
    for (int i = 0; i < len; ++i)
        g[static_cast<size_t>(i)] = E(static_cast<double>(i) / static_cast<double>(len));
    return g;
}

void applyGains(Wave& wave, const Samples& gains, int first, int end)
{
    forChannels(wave, [&](Samples& s) {
        // Only the part of [first, end) that the channel holds.
        const long long lo = std::max<long long>(first, 0);
        const long long hi = std::min<long long>(end, static_cast<long long>(s.size()));
        if (lo >= hi)
            return;
        const size_t count = static_cast<size_t>(hi - lo);
        // Clipping must not shift the curve: for first = -10 and end = 90, sample 0 gets
        // gains[10], not gains[0].
        const size_t g0 = static_cast<size_t>(lo - first);
        auto dst = range(s, static_cast<size_t>(lo), count);
        simd::copy_mul(dst, std::span<const double>(dst),
                       std::span<const double>(gains.data() + g0, count));
    });
}

} // namespace

void Effects::set_interpolation_points(int points)
{
    g_interpolationPoints.store(std::max(points, 0), std::memory_order_relaxed);
}

int Effects::interpolation_points()
{
    return g_interpolationPoints.load(std::memory_order_relaxed);
}

void Effects::resize(Wave& wave, int length)
{
    if (wave.channels < 1)
        return;
    const size_t n = static_cast<size_t>(std::max(length, 0));
    forChannels(wave, [&](Samples& s) {
        // A separate buffer keeps the source samples intact while the output is computed.
        Samples out(n);
        qv::resample(std::span<double>(out), std::span<const double>(s));
        s = std::move(out);
    });
}

void Effects::normalize(Wave& wave, double amount)
{
    // One peak is taken over both channels, so a single factor keeps the stereo balance: a peak of
    // 0.45 and an amount of 0.9 double every sample.
    double peak = simd::max_abs(std::span<const double>(wave.left));
    if (wave.channels == 2)
        peak = std::max(peak, simd::max_abs(std::span<const double>(wave.right)));
    if (peak == 0.0 || !std::isfinite(peak))
        return;
    const double k = amount / peak;
    forChannels(wave, [&](Samples& s) {
        std::span<double> v(s);
        simd::copy_mul(v, std::span<const double>(v), k);
    });
}

void Effects::fadein(Wave& wave, int rate, int first, int end)
{
    if (first >= end)
        return;
    const int len = end - first;
    applyGains(wave, fadeGains(rate, len), first, end);
}

void Effects::fadeout(Wave& wave, int rate, int first, int end)
{
    if (first >= end)
        return;
    const int len = end - first;
    Samples g = fadeGains(rate, len);
    std::span<double> gs(g);
    // Turns each gain E into 1 - E, so a fade-out is the complement of the fade-in at the same
    // rate and not its mirror image: where one gives 0.25, the other gives 0.75.
    simd::copy_sub(gs, 1.0, std::span<const double>(gs));
    applyGains(wave, g, first, end);
}

void Effects::crossfade(Wave& wave, int /*n*/, double ratio, int loopStart, int loopEnd)
{
    // For loopStart 1000, loopEnd 5000 and ratio 0.1 this is min(400, 100) = 100: samples 4900 to
    // 4999 are blended with 900 to 999. The loop then ends on what leads up to loopStart, which
    // smooths the jump back.
    const double span = std::min(static_cast<double>(loopEnd - loopStart) * ratio,
                                 static_cast<double>(loopStart) * ratio);
    // Written as a negation so that a not-a-number ratio returns too.
    if (!(span >= 1.0))
        return;
    const long long len = static_cast<long long>(std::trunc(span));
    const long long dst0 = static_cast<long long>(loopEnd) - len;
    const long long src0 = static_cast<long long>(loopStart) - len;
    // Both ranges must lie within every channel the operation touches.
    bool inside = src0 >= 0 && dst0 >= 0;
    // Every channel is checked before one is written, so a short right channel cannot leave the
    // left one changed alone.
    forChannels(wave, [&](Samples& s) {
        if (static_cast<long long>(loopEnd) > static_cast<long long>(s.size()))
            inside = false;
    });
    if (!inside)
        return;

    Samples ga(static_cast<size_t>(len));
    Samples gb(static_cast<size_t>(len));
    for (long long i = 0; i < len; ++i) {
        const auto [a, b] = qv::xfade_constant_power(static_cast<double>(i) / static_cast<double>(len));
        ga[static_cast<size_t>(i)] = a;
        gb[static_cast<size_t>(i)] = b;
    }
    // For example, loopStart 1000, loopEnd 1100 and ratio 2 give len 200: the target starts at
    // 900, inside the source range 800 to 999.
    const bool overlap = src0 + len > dst0; // only with ratio above 1
    forChannels(wave, [&](Samples& s) {
        if (overlap) {
            // Sample by sample, so later reads see earlier writes.
            for (long long i = 0; i < len; ++i) {
                double& d = s[static_cast<size_t>(dst0 + i)];
                d = d * ga[static_cast<size_t>(i)] + s[static_cast<size_t>(src0 + i)] * gb[static_cast<size_t>(i)];
            }
            return;
        }
        auto dst = range(s, static_cast<size_t>(dst0), static_cast<size_t>(len));
        auto src = range(s, static_cast<size_t>(src0), static_cast<size_t>(len));
        simd::copy_add_products(dst, std::span<const double>(dst), std::span<const double>(ga),
                                std::span<const double>(src), std::span<const double>(gb));
    });

    const int guard = interpolation_points();
    // Overwrites the samples after loopEnd and never lengthens the wave; without enough samples
    // there the step is skipped. It follows the blend, so the copies match the final samples at
    // loopStart.
    if (guard > 0 && static_cast<long long>(loopEnd) + guard < static_cast<long long>(wave.left.size())) {
        forChannels(wave, [&](Samples& s) {
            if (static_cast<size_t>(loopEnd) + static_cast<size_t>(guard) > s.size()
                || static_cast<size_t>(loopStart) + static_cast<size_t>(guard) > s.size())
                return;
            simd::move(range(s, static_cast<size_t>(loopEnd), static_cast<size_t>(guard)),
                       std::span<const double>(s.data() + loopStart, static_cast<size_t>(guard)));
        });
    }
}

void Effects::pingpong(Wave& wave, int loopStart, int loopEnd)
{
    if (loopStart < 0 || loopEnd < loopStart)
        return;
    bool inside = true;
    forChannels(wave, [&](Samples& s) {
        if (static_cast<size_t>(loopEnd) > s.size())
            inside = false;
    });
    if (!inside)
        return;
    if (loopEnd > loopStart) {
        forChannels(wave, [&](Samples& s) {
            // The reversed loop needs its own storage, because the insert below may reallocate s
            // and invalidate iterators into it.
            Samples rev(s.begin() + loopStart, s.begin() + loopEnd);
            std::reverse(rev.begin(), rev.end());
            s.insert(s.begin() + loopEnd, rev.begin(), rev.end());
        });
    }
    // A loop from 100 to 300 now ends at 2 * 300 - 100 = 500, and its last 10 samples are
    // crossfaded. loopEnd is passed by value, so the caller has to move its own loop end. With
    // loopStart below 10 the fade would be shorter than one sample and is left out.
    crossfade(wave, 0, 0.1, loopStart, 2 * loopEnd - loopStart);
}

void Effects::trim(Wave& wave, int& start, int& loop, int& end)
{
    if (start < 0 || end < start)
        return;
    const int guard = interpolation_points();
    const size_t total = static_cast<size_t>(end) + static_cast<size_t>(guard);
    forChannels(wave, [&](Samples& s) {
        s.resize(total, 0.0);
        // Runs before the erase, while loop and end are still old positions. With start 100, loop
        // 300, end 1000 and guard 4, samples 300 to 303 go to 1000 to 1003; the erase leaves 904
        // samples, with loop at 200 and end at 900.
        if (guard > 0 && loop >= 0 && static_cast<size_t>(loop) + static_cast<size_t>(guard) <= total)
            simd::move(range(s, static_cast<size_t>(end), static_cast<size_t>(guard)),
                       std::span<const double>(s.data() + loop, static_cast<size_t>(guard)));
        s.erase(s.begin(), s.begin() + start);
    });
    // The points move only after both channels are done, since the lambda reads them by reference.
    loop -= start;
    end -= start;
    start = 0;
}

void Effects::reverse(Wave& wave)
{
    forChannels(wave, [](Samples& s) { std::reverse(s.begin(), s.end()); });
}

void Effects::mix_channels(Wave& wave)
{
    if (wave.channels != 2)
        return;
    // A missing right sample counts as silence.
    wave.right.resize(wave.left.size(), 0.0);
    std::span<double> l(wave.left);
    // Halving the sum keeps it within the range of the inputs: 0.8 and 0.4 give 0.6.
    simd::copy_add_mul(l, std::span<const double>(l), std::span<const double>(wave.right), 0.5);
    wave.right.clear();
    wave.right.shrink_to_fit();
    wave.channels = 1;
}
