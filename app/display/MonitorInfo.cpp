#include "app/display/MonitorInfo.h"

namespace klshared
{

int GetMonitorCount()
{
    return 1;
}

}  // namespace klshared
