#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "network/master/MasterRequest.h"

namespace klhelper
{
class MasterResponse;
}

namespace kludp
{

// What the master tells the hole punching about this machine's UDP
// reachability: "address:port:port…+init1:init2:initPort+secondPort".
struct UdpConnectivity
{
    bool undetermined = true;
    std::uint8_t initValue1 = 0;
    std::uint8_t initValue2 = 0;
    std::uint16_t initPort = 0;
    std::uint16_t secondPort = 0;
    std::string address;
    // Entry 0 is never filled; entries the answer leaves out stay 0.
    std::array<std::uint16_t, 20> ports{};
};

}  // namespace kludp

namespace klnetwork
{

kludp::UdpConnectivity ParseUdpConnectivity(klhelper::MasterResponse& answer);

// Asks the master for the connectivity of `clientId`; the handler runs once,
// on the request session's strand.
void GetUDPConnectivity(std::int32_t clientId, std::int32_t threadId,
                        std::function<void(const kludp::UdpConnectivity&)> handler,
                        const MasterRoute& route);

}  // namespace klnetwork
