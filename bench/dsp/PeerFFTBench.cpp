// The FFT beside FFTW with an FFTW_MEASURE plan of the same transform: double
// precision, split real and imaginary arrays, out of place. One iteration is
// a forward and an inverse transform of each (repeated to make the short
// lengths measurable).
#include "bench/support/SideBySide.h"
#include "dsp/FFT.h"

#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

void BM_Peer_FFT(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto N = static_cast<std::size_t>(n);
    const int repeats = std::max(1, 65536 / n);

    FFT fft(n);
    split_complex<double> in(N), back(N);
    for (std::size_t i = 0; i < N; ++i) {
        in.re[i] = std::sin(0.01 * static_cast<double>(i));
        in.im[i] = std::cos(0.003 * static_cast<double>(i));
    }

    double* ir = fftw_alloc_real(N);
    double* ii = fftw_alloc_real(N);
    double* orr = fftw_alloc_real(N);
    double* oi = fftw_alloc_real(N);
    double* br = fftw_alloc_real(N);
    double* bi = fftw_alloc_real(N);
    fftw_iodim dim{n, 1, 1};
    // The backward transform of a split array is the forward one with the
    // halves swapped.
    fftw_plan forward = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, ir, ii, orr, oi, FFTW_MEASURE);
    fftw_plan backward = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, oi, orr, bi, br, FFTW_MEASURE);
    for (std::size_t i = 0; i < N; ++i) {
        ir[i] = in.re[i];
        ii[i] = in.im[i];
    }

    benchsupport::SideBySide side;
    for (auto _ : state)
        side.iteration(
            state,
            [&] {
                for (int r = 0; r < repeats; ++r) {
                    fft.processFwd(in);
                    fft.processInv(back.re, fft.data);
                    benchmark::DoNotOptimize(back.re.data());
                    benchmark::ClobberMemory();
                }
            },
            [&] {
                for (int r = 0; r < repeats; ++r) {
                    fftw_execute(forward);
                    fftw_execute(backward);
                    benchmark::DoNotOptimize(br);
                    benchmark::ClobberMemory();
                }
            });
    side.report(state);
    state.SetItemsProcessed(int64_t(state.iterations()) * n * repeats);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    for (double* p : {ir, ii, orr, oi, br, bi})
        fftw_free(p);
}

} // namespace

BENCHMARK(BM_Peer_FFT)->RangeMultiplier(2)->Range(256, 65536)->UseManualTime()->Unit(benchmark::kMicrosecond);
