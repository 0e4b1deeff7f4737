// The benchmarks' main: runs them as the program runs, at the program's
// default log level (lines below it cost what they cost the program: nothing
// past the level test), and shuts the I/O service down before it returns, as
// the program does, so that no late handler of a benchmark's sessions runs
// into the static objects that go after main.
#include <benchmark/benchmark.h>

#include "core/io/CIOService.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/threads/RecurringTimer.h"

int main(int argc, char** argv)
{
    klhelper::CLogging::Instance().SetLogLevel(klhelper::LogLevelInfo);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    klhelper::RecurringTimer::StopAll();
    klhelper::CIOService::Shutdown();
    return 0;
}
