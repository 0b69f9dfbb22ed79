// First-order filter sections and the wrapper that keeps their coefficients in
// step with a cutoff and a sample rate.
//
// Coefficients come from the shared tables of core/StaticTables.h, read at the
// normalized frequency f = cutoff / sample rate. f is limited to [0, 0.5]
// (NaN reads as 0) before the lookup, so a cutoff at or above the sample rate
// never reads past a table; below 1 this changes no result, since both tables
// hold their 0.5 value from there on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/StaticTables.h"

namespace filter_detail {

inline double normalizedFrequency(double cutoff, double invSampleRate)
{
    const double f = cutoff * invSampleRate;
    if (!(f > 0.0))
        return 0.0;
    return f > 0.5 ? 0.5 : f;
}

template <std::size_t N>
double readTable(const qv::lookup_table_t<N>& table, double f)
{
    const double x = static_cast<double>(N) * f;
    const auto i = static_cast<std::size_t>(x);
    return table.values[i] + (x - static_cast<double>(i)) * table.delta[i];
}

// tan(pi f), or tan(pi / 2) from f = 0.5 on.
inline double tanLookup(double f)
{
    return readTable(tan_pi_table, f);
}

// exp(-2 pi f) below 0.5, 0 from there on.
inline double decayLookup(double f)
{
    return readTable(rc_decay_table, f);
}

} // namespace filter_detail

enum class VAOneType : std::int32_t {
    LowPass = 0,
};

// The zero-delay-feedback (trapezoidal) one-pole for N channels.
template <VAOneType Type, int N>
struct VAOnePoleT
{
    static_assert(Type == VAOneType::LowPass, "only the low-pass is built");

    std::array<double, N> state{}; // integrator state per channel
    double g = 0.0;                // integrator gain

    // Coefficient for a normalized frequency in [0, 0.5].
    void update(double f)
    {
        const double k = filter_detail::tanLookup(f);
        g = k / (k + 1.0);
    }

    void clear() { state.fill(0.0); }

    double tick(double x, int channel = 0)
    {
        double& s = state[static_cast<std::size_t>(channel)];
        const double v = (x - s) * g;
        const double y = s + v;
        s = y + v;
        return y;
    }
};

// A first-order section in transposed direct form II for two channels with
// shared coefficients: y = b0 x + s; s = b1 x − a1 y.
struct OnePoleSection
{
    // The coefficient rule the wrapper applies when the cutoff or the rate
    // changes.
    enum class Rule : std::uint8_t {
        LowPass,  // bilinear low-pass
        DCBlock,  // y[n] = x[n] − x[n−1] + p y[n−1], p = exp(−2π f)
    };

    std::array<double, 2> state{};
    double b0 = 0.0;
    double b1 = 0.0;
    double a1 = 0.0;
    Rule rule = Rule::LowPass;

    void update(double f)
    {
        if (rule == Rule::DCBlock)
            setDCBlock(filter_detail::decayLookup(f));
        else
            setLowPass(filter_detail::tanLookup(f));
    }

    // k = tan(pi f)
    void setLowPass(double k)
    {
        const double g = 1.0 / (k + 1.0);
        a1 = (k - 1.0) * g;
        b0 = g + a1;
        b1 = b0;
    }

    void setDCBlock(double p)
    {
        b0 = 1.0;
        b1 = -1.0;
        a1 = -p;
    }

    // H(z) = (a + z^-1) / (1 + a z^-1) with a = (k − 1) / (k + 1).
    void setAllPass(double k)
    {
        const double g = 1.0 / (k + 1.0);
        const double a = (k - 1.0) * g;
        b0 = a;
        b1 = 1.0;
        a1 = a;
    }

    void clear() { state.fill(0.0); }

    double tick(double x, int channel)
    {
        double& s = state[static_cast<std::size_t>(channel)];
        const double y = b0 * x + s;
        s = b1 * x - a1 * y;
        return y;
    }

    void tick(double& left, double& right)
    {
        left = tick(left, 0);
        right = tick(right, 1);
    }
};

// A filter kernel with the cutoff and rate its coefficients derive from. The
// coefficients are recomputed when the cutoff is set and when the filter is
// prepared at a rate other than the one it holds (a NaN counts as other);
// only a new rate clears the state.
template <class Kernel>
struct Filter
{
    double cutoff = 0.0;    // Hz
    double resonance = 0.0; // not read by the first-order kernels
    double sampleRate = 22050.0;
    double invSampleRate = 1.0 / 22050.0;
    Kernel kernel;

    Filter() { update(); }

    void prepare(double rate)
    {
        if (rate == sampleRate)
            return;
        sampleRate = rate;
        invSampleRate = 1.0 / rate;
        kernel.clear();
        update();
    }

    void setCutoff(double hz)
    {
        cutoff = hz;
        update();
    }

    void update() { kernel.update(filter_detail::normalizedFrequency(cutoff, invSampleRate)); }

    template <class... Args>
    auto tick(Args&&... args)
    {
        return kernel.tick(static_cast<Args&&>(args)...);
    }
};
