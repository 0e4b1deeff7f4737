#include "core/net/ConnectionKindNames.h"

#include <array>

namespace klhelper
{

namespace
{

template <std::size_t Count>
std::wstring NameOf(const std::array<const wchar_t*, Count>& names, unsigned kind)
{
    return kind < names.size() ? names[kind] : L"???";
}

}  // namespace

std::wstring RouteTypeToString(unsigned routeType)
{
    static const std::array<const wchar_t*, 4> names{L"None", L"Router", L"UdpToPartner",
                                                     L"UdpToRouter"};
    return NameOf(names, routeType);
}

std::wstring CarrierTypeToString(unsigned carrierType)
{
    static const std::array<const wchar_t*, 5> names{L"Tcp", L"Http", L"HttpFast", L"UDP",
                                                     L"Port443"};
    return NameOf(names, carrierType);
}

}  // namespace klhelper
