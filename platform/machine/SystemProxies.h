#pragma once

#include <optional>
#include <string>
#include <vector>

namespace klplatform
{

// A proxy the system configures for web traffic: its host and, when given,
// its port. Credentials in the configuration are left out.
struct SystemProxySetting
{
    std::string host;
    std::optional<long> port;
};

// The system's HTTP proxy, then its HTTPS proxy, each when configured: on
// this platform the "http_proxy" and "https_proxy" environment variables (or
// their upper-case forms), each a URL or "host[:port]". Any thread.
std::vector<SystemProxySetting> GetSystemHttpProxies();
// One such value; no host when it names none.
SystemProxySetting ParseProxySetting(const std::string& value);

}  // namespace klplatform
