// Listing a tree of 10,000 files by extension.
#include "core/EnumFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

static void BM_core_EnumFiles10000(benchmark::State& state)
{
    // mkdtemp replaces the X's in place, so this must be a writable string, and afterwards it
    // holds the real folder name.
    std::string root = (fs::temp_directory_path() / "ferrowin-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // 100 folders of 100 files, half of them wave files.
    for (int d = 0; d < 100; ++d) {
        const fs::path folder = fs::path(root) / ("folder " + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < 100; ++f) {
            // Odd numbers become .wav: 50 per folder, 5,000 matches in the tree.
            const fs::path file = folder / ("sample " + std::to_string(f) + (f % 2 ? ".wav" : ".txt"));
            if (FILE* fp = std::fopen(file.c_str(), "w"))
                std::fclose(fp);
        }
    }
    const qv::vector<std::string> extensions{"wav"};
    for (auto _ : state) {
        auto files = EnumFiles(root, extensions, true);
        benchmark::DoNotOptimize(files.data());
    }
    // Counts all 10,000 files that have to be looked at, not the 5,000 that match.
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
    // The tree is removed only after the loop, outside the measured time.
    fs::remove_all(root);
}
BENCHMARK(BM_core_EnumFiles10000);
