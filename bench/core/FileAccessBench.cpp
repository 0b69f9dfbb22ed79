// Hexadecimal printing of byte data, and reading a whole file into a buffer
// against mapping it.
#include "core/BufferT.h"
#include "core/FileAccess.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A 100 MB file in a private temporary folder, written once and removed at exit.
class BigFile
{
public:
    static const std::string& path()
    {
        static BigFile f;
        return f.m_path;
    }
    ~BigFile()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    BigFile()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ferrowin-bench-XXXXXX").string();
        m_dir = mkdtemp(tmpl.data()) ? tmpl : std::string();
        m_path = m_dir + "/big.bin";
        std::vector<unsigned char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>(i * 31);
        if (FILE* f = std::fopen(m_path.c_str(), "wb")) {
            for (int i = 0; i < 100; ++i) std::fwrite(chunk.data(), 1, chunk.size(), f);
            std::fclose(f);
        }
    }
    std::string m_dir, m_path;
};

constexpr int64_t kBigSize = int64_t(100) << 20;

} // namespace

static void BM_core_PrintBuffer64KiB(benchmark::State& state)
{
    std::vector<unsigned char> bytes(64 << 10);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    for (auto _ : state) {
        std::string text = PrintBuffer(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_core_PrintBuffer64KiB);

static void BM_core_FileToBuffer100MB(benchmark::State& state)
{
    const std::string& path = BigFile::path();
    Buffer buffer;
    for (auto _ : state) {
        if (!qv::file_to_buffer(path, buffer)) state.SkipWithError("cannot read the file");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigSize);
}
BENCHMARK(BM_core_FileToBuffer100MB)->Unit(benchmark::kMillisecond);

// Mapping and touching one byte per page: what a reader pays to see every
// byte of the file without copying it.
static void BM_core_MemoryMap100MB(benchmark::State& state)
{
    const std::string& path = BigFile::path();
    for (auto _ : state) {
        qv::memory_mapped_file m(path);
        if (!m.data()) state.SkipWithError("cannot map the file");
        unsigned sum = 0;
        for (size_t i = 0; i < m.size(); i += 4096) sum += m.data()[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigSize);
}
BENCHMARK(BM_core_MemoryMap100MB)->Unit(benchmark::kMillisecond);
