#pragma once

// Limits callgrind to a benchmark's measured loop: run the program with
// `valgrind --tool=callgrind --instr-atstart=no`; every window writes its own
// profile (the last one belongs to the run that the benchmark reports, whose
// iterations it prints). Outside valgrind, and where its header is missing,
// the window does nothing.
#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KL_BENCH_HAS_CALLGRIND 1
#endif
#endif

namespace klbench
{

class CallgrindWindow
{
public:
    static void Open()
    {
#ifdef KL_BENCH_HAS_CALLGRIND
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
#endif
    }
    static void Close()
    {
#ifdef KL_BENCH_HAS_CALLGRIND
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS;
#endif
    }
};

}  // namespace klbench
