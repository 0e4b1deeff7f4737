#include <syslog.h>

#include "platform/SystemLog.h"

namespace klplatform
{

void WriteSystemLog(const std::string& message)
{
    // The message goes through "%s" so that percent signs in it are not read
    // as conversions.
    syslog(LOG_CRIT, "%s", message.c_str());
}

}  // namespace klplatform
