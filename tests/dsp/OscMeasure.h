// Measurements shared by the oscillator tests: the frequency of a signal from
// its rising zero crossings, and the level of one frequency in a
// Hann-windowed DFT.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <vector>

namespace osctest {

// Cycles per second between the first and the last rising zero crossing,
// each placed by linear interpolation; 0 with fewer than two crossings.
inline double zeroCrossingFrequency(std::span<const double> x, double rate)
{
    double first = -1.0;
    double last = -1.0;
    int count = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0 && x[i] >= 0.0) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++count;
        }
    }
    if (count < 2)
        return 0.0;
    return (count - 1) * rate / (last - first);
}

// |Σ x[i] hann[i] e^(−2πi f i / rate)|.
inline double hannLevel(std::span<const double> x, double f, double rate)
{
    const std::size_t n = x.size();
    std::complex<double> sum = 0.0;
    const double w = 2.0 * std::numbers::pi * f / rate;
    for (std::size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                 static_cast<double>(n - 1));
        sum += x[i] * hann * std::polar(1.0, -w * static_cast<double>(i));
    }
    return std::abs(sum);
}

// The level of frequency f relative to frequency f0, in dB.
inline double relativeDb(std::span<const double> x, double f, double f0, double rate)
{
    return 20.0 * std::log10(hannLevel(x, f, rate) / hannLevel(x, f0, rate));
}

// `frames` ticks of an oscillator after `skip` ticks.
template <class Osc>
std::vector<double> render(Osc& osc, std::size_t frames, std::size_t skip = 256)
{
    for (std::size_t i = 0; i < skip; ++i)
        osc.tick(nullptr);
    std::vector<double> out(frames);
    for (double& v : out)
        v = osc.tick(nullptr);
    return out;
}

} // namespace osctest
