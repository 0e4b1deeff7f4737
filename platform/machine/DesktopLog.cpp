#include "platform/machine/DesktopLog.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace klplatform
{
namespace
{

// Lines written before the application installed its sink (the desktop
// view starts before the application's log): kept for it, as many as the
// start of a run writes and no more.
constexpr std::size_t kMaxEarlyLines = 32;

struct SinkState
{
    std::mutex mutex;
    DesktopLogSink sink;
    std::vector<std::pair<DesktopLogLevel, std::string>> early;
};

SinkState& DesktopLogState()
{
    static SinkState state;
    return state;
}

}  // namespace

void SetDesktopLogSink(DesktopLogSink sink)
{
    std::vector<std::pair<DesktopLogLevel, std::string>> early;
    {
        std::lock_guard<std::mutex> lock(DesktopLogState().mutex);
        DesktopLogState().sink = sink;
        if (sink)
        {
            early.swap(DesktopLogState().early);
        }
    }
    for (const auto& [level, message] : early)
    {
        sink(level, message);
    }
}

void WriteDesktopLog(DesktopLogLevel level, const std::string& message)
{
    DesktopLogSink sink;
    {
        std::lock_guard<std::mutex> lock(DesktopLogState().mutex);
        sink = DesktopLogState().sink;
        if (!sink && DesktopLogState().early.size() < kMaxEarlyLines)
        {
            DesktopLogState().early.emplace_back(level, message);
        }
    }
    if (sink)
    {
        sink(level, message);
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace klplatform
