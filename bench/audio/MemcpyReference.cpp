/*
 * Registers one benchmark and leaves its whole body to benchsupport.
 */
#include "bench/support/MemcpyReference.h"

static void BM_audio_Memcpy1MiB(benchmark::State& state) { benchsupport::memcpy1MiB(state); }
BENCHMARK(BM_audio_Memcpy1MiB);
