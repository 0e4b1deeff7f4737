#include "platform/machine/MonotonicClock.h"

#include <time.h>

namespace klplatform
{

std::uint64_t MonotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t MonotonicMilliseconds()
{
    return MonotonicNanoseconds() / 1000000ull;
}

}  // namespace klplatform
