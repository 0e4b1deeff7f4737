#include "network/udp/FirewallRouteFiles.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/HexText.h"
#include "core/text/TextConversion.h"

namespace klnetwork
{
namespace
{
// Fields split at tabs and spaces; adjacent separators count as one.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream stream(line);
    std::string field;
    while (stream >> field)
    {
        fields.push_back(field);
    }
    return fields;
}

int HexDigit(char c)
{
    return klhelper::HexDigitValue(static_cast<unsigned char>(c));
}
}  // namespace

std::uint32_t ParseHexUInt32(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    {
        ++i;
    }
    bool any = false;
    bool tooLarge = false;
    std::uint64_t value = 0;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i)
    {
        any = true;
        value = value * 16 + static_cast<std::uint64_t>(HexDigit(text[i]));
        if (value > 0xFFFFFFFFull)
        {
            tooLarge = true;
            value &= 0xFFFFFFFFFull;  // keeps reading without overflowing 64 bits
        }
    }
    if (!any)
    {
        throw std::invalid_argument("Invalid input for conversion.");
    }
    if (tooLarge)
    {
        throw std::out_of_range("Input out of range");
    }
    return static_cast<std::uint32_t>(value);
}

std::string FormatIPv4(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", value & 0xFF, (value >> 8) & 0xFF,
                  (value >> 16) & 0xFF, (value >> 24) & 0xFF);
    return text;
}

std::set<std::string> ReadDefaultGateways(std::istream& routes)
{
    std::set<std::string> gateways;
    std::string line;
    std::getline(routes, line);
    while (std::getline(routes, line))
    {
        const std::vector<std::string> fields = Fields(line);
        if (fields.size() < 3)
        {
            continue;
        }
        try
        {
            if (ParseHexUInt32(fields[1]) != 0)
            {
                continue;
            }
            const std::string gateway = FormatIPv4(ParseHexUInt32(fields[2]));
            gateways.insert(gateway);
            klhelper::Log(
                klhelper::LogFormat(L"FirewallConsideration: Added default gateway %1%") % gateway,
                klhelper::LogLevelVerbose);
        }
        catch (const std::logic_error& error)
        {
            klhelper::LogException(L"FirewallConsideration: Invalid input for gw.", error);
        }
    }
    return gateways;
}

std::vector<klhelper::MACaddress> ReadGatewayMacs(std::istream& cache,
                                                  const std::set<std::string>& gateways)
{
    std::vector<klhelper::MACaddress> macs;
    std::string line;
    std::getline(cache, line);
    while (std::getline(cache, line))
    {
        const std::vector<std::string> fields = Fields(line);
        if (fields.size() < 4 || gateways.count(fields[0]) == 0)
        {
            continue;
        }
        try
        {
            const klhelper::MACaddress mac(klhelper::Utf8ToWString(fields[3]));
            klhelper::Log(klhelper::LogFormat(L"FirewallConsideration: Added gateway mac %1%") %
                              mac.ToString(klhelper::MACaddress::SeparatorColon, true),
                          klhelper::LogLevelVerbose);
            macs.push_back(mac);
        }
        catch (const klhelper::CException& error)
        {
            klhelper::LogException(L"FirewallConsideration: Failed to read address.", error);
        }
    }
    return macs;
}

}  // namespace klnetwork
