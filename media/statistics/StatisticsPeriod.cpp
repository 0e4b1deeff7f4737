#include "media/statistics/StatisticsPeriod.h"

#include "core/logging/Logging.h"

namespace klmultimedia
{

std::uint32_t VoiceStatisticsPeriodMs()
{
    const int level = klhelper::GetLogLevel();
    if (level <= 0)
    {
        return 10000;
    }
    return level <= klhelper::LogLevelVerbose ? 60000 : 600000;
}

}  // namespace klmultimedia
