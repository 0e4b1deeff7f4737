#include "core/net/ProxyOptions.h"

namespace klhelper
{

ProxyOptions::ProxyOptions(std::wstring proxyHost, std::int32_t proxyPort,
                           std::optional<std::wstring> proxyUser,
                           std::optional<std::wstring> proxyPassword)
    : host(std::move(proxyHost)),
      port(proxyPort),
      user(std::move(proxyUser)),
      password(std::move(proxyPassword))
{
}

bool operator==(const ProxyOptions& left, const ProxyOptions& right)
{
    // std::optional's comparison is exactly "both absent, or both present and equal".
    return left.host == right.host && left.port == right.port && left.user == right.user &&
           left.password == right.password;
}

bool operator!=(const ProxyOptions& left, const ProxyOptions& right)
{
    return !(left == right);
}

}  // namespace klhelper
