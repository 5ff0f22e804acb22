#pragma once
// The main function of a Google Benchmark executable whose process keeps freed memory as the
// server's does (support/memory.hpp), so that what it times allocates as the server would.

#include <benchmark/benchmark.h>

#include "support/memory.hpp"

#define KOVIX_BENCHMARK_MAIN()                                        \
  int main(int argc, char** argv) {                                   \
    kovix::keep_freed_memory_for_reuse();                             \
    benchmark::Initialize(&argc, argv);                               \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    benchmark::RunSpecifiedBenchmarks();                              \
    benchmark::Shutdown();                                            \
    return 0;                                                         \
  }
