#pragma once

#include <functional>

#include <boost/date_time/posix_time/ptime.hpp>

namespace klshared
{

// The UTC clock of the connect parameters' start time and connection log, in
// seconds. Tests put their own in place; null restores the system clock.
using ConnectParamClock = std::function<boost::posix_time::ptime()>;
void SetConnectParamClock(ConnectParamClock clock);
boost::posix_time::ptime ConnectParamNow();

}  // namespace klshared
