#include "dsp/MinBlepOsc.h"

#include <algorithm>
#include <cmath>

#include "dsp/FFT.h"
#include "dsp/WindowFunctions.h"

namespace minblep {

table GenerateMinBLEP(int length, int oversampling)
{
    const int n = length * oversampling; // the kernel spans points 0..n
    const auto points = static_cast<std::size_t>(n) + 1;

    // A transform much longer than the kernel keeps the aliasing of the
    // cepstrum negligible.
    int size = 1;
    while (size < 16 * (n + 1))
        size *= 2;
    const auto m = static_cast<std::size_t>(size);
    FFT fft(size);
    auto& re = fft.data.re;
    auto& im = fft.data.im;

    // The linear-phase impulse: a windowed sinc with its cut-off at the
    // output's Nyquist frequency.
    const auto f = qv::windowed_sinc(qv::blackman_harris_window, static_cast<double>(length));
    std::fill(re.begin(), re.end(), 0.0);
    std::fill(im.begin(), im.end(), 0.0);
    for (std::size_t i = 0; i < points; ++i)
        re[i] = f(static_cast<double>(i) / static_cast<double>(n));

    // Real cepstrum: the inverse transform of the log magnitude.
    fft.processFwd();
    double peak = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        const double mag = std::hypot(re[k], im[k]);
        peak = std::max(peak, mag);
        re[k] = mag;
        im[k] = 0.0;
    }
    const double floor = peak * 1e-15; // keeps the logarithm finite at spectral zeros
    for (std::size_t k = 0; k < m; ++k)
        re[k] = std::log(std::max(re[k], floor));
    fft.processInv();
    const double inv = 1.0 / static_cast<double>(size);

    // Fold the cepstrum onto its causal half: the minimum-phase counterpart.
    for (std::size_t k = 0; k < m; ++k) {
        double c = re[k] * inv;
        if (k == 0 || k == m / 2)
            ;
        else if (k < m / 2)
            c *= 2.0;
        else
            c = 0.0;
        re[k] = c;
        im[k] = 0.0;
    }
    fft.processFwd();
    for (std::size_t k = 0; k < m; ++k) {
        const double e = std::exp(re[k]);
        const double phi = im[k];
        re[k] = e * std::cos(phi);
        im[k] = e * std::sin(phi);
    }
    fft.processInv();

    // Integrate the minimum-phase impulse into a step that ends at exactly 1.
    table step(points, 0.0);
    double sum = 0.0;
    for (std::size_t i = 0; i < points; ++i) {
        sum += re[i] * inv;
        step[i] = sum;
    }
    for (double& v : step)
        v /= sum;
    step[points - 1] = 1.0;
    return step;
}

} // namespace minblep

template <VAOscType Type, class Kernel>
void MinBlepOsc<Type, Kernel>::applyMinBLEP(double amplitude, double fraction)
{
    constexpr double belowOne = 0x1.fffffffffffffp-1;
    if (!(fraction >= 0.0))
        fraction = 0.0;
    else if (fraction > belowOne)
        fraction = belowOne;
    const double* k = Kernel::blep.data();
    constexpr int os = Kernel::oversampling;
    const double x0 = fraction * os;
    const int j0 = static_cast<int>(x0);
    const double t = x0 - j0;
    for (int i = 0; i < kLength; ++i) {
        const int j = i * os + j0; // at most (kLength − 1) × os + os − 1 < points − 1
        const double v = k[j] + t * (k[j + 1] - k[j]);
        corrections[static_cast<std::size_t>((position + i) & (kLength - 1))] += amplitude * (v - 1.0);
    }
}

template <VAOscType Type, class Kernel>
double MinBlepOsc<Type, Kernel>::next()
{
    const double p = phase;
    const double inc = step;
    const double n = p + inc;
    double np = n;
    if constexpr (Type == VAOscType::Saw) {
        if (n >= 1.0) {
            np = n - 1.0;
            applyMinBLEP(-2.0, np * invStep);
        }
    } else {
        const double w = width;
        const double wPrev = prevWidth;
        if (n >= 1.0)
            np = n - 1.0;
        if (w > 0.0) {
            // The falling edge is timed against a width moving linearly from
            // the previous width to the current one within the frame.
            const double edgeSpan = inc + wPrev - w;
            if (wPrev > p && n >= w)
                applyMinBLEP(-2.0, (n - w) / edgeSpan);
            if (n >= 1.0) {
                applyMinBLEP(2.0, np * invStep);
                if (np >= w)
                    applyMinBLEP(-2.0, (np - w) / edgeSpan);
            }
        }
    }
    phase = np;
    prevWidth = width;

    const auto slot = static_cast<std::size_t>(position);
    const double out = naive(np) + corrections[slot];
    corrections[slot] = 0.0;
    position = (position + 1) & (kLength - 1);
    return out;
}

template struct MinBlepOsc<VAOscType::Saw>;
template struct MinBlepOsc<VAOscType::Pulse>;

template <>
double VAOsc<MinBlepSawOsc, VAOscType::Saw>::tick(const MinBlepSawOsc*)
{
    return static_cast<MinBlepSawOsc&>(*this).next();
}

template <>
double VAOsc<MinBlepPulseOsc, VAOscType::Pulse>::tick(const MinBlepPulseOsc*)
{
    return static_cast<MinBlepPulseOsc&>(*this).next();
}
