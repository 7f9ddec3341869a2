#pragma once

// The start of a benchmark program that reports more after the runs.

#include <benchmark/benchmark.h>

namespace calmora::bench {

// Runs the benchmarks the command line asks for; false (nothing run) for an argument it does not know.
inline bool runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

} // namespace calmora::bench
