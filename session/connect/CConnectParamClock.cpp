#include "session/connect/CConnectParamClock.h"

#include <mutex>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace klshared
{
namespace
{
std::mutex g_clockMutex;
ConnectParamClock g_clock;
}  // namespace

void SetConnectParamClock(ConnectParamClock clock)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_clock = std::move(clock);
}

boost::posix_time::ptime ConnectParamNow()
{
    ConnectParamClock clock;
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        clock = g_clock;
    }
    return clock ? clock() : boost::posix_time::second_clock::universal_time();
}

}  // namespace klshared
