#pragma once
// The tail of a Google Benchmark program's main, once its application object exists: runs the
// cases the command line names (all by default) and answers the program's exit status.
#include <benchmark/benchmark.h>

inline int runGoogleBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
