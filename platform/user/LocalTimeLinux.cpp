#include <unistd.h>

#include <climits>
#include <fstream>
#include <vector>

#include "platform/user/LocalTime.h"

namespace klplatform
{

bool BreakDownTime(std::int64_t secondsSinceEpoch, bool local, std::tm& out)
{
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    if (local)
    {
        tzset();
        return localtime_r(&seconds, &out) != nullptr;
    }
    return gmtime_r(&seconds, &out) != nullptr;
}

std::string LocalZoneAbbreviation(std::int64_t secondsSinceEpoch)
{
    std::tm parts{};
    if (!BreakDownTime(secondsSinceEpoch, true, parts) || parts.tm_zone == nullptr)
    {
        return std::string();
    }
    return parts.tm_zone;
}

std::string SystemZoneIdentifier()
{
    if (const char* tz = getenv("TZ"); tz != nullptr && *tz != '\0')
    {
        return tz[0] == ':' ? std::string(tz + 1) : std::string(tz);
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    if (file && std::getline(file, line) && !line.empty())
    {
        return line;
    }
    std::vector<char> target(PATH_MAX);
    const ssize_t length = readlink("/etc/localtime", target.data(), target.size() - 1);
    if (length > 0)
    {
        const std::string path(target.data(), static_cast<std::size_t>(length));
        const std::string marker = "zoneinfo/";
        const std::size_t at = path.find(marker);
        if (at != std::string::npos)
        {
            return path.substr(at + marker.size());
        }
    }
    return std::string();
}

}  // namespace klplatform
