#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/machine/NetworkInterfaces.h"

namespace klplatform
{
namespace
{

class NetworkInterfacesLinux final : public NetworkInterfaces
{
public:
    bool ListAddresses(std::vector<InterfaceAddress>& entries, int& errorNumber) const override
    {
        entries.clear();
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
        {
            errorNumber = errno;
            return false;
        }
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        {
            if (entry->ifa_addr == nullptr)
            {
                continue;
            }
            entries.push_back(Describe(*entry));
        }
        freeifaddrs(list);
        errorNumber = 0;
        return true;
    }

private:
    static InterfaceAddress Describe(const ifaddrs& entry)
    {
        InterfaceAddress result;
        result.interfaceName = entry.ifa_name ? entry.ifa_name : "";
        result.up = (entry.ifa_flags & IFF_UP) != 0;
        result.loopback = (entry.ifa_flags & IFF_LOOPBACK) != 0;
        switch (entry.ifa_addr->sa_family)
        {
            case AF_INET:
            {
                result.family = AddressFamily::IPv4;
                const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry.ifa_addr);
                char text[64] = {};
                if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr)
                {
                    result.address = text;
                }
                break;
            }
            case AF_INET6:
            {
                result.family = AddressFamily::IPv6;
                const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr);
                char text[INET6_ADDRSTRLEN] = {};
                if (inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text) != nullptr)
                {
                    result.address = text;
                }
                break;
            }
            default:
                result.family = AddressFamily::Other;
                break;
        }
        return result;
    }
};

}  // namespace

std::unique_ptr<NetworkInterfaces> NetworkInterfaces::Create()
{
    return std::make_unique<NetworkInterfacesLinux>();
}

}  // namespace klplatform
