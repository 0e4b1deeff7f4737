#include "core/net/NetworkAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <typeinfo>

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/DecimalText.h"
#include "core/text/TextConversion.h"
#include "platform/machine/HostInfo.h"
#include "platform/machine/NetworkInterfaces.h"

namespace klhelper
{
namespace
{

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

std::wstring GetHostFromIP(const std::wstring& text)
{
    const std::size_t colon = text.rfind(L':');
    return colon == std::wstring::npos ? text : text.substr(0, colon);
}

std::optional<std::uint16_t> GetPortFromIP(const std::wstring& text)
{
    const std::size_t colon = text.rfind(L':');
    if (colon == std::wstring::npos)
    {
        return std::nullopt;
    }
    // Read as the standard lexical conversion reads an unsigned 16-bit
    // number (an optional sign, decimal digits, '-' negating modulo 65,536),
    // but without it: on its way to rejecting a text such as ".15078" it
    // multiplies beyond the range of int, and under a locale that groups
    // digits it takes "1,234" for 1234.
    std::wstring_view number = std::wstring_view(text).substr(colon + 1);
    const bool negative = !number.empty() && number.front() == L'-';
    if (!number.empty() && (negative || number.front() == L'+'))
    {
        number.remove_prefix(1);
    }
    const std::optional<std::uint32_t> value = ParseDecimalDigits(number, 0xFFFF);
    if (!value)
    {
        // The log line names the error that conversion reports.
        LogException(L"GetPortFromIP()",
                     boost::bad_lexical_cast(typeid(std::wstring), typeid(std::uint16_t)));
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(negative ? 0x10000u - *value : *value);
}

std::wstring IPToString(std::uint32_t address)
{
    std::wstring text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        if (shift != 24)
        {
            text += L'.';
        }
        text += std::to_wstring((address >> shift) & 0xFF);
    }
    return text;
}

std::uint32_t StringToIP(const std::wstring& text)
{
    std::uint32_t accumulator = 0;
    std::uint32_t octet = 0;
    int octetDigits = 0;
    int dots = 0;
    for (wchar_t c : text)
    {
        if (c == L' ' || c == L'\t')
        {
            continue;
        }
        if (c >= L'0' && c <= L'9')
        {
            if (octetDigits == 3)
            {
                return 0;
            }
            octet = octet * 10 + static_cast<std::uint32_t>(c - L'0');
            ++octetDigits;
        }
        else if (c == L'.')
        {
            if (octetDigits == 0 || octet > 255 || ++dots > 3)
            {
                return 0;
            }
            accumulator = accumulator * 256 + octet;
            octet = 0;
            octetDigits = 0;
        }
        else
        {
            return 0;
        }
    }
    if (octetDigits == 0 || octet > 255 || dots != 3)
    {
        return 0;
    }
    return accumulator * 256 + octet;
}

bool IsPrivateIP(const std::wstring& text)
{
    for (const wchar_t* prefix : {L"127.", L"192.168.", L"10.", L"169.254."})
    {
        if (StartsWith(text, prefix))
        {
            return true;
        }
    }
    for (int second = 16; second <= 31; ++second)
    {
        if (StartsWith(text, (L"172." + std::to_wstring(second) + L".").c_str()))
        {
            return true;
        }
    }
    return false;
}

bool IsPrivateIP(std::uint32_t address)
{
    const struct
    {
        std::uint32_t network;
        std::uint32_t mask;
    } ranges[] = {
        {0xC0A80000u, 0xFFFF0000u},  // 192.168.0.0/16
        {0xAC100000u, 0xFFF00000u},  // 172.16.0.0/12
        {0x0A000000u, 0xFF000000u},  // 10.0.0.0/8
        {0x7F000000u, 0xFF000000u},  // 127.0.0.0/8
        {0xA9FE0000u, 0xFFFF0000u},  // 169.254.0.0/16
    };
    for (const auto& range : ranges)
    {
        if ((address & range.mask) == range.network)
        {
            return true;
        }
    }
    return false;
}

namespace
{

// Every address of every interface; none, with an error line naming
// `caller`, when the system could not list them.
std::vector<klplatform::InterfaceAddress> ListedAddresses(
    const klplatform::NetworkInterfaces& interfaces, const wchar_t* caller)
{
    std::vector<klplatform::InterfaceAddress> entries;
    int errorNumber = 0;
    if (!interfaces.ListAddresses(entries, errorNumber))
    {
        Log(LogFormat(L"%1%: getifaddrs failed with error %2%") % caller % errorNumber,
            LogLevelError);
        entries.clear();
    }
    return entries;
}

// Whether an interface of `family` (AF_INET, AF_INET6) carries the address
// of `size` bytes at `wanted`, whether the interface is up or not.
bool HasInterfaceAddress(const klplatform::NetworkInterfaces& interfaces, int family,
                         const void* wanted, std::size_t size)
{
    const std::vector<klplatform::InterfaceAddress> entries =
        ListedAddresses(interfaces, L"IsOwnAddress");
    const klplatform::AddressFamily listed =
        family == AF_INET ? klplatform::AddressFamily::IPv4 : klplatform::AddressFamily::IPv6;
    for (const klplatform::InterfaceAddress& entry : entries)
    {
        in6_addr own{};
        if (entry.family == listed && inet_pton(family, entry.address.c_str(), &own) == 1 &&
            std::memcmp(&own, wanted, size) == 0)
        {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsOwnAddress(const std::wstring& text)
{
    return IsOwnAddress(text, *klplatform::NetworkInterfaces::Create());
}

bool IsOwnAddress(const std::wstring& text, const klplatform::NetworkInterfaces& interfaces)
{
    const std::size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
    {
        return false;
    }
    const std::size_t last = text.find_last_not_of(L" \t");
    const std::string literal = WStringToUtf8(text.substr(first, last - first + 1));
    in_addr ipv4{};
    in6_addr ipv6{};
    if (inet_pton(AF_INET6, literal.c_str(), &ipv6) == 1)
    {
        if (IN6_IS_ADDR_LOOPBACK(&ipv6) || IN6_IS_ADDR_UNSPECIFIED(&ipv6))
        {
            return true;
        }
        if (!IN6_IS_ADDR_V4MAPPED(&ipv6))
        {
            return HasInterfaceAddress(interfaces, AF_INET6, &ipv6, sizeof ipv6);
        }
        std::memcpy(&ipv4, &ipv6.s6_addr[12], sizeof ipv4);
    }
    else if (inet_pton(AF_INET, literal.c_str(), &ipv4) != 1)
    {
        return false;
    }
    const std::uint32_t address = ntohl(ipv4.s_addr);
    if ((address >> 24) == 127 || address == 0)
    {
        return true;
    }
    return HasInterfaceAddress(interfaces, AF_INET, &ipv4, sizeof ipv4);
}

std::vector<std::wstring> LocalIPVector()
{
    return LocalIPVector(*klplatform::NetworkInterfaces::Create());
}

std::vector<std::wstring> LocalIPVector(const klplatform::NetworkInterfaces& interfaces)
{
    std::vector<std::wstring> addresses;
    for (const klplatform::InterfaceAddress& entry : ListedAddresses(interfaces, L"LocalIPVector"))
    {
        if (entry.family == klplatform::AddressFamily::IPv4 && entry.up && !entry.loopback &&
            !entry.address.empty())
        {
            addresses.push_back(Utf8ToWString(entry.address));
        }
    }
    return addresses;
}

std::wstring GetLocalIPList(unsigned count)
{
    return GetLocalIPList(count, *klplatform::NetworkInterfaces::Create());
}

std::wstring GetLocalIPList(unsigned count, const klplatform::NetworkInterfaces& interfaces)
{
    const std::vector<std::wstring> addresses = LocalIPVector(interfaces);
    const std::size_t taken = count != 0 && count < addresses.size() ? count : addresses.size();
    std::wstring list;
    for (std::size_t i = 0; i < taken; ++i)
    {
        if (i != 0)
        {
            list += L',';
        }
        list += addresses[i];
    }
    return list;
}

std::uint32_t GetLocalIP()
{
    return GetLocalIP(*klplatform::NetworkInterfaces::Create());
}

std::uint32_t GetLocalIP(const klplatform::NetworkInterfaces& interfaces)
{
    std::uint32_t address = 0;
    for (const std::wstring& text : LocalIPVector(interfaces))
    {
        address = StringToIP(text);
        if ((address >> 24) != 127)
        {
            return address;
        }
    }
    return address;
}

std::wstring GetHostName()
{
    return GetHostName(*klplatform::HostInfo::Create());
}

std::wstring GetHostName(const klplatform::HostInfo& host)
{
    std::string name;
    if (!host.ReadHostName(name))
    {
        Log(LogFormat(L"GetHostName: gethostname failed with error %1%") % GetLastHostError(),
            LogLevelError);
        name.clear();
    }
    return Utf8ToWString(name);
}

}  // namespace klhelper
