// The dispatched vector functions on every target that this build and
// processor support, against a plain scalar loop of the same formula.
// The counter "per_element" is the time per element.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dsp/simd.h"

namespace {

// Compares dispatched vector functions with scalar loops of the same formula. functions() pairs
// the two versions of each operation, and the static initializer registers the scalar one once and
// the vector one for each usable target, at 512 and 4096 elements. Each benchmark then goes
// through run(), which builds an Arrays, repeats the body on it and reports the time per element.
// The arrays are not reset between iterations, so a body that writes to its own input sees its
// earlier results.
struct Arrays {
    explicit Arrays(std::size_t n) : dst(n, 0.5), x(n), y(n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = 1.0 + 0.001 * static_cast<double>(i);
            y[i] = 0.75 - 0.0005 * static_cast<double>(i);
        }
    }
    std::vector<double> dst, x, y;
};

using Body = std::function<void(Arrays&)>;

// Elements per second, inverted to seconds per element: 4096 elements in 1.024 µs show as 0.25 ns.
void setPerElement(benchmark::State& state, std::size_t n)
{
    state.counters["per_element"] = benchmark::Counter(
        static_cast<double>(n) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs `body` with the dispatch forced to `target` (0: the scalar loop, no forcing).
void run(benchmark::State& state, std::int64_t target, const Body& body)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Arrays arrays(n);
    if (target != 0)
        hwy::SetSupportedTargetsForTest(target);
    for (auto _ : state) {
        body(arrays);
        benchmark::DoNotOptimize(arrays.dst.data());
        benchmark::ClobberMemory();
    }
    // Returns to normal dispatch, so that the target forced here does not affect the next
    // benchmark.
    hwy::SetSupportedTargetsForTest(0);
    setPerElement(state, n);
}

struct Function {
    const char* name;
    Body vector;
    Body scalar;
};

// The list is static because the registered lambdas keep references to its elements, which must
// stay valid until the benchmarks have run.
const std::vector<Function>& functions()
{
    static const std::vector<Function> list{
        {"simd::add_product", [](Arrays& a) { simd::add_product(a.dst, 0.999, a.x, a.y); },
         [](Arrays& a) {
             // dst accumulates over the iterations: element 0 starts at 0.5 and gains 1.0 * 0.75 *
             // 0.999 = 0.74925 on each pass.
             for (std::size_t i = 0; i < a.dst.size(); ++i)
                 a.dst[i] = a.dst[i] + (a.x[i] * a.y[i]) * 0.999;
         }},
        {"simd::copy_sub_mul", [](Arrays& a) { simd::copy_sub_mul(a.dst, a.x, 0.25, a.y); },
         [](Arrays& a) {
             for (std::size_t i = 0; i < a.dst.size(); ++i)
                 a.dst[i] = (a.x[i] - 0.25) * a.y[i];
         }},
        {"simd::modf", [](Arrays& a) { simd::modf(a.x); },
         [](Arrays& a) {
             // Works in place on x, so only the first pass removes whole parts: 2.5 becomes 0.5,
             // and later passes leave it at 0.5.
             for (std::size_t i = 0; i < a.x.size(); ++i)
                 a.x[i] = a.x[i] - std::trunc(a.x[i]);
         }},
        {"simd::copy_mul", [](Arrays& a) { simd::copy_mul(a.dst, 1.5, a.x, a.y); },
         [](Arrays& a) {
             for (std::size_t i = 0; i < a.dst.size(); ++i)
                 a.dst[i] = (a.x[i] * a.y[i]) * 1.5;
         }},
    };
    return list;
}

const bool registered = [] {
    for (const Function& f : functions()) {
        // The target 0 tells run() not to force the dispatch, which the scalar loop doesn't use.
        benchmark::RegisterBenchmark((std::string(f.name) + "/scalar_loop").c_str(),
                                     [&f](benchmark::State& state) { run(state, 0, f.scalar); })
            ->Arg(512)
            ->Arg(4096);
        for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
            benchmark::RegisterBenchmark((std::string(f.name) + "/" + hwy::TargetName(target)).c_str(),
                                         [&f, target](benchmark::State& state) { run(state, target, f.vector); })
                ->Arg(512)
                ->Arg(4096);
    }
    return true;
}();

} // namespace
