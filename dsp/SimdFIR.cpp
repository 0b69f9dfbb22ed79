/*
 * Filters blocks with FIR kernels, splits kernels into phases for whole-number rate changes, and
 * delays blocks by whole samples. SimdFIR puts the last K − 1 inputs in front of each block, K
 * being the kernel length, so that consecutive blocks join as one stream. The up- and downsampler
 * derive their low-pass from the factor alone. BlockDelayLine works in place on one ring per
 * channel and needs init() before its first block.
 */
#include "dsp/SimdFIR.h"

#include <algorithm>
#include <cassert>

#include "dsp/WindowFunctions.h"
#include "dsp/simd.h"

template <int N>
void SimdFIR<N>::setLowPass(int taps, double fc)
{
    setKernel(fir::make_lp(taps, fc));
}

template <int N>
void SimdFIR<N>::setKernel(std::span<const double> h)
{
    kernel.resize(h.size());
    simd::copy(std::span<double>(kernel), h);
    // The next block starts as if silence had come before it, so no input carried for the old
    // kernel reaches the new one.
    clear();
}

template <int N>
void SimdFIR<N>::clear()
{
    for (State& s : state)
        simd::zero(std::span<double>(s.history));
}

template <int N>
void SimdFIR<N>::channelProcess(int ch, std::span<double> out, std::span<const double> in)
{
    State& s = state[static_cast<std::size_t>(ch)];
    const std::size_t n = out.size();
    // The test keeps size() − 1 from wrapping around for an empty kernel.
    const std::size_t carry = kernel.empty() ? 0 : kernel.size() - 1;
    if (n == 0)
        return;

    // History: the carried inputs, then this block.
    s.history.resize(carry + n);
    const std::span<double> history(s.history);
    // The input is copied in full before out is written, so both may be the same span.
    simd::copy(history.subspan(carry, n), in.first(n));

    // Samples K − 1 … K − 2 + n of the full convolution are the outputs.
    const std::span<const double> full = s.convolution->process(history, kernel);
    // With 3 taps and a block of 4, the history holds 6 samples, the full convolution 8, and
    // samples 2 to 5 go out.
    simd::copy(out, full.subspan(carry, n));

    // The last K − 1 inputs are carried to the next call.
    simd::move(history.first(carry), std::span<const double>(history.subspan(n, carry)));
}

template <int N>
void SimdPolyphaseFIR<N>::setKernel(std::span<const double> h)
{
    const std::vector<fir::kernel> sub = fir::make_subcoeffs(h, static_cast<int>(phases.size()));
    for (std::size_t p = 0; p < phases.size(); ++p)
        phases[p].setKernel(sub[p]);
}

template <int N>
void SimdPolyphaseFIR<N>::clear()
{
    for (SimdFIR<N>& phase : phases)
        phase.clear();
}

template <int N>
UpsamplerFIR<N>::UpsamplerFIR(int factor)
{
    this->phases.resize(1);
    setFactor(factor);
}

template <int N>
void UpsamplerFIR<N>::setFactor(int factor)
{
    // Comes before setKernel(), which splits the kernel into as many parts as there are phases.
    this->phases.resize(static_cast<std::size_t>(factor));
    // Factor 4 gives 41 taps, about ten per phase, and a cutoff of 0.125.
    const fir::kernel h = fir::make_lp(10 * factor + 1, 0.5 / factor);
    this->setKernel(h);
}

template <int N>
DownsamplerFIR<N>::DownsamplerFIR(int L) : factor(L)
{
    fir.setLowPass(10 * L + 1, 0.5 / L);
}

template <int N>
void BlockDelayLine<N>::init(int n)
{
    assert(n >= 1);
    // Rounds n up to a power of two by copying the top set bit into all lower ones: 100 gives 99,
    // then 127, so size 128. Starting from n − 1 leaves 128 at 128.
    unsigned m = static_cast<unsigned>(n - 1);
    m |= m >> 1;
    m |= m >> 2;
    m |= m >> 4;
    m |= m >> 8;
    m |= m >> 16;
    const auto size = static_cast<std::size_t>(m) + 1;
    mask = static_cast<int>(size - 1);
    for (State& s : state)
        s.buffer.resize(size);
    // One scratch serves all channels, as its contents matter only within a single
    // channelProcess() call.
    scratch.resize(size);
    clear();
}

template <int N>
void BlockDelayLine<N>::clear()
{
    for (State& s : state) {
        simd::zero(std::span<double>(s.buffer));
        s.pos = 0;
    }
    simd::zero(std::span<double>(scratch));
}

template <int N>
void BlockDelayLine<N>::channelProcess(int ch, std::span<double> x, int d)
{
    if (d == 0)
        return;
    const int size = mask + 1;
    const int n = static_cast<int>(x.size());
    // A block longer than the ring would overwrite its own start.
    assert(d > 0 && d <= size && n <= size);
    State& s = state[static_cast<std::size_t>(ch)];
    const std::span<double> ring(s.buffer);

    // The samples that lie d before the block; only the first min(n, d) of
    // them reach the output.
    const int count = std::min(n, d);
    // With size 8, pos 2, d 5 and a block of 6, r is −3 & 7 = 5 and count is 5: three samples come
    // from 5 to 7, two from 0 and 1.
    const int r = (s.pos - d) & mask;
    const int first = std::min(count, size - r);
    // Saved before the block is stored, which may overwrite them: in that example it fills 2 to 7.
    simd::copy(std::span<double>(scratch).first(static_cast<std::size_t>(first)),
               std::span<const double>(ring.subspan(static_cast<std::size_t>(r), static_cast<std::size_t>(first))));
    simd::copy(std::span<double>(scratch).subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count - first)),
               std::span<const double>(ring.first(static_cast<std::size_t>(count - first))));

    // The block enters the ring.
    const int head = std::min(n, size - s.pos);
    simd::copy(ring.subspan(static_cast<std::size_t>(s.pos), static_cast<std::size_t>(head)),
               std::span<const double>(x.first(static_cast<std::size_t>(head))));
    simd::copy(ring.first(static_cast<std::size_t>(n - head)),
               std::span<const double>(x.subspan(static_cast<std::size_t>(head))));
    s.pos = (s.pos + n) & mask;

    // out[i] = in[i − d].
    simd::shift_right(x, d);
    // Fills the gap left by the shift; when d is at least n, the whole block comes from the ring.
    simd::copy(x.first(static_cast<std::size_t>(count)),
               std::span<const double>(std::span<double>(scratch).first(static_cast<std::size_t>(count))));
}

// The member definitions are in this file, so another N needs its own instantiation here.
template struct SimdFIR<2>;
template struct SimdPolyphaseFIR<2>;
template struct UpsamplerFIR<2>;
template struct DownsamplerFIR<2>;
template struct BlockDelayLine<2>;
