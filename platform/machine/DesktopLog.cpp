#include "platform/machine/DesktopLog.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace klplatform
{
namespace
{

std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

DesktopLogSink& Sink()
{
    static DesktopLogSink sink;
    return sink;
}

}  // namespace

void SetDesktopLogSink(DesktopLogSink sink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    Sink() = std::move(sink);
}

void WriteDesktopLog(DesktopLogLevel level, const std::string& message)
{
    DesktopLogSink sink;
    {
        std::lock_guard<std::mutex> lock(SinkMutex());
        sink = Sink();
    }
    if (sink)
    {
        sink(level, message);
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace klplatform
