// Loading a SoundFont with 64 MB of sample data: 64 mono samples of 1 MB in
// 16 instruments of 4 zones. Reported in MB/s of file size.
#include "audio/SF2_Document.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds nested chunks in memory. open() leaves a zero size field and returns the offset just
// after it, and close() fills that field in, so a chunk must be closed before anything is written
// behind it. No pad byte is added, which works because the chunks here have even lengths.
struct Writer
{
    std::vector<uint8_t> bytes;
    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void le(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            u8(v >> (8 * i));
    }
    // Writes exactly width bytes: longer strings are cut, shorter ones filled with zeros, which
    // keeps the fixed-size records aligned.
    void text(const std::string& s, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    }
    size_t open(const char* id)
    {
        text(id, 4);
        le(0, 4);
        return bytes.size();
    }
    void close(size_t mark)
    {
        // The size counts only what follows the field at mark - 4; a chunk with 8 bytes of content
        // gets 8, not 16.
        const auto n = static_cast<uint32_t>(bytes.size() - mark);
        for (int i = 0; i < 4; ++i)
            bytes[mark - 4 + size_t(i)] = static_cast<uint8_t>(n >> (8 * i));
    }
};

std::string makeSoundFont()
{
    constexpr uint32_t kSamples = 64, kFrames = 512 * 1024, kGap = 46;
    Writer w;
    const size_t riff = w.open("RIFF");
    w.text("sfbk", 4);
    size_t list = w.open("LIST");
    w.text("sdta", 4);
    const size_t smpl = w.open("smpl");
    for (uint32_t s = 0; s < kSamples; ++s) {
        for (uint32_t i = 0; i < kFrames; ++i)
            w.le((i * 7 + s) & 0xFFFF, 2);
        // Silence between samples; the start offsets in shdr must count it too.
        for (uint32_t i = 0; i < kGap; ++i)
            w.le(0, 2);
    }
    w.close(smpl);
    w.close(list);
    list = w.open("LIST");
    w.text("pdta", 4);
    size_t c = w.open("inst");
    for (uint32_t i = 0; i < kSamples / 4; ++i) {
        w.text("Inst " + std::to_string(i), 20);
        // Index of the instrument's first zone: instrument 3 starts at 12 and ends where the next
        // record starts, at 16. The closing EOI record ends the last instrument at 64.
        w.le(i * 4, 2);
    }
    w.text("EOI", 20);
    w.le(kSamples, 2);
    w.close(c);
    c = w.open("ibag");
    // One zone more than there are samples: the last, with index 128, only marks where the
    // generators of zone 63 end.
    for (uint32_t b = 0; b <= kSamples; ++b) {
        w.le(b * 2, 2);
        w.le(0, 2);
    }
    w.close(c);
    c = w.open("igen");
    for (uint32_t b = 0; b < kSamples; ++b) {
        w.le(43, 2);
        // Low byte is the lower bound, high byte the upper: b % 4 = 1 gives 32 and 63, so the four
        // zones of an instrument split 0 to 127 without overlap.
        w.le((b % 4) * 32 | ((b % 4) * 32 + 31) << 8, 2);
        w.le(53, 2);
        w.le(b, 2);
    }
    w.le(0, 4);
    w.close(c);
    c = w.open("shdr");
    for (uint32_t s = 0; s < kSamples; ++s) {
        // Counted in frames from the start of smpl, not in bytes: sample 2 starts at 2 * (524288 +
        // 46) = 1048668. The end and loop points below are absolute in the same way.
        const uint32_t start = s * (kFrames + kGap);
        w.text("Sample " + std::to_string(s), 20);
        w.le(start, 4);
        w.le(start + kFrames, 4);
        w.le(start + 1000, 4);
        w.le(start + kFrames - 1000, 4);
        w.le(44100, 4);
        w.u8(60);
        w.u8(0);
        w.le(0, 2);
        w.le(1, 2);
    }
    // Closing record, as long as the others: 20 + 5 * 4 + 2 * 1 + 2 * 2 = 46 bytes.
    w.text("EOS", 46);
    w.close(c);
    w.close(list);
    w.close(riff);

    char path[] = "/tmp/ferrowin_sf2_bench_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return {};
    // A short write counts as failure, and the partial file is removed before the empty path is
    // returned.
    const bool ok = ::write(fd, w.bytes.data(), w.bytes.size()) == static_cast<ssize_t>(w.bytes.size());
    ::close(fd);
    if (!ok) {
        std::remove(path);
        return {};
    }
    return path;
}

void BM_audio_SF2Load64MB(benchmark::State& state)
{
    const std::string path = makeSoundFont();
    if (path.empty()) {
        state.SkipWithError("cannot write the SoundFont");
        return;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    for (auto _ : state) {
        // A new document each time, so its destruction is timed along with the load.
        SF2_Document doc;
        const bool ok = doc.fromFile(path);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(doc.file.waves.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    std::remove(path.c_str());
}
BENCHMARK(BM_audio_SF2Load64MB)->Unit(benchmark::kMillisecond);

} // namespace
