#include "platform/machine/SystemProxies.h"

#include <cstdlib>

namespace klplatform
{
namespace
{

const char* Environment(const char* lower, const char* upper)
{
    const char* value = std::getenv(lower);
    return value != nullptr && *value != '\0' ? value : std::getenv(upper);
}

}  // namespace

SystemProxySetting ParseProxySetting(const std::string& value)
{
    std::string rest = value;
    const std::size_t scheme = rest.find("://");
    if (scheme != std::string::npos)
    {
        rest = rest.substr(scheme + 3);
    }
    rest = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = rest.rfind('@');
    if (at != std::string::npos)
    {
        rest = rest.substr(at + 1);
    }
    SystemProxySetting setting;
    std::size_t colon = std::string::npos;
    if (!rest.empty() && rest[0] == '[')
    {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos)
        {
            return setting;
        }
        setting.host = rest.substr(0, close + 1);
        colon = close + 1 < rest.size() && rest[close + 1] == ':' ? close + 1 : std::string::npos;
    }
    else
    {
        colon = rest.rfind(':');
        setting.host = rest.substr(0, colon);
    }
    if (colon != std::string::npos)
    {
        const std::string digits = rest.substr(colon + 1);
        if (!digits.empty() && digits.size() <= 5 &&
            digits.find_first_not_of("0123456789") == std::string::npos)
        {
            setting.port = std::strtol(digits.c_str(), nullptr, 10);
        }
    }
    return setting;
}

std::vector<SystemProxySetting> GetSystemHttpProxies()
{
    std::vector<SystemProxySetting> proxies;
    for (const auto& [lower, upper] :
         {std::pair<const char*, const char*>{"http_proxy", "HTTP_PROXY"},
          {"https_proxy", "HTTPS_PROXY"}})
    {
        if (const char* value = Environment(lower, upper))
        {
            proxies.push_back(ParseProxySetting(value));
        }
    }
    return proxies;
}

}  // namespace klplatform
