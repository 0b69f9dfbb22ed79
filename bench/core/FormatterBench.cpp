// qv::sprintf on typical message patterns, against the C library's snprintf.
#include "core/Formatter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

static void BM_core_SprintfMessage(benchmark::State& state)
{
    const std::string file = "/home/user/Samples/Grand Piano/Piano C4.wav";
    int i = 0;
    for (auto _ : state) {
        // The masks keep the numbers within their padded widths, 000 to 127 and 00 to FF, so the
        // text has the same length in every iteration.
        std::string text = qv::sprintf("Cannot import %s: keybank %03d of %d, code %02X (%.2f dB)", file, i & 127,
                                       128, i & 0xFF, -6.02);
        benchmark::DoNotOptimize(text);
        ++i;
    }
}
BENCHMARK(BM_core_SprintfMessage);

static void BM_core_SnprintfMessage(benchmark::State& state)
{
    const std::string file = "/home/user/Samples/Grand Piano/Piano C4.wav";
    int i = 0;
    for (auto _ : state) {
        char buffer[256];
        const int n = std::snprintf(buffer, sizeof buffer, "Cannot import %s: keybank %03d of %d, code %02X (%.2f dB)",
                                    file.c_str(), i & 127, 128, i & 0xFF, -6.02);
        // Copied into a string so that both rows end with the same kind of result. snprintf
        // returns the length it needed, so using n is valid only while the text fits the buffer;
        // here it stays under 100 characters.
        std::string text(buffer, size_t(n));
        benchmark::DoNotOptimize(text);
        ++i;
    }
}
BENCHMARK(BM_core_SnprintfMessage);

// The short case: results run from Color.0 to Color.15, at most 8 characters, which common
// standard libraries store inside the string without a heap allocation. That leaves mostly the
// cost of formatting.
static void BM_core_SprintfKey(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        std::string text = qv::sprintf("%s.%d", "Color", i++ & 15);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_core_SprintfKey);

static void BM_core_SnprintfKey(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        char buffer[64];
        const int n = std::snprintf(buffer, sizeof buffer, "%s.%d", "Color", i++ & 15);
        std::string text(buffer, size_t(n));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_core_SnprintfKey);
