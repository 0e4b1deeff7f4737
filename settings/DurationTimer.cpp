#include "settings/DurationTimer.h"

#include "core/SystemInformation.h"

namespace klclientbase
{

std::uint64_t DurationClock_Darwin::GetMilliseconds() const
{
    return klhelper::GetTickCount();
}

}  // namespace klclientbase
