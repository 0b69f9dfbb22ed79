/*
 * Registers the shared memcpy benchmark under a name of its own.
 */
#include "bench/support/MemcpyReference.h"

static void BM_instrument_Memcpy1MiB(benchmark::State& state) { benchsupport::memcpy1MiB(state); }
BENCHMARK(BM_instrument_Memcpy1MiB);
