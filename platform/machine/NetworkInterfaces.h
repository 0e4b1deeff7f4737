#pragma once

#include <memory>
#include <string>
#include <vector>

namespace klplatform
{

enum class AddressFamily
{
    IPv4,
    IPv6,
    Other
};

// One entry of the system's interface address list.
struct InterfaceAddress
{
    std::string interfaceName;
    AddressFamily family = AddressFamily::Other;
    bool up = false;
    bool loopback = false;
    // Numeric text of an IPv4 or IPv6 address (UTF-8, an IPv6 one without
    // its zone); empty for other families and when the system could not
    // convert the address.
    std::string address;
};

// The machine's network interfaces.
class NetworkInterfaces
{
public:
    virtual ~NetworkInterfaces() = default;

    // Fills `entries` with every entry that has an address, in the order the
    // system lists them. On failure answers false with the system error
    // number in `errorNumber` and leaves `entries` empty.
    virtual bool ListAddresses(std::vector<InterfaceAddress>& entries, int& errorNumber) const = 0;

    static std::unique_ptr<NetworkInterfaces> Create();
};

}  // namespace klplatform
