#include "network/proxy/ProxyInfo.h"

namespace klclientbase
{

namespace
{
ProxyInfo MakeConstantProxy(std::int32_t type)
{
    ProxyInfo info;
    info.type = type;
    info.user = std::wstring();
    info.password = std::wstring();
    return info;
}
}  // namespace

std::optional<klhelper::ProxyOptions> ProxyInfo::ToProxyOptions() const
{
    if (type == ProxyTypeDirect || host.empty())
    {
        return std::nullopt;
    }
    return klhelper::ProxyOptions(host, port, user, password);
}

const ProxyInfo& ProxyInfo::Direct()
{
    static const ProxyInfo value = MakeConstantProxy(ProxyTypeDirect);
    return value;
}

const ProxyInfo& ProxyInfo::System()
{
    static const ProxyInfo value = MakeConstantProxy(ProxyTypeSystem);
    return value;
}

const ProxyInfo& ProxyInfo::None()
{
    static const ProxyInfo value = MakeConstantProxy(ProxyTypeInvalid);
    return value;
}

ProxyAddress SplitProxyAddress(const std::wstring& address)
{
    ProxyAddress result;
    const auto colon = address.rfind(L':');
    if (colon == std::wstring::npos)
    {
        result.host = address;
        return result;
    }
    result.host = address.substr(0, colon);
    const std::wstring digits = address.substr(colon + 1);
    if (digits.empty() || digits.size() > 5)
    {
        return result;
    }
    std::uint32_t value = 0;
    for (const wchar_t c : digits)
    {
        if (c < L'0' || c > L'9')
        {
            return result;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    if (value <= 0xFFFF)
    {
        result.port = static_cast<std::uint16_t>(value);
    }
    return result;
}

}  // namespace klclientbase
