// Natural sort of 10,000 names, with the process-wide key cache
// (NaturalSorter) and with keys folded on every comparison.
#include "core/NaturalSorter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Times two sorts of the same 10,000 generated names, so that the difference between the rows
// comes from the comparator alone. Both benchmarks take their input from names(), whose fixed seed
// gives the same list on each call. Each iteration copies that list and sorts the copy, once
// through NaturalSorter and once through a lambda that folds both keys at each comparison.
std::vector<std::string> names()
{
    static const char* stems[] = {"Grand Piano", "Strings", "Brass Section", "Pad", "Drum Kit", "Bass", "Choir"};
    std::mt19937 rng(42);
    std::vector<std::string> list;
    list.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        std::string name = stems[rng() % 7];
        name += ' ';
        name += std::to_string(rng() % 500);
        if (rng() % 2)
            name += " Layer " + std::to_string(rng() % 12);
        // About a third of the names become upper case, so the comparators meet names that differ
        // in case.
        if (rng() % 3 == 0)
            std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::toupper(c)); });
        list.push_back(std::move(name));
    }
    return list;
}

} // namespace

static void BM_core_NaturalSortCached(benchmark::State& state)
{
    const auto source = names();
    for (auto _ : state) {
        // A fresh copy is needed because a second sort of the same list would start from sorted
        // input. The copy is timed in both rows.
        auto list = source;
        std::sort(list.begin(), list.end(), NaturalSorter<qv::SortDir::Ascending>());
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_core_NaturalSortCached);

static void BM_core_NaturalSortUncached(benchmark::State& state)
{
    const auto source = names();
    auto compare = [](const std::string& a, const std::string& b) {
        // Empty names go last. Two empty names give false, which keeps the strict weak ordering
        // std::sort requires.
        if (a.empty())
            return false;
        if (b.empty())
            return true;
        return strcmp_ansi_natural(to_iansi(a).c_str(), to_iansi(b).c_str()) < 0;
    };
    for (auto _ : state) {
        auto list = source;
        std::sort(list.begin(), list.end(), compare);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_core_NaturalSortUncached);
