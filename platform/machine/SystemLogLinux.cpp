#include <syslog.h>

#include "platform/machine/SystemLog.h"

namespace klplatform
{

// Messages go through "%s" so that percent signs in them are not read as
// conversions.
void WriteSystemLog(const std::string& message)
{
    syslog(LOG_CRIT, "%s", message.c_str());
}

void WriteSystemLogInfo(const std::string& message)
{
    syslog(LOG_INFO, "%s", message.c_str());
}

}  // namespace klplatform
