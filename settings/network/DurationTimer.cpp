#include "settings/network/DurationTimer.h"

#include "core/system/SystemInformation.h"

namespace klclientbase
{

std::uint64_t DurationClock_Darwin::GetMilliseconds() const
{
    return klhelper::GetTickCount();
}

std::uint32_t DurationClock_Darwin::GetMillisecondsUntilWrap() const
{
    return ~static_cast<std::uint32_t>(GetMilliseconds());
}

}  // namespace klclientbase
