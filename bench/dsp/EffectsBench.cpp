// The preview synthesizer's per-block DSP: the chorus and reverb chain as a
// real-time factor, sixteen envelopes with their level curve, and the LFO
// shape functions on every target.
//
// "realtime" is seconds of audio rendered per second; "per_element" the time
// per sample.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/EnvelopeTables.h"
#include "dsp/ADSR.h"
#include "dsp/ChorusLCR.h"
#include "dsp/ReverbSC.h"
#include "dsp/simd_osc.h"

namespace {

// Measures three kinds of work on blocks of 512 samples. The first two benchmarks run effects in
// series and a bank of envelopes, and report through setRealtime() how much faster than playback
// they are. The oscillator shapes are registered at static initialization, one benchmark for each
// shape and target, and runShape() reports their time per sample. Objects with state are built
// before the timed loop, so their state carries on from one iteration to the next.
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

// kIsRate divides the total seconds of audio by the measured time. A block lasts 512 / 48000 =
// 0.01067 s, so an iteration that takes 0.1 ms gives about 107.
void setRealtime(benchmark::State& state, double framesPerIteration)
{
    state.counters["realtime"] = benchmark::Counter(
        framesPerIteration / kRate * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void ChorusAndReverb(benchmark::State& state)
{
    using Hz = qv::strong_type<double, qv__strong_Frequency>;
    ChorusLCR chorus;
    ReverbSC reverb;
    chorus.prepareEffect(Hz(kRate), kBlock);
    reverb.prepareEffect(Hz(kRate), kBlock);
    chorus.setMix(0.5);
    reverb.setMix(0.5);
    AudioBuffer<double> buffer(2, kBlock);
    std::vector<double> input(kBlock);
    for (int i = 0; i < kBlock; ++i)
        input[static_cast<std::size_t>(i)] = std::sin(0.05 * i);
    for (auto _ : state) {
        // Both effects work in place, so the input is restored for each block. Otherwise the
        // output would go through the chain again and the signal would drift with the number of
        // iterations. The two copies are part of the measured time.
        std::copy(input.begin(), input.end(), buffer.channel(0).begin());
        std::copy(input.begin(), input.end(), buffer.channel(1).begin());
        chorus.processBuffer(buffer.ref());
        reverb.processBuffer(buffer.ref());
        benchmark::DoNotOptimize(buffer.channel(0).data());
        benchmark::ClobberMemory();
    }
    setRealtime(state, kBlock);
}
BENCHMARK(ChorusAndReverb);

void SixteenEnvelopes(benchmark::State& state)
{
    std::vector<ADSR> envelopes;
    for (int v = 0; v < 16; ++v) {
        envelopes.emplace_back(p6::aeg_atk_curve, p6::aeg_dec_curve, p6::aeg_rel_curve);
        envelopes.back().setSampleRate(kRate);
        envelopes.back().setAttackTime(0.5);
        envelopes.back().setDecayTime(2.0);
        envelopes.back().decay.to = 0.5;
    }
    std::vector<double> out(kBlock);
    int block = 0;
    for (auto _ : state) {
        // The test holds for block 0, so the envelopes are keyed before their first tick. It holds
        // again after 200 blocks, which is 200 * 512 / 48000 = 2.13 s of audio.
        if (block++ % 200 == 0) // retrigger now and then so every stage is measured
            for (ADSR& env : envelopes)
                env.keyOn(1.0);
        for (int i = 0; i < kBlock; ++i) {
            double sum = 0.0;
            // The envelopes advance together, one tick for each sample, and their levels are
            // summed so that each result is used.
            for (ADSR& env : envelopes)
                sum += p6::aeg_level(env.tick());
            out[static_cast<std::size_t>(i)] = sum;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setRealtime(state, kBlock);
}
BENCHMARK(SixteenEnvelopes);

struct Shape {
    const char* name;
    simd::osc_function fn;
};

// The list is built on the first call, which makes it ready whenever the static initializer below
// asks for it.
const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> list{
        {"osc_sin", simd::osc_sin},       {"osc_tri", simd::osc_tri},
        {"osc_tri_05", simd::osc_tri_05}, {"osc_tri_048", simd::osc_tri_048},
        {"osc_saw", simd::osc_saw},       {"osc_saw_rev", simd::osc_saw_rev},
        {"osc_square", simd::osc_square}, {"osc_square_rev", simd::osc_square_rev},
        {"osc_uni_saw", simd::osc_uni_saw}, {"osc_uni_saw_rev", simd::osc_uni_saw_rev},
        {"osc_uni_square", simd::osc_uni_square}, {"osc_uni_square_rev", simd::osc_uni_square_rev},
    };
    return list;
}

void runShape(benchmark::State& state, std::int64_t target, simd::osc_function fn)
{
    std::vector<double> phase(kBlock), out(kBlock);
    // The phases stay in [0, 1): 0.0137 * 73 = 1.0001 wraps to 0.0001. A block runs through about
    // seven cycles.
    for (int i = 0; i < kBlock; ++i)
        phase[static_cast<std::size_t>(i)] = std::fmod(0.0137 * i, 1.0);
    hwy::SetSupportedTargetsForTest(target);
    for (auto _ : state) {
        fn(out, phase);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    hwy::SetSupportedTargetsForTest(0);
    // The rate is elements per second, and kInvert turns it into seconds per element. For example,
    // 512 elements in 256 ns show as 0.5 ns.
    state.counters["per_element"] = benchmark::Counter(
        static_cast<double>(kBlock) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    for (const Shape& s : shapes())
        for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
            benchmark::RegisterBenchmark((std::string(s.name) + "/" + hwy::TargetName(target)).c_str(),
                                         [fn = s.fn, target](benchmark::State& state) { runShape(state, target, fn); });
    return true;
}();

} // namespace
