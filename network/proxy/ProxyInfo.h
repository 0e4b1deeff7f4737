#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/net/ProxyOptions.h"

namespace klclientbase
{

// Where a candidate proxy comes from; the explicit choice ("Proxy_Type")
// uses 0, 1 and 2.
enum ProxyType : std::int32_t
{
    ProxyTypeInvalid = -1,  // no entry at hand; never kept in a list
    ProxyTypeDirect = 0,
    ProxyTypeSystem = 1,
    ProxyTypeManual = 2,
    ProxyTypeAutoList = 3,
    ProxyTypePreferred = 4
};

// One candidate way out: a proxy with optional credentials, or one of the
// direct / system / none values (empty host). A plain value, copied freely.
struct ProxyInfo
{
    std::wstring host;
    std::uint16_t port = 0;
    std::optional<std::wstring> user;
    std::optional<std::wstring> password;
    std::int32_t type = ProxyTypeInvalid;
    bool rememberCredentials = false;

    // No value for a direct connection (type 0 or an empty host).
    std::optional<klhelper::ProxyOptions> ToProxyOptions() const;

    static const ProxyInfo& Direct();
    static const ProxyInfo& System();
    static const ProxyInfo& None();
};

// Splits "host:port" at the last ":". The host is the whole text when there
// is no ":"; the port has no value when it is missing, not a decimal number
// or outside 0..65535.
struct ProxyAddress
{
    std::wstring host;
    std::optional<std::uint16_t> port;
};
ProxyAddress SplitProxyAddress(const std::wstring& address);

}  // namespace klclientbase
