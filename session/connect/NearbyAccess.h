#pragma once

#include <cstdint>
#include <string>

namespace klshared
{

// The nearby-access data of a connection: the access protocol and the
// shared secret it uses. Empty after construction. A plain value type.
struct NearbyAccess
{
    std::uint32_t accessProtocol = 0;
    std::wstring sharedSecret;
};

}  // namespace klshared
