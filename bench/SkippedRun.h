#pragma once

#include <benchmark/benchmark.h>

namespace klbench
{

// Ends a run that SkipWithError stopped before its measured loop. Google
// Benchmark (1.7) checks that every repetition of a row reports the same
// iterations before it leaves the failed ones out of the statistics; a
// repetition that never entered its loop reports none, the check fails and
// ends the whole program, so that no later row runs. Entering the loop
// after the error runs no iteration and reports the row's count.
inline void EndSkippedRun(benchmark::State& state)
{
    for (auto _ : state)
    {
    }
}

}  // namespace klbench
