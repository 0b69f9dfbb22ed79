// User files beside plain file copies: loading and saving a user file of
// about 200 MB (100 waveforms imported by the program itself), and importing
// the Debian TimGM6mb SoundFont into a new user file and saving it, each
// beside reading, writing and syncing the same bytes. Also the peak memory of
// the load and save over the file size, and the set-up of a new document.
//
// These rows repeat the work in one process, whose heap keeps the pages of
// the runs before (the program's heap policy): they time the program's own
// work on memory it has used before. A user's load or import runs in a
// process that has not touched that memory yet, and each fresh page costs
// far more than copying it; bench_fresh (bench/fresh) times those rows in a
// fresh process per run.
#include "bench/support/SideBySide.h"
#include "bench/support/SoundFontWriter.h"
#include "core/HeapPolicy.h"
#include "instrument/X7_Document.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using benchsupport::fileSize;
using benchsupport::scratchFolder;

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A SoundFont of `count` instruments of one looping mono zone of `frames`
// frames each.
std::vector<uint8_t> soundFont(int count, int frames)
{
    return benchsupport::soundFont(
        count, 1,
        [frames](int, int) {
            benchsupport::SoundFontZone zone;
            zone.frames = frames;
            return zone;
        },
        // Each sample its own noise.
        [noise = 0u, last = -1](int sample, int) mutable {
            if (sample != last) {
                noise = 12345u + uint32_t(sample);
                last = sample;
            }
            noise = noise * 1664525u + 1013904223u;
            return unsigned((noise >> 16) & 0xFFFF);
        });
}

// The peer: the bytes of `from` read into memory, written to `to` and synced.
void copyAndSync(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const auto size = static_cast<size_t>(fileSize(from));
    const std::unique_ptr<char[]> bytes(new char[size]); // not cleared: read over at once
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(in, bytes.get() + done, size - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(in);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t written = 0;
    while (written < done) {
        const ssize_t n = ::write(out, bytes.get() + written, done - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    ::fsync(out);
    ::close(out);
}

// The peak resident size (statusKiB "VmHWM") set back to the current
// resident size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The user file of 100 imported waveforms, made once.
const std::string& bigUserFile()
{
    static const std::string path = [] {
        const std::string sf2 = scratchFolder() + "/big.sf2";
        {
            const std::vector<uint8_t> bytes = soundFont(100, 1000000);
            std::ofstream(sf2, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        X7_Document doc;
        doc.newDocument(XS_Document::TypeOfFilename("big.X7U"));
        bool full = false;
        doc.importWaveform(1, 0, sf2, false, nullptr, full);
        const std::string user = scratchFolder() + "/big.X7U";
        if (!doc.toFile(user))
            return std::string();
        std::remove(sf2.c_str());
        return user;
    }();
    return path;
}

void BM_Peer_UserFileLoadSave(benchmark::State& state)
{
    const std::string& path = bigUserFile();
    if (path.empty()) {
        state.SkipWithError("user file not made");
        return;
    }
    const std::string ours = scratchFolder() + "/ours.X7U", peer = scratchFolder() + "/peer.X7U";
    benchsupport::SideBySide side;
    double peak = 0.0;
    std::vector<double> loadTimes, saveTimes;
    long long base = 0;
    for (auto _ : state) {
        // Untimed: the heap gives its free pages back, so that memory the
        // load and save reuse counts as it does in a fresh process.
        qv::release_freed_memory();
        side.iteration(
            state,
            [&] {
                // The peer's buffer, when it ran first, is not ours.
                resetPeak();
                base = benchsupport::statusKiB("VmRSS");
                const auto t0 = std::chrono::steady_clock::now();
                X7_Document doc;
                doc.fromFile(path);
                const auto t1 = std::chrono::steady_clock::now();
                doc.toFile(ours);
                loadTimes.push_back(std::chrono::duration<double>(t1 - t0).count());
                saveTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
                if (std::getenv("FRW_BENCH_TRACE"))
                    std::fprintf(stderr, "load %.1f save %.1f ms\n", loadTimes.back() * 1e3, saveTimes.back() * 1e3);
                peak = std::max(peak, double(benchsupport::statusKiB("VmHWM") - base) * 1024.0);
            },
            [&] { copyAndSync(path, peer); });
    }
    side.report(state);
    state.counters["file_MB"] = double(fileSize(path)) / 1e6;
    state.counters["peak_over_size"] = peak / double(fileSize(path));
    state.counters["saved_same_size"] = fileSize(ours) == fileSize(path);
    // The two halves of our time (medians, milliseconds).
    state.counters["load_ms"] = benchsupport::median(loadTimes) * 1e3;
    state.counters["save_ms"] = benchsupport::median(saveTimes) * 1e3;
}
BENCHMARK(BM_Peer_UserFileLoadSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Peer_SoundFontImportSave(benchmark::State& state)
{
    if (fileSize(kSoundFont) == 0) {
        state.SkipWithError("no TimGM6mb SoundFont");
        return;
    }
    // The peer copies the user file the import makes (the bytes written),
    // read back and written anew with a sync.
    const std::string ours = scratchFolder() + "/gm.X7U", made = scratchFolder() + "/gm-made.X7U",
                      peer = scratchFolder() + "/gm.copy";
    int imported = 0;
    std::vector<double> importTimes, saveTimes;
    auto importAndSave = [&](const std::string& path) {
        const auto t0 = std::chrono::steady_clock::now();
        X7_Document doc;
        doc.newDocument(XS_Document::TypeOfFilename("gm.X7U"));
        bool full = false;
        imported = doc.importWaveform(1, 0, kSoundFont, false, nullptr, full);
        const auto t1 = std::chrono::steady_clock::now();
        doc.toFile(path);
        importTimes.push_back(std::chrono::duration<double>(t1 - t0).count());
        saveTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
        if (std::getenv("FRW_BENCH_TRACE"))
            std::fprintf(stderr, "import %.1f save %.1f ms\n", importTimes.back() * 1e3, saveTimes.back() * 1e3);
    };
    importAndSave(made);
    importTimes.clear();
    saveTimes.clear();
    benchsupport::SideBySide side;
    for (auto _ : state)
        side.iteration(
            state, [&] { importAndSave(ours); }, [&] { copyAndSync(made, peer); });
    side.report(state);
    state.counters["waveforms"] = imported;
    state.counters["file_MB"] = double(fileSize(made)) / 1e6;
    // The two halves of our time (medians, milliseconds).
    state.counters["import_ms"] = benchsupport::median(importTimes) * 1e3;
    state.counters["save_ms"] = benchsupport::median(saveTimes) * 1e3;
}
BENCHMARK(BM_Peer_SoundFontImportSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// No peer: the set-up of the slots of a new user document, and of a new
// backup document (the most slots).
void BM_NewDocumentSlots(benchmark::State& state, const char* name)
{
    for (auto _ : state) {
        X7_Document doc;
        doc.newDocument(XS_Document::TypeOfFilename(name));
        benchmark::DoNotOptimize(&doc);
    }
}
BENCHMARK_CAPTURE(BM_NewDocumentSlots, user, "a.X7U")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NewDocumentSlots, backup, "a.X7A")->Unit(benchmark::kMillisecond);

} // namespace
