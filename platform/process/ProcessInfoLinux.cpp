#include <netdb.h>
#include <time.h>
#include <unistd.h>

#include "platform/process/ProcessInfo.h"

namespace klplatform
{

int ProcessId()
{
    return static_cast<int>(getpid());
}

unsigned long ThreadId()
{
    return static_cast<unsigned long>(gettid());
}

int LastHostError()
{
    return h_errno;
}

void SleepFor(unsigned long seconds, long nanoseconds)
{
    timespec duration{};
    duration.tv_sec = static_cast<time_t>(seconds);
    duration.tv_nsec = nanoseconds;
    nanosleep(&duration, nullptr);
}

}  // namespace klplatform
