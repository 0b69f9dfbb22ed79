// Block FIR filters for N channels (a plain filter, a polyphase bank, the
// up-sampling and down-sampling filters of an integer rate factor) and a
// block delay line that keeps a dry path aligned with a filtered one.
//
// Each object keeps separate state per channel; the caller names the channel
// first on every call. The filters compute their output with the convolution
// engine, block by block; the kernels come from fir::make_lp. Steady-state
// processing of blocks up to the initial history size allocates nothing.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "core/AlignedAllocator.h"
#include "dsp/Convolution.h"

namespace fir_detail {
using samples = std::vector<double, qv::aligned_allocator<double, 64>>;
inline constexpr int kInitialSize = 32768;
} // namespace fir_detail

template <int N>
struct SimdFIR
{
    struct State
    {
        // The K − 1 most recent inputs of the channel, oldest first, followed
        // by the current block while it is processed.
        fir_detail::samples history = fir_detail::samples(fir_detail::kInitialSize, 0.0);
        std::unique_ptr<Convolution> convolution = std::make_unique<Convolution>(fir_detail::kInitialSize);
    };

    // kernel := fir::make_lp(taps, fc); both histories cleared.
    void setLowPass(int taps, double fc);
    // kernel := h; both histories cleared.
    void setKernel(std::span<const double> h);
    // Zeroes both histories, keeping their sizes.
    void clear();

    // Filters one block of channel ch: out[i] = Σ_j c[j] · x[i − j], where
    // the x before the block are the inputs of earlier calls. in holds at
    // least out.size() samples; the kernel is not empty.
    void channelProcess(int ch, std::span<double> out, std::span<const double> in);

    fir_detail::samples kernel;
    std::array<State, N> state;
};

// Branch p runs the sub-kernel c[p], c[p + P], c[p + 2P], … of one kernel.
template <int N>
struct SimdPolyphaseFIR
{
    void setKernel(std::span<const double> h);
    void clear();

    std::vector<SimdFIR<N>> phases;
};

// The polyphase up-sampling filter of a rate factor L: each branch filters the
// same low-rate block; the owner interleaves the branch outputs. No gain of L
// is applied.
template <int N>
struct UpsamplerFIR : SimdPolyphaseFIR<N>
{
    explicit UpsamplerFIR(int factor);
    // L branches of the kernel fir::make_lp(10 L + 1, 0.5 / L).
    void setFactor(int factor);

    fir_detail::samples work = fir_detail::samples(2, 0.0); // one branch's output block
};

// The anti-alias filter of a down-sampler by L, run at the high rate; the owner
// keeps every L-th sample.
template <int N>
struct DownsamplerFIR
{
    explicit DownsamplerFIR(int factor);

    int factor = 1;
    SimdFIR<N> fir;
    fir_detail::samples work = fir_detail::samples(2, 0.0); // the filtered high-rate block
};

// Delays blocks by a whole number of samples through a power-of-two ring per
// channel; successive blocks form one continuous delayed signal.
template <int N>
struct BlockDelayLine
{
    struct State
    {
        int pos = 0; // next write position
        fir_detail::samples buffer = fir_detail::samples(1, 0.0);
    };

    // A ring of the smallest power of two not below n (n >= 1), cleared.
    void init(int n);
    // Zeroes the rings and the scratch, both positions back to 0.
    void clear();
    int size() const { return mask + 1; }

    // Delays the block x of channel ch by d samples in place; d = 0 leaves the
    // block and the ring untouched. d and the block length are at most the
    // ring size.
    void channelProcess(int ch, std::span<double> x, int d);

    int mask = 0;
    std::array<State, N> state;
    fir_detail::samples scratch = fir_detail::samples(1, 0.0);
};

extern template struct SimdFIR<2>;
extern template struct SimdPolyphaseFIR<2>;
extern template struct UpsamplerFIR<2>;
extern template struct DownsamplerFIR<2>;
extern template struct BlockDelayLine<2>;
