// The kernel's route and address-cache files as the firewall consideration
// reads them: the first byte splits the input into the two files. Gateways
// come out in dotted form, hardware addresses only for listed gateways.
#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "network/udp/FirewallRouteFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    std::istringstream routes(text.substr(0, split));
    const std::set<std::string> gateways = klnetwork::ReadDefaultGateways(routes);
    for (const std::string& gateway : gateways)
    {
        Require(gateway.size() >= 7 && gateway.size() <= 15);
        Require(std::count(gateway.begin(), gateway.end(), '.') == 3);
    }
    std::istringstream cache(text.substr(split));
    const auto macs = klnetwork::ReadGatewayMacs(cache, gateways);
    Require(gateways.empty() ? macs.empty() : true);
    try
    {
        klnetwork::ParseHexUInt32(text);
    }
    catch (const std::logic_error&)
    {
    }
    return 0;
}
