#include "network/proxy/ProxyInfo.h"

#include "core/text/DecimalText.h"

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
    if (const auto port = klhelper::ParseDecimalDigits(address.substr(colon + 1), 0xFFFF))
    {
        result.port = static_cast<std::uint16_t>(*port);
    }
    return result;
}

}  // namespace klclientbase
