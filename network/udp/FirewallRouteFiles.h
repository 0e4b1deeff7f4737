#pragma once

#include <cstdint>
#include <istream>
#include <set>
#include <string>
#include <vector>

#include "core/net/MACaddress.h"

namespace klnetwork
{

// Readers of the kernel's routing table and address cache in their text
// forms ("/proc/net/route", "/proc/net/arp"), for the firewall
// consideration of hole punching. Each skips the header line and every line
// it cannot use, logging the malformed ones; neither throws.

// Hexadecimal digits into 32 bits (leading white space skipped, reading
// stops at the first other character). Throws std::invalid_argument
// ("Invalid input for conversion.") when no digit was read and
// std::out_of_range ("Input out of range") above 32 bits.
std::uint32_t ParseHexUInt32(const std::string& text);
// The route file's byte order: the lowest byte first.
std::string FormatIPv4(std::uint32_t value);

// The gateways of the default routes (destination 0), as dotted text.
std::set<std::string> ReadDefaultGateways(std::istream& routes);
// The hardware addresses of those gateways, in file order.
std::vector<klhelper::MACaddress> ReadGatewayMacs(std::istream& cache,
                                                  const std::set<std::string>& gateways);

}  // namespace klnetwork
