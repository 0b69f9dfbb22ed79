// The binary stream: 1 MB of mixed typed writes into the growing buffer, and
// reading the same data back.
#include "core/Archive.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

namespace {

// A lower bound: fill() tests the position only between records, so the last record may run past
// it.
constexpr long long kTarget = 1 << 20;

// One record of mixed values: 4 + 2 + 1 + 2 + 10 + 16 + 6 = 41 bytes.
void writeRecord(Archive& a, unsigned int i)
{
    a.writeValue_BE(i, 4);
    a.writeValue_LE(i & 0xFFFF, 2);
    a.writeBYTE(static_cast<unsigned char>(i));
    a.writeVarLength(static_cast<int>(i & 0x3FFF));
    a.writeFloat80(44100.0 + i);
    a.writeText("Grand Piano", 16);
    a.write_pstring("wave");
}

// The loop writes only while the position is below kTarget, so refilling the same archive depends
// on openBufferWrite() bringing the position back.
void fill(Archive& a)
{
    a.openBufferWrite();
    for (unsigned int i = 0; a.pos() < kTarget; ++i)
        writeRecord(a, i);
}

} // namespace

static void BM_core_ArchiveWriteMixed1MB(benchmark::State& state)
{
    Archive a;
    for (auto _ : state) {
        fill(a);
        benchmark::DoNotOptimize(a.size());
    }
    // Counts the target rather than the slightly larger size really written; the read benchmark
    // uses the real size.
    state.SetBytesProcessed(int64_t(state.iterations()) * kTarget);
}
BENCHMARK(BM_core_ArchiveWriteMixed1MB);

static void BM_core_ArchiveReadMixed1MB(benchmark::State& state)
{
    Archive a;
    fill(a);
    const long long size = a.size();
    for (auto _ : state) {
        a.seek(0);
        unsigned long long sum = 0;
        while (a.pos() < size) {
            // Order and widths must mirror writeRecord() field by field. A mismatch would shift
            // every later read, and the loop ends cleanly only because the data is a whole number
            // of records.
            sum += a.readValue_BE(4);
            sum += a.readValue_LE(2);
            sum += a.readBYTE();
            sum += static_cast<unsigned>(a.readVarLength());
            sum += static_cast<unsigned long long>(a.readFloat80());
            sum += a.readText(16).size();
            sum += a.read_pstring().size();
        }
        // The sum uses every value read, so none of the reads can be dropped as unused.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_core_ArchiveReadMixed1MB);
