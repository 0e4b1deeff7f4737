#pragma once

#include "network/udp/UdpSetUpStandIn.h"

namespace klnetwork
{

// The client-to-router UDP set-up. Its state machine is not built yet:
// until then it fails every set-up loudly (UdpSetUpStandIn).
class UdpToRouterConnector : public UdpSetUpStandIn
{
public:
    UdpToRouterConnector() : UdpSetUpStandIn(L"UdpToRouterConnector") {}
};

}  // namespace klnetwork
