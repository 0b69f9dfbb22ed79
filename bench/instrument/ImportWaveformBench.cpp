// Waveform import of a large SoundFont: 100 instruments of 4 zones, each zone
// its own sample of 50,000 frames (about 40 MB of sample data), read and stored
// into the user bank of a new document.
#include "bench/support/SoundFontWriter.h"
#include "instrument/X7_Document.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kInstruments = 100;
constexpr int kZones = 4;
constexpr int kFrames = 50000;

// Each sample is a rising ramp masked to 0..32767, so it stays within the positive half of a
// signed 16-bit range. The sample number shifts the ramp, so frame 0 of sample 3 is 3 and frame 1
// is 40.
std::vector<uint8_t> soundFont()
{
    return benchsupport::soundFont(
        kInstruments, kZones,
        [](int, int z) {
            benchsupport::SoundFontZone zone;
            zone.frames = kFrames;
            zone.rootKey = unsigned(36 + z * 12);
            zone.keyRange = true;
            // Four adjoining ranges of 32 keys cover 0 to 127. Zone 2 gets keys 64 to 95 with root
            // key 60, so a root may lie outside its own range.
            zone.lowKey = unsigned(z * 32);
            zone.highKey = unsigned(z * 32 + 31);
            return zone;
        },
        [](int sample, int f) { return unsigned((f * 37 + sample) & 0x7FFF); });
}

void BM_ImportWaveformSoundFont(benchmark::State& state)
{
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string that
    // ends in them.
    std::string folder = (std::filesystem::temp_directory_path() / "frw_bench_XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = folder + "/large.sf2";
    const std::vector<uint8_t> bytes = soundFont();
    // The temporary stream closes at the end of this statement, which flushes the file before the
    // import opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    int imported = 0;
    for (auto _ : state) {
        // A new document per pass keeps waveforms from piling up in the bank; its set-up and
        // destruction are timed too.
        X7_Document doc;
        doc.newDocument(XS_Document::TypeOfFilename("a.X7U"));
        bool bankFull = false;
        imported = doc.importWaveform(1, 0, path, false, nullptr, bankFull);
        benchmark::DoNotOptimize(imported);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["waveforms"] = imported;
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_ImportWaveformSoundFont)->Unit(benchmark::kMillisecond);
