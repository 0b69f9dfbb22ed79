// The FFT (forward + inverse) beside FFTW's estimate plan of the same split
// transform, a reference figure only; and the direct convolution of a block
// by an 81-tap kernel.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "dsp/Convolution.h"
#include "dsp/FFT.h"

namespace {

// Compares a forward and inverse transform by the FFT class with the same round trip by FFTW, and
// times a block convolution separately. Both transform rows start from the signal written by
// fillSignal(), work in place on split real and imaginary arrays, and scale the result after each
// round trip. That scaling is timed in both, so the rows stay comparable.
void fillSignal(std::span<double> re, std::span<double> im)
{
    for (std::size_t i = 0; i < re.size(); ++i) {
        re[i] = std::sin(0.01 * static_cast<double>(i));
        im[i] = std::cos(0.003 * static_cast<double>(i));
    }
}

void BM_FFT_ForwardInverse(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    FFT fft(n);
    fillSignal(fft.data.re, fft.data.im);
    // A round trip multiplies the signal by n. Without the division, 1024 points would grow a
    // thousandfold at each iteration and soon overflow to infinity.
    const double scale = 1.0 / n;
    for (auto _ : state) {
        fft.processFwd();
        fft.processInv();
        for (int i = 0; i < n; ++i) { // keep the values bounded
            fft.data.re[static_cast<std::size_t>(i)] *= scale;
            fft.data.im[static_cast<std::size_t>(i)] *= scale;
        }
        benchmark::DoNotOptimize(fft.data.re.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_FFT_ForwardInverse)->Arg(1024)->Arg(2048)->Arg(16384);

void BM_FFTW_EstimateForwardInverse(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    double* re = fftw_alloc_real(static_cast<std::size_t>(n));
    double* im = fftw_alloc_real(static_cast<std::size_t>(n));
    // One dimension of length n, with a stride of 1 for both input and output.
    fftw_iodim dim{n, 1, 1};
    // The backward transform of a split array is the forward one with the
    // halves swapped.
    fftw_plan forward = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_ESTIMATE);
    fftw_plan backward = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, im, re, im, re, FFTW_ESTIMATE);
    // Filled after planning, the order that also holds for FFTW planning modes that overwrite the
    // arrays. The plans keep these pointers, so both arrays must live until the last execute.
    fillSignal({re, static_cast<std::size_t>(n)}, {im, static_cast<std::size_t>(n)});
    const double scale = 1.0 / n;
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(backward);
        for (int i = 0; i < n; ++i) {
            re[i] *= scale;
            im[i] *= scale;
        }
        benchmark::DoNotOptimize(re);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(re);
    fftw_free(im);
}
BENCHMARK(BM_FFTW_EstimateForwardInverse)->Arg(1024)->Arg(2048)->Arg(16384);

void BM_Convolution_4096By81(benchmark::State& state)
{
    Convolution conv(32768);
    std::vector<double> x(4096), h(81);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.05 * static_cast<double>(i));
    // The kernel falls from 1 through 1/2 and 1/3 to 1/81, so no tap is zero.
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] = 1.0 / (1.0 + static_cast<double>(i));
    for (auto _ : state) {
        const std::span<const double> y = conv.process(x, h);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    // Counts input samples, not multiplications, of which a direct convolution needs about 4096 *
    // 81 = 331,776.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_Convolution_4096By81);

} // namespace
