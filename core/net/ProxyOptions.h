#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace klhelper
{

// A proxy endpoint with optional credentials; handed around by value, as an
// optional value where "no proxy" is possible.
struct ProxyOptions
{
    ProxyOptions(std::wstring proxyHost, std::int32_t proxyPort,
                 std::optional<std::wstring> proxyUser = std::nullopt,
                 std::optional<std::wstring> proxyPassword = std::nullopt);

    std::wstring host;
    std::int32_t port;
    // Absent when the proxy needs no authentication.
    std::optional<std::wstring> user;
    std::optional<std::wstring> password;
};

// Equal hosts and ports, and each credential absent on both sides or present
// with equal texts (an empty user differs from no user).
bool operator==(const ProxyOptions& left, const ProxyOptions& right);
bool operator!=(const ProxyOptions& left, const ProxyOptions& right);

}  // namespace klhelper
