#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klshared
{

// The nearby-access data of a connection: the access protocol and the
// shared secret it uses. Empty after construction. A plain value type; its
// wire form is a command of class 16, type 7 (1 the protocol, 2 the
// secret).
struct NearbyAccess
{
    NearbyAccess() = default;
    NearbyAccess(std::uint32_t protocol, std::wstring secret)
        : accessProtocol(protocol), sharedSecret(std::move(secret))
    {
    }
    // Reads the wire form; anything else is logged and leaves the record
    // empty.
    explicit NearbyAccess(const klhelper::ByteArrayTuple& serialized);

    bool IsSet() const { return accessProtocol != 0; }
    const std::wstring& GetSharedSecret() const { return sharedSecret; }
    klhelper::ByteArrayTuple Serialize() const;

    std::uint32_t accessProtocol = 0;
    std::wstring sharedSecret;
};

}  // namespace klshared
